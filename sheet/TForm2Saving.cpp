// The save button: the row being edited goes to the server; the data module's save rules
// and its change history run on the way.
#include <QToolButton>

#include "data/TDM_ZOL_3.h"
#include "sheet/TForm2.h"
#include "ui/Application.h"
#include "ui/DataGrid.h"

namespace sheet {

// Save: the row being edited goes to the server (the save rules and the history run on
// the way), then the button is disabled; an error reaches the teacher with its own text,
// the typed values kept.
void TForm2::SpeedButton2Click() {
    db::Dataset& sheet = dm_.ADO_SP_Sort;
    // A typed entry still in its cell editor is part of the row.
    if (!KXDBGridEh1->commitEditor()) return;
    if (sheet.active()) {
        try {
            if (sheet.state() == db::DatasetState::Browse) sheet.edit();
            sheet.post();
        } catch (const db::Abort&) {
        } catch (...) {
            ui::Application::showException(std::current_exception());
        }
    }
    // A row the server refused is still being edited with what was typed: the button
    // stays for another try once the teacher has read the message.
    const bool editing = sheet.active() && (sheet.state() == db::DatasetState::Edit ||
                                            sheet.state() == db::DatasetState::Insert);
    SpeedButton2->setEnabled(editing);
}

}  // namespace sheet
