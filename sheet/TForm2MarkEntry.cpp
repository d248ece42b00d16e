// A mark typed into a control point's cell: the data module's mark check decides, the
// window shows what it says and keeps a refused value out of the row.
#include "data/TDM_ZOL_3.h"
#include "sheet/TForm2.h"
#include "ui/DataGridColumn.h"
#include "ui/MessageService.h"

namespace sheet {

void TForm2::KXDBGridEh1Columns7UpdateData(ui::DataGridColumn& column, QString& text,
                                           db::Value& /*value*/, bool& handled) {
    std::string typed = text.toStdString();
    const bool refused = dm_.CheckTypedMark(
        column.fieldName().toStdString(), column.title().toStdString(), typed, AdmissionStrict,
        [](const std::string& message) {
            ui::MessageService::show(QStringLiteral("Уведомление"), QString::fromStdString(message),
                                     QMessageBox::Warning);
        });
    if (refused) handled = true;
}

}  // namespace sheet
