#include "data/MarkEntryRules.h"

#include <charconv>
#include <cstdint>

#include "data/Admission.h"
#include "data/ComputedFields.h"
#include "data/GradeBands.h"
#include "data/MarkFields.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "formula/Routines.h"
#include "formula/TParser.h"
#include "values/DateTimeText.h"

namespace data {

namespace {

// The entered text as a whole number; false when it is none (an empty text included).
bool wholeNumber(const std::string& text, std::int64_t& v) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    const std::string s = text.substr(b, e - b);
    const char* end = s.data() + s.size();
    const char* begin = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(begin, end, v);
    return !s.empty() && ec == std::errc() && p == end;
}

// The rule row whose mark field is exactly `pole`; false when there is none.
bool locateRuleRow(db::Dataset& rules, const std::string& pole) {
    if (!rules.active()) return false;
    for (rules.first(); !rules.eof(); rules.next())
        if (rules.field("pole_mark_mag").asString() == pole) return true;
    return false;
}

}  // namespace

std::string notAWholeNumberMessage(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "Пустое значение — не целое число. Введите целое число баллов.";
    return "\"" + text + "\" — не целое число. Введите целое число баллов.";
}

bool MarkEntryRules::check(const Sources& in, const std::string& field, const std::string& title,
                           std::string& text, const Tell& tell) {
    db::Dataset& sheet = in.sheet;
    // 1. rights
    if (sheet.field("CanEdit").asInteger() == 0) {
        tell("Вы не имеете право менять оценку!");
        return true;
    }
    bool refused = false;
    // 2. a whole number; an empty entry is none either: a mark is taken back by typing 0
    std::int64_t v = 0;
    if (!wholeNumber(text, v)) {
        tell(notAWholeNumberMessage(text));
        return true;
    }

    // 3. the control point's limits
    db::Dataset& rules = in.rules;
    if (locateRuleRow(rules, field)) {
        const std::int64_t min = rules.field("min").asInteger();
        const std::int64_t max = rules.field("max").asInteger();
        if (v < min || v > max) {
            tell("Оценка в \"" + title + "\" должна быть в пределах от " + std::to_string(min) +
                 " до " + std::to_string(max));
            refused = true;
        }
    }
    // 4. the formula's variables: the new value for the edited mark, the row's others
    FormulaResults::Marks marks{};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const char* name = kMarkFields[i];
        marks[i] = field == name ? static_cast<double>(v)
                                 : formula::roundHalfEven(sheet.field(name).asDouble());
    }
    // 5. the total's formula
    if (locateRuleRow(rules, "ball1")) {
        expression_ = rules.field("formula").asString();
    } else {
        tell("Ошибка правила оценок!");
        refused = true;
    }
    // 6. the total, to one decimal, worked out as the row's own total will be
    const long double value = in.computed.results().value(in.parser, expression_, marks);
    const double total = formula::roundHalfEven(static_cast<double>(value) / 0.1) * 0.1;

    // 7. no passing total without admission
    if (!isAdmitted(sheet.field("primech").asString())) {
        db::Dataset& temp = in.scratch;
        temp.close();
        temp.setSql("Select typeExamZach from examination where id_examination=" +
                    sheet.field("id_examination").asString());
        temp.open();
        const std::int64_t kind = temp.field("typeExamZach").asInteger();
        const GradeBands& bands = in.bands;
        bool passing = kind == 0   ? total >= bands[Band::Satisfactory].lower
                       : kind == 1 ? total >= bands[Band::Credit].lower
                       : kind == 2 ? total >= bands[Band::Attested].lower
                                   : false;
        if (in.admissionStrict == 1) passing = true;
        if (passing) {
            tell("Вы не имеете право ставить положительную оценку студенту \"" +
                 sheet.field("student").asString() + "\", так как у него нет допуска.");
            return true;
        }
    }
    // 8. the cap of 100, where the institution asks for it
    db::Dataset& defaults = in.defaults;
    defaults.close();
    defaults.open();
    std::int64_t cap = 0;
    if (defaults.locate("id_vuz_defaults", db::Value(std::int64_t{29})))
        cap = defaults.field("id_field").asInteger();
    defaults.close();
    if (cap == 1 && total > 100) {
        tell("Cумма баллов не должна превышать 100 !!!");
        refused = true;
    }
    // 9. the day the mark was given; the stamp changes nothing the row computes
    ComputedFields::Batch stamp(in.computed, sheet);
    sheet.field("p36").setValue(db::Value(values::localNow()));
    stamp.finish();
    return refused;
}

}  // namespace data
