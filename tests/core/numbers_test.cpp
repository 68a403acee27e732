/*
 * Tests the core's number and clock helpers: money text with its currency prefix, rounding to
 * cents on the stored binary value, the shortest text that reads back as the same real, quantity,
 * %g and grouped texts, number parsing, and the pinned clock. Only the money tests need a book,
 * because money reads the currency from the book's settings on every call. The other tests are
 * plain tests that touch no book, except that the clock test changes the shared pinned clock and
 * clears it again at its end.
 */
#include <cmath>
#include <limits>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
// Non-finite inputs shared by the money, rounding and real-text cases below.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A fixture of its own only so that money() has a book to read the currency setting from.
class Money : public BookTest {};

// The cases show the shape of money(): cents appear only when the amount rounded to two places is
// not whole, so 1234.004 rounds to 1234.00 and prints as "1,234"; thousands are grouped by commas;
// a value that rounds to zero prints without a sign; text is read as a plain number, so "1,234"
// and "maize" give 0; infinities and NaN print as "n/a".
TEST_F(Money, FormatsEveryKindOfInput) {
    struct Case {
        core::Value amount;
        const char* expected;
    } cases[] = {
        {1234.004, "UGX 1,234"},
        {1234.996, "UGX 1,235"},
        {1234.5, "UGX 1,234.50"},
        {1234567.891, "UGX 1,234,567.89"},
        {2.675, "UGX 2.67"},  // its binary value lies below the half
        {0.125, "UGX 0.12"},  // an exact tie goes to even
        {0.004, "UGX 0"},
        {-0.004, "UGX 0"},  // no "-0"
        {-1234.5, "UGX -1,234.50"},
        {-1234567.0, "UGX -1,234,567"},
        {-0.995, "UGX -0.99"},  // in binary just over 0.005 from -1: two decimals, rounded down
        {999.0, "UGX 999"},
        {1000.0, "UGX 1,000"},
        {100000000.0, "UGX 100,000,000"},
        {42, "UGX 42"},
        {core::Value(), "UGX 0"},
        {"1234.5", "UGX 1,234.50"},
        {" 12 ", "UGX 12"},
        {"", "UGX 0"},
        {"maize", "UGX 0"},
        {"1,234", "UGX 0"},
        {INF, "UGX n/a"},
        {-INF, "UGX n/a"},
        {NaN, "UGX n/a"},
    };
    // The value's own text labels a failing case, since the expected text alone does not say which
    // input it came from.
    for (const Case& c : cases) EXPECT_EQ(core::money(c.amount), c.expected) << c.amount.str();
}

// The second argument leaves the prefix out, and the currency is looked up afresh on each call:
// setting it changes the very next call, and with no setting at all the prefix falls back to UGX.
TEST_F(Money, ReadsTheCurrencyOnEveryCallAndCanLeaveItOut) {
    EXPECT_EQ(core::money(1234.5, false), "1,234.50");
    core::set_setting("currency", "KES");
    EXPECT_EQ(core::money(5), "KES 5");
    // The row is deleted with plain SQL, not through set_setting, so the fallback is checked for a
    // book with no currency row at all.
    core::ex("DELETE FROM settings WHERE key = 'currency'");
    EXPECT_EQ(core::money(5), "UGX 5");
}

// round2 works on the double as stored: 2.675 and 1.005 are held slightly below their halves and
// round down, while exact binary ties such as 0.125 and 0.375 go to the even cent (0.12 and 0.38);
// 0.1 + 0.2 comes out equal to the literal 0.3.
TEST(Numbers, RoundToTwoDecimalsOnTheBinaryValue) {
    struct Case {
        double in, out;
    } cases[] = {
        {2.675, 2.67},       {1.005, 1.0},     {0.125, 0.12},    {0.375, 0.38}, {-0.125, -0.12},
        {1234.565, 1234.57}, {100.004, 100.0}, {0.1 + 0.2, 0.3}, {-2.5, -2.5},  {1e20, 1e20},
    };
    for (const Case& c : cases) EXPECT_EQ(core::round2(c.in), c.out) << c.in;
    // NaN has no equal, so it is checked with isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(core::round2(NaN)));
    // round_to with zero places shows the same ties-to-even rule on whole numbers: 2.5 goes down
    // to 2 and 3.5 goes up to 4.
    EXPECT_EQ(core::round_to(2.5, 0), 2.0);
    EXPECT_EQ(core::round_to(3.5, 0), 4.0);
}

// real_text gives the fewest digits that read back as the same double, with ".0" on whole values;
// the cases switch to exponent form from 1e16 upward and below 1e-4, with at least two exponent
// digits ("1e-05"), and keep the sign of negative zero.
TEST(Numbers, ShortestRealText) {
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.125, "123456789.125"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {1e22, "1e+22"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {-1.5e-7, "-1.5e-07"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {INF, "inf"},
        {-INF, "-inf"},
        {NaN, "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(core::real_text(c.in), c.out);
}

// quantity_text groups thousands and drops trailing zeros; the cases show it rounds to a few
// decimals, so 1e-9 reads as "0" and 999.9999999 as "1,000", while -0.0009 keeps its four places;
// negative zero loses its sign and non-finite values give "n/a".
TEST(Numbers, QuantityText) {
    const std::pair<double, const char*> cases[] = {
        {1250000, "1,250,000"}, {12.5, "12.5"},       {0.001, "0.001"},          {1e6 + 0.5, "1,000,000.5"},
        {-2500.25, "-2,500.25"}, {0, "0"},            {-0.0, "0"},               {0.1 + 0.2, "0.3"},
        {-0.0009, "-0.0009"},    {1e-9, "0"},         {999.9999999, "1,000"},    {testsupport::NaN, "n/a"},
        {testsupport::Inf, "n/a"},
    };
    for (auto [qty, text] : cases) EXPECT_EQ(core::quantity_text(qty), text) << qty;
}

// fmt_g follows printf's %g with its default six significant digits, so 1e6 already turns into
// exponent form; fmt_comma gives fixed places with grouping and drops the sign when the rounded
// value is zero, as -0.001 shows.
TEST(Numbers, GAndCommaTexts) {
    EXPECT_EQ(core::fmt_g(1.5), "1.5");
    EXPECT_EQ(core::fmt_g(2.0), "2");
    EXPECT_EQ(core::fmt_g(100000), "100000");
    EXPECT_EQ(core::fmt_g(1e6), "1e+06");
    EXPECT_EQ(core::fmt_g(0.0001), "0.0001");
    EXPECT_EQ(core::fmt_comma(3700, 2), "3,700.00");
    EXPECT_EQ(core::fmt_comma(-1234567.891, 2), "-1,234,567.89");
    EXPECT_EQ(core::fmt_comma(-0.001, 2), "0.00");
    EXPECT_EQ(core::fmt_comma(123, 0), "123");
}

// parse_number takes a plain decimal with surrounding blanks and an optional exponent, and refuses
// grouping commas, trailing text, hex, the words inf and nan, a lone sign and blank text;
// parse_amount also accepts the grouping commas that a person types.
TEST(Numbers, ParsesPlainDecimalsAndTypedAmounts) {
    EXPECT_EQ(core::parse_number("12.5"), 12.5);
    EXPECT_EQ(core::parse_number(" -3 "), -3.0);
    EXPECT_EQ(core::parse_number("1e3"), 1000.0);
    for (const char* bad : {"", " ", "abc", "1,000", "12abc", "0x10", "inf", "nan", "1.2.3", "-"})
        EXPECT_FALSE(core::parse_number(bad)) << bad;
    EXPECT_EQ(core::parse_amount("1,250,000"), 1250000.0);
    EXPECT_FALSE(core::parse_amount("ten"));
}

// A pinned clock fixes both now() and today(); a date given alone is pinned at noon, and text that
// is no date throws. Passing nullopt returns to the real clock, which can only be checked by
// shape: 19 characters with the 'T' between date and time at index 10.
TEST(Clock, PinsTodayAndNow) {
    core::pin_clock("2026-12-31T23:59:58");
    EXPECT_EQ(core::now(), "2026-12-31T23:59:58");
    EXPECT_EQ(core::today(), "2026-12-31");
    EXPECT_EQ(core::current_year(), 2026);
    core::pin_clock("2027-02-01");
    EXPECT_EQ(core::now(), "2027-02-01T12:00:00");
    EXPECT_THROW(core::pin_clock("yesterday"), core::Error);
    core::pin_clock(std::nullopt);
    EXPECT_EQ(core::now().size(), 19u);
    EXPECT_EQ(core::now()[10], 'T');
}

}  // namespace
