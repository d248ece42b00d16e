// The change history of the mark sheet, bound by the data module once: the recorder, its
// change and deletion writers, and the one runner of their statements.
#include "data/LoginContext.h"
#include "data/TDM_ZOL_3.h"
#include "history/HistoryWriters.h"

namespace data {

void TDM_ZOL_3::AttachHistory() {
    // A recorder that let go after a refused save stays detached for the rest of this
    // sign-in; a new sign-in starts a new one.
    if (History && History->AttachedDataset()) return;
    History = std::make_unique<history::TADOUpdateHistoryExec>();
    history::TADOUpdateHistoryExec& h = *History;
    // The author is read when a row is written: the login of this sign-in, this computer.
    auto author = [this] { return history::HistoryAuthor{loginContext().LoginName, ComputerName}; };
    h.OnFieldChanged = [author](const std::string& sentence, db::Dataset& d, const std::string& t,
                                const std::string& k, std::vector<std::string>& statements) {
        history::WriteChange(sentence, d, t, k, statements, author());
    };
    h.OnRecordDeleted = [author](const std::string& description, db::Dataset& d,
                                 const std::string& t, const std::string& k,
                                 std::vector<std::string>& statements) {
        history::WriteDeletion(description, d, t, k, statements, author());
    };
    h.OnFlush = [this](std::vector<std::string>& statements) {
        history::ExecuteStatements(ADOQ_Exec, statements);
    };
    ComputerName = history::WorkstationComputerName();
    h.Template = kChangeTemplate;
    h.Attach(ADO_SP_Sort, "mark_mag", "id_mark_mag", true, true);
}

}  // namespace data
