// A customer's or supplier's statement of account: its lines, balances and ageing, read back against
// the control accounts of the same book.
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

// A statement line as text, so a whole statement compares as one table.
std::string text_of(const core::StatementEntry& e) {
    return core::strf("%s|%s|%s|%.2f|%.2f|%.2f", e.date.c_str(), e.reference.c_str(), e.description.c_str(),
                      e.charge, e.payment, e.balance);
}
std::vector<std::string> texts(const core::ContactStatement& st) {
    std::vector<std::string> out;
    for (const auto& e : st.lines) out.push_back(text_of(e));
    return out;
}
// The balance of a control account in its normal direction, from the trial balance.
double control_balance(const char* code) {
    for (const auto& r : core::trial_balance().rows)
        if (r.code == code) return code[0] == '1' ? r.debit - r.credit : r.credit - r.debit;
    return 0;
}

class ContactStatements : public BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        nakato = core::add_contact("Nakato Traders");
        okello = core::add_contact("Okello Millers");
        agro = core::add_contact("Agro Supplies", "Supplier");
    }
    std::int64_t nakato = 0, okello = 0, agro = 0;
};

// Invoices, part payments, a reversed payment, a void invoice, a credit note used and refunded: the
// statement names each, and each customer's closing balance is their share of Accounts Receivable.
TEST_F(ContactStatements, CustomerLinesAndClosingEqualReceivable) {
    const auto income = id_of("4010"), cash = id_of("1000");
    const auto a = core::create_invoice("2026-01-10", nakato, 100000, income, 18000, "2026-02-09", "INV-0001",
                                        "Maize flour");
    core::pay_document(a, 50000, cash, "2026-01-20");
    core::pay_document(a, 30000, cash, "2026-01-25");
    core::reverse_payment(last_entry(), "Cheque bounced", ADMIN);
    const auto b = core::create_invoice("2026-02-01", nakato, 200000, income, 0, "", "INV-0002");
    const auto voided = core::create_invoice("2026-02-03", nakato, 70000, income, 0, "", "INV-0003");
    core::void_document(voided, "Raised twice", ADMIN);
    // The note takes 30,000 off INV-0002; what the invoice no longer owes is refunded.
    const auto note = core::create_credit_note(b, "2026-02-10", 30000, 0, "Wet bags", ADMIN);
    core::pay_document(b, 170000, cash, "2026-02-12");
    (void)note;
    core::create_invoice("2026-02-20", okello, 40000, income, 0, "", "INV-0004");
    // An overpayment returned: a second note on a paid invoice leaves credit, paid back in cash.
    const auto note2 = core::create_credit_note(b, "2026-03-01", 5000, 0, "Short weight", ADMIN);
    core::refund_credit(note2, 5000, cash, "2026-03-02", ADMIN);

    const auto st = core::contact_statement(nakato, "2026-01-01", "2026-03-31");
    EXPECT_EQ(texts(st), (std::vector<std::string>{
                             "2026-01-10|INV-0001|Invoice: Maize flour|118000.00|0.00|118000.00",
                             "2026-01-20|INV-0001|Payment for INV-0001|0.00|50000.00|68000.00",
                             "2026-02-01|INV-0002|Invoice|200000.00|0.00|268000.00",
                             "2026-02-10|CN-0001|Credit note for invoice INV-0002: Wet bags|0.00|30000.00|238000.00",
                             "2026-02-12|INV-0002|Payment for INV-0002|0.00|170000.00|68000.00",
                             "2026-03-01|CN-0002|Credit note for invoice INV-0002: Short weight|0.00|5000.00|63000.00",
                             "2026-03-02|CN-0002|Refund of credit note CN-0002|5000.00|0.00|68000.00",
                         }));
    EXPECT_DOUBLE_EQ(st.opening, 0);
    EXPECT_DOUBLE_EQ(st.closing, 68000);
    EXPECT_DOUBLE_EQ(st.total_charges, 323000);
    EXPECT_DOUBLE_EQ(st.total_payments, 255000);
    EXPECT_EQ(st.side, "Customer");
    EXPECT_EQ(st.contact_name, "Nakato Traders");

    // Both customers together are the whole of Accounts Receivable.
    const auto other = core::contact_statement(okello, "", "");
    EXPECT_DOUBLE_EQ(other.closing, 40000);
    EXPECT_NEAR(st.closing + other.closing, control_balance("1100"), 0.001);
    // On 2026-03-15 (today) what is owed is what is left of INV-0001, 34 days past its due date; INV-0002
    // is settled by its payment and notes, the refund by its note.
    const auto now = core::contact_statement(nakato, "", "");
    EXPECT_EQ(now.date_to, "2026-03-15");
    EXPECT_DOUBLE_EQ(now.ageing.d31_60, 68000);
    EXPECT_DOUBLE_EQ(now.ageing.current + now.ageing.d1_30 + now.ageing.d61_90 + now.ageing.d90p, 0);
}

// A supplier's statement reads Accounts Payable: bills are charges, payments and debit notes lower it.
TEST_F(ContactStatements, SupplierReadsPayable) {
    const auto bill = core::create_bill("2026-02-01", agro, 500000, id_of("5300"), 0, "2026-03-01", "B-77", "Seed");
    core::pay_document(bill, 200000, id_of("1010"), "2026-02-15");
    core::create_debit_note(bill, "2026-02-20", 50000, 0, "Damaged sacks", ADMIN);

    const auto st = core::contact_statement(agro, "2026-02-01", "2026-03-15");
    EXPECT_EQ(texts(st), (std::vector<std::string>{
                             "2026-02-01|B-77|Bill: Seed|500000.00|0.00|500000.00",
                             "2026-02-15|B-77|Payment for B-77|0.00|200000.00|300000.00",
                             "2026-02-20|DN-0001|Debit note for bill B-77: Damaged sacks|0.00|50000.00|250000.00",
                         }));
    EXPECT_EQ(st.side, "Supplier");
    EXPECT_NEAR(st.closing, control_balance("2000"), 0.001);
    EXPECT_DOUBLE_EQ(st.ageing.d1_30, 250000);  // due 2026-03-01, 14 days late
}

// Entries before the period make the opening balance; entries after date_to are not on it at all.
TEST_F(ContactStatements, OpeningBalanceAndPeriod) {
    const auto income = id_of("4010"), cash = id_of("1000");
    const auto a = core::create_invoice("2025-12-05", nakato, 90000, income, 0, "", "INV-0001");
    core::pay_document(a, 20000, cash, "2025-12-20");
    core::create_invoice("2026-01-15", nakato, 10000, income, 0, "", "INV-0002");
    core::create_invoice("2026-02-15", nakato, 5000, income, 0, "", "INV-0003");

    const auto st = core::contact_statement(nakato, "2026-01-01", "2026-01-31");
    EXPECT_DOUBLE_EQ(st.opening, 70000);
    EXPECT_EQ(texts(st), (std::vector<std::string>{"2026-01-15|INV-0002|Invoice|10000.00|0.00|80000.00"}));
    EXPECT_DOUBLE_EQ(st.closing, 80000);
}

// The ageing as at the statement's end: each unpaid charge by days past its due date (its own date when
// it has none), the newest charges being what is still owed.
TEST_F(ContactStatements, AgeingBuckets) {
    struct Case {
        const char* doc_date;
        const char* due;
        const char* as_of;
        double current, d1_30, d31_60, d61_90, d90p;
    };
    const Case cases[] = {
        {"2026-01-01", "2026-03-15", "2026-03-15", 1000, 0, 0, 0, 0},  // due today: not yet overdue
        {"2026-01-01", "2026-03-14", "2026-03-15", 0, 1000, 0, 0, 0},  // one day late
        {"2026-01-01", "2026-02-13", "2026-03-15", 0, 1000, 0, 0, 0},  // 30 days
        {"2026-01-01", "2026-02-12", "2026-03-15", 0, 0, 1000, 0, 0},  // 31 days
        {"2026-01-01", "2026-01-14", "2026-03-15", 0, 0, 1000, 0, 0},  // 60 days
        {"2026-01-01", "2026-01-13", "2026-03-15", 0, 0, 0, 1000, 0},  // 61 days
        {"2025-12-15", "", "2026-03-15", 0, 0, 0, 1000, 0},            // 90 days from its own date
        {"2025-12-14", "", "2026-03-15", 0, 0, 0, 0, 1000},            // 91 days
        {"2026-01-01", "2026-04-30", "2026-03-15", 1000, 0, 0, 0, 0},  // not yet due
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.due) + " at " + c.as_of);
        const auto who = core::add_contact(std::string("Aged ") + c.due);
        core::create_invoice(c.doc_date, who, 1000, id_of("4010"), 0, c.due);
        const auto a = core::contact_statement(who, "", c.as_of).ageing;
        EXPECT_DOUBLE_EQ(a.current, c.current);
        EXPECT_DOUBLE_EQ(a.d1_30, c.d1_30);
        EXPECT_DOUBLE_EQ(a.d31_60, c.d31_60);
        EXPECT_DOUBLE_EQ(a.d61_90, c.d61_90);
        EXPECT_DOUBLE_EQ(a.d90p, c.d90p);
    }
}

// A payment settles its own invoice, whatever its age; money that names no document settles the oldest
// due; a customer in credit is current with a negative amount.
TEST_F(ContactStatements, AgeingFollowsDocuments) {
    const auto income = id_of("4010"), cash = id_of("1000");
    core::create_invoice("2025-11-01", nakato, 60000, income, 0, "2025-11-30", "INV-0001");
    const auto b = core::create_invoice("2026-03-01", nakato, 40000, income, 0, "2026-03-31", "INV-0002");
    core::pay_document(b, 30000, cash, "2026-03-10");
    auto a = core::contact_statement(nakato, "", "2026-03-15").ageing;
    EXPECT_DOUBLE_EQ(a.current, 10000);
    EXPECT_DOUBLE_EQ(a.d90p, 60000);  // 105 days past due
    // Before the payment, all of INV-0002 was owed.
    EXPECT_DOUBLE_EQ(core::contact_statement(nakato, "", "2026-03-09").ageing.current, 40000);
    // The same payment naming no document goes to INV-0001, the oldest due.
    core::ex("UPDATE journal SET document_id = NULL, memo = 'Cash received' WHERE id = ?", {last_entry()});
    a = core::contact_statement(nakato, "", "2026-03-15").ageing;
    EXPECT_DOUBLE_EQ(a.current, 40000);
    EXPECT_DOUBLE_EQ(a.d90p, 30000);
    const auto c = core::add_contact("Credit Customer");
    const auto inv = core::create_invoice("2026-03-01", c, 10000, income, 0, "", "INV-0003");
    core::pay_document(inv, 10000, cash, "2026-03-02");
    core::create_credit_note(inv, "2026-03-03", 4000, 0, "Returned", ADMIN);
    const auto st = core::contact_statement(c, "", "2026-03-15");
    EXPECT_DOUBLE_EQ(st.closing, -4000);
    EXPECT_DOUBLE_EQ(st.ageing.current, -4000);
}

// Payments from before entries named their document still name it on the statement, by their memo.
TEST_F(ContactStatements, OlderPaymentNamedByMemo) {
    const auto a = core::create_invoice("2026-02-01", nakato, 50000, id_of("4010"), 0, "", "INV-0001");
    core::pay_document(a, 20000, id_of("1000"), "2026-02-05");
    core::ex("UPDATE journal SET document_id = NULL WHERE id = ?", {last_entry()});
    const auto st = core::contact_statement(nakato, "", "");
    ASSERT_EQ(st.lines.size(), 2u);
    EXPECT_EQ(st.lines[1].reference, "INV-0001");
}

// Someone who both buys and sells has two statements: their invoices as a customer, their bills as a
// supplier; without a side they are read as a customer.
TEST_F(ContactStatements, BothSides) {
    const auto both = core::add_contact("Mixed Farm", "Both");
    core::create_invoice("2026-03-01", both, 30000, id_of("4010"), 0, "", "INV-0001");
    core::create_bill("2026-03-02", both, 12000, id_of("5300"), 0, "", "B-1");
    struct Case {
        const char* side;
        double closing;
        const char* reference;
    };
    for (const Case& c : {Case{"", 30000, "INV-0001"}, Case{"Customer", 30000, "INV-0001"},
                          Case{"Supplier", 12000, "B-1"}}) {
        const auto st = core::contact_statement(both, "", "", c.side);
        EXPECT_DOUBLE_EQ(st.closing, c.closing) << c.side;
        ASSERT_EQ(st.lines.size(), 1u) << c.side;
        EXPECT_EQ(st.lines[0].reference, c.reference) << c.side;
    }
}

TEST_F(ContactStatements, Refusals) {
    struct Case {
        std::int64_t contact;
        const char* from;
        const char* to;
        const char* side;
        const char* message;
    };
    const Case cases[] = {
        {9999, "", "", "", "Contact not found."},
        {nakato, "01/02/2026", "", "", "Enter the date as YYYY-MM-DD."},
        {nakato, "", "2026-13-01", "", "Enter the date as YYYY-MM-DD."},
        {nakato, "", "", "Staff", "A statement is for a customer or a supplier."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { core::contact_statement(c.contact, c.from, c.to, c.side); }), c.message)
            << c.from << c.to << c.side;
}

}  // namespace
