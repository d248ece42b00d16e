#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "sheet/MarkPaste.h"

class QAction;

namespace data {
class TDM_ZOL_3;
}

namespace sheet {

class MarkHistoryWindow;
class SheetGlanceWindow;
class TForm2;

// What the main window offers a teacher beyond typing marks one by one: marks pasted
// from a spreadsheet into the mark grid, the history of the current row (the grid's
// context menu and Ctrl+H) and the sheet at a glance (the context menu and Ctrl+G).
class MarkTools : public QObject {
    Q_OBJECT
  public:
    MarkTools(TForm2& form, data::TDM_ZOL_3& dm);

    // Ctrl+V on the mark grid: true when the key was used here. The rows' own clipboard
    // format belongs to the grid component, and an open cell editor pastes a single value
    // into itself; in both cases the key is left alone.
    bool keyDown(int key, Qt::KeyboardModifiers modifiers);
    // Pastes the clipboard's plain text at the current cell of the mark grid; false when
    // the clipboard holds no text, holds the grid component's rows, or the current cell
    // is not a control point's.
    bool pasteFromClipboard();
    // Pastes a text at the current cell and shows the summary of what was refused.
    MarkPaste::Outcome pasteText(const QString& text);

    // The history of the current row in a window of its own (null when no row is
    // current); the window goes when it is closed.
    MarkHistoryWindow* openHistory();

    // The sheet at a glance beside the main window; a second call brings the open one
    // to the front.
    SheetGlanceWindow* openGlance();

    QAction* HistoryAction;
    QAction* GlanceAction;

  private:
    TForm2& form_;
    data::TDM_ZOL_3& dm_;
    QPointer<SheetGlanceWindow> glance_;
};

}  // namespace sheet
