#include <functional>
#include <string>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};
const core::SignedInUser ACCOUNTANT{"akello", "Akello Grace", "Accountant"};
const core::SignedInUser VIEWER{"opio", "Opio Sam", "Viewer"};

class Corrections : public BookTest {
  protected:
    static std::int64_t maize_sale() {
        return core::record_income("2026-03-02", 500000, id_of("4010"), id_of("1000"), "Maize sales");
    }
    static std::string books() { return dump({"journal", "journal_lines", "audit_log", "documents", "payroll"}); }
};

TEST_F(Corrections, VoidKeepsWhoWhenWhyAndLeavesTheFigures) {
    core::record_income("2026-03-01", 200000, id_of("4010"), id_of("1000"), "Beans sales");
    std::int64_t wrong = maize_sale();
    ASSERT_DOUBLE_EQ(core::trial_balance().total_debit, 700000);
    ASSERT_DOUBLE_EQ(core::income_statement().total_income, 700000);

    core::void_entry(wrong, "  Typed twice  ", ACCOUNTANT);

    core::Row j = entry(wrong);
    EXPECT_EQ(j["voided"].i64(), 1);
    EXPECT_EQ(j["void_reason"].str(), "Typed twice");
    EXPECT_EQ(j["voided_by"].str(), "akello");
    EXPECT_EQ(j["voided_at"].str(), core::now());
    auto audit = core::audit_log(1).at(0);
    EXPECT_EQ(audit.username, "akello");
    EXPECT_EQ(audit.action, "Voided entry");
    EXPECT_EQ(audit.details, "Entry " + std::to_string(wrong) + " (2026-03-02, Maize sales): Typed twice");

    EXPECT_DOUBLE_EQ(core::trial_balance().total_debit, 200000);
    EXPECT_DOUBLE_EQ(core::income_statement().total_income, 200000);
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("1000")), 200000);

    // The dashboard's list leaves it out; the history keeps it, with its reason.
    EXPECT_EQ(core::recent_journals().size(), 1u);
    auto history = core::recent_journals(50, true);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, wrong);
    EXPECT_EQ(history[0].voided, 1);
    EXPECT_EQ(history[0].void_reason.value_or(""), "Typed twice");
    EXPECT_EQ(history[0].voided_by.value_or(""), "akello");
    EXPECT_FALSE(history[1].void_reason.has_value());
    EXPECT_EQ(core::journal_detail(wrong).entry->void_reason.value_or(""), "Typed twice");
}

TEST_F(Corrections, Refusals) {
    std::int64_t customer = core::add_contact("Nakato Traders");
    std::int64_t supplier = core::add_contact("Agro Supplies", "Supplier");
    struct Case {
        const char* what;
        std::function<std::int64_t()> entry;
        const char* reason;
        const core::SignedInUser* user;
        std::string message;
    } cases[] = {
        {"no reason", maize_sale, " \t ", &ADMIN, "Give the reason for voiding this entry."},
        {"a viewer", maize_sale, "Wrong", &VIEWER, "A Viewer cannot void entries."},
        {"already void",
         [] {
             std::int64_t id = maize_sale();
             core::void_entry(id, "Typed twice", ADMIN);
             return id;
         },
         "Again", &ADMIN, "This entry is already void."},
        {"no such entry", [] { return std::int64_t{999}; }, "Wrong", &ADMIN, "Entry not found."},
        {"an invoice",
         [&] {
             std::int64_t doc = core::create_invoice("2026-03-03", customer, 100000, id_of("4010"), 0, "", "INV-0007");
             return (*core::q1("SELECT journal_id FROM documents WHERE id = ?", {doc}))[0].i64();
         },
         "Wrong customer", &ADMIN, "This entry belongs to invoice INV-0007; void or credit the invoice."},
        {"a bill",
         [&] {
             std::int64_t doc = core::create_bill("2026-03-03", supplier, 80000, id_of("5010"), 0, "", "AS-311");
             return (*core::q1("SELECT journal_id FROM documents WHERE id = ?", {doc}))[0].i64();
         },
         "Twice", &ACCOUNTANT, "This entry belongs to bill AS-311; void the bill or enter a debit note."},
        {"a payment",
         [&] {
             std::int64_t doc = core::create_invoice("2026-03-03", customer, 100000, id_of("4010"), 0, "", "INV-0008");
             core::pay_document(doc, 40000, id_of("1000"), "2026-03-05");
             return last_entry();
         },
         "Wrong amount", &ADMIN, "This entry belongs to a payment on invoice INV-0008; reverse the payment there."},
        {"a payroll run",
         [] {
             core::add_employee("Okello", "Farm hand", 400000);
             core::run_payroll("2026-03", "admin");
             return last_entry();
         },
         "Wrong salary", &ADMIN, "This entry belongs to the payroll run of 2026-03 (Okello); correct it through payroll."},
        {"a depreciation run",
         [] {
             core::add_asset("Tractor", "2026-01-10", 6000000, 5.0);
             core::run_depreciation("2026-03", "admin");
             return last_entry();
         },
         "Too early", &ADMIN,
         "This entry belongs to a depreciation run (Depreciation 2026-03 \u2014 Tractor); correct it through the "
         "fixed assets."},
        {"a commission",
         [] {
             std::int64_t okello = core::add_employee("Okello", "Sales", 300000);
             return core::record_commission("2026-03-06", okello, 25000, id_of("1000"), "", "admin");
         },
         "Wrong person", &ADMIN, "This entry belongs to a commission (Commission \u2014 Okello); correct it through payroll."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t id = c.entry();
        std::string before = books();
        EXPECT_EQ(error_of([&] { core::void_entry(id, c.reason, *c.user); }), c.message);
        EXPECT_EQ(books(), before);
    }
}

TEST_F(Corrections, AnOlderBookGainsTheVoidColumns) {
    for (const char* column : {"void_reason", "voided_by", "voided_at"})
        core::ex(std::string("ALTER TABLE journal DROP COLUMN ") + column);
    std::int64_t id = maize_sale();
    restart();
    core::void_entry(id, "Typed twice", ADMIN);
    EXPECT_EQ(entry(id)["void_reason"].str(), "Typed twice");
}

}  // namespace
