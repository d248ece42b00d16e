#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPushButton;

namespace ui {

// The loading notice the main window shows while a sheet loads.
class TForm4 : public QDialog {
    Q_OBJECT

  public:
    explicit TForm4(QWidget* parent = nullptr);

    QLabel* Label1;

    // For a long command that works row by row: the notice gets a "Прервать" button and
    // holds the rest of the program's input while it is shown.
    void allowCancel();
    // Shows how far the command is ("text: done из total") and lets the notice answer
    // (its button, a repaint) at most every tenth of a second; false once the teacher
    // asked to stop, so the command ends before its next row.
    bool progress(const QString& text, int done, int total);
    bool cancelRequested() const { return cancelled_; }

  protected:
    // Esc asks to stop a command that may be stopped, rather than hiding its notice.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPushButton* cancel_ = nullptr;
    bool cancelled_ = false;
    QElapsedTimer lastShown_;
};

}  // namespace ui
