// The texts every statement quotes what people typed with: a T-SQL string literal and a
// bracketed name.
#include <gtest/gtest.h>

#include "values/SqlText.h"

namespace {

TEST(SqlText, LiteralsDoubleTheirApostrophesAndNamesTheirClosingBrackets) {
    struct Case {
        const char* text;
        const char* literal;
        const char* name;
    };
    for (const Case& c : {Case{"", "''", "[]"}, Case{"O'Neil", "'O''Neil'", "[O'Neil]"},
                          Case{"''", "''''''", "['']"}, Case{"a]b[c", "'a]b[c'", "[a]]b[c]"},
                          Case{"Ким'ов", "'Ким''ов'", "[Ким'ов]"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(values::sqlTextLiteral(c.text), c.literal);
        EXPECT_EQ(values::bracketedName(c.text), c.name);
    }
    EXPECT_EQ(values::doubledApostrophes("it's 'x'"), "it''s ''x''");
}

}  // namespace
