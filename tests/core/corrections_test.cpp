/*
 * Tests of the ways a mistake is corrected: voiding a manual journal entry, voiding an invoice,
 * bill or quotation, and reversing a payment. Each correction must keep who made it, when and why,
 * and leave the figures as if the mistaken entry had never been made. Each refused correction must
 * return an exact message and leave every table it could touch unchanged, which the refusal tests
 * check by comparing a dump taken before the attempt with one taken after. DocumentCorrections
 * builds on Corrections by adding one customer and one supplier in SetUp. Its helpers (invoice,
 * doc, efris_status, figures) all read or write that same book.
 */
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

// One signed-in user per role. The Viewer is the one every refusal case expects to be turned away,
// and "akello" is the username that voided_by must record.
const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};
const core::SignedInUser ACCOUNTANT{"akello", "Akello Grace", "Accountant"};
const core::SignedInUser VIEWER{"opio", "Opio Sam", "Viewer"};

class Corrections : public BookTest {
  protected:
    // Static so that it fits the case tables' std::function<std::int64_t()> as a plain function.
    // It posts 500000 of income (4010 against cash 1000) and returns the journal entry id that
    // void_entry expects.
    static std::int64_t maize_sale() {
        return core::record_income("2026-03-02", 500000, id_of("4010"), id_of("1000"), "Maize sales");
    }
    // Every table a void or reversal could write to, the audit log included. Equal dumps before
    // and after prove that a refused correction wrote nothing, not even an audit row.
    static std::string books() { return dump({"journal", "journal_lines", "audit_log", "documents", "payroll"}); }
};

// Trace: 200000 + 500000 gives 700000 in both the debit total and income. Voiding the 500000 entry
// brings both back to 200000, while the entry itself stays in the journal.
TEST_F(Corrections, VoidKeepsWhoWhenWhyAndLeavesTheFigures) {
    core::record_income("2026-03-01", 200000, id_of("4010"), id_of("1000"), "Beans sales");
    std::int64_t wrong = maize_sale();
    ASSERT_DOUBLE_EQ(core::trial_balance().total_debit, 700000);
    ASSERT_DOUBLE_EQ(core::income_statement().total_income, 700000);

    // The reason is padded on purpose. It must be stored trimmed, as "Typed twice".
    core::void_entry(wrong, "  Typed twice  ", ACCOUNTANT);

    core::Row j = entry(wrong);
    EXPECT_EQ(j["voided"].i64(), 1);
    EXPECT_EQ(j["void_reason"].str(), "Typed twice");
    EXPECT_EQ(j["voided_by"].str(), "akello");
    EXPECT_EQ(j["voided_at"].str(), core::now());
    // audit_log(1) gives only the newest row, which must be the void, in the form "Entry <id>
    // (<date>, <memo>): <reason>".
    auto audit = core::audit_log(1).at(0);
    EXPECT_EQ(audit.username, "akello");
    EXPECT_EQ(audit.action, "Voided entry");
    EXPECT_EQ(audit.details, "Entry " + std::to_string(wrong) + " (2026-03-02, Maize sales): Typed twice");

    EXPECT_DOUBLE_EQ(core::trial_balance().total_debit, 200000);
    EXPECT_DOUBLE_EQ(core::income_statement().total_income, 200000);
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("1000")), 200000);

    // The dashboard's list leaves it out; the history keeps it, with its reason.
    EXPECT_EQ(core::recent_journals().size(), 1u);
    // With the second argument true the history includes voided entries, and the voided one comes
    // first. The valid entry has no reason at all, not an empty one.
    auto history = core::recent_journals(50, true);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, wrong);
    EXPECT_EQ(history[0].voided, 1);
    EXPECT_EQ(history[0].void_reason.value_or(""), "Typed twice");
    EXPECT_EQ(history[0].voided_by.value_or(""), "akello");
    EXPECT_FALSE(history[1].void_reason.has_value());
    EXPECT_EQ(core::journal_detail(wrong).entry->void_reason.value_or(""), "Typed twice");
}

// The cases share one book and run in order, so ids and document numbers accumulate from case to
// case. Each case makes its entry first and then attempts the void, and the message must match
// exactly.
TEST_F(Corrections, Refusals) {
    std::int64_t customer = core::add_contact("Nakato Traders");
    std::int64_t supplier = core::add_contact("Agro Supplies", "Supplier");
    struct Case {
        const char* what;
        // A function rather than an id, so that each case's setup runs inside the loop, after the
        // earlier cases have run.
        std::function<std::int64_t()> entry;
        const char* reason;
        const core::SignedInUser* user;
        std::string message;
    } cases[] = {
        {"no reason", maize_sale, " \t ", &ADMIN, "Give the reason for voiding this entry."},
        {"a viewer", maize_sale, "Wrong", &VIEWER, "A Viewer cannot void entries."},
        {"already void",
         [] {
             // The entry is voided once here, so only the second void, made by the loop, is the
             // refused one.
             std::int64_t id = maize_sale();
             core::void_entry(id, "Typed twice", ADMIN);
             return id;
         },
         "Again", &ADMIN, "This entry is already void."},
        {"no such entry", [] { return std::int64_t{999}; }, "Wrong", &ADMIN, "Entry not found."},
        {"an invoice",
         [&] {
             // create_invoice returns the document id. The journal entry behind it is read from
             // documents.journal_id, because that entry is what void_entry is given. The refusal
             // must name the invoice by its number.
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
             // last_entry() is read straight after pay_document, so it is the payment's journal
             // entry and not the invoice's.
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
    // The id is made before the snapshot, so the setup's own writes are part of "before" and only
    // the attempted void is measured.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t id = c.entry();
        std::string before = books();
        EXPECT_EQ(error_of([&] { core::void_entry(id, c.reason, *c.user); }), c.message);
        EXPECT_EQ(books(), before);
    }
}

// Dropping the three columns imitates a book written before they existed. After restart() the void
// must be able to store its reason, so reopening the book has to add the columns again.
TEST_F(Corrections, AnOlderBookGainsTheVoidColumns) {
    for (const char* column : {"void_reason", "voided_by", "voided_at"})
        core::ex(std::string("ALTER TABLE journal DROP COLUMN ") + column);
    std::int64_t id = maize_sale();
    restart();
    core::void_entry(id, "Typed twice", ADMIN);
    EXPECT_EQ(entry(id)["void_reason"].str(), "Typed twice");
}

// ---- documents and payments ----

class DocumentCorrections : public Corrections {
  protected:
    // The contacts are added after the base SetUp, so they go into the fresh book. Their ids are
    // kept for the invoice helper and the cases.
    void SetUp() override {
        Corrections::SetUp();
        customer = core::add_contact("Nakato Traders");
        supplier = core::add_contact("Agro Supplies", "Supplier");
    }
    // By default 100000 net plus 18000 VAT on 4010, dated 2026-03-03, which is why the audit texts
    // show UGX 118,000.
    std::int64_t invoice(const char* number, double amount = 100000, double vat = 18000,
                         const char* date = "2026-03-03") {
        return core::create_invoice(date, customer, amount, id_of("4010"), vat, "", number);
    }
    static core::Row doc(std::int64_t id) { return *core::q1("SELECT * FROM documents WHERE id = ?", {id}); }
    // Reads the EFRIS queue row tied to the document, so the invoice must already have a row in
    // the queue.
    static std::string efris_status(std::int64_t doc_id) {
        return (*core::q1("SELECT status FROM efris_queue WHERE doc_id = ?", {doc_id}))[0].str();
    }
    // The figures a voided document or a reversed payment must leave as they were before it was made.
    static std::string figures() {
        std::string out;
        for (const auto& r : core::trial_balance().rows)
            out += r.code + " " + core::strf("%.2f %.2f\n", r.debit, r.credit);
        for (const char* doctype : {"Invoice", "Bill"}) {
            core::AgeingReport ageing = core::aged_documents(doctype);
            out += core::strf("%s aged %.2f:", doctype, ageing.total);
            for (const auto& row : ageing.rows) out += " " + row.number + core::strf("=%.2f", row.owed);
            out += "\n";
        }
        return out;
    }
    std::int64_t customer = 0, supplier = 0;
};

TEST_F(DocumentCorrections, Refusals) {
    struct Case {
        const char* what;
        // The setup returns the correction as a closure. Its own writes therefore happen before
        // the snapshot, and only the refused call is tested.
        std::function<std::function<void()>()> setup;  // makes the books, gives the refused correction
        std::string message;
    } cases[] = {
        {"a viewer voids",
         [&] { return [id = invoice("INV-0001")] { core::void_document(id, "Wrong customer", VIEWER); }; },
         "A Viewer cannot void documents."},
        {"no reason",
         [&] { return [id = invoice("INV-0002")] { core::void_document(id, "  ", ADMIN); }; },
         "Give the reason for voiding this document."},
        {"a paid invoice",
         [&] {
             std::int64_t id = invoice("INV-0007");
             core::pay_document(id, 1000, id_of("1000"), "2026-03-04");
             return [id] { core::void_document(id, "Wrong customer", ADMIN); };
         },
         "Invoice INV-0007 has payments; reverse them first."},
        {"a fiscalised invoice",
         [&] {
             std::int64_t id = invoice("INV-0008");
             core::efris_mark_fiscalised(core::efris_queue_rows("Pending").at(0).id, "FDN-1", "V1");
             return [id] { core::void_document(id, "Wrong customer", ACCOUNTANT); };
         },
         "Invoice INV-0008 is fiscalised with EFRIS; correct it with a credit note."},
        {"a credited invoice",
         [&] {
             std::int64_t id = invoice("INV-0009");
             // Sets credited directly, so the invoice counts as credited without a credit note
             // being made.
             core::ex("UPDATE documents SET credited = 5000 WHERE id = ?", {id});
             return [id] { core::void_document(id, "Wrong customer", ADMIN); };
         },
         "Invoice INV-0009 has a credit note against it."},
        {"already void",
         [&] {
             std::int64_t id = core::create_bill("2026-03-03", supplier, 80000, id_of("5010"), 0, "", "AS-311");
             core::void_document(id, "Entered twice", ADMIN);
             return [id] { core::void_document(id, "Again", ADMIN); };
         },
         "Bill AS-311 is already void."},
        {"reverse a sale that is no payment",
         [&] { return [id = maize_sale()] { core::reverse_payment(id, "Wrong", ADMIN); }; },
         "This entry is not a payment on an invoice or bill."},
        {"a viewer reverses",
         [&] {
             core::pay_document(invoice("INV-0010"), 1000, id_of("1000"), "2026-03-04");
             return [id = last_entry()] { core::reverse_payment(id, "Bounced", VIEWER); };
         },
         "A Viewer cannot reverse payments."},
        {"a payment reversed twice",
         [&] {
             core::pay_document(invoice("INV-0011"), 1000, id_of("1000"), "2026-03-04");
             std::int64_t id = last_entry();
             core::reverse_payment(id, "Bounced", ADMIN);
             return [id] { core::reverse_payment(id, "Again", ADMIN); };
         },
         "This payment is already reversed."},
        {"a reversal without reason",
         [&] {
             core::pay_document(invoice("INV-0012"), 1000, id_of("1000"), "2026-03-04");
             return [id = last_entry()] { core::reverse_payment(id, "", ADMIN); };
         },
         "Give the reason for reversing this payment."},
        // Last: the books stay closed up to the end of February from here on.
        {"a closed period",
         [&] {
             // The invoice is dated inside the period that is then closed, so voiding it would
             // change closed books.
             std::int64_t id = invoice("INV-0013", 100000, 0, "2026-02-10");
             core::set_books_closed_up_to("2026-02-28", ADMIN);
             return [id] { core::void_document(id, "Wrong customer", ADMIN); };
         },
         "The books are closed up to 2026-02-28. Choose a later date."},
        {"a payment in a closed period",
         [&] {
             // An empty date reopens the books so that the February payment can be posted, and
             // then the period is closed again.
             core::set_books_closed_up_to("", ADMIN);
             core::pay_document(invoice("INV-0014"), 1000, id_of("1000"), "2026-02-20");
             core::set_books_closed_up_to("2026-02-28", ADMIN);
             return [id = last_entry()] { core::reverse_payment(id, "Bounced", ADMIN); };
         },
         "The books are closed up to 2026-02-28. Choose a later date."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto correction = c.setup();
        // The EFRIS queue is added to the snapshot, because voiding an invoice also changes its
        // queue row.
        std::string before = books() + dump({"efris_queue"});
        EXPECT_EQ(error_of(correction), c.message);
        EXPECT_EQ(books() + dump({"efris_queue"}), before);
    }
}

TEST_F(DocumentCorrections, AVoidedDocumentLeavesEveryFigureAsBefore) {
    // "kept" (50000, no VAT) stays valid, so the export afterwards has exactly one invoice to
    // send. "voided" is captured by the invoice case so that its EFRIS status can be checked after
    // the loop.
    std::int64_t kept = invoice("INV-0020", 50000, 0), voided = 0;
    struct Case {
        const char* what;
        std::function<std::int64_t()> make;
    } cases[] = {
        {"an invoice", [&] { return voided = invoice("INV-0021"); }},
        {"a bill",
         [&] { return core::create_bill("2026-03-03", supplier, 80000, id_of("5010"), 14400, "", "AS-311"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = figures();
        std::int64_t id = c.make();
        // If making the document left the figures as they were, the equality after the void would
        // prove nothing.
        ASSERT_NE(figures(), before);

        core::void_document(id, " Wrong customer ", ACCOUNTANT);

        EXPECT_EQ(figures(), before);
        core::Row d = doc(id);
        EXPECT_EQ(d["status"].str(), "Void");
        core::Row j = entry(d["journal_id"].i64());
        EXPECT_EQ(j["voided"].i64(), 1);
        EXPECT_EQ(j["void_reason"].str(), "Wrong customer");
        EXPECT_EQ(j["voided_by"].str(), "akello");
        auto audit = core::audit_log(1).at(0);
        EXPECT_EQ(audit.action, "Voided document");
        // Totals include VAT: 100000 + 18000 gives 118,000 for the invoice, and 80000 + 14400
        // gives 94,400 for the bill.
        EXPECT_EQ(audit.details, std::string(c.what) == "an invoice"
                                     ? "Invoice INV-0021 (2026-03-03, UGX 118,000): Wrong customer"
                                     : "Bill AS-311 (2026-03-03, UGX 94,400): Wrong customer");
        // Ageing leaves it out; the list on screen keeps it, marked.
        bool listed = false;
        for (const auto& l : core::listed_documents(d["doctype"].str())) listed |= l.id == id && l.status == "Void";
        EXPECT_TRUE(listed);
        EXPECT_EQ(error_of([&] { core::pay_document(id, 100, id_of("1000"), "2026-03-05"); }),
                  "This document is void; it takes no payments.");
    }
    // The voided invoice is withdrawn from EFRIS: kept, but exported no more.
    EXPECT_EQ(efris_status(voided), "Withdrawn");
    // The withdrawn invoice must be skipped by the export and must stay "Withdrawn", while the
    // kept one moves to "Exported".
    auto [path, message] = core::efris_export_json((dir() / "efris.json").string());
    EXPECT_EQ(message, "Exported 1 invoice(s) for EFRIS.");
    EXPECT_EQ(efris_status(kept), "Exported");
    EXPECT_EQ(efris_status(voided), "Withdrawn");
}

// Withdrawal also applies to an invoice already exported. It then leaves the "Exported" list and
// can no longer be fiscalised by hand.
TEST_F(DocumentCorrections, AnExportedInvoiceIsWithdrawnToo) {
    std::int64_t id = invoice("INV-0030");
    core::efris_export_json((dir() / "efris.json").string());
    ASSERT_EQ(efris_status(id), "Exported");
    core::void_document(id, "Entered twice", ADMIN);
    EXPECT_EQ(efris_status(id), "Withdrawn");
    EXPECT_TRUE(core::efris_queue_rows("Exported").empty());
    // Nor can it be marked fiscalised by hand afterwards.
    const std::int64_t qid = core::efris_queue_rows("Withdrawn").at(0).id;
    EXPECT_EQ(error_of([&] { core::efris_mark_fiscalised(qid, "FDN-9"); }),
              "This invoice was voided and withdrawn from EFRIS; it cannot be marked fiscalised.");
    EXPECT_EQ(efris_status(id), "Withdrawn");
}

// Trace: 40000 + 60000 pays the 100000 in full, so the status is Paid. Reversing the 60000 leaves
// 40000 paid, the status Part, and 60000 owed in ageing. Reversing the 40000 then gives 0 paid and
// the status Open.
TEST_F(DocumentCorrections, ReversingOneOfTwoPaymentsPutsBackWhatIsOwed) {
    std::int64_t id = invoice("INV-0040", 100000, 0);
    const std::int64_t cash = id_of("1000");
    core::pay_document(id, 40000, cash, "2026-03-05");
    std::int64_t first = last_entry();
    core::pay_document(id, 60000, cash, "2026-03-06");
    std::int64_t second = last_entry();
    ASSERT_EQ(doc(id)["status"].str(), "Paid");
    // The payment's journal entry carries document_id, which is how the reversal finds the
    // invoice.
    EXPECT_EQ(entry(second)["document_id"].i64(), id);

    core::reverse_payment(second, "Cheque bounced", ADMIN);

    EXPECT_DOUBLE_EQ(doc(id)["paid"].num(), 40000);
    EXPECT_EQ(doc(id)["status"].str(), "Part");
    EXPECT_DOUBLE_EQ(core::account_balance(cash), 40000);
    EXPECT_DOUBLE_EQ(core::aged_documents("Invoice").total, 60000);
    EXPECT_EQ(entry(second)["void_reason"].str(), "Cheque bounced");
    auto audit = core::audit_log(1).at(0);
    EXPECT_EQ(audit.action, "Reversed payment");
    EXPECT_EQ(audit.details, "Payment of UGX 60,000 on invoice INV-0040 (2026-03-06, entry " +
                                 std::to_string(second) + "): Cheque bounced");
    // Both payments stay listed in order. The reversed one is marked void with its reason rather
    // than removed.
    auto payments = core::document_payments(id);
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].journal_id, first);
    EXPECT_FALSE(payments[0].voided);
    EXPECT_DOUBLE_EQ(payments[1].amount, 60000);
    EXPECT_TRUE(payments[1].voided);
    EXPECT_EQ(payments[1].void_reason, "Cheque bounced");

    core::reverse_payment(first, "Wrong customer", ACCOUNTANT);
    EXPECT_DOUBLE_EQ(doc(id)["paid"].num(), 0);
    EXPECT_EQ(doc(id)["status"].str(), "Open");
    EXPECT_DOUBLE_EQ(core::account_balance(cash), 0);
    // Nothing paid any more: now it can be voided.
    core::void_document(id, "Wrong customer", ADMIN);
    EXPECT_EQ(doc(id)["status"].str(), "Void");
}

// With document_id cleared, the payment must still be tied to the right bill. The second bill
// numbered AS-311, from another supplier, checks that the match does not go by number alone.
TEST_F(DocumentCorrections, AnOlderPaymentIsFoundByItsMemo) {
    std::int64_t id = core::create_bill("2026-03-03", supplier, 80000, id_of("5010"), 0, "", "AS-311");
    // Another supplier's bill under the same number is not the one paid.
    std::int64_t other = core::create_bill("2026-03-03", core::add_contact("Kampala Feeds", "Supplier"), 30000,
                                           id_of("5010"), 0, "", "AS-311");
    core::pay_document(id, 80000, id_of("1000"), "2026-03-05");
    std::int64_t payment = last_entry();
    // Clears the link that reverse_payment would otherwise use.
    core::ex("UPDATE journal SET document_id = NULL WHERE id = ?", {payment});

    EXPECT_EQ(error_of([&] { core::void_entry(payment, "Wrong", ADMIN); }),
              "This entry belongs to a payment on bill AS-311; reverse the payment there.");
    ASSERT_EQ(core::document_payments(id).size(), 1u);
    EXPECT_TRUE(core::document_payments(other).empty());

    core::reverse_payment(payment, "Paid the wrong bill", ADMIN);
    EXPECT_DOUBLE_EQ(doc(id)["paid"].num(), 0);
    EXPECT_EQ(doc(id)["status"].str(), "Open");
    EXPECT_DOUBLE_EQ(core::account_balance(id_of("1000")), 0);
}

// An open quotation can be changed field by field. The audit row lists each change as "old → new",
// and total includes VAT (200000 + 36000 = 236000).
TEST_F(DocumentCorrections, AnOpenQuotationIsChangedOrVoided) {
    std::int64_t quote = core::create_quote("2026-03-01", customer, 100000, 18000, "Q-0001", "Maize", "2026-03-31");
    std::int64_t buyer = core::add_contact("Mukwano Traders");
    core::update_quote(quote, "2026-03-02", buyer, 200000, 36000, "Maize, 2 t", "2026-04-15", ACCOUNTANT);

    core::Row q = doc(quote);
    EXPECT_EQ(q["doc_date"].str(), "2026-03-02");
    EXPECT_EQ(q["contact_id"].i64(), buyer);
    EXPECT_DOUBLE_EQ(q["total"].num(), 236000);
    EXPECT_DOUBLE_EQ(q["vat"].num(), 36000);
    EXPECT_EQ(q["memo"].str(), "Maize, 2 t");
    EXPECT_EQ(q["due_date"].str(), "2026-04-15");
    auto audit = core::audit_log(1).at(0);
    EXPECT_EQ(audit.action, "Changed quotation");
    EXPECT_EQ(audit.details,
              "Quotation Q-0001: date 2026-03-01 \u2192 2026-03-02; customer Nakato Traders \u2192 Mukwano "
              "Traders; total UGX 118,000 \u2192 UGX 236,000; VAT UGX 18,000 \u2192 UGX 36,000; "
              "description Maize \u2192 Maize, 2 t; valid until 2026-03-31 \u2192 2026-04-15");
    EXPECT_EQ(error_of([&] { core::update_quote(quote, "2026-03-02", buyer, 1, 0, "", "", VIEWER); }),
              "A Viewer cannot change quotations.");

    // Once void, the quotation can be neither changed nor converted.
    core::void_document(quote, "Customer bought elsewhere", ADMIN);
    EXPECT_EQ(doc(quote)["status"].str(), "Void");
    EXPECT_EQ(error_of([&] { core::update_quote(quote, "2026-03-02", buyer, 1, 0, "", "", ADMIN); }),
              "Quotation Q-0001 is no longer open; it cannot be changed.");
    EXPECT_EQ(error_of([&] { core::convert_quote(quote, id_of("4010")); }), "This quotation is void.");

    // Once converted, the quotation itself cannot be voided. The refusal points to the invoice
    // instead.
    std::int64_t converted = core::create_quote("2026-03-01", customer, 5000, 0, "Q-0002");
    core::convert_quote(converted, id_of("4010"));
    EXPECT_EQ(error_of([&] { core::void_document(converted, "Late", ADMIN); }),
              "Quotation Q-0002 was converted to an invoice; void the invoice instead.");
}

}  // namespace
