// Every date that is stored is a real calendar date in the form YYYY-MM-DD.
#include <functional>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

// The single message that every refused date gives, whichever operation refused it.
constexpr const char* REFUSED = "Enter the date as YYYY-MM-DD.";

// Each would file the entry or document where no period finds it, or compare wrongly as text.
const char* const BAD_DATES[] = {"15/01/2026", "",           "9999-99-99", "2026-02-29", "2026-13-01",
                                 "2026-1-5",   " 2026-01-05", "2026-01-05 ", "0000-01-01", "2026-04-31"};

// `require_iso_date` accepts only zero-padded YYYY-MM-DD text that names a real day. The good
// dates include 29 February of the leap year 2024.
TEST(IsoDate, RealDatesOnly) {
    for (const char* good : {"2024-02-29", "2026-12-31", "2026-01-01", "1999-11-30"})
        EXPECT_NO_THROW(core::require_iso_date(good)) << good;
    for (const char* bad : BAD_DATES) {
        try {
            core::require_iso_date(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const core::Error& e) {
            EXPECT_STREQ(e.what(), REFUSED);
        }
    }
    // The second argument lets an empty text pass as "no date". A non-empty text must still be a
    // real day, so 30 February is refused.
    EXPECT_NO_THROW(core::require_iso_date("", true));
    EXPECT_THROW(core::require_iso_date("2026-02-30", true), core::Error);
}

// The forms people type, each with what it reads as (empty: refused).
TEST(ReadDate, TheFormsPeopleTypeGiveTheIsoDate) {
    // Day comes before month. A two-digit year such as 26 reads as 2026. 29 February is read only
    // in leap years, so 2100 is refused as well as 2026. Mixed separators, stray words and an
    // unknown month name are refused.
    const std::pair<const char*, const char*> cases[] = {
        {"05/07/2026", "2026-07-05"},  {"5/7/26", "2026-07-05"},      {"5-7-2026", "2026-07-05"},
        {"5.7.2026", "2026-07-05"},    {"2026-07-05", "2026-07-05"},  {"2026-7-5", "2026-07-05"},
        {"5 Jul 2026", "2026-07-05"},  {"5 July 2026", "2026-07-05"}, {" 5 july, 2026 ", "2026-07-05"},
        {"05-JUL-26", "2026-07-05"},   {"31/12/1999", "1999-12-31"},  {"1 Sept 2026", "2026-09-01"},
        {"29/02/2024", "2024-02-29"},  {"29 Feb 2028", "2028-02-29"}, {"29/02/2026", ""},
        {"29 Feb 2100", ""},           {"31/04/2026", ""},            {"00/01/2026", ""},
        {"01/00/2026", ""},            {"01/13/2026", ""},            {"2026-13-01", ""},
        {"32/01/2026", ""},            {"5/7/202", ""},               {"5/7-2026", ""},
        {"5//2026", ""},               {"5 Jly 2026", ""},            {"July 2026", ""},
        {"05/07/2026 x", ""},          {"garbage", ""},               {"", ""},
        {"   ", ""},                   {"0000-01-01", ""},            {"123/1/2026", ""},
    };
    // A refused text gives no value, which `value_or("")` turns into the empty expected string.
    for (const auto& [text, iso] : cases)
        EXPECT_EQ(core::read_date(text).value_or(""), std::string(iso)) << "\"" << text << "\"";
}

// A period bound that is not an ISO date gives no figure from any operation: compared as text,
// "05/07/2026" to "31/07/2026" would count the entries of every year.
TEST_F(BookTest, EveryPeriodRefusesABoundThatIsNotAnIsoDate) {
    // One income in July 2025 gives the day-first check at the end a figure to find.
    core::record_income("2025-07-10", 100, id_of("4010"), id_of("1000"));
    const auto cash = id_of("1000");
    using Op = std::function<void(const std::string&, const std::string&)>;
    // Pairs an operation with whether it takes a start bound, so that only those operations have
    // their start tested.
    struct Case {
        const char* name;
        bool has_start;  // a period, or a single day
        Op op;
    };
    const Case operations[] = {
        {"income_statement", true, [](auto& f, auto& t) { core::income_statement(f, t); }},
        {"net_income", true, [](auto& f, auto& t) { core::net_income(f, t); }},
        {"cash_flow", true, [](auto& f, auto& t) { core::cash_flow(f, t); }},
        {"balance_sheet", false, [](auto&, auto& t) { core::balance_sheet(t); }},
        {"trial_balance", false, [](auto&, auto& t) { core::trial_balance(t); }},
        {"account_balance", false, [&](auto&, auto& t) { core::account_balance(cash, t); }},
        {"account_activity", true, [&](auto& f, auto& t) { core::account_activity(cash, f, t); }},
        {"general_ledger", true, [&](auto& f, auto& t) { core::general_ledger(cash, f, t); }},
        {"financial_ratios", true, [](auto& f, auto& t) { core::financial_ratios(f, t); }},
        {"vat_return", true, [](auto& f, auto& t) { core::vat_return(f, t); }},
        {"income_tax_estimate", true, [](auto& f, auto& t) { core::income_tax_estimate(f, t); }},
        {"tax_summary", true, [](auto& f, auto& t) { core::tax_summary(f, t); }},
        {"applicable_taxes", true, [](auto& f, auto& t) { core::applicable_taxes(f, t); }},
        {"aged_documents", false, [](auto&, auto& t) { core::aged_documents("Invoice", t); }},
        {"production_report", true, [](auto& f, auto& t) { core::production_report(f, t); }},
        {"unreconciled_lines", false, [&](auto&, auto& t) { core::unreconciled_lines(cash, t); }},
    };
    // Every operation must refuse each malformed bound: the end bound, and also the start bound
    // when it has one.
    for (const auto& [name, has_start, op] : operations) {
        for (const char* bad : {"31/07/2026", "2026-02-30", "2026-7-31", "2026-07-31 "}) {
            EXPECT_EQ(error_of([&] { op("2026-07-01", bad); }), REFUSED) << name << " \"" << bad << "\"";
            if (has_start) {
                EXPECT_EQ(error_of([&] { op(bad, "2026-07-31"); }), REFUSED) << name << " from \"" << bad << "\"";
            }
        }
        // The same operation accepts a well-formed period. `error_of` gives "(accepted)" when
        // nothing is thrown.
        EXPECT_EQ(error_of([&] { op("2026-07-01", "2026-07-31"); }), "(accepted)") << name;
        // Two empty bounds are accepted too, so the check on bounds does not get in the way of
        // calls that give no period.
        EXPECT_EQ(error_of([&] { op("", ""); }), "(accepted)") << name;
    }
    // The year of a budget is four digits.
    for (const char* bad : {"26", "31/0", "2026-07", ""}) {
        // Budgets take a bare four-digit year, and give a message of their own for any other text,
        // the empty string included.
        EXPECT_EQ(error_of([&] { core::budget_vs_actual(bad); }), "Enter the year as YYYY.") << bad;
        EXPECT_EQ(error_of([&] { core::set_budget(id_of("5300"), bad, 10); }), "Enter the year as YYYY.") << bad;
    }
    EXPECT_EQ(error_of([&] { core::budget_vs_actual("2026"); }), "(accepted)");
    // Read first, a day-first period gives the month's figures, not those of every year.
    EXPECT_EQ(core::income_statement(*core::read_date("01/07/2026"), *core::read_date("31/07/2026")).total_income,
              0);
    // Read through `read_date`, "1/7/25" to "31 July 2025" becomes 2025-07-01..2025-07-31, which
    // holds the 100 recorded above.
    EXPECT_EQ(core::income_statement(*core::read_date("1/7/25"), *core::read_date("31 July 2025")).total_income,
              100);
}

class StoredDates : public BookTest {
  protected:
    // Everything an operation below could have written.
    static std::string books() {
        // The text of every table a dated operation could write, together with all settings. Two
        // calls give equal strings only if nothing was stored in between.
        std::string s = dump({"journal", "journal_lines", "documents", "efris_queue", "stock_moves", "items",
                              "assets", "accounts"});
        for (const auto& r : core::q("SELECT key, value FROM settings ORDER BY key"))
            s += r[0].str() + "=" + r[1].str() + "\n";
        return s;
    }
};

// For each operation that stores a date, every bad date must be refused and must leave the books
// byte-for-byte as they were. A real date must then be accepted.
TEST_F(StoredDates, EveryOperationThatStoresADateRefusesOneThatIsNotReal) {
    auto cash = id_of("1000"), sales = id_of("4010"), rent = id_of("5300");
    auto customer = core::add_contact("Okello Traders");
    auto maize = core::add_item("Maize", "kg", 900, 1200, 50);
    auto staff = core::add_employee("Achan", "Miller", 500000);
    auto invoice = core::create_invoice("2026-03-01", customer, 500, sales, 90);

    using Op = std::function<void(const std::string&)>;
    const std::pair<const char*, Op> operations[] = {
        {"post_journal",
         [&](const std::string& d) { core::post_journal(d, "x", {{cash, 10.0, {}, ""}, {sales, {}, 10.0, ""}}); }},
        {"record_income", [&](const std::string& d) { core::record_income(d, 10, sales, cash); }},
        {"record_expense", [&](const std::string& d) { core::record_expense(d, 10, rent, cash); }},
        {"record_transfer", [&](const std::string& d) { core::record_transfer(d, 10, cash, id_of("1010")); }},
        {"record_capital", [&](const std::string& d) { core::record_capital(d, 10, cash); }},
        {"record_opening_balance", [&](const std::string& d) { core::record_opening_balance(cash, 10, d); }},
        {"record_vat_payment", [&](const std::string& d) { core::record_vat_payment(d, 10, cash); }},
        {"record_commission", [&](const std::string& d) { core::record_commission(d, staff, 10, cash); }},
        {"pay_document", [&](const std::string& d) { core::pay_document(invoice, 10, cash, d); }},
        {"create_invoice", [&](const std::string& d) { core::create_invoice(d, customer, 10, sales); }},
        {"create_invoice due",
         [&](const std::string& d) { core::create_invoice("2026-03-02", customer, 10, sales, 0, d); }},
        {"create_bill", [&](const std::string& d) { core::create_bill(d, customer, 10, rent); }},
        {"create_bill due",
         [&](const std::string& d) { core::create_bill("2026-03-02", customer, 10, rent, 0, d); }},
        {"create_quote", [&](const std::string& d) { core::create_quote(d, customer, 10); }},
        {"create_quote valid until",
         [&](const std::string& d) { core::create_quote("2026-03-02", customer, 10, 0, "", "", d); }},
        {"record_stock_move", [&](const std::string& d) { core::record_stock_move(maize, "Sale", 1, 0, "", d); }},
        {"add_asset", [&](const std::string& d) { core::add_asset("Mill", d, 1000); }},
        {"fy_start", [&](const std::string& d) { core::set_setting("fy_start", d); }},
    };
    // Optional dates: left empty they mean none (or today, for a stock move).
    auto may_be_empty = [](const std::string& op) {
        // The operations whose date may be left empty: due dates, quote validity, and the stock
        // move, which then takes today.
        return op.ends_with(" due") || op.ends_with(" until") || op == "record_stock_move";
    };

    for (const auto& [name, op] : operations) {
        const std::string before = books();
        for (const char* bad : BAD_DATES) {
            // The empty string is skipped only for operations where empty is a valid choice. It
            // stays a bad date for all the others.
            if (!*bad && may_be_empty(name)) continue;
            EXPECT_EQ(error_of([&] { op(bad); }), REFUSED) << name << " \"" << bad << "\"";
        }
        // Compared after all the refusals, and before the accepted call below, so that only
        // refused calls are measured.
        EXPECT_EQ(books(), before) << name;
        // The same operation takes a real date, 29 February of a leap year included.
        EXPECT_EQ(error_of([&] { op("2024-02-29"); }), "(accepted)") << name;
    }
    // The last accepted call for `fy_start` stored 2024-02-29, which shows a refused date never
    // replaced the setting.
    EXPECT_EQ(core::get_setting("fy_start").value_or(""), "2024-02-29");

    // Left empty, an optional date is stored empty, and a stock move is dated today.
    auto due_none = core::create_invoice("2026-03-02", customer, 10, sales);
    // An invoice created without a due date stores the empty string, not NULL.
    EXPECT_EQ((*core::q1("SELECT due_date FROM documents WHERE id = ?", {due_none}))[0].str(), "");
    core::record_stock_move(maize, "Sale", 1);
    // The stock move without a date takes the pinned today, 2026-03-15.
    EXPECT_EQ((*core::q1("SELECT move_date FROM stock_moves ORDER BY id DESC LIMIT 1"))[0].str(), "2026-03-15");
}

}  // namespace
