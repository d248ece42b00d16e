// Editing a dataset's rows and writing them back to the server.

#include <algorithm>

#include "db/Connection.h"
#include "db/Dataset.h"
#include "values/SqlText.h"

namespace db {

namespace {

// Converts an int index for vector access; callers pass only non-negative values, which is why
// editRow_ (set to -1 during an insert) is never indexed while inserting.
std::size_t u(int i) {
    return static_cast<std::size_t>(i);
}

std::string quoteName(const std::string& name) {
    return values::bracketedName(name);
}

// A name holding a dot or a bracket counts as already qualified or quoted and is passed as is, so
// "dbo.Orders" stays unchanged while "Orders" goes through bracketedName.
std::string quoteTable(const std::string& name) {
    return name.find_first_of(".[") != std::string::npos ? name : quoteName(name);
}

// One write, in a transaction of its own: rolled back on any failure.
template <typename Write>
auto inTransaction(Backend& backend, Write write) {
    // The write's result is returned only after the commit succeeds; a failing commit lands in the
    // same catch, so it is also followed by a rollback.
    backend.beginTransaction();
    try {
        auto result = write();
        backend.commit();
        return result;
    } catch (...) {
        try {
            backend.rollback();
        } catch (const Error&) {
            // The write's own error is the one to report.
        }
        throw;
    }
}

}  // namespace

// This always throws: a handler may switch the action to Abort, which turns the error into the
// silent Abort, and otherwise the error itself is rethrown.
void Dataset::raiseEditError(const Error& e) {
    ErrorAction action = ErrorAction::Fail;
    if (onEditError) onEditError(*this, e, action);
    if (action == ErrorAction::Abort) throw Abort();
    throw e;
}

// Calling this while already editing or inserting does nothing; the before-edit handler runs
// before the read-only check, and the row is copied into editValues_ so that cancel only has to
// drop the copy.
void Dataset::edit() {
    checkActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return;
    if (view_.empty()) throw Error("Cannot perform this operation on an empty dataset");
    if (beforeEdit) beforeEdit(*this);
    if (readOnly_) raiseEditError(Error("Cannot modify a read-only dataset"));
    editRow_ = view_[u(pos_)];
    editValues_ = rows_[u(editRow_)].values;
    modified_ = false;
    state_ = DatasetState::Edit;
    notifyState();
    if (afterEdit) afterEdit(*this);
}

void Dataset::insert() {
    startInsert(false);
}

void Dataset::append() {
    startInsert(true);
}

// The position is known before anyone hears of the new row, so a grid shows it in place.
void Dataset::startInsert(bool atEnd) {
    checkBrowseMode();
    if (beforeInsert) beforeInsert(*this);
    if (readOnly_) raiseEditError(Error("Cannot modify a read-only dataset"));
    // Insert uses the cursor position and append uses the row count, as does any insert into an
    // empty view: with 5 rows and the cursor at 2, insert gives 2 and append gives 5.
    insertPos_ = atEnd || view_.empty() ? recordCount() : pos_;
    editRow_ = -1;
    editValues_.assign(fields_.size(), Value());
    modified_ = false;
    state_ = DatasetState::Insert;
    // Calculated fields are filled in before listeners hear of the new row, so the first notice
    // already shows them.
    calculate(editValues_);
    notifyState();
    notifyRecord(nullptr);
    if (afterInsert) afterInsert(*this);
}

void Dataset::setFieldValue(Field& f, const Value& v) {
    // While calcTarget_ is set, only non-data fields may be written, and they go into that target
    // vector without the edit-state checks below.
    if (calcTarget_) {
        if (f.kind() == FieldKind::Data)
            throw Error("Field '" + f.name() + "' cannot be modified while fields are calculated");
        (*calcTarget_)[u(f.index())] = convert(v, f.type());
        return;
    }
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw Error("Dataset not in edit or insert mode");
    if (f.readOnly()) throw Error("Field '" + f.name() + "' cannot be modified");
    Value converted;
    try {
        // Fields of type Null take the value unconverted; a conversion failure is rethrown with
        // the field name in front.
        converted = f.type() == Type::Null ? v : convert(v, f.type());
    } catch (const Error& e) {
        throw Error("Field '" + f.name() + "': " + e.what());
    }
    if (f.type() == Type::Text && f.size() > 0 && !isNull(converted)) {
        // Longer text would be cut by the server or refused; say so now.
        const std::string& s = std::get<std::string>(converted);
        std::size_t chars = 0;
        // This counts UTF-8 characters by skipping continuation bytes: "é" is the bytes C3 A9, and
        // A9 & C0 is 0x80, so it counts as 1.
        for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
        if (chars > u(f.size()))
            throw Error("Field '" + f.name() + "' holds at most " + std::to_string(f.size()) +
                        " characters");
    }
    editValues_[u(f.index())] = std::move(converted);
    // Only a change to a data field marks the row modified and recalculates; writing a calculated
    // field does neither.
    if (f.kind() == FieldKind::Data) {
        modified_ = true;
        calculate(editValues_);
    }
    notifyRecord(&f);
}

void Dataset::refreshCalculatedFields() {
    checkActive();
    // When browsing an empty view nothing is recalculated, but listeners are still told.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        calculate(editValues_);
    else if (!view_.empty())
        calculate(rows_[u(view_[u(pos_)])].values);
    notifyRecord(nullptr);
}

std::vector<Field*> Dataset::changedFields() const {
    std::vector<Field*> changed;
    // In Edit mode, data fields whose value differs from the stored row by == are listed; in
    // Insert mode, non-null data fields are listed; otherwise the list is empty.
    if (state_ == DatasetState::Edit) {
        const std::vector<Value>& old = rows_[u(editRow_)].values;
        for (const auto& f : fields_)
            if (f->kind() == FieldKind::Data && !(old[u(f->index())] == editValues_[u(f->index())]))
                changed.push_back(f.get());
    } else if (state_ == DatasetState::Insert) {
        for (const auto& f : fields_)
            if (f->kind() == FieldKind::Data && !isNull(editValues_[u(f->index())]))
                changed.push_back(f.get());
    }
    return changed;
}

// The write and the before-commit step in one transaction; `inHook` tells the caller
// whether a failure came from the step rather than from the server refusing the write.
template <typename Write>
void Dataset::writeAndCommit(Write write, bool& inHook) {
    // inHook is true only while beforeCommit runs and is reset once it returns, so a failing
    // commit counts as the server's failure, not the hook's.
    inHook = false;
    Backend& backend = connection_->backend();
    inTransaction(backend, [&] {
        write();
        if (beforeCommit) {
            inHook = true;
            beforeCommit(*this);
            inHook = false;
        }
        return 0;
    });
}

void Dataset::post() {
    checkActive();
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    if (beforePost) beforePost(*this);
    // The before-post step may itself have cancelled the change.
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    bool inserting = state_ == DatasetState::Insert;
    // A new row takes the key the server gave it; a rolled-back insert gives it back.
    int k = inserting ? keyIndex() : -1;
    // Remembers the key as typed, which may be null, so restoreKey can undo a key the server
    // assigned to an insert that was then rolled back.
    Value keyTyped = k >= 0 ? editValues_[u(k)] : Value();
    auto restoreKey = [&] {
        if (k < 0 || editValues_[u(k)] == keyTyped) return;
        editValues_[u(k)] = keyTyped;
        calculate(editValues_);
    };
    bool inHook = false;
    try {
        // An insert needs no changed list, because writeInsert picks the non-null data fields
        // itself.
        std::vector<Field*> changed = inserting ? std::vector<Field*>() : changedFields();
        if (!inserting && changed.empty()) {
            // Nothing to send, so nothing to commit with the step either.
            inHook = true;
            if (beforeCommit) beforeCommit(*this);
            inHook = false;
        } else {
            writeAndCommit(
                [&] {
                    if (inserting) {
                        std::int64_t key = writeInsert();
                        // The server's key is stored only when the key field was left null; a key
                        // the user typed is kept.
                        if (k >= 0 && isNull(editValues_[u(k)])) editValues_[u(k)] = key;
                        calculate(editValues_);
                    } else {
                        writeUpdate(changed);
                    }
                },
                inHook);
        }
    } catch (const Error& e) {
        restoreKey();
        // A failure raised by the before-commit hook propagates unchanged, without consulting
        // onPostError.
        if (inHook) throw;
        ErrorAction action = ErrorAction::Fail;
        if (onPostError) onPostError(*this, e, action);
        if (action == ErrorAction::Abort) throw Abort();
        throw;
    } catch (...) {
        restoreKey();
        throw;
    }
    if (inserting) {
        // The new row goes to the end of rows_, but its view position is insertPos_ clamped to
        // 0..recordCount(): a stale insertPos_ of 7 with 5 rows left gives 5. The cursor then
        // moves onto the row.
        rows_.push_back(Row{std::move(editValues_), false});
        int row = static_cast<int>(rows_.size()) - 1;
        int at = std::clamp(insertPos_, 0, recordCount());
        view_.insert(view_.begin() + at, row);
        pos_ = at;
        eof_ = bof_ = false;
    } else {
        rows_[u(editRow_)].values = std::move(editValues_);
    }
    editValues_.clear();
    modified_ = false;
    state_ = DatasetState::Browse;
    notifyState();
    // An insert changes the set of rows, so listeners get a whole-dataset notice; an edit notifies
    // only the current record.
    if (inserting)
        notifyDataset();
    else
        notifyRecord(nullptr);
    if (afterPost) afterPost(*this);
}

// Nothing reaches the server: a pending insert simply vanishes, because only post adds the row.
void Dataset::cancel() {
    checkActive();
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    if (beforeCancel) beforeCancel(*this);
    editValues_.clear();
    modified_ = false;
    state_ = DatasetState::Browse;
    notifyState();
    notifyRecord(nullptr);
    if (afterCancel) afterCancel(*this);
}

void Dataset::deleteRecord() {
    checkActive();
    // Deleting an unsaved new row means cancelling it.
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    checkBrowseMode();
    if (view_.empty()) throw Error("Cannot perform this operation on an empty dataset");
    if (beforeDelete) beforeDelete(*this);
    int row = view_[u(pos_)];
    bool inHook = false;
    try {
        // The read-only check sits inside the try, so unlike edit and insert it goes through
        // onDeleteError like a server refusal.
        if (readOnly_) throw Error("Cannot modify a read-only dataset");
        writeAndCommit([&] { writeDelete(rows_[u(row)].values); }, inHook);
    } catch (const Error& e) {
        if (inHook) throw;
        ErrorAction action = ErrorAction::Fail;
        if (onDeleteError) onDeleteError(*this, e, action);
        if (action == ErrorAction::Abort) throw Abort();
        throw;
    }
    // The row is only marked deleted and stays in rows_, so the indexes into rows_ held by view_
    // keep pointing at the same rows.
    rows_[u(row)].deleted = true;
    auto it = std::find(view_.begin(), view_.end(), row);
    if (it != view_.end()) {
        int at = static_cast<int>(it - view_.begin());
        view_.erase(it);
        if (at < pos_) --pos_;
    }
    // After the erase the cursor points at the following row, and the clamp pulls it back when the
    // last row went: deleting position 4 of 5 leaves 4 rows and a cursor of 3, and an empty view
    // gives 0 with eof and bof both set.
    pos_ = std::clamp(pos_, 0, std::max(0, recordCount() - 1));
    eof_ = bof_ = view_.empty();
    notifyDataset();
    if (afterDelete) afterDelete(*this);
}

int Dataset::keyIndex() const {
    if (keyField_.empty()) return -1;
    return field(keyField_).index();
}

// Parameters follow the order of the markers: the new SET values, then the key, then the read
// values of the changed non-key fields. Renaming key 7 from 'A' to 'B' gives "UPDATE [T] SET
// [Name] = ? WHERE [Id] = ? AND [Name] = ?" with B, 7, A.
void Dataset::writeUpdate(const std::vector<Field*>& changed) {
    const std::vector<Value>& old = rows_[u(editRow_)].values;
    std::string table = updateTable();
    if (table.empty()) throw Error("The dataset has no table to write its changes to");
    if (keyField_.empty()) throw Error("The dataset has no key field to find its rows by");
    // The key comes from the stored row, so a row whose key field was itself changed is still
    // found by its old key.
    const Value& key = old[u(keyIndex())];
    if (isNull(key)) throw Error("The row has no key value");

    // ADO's default criteria: the key, and every changed column still holding the value
    // it was read with, so a row changed by someone else since is not overwritten.
    std::string sql = "UPDATE " + quoteTable(table) + " SET ";
    std::vector<Value> params;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        sql += (i ? ", " : "") + quoteName(changed[i]->origin()) + " = ?";
        params.push_back(editValues_[u(changed[i]->index())]);
    }
    sql += " WHERE " + quoteName(field(keyField_).origin()) + " = ?";
    params.push_back(key);
    for (const Field* f : changed) {
        const Value& was = old[u(f->index())];
        // The key field is skipped here because the WHERE clause already compares it with its read
        // value.
        if (f == &field(keyField_)) continue;
        // A null read value needs IS NULL, since "= ?" bound to NULL matches no row.
        if (isNull(was)) {
            sql += " AND " + quoteName(f->origin()) + " IS NULL";
        } else {
            sql += " AND " + quoteName(f->origin()) + " = ?";
            params.push_back(was);
        }
    }
    // Zero rows affected throws kRowNotLocated, and inTransaction then rolls the write back.
    if (connection_->backend().executeCounted(sql, params, effectiveTimeout()) == 0)
        throw Error(kRowNotLocated);
}

std::int64_t Dataset::writeInsert() {
    std::string table = updateTable();
    if (table.empty()) throw Error("The dataset has no table to write its changes to");
    std::string columns, marks;
    std::vector<Value> params;
    for (const auto& f : fields_) {
        // Null data fields are left out so the server supplies their defaults; when every field is
        // null, DEFAULT VALUES is sent.
        if (f->kind() != FieldKind::Data || isNull(editValues_[u(f->index())])) continue;
        columns += (columns.empty() ? "" : ", ") + quoteName(f->origin());
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(editValues_[u(f->index())]);
    }
    std::string sql =
        "INSERT INTO " + quoteTable(table) +
        (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + marks + ")");
    return connection_->backend().executeInsert(sql, params, effectiveTimeout());
}

void Dataset::writeDelete(const std::vector<Value>& row) {
    std::string table = updateTable();
    if (table.empty()) throw Error("The dataset has no table to delete its rows from");
    if (keyField_.empty()) throw Error("The dataset has no key field to find its rows by");
    const Value& key = row[u(keyIndex())];
    if (isNull(key)) throw Error("The row has no key value");
    // A delete matches on the key alone, without the read-value checks an update adds.
    std::string sql = "DELETE FROM " + quoteTable(table) + " WHERE " +
                      quoteName(field(keyField_).origin()) + " = ?";
    std::vector<Value> params{key};
    if (connection_->backend().executeCounted(sql, params, effectiveTimeout()) == 0)
        throw Error(kRowNotLocated);
}

void Dataset::addListener(DatasetListener* listener) {
    // Duplicates are ignored, so each listener is told once per notice.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Dataset::removeListener(DatasetListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Dataset::enableControls() {
    if (disableCount_ == 0) return;
    // Extra calls at zero are ignored; when the count reaches zero after notices were held back,
    // listeners get one datasetChanged in place of all of them.
    if (--disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        notifyDataset();
    }
}

// Listeners may remove themselves while being told, so each walk uses a copy.
void Dataset::notifyDataset() {
    // Held-back record, scroll and dataset notices collapse into the single pendingChange_ flag.
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    for (DatasetListener* l : std::vector<DatasetListener*>(listeners_)) l->datasetChanged(*this);
}

void Dataset::notifyRecord(const Field* f) {
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    for (DatasetListener* l : std::vector<DatasetListener*>(listeners_)) l->recordChanged(*this, f);
}

void Dataset::notifyScroll() {
    if (disableCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    for (DatasetListener* l : std::vector<DatasetListener*>(listeners_)) l->scrolled(*this);
}

// State changes are never held back by disableCount_.
void Dataset::notifyState() {
    for (DatasetListener* l : std::vector<DatasetListener*>(listeners_)) l->stateChanged(*this);
}

}  // namespace db
