#include "history/HistoryWriters.h"

#include <QSysInfo>

#include "history/HistoryText.h"
#include "ui/AddressWatcher.h"
#include "values/SqlText.h"

namespace history {

namespace {

// The workstation's address as kept in memory (looked up once, refreshed by the watcher):
// a history row never waits for the network layer.
std::string localAddress() {
    return ui::AddressWatcher::currentAddress().toStdString();
}

}  // namespace

std::string LogStatement(const std::string& table, const std::string& rowId,
                         const std::string& description, const HistoryAuthor& author,
                         const std::string& ipAddress) {
    return "INSERT INTO QOR_LOG([table], [row_id], [descr], [QOR_User], [comp]) VALUES(" +
           QuoteOnce(table) + ", " + (rowId.empty() ? std::string("NULL") : rowId) + ", " +
           QuoteOnce(description) + ", " + values::sqlTextLiteral(author.LoginName) + ", " +
           values::sqlTextLiteral(author.ComputerName + "\\" + ipAddress) + ")";
}

void WriteChange(const std::string& sentence, db::Dataset& dataset, const std::string& table,
                 const std::string& keyField, std::vector<std::string>& statements,
                 const HistoryAuthor& author) {
    statements.push_back(
        LogStatement(table, dataset.field(keyField).asString(), sentence, author, localAddress()));
}

void WriteDeletion(const std::string& description, db::Dataset& dataset, const std::string& table,
                   const std::string& keyField, std::vector<std::string>& statements,
                   const HistoryAuthor& author) {
    const std::string key = dataset.field(keyField).asString();
    statements.push_back(LogStatement(
        table, key,
        "Запись с уникальным номером - " + QuoteTwice(key) + " была удалена - " + description + ".",
        author, localAddress()));
}

void ExecuteStatements(db::Dataset& exec, const std::vector<std::string>& statements) {
    // The rows belong to the save's transaction; over a slow network they travel with
    // its commit rather than one request each.
    for (const std::string& statement : statements) {
        exec.setSql(statement);
        exec.execSqlDeferred();
    }
}

std::string WorkstationComputerName() {
    // Kept to 100 characters, the room the history has always given a computer name.
    QString name = QSysInfo::machineHostName().left(100);
    return name.toStdString();
}

}  // namespace history
