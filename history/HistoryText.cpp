/*
 * Builds the text forms of a field's value used in change history, delegating escaping to
 * values::doubledApostrophes and reading values through db::Field. FieldSqlText suits a deleted
 * record's description. FieldChangeText suits a change sentence.
 */
#include "history/HistoryText.h"

#include <QDate>
#include <QLocale>

#include "values/SqlText.h"

namespace history {

// Adds no escaping. QuoteTwice builds on this.
std::string QuoteOnce(const std::string& s) {
    return "'" + s + "'";
}

std::string QuoteTwice(const std::string& s) {
    return QuoteOnce(QuoteOnce(s));
}

std::string FieldSqlText(const db::Field& field) {
    std::string text = field.asString();
    // Emptiness is tested before the type, so an empty value of any type, text included, yields
    // NULL.
    if (text.empty()) return "NULL";
    switch (field.type()) {
        case db::Type::Float:
        case db::Type::DateTime:
            // For example, a float reading 1.5 becomes ''1.5''.
            return QuoteTwice(text);
        case db::Type::Text:
            return QuoteTwice(values::doubledApostrophes(text));
        default:
            return text;
    }
}

std::string FieldChangeText(const db::Field& field, Side side) {
    // Old reads the value the field was loaded with; New reads its current one.
    const db::Value& value = side == Side::Old ? field.oldValue() : field.value();
    std::string text = db::toText(value);
    if (text.empty()) return "NULL";
    switch (field.type()) {
        case db::Type::DateTime: {
            // The time of day is left out: a sentence names the day a value stands for.
            db::CivilTime c = db::civil(db::toDateTime(value));
            // Uses the default QLocale, so the date's form follows the workstation's locale.
            return QLocale()
                .toString(QDate(c.year, c.month, c.day), QLocale::ShortFormat)
                .toStdString();
        }
        case db::Type::Text:
            return values::doubledApostrophes(text);
        default:
            return text;
    }
}

}  // namespace history
