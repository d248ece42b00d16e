/*
 * Implements a dataset that holds a whole query, table or stored-procedure result in memory.
 * Setting a command closes the dataset and, for a query, rebuilds its parameters. open() runs the
 * command through the Connection, builds the field list from the result columns and the declared
 * fields, and copies every row into rows_. It then fills lookup and calculated fields and builds
 * view_, the filtered and sorted list of indexes into rows_. Navigation, bookmarks and grid access
 * all go through view_, and every move, sort or filter change first posts or cancels a pending
 * edit through checkBrowseMode.
 */
#include "db/Dataset.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "db/Connection.h"
#include "values/SqlText.h"

namespace db {

namespace {

// Casts an int index for vector subscripting; a negative value would wrap to a huge size_t, so it
// is only meant for indexes that are non-negative.
std::size_t u(int i) {
    return static_cast<std::size_t>(i);
}

// "semester" becomes "[semester]"; a qualified or already bracketed name stays as written.
std::string quoteTable(const std::string& name) {
    // A dot (schema-qualified name) or an opening bracket means the name is already written as the
    // server should see it, so it passes through unchanged.
    if (name.find_first_of(".[") != std::string::npos) return name;
    return values::bracketedName(name);
}

// The one table a simple query reads ("select * from estimation"), empty otherwise.
std::string singleTableOf(const std::string& sql) {
    // Searching the folded copy lets " FROM " match in any case; positions found there are then
    // used on the original text, so the two must line up character for character.
    std::string folded = foldCase(sql);
    std::size_t from = folded.find(" from ");
    if (from == std::string::npos) return {};
    // Skips the six characters of " from " and any whitespace after them, so b is the first
    // character of the table name.
    std::size_t b = folded.find_first_not_of(" \t\r\n", from + 6);
    if (b == std::string::npos) return {};
    // The name runs to the next whitespace or ';'. For "select * from estimation where x = 1" it
    // stops before " where", giving "estimation".
    std::size_t e = b;
    while (e < sql.size() && !std::isspace(static_cast<unsigned char>(sql[e])) && sql[e] != ';')
        ++e;
    std::string rest = folded.substr(e);
    // A join, a comma list, a second " from " (a subquery) or a union means the query reads more
    // than one table, so there is no single table to write back to. For example, "select * from a
    // join b on ..." gives empty.
    for (const char* word : {" join ", ",", " from ", "union"})
        if (rest.find(word) != std::string::npos) return {};
    std::string table = sql.substr(b, e - b);
    // A '(' means a function call or derived table, not a writable table.
    if (table.find('(') != std::string::npos) return {};
    return table;
}

// Stamps of the datasets' sets of fields, unique in the process.
std::atomic<std::uint64_t> lastFieldsStamp{0};

}  // namespace

// Stamps at once, so even a dataset with no fields has a stamp that no other dataset shares.
Dataset::Dataset(Connection* connection) : connection_(connection) {
    restamp();
}

void Dataset::restamp() {
    // fetch_add returns the previous value, so the first stamp is 1 and no dataset keeps the
    // initial 0. Relaxed ordering is enough because only uniqueness matters.
    fieldsStamp_ = lastFieldsStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

Dataset::~Dataset() = default;

// A new command closes the dataset: its rows belong to the old one.
void Dataset::setSql(const std::string& text) {
    // Closes before the command changes, so rows read by the old command are never shown under the
    // new one.
    close();
    kind_ = CommandKind::Query;
    command_ = text;
    // The parameters are the query's ":name"s; a name that stays keeps its value.
    PreparedText prepared = prepareNamedParameters(text);
    Parameters next;
    for (const std::string& name : prepared.names) {
        // A name used several times in the text gets a single parameter.
        if (next.find(name)) continue;
        Parameter* old = params_.find(name);
        // A new name starts with a Null type, size 0 and an empty value. A name already present
        // keeps its type, size and value.
        next.add(name, old ? old->type() : Type::Null, ParamDirection::Input, old ? old->size() : 0,
                 true, old ? old->value() : Value());
    }
    // Parameters whose names no longer appear in the text are dropped here.
    params_ = std::move(next);
}

void Dataset::setTableName(const std::string& table) {
    close();
    kind_ = CommandKind::Table;
    command_ = table;
    params_.clear();
}

// Procedure parameters are declared by the program, so unlike the other setters this one leaves
// params_ as it is.
void Dataset::setProcedureName(const std::string& name) {
    close();
    kind_ = CommandKind::StoredProc;
    command_ = name;
}

// The order of precedence is an explicit setUpdateTable, then the table name, then the single
// table of a simple query. A procedure, or a query reading several tables, gives empty.
std::string Dataset::updateTable() const {
    if (!updateTable_.empty()) return updateTable_;
    if (kind_ == CommandKind::Table) return command_;
    if (kind_ == CommandKind::Query) return singleTableOf(command_);
    return {};
}

Field& Dataset::addField(const std::string& name, FieldKind kind, Type type, int size) {
    // Rows are laid out by field index, so the field set cannot change while rows are held.
    if (active()) throw Error("Cannot add field '" + name + "' to an open dataset");
    if (findField(name)) throw Error("Duplicate field name '" + name + "'");
    fields_.push_back(std::unique_ptr<Field>(new Field(this, name, kind, type, size)));
    Field& f = *fields_.back();
    f.index_ = static_cast<int>(fields_.size()) - 1;
    // persistent_ marks a declared field, which dropFields keeps across close and reopen.
    f.persistent_ = true;
    restamp();
    return f;
}

Field& Dataset::addDataField(const std::string& name, Type type, int size) {
    return addField(name, FieldKind::Data, type, size);
}

Field& Dataset::addLookupField(const std::string& name, Type type, const std::string& keyField,
                               Dataset& lookupDs, const std::string& lookupKeyField,
                               const std::string& resultField, int size) {
    // open() opens every inactive lookup dataset before itself, so a self-lookup would re-enter
    // open() on the same closed dataset.
    if (&lookupDs == this) throw Error("Field '" + name + "' cannot look up its own dataset");
    // Adds the field first, so the open and duplicate-name checks run before the lookup settings
    // are stored.
    Field& f = addField(name, FieldKind::Lookup, type, size);
    f.keyField_ = keyField;
    f.lookupDataset_ = &lookupDs;
    f.lookupKeyField_ = lookupKeyField;
    f.lookupResultField_ = resultField;
    return f;
}

Field& Dataset::addCalculatedField(const std::string& name, Type type, int size) {
    return addField(name, FieldKind::Calculated, type, size);
}

Field& Dataset::field(int index) const {
    if (index < 0 || index >= fieldCount())
        throw Error("Field index " + std::to_string(index) + " out of range");
    return *fields_[u(index)];
}

Field* Dataset::findField(const std::string& name) const {
    // Compares case-folded names with a linear scan; the first match is returned.
    std::string wanted = foldCase(name);
    for (const auto& f : fields_)
        if (f->folded_ == wanted) return f.get();
    return nullptr;
}

Field& Dataset::field(const std::string& name) const {
    if (Field* f = findField(name)) return *f;
    throw Error("Field '" + name + "' not found");
}

void Dataset::checkActive() const {
    if (!active()) throw Error("Cannot perform this operation on a closed dataset");
}

int Dataset::effectiveTimeout() const {
    // A negative timeout inherits the connection's default; this needs connection_ to be set,
    // which the callers check first.
    return commandTimeout_ >= 0 ? commandTimeout_ : connection_->commandTimeout();
}

void Dataset::buildFields(const std::vector<Column>& columns) {
    // Declaring any data field switches to the declared layout; otherwise the result columns
    // define the data fields.
    bool declaredData = std::any_of(fields_.begin(), fields_.end(),
                                    [](const auto& f) { return f->kind() == FieldKind::Data; });
    // Finds the first column whose name matches without regard to case, or returns -1.
    auto columnOf = [&](const std::string& name) {
        std::string wanted = foldCase(name);
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (foldCase(columns[c].name) == wanted) return static_cast<int>(c);
        return -1;
    };
    if (!declaredData) {
        std::vector<std::unique_ptr<Field>> all;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            std::string folded = foldCase(columns[c].name);
            // A declared lookup or calculated field with the same name as a column takes that
            // name's place, so the column is left out.
            if (std::any_of(fields_.begin(), fields_.end(),
                            [&](const auto& f) { return f->folded_ == folded; }))
                continue;  // a declared lookup or calculated field of that name wins
            // These generated fields are not marked persistent here, so dropFields removes them on
            // close.
            all.push_back(std::unique_ptr<Field>(new Field(this, columns[c].name, FieldKind::Data,
                                                           columns[c].type, columns[c].size)));
            all.back()->column_ = static_cast<int>(c);
        }
        // Declared fields follow the columns. For columns id and name plus a declared calculated
        // field total, the fields are id, name, total with indexes 0, 1, 2.
        for (auto& f : fields_) all.push_back(std::move(f));
        fields_ = std::move(all);
    } else {
        for (auto& f : fields_) {
            if (f->kind() != FieldKind::Data) continue;
            f->column_ = columnOf(f->name());
            // A declared data field with no matching column fails the open; open() then drops the
            // generated fields.
            if (f->column_ < 0) throw Error("Field '" + f->name() + "' not found");
            // A declared field typed Null takes its type from the column.
            if (f->type_ == Type::Null) f->type_ = columns[u(f->column_)].type;
        }
    }
    // Indexes are reassigned after reordering, because rows store values by field index.
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = static_cast<int>(i);
    restamp();
    for (auto& f : fields_)
        if (f->kind() == FieldKind::Lookup) f->keyIndex_ = field(f->keyField()).index();
}

void Dataset::dropFields() {
    // Keeps only declared fields and unbinds them from columns (column_ = -1) until the next
    // buildFields.
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [](const auto& f) { return !f->persistent_; }),
                  fields_.end());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->index_ = static_cast<int>(i);
        fields_[i]->column_ = -1;
    }
    restamp();
}

void Dataset::calculate(std::vector<Value>& values) {
    bool any = false;
    for (const auto& f : fields_) {
        if (f->kind() == FieldKind::Lookup) {
            const Value& k = values[u(f->keyIndex_)];
            Dataset& source = *f->lookupDataset();
            // A NULL key, or a lookup dataset that is closed, gives NULL without searching.
            if (isNull(k) || !source.active()) {
                values[u(f->index())] = Value();
                continue;
            }
            // Every row looks up the same two fields: find them by name only when the
            // lookup dataset's fields changed.
            if (f->lookupStamp_ != source.fieldsStamp_) {
                // A reopened lookup dataset restamps itself, so the next row re-resolves both
                // names against its new layout.
                f->lookupKeyIndex_ = source.field(f->lookupKeyField()).index();
                f->lookupResultIndex_ = source.field(f->lookupResultField()).index();
                f->lookupStamp_ = source.fieldsStamp_;
            }
            values[u(f->index())] = source.lookupAt(f->lookupKeyIndex_, k, f->lookupResultIndex_);
        } else if (f->kind() == FieldKind::Calculated) {
            values[u(f->index())] = Value();
            any = true;
        }
    }
    // The event runs only when there is a calculated field and a handler is set.
    if (!any || !onCalcFields) return;
    std::vector<Value>* saved = calcTarget_;
    // While calcTarget_ is set, currentValues() returns this row, so the handler reads and writes
    // the row being calculated. The previous target is restored on return and on throw, so nested
    // calculations unwind correctly.
    calcTarget_ = &values;
    try {
        onCalcFields(*this);
    } catch (...) {
        calcTarget_ = saved;
        throw;
    }
    calcTarget_ = saved;
}

// The values a query text binds: its ":name"s in order; a text without any (a bare
// "EXEC procedure") takes the declared input parameters in declaration order.
std::vector<Value> Dataset::queryArguments(const PreparedText& prepared) {
    std::vector<Value> values;
    if (!prepared.names.empty()) {
        for (const std::string& name : prepared.names)
            values.push_back(params_.byName(name).value());
        return values;
    }
    // Output and return-value parameters bind nothing here.
    for (const Parameter& p : params_)
        if (p.direction() == ParamDirection::Input || p.direction() == ParamDirection::InputOutput)
            values.push_back(p.value());
    return values;
}

BatchResult Dataset::callProcedure() {
    std::vector<Argument> args;
    // Return-value parameters are not passed as arguments; every other parameter is passed,
    // flagged as output unless it is input-only.
    for (const Parameter& p : params_)
        if (p.direction() != ParamDirection::ReturnValue)
            args.push_back(
                Argument{p.name(), p.value(), p.type(), p.direction() != ParamDirection::Input});
    BatchResult result = connection_->callProcedure(command_, args, effectiveTimeout());
    // a advances with every parameter except the return value, so args[a] is the argument built
    // for parameter p; output results are read back from it.
    std::size_t a = 0;
    for (Parameter& p : params_) {
        if (p.direction() == ParamDirection::ReturnValue) {
            Value v;
            // With no return value from the call, the parameter is assigned NULL.
            if (result.returnValue) v = *result.returnValue;
            p.assignResult(v);
            continue;
        }
        if (p.direction() != ParamDirection::Input) p.assignResult(args[a].value);
        ++a;
    }
    return result;
}

void Dataset::open() {
    if (active()) return;
    if (!connection_) throw Error("The dataset has no connection");
    if (command_.empty()) throw Error("The dataset has no command text");
    // A throwing beforeOpen stops the open while the dataset is still inactive.
    if (beforeOpen) beforeOpen(*this);
    // Lookup datasets are opened first, so calculate() finds them active.
    for (const auto& f : fields_)
        if (f->kind() == FieldKind::Lookup && !f->lookupDataset()->active())
            f->lookupDataset()->open();

    BatchResult result;
    if (kind_ == CommandKind::StoredProc) {
        result = callProcedure();
    } else {
        // A table command becomes SELECT * FROM the quoted name and binds no arguments.
        PreparedText prepared = kind_ == CommandKind::Table
                                    ? PreparedText{"SELECT * FROM " + quoteTable(command_), {}}
                                    : prepareNamedParameters(command_);
        result = connection_->execute(prepared.text, queryArguments(prepared), effectiveTimeout());
    }
    // Only the first result set is used; a command that returns none fails the open.
    if (result.resultSets.empty()) throw Error("The command did not return a set of rows");
    ResultSet& rs = result.resultSets.front();

    std::exception_ptr calcError;
    try {
        buildFields(rs.columns);
        rows_.clear();
        rows_.reserve(rs.rows.size());
        for (auto& source : rs.rows) {
            Row row;
            // Each row has a slot for every field; lookup and calculated slots start empty and are
            // filled by calculate().
            row.values.resize(fields_.size());
            for (const auto& f : fields_)
                if (f->column_ >= 0) row.values[u(f->index())] = std::move(source[u(f->column_)]);
            rows_.push_back(std::move(row));
        }
        // A row whose calculation fails keeps what was calculated before the failure;
        // the other rows are still calculated and the rows are shown, and the first
        // failure is raised once the dataset is open, so one bad formula neither hides
        // the whole sheet nor is reported once per row.
        for (Row& row : rows_) {
            try {
                calculate(row.values);
            } catch (...) {
                if (!calcError) calcError = std::current_exception();
            }
        }
    } catch (...) {
        // Any failure while building fields or rows restores the declared-only field list; state_
        // is still Inactive.
        rows_.clear();
        dropFields();
        throw;
    }
    // Browse is set before the sort and filter are applied because setSort resolves field indexes
    // only while active().
    state_ = DatasetState::Browse;
    modified_ = false;
    try {
        if (filtered_ && !filterText_.empty())
            filterExpr_.bind([this](const std::string& n) { return field(n).index(); });
        // Re-applies the stored sort text against the new fields; rebuildView(-1) then puts the
        // cursor on the first row.
        if (!sortText_.empty()) setSort(sortText_);
        rebuildView(-1);
    } catch (...) {
        // A bad sort or filter name leaves the dataset closed, as if the open had never happened.
        state_ = DatasetState::Inactive;
        rows_.clear();
        dropFields();
        throw;
    }
    notifyState();
    notifyDataset();
    if (afterOpen) afterOpen(*this);
    // Raised last, after afterOpen, so the dataset stays open with all its rows.
    if (calcError) std::rethrow_exception(calcError);
}

void Dataset::close() {
    if (!active()) return;
    // A throwing beforeClose keeps the dataset open.
    if (beforeClose) beforeClose(*this);
    // A pending edit or insert is discarded, not posted.
    editValues_.clear();
    modified_ = false;
    rows_.clear();
    view_.clear();
    pos_ = 0;
    eof_ = bof_ = true;
    dropFields();
    state_ = DatasetState::Inactive;
    notifyState();
    notifyDataset();
    if (afterClose) afterClose(*this);
}

std::int64_t Dataset::execSql() {
    if (!connection_) throw Error("The dataset has no connection");
    if (command_.empty()) throw Error("The dataset has no command text");
    // A procedure runs through callProcedure so its output parameters are filled in.
    if (kind_ == CommandKind::StoredProc) return callProcedure().rowsAffected;
    if (kind_ == CommandKind::Table) throw Error("A table cannot be executed as a statement");
    PreparedText prepared = prepareNamedParameters(command_);
    return connection_->execute(prepared.text, queryArguments(prepared), effectiveTimeout())
        .rowsAffected;
}

void Dataset::execSqlDeferred() {
    if (!connection_) throw Error("The dataset has no connection");
    if (command_.empty()) throw Error("The dataset has no command text");
    // The deferred path takes only the command text, so a query with parameters, a table or a
    // procedure runs immediately instead.
    if (kind_ != CommandKind::Query || !params_.empty()) {
        execSql();
        return;
    }
    connection_->executeDeferred(command_, effectiveTimeout());
}

const std::vector<Value>* Dataset::currentValues() const {
    // The precedence is the row being calculated, then the edit buffer while editing or inserting,
    // then the row under the cursor, then null when nothing is visible.
    if (calcTarget_) return calcTarget_;
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return &editValues_;
    if (view_.empty()) return nullptr;
    return &rows_[u(view_[u(pos_)])].values;
}

void Dataset::rebuildView(Bookmark keep) {
    view_.clear();
    bool useFilter = filtered_ && !filterExpr_.empty();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Deleted rows stay in rows_, so bookmarks keep their meaning, but they are never shown.
        if (rows_[i].deleted) continue;
        if (useFilter && !filterExpr_.matches(rows_[i].values)) continue;
        view_.push_back(static_cast<int>(i));
    }
    if (!sortKeys_.empty()) {
        // A stable sort keeps the server's order among rows with equal keys.
        std::stable_sort(view_.begin(), view_.end(), [this](int a, int b) {
            for (const SortKey& k : sortKeys_) {
                int c =
                    compareValues(rows_[u(a)].values[u(k.field)], rows_[u(b)].values[u(k.field)]);
                // With "a, b DESC" and two rows with a=1 and b of 2 and 5, the first key ties, and
                // for b the comparison gives c<0 but descending returns c>0, so b=5 comes first.
                if (c != 0) return k.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    pos_ = 0;
    // The kept bookmark's row keeps the cursor when it is still visible; otherwise the cursor goes
    // to the first row.
    if (keep >= 0) {
        auto it = std::find(view_.begin(), view_.end(), static_cast<int>(keep));
        if (it != view_.end()) pos_ = static_cast<int>(it - view_.begin());
    }
    // bof is set when the cursor is on the first row, and eof only when there are no rows.
    eof_ = bof_ = view_.empty();
    if (!view_.empty() && pos_ == 0) bof_ = true;
}

void Dataset::checkBrowseMode() {
    checkActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        // A post failure throws, so the move that asked for it does not happen.
        if (modified_)
            post();
        else
            cancel();
    }
}

void Dataset::first() {
    checkBrowseMode();
    pos_ = 0;
    bof_ = true;
    eof_ = view_.empty();
    notifyScroll();
}

void Dataset::last() {
    checkBrowseMode();
    // max keeps pos_ at 0 when there are no rows.
    pos_ = std::max(0, recordCount() - 1);
    eof_ = true;
    bof_ = view_.empty();
    notifyScroll();
}

void Dataset::next() {
    checkBrowseMode();
    if (pos_ + 1 < recordCount()) {
        ++pos_;
        bof_ = false;
        eof_ = false;
        notifyScroll();
    } else {
        // At the last row, next() only sets eof and does not notify listeners.
        eof_ = true;
    }
}

void Dataset::prior() {
    checkBrowseMode();
    if (pos_ > 0) {
        --pos_;
        eof_ = false;
        bof_ = false;
        notifyScroll();
    } else {
        bof_ = true;
    }
}

void Dataset::setRecNo(int recNo) {
    checkBrowseMode();
    // Record numbers are 1-based, so 1 through recordCount() map to pos_ 0 through recordCount() -
    // 1.
    if (recNo < 1 || recNo > recordCount())
        throw Error("Record number " + std::to_string(recNo) + " out of range");
    pos_ = recNo - 1;
    eof_ = bof_ = false;
    notifyScroll();
}

int Dataset::insertRow() const {
    // The insertion position is clamped into 0..recordCount().
    return std::clamp(insertPos_, 0, recordCount());
}

const Value& Dataset::valueAt(int row, int fieldIndex) const {
    static const Value null;
    // Out-of-range requests get a shared NULL instead of an error, so grids can ask freely.
    if (fieldIndex < 0 || fieldIndex >= fieldCount() || row < 0 || row >= rowCount()) return null;
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        if (row == currentRow()) return editValues_[u(fieldIndex)];
        // When inserting at row 2 of 5 visible rows, rowCount() is 6, row 2 reads the edit buffer
        // and row 3 reads view_[2].
        if (state_ == DatasetState::Insert && row > insertRow()) --row;
    }
    return rows_[u(view_[u(row)])].values[u(fieldIndex)];
}

Bookmark Dataset::bookmarkAt(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    if (state_ == DatasetState::Insert) {
        // The row being inserted has no stored row, so its bookmark is -1.
        if (row == insertRow()) return -1;
        if (row > insertRow()) --row;
    }
    return view_[u(row)];
}

int Dataset::rowOf(Bookmark b) const {
    if (!active() || b < 0) return -1;
    auto it = std::find(view_.begin(), view_.end(), static_cast<int>(b));
    if (it == view_.end()) return -1;
    int row = static_cast<int>(it - view_.begin());
    // The inverse of the shift in bookmarkAt: rows at or after the insertion point move down by
    // one.
    if (state_ == DatasetState::Insert && row >= insertRow()) ++row;
    return row;
}

Bookmark Dataset::bookmark() const {
    if (!active() || view_.empty()) return -1;
    return view_[u(pos_)];
}

bool Dataset::bookmarkValid(Bookmark b) const {
    // A bookmark is valid only while its row is in range, not deleted and visible under the
    // current filter.
    return active() && b >= 0 && b < static_cast<Bookmark>(rows_.size()) &&
           !rows_[static_cast<std::size_t>(b)].deleted &&
           std::find(view_.begin(), view_.end(), static_cast<int>(b)) != view_.end();
}

void Dataset::gotoBookmark(Bookmark b) {
    checkBrowseMode();
    if (!bookmarkValid(b)) throw Error("Record not found");
    pos_ = static_cast<int>(std::find(view_.begin(), view_.end(), static_cast<int>(b)) -
                            view_.begin());
    eof_ = bof_ = false;
    notifyScroll();
}

bool Dataset::locate(const std::string& fieldName, const Value& value, bool ignoreCase) {
    checkActive();
    const Field& f = field(fieldName);
    for (std::size_t i = 0; i < view_.size(); ++i) {
        const Value& v = rows_[u(view_[i])].values[u(f.index())];
        // NULL matches only NULL; two non-NULL values are compared by sameValue.
        if (isNull(v) != isNull(value)) continue;
        if (!sameValue(v, value, ignoreCase)) continue;
        // Posting a pending new row shifts the positions: find the row again.
        int row = view_[i];
        // Runs only after a match is found, so a failed locate leaves a pending edit untouched.
        checkBrowseMode();
        pos_ = static_cast<int>(std::find(view_.begin(), view_.end(), row) - view_.begin());
        eof_ = bof_ = false;
        notifyScroll();
        return true;
    }
    return false;
}

Value Dataset::lookup(const std::string& keyFieldName, const Value& key,
                      const std::string& resultField) const {
    checkActive();
    const Field& k = field(keyFieldName);
    const Field& r = field(resultField);
    return lookupAt(k.index(), key, r.index());
}

Value Dataset::lookupAt(int keyIndex, const Value& key, int resultIndex) const {
    // Scans rows_, not view_, so rows hidden by the filter still answer while deleted rows and
    // NULL keys do not. The first match in stored order wins.
    for (const Row& row : rows_) {
        const Value& candidate = row.values[u(keyIndex)];
        if (!row.deleted && !isNull(candidate) && sameValue(candidate, key))
            return row.values[u(resultIndex)];
    }
    return {};
}

void Dataset::setSort(const std::string& sort) {
    std::vector<SortKey> keys;
    std::size_t i = 0;
    // Splits the text at commas, then splits each part into words at spaces and tabs.
    while (i < sort.size()) {
        std::size_t comma = sort.find(',', i);
        std::string part =
            sort.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        i = comma == std::string::npos ? sort.size() : comma + 1;
        std::vector<std::string> words;
        std::size_t p = 0;
        while (p < part.size()) {
            std::size_t b = part.find_first_not_of(" \t", p);
            if (b == std::string::npos) break;
            std::size_t e = part.find_first_of(" \t", b);
            words.push_back(part.substr(b, e == std::string::npos ? std::string::npos : e - b));
            p = e == std::string::npos ? part.size() : e;
        }
        // Empty parts, as in "a,,b" or a trailing comma, are skipped.
        if (words.empty()) continue;
        bool desc = false;
        // Only a second word of ASC or DESC, in any case, is allowed; "a b c" or "a up" throws.
        if (words.size() == 2 && (foldCase(words[1]) == "desc" || foldCase(words[1]) == "asc"))
            desc = foldCase(words[1]) == "desc";
        else if (words.size() != 1)
            throw Error("Invalid sort order \"" + sort + "\"");
        std::string name = words[0];
        // Strips brackets from a one-word name such as "[name]"; since words split at spaces, a
        // bracketed name containing spaces is rejected.
        if (name.size() > 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        // While closed, keys are placeholders and only sortText_ is kept, for open() to apply.
        if (active())
            keys.push_back({field(name).index(), desc});
        else
            keys.push_back({-1, desc});
    }
    // An unknown field has already thrown above, so a bad sort changes nothing, not even a pending
    // edit.
    if (active()) checkBrowseMode();
    sortText_ = sort;
    if (!active()) return;
    sortKeys_ = std::move(keys);
    // The cursor stays on the same row after re-sorting.
    rebuildView(bookmark());
    notifyDataset();
}

void Dataset::setFilter(const std::string& text) {
    FilterExpression expr(text);
    // Parsing and binding come before any change, so bad text throws and the old filter stays.
    if (active() && filtered_) expr.bind([this](const std::string& n) { return field(n).index(); });
    if (active()) checkBrowseMode();
    filterText_ = text;
    filterExpr_ = std::move(expr);
    // With filtering off, only the text is stored.
    if (active() && filtered_) {
        rebuildView(-1);
        notifyDataset();
    }
}

void Dataset::setFiltered(bool on) {
    if (on == filtered_) return;
    if (active()) {
        if (on) filterExpr_.bind([this](const std::string& n) { return field(n).index(); });
        checkBrowseMode();
    }
    filtered_ = on;
    if (active()) {
        // Turning the filter on goes to the first row, since the current row may be filtered out;
        // turning it off keeps the current row.
        rebuildView(on ? -1 : bookmark());
        notifyDataset();
    }
}

}  // namespace db
