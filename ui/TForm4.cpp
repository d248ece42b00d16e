/*
 * A small always-on-top "loading" dialog with one bold centred label. allowCancel adds a stop
 * button, makes the dialog larger and application-modal, and makes Esc a stop request. progress
 * rewrites the label at most every 100 ms and runs pending events, so a button click or Esc can
 * set cancelled_ in the middle of a command. It returns false from then on, because cancelled_ is
 * never cleared. allowCancel must run before the progress loop for a stop request to be possible.
 */
#include "ui/TForm4.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ui {

TForm4::TForm4(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form4"));
    // Qt deletes the dialog once it is closed, so any pointer kept to it must not be used after
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Загрузка"));
    setFixedSize(290, 56);

    Label1 = new QLabel(QStringLiteral("Идёт загрузка, подождите..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont font = Label1->font();
    font.setBold(true);
    Label1->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label1);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Puts the dialog's centre on the centre of the available area: 1920x1040 gives (960,520)
        // minus (144,27), so the top-left is (816,493).
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TForm4::allowCancel() {
    // A second call adds nothing, so there is only ever one button.
    if (cancel_) return;
    cancel_ = new QPushButton(QStringLiteral("Прервать"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    layout()->addWidget(cancel_);
    setFixedSize(320, 92);
    setWindowModality(Qt::ApplicationModal);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

void TForm4::keyPressEvent(QKeyEvent* event) {
    // Esc is taken over only once stopping is allowed; otherwise QDialog's own handling runs.
    if (cancel_ && event->key() == Qt::Key_Escape) {
        cancelled_ = true;
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm4::progress(const QString& text, int done, int total) {
    // The label is redrawn on the first call, after 100 ms, or on the last step (done >= total),
    // so the final count always shows.
    if (!lastShown_.isValid() || lastShown_.elapsed() >= 100 || done >= total) {
        Label1->setText(QStringLiteral("%1: %2 из %3").arg(text).arg(done).arg(total));
        lastShown_.start();
        // Only the notice takes input while it is modal, so the rest of the window
        // cannot change under the command.
        QCoreApplication::processEvents();
    }
    return !cancelled_;
}

}  // namespace ui
