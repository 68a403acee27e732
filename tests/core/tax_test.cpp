/*
 * Checks the tax engine against worked figures. PAYE is tested as a pure function of gross pay,
 * and the other taxes are tested through entries posted into a fresh book from the BookTest
 * fixture. The helpers post balanced journal lines by account code and insert payroll rows, so
 * every expected amount follows from figures written in the test itself. The tests cover the VAT
 * return and VAT payment, income tax and withholding rates read from settings, the upkeep of the
 * tax register, and how each tax basis turns a date range into an amount.
 */
#include <limits>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

class Taxes : public BookTest {
  protected:
    // Turns (code, debit, credit) triples into posting lines with empty descriptions, resolving
    // each code with id_of, and posts them as one entry under the given source. Returns what
    // post_journal returns, which the VAT test later passes to journal_detail as an entry id.
    static std::int64_t post(const char* date, std::vector<std::tuple<const char*, double, double>> lines,
                             const char* source = "Manual") {
        std::vector<core::PostingLine> request;
        // The tuple is taken by value, so the structured binding copies three small fields per
        // line.
        for (auto [code, debit, credit] : lines) request.push_back({id_of(code), debit, credit, ""});
        return core::post_journal(date, "entry", request, "", source);
    }
    // Every payroll row goes to the same employee. Only period and gross vary, and those two
    // fields are what the Payroll basis reads in the tests below.
    static void payroll_row(const char* period, double gross) {
        core::ex("INSERT INTO payroll(employee_id, employee_name, period, gross) VALUES(1, 'Achan', ?, ?)",
                 {period, gross});
    }
};

// The differences between rows give the marginal rates. Above 235,000 each unit costs 0.1, so
// 300,000 gives 65,000 × 0.1 = 6,500. From 335,000 it is 0.2, so 400,000 gives 10,000 + 13,000.
// From 410,000 it is 0.3, so 1,000,000 gives 25,000 + 177,000. Above 10,000,000 it is 0.4, so
// 12,000,000 gives 2,902,000 + 800,000. Zero and negative pay owe nothing.
TEST(Paye, WorkedValuesBandsAndSurcharge) {
    struct Case {
        double gross, paye;
    } cases[] = {
        {-5000, 0},
        {0, 0},
        {235000, 0},
        {235001, 0.1},
        {300000, 6500},
        {335000, 10000},
        {400000, 23000},
        {410000, 25000},
        {1000000, 202000},
        {10000000, 2902000},
        {10000001, 2902000.4},
        {12000000, 3702000},
    };
    // Exact equality on doubles, so compute_paye must land on these cents without drift. Streaming
    // the gross names the failing case.
    for (const Case& c : cases) EXPECT_EQ(core::compute_paye(c.gross), c.paye) << c.gross;
    // The band formulas meet at every bound, so PAYE has no step anywhere.
    for (const auto& band : core::PAYE_BANDS) {
        // Probes one cent on each side of every band's lower bound. A jump of more than a cent
        // would mean two formulas disagree where they meet.
        double below = core::compute_paye(band.lower - 0.01), at = core::compute_paye(band.lower),
               above = core::compute_paye(band.lower + 0.01);
        EXPECT_LE(at - below, 0.01) << band.lower;
        EXPECT_LE(above - at, 0.01) << band.lower;
    }
    // Above the surcharge bound one cent of pay adds about 0.4 × 0.01 = 0.004. The tolerance
    // allows anything from just below zero up to about 0.009.
    EXPECT_NEAR(core::compute_paye(10000000.01) - core::compute_paye(10000000), 0.004, 0.0051);
}

// Builds one month holding an invoice (VAT 18), a bill (VAT 9), a voided invoice (VAT 90), a
// manual debit of 3 to 2100, a VAT payment of 6 and a February invoice. Only 18 output and 9 + 3
// input may count.
TEST_F(Taxes, VatReturnLeavesOutRemittancesAndVoidedEntries) {
    auto buyer = core::add_contact("Nakato Millers");
    core::create_invoice("2026-01-05", buyer, 100, id_of("4000"), 18);
    core::create_bill("2026-01-06", std::nullopt, 50, id_of("5020"), 9);
    auto voided = core::create_invoice("2026-01-07", buyer, 500, id_of("4000"), 90);
    // Voids the journal of the first open invoice. The next assertion pins that this was the 500
    // invoice, and that it stays on the open list after its journal is voided.
    core::void_journal(*core::open_documents("Invoice")[0].journal_id);
    ASSERT_EQ(core::open_documents("Invoice")[0].id, voided);
    post("2026-01-08", {{"2100", 3, 0}, {"1000", 0, 3}});  // a manual adjustment counts
    // The remittance is dated inside January. It must not reduce the return, or the net would come
    // out as 0 instead of 6.
    auto payment = core::record_vat_payment("2026-01-20", 6, id_of("1010"), "okello");
    core::create_invoice("2026-02-01", buyer, 1000, id_of("4000"), 180);

    // Output 18 less input 12 gives 6. The voided 90 and the February 180 fall outside.
    auto r = core::vat_return("2026-01-01", "2026-01-31");
    EXPECT_EQ(r.output_vat, 18);
    EXPECT_EQ(r.input_vat, 12);
    EXPECT_EQ(r.net_payable, 6);

    // The payment entry is a debit to 2100 and a credit to the chosen bank account, in that order,
    // with the signed-in name passed through as created_by.
    auto e = core::journal_detail(payment);
    EXPECT_EQ(e.entry->memo, "VAT payment to URA");
    EXPECT_EQ(e.entry->source, "VAT Payment");
    EXPECT_EQ(e.entry->created_by, "okello");
    ASSERT_EQ(e.lines.size(), 2u);
    EXPECT_EQ(e.lines[0].code, "2100");
    EXPECT_EQ(e.lines[0].debit, 6);
    EXPECT_EQ(e.lines[1].code, "1010");
    EXPECT_EQ(e.lines[1].description, "VAT remitted");

    // A one-day range that holds only the payment shows all three figures as zero. The payment's
    // own debit to 2100 is not read as input VAT.
    auto only_payment = core::vat_return("2026-01-20", "2026-01-20");
    EXPECT_EQ(only_payment.output_vat + only_payment.input_vat + only_payment.net_payable, 0);
    // A zero payment is refused.
    EXPECT_THROW(core::record_vat_payment("2026-01-21", 0, id_of("1010")), core::Error);

    // Moves the VAT account to code 2101. Both the return and the payment then fail, which shows
    // that each one finds the VAT account by the code 2100.
    core::update_account(id_of("2100"), "VAT", "2101");
    EXPECT_THROW(core::vat_return("2026-01-01", "2026-01-31"), core::Error);
    EXPECT_THROW(core::record_vat_payment("2026-01-21", 5, id_of("1010")), core::Error);
    // Six journal rows: two invoices, the bill, the voided invoice, the manual entry and the
    // payment. The void adds no row of its own, and neither failed call posts anything.
    EXPECT_EQ(count("journal"), 6);
}

// Income 1,000,000 less expenses 400,000 and 100 gives a profit of 599,900. The 18 debit to 2100
// is input VAT with no output against it.
TEST_F(Taxes, IncomeTaxWhtAndSummary) {
    post("2026-01-05", {{"1000", 1000000, 0}, {"4010", 0, 1000000}});
    post("2026-01-06", {{"5200", 400000, 0}, {"1000", 0, 400000}});
    post("2026-01-07", {{"5020", 100, 0}, {"2100", 18, 0}, {"1000", 0, 118}});  // more input VAT than output

    auto e = core::income_tax_estimate("2026-01-01", "2026-01-31");
    EXPECT_EQ(e.net_profit, 599900);
    EXPECT_EQ(e.rate, 0.3);
    // 599,900 × 0.3. The default rate applies when neither an argument nor a setting gives one.
    EXPECT_EQ(e.tax, 179970);
    // An explicit rate wins: 599,900 × 0.25 = 149,975.
    EXPECT_EQ(core::income_tax_estimate("2026-01-01", "2026-01-31", 0.25).tax, 149975);
    core::set_setting("income_tax_rate", "0.2");
    // With no argument the income_tax_rate setting is used: 599,900 × 0.2 = 119,980.
    EXPECT_EQ(core::income_tax_estimate("2026-01-01", "2026-01-31").tax, 119980);

    auto s = core::tax_summary("2026-01-01", "2026-01-31");
    EXPECT_EQ(s.vat.net_payable, -18);
    EXPECT_EQ(s.total_indicative, 119980);  // negative VAT counts as nothing

    post("2026-02-06", {{"5200", 50000, 0}, {"1000", 0, 50000}});
    // February holds only a 50,000 expense. A loss gives no negative tax, it is clamped to 0.
    auto loss = core::income_tax_estimate("2026-02-01", "2026-02-28");
    EXPECT_EQ(loss.net_profit, -50000);
    EXPECT_EQ(loss.tax, 0);

    // The default WHT rate is 0.06.
    EXPECT_EQ(core::wht_amount(1000000), 60000);
    EXPECT_EQ(core::wht_amount(1000000, 0.0), 0);  // a rate of 0 is a rate
    // 333.33 × 0.06 = 19.9998, which comes back as exactly 20.0, so the amount is rounded to
    // cents.
    EXPECT_EQ(core::wht_amount(333.33, 0.06), 20.0);
    core::set_setting("wht_rate", "0.15");
    EXPECT_EQ(core::wht_amount(1000), 150);
    EXPECT_EQ(core::vat_rate(), 0.18);
    // Rate settings must parse as plain numbers. A percent sign or a word makes the reader throw
    // instead of falling back to a default.
    core::set_setting("vat_rate", "18%");
    EXPECT_THROW(core::vat_rate(), core::Error);
    core::set_setting("wht_rate", "six");
    EXPECT_THROW(core::wht_amount(1000), core::Error);
}

TEST_F(Taxes, RegisterUpkeep) {
    // The seeded register has five taxes. Index 3 is the fixed-amount local tax, which later tests
    // edit by position.
    auto seeded = core::list_taxes();
    ASSERT_EQ(seeded.size(), 5u);
    EXPECT_EQ(seeded[3].name, "Local Service Tax (LST)");
    EXPECT_EQ(seeded[3].basis, "Fixed");
    EXPECT_EQ(seeded[3].authority, "Local Government");

    try {
        // A basis outside the known set is refused with this exact text.
        core::add_tax("Cess", 0.01, "Turnover");
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "Unknown basis");
    }
    // A NaN rate is refused as well. The count of 5 confirms that neither refused call stored a
    // row.
    EXPECT_THROW(core::add_tax("Cess", std::numeric_limits<double>::quiet_NaN(), "Sales"), core::Error);
    EXPECT_EQ(count("taxes"), 5);

    // Name and authority are stored trimmed, and a new tax starts active.
    auto cess = core::add_tax("  Produce cess ", 0.01, "Sales", " District ");
    auto t = core::list_taxes().back();
    EXPECT_EQ(t.id, cess);
    EXPECT_EQ(t.name, "Produce cess");
    EXPECT_EQ(t.authority, "District");
    EXPECT_EQ(t.basis, "Sales");
    EXPECT_EQ(t.active, 1);
    core::update_tax(cess, "Cess", 0.02, "Sales", "URA", false);
    // list_taxes(true) leaves out the deactivated tax: six taxes less one inactive gives 5.
    EXPECT_EQ(core::list_taxes(true).size(), 5u);
    EXPECT_EQ(core::list_taxes().back().rate, 0.02);
    EXPECT_EQ(core::list_taxes().back().active, 0);

    // Emptying the register is allowed. After restart the five seeded taxes return, so seeding
    // happens when the book opens with an empty register.
    for (const auto& tax : core::list_taxes()) core::delete_tax(tax.id);
    EXPECT_EQ(count("taxes"), 0);
    restart();
    EXPECT_EQ(core::list_taxes().size(), 5u);
}

// The VAT a new document offers: the register's first active VAT, whatever the vat_rate setting says.
TEST_F(Taxes, StandardVatRateComesFromTheRegister) {
    // The vat_rate setting has no effect here. The rate comes from the first seeded tax.
    core::set_setting("vat_rate", "0.2");
    EXPECT_EQ(core::standard_vat_rate(), 0.18);
    const auto vat = core::list_taxes()[0];
    core::update_tax(vat.id, vat.name, 0.16, vat.basis, vat.authority);
    EXPECT_EQ(core::standard_vat_rate(), 0.16);
    // A second active VAT-net tax is added after the first, so the first stays the one chosen.
    auto later = core::add_tax("VAT (new rate)", 0.2, "VAT-net");
    EXPECT_EQ(core::standard_vat_rate(), 0.16);  // the first one still stands
    core::update_tax(vat.id, vat.name, 0.16, vat.basis, vat.authority, false);
    // With the first deactivated, the next active VAT-net tax (0.2) is chosen.
    EXPECT_EQ(core::standard_vat_rate(), 0.2);
    core::delete_tax(later);
    EXPECT_EQ(core::standard_vat_rate(), 0.0);  // not registered for VAT: none charged
}

TEST_F(Taxes, ApplicableTaxesByBasis) {
    // January 2024: a sale of 100,000 with 18,000 VAT. February: a 150,000 expense. Payroll rows
    // sit in 2023-12, 2024-01, 2024-03 and 2024-04, so period bounds decide which rows count.
    post("2024-01-20", {{"1000", 118000, 0}, {"4000", 0, 100000}, {"2100", 0, 18000}});
    post("2024-02-10", {{"5200", 150000, 0}, {"1000", 0, 150000}});
    payroll_row("2023-12", 1);
    payroll_row("2024-01", 1000000);
    payroll_row("2024-03", 500000);
    payroll_row("2024-04", 1);
    // Sets the fixed local tax to 120,000 for the period.
    core::update_tax(core::list_taxes()[3].id, "Local Service Tax (LST)", 120000, "Fixed",
                     "Local Government");
    core::add_tax("Turnover levy", 0.01, "Sales");
    core::add_tax("Skills levy", 0.02, "Payroll");
    core::add_tax("Dormant", 0.5, "Profit");
    core::update_tax(core::list_taxes().back().id, "Dormant", 0.5, "Profit", "URA", false);
    // Inserted straight into the table with a basis the engine does not know. It must still be
    // listed, with amount 0 and not marked manual.
    core::ex("INSERT INTO taxes(name, rate, basis) VALUES('From a newer version', 0.5, 'Weekly')");

    // Reduces each applicable row to its name, amount and manual flag so whole lists compare at
    // once.
    auto rows_for = [](const char* from, const char* to) {
        std::vector<std::tuple<std::string, double, bool>> out;
        for (const auto& t : core::applicable_taxes(from, to)) out.emplace_back(t.name, t.amount, t.manual);
        return out;
    };
    using R = std::vector<std::tuple<std::string, double, bool>>;
    // The order is the register's order, and the deactivated tax is absent. Profit is 100,000 −
    // 150,000 = −50,000, so income tax is 0. The levy on sales is 1% of 100,000. The payroll levy
    // is 2% of the 2024-01 and 2024-03 rows, 1,500,000, giving 30,000. WHT and PAYE are listed as
    // manual with 0.
    EXPECT_EQ(rows_for("2024-01-15", "2024-03-02"), (R{{"VAT", 18000, false},
                                                       {"Income Tax (Corporation)", 0, false},  // a loss
                                                       {"Withholding Tax (WHT)", 0, true},
                                                       {"Local Service Tax (LST)", 120000, false},
                                                       {"PAYE", 0, true},
                                                       {"Turnover levy", 1000, false},
                                                       {"Skills levy", 30000, false},
                                                       {"From a newer version", 0, false}}));
    // Index 1 is income tax, 3 is the fixed tax and 6 is the payroll levy, here 2% of the single
    // January row of 1,000,000.
    auto january = rows_for("2024-01-01", "2024-01-31");
    EXPECT_EQ(std::get<1>(january[1]), 30000);   // profit 100,000 at 0.3
    EXPECT_EQ(std::get<1>(january[3]), 120000);  // fixed: the same for a month as for a year
    EXPECT_EQ(std::get<1>(january[6]), 20000);

    core::Tax vat = core::list_taxes()[0];
    // compute_one_tax works on a Tax value directly. For VAT it reads only entries inside the
    // range, so February holds none of the 18,000.
    EXPECT_EQ(core::compute_one_tax(vat, "2024-02-01", "2024-02-28"), 0);
    EXPECT_EQ(core::compute_one_tax(vat, "2024-01-01", "2024-12-31"), 18000);
}

// An empty bound is no bound, for the payroll basis as for the others.
TEST_F(Taxes, PayrollBasisWithAnOpenPeriod) {
    // Rows of 100,000, 1,000,000 and 500,000. At 2%, all three give 32,000, the last two give
    // 30,000 and the first two give 22,000.
    payroll_row("2023-12", 100000);
    payroll_row("2024-01", 1000000);
    payroll_row("2024-03", 500000);
    // A local value with id 0 mirrors the tax that is added next, so compute_one_tax can be
    // compared with the registered copy.
    core::Tax levy{0, "Skills levy", 0.02, "Payroll", "URA", 1};
    core::add_tax(levy.name, levy.rate, levy.basis);
    struct Case {
        const char *from, *to;
        double amount;
    } cases[] = {
        {"", "", 32000},
        {"2024-01-10", "", 30000},
        {"", "2024-01-31", 22000},
        {"2024-01-01", "2024-02-28", 20000},
    };
    // A from-date inside a month keeps that month's row (2024-01-10 still counts 2024-01). A
    // to-date of 2024-02-28 drops the March row. back() is the levy because it was added to the
    // register last.
    for (const Case& c : cases) {
        EXPECT_EQ(core::compute_one_tax(levy, c.from, c.to), c.amount) << c.from << ".." << c.to;
        EXPECT_EQ(core::applicable_taxes(c.from, c.to).back().amount, c.amount) << c.from << ".." << c.to;
    }
}

}  // namespace
