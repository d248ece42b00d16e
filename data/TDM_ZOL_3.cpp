/*
 * The data module wires ADO_SP_Sort's events to its own steps, gives the other datasets their SQL
 * or table names and lists them by name, then declares the mark sheet's stored procedure,
 * parameters and fields. Construction order matters: lookup fields find their datasets through
 * dataset(), which searches the name list that createDatasets fills. The editing steps switch the
 * main window's save button and selection lists through controls_. Grade-band loading, computed
 * fields and typed-mark checks hand the module's datasets, parser and bands to helper objects as
 * one bundle. Destruction takes the history and the handlers off before the connection closes.
 */
#include "data/TDM_ZOL_3.h"

#include "data/LoginContext.h"
#include "data/MarkFields.h"
#include "data/MarkSheetRecord.h"
#include "db/Error.h"
#include "db/Values.h"

namespace data {

namespace {
using db::ParamDirection;
using db::Type;

// The rule's rows that name a mark field, with the control point's number (m1..m12 as
// 1..12, dop as 13, dop2 as 14).
std::string estConfig3Text() {
    // Builds a CASE that maps a rule row's pole_mark_mag to its control point's number. For i = 1
    // the line reads "(case when pole_mark_mag = '<markFieldOf(1)>' then 1", and the line of the
    // last point ends with " END) as id_modul_x". The inner WHERE drops rows with an empty field.
    // The outer WHERE drops rows whose field matches no control point.
    std::string text =
        "SELECT * FROM\n"
        "(SELECT [id_ebe_var],[name_pole],\n";
    // The first point opens the CASE and the last one closes it. With a single control point, both
    // apply to the same line, and the text is still complete.
    for (int i = 1; i <= kControlPointCount; ++i) {
        text += i == 1 ? "(case when" : "     when";
        text += std::string(" pole_mark_mag = '") + markFieldOf(i) + "' then " + std::to_string(i);
        text += i == kControlPointCount ? " END) as id_modul_x\n" : "\n";
    }
    text += "FROM [QOR].[dbo].[est_config] \n";
    text += "WHERE [pole_mark_mag]<>'' AND [id_ebe_var]= :id_ebe_var ) as t\n";
    text += "WHERE id_modul_x IS NOT NULL";
    return text;
}
}  // namespace

// Handlers go on before anything else can reach ADO_SP_Sort. The name list must be filled before
// declareMarkSheet resolves lookup datasets by name.
TDM_ZOL_3::TDM_ZOL_3() {
    installMarkSheetHandlers();
    createDatasets();
    declareMarkSheet();
}

TDM_ZOL_3::~TDM_ZOL_3() {
    // Closing the connection closes the sheet; the window its handlers reach may be gone.
    if (History) History->Detach();
    // The steps come off before the connection closes, so no step of this module runs while the
    // module is being destroyed.
    removeMarkSheetHandlers();
    ADO_ZOL.close();
}

// One table serves both install and remove, so both cover the same eight events. Each entry pairs
// a member pointer to a Dataset event slot with the module's member function for it.
std::span<const TDM_ZOL_3::MarkSheetStep> TDM_ZOL_3::markSheetSteps() {
    using D = db::Dataset;
    static constexpr MarkSheetStep steps[] = {
        {&D::afterEdit, &TDM_ZOL_3::ADO_SP_SortAfterEdit},
        {&D::afterInsert, &TDM_ZOL_3::ADO_SP_SortAfterInsert},
        {&D::afterCancel, &TDM_ZOL_3::ADO_SP_SortAfterCancel},
        {&D::afterPost, &TDM_ZOL_3::ADO_SP_SortAfterPost},
        {&D::afterClose, &TDM_ZOL_3::ADO_SP_SortAfterClose},
        {&D::beforeInsert, &TDM_ZOL_3::ADO_SP_SortBeforeInsert},
        {&D::beforePost, &TDM_ZOL_3::ADO_SP_SortBeforePost},
        {&D::onCalcFields, &TDM_ZOL_3::ADO_SP_SortCalcFields},
    };
    return steps;
}

void TDM_ZOL_3::installMarkSheetHandlers() {
    for (const MarkSheetStep& s : markSheetSteps())
        ADO_SP_Sort.*s.event = MarkSheetHandler{this, s.step};
    using E = const db::Error&;
    // The error events take three arguments and no history or grid swaps them, so plain lambdas
    // serve.
    ADO_SP_Sort.onEditError = [this](db::Dataset& d, E e, db::ErrorAction& a) {
        ADO_SP_SortEditError(d, e, a);
    };
    ADO_SP_Sort.onPostError = [this](db::Dataset& d, E e, db::ErrorAction& a) {
        ADO_SP_SortPostError(d, e, a);
    };
    ADO_SP_Sort.onDeleteError = [this](db::Dataset& d, E e, db::ErrorAction& a) {
        ADO_SP_SortDeleteError(d, e, a);
    };
}

void TDM_ZOL_3::removeMarkSheetHandlers() {
    for (const MarkSheetStep& s : markSheetSteps()) ADO_SP_Sort.*s.event = nullptr;
    ADO_SP_Sort.onEditError = nullptr;
    ADO_SP_Sort.onPostError = nullptr;
    ADO_SP_Sort.onDeleteError = nullptr;
}

void TDM_ZOL_3::createDatasets() {
    // These two live on the heap so they can be destroyed after sign-in. They are not in named_,
    // and dataset() finds them by its two fallback checks.
    ADOQ_Exam = std::make_unique<db::Dataset>(&ADO_ZOL);
    ADOQ_Estim = std::make_unique<db::Dataset>(&ADO_ZOL);

    ADOQ_Exec.setSql("Select p32 from g_r_y");
    ADOQ_VuzDefaults.setSql(
        "SELECT Top 0 [id_field]\nFROM [QOR].[dbo].[VuzDefaults]\nwhere id_vuz_defaults=28");
    ADOQ_estimation.setSql("select * from estimation");
    ADOQ_Examination.setSql("select * from examination");
    ADOQ_Exam->setSql("select * from examination");
    ADOQ_Estim->setSql("select * from estimation");
    ADOTSemestr.setTableName("semester");
    ADOT_f_est.setTableName("f_est");
    ADOQ_t_fio.setSql("select * from t_fio");
    ADOQ_s_fio.setSql("select * from s_fio");
    ADOQuery1.setSql("select * from discipline");
    ADOQ_Year.setSql("Select p32 from g_r_y");
    ADOQ_g_sem.setSql("select * from g_sem ");
    ADOQ_Discipline.setSql("SELECT     *\nFROM         dbo.gr_sem_disc_exam\n");
    ADOQ_Vremennyi.setSql("--select * from gr_sem_disc_exam");
    ADOQ_group.setSql("SELECT  * FROM [group]");
    ADOQ_g_s.setSql("Select * from  g_s");

    // Nine parameters are added by name only. @kredits and @id_examination carry the defaults "0"
    // and "-1".
    ADOQ_f_est2.setSql("EXEC SP_GetActiveFEst");
    for (const char* name :
         {"@id_a_year", "@id_semesterOrWs", "@forPotok", "@id_discipline", "@subgroup",
          "@id_faculty", "@id_speciality", "@id_teacher", "@id_ebe_var"}) {
        ADOQ_f_est2.parameters().add(name);
    }
    ADOQ_f_est2.parameters().add("@kredits", Type::Null, ParamDirection::Input, 0, true,
                                 std::string("0"));
    ADOQ_f_est2.parameters().add("@id_examination", Type::Null, ParamDirection::Input, 0, true,
                                 std::string("-1"));

    ADOQ_EstimationOther.setSql(
        "SELECT EstimationOther.* \nFROM qor.dbo.EstimationOther\n"
        "WHERE EstimationOther.id_ebe_var = :id_ebe_var\n");  // declares the parameter
    ADOQ_poseshal.setSql("SELECT    id_poseshal, poseshal\nFROM       poseshal");
    ADOQ_est_config3.setSql(estConfig3Text());

    // dataset() searches this list in order, with case folded. ADOQ_Exam and ADOQ_Estim are absent
    // because their pointers can be reset.
    named_ = {{"ADOQ_Exec", &ADOQ_Exec},
              {"ADOQ_Exec_temp", &ADOQ_Exec_temp},
              {"ADOQ_Temp", &ADOQ_Temp},
              {"ADOQ_Tmp", &ADOQ_Tmp},
              {"ADOQ_VuzDefaults", &ADOQ_VuzDefaults},
              {"ADOQ_estimation", &ADOQ_estimation},
              {"ADOQ_Examination", &ADOQ_Examination},
              {"ADOTSemestr", &ADOTSemestr},
              {"ADOT_f_est", &ADOT_f_est},
              {"ADOQ_t_fio", &ADOQ_t_fio},
              {"ADOQ_s_fio", &ADOQ_s_fio},
              {"ADOQuery1", &ADOQuery1},
              {"ADOQ_Year", &ADOQ_Year},
              {"ADOQ_g_sem", &ADOQ_g_sem},
              {"ADOQ_Discipline", &ADOQ_Discipline},
              {"ADOQ_Vremennyi", &ADOQ_Vremennyi},
              {"ADOQ_group", &ADOQ_group},
              {"ADOQ_Kafedra", &ADOQ_Kafedra},
              {"ADOQ_g_s", &ADOQ_g_s},
              {"ADOQ_Group_F_educ", &ADOQ_Group_F_educ},
              {"ADOQ_f_est2", &ADOQ_f_est2},
              {"ADOQ_est_config", &ADOQ_est_config},
              {"ADOQ_EstimationOther", &ADOQ_EstimationOther},
              {"ADOQ_poseshal", &ADOQ_poseshal},
              {"ADOQ_est_config2", &ADOQ_est_config2},
              {"ADOQ_est_config3", &ADOQ_est_config3},
              {"ADOQ_individualPermissPotok", &ADOQ_individualPermissPotok},
              {"ADOQ_Potok", &ADOQ_Potok},
              {"ADO_SP_Sort", &ADO_SP_Sort}};
}

void TDM_ZOL_3::declareMarkSheet() {
    db::Dataset& sp = ADO_SP_Sort;
    sp.setProcedureName("SORT_MARK_MAG;1");
    // A sheet of a large stream takes the server a while; 30 seconds is not enough.
    sp.setCommandTimeout(240);
    // The procedure's result is written back to mark_mag, with rows matched by id_mark_mag.
    sp.setUpdateTable("mark_mag");
    sp.setKeyField("id_mark_mag");

    auto& p = sp.parameters();
    // The shared default of the integer parameters, held as a 64-bit Value.
    const db::Value zero = std::int64_t{0};
    p.add("@RETURN_VALUE", Type::Integer, ParamDirection::ReturnValue, 0, false, zero);
    for (const char* name : {"@group", "@semester", "@discipline", "@examination", "@id_teacher"}) {
        p.add(name, Type::Integer, ParamDirection::Input, 0, true, zero);
    }
    p.add("@DoNotShowEst", Type::Text, ParamDirection::Input, 1, true, std::string("0"));
    p.add("@subGroup", Type::Integer, ParamDirection::Input, 0, true, zero);
    p.add("@isGetFromSubGroup", Type::Integer, ParamDirection::Input, 0, true, zero);
    p.add("@id_a_year", Type::Text, ParamDirection::Input, 1, false, std::string("0"));
    // @id_ebe_var and @kredits default to -1, while the other integer parameters default to 0.
    p.add("@id_ebe_var", Type::Integer, ParamDirection::Input, 1, false, std::int64_t{-1});
    p.add("@id_kafedra", Type::Integer, ParamDirection::Input, 1, false, zero);
    p.add("@id_f_est", Type::Integer, ParamDirection::Input, 1, false, zero);
    p.add("@kredits", Type::Integer, ParamDirection::Input, 0, false, std::int64_t{-1});

    // Each field of markSheetFields is declared according to its kind. Lookup fields take the
    // dataset whose name they carry, fetched through dataset().
    for (const MarkSheetField& f : markSheetFields()) {
        switch (f.kind) {
            case db::FieldKind::Data:
                sp.addDataField(f.name, f.type, f.size).setReadOnly(f.readOnly);
                break;
            case db::FieldKind::Lookup:
                sp.addLookupField(f.name, f.type, f.keyField, *dataset(f.lookupDataset),
                                  f.lookupKeyField, f.lookupResultField, f.size);
                break;
            case db::FieldKind::Calculated:
                sp.addCalculatedField(f.name, f.type, f.size);
                break;
        }
    }
}

db::Dataset* TDM_ZOL_3::dataset(const std::string& name) const {
    // Both sides are case-folded. For example, "adoq_poseshal" finds the entry "ADOQ_poseshal",
    // and "ADOQ_EXAM" reaches the fallback for ADOQ_Exam.
    const std::string key = db::foldCase(name);
    for (const auto& [n, ds] : named_) {
        if (db::foldCase(n) == key) return ds;
    }
    if (key == "adoq_exam") return ADOQ_Exam.get();
    if (key == "adoq_estim") return ADOQ_Estim.get();
    // Unknown names and names of destroyed heap datasets both give nullptr.
    return nullptr;
}

// Editing enables the save button and disables the selection lists; leaving it does the reverse.
// Without controls nothing changes.
void TDM_ZOL_3::setEditing(bool editing) {
    if (!controls_) return;
    controls_->setSaveButtonEnabled(editing);
    controls_->setSelectionListsEnabled(!editing);
}

void TDM_ZOL_3::ADO_SP_SortAfterEdit(db::Dataset&) {
    setEditing(true);
}

void TDM_ZOL_3::ADO_SP_SortAfterInsert(db::Dataset&) {
    setEditing(true);
}

void TDM_ZOL_3::ADO_SP_SortAfterCancel(db::Dataset&) {
    setEditing(false);
}

void TDM_ZOL_3::ADO_SP_SortAfterPost(db::Dataset&) {
    // The lists were enabled again by the save rules before the post.
    if (controls_) controls_->setSaveButtonEnabled(false);
}

// A close only turns saving off and leaves the lists as they were.
void TDM_ZOL_3::ADO_SP_SortAfterClose(db::Dataset&) {
    if (controls_) controls_->setSaveButtonEnabled(false);
}

void TDM_ZOL_3::LoadGradeBands(std::int64_t specialityId) {
    // Without the main window there is no rule to read and nowhere to show the message.
    if (!view_) throw db::Error("Не выбрана ведомость.");
    // The rule id and its text come from the sheet the view has chosen. The bands and
    // SheetNotReady are written in place on the module.
    data::LoadGradeBands(specialityId,
                         {ADOQ_Exec, ADOQ_EstimationOther, view_->sheetChoice().RuleId,
                          view_->sheetChoice().RuleIdText},
                         gradingIdsOf(loginContext()), GradeBands, SheetNotReady, *view_);
}

AssessmentClass TDM_ZOL_3::SheetAssessmentClass() const {
    return assessmentClassOf(gradingIdsOf(loginContext()));
}

// Returns Other when there is no view or the chosen form of assessment is null. Otherwise its
// integer value is classified together with the login's grading ids.
AssessmentClass TDM_ZOL_3::assessmentClassOf(const GradingIds& ids) const {
    if (!view_) return AssessmentClass::Other;
    const db::Value& kind = view_->sheetChoice().assessment;
    if (db::isNull(kind)) return AssessmentClass::Other;
    return data::assessmentClassOf(db::toInteger(kind), ids);
}

void TDM_ZOL_3::ADO_SP_SortCalcFields(db::Dataset& sheet) {
    // The grading ids are read again for each row calculated. The last flag tells the calculator
    // whether the mark grid currently shows a dataset.
    const GradingIds ids = gradingIdsOf(loginContext());
    computedFields_.calculate(sheet,
                              {Parser1, ADOQ_est_config, GradeBands, ids, assessmentClassOf(ids),
                               view_ && view_->markGridHasDataset()});
}

bool TDM_ZOL_3::CheckTypedMark(const std::string& field, const std::string& title,
                               std::string& text, int admissionStrict,
                               const MarkEntryRules::Tell& tell) {
    // The check sees the sheet's current row, the rule, the scratch and defaults datasets, the
    // bands, the parser and the computed fields, so typed marks are judged with the same formulas
    // as calculated ones.
    return markEntryRules_.check({ADO_SP_Sort, ADOQ_est_config, ADOQ_Exec_temp, ADOQ_VuzDefaults,
                                  GradeBands, Parser1, computedFields_, admissionStrict},
                                 field, title, text, tell);
}

void TDM_ZOL_3::ADO_SP_SortBeforeInsert(db::Dataset&) {
    // Rows of a mark sheet come from the server's preparation of the sheet only.
    throw db::Abort();
}

}  // namespace data
