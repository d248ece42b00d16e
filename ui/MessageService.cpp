/*
 * Shows messages to the user, either in a modal message box or through a replaceable responder.
 * show() first hides every visible TForm4 top-level window and brings back those still alive when
 * it returns, then passes the message to the responder when one is set, or runs a box parented to
 * the active window. makeBox picks the default button and gives Yes, No and Cancel fixed captions.
 */
#include "ui/MessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <memory>

#include <QPointer>
#include <vector>

#include "ui/Application.h"
#include "ui/TForm4.h"

namespace ui {

namespace {
MessageService::Responder& responder() {
    // A function-local static, so the empty responder exists on first use; setResponder replaces
    // it.
    static MessageService::Responder r;
    return r;
}

QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons) {
    // The default is the first present in this order: for Yes, No and Cancel it is Yes; with none
    // of these it is NoButton.
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        if (buttons.testFlag(b)) return b;
    }
    return QMessageBox::NoButton;
}
// The loading notices stay on top of every window: while a box is shown they are put
// away, so no notice ever hides a message, and they come back after it.
class NoticesPutAway {
  public:
    NoticesPutAway() {
        // Without a QApplication there are no windows to hide.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<TForm4*>(w) && w->isVisible()) {
                w->hide();
                // QPointer lets the destructor skip a window deleted while the box was open.
                hidden_.emplace_back(w);
            }
        }
    }
    ~NoticesPutAway() {
        for (const QPointer<QWidget>& w : hidden_)
            if (w) w->show();
    }
    NoticesPutAway(const NoticesPutAway&) = delete;
    NoticesPutAway& operator=(const NoticesPutAway&) = delete;

  private:
    std::vector<QPointer<QWidget>> hidden_;
};

}  // namespace

std::unique_ptr<QMessageBox> MessageService::makeBox(const Message& message, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(message.icon, message.caption, message.text,
                                             message.buttons, parent);
    box->setDefaultButton(firstButton(message.buttons));
    // The buttons speak the program's language whatever translations the workstation has.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    for (const auto& [button, caption] : captions)
        if (QAbstractButton* b = box->button(button)) b->setText(QString::fromUtf8(caption));
    return box;
}

QMessageBox::StandardButton MessageService::show(const Message& message) {
    // Built before the responder check, so the windows are hidden even when a responder answers.
    const NoticesPutAway noticesAway;
    if (responder()) return responder()(message);
    const auto box = makeBox(message, QApplication::activeWindow());
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

QMessageBox::StandardButton MessageService::show(const QString& caption, const QString& text,
                                                 QMessageBox::Icon icon,
                                                 QMessageBox::StandardButtons buttons) {
    return show(Message{caption, text, icon, buttons});
}

void MessageService::showMessage(const QString& text) {
    show(Application::title(), text);
}

void MessageService::setResponder(Responder r) {
    responder() = std::move(r);
}

}  // namespace ui
