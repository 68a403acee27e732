// Credit notes against invoices and debit notes against bills: what they post, what they take off,
// the credit they leave and how it is used or paid back.
#include <functional>
#include <string>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Line;

// The third field is the role that the refusals depend on. ACCOUNTANT's first field is the user
// name a journal entry records as its creator, as the full-credit test checks.
const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};
const core::SignedInUser ACCOUNTANT{"akello", "Akello Grace", "Accountant"};
const core::SignedInUser VIEWER{"opio", "Opio Sam", "Viewer"};

class CreditNotes : public BookTest {
  protected:
    // Each test starts on BookTest's book with one customer and one supplier.
    void SetUp() override {
        BookTest::SetUp();
        customer = core::add_contact("Nakato Traders");
        // The supplier is added with the kind "Supplier", and bills and debit notes are raised
        // against it.
        supplier = core::add_contact("Agro Supplies", "Supplier");
    }
    // Dated 2026-03-02 and posted to account 4010. The default net 100,000 with VAT 18,000 gives a
    // total of 118,000, which several tests then pay or credit. Without a contact, the fixture's
    // customer is used.
    std::int64_t invoice(const std::string& number, double net = 100000, double vat = 18000,
                         std::optional<std::int64_t> contact = std::nullopt) {
        return core::create_invoice("2026-03-02", contact ? contact : customer, net, id_of("4010"), vat, "",
                                    number, "Maize");
    }
    // Looks for the id in the lists that open_documents returns for each of the four types. It
    // throws when none holds the id, so a test fails at once instead of reading a default
    // Document.
    static core::Document doc(std::int64_t id) {
        for (const char* type : {"Invoice", "Bill", "CreditNote", "DebitNote"})
            for (const auto& d : core::open_documents(type))
                if (d.id == id) return d;
        throw std::runtime_error("no such document");
    }
    // Every figure a customer's mistake could reach, as text: trial balance, income, ageing, VAT return.
    static std::string figures() {
        std::string out;
        // Only accounts with a nonzero side are listed, so accounts no posting touched cannot make
        // two snapshots differ.
        for (const auto& r : core::trial_balance().rows)
            if (r.debit != 0 || r.credit != 0)
                out += core::strf("%s %.2f %.2f\n", r.code.c_str(), r.debit, r.credit);
        // For invoices and for bills: the ageing total, then each row's number and amount owed.
        for (const char* type : {"Invoice", "Bill"}) {
            auto ageing = core::aged_documents(type);
            out += core::strf("%s ageing %.2f:", type, ageing.total);
            for (const auto& r : ageing.rows) out += core::strf(" %s %.2f", r.number.c_str(), r.owed);
            out += "\n";
        }
        // The whole of 2026, which covers every date these tests post on.
        auto vat = core::vat_return("2026-01-01", "2026-12-31");
        out += core::strf("VAT %.2f %.2f %.2f\n", vat.output_vat, vat.input_vat, vat.net_payable);
        out += core::strf("income %.2f\n", core::income_statement().total_income);
        auto dash = core::dashboard();
        out += core::strf("owed to us %.2f, by us %.2f\n", dash.receivable, dash.payable);
        return out;
    }
    static std::string books() {
        // The tables that a refused call must leave untouched, the audit log and EFRIS queue
        // included.
        return dump({"journal", "journal_lines", "audit_log", "documents", "efris_queue"});
    }
    std::int64_t customer = 0, supplier = 0;
};

TEST_F(CreditNotes, Refusals) {
    const std::int64_t inv = invoice("INV-0007");
    // An earlier note leaves 40,000 and VAT 7,200 of the invoice to credit.
    core::create_credit_note(inv, "2026-03-05", 60000, 10800, "Part returned", ACCOUNTANT);
    // A quotation and a bill serve as documents of the wrong kind.
    const std::int64_t quote = core::create_quote("2026-03-02", customer, 5000);
    const std::int64_t bill =
        core::create_bill("2026-03-02", supplier, 5000, id_of("5300"), 0, "", "B-1", "Seed");
    const std::int64_t voided = invoice("INV-0009");
    core::ex("UPDATE documents SET status = 'Void' WHERE id = ?", {voided});  // as a voided invoice stands
    // Closing up to 2026-02-28 refuses only the case dated 2026-02-20; the March dates stay open.
    core::set_books_closed_up_to("2026-02-28", ADMIN);

    struct Case {
        const char* name;
        std::int64_t doc;
        const char* date;
        double net, vat;
        const char* reason;
        const core::SignedInUser& user;
        std::string message;
    };
    // After the 60,000/10,800 note, 100,000 − 60,000 leaves a net of 40,000 and 18,000 − 10,800
    // leaves VAT of 7,200. Each is checked against its own remainder, so either 40,000.01 net or
    // 7,200.01 VAT is refused with this message.
    const std::string larger =
        "The credit note is larger than what is left of invoice INV-0007 (net UGX 40,000, VAT UGX 7,200).";
    const Case cases[] = {
        {"viewer", inv, "2026-03-06", 100, 0, "Returned", VIEWER, "A Viewer cannot raise credit notes."},
        {"no reason", inv, "2026-03-06", 100, 0, "  ", ADMIN, "Give the reason for the credit note."},
        {"zero net", inv, "2026-03-06", 0, 0, "Returned", ADMIN,
         "The net amount of the credit note must be above 0."},
        {"negative VAT", inv, "2026-03-06", 100, -1, "Returned", ADMIN,
         "The VAT of the credit note cannot be below 0."},
        {"not a number", inv, "2026-03-06", testsupport::NaN, 0, "Returned", ADMIN,
         "The amount is not a valid number."},
        {"net beyond the rest", inv, "2026-03-06", 40000.01, 0, "Returned", ADMIN, larger},
        {"VAT beyond the rest", inv, "2026-03-06", 100, 7200.01, "Returned", ADMIN, larger},
        {"void invoice", voided, "2026-03-06", 100, 0, "Returned", ADMIN,
         "Invoice INV-0009 is void; there is nothing to correct."},
        {"quotation", quote, "2026-03-06", 100, 0, "Returned", ADMIN,
         "A credit note is raised against an invoice, not a quotation."},
        {"bill", bill, "2026-03-06", 100, 0, "Returned", ADMIN,
         "A credit note is raised against an invoice."},
        {"closed period", inv, "2026-02-20", 100, 0, "Returned", ADMIN,
         "The books are closed up to 2026-02-28. Choose a later date."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot taken before each refusal must equal the one taken after it, so a refusal
        // writes nothing at all.
        std::string before = books();
        EXPECT_EQ(error_of([&] { core::create_credit_note(c.doc, c.date, c.net, c.vat, c.reason, c.user); }),
                  c.message);
        EXPECT_EQ(books(), before);
    }
    // What is left can still be credited, to the last shilling.
    EXPECT_NO_THROW(core::create_credit_note(inv, "2026-03-06", 40000, 7200, "Rest returned", ADMIN));
    // Once the rest is credited, both remainders are 0, so even 0.01 is refused and the message
    // shows the zeros.
    EXPECT_EQ(error_of([&] { core::create_credit_note(inv, "2026-03-06", 0.01, 0, "More", ADMIN); }),
              "The credit note is larger than what is left of invoice INV-0007 (net UGX 0, VAT UGX 0).");
}

TEST_F(CreditNotes, FullCreditOfAnUnpaidInvoiceIsAsIfItNeverWas) {
    // The cash sale and INV-0001 give the figures other amounts to show, so the comparison is not
    // between empty books.
    core::record_income("2026-03-01", 50000, id_of("4010"), id_of("1000"), "Cash sale");
    invoice("INV-0001", 30000, 5400);
    const std::string without = figures();

    const std::int64_t inv = invoice("INV-0002");
    // INV-0002 must change the figures, or their equality after the note would prove nothing.
    ASSERT_NE(figures(), without);
    const std::int64_t note =
        core::create_credit_note(inv, "2026-03-04", 100000, 18000, " Wrong customer ", ACCOUNTANT);
    EXPECT_EQ(figures(), without);

    core::Document n = doc(note), i = doc(inv);
    EXPECT_EQ(n.doctype, "CreditNote");
    EXPECT_EQ(n.number, "CN-0001");
    EXPECT_EQ(n.ref_doc_id.value_or(0), inv);
    EXPECT_EQ(n.contact_id.value_or(0), customer);
    EXPECT_EQ(n.memo, "Wrong customer");
    EXPECT_DOUBLE_EQ(n.total, 118000);
    EXPECT_DOUBLE_EQ(n.vat, 18000);
    // The whole 118,000 is used on the invoice: the note counts as paid and the invoice as Paid
    // with nothing paid in cash, and no credit is left over.
    EXPECT_DOUBLE_EQ(n.paid, 118000);
    EXPECT_EQ(n.status, "Paid");
    EXPECT_DOUBLE_EQ(i.credited, 118000);
    EXPECT_DOUBLE_EQ(i.paid, 0);
    EXPECT_EQ(i.status, "Paid");
    EXPECT_DOUBLE_EQ(core::credit_left(customer), 0);

    ASSERT_TRUE(n.journal_id);
    // The entry reverses the sale: it debits sales (4010) 100,000 and VAT (2100) 18,000, and
    // credits receivables (1100) 118,000. Only the VAT line's description is just "VAT".
    EXPECT_EQ(lines(*n.journal_id),
              (std::vector<Line>{{"4010", 100000, 0, "Credit note for invoice INV-0002: Wrong customer"},
                                 {"2100", 18000, 0, "VAT"},
                                 {"1100", 0, 118000, "Credit note for invoice INV-0002: Wrong customer"}}));
    // The entry records its source, the note's number, the contact, the note's document id and the
    // creating user.
    core::Row j = entry(*n.journal_id);
    EXPECT_EQ(j["source"].str(), "CreditNote");
    EXPECT_EQ(j["reference"].str(), "CN-0001");
    EXPECT_EQ(j["contact_id"].i64(), customer);
    EXPECT_EQ(j["document_id"].i64(), note);
    EXPECT_EQ(j["created_by"].str(), "akello");
    auto audit = core::audit_log(1).at(0);
    EXPECT_EQ(audit.action, "Credit note");
    EXPECT_EQ(audit.details,
              "CN-0001 for invoice INV-0002: net UGX 100,000, VAT UGX 18,000, UGX 118,000 used on it; "
              "Wrong customer");

    // Its own prefix and counter.
    core::set_setting("credit_note_prefix", "CR/");
    // The new prefix applies from the next note on, but the counter goes on from CN-0001 and is
    // separate from invoice numbers. A note of 10 on an unpaid invoice is used in full, so it is
    // Paid.
    std::int64_t second = core::create_credit_note(invoice("INV-0003"), "2026-03-04", 10, 0, "Price", ADMIN);
    EXPECT_EQ(doc(second).number, "CR/0002");
    EXPECT_EQ(doc(second).status, "Paid");
}

TEST_F(CreditNotes, APaidInvoiceCreditedLeavesCreditThatARefundPaysOut) {
    const std::int64_t inv = invoice("INV-0001");
    // The invoice is paid in cash first, so nothing is owed for the note to take off.
    core::pay_document(inv, 118000, id_of("1000"), "2026-03-03");
    // 20,000 plus 3,600 of VAT becomes 23,600 of credit that the customer holds.
    const std::int64_t note = core::create_credit_note(inv, "2026-03-05", 20000, 3600, "Bags torn", ADMIN);

    EXPECT_EQ(doc(inv).status, "Paid");
    EXPECT_DOUBLE_EQ(doc(inv).credited, 0);
    EXPECT_EQ(doc(note).status, "Open");
    EXPECT_DOUBLE_EQ(core::credit_left(customer), 23600);
    // The customer is owed money: the ageing shows it against them, as the receivables account does.
    auto ageing = core::aged_documents("Invoice");
    ASSERT_EQ(ageing.rows.size(), 1u);
    EXPECT_EQ(ageing.rows[0].number, "CN-0001");
    EXPECT_DOUBLE_EQ(ageing.rows[0].owed, -23600);
    EXPECT_DOUBLE_EQ(ageing.total, core::account_balance(id_of("1100")));
    EXPECT_DOUBLE_EQ(ageing.total, -23600);
    EXPECT_DOUBLE_EQ(core::dashboard().receivable, -23600);

    // 0.01 over the note's credit is refused, and so is any refund by a Viewer.
    EXPECT_EQ(error_of([&] { core::refund_credit(note, 23600.01, id_of("1000"), "2026-03-06", ADMIN); }),
              "Credit note CN-0001 has only UGX 23,600 of credit left.");
    EXPECT_EQ(error_of([&] { core::refund_credit(note, 100, id_of("1000"), "2026-03-06", VIEWER); }),
              "A Viewer cannot refund credit.");
    const double cash = core::account_balance(id_of("1000"));
    std::int64_t refund = core::refund_credit(note, 23600, id_of("1000"), "2026-03-06", ACCOUNTANT);
    // The refund debits receivables (1100) and credits cash (1000), bringing receivables back to
    // 0.
    EXPECT_EQ(lines(refund), (std::vector<Line>{{"1100", 23600, 0, "Refund of credit note CN-0001"},
                                                {"1000", 0, 23600, "Refund of credit note CN-0001"}}));
    EXPECT_EQ(entry(refund)["source"].str(), "Refund");
    EXPECT_EQ(entry(refund)["document_id"].i64(), note);
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("1000")), cash - 23600);
    EXPECT_DOUBLE_EQ(core::credit_left(customer), 0);
    // A note whose credit is used up becomes Paid.
    EXPECT_EQ(doc(note).status, "Paid");
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("1100")), 0);
    EXPECT_DOUBLE_EQ(core::aged_documents("Invoice").total, 0);
    EXPECT_EQ(core::audit_log(1).at(0).action, "Refund");

    // Both entries are corrected through their note, not voided on their own.
    struct Case {
        std::int64_t entry;
        std::string message;
    };
    // The note's own entry and its refund's entry each refuse void_entry with a message that names
    // the note.
    const Case owned[] = {
        {*doc(note).journal_id,
         "This entry belongs to credit note CN-0001; a note is not voided, raise a new document instead."},
        {refund, "This entry belongs to a refund of credit note CN-0001; it is not voided on its own."},
    };
    for (const auto& c : owned)
        EXPECT_EQ(error_of([&] { core::void_entry(c.entry, "Wrong", ADMIN); }), c.message);
}

TEST_F(CreditNotes, CreditIsUsedOnTheNextInvoice) {
    const std::int64_t first = invoice("INV-0001");
    core::pay_document(first, 118000, id_of("1000"), "2026-03-03");
    const std::int64_t note =
        core::create_credit_note(first, "2026-03-05", 10000, 1800, "Short weight", ADMIN);
    const std::int64_t next = invoice("INV-0002", 50000, 0);
    // A third invoice goes to another contact, and a fourth owes only 5,000.
    const std::int64_t other = invoice("INV-0003", 50000, 0, core::add_contact("Okello Farm"));
    const std::int64_t small = invoice("INV-0004", 5000, 0);

    struct Case {
        const char* name;
        std::int64_t doc;
        double amount;
        const core::SignedInUser& user;
        std::string message;
    };
    const Case refusals[] = {
        {"viewer", next, 100, VIEWER, "A Viewer cannot use credit."},
        {"other customer", other, 100, ADMIN, "The credit note belongs to another customer."},
        {"more than the note has", next, 11800.01, ADMIN,
         "Credit note CN-0001 has only UGX 11,800 of credit left."},
        {"more than is owed", small, 5000.01, ADMIN, "Invoice INV-0004 owes only UGX 5,000."},
        {"nothing", next, 0, ADMIN, "Enter an amount above 0."},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        std::string before = books();
        EXPECT_EQ(error_of([&] { core::apply_credit(note, c.doc, c.amount, c.user); }), c.message);
        EXPECT_EQ(books(), before);
    }

    const std::int64_t entries = count("journal");
    // Credit moves from the note to the next invoice of the same customer.
    core::apply_credit(note, next, 11800, ACCOUNTANT);
    EXPECT_EQ(count("journal"), entries);  // both sides are in receivables
    EXPECT_DOUBLE_EQ(doc(next).credited, 11800);
    // 50,000 − 11,800 leaves 38,200 owed, so the invoice is Part.
    EXPECT_EQ(doc(next).status, "Part");
    EXPECT_EQ(doc(note).status, "Paid");
    EXPECT_DOUBLE_EQ(core::credit_left(customer), 0);
    EXPECT_EQ(core::audit_log(1).at(0).details, "UGX 11,800 of credit note CN-0001 on invoice INV-0002");

    // A payment takes only what is still owed.
    EXPECT_EQ(error_of([&] { core::pay_document(next, 38200.01, id_of("1000"), "2026-03-06"); }),
              "Payment (UGX 38,200.01) exceeds the balance owed (UGX 38,200).");
    // Paying exactly the 38,200 that is left makes the invoice Paid.
    core::pay_document(next, 38200, id_of("1000"), "2026-03-06");
    EXPECT_EQ(doc(next).status, "Paid");
    // Ageing and the receivables account still agree after a credit that posted no entry.
    EXPECT_DOUBLE_EQ(core::aged_documents("Invoice").total, core::account_balance(id_of("1100")));
}

TEST_F(CreditNotes, ADebitNoteLowersWhatIsOwedToTheSupplier) {
    const std::int64_t bill =
        core::create_bill("2026-03-02", supplier, 200000, id_of("5300"), 36000, "", "AS-77", "Feed");
    const std::int64_t note =
        core::create_debit_note(bill, "2026-03-04", 50000, 9000, "Feed returned", ACCOUNTANT);

    core::Document n = doc(note);
    EXPECT_EQ(n.number, "DN-0001");
    EXPECT_EQ(n.doctype, "DebitNote");
    // This mirrors a credit note: it debits payables (2000) 59,000 and credits the expense (5300)
    // 50,000 and VAT (2100) 9,000.
    EXPECT_EQ(lines(*n.journal_id),
              (std::vector<Line>{{"2000", 59000, 0, "Debit note for bill AS-77: Feed returned"},
                                 {"5300", 0, 50000, "Debit note for bill AS-77: Feed returned"},
                                 {"2100", 0, 9000, "VAT"}}));
    EXPECT_EQ(entry(*n.journal_id)["source"].str(), "DebitNote");
    EXPECT_DOUBLE_EQ(doc(bill).credited, 59000);
    // 236,000 − 59,000 leaves 177,000 owed, so the bill is Part.
    EXPECT_EQ(doc(bill).status, "Part");
    EXPECT_EQ(n.status, "Paid");
    EXPECT_DOUBLE_EQ(core::aged_documents("Bill").total, 177000);
    auto vat = core::vat_return("2026-03-01", "2026-03-31");
    // Input VAT is the bill's 36,000 less the note's 9,000, which is 27,000.
    EXPECT_DOUBLE_EQ(vat.input_vat, 27000);
    EXPECT_DOUBLE_EQ(vat.output_vat, 0);
    EXPECT_EQ(count("efris_queue"), 0);  // purchases are not fiscalised

    // What is left is a net of 150,000 and VAT of 27,000, so 150,000.01 net is refused.
    EXPECT_EQ(error_of([&] { core::create_debit_note(bill, "2026-03-04", 150000.01, 0, "More", ADMIN); }),
              "The debit note is larger than what is left of bill AS-77 (net UGX 150,000, VAT UGX 27,000).");
    EXPECT_EQ(error_of([&] { core::create_debit_note(bill, "2026-03-04", 10, 0, "x", VIEWER); }),
              "A Viewer cannot enter debit notes.");

    // Paid in full, a second note is the supplier's to pay back: money comes in.
    core::pay_document(bill, 177000, id_of("1000"), "2026-03-05");
    const std::int64_t back =
        core::create_debit_note(bill, "2026-03-06", 10000, 0, "Price agreed lower", ADMIN);
    // credit_left is asked for "DebitNote" to count the supplier side. The 10,000 shows in the
    // bill ageing as −10,000.
    EXPECT_DOUBLE_EQ(core::credit_left(supplier, "DebitNote"), 10000);
    EXPECT_DOUBLE_EQ(core::aged_documents("Bill").total, -10000);
    std::int64_t refund = core::refund_credit(back, 10000, id_of("1000"), "2026-03-07", ADMIN);
    // The supplier pays back, so cash (1000) is debited and payables (2000) credited. That brings
    // payables to 0.
    EXPECT_EQ(lines(refund), (std::vector<Line>{{"1000", 10000, 0, "Refund of debit note DN-0002"},
                                                {"2000", 0, 10000, "Refund of debit note DN-0002"}}));
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("2000")), 0);
    EXPECT_DOUBLE_EQ(core::aged_documents("Bill").total, 0);
}

}  // namespace
