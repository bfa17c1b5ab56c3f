// Numbers of the text formats: decimal numbers with an optional exponent, converted whole,
// whatever the user's locale; every other form strtod would take is no number.
#include "base/number_tokens.h"

#include "tests/fixtures/german_locale.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NumberTokens, DecimalNumbersConvertAndOtherFormsDoNot)
{
    struct Case {
        const char* token;
        bool converts;
        double value; // when it converts to a finite number
    };
    const Case cases[] = {
        {"12", true, 12},
        {"-2.5", true, -2.5},
        {"+.5", true, 0.5},
        {"5.", true, 5},
        {"0.1", true, 0.1},
        {"1e3", true, 1000},
        {"1E-3", true, 0.001},
        {"  7", true, 7},         // leading blanks, as after the LAD hint's phrase
        {"1e-320", true, 1e-320}, // below the normal range: still that number
        {"0x1p3", false, 0},      // hexadecimal: strtod would make it 8
        {"0X10", false, 0},
        {"-0x.8p1", false, 0},
        {"nan(1)", false, 0}, // only the bare spelling stays (for a clearer refusal)
        {"1e999", false, 0},  // overflow
        {"1e", false, 0},
        {"e5", false, 0},
        {".", false, 0},
        {"", false, 0},
        {"1.2.3", false, 0},
        {"1,5", false, 0},
        {"1 ", false, 0},
        {"infinit", false, 0},
    };
    const GermanLocale german; // a decimal comma where the locale is there; the point either way
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        double value = -99.0;
        ASSERT_EQ(convert_real(c.token, value), c.converts);
        EXPECT_EQ(value, c.converts ? c.value : -99.0);
    }
    // Spelled-out infinities and not-a-numbers convert, for the readers to refuse as not finite.
    for (const char* token : {"inf", "-Infinity", "NaN"}) {
        double value = 0.0;
        EXPECT_TRUE(convert_real(token, value)) << token;
        EXPECT_FALSE(std::isfinite(value)) << token;
    }
}
