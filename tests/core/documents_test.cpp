/*
 * Tests for contacts, invoice and quotation numbers, the entries that invoices, bills and
 * conversions post, payments, listing and searching documents, and the fiscalisation queue.
 * Refused calls are checked against a dump of the journal, documents, queue and contacts, plus the
 * invoice counter. Where a failure can strike after the first write, triggers made with the
 * fixture's refuse are used to force it, then the books are reopened to show nothing was kept. The
 * numbering tests fork real processes, talking to SQLite or the server directly, to show that a
 * number is read only after another program's write has committed and that two programs never
 * share a number. The clock is pinned, so created_at and default dates are fixed.
 */
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <functional>
#include <limits>
#include <tuple>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;
using testsupport::Line;
using testsupport::PINNED_NOW;

using testsupport::Inf;
using testsupport::NaN;

// A shared fixture. The aliases below only group the tests under different names.
class DocumentsBase : public BookTest {
  protected:
    static core::Row doc(std::int64_t id) { return *core::q1("SELECT * FROM documents WHERE id = ?", {id}); }
    // Everything that a refused operation must leave as it was.
    static std::string books() {
        // An absent counter is written as "(none)", so a call that creates the setting shows as a
        // change, just as one that moves it does.
        return dump({"journal", "journal_lines", "documents", "efris_queue", "contacts"}) +
               "counter=" + core::get_setting("next_invoice_no", "(none)");
    }
    // Posts an invoice of net plus VAT to income account 4010, with no due date or memo, under the
    // number given (none by default).
    static std::int64_t invoice(double net, double vat = 0, std::string_view date = "2026-03-10",
                                std::optional<std::int64_t> contact = std::nullopt,
                                std::string_view number = "") {
        return core::create_invoice(date, contact, net, id_of("4010"), vat, "", number);
    }
};

using Contacts = DocumentsBase;
using InvoiceNumbers = DocumentsBase;
using Documents = DocumentsBase;
using Quotes = DocumentsBase;
using Payments = DocumentsBase;
using EfrisQueue = DocumentsBase;

TEST_F(Contacts, AddStoresTheNameTrimmed) {
    // Arguments: name, kind, phone, email, TIN, address. The name loses its surrounding spaces and
    // tab.
    auto id = core::add_contact("  Okello Farm Supplies \t", "Supplier", "0772 000111", "okello@example.ug",
                                "1000200300", "Plot 4, Gulu");
    auto r = *core::q1("SELECT * FROM contacts WHERE id = ?", {id});
    EXPECT_EQ(r["name"].str(), "Okello Farm Supplies");
    EXPECT_EQ(r["kind"].str(), "Supplier");
    EXPECT_EQ(r["phone"].str(), "0772 000111");
    EXPECT_EQ(r["email"].str(), "okello@example.ug");
    EXPECT_EQ(r["tin"].str(), "1000200300");
    EXPECT_EQ(r["address"].str(), "Plot 4, Gulu");
    EXPECT_EQ(r["active"].i64(), 1);
    EXPECT_EQ(core::contacts()[0].kind, "Supplier");
    // Listing with no kind and active_only false returns every contact, here the one.
    EXPECT_EQ(core::contacts(std::nullopt, false).size(), 1u);
    // A contact added with no kind becomes a customer.
    EXPECT_EQ((*core::q1("SELECT kind FROM contacts WHERE id = ?", {core::add_contact("Akello")}))[0].str(),
              "Customer");
}

TEST_F(Contacts, ListingByKindAndActivity) {
    core::add_contact("akena", "Customer");
    core::add_contact("Zed Mill", "Both");
    core::add_contact("Bukenya", "Customer");
    core::add_contact("Okello", "Supplier");
    auto gone = core::add_contact("Inactive Ltd", "Customer");
    // The contact is made inactive directly in the table.
    core::ex("UPDATE contacts SET active = 0 WHERE id = ?", {gone});

    using Names = std::vector<std::string>;
    struct Case {
        std::optional<std::string> kind;
        bool active_only;
        Names names;  // byte order: capitals before small letters
    } cases[] = {
        {std::nullopt, true, {"Bukenya", "Okello", "Zed Mill", "akena"}},
        {std::nullopt, false, {"Bukenya", "Inactive Ltd", "Okello", "Zed Mill", "akena"}},
        {"Customer", true, {"Bukenya", "Zed Mill", "akena"}},
        {"Customer", false, {"Bukenya", "Inactive Ltd", "Zed Mill", "akena"}},
        {"Supplier", true, {"Okello", "Zed Mill"}},
        {"Both", true, {"Zed Mill"}},
    };
    // A "Both" contact is listed among customers and suppliers as well as under its own kind. The
    // inactive one appears only when active_only is false.
    for (const Case& c : cases) {
        Names got;
        for (const auto& contact : core::contacts(c.kind, c.active_only)) got.push_back(contact.name);
        EXPECT_EQ(got, c.names) << c.kind.value_or("(any)") << " active_only=" << c.active_only;
    }
}

TEST_F(InvoiceNumbers, TakesTheCounterAndCountsItUp) {
    struct Case {
        std::optional<std::string> prefix, counter;  // nothing: the key is absent
        const char* number;
        const char* counter_after;
    } cases[] = {
        {"INV-", "7", "INV-0007", "8"},
        {"INV-", "12345", "INV-12345", "12346"},
        {"INV-", "", "INV-0001", "2"},
        {"INV-", std::nullopt, "INV-0001", "2"},
        {"INV-", "abc", "INV-0001", "2"},
        {"INV-", "7.5", "INV-0001", "2"},
        {"INV-", " 9 ", "INV-0009", "10"},
        {std::nullopt, "3", "INV-0003", "4"},
        {"", "3", "0003", "4"},  // an empty prefix stays empty
        {"S/2026/", "42", "S/2026/0042", "43"},
    };
    for (const Case& c : cases) {
        // Both keys are deleted first, so each case sees only its own settings.
        core::ex("DELETE FROM settings WHERE key IN ('invoice_prefix', 'next_invoice_no')");
        if (c.prefix) core::set_setting("invoice_prefix", *c.prefix);
        if (c.counter) core::set_setting("next_invoice_no", *c.counter);
        // The counter is padded to four digits, and longer numbers are kept whole. An empty,
        // absent, non-integer or fractional counter restarts at 1, while spaces around digits are
        // accepted. An absent prefix becomes "INV-", but an empty one stays empty.
        EXPECT_EQ(core::next_invoice_number(), c.number);
        // The counter is left one past the number just given.
        EXPECT_EQ(core::get_setting("next_invoice_no", ""), c.counter_after) << c.number;
    }

    core::set_setting("invoice_prefix", "INV-");
    core::set_setting("next_invoice_no", "7");
    EXPECT_EQ(core::next_invoice_number(), "INV-0007");
    EXPECT_EQ(core::next_invoice_number(), "INV-0008");
    // Taken numbers are committed at once, not held for a document that may never be saved.
    restart();
    // Two numbers were taken (7 and 8), and 9 survives reopening the books.
    EXPECT_EQ(core::get_setting("next_invoice_no", ""), "9");

    // This is the largest 64-bit integer, so the next counter would overflow. The call is refused
    // and the counter stays as it was.
    core::set_setting("next_invoice_no", "9223372036854775807");
    EXPECT_EQ(error_of([] { core::next_invoice_number(); }), "The invoice counter cannot go any higher.");
    EXPECT_EQ(core::get_setting("next_invoice_no", ""), "9223372036854775807");
}

// Quotations use their own counter and prefix. They start at 1 with "Q-" and never touch the
// invoice counter.
TEST_F(InvoiceNumbers, QuotationsCountFromTheirOwnCounter) {
    core::set_setting("next_invoice_no", "7");
    EXPECT_EQ(core::next_quote_number(), "Q-0001");
    EXPECT_EQ(core::next_quote_number(), "Q-0002");
    EXPECT_EQ(core::get_setting("next_quote_no", ""), "3");
    EXPECT_EQ(core::get_setting("next_invoice_no", ""), "7");
    core::set_setting("quote_prefix", "QT/");
    EXPECT_EQ(core::next_quote_number(), "QT/0003");
}

// One number, one invoice (and one quotation): a number typed by hand is refused when taken, and the
// counter passes over it; bills carry the supplier's own numbers, which may repeat.
TEST_F(InvoiceNumbers, ANumberIsUsedOnce) {
    auto customer = core::add_contact("Mukwano Traders");
    // A typed number while the counter is still absent, so it would next give 1.
    invoice(500, 0, "2026-03-10", customer, "INV-0001");
    core::create_quote("2026-03-10", customer, 100, 0, "Q-0002");
    auto before = books();
    EXPECT_EQ(error_of([&] { invoice(700, 0, "2026-03-11", customer, "INV-0001"); }),
              "The number INV-0001 is already used; choose another.");
    EXPECT_EQ(error_of([&] { core::create_quote("2026-03-11", customer, 100, 0, "Q-0002"); }),
              "The number Q-0002 is already used; choose another.");
    EXPECT_EQ(books(), before);
    // The counter would give INV-0001, which is taken, so it passes on to INV-0002.
    EXPECT_EQ(core::next_invoice_number(), "INV-0002");
    EXPECT_EQ(core::next_quote_number(), "Q-0001");
    // Q-0001 is free, Q-0002 is taken, so the next one is Q-0003.
    EXPECT_EQ(core::next_quote_number(), "Q-0003");
    // The same text may name an invoice and a quotation, and bills, and documents without a number.
    core::create_quote("2026-03-11", customer, 100, 0, "INV-0001");
    core::create_bill("2026-03-11", std::nullopt, 80, id_of("5300"), 0, "", "B-1");
    core::create_bill("2026-03-12", std::nullopt, 90, id_of("5300"), 0, "", "B-1");
    // Invoices without a number do not collide with each other.
    invoice(10);
    invoice(20);
    // The book itself refuses a second invoice under one number, whoever writes it.
    EXPECT_THROW(core::ex("INSERT INTO documents(doctype, number) VALUES('Invoice', 'INV-0001')"), core::DbError);
}

// Books of an earlier version that already hold two invoices under one number still open.
TEST_F(InvoiceNumbers, BooksWithANumberTakenTwiceStillOpen) {
    // The unique index is dropped so a duplicate can get in.
    core::ex("DROP INDEX ux_documents_number");
    invoice(500, 0, "2026-03-10", std::nullopt, "INV-0001");
    // The raw row has no journal entry, which is how the clean-up below finds it.
    core::ex("INSERT INTO documents(doctype, number) VALUES('Invoice', 'INV-0001')");
    // Opening books that hold a duplicate must not fail, and the index is not built.
    EXPECT_NO_THROW(restart());
    EXPECT_EQ(count("sqlite_master WHERE name = 'ux_documents_number'"), 0);
    EXPECT_EQ(count("documents"), 2);
    core::ex("DELETE FROM documents WHERE journal_id IS NULL");
    // Once the duplicate is gone, opening the books builds the index again.
    restart();  // once mended, the book gains the index
    EXPECT_EQ(count("sqlite_master WHERE name = 'ux_documents_number'"), 1);
}

// Another program takes number 5 and is still saving its invoice when this one asks for a number: this
// one waits for it and takes 6, never reading the counter before the other's write is in.
TEST_F(InvoiceNumbers, ANumberIsTakenOnlyOnceTheOtherProgramHasSaved) {
    // At 5, the other program takes INV-0005 and writes 6.
    core::set_setting("next_invoice_no", "5");
    // Closed before forking, so the child shares no connection with the parent. The parent opens
    // the books again on its next call.
    core::close_db();
    // The child writes one byte once its transaction is open: 'y' if it could open it, 'n' if not.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        // The child's transaction both advances the counter and stores the invoice under 5.
        const char* save =
            "UPDATE settings SET value = '6' WHERE key = 'next_invoice_no';"
            "INSERT INTO documents(doctype, number) VALUES('Invoice', 'INV-0005')";
        if (core::on_server()) {
            // The other program's own connection to the server, outside the engine.
            PGconn* conn = PQconnectdb(core::db_path().c_str());
            // Returns true only when the command completed.
            auto run = [&](const std::string& sql) {
                PGresult* r = PQexec(conn, sql.c_str());
                bool done = PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
                return done;
            };
            // BEGIN and the writes go in one call with no COMMIT, so the transaction is left open
            // with its writes in place.
            bool ok = PQstatus(conn) == CONNECTION_OK && run(std::string("BEGIN ISOLATION LEVEL SERIALIZABLE;") + save);
            char c = ok ? 'y' : 'n';
            // Exit code 2 means the signal could not be sent. Exit code 1 means the transaction
            // failed or did not commit.
            if (::write(ready[1], &c, 1) != 1) ::_exit(2);
            ::usleep(static_cast<useconds_t>(core::BUSY_TIMEOUT_MS / 10) * 1000);  // well within the wait
            ::_exit(ok && run("COMMIT") ? 0 : 1);
        }
        sqlite3* db = nullptr;
        // BEGIN IMMEDIATE holds the write lock from the start. For the parent to get 6, its call
        // must wait for this commit instead of reading the counter at 5.
        bool ok = sqlite3_open(book().c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, (std::string("BEGIN IMMEDIATE;") + save).c_str(), nullptr, nullptr, nullptr) ==
                      SQLITE_OK;
        char c = ok ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        ::usleep(static_cast<useconds_t>(core::BUSY_TIMEOUT_MS / 10) * 1000);  // well within the wait
        ::_exit(ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
    }
    ::close(ready[1]);
    // Blocks until the child has opened its transaction. Without this the parent could take a
    // number first.
    char c = 'n';
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'y');
    // Called while the child's write is still uncommitted. The child sleeps a tenth of the busy
    // timeout, so the parent's wait outlasts it.
    EXPECT_EQ(core::next_invoice_number(), "INV-0006");
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The child took 5 and left 6. The parent took 6 and left 7.
    EXPECT_EQ(core::get_setting("next_invoice_no", ""), "7");
}

// Two programs on the same books creating invoices at the same time, each taking the next number.
TEST_F(InvoiceNumbers, TwoProgramsNeverShareANumber) {
    constexpr int EACH = 60;
    core::close_db();  // each program opens the books itself
    // Both children read this pipe. Closing every write end gives each of them end-of-file at the
    // same moment.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child calls core functions with no open connection, so it opens the books on its
        // own.
        if (pid == 0) {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 0) ::_exit(2);  // starts when the pipe closes, both at once
            // As a user would, each saves again when the books were busy for too long (on a server: when
            // the other user's changes kept colliding with this one's).
            int made = 0, busy = 0;
            // Each failed save is retried with a fresh number.
            while (made < EACH) {
                try {
                    core::create_invoice("2026-03-10", std::nullopt, 100 + made, id_of("4010"), 0, "",
                                         core::next_invoice_number());
                    ++made;
                } catch (const std::exception& e) {
                    std::string why = e.what();
                    // Only busy or conflict errors are retried, up to 100 in all. Any other error,
                    // or too many retries, prints the cause and ends the child with code 3.
                    if ((why.find(core::BOOKS_BUSY) == std::string::npos &&
                         why.find(core::BOOKS_CONFLICT) == std::string::npos) ||
                        ++busy > 100) {
                        std::fprintf(stderr, "child: %s\n", e.what());
                        ::_exit(3);
                    }
                }
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : children) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Every invoice of both children was saved (2 × 60), and the distinct count shows no number
    // was used twice.
    EXPECT_EQ(count("documents WHERE doctype = 'Invoice'"), 2 * EACH);
    EXPECT_EQ(count("(SELECT DISTINCT number FROM documents WHERE doctype = 'Invoice') AS n"), 2 * EACH);
}

TEST_F(Documents, InvoicesAndBillsPostTheirEntry) {
    auto customer = core::add_contact("Mukwano Traders");
    // For invoices, receivables are debited with the total and income and VAT are credited. Bills
    // mirror this. A zero VAT adds no line. In the third case a net of 0.125 makes a total of
    // 0.12.
    struct Case {
        const char* doctype;
        double net, vat;
        const char* memo;
        double total;
        const char* entry_memo;
        std::vector<Line> lines;
    } cases[] = {
        {"Invoice",
         500,
         90,
         "Maize, 10 bags",
         590,
         "Maize, 10 bags",
         {{"1100", 590, 0, "Maize, 10 bags"}, {"4010", 0, 500, "Maize, 10 bags"}, {"2100", 0, 90, "VAT"}}},
        {"Invoice", 500, 0, "", 500, "Invoice", {{"1100", 500, 0, "Invoice"}, {"4010", 0, 500, "Invoice"}}},
        // The total is rounded (0.125 is exact in binary: ties to even), the net stays as given.
        {"Invoice",
         0.125,
         0,
         "",
         0.12,
         "Invoice",
         {{"1100", 0.12, 0, "Invoice"}, {"4010", 0, 0.125, "Invoice"}}},
        {"Bill", 800, 0, "", 800, "Bill", {{"5300", 800, 0, "Bill"}, {"2000", 0, 800, "Bill"}}},
        {"Bill",
         1000,
         180,
         "Diesel",
         1180,
         "Diesel",
         {{"5300", 1000, 0, "Diesel"}, {"2100", 180, 0, "VAT"}, {"2000", 0, 1180, "Diesel"}}},
    };
    // Numbers N-17 onwards, one per case.
    int n = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.doctype) + " " + c.entry_memo);
        bool is_invoice = std::string_view(c.doctype) == "Invoice";
        // Two invoices never share a number.
        const std::string number = "N-" + std::to_string(n++);
        // Arguments for both: date, contact, net, account, VAT, due date, number, memo, user.
        auto id = is_invoice ? core::create_invoice("2026-03-10", customer, c.net, id_of("4010"), c.vat,
                                                    "2026-04-09", number, c.memo, "akello")
                             : core::create_bill("2026-03-10", customer, c.net, id_of("5300"), c.vat,
                                                 "2026-04-09", number, c.memo, "akello");
        auto d = doc(id);
        EXPECT_EQ(d["doctype"].str(), c.doctype);
        EXPECT_EQ(d["number"].str(), number);
        EXPECT_EQ(d["contact_id"].i64(), customer);
        EXPECT_EQ(d["doc_date"].str(), "2026-03-10");
        EXPECT_EQ(d["due_date"].str(), "2026-04-09");
        // The total is the net plus VAT, rounded to the cent.
        EXPECT_EQ(d["total"].num(), c.total);
        EXPECT_EQ(d["vat"].num(), c.vat);
        EXPECT_EQ(d["paid"].num(), 0);
        EXPECT_EQ(d["status"].str(), "Open");
        EXPECT_EQ(d["memo"].str(), c.memo);  // the document keeps the memo as typed
        // created_at comes from the fixture's pinned clock.
        EXPECT_EQ(d["created_at"].str(), PINNED_NOW);

        auto journal_id = d["journal_id"].i64();
        auto e = entry(journal_id);
        EXPECT_EQ(e["entry_date"].str(), "2026-03-10");
        // An empty memo gives the entry the document type's name.
        EXPECT_EQ(e["memo"].str(), c.entry_memo);
        EXPECT_EQ(e["reference"].str(), number);
        EXPECT_EQ(e["source"].str(), is_invoice ? "Sale" : "Bill");
        EXPECT_EQ(e["contact_id"].i64(), customer);
        EXPECT_EQ(e["created_by"].str(), "akello");
        EXPECT_EQ(lines(journal_id), c.lines);
    }
}

TEST_F(Documents, AFailedPostingStoresNoDocument) {
    auto before = books();
    // Account 424242 does not exist, so the posting fails with a database error and no document is
    // kept.
    EXPECT_THROW(core::create_invoice("2026-03-10", std::nullopt, 100, 424242), core::DbError);
    EXPECT_THROW(core::create_bill("2026-03-10", std::nullopt, 100, 424242, 18), core::DbError);
    // A zero amount is refused by the posting itself.
    EXPECT_EQ(error_of([] { invoice(0); }), "Entry has no amounts.");
    EXPECT_EQ(books(), before);
}

TEST_F(Documents, MissingControlAccountFailsBeforePosting) {
    auto customer = core::add_contact("Mukwano Traders");
    auto inv = invoice(500, 90, "2026-03-01", customer, "INV-0001");
    auto bill = core::create_bill("2026-03-01", std::nullopt, 800, id_of("5300"));
    struct Case {
        // Each case renames the account so that its code is missing, checks the refusal, and
        // restores the name.
        const char* code;  // taken out of the chart for the case
        std::function<void()> run;
    } cases[] = {
        {"1100", [] { invoice(500); }},
        {"2100", [] { invoice(500, 90); }},
        {"2000", [] { core::create_bill("2026-03-02", std::nullopt, 800, id_of("5300")); }},
        {"2100", [] { core::create_bill("2026-03-02", std::nullopt, 100, id_of("5300"), 18); }},
        {"1100", [&] { core::pay_document(inv, 100, id_of("1000"), "2026-03-05"); }},
        {"2000", [&] { core::pay_document(bill, 100, id_of("1000"), "2026-03-05"); }},
    };
    for (const Case& c : cases) {
        core::ex("UPDATE accounts SET code = 'x' || code WHERE code = ?", {c.code});
        auto before = books();
        // Each kind of call checks its control accounts before writing anything.
        EXPECT_EQ(error_of(c.run),
                  std::string("The chart of accounts has no account with code ") + c.code + ".");
        EXPECT_EQ(books(), before) << c.code;
        core::ex("UPDATE accounts SET code = ? WHERE code = 'x' || ?", {c.code, c.code});
    }
    // An invoice without VAT has no need of the VAT account.
    core::ex("UPDATE accounts SET code = 'x2100' WHERE code = '2100'");
    // Receivables and income are still found, so the entry has two lines.
    EXPECT_EQ(lines(doc(invoice(500))["journal_id"].i64()).size(), 2u);
}

TEST_F(Documents, RefusalsLeaveTheBooksUnchanged) {
    auto customer = core::add_contact("Mukwano Traders");
    auto inv = invoice(500, 90, "2026-03-01", customer, "INV-0001");
    // 590 owed less 200 paid leaves 390.
    core::pay_document(inv, 200, id_of("1000"), "2026-03-02");
    auto bill = core::create_bill("2026-03-01", std::nullopt, 800, id_of("5300"));
    // The bill is paid in full, so its balance is zero.
    core::pay_document(bill, 800, id_of("1000"), "2026-03-02");
    auto quote = core::create_quote("2026-03-01", customer, 100);
    auto converted = core::create_quote("2026-03-01", customer, 100);
    // This quotation is now converted and can be neither paid nor converted again.
    core::convert_quote(converted, id_of("4010"));
    auto cash = id_of("1000");

    // The 390.006 case shows 390.01 and is still above 390. The DBL_MAX bill has a net and VAT
    // that are each finite, yet the pair is refused as an invalid amount. Converting an invoice is
    // refused as a quote not found.
    struct Case {
        const char* message;
        std::function<void()> run;
    } cases[] = {
        {"Document not found.", [&] { core::pay_document(9999, 10, cash, "2026-03-05"); }},
        {"Payments apply to invoices and bills only.",
         [&] { core::pay_document(quote, 10, cash, "2026-03-05"); }},
        {"Payments apply to invoices and bills only.",
         [&] { core::pay_document(converted, 10, cash, "2026-03-05"); }},
        {"Payment (UGX 391) exceeds the balance owed (UGX 390).",
         [&] { core::pay_document(inv, 391, cash, "2026-03-05"); }},
        {"Payment (UGX 390.01) exceeds the balance owed (UGX 390).",
         [&] { core::pay_document(inv, 390.006, cash, "2026-03-05"); }},
        {"Payment (UGX 1) exceeds the balance owed (UGX 0).",
         [&] { core::pay_document(bill, 1, cash, "2026-03-05"); }},
        {"The payment amount is not a valid number.",
         [&] { core::pay_document(inv, NaN, cash, "2026-03-05"); }},
        {"The payment amount is not a valid number.",
         [&] { core::pay_document(inv, Inf, cash, "2026-03-05"); }},
        {"The payment amount is not a valid number.",
         [&] { core::pay_document(inv, -Inf, cash, "2026-03-05"); }},
        {"This quotation was already converted.", [&] { core::convert_quote(converted, id_of("4010")); }},
        {"Quote not found", [&] { core::convert_quote(9999, id_of("4010")); }},
        {"Quote not found", [&] { core::convert_quote(inv, id_of("4010")); }},
        {"The amount is not a valid number.", [] { invoice(NaN); }},
        {"The VAT is not a valid number.", [] { invoice(100, Inf); }},
        {"The amount is not a valid number.",
         [] { core::create_bill("2026-03-05", std::nullopt, DBL_MAX, id_of("5300"), DBL_MAX); }},
        {"The amount is not a valid number.", [] { core::create_quote("2026-03-05", std::nullopt, NaN); }},
        {"Contact not found.", [] { invoice(100, 0, "2026-03-05", 9999); }},
        {"Contact not found.", [] { core::create_bill("2026-03-05", 9999, 100, id_of("5300")); }},
        {"Contact not found.", [] { core::create_quote("2026-03-05", 9999, 100); }},
    };
    for (const Case& c : cases) {
        auto before = books();
        EXPECT_EQ(error_of(c.run), c.message);
        EXPECT_EQ(books(), before) << c.message;
    }
}

// The entry, the document and (for an invoice) its queue row commit together: a document that cannot
// be stored leaves no entry behind.
TEST_F(Documents, AnEntryAndItsDocumentCommitTogether) {
    // Installs a trigger that fails any insert into documents with "no room". It lasts until the
    // books are reopened.
    testsupport::refuse("no_docs", "BEFORE INSERT ON documents", "", "no room");
    auto before = books();
    // The entry is written before the document, so the refusal must take the entry with it.
    EXPECT_EQ(error_of([] { invoice(500, 90); }), "no room");
    EXPECT_EQ(error_of([] { core::create_bill("2026-03-10", std::nullopt, 800, id_of("5300"), 144); }),
              "no room");
    // Reopening drops the trigger and shows that nothing reached the file.
    restart();
    EXPECT_EQ(books(), before);
}

TEST_F(Quotes, PostNothingUntilConverted) {
    auto customer = core::add_contact("Mukwano Traders");
    // Set to 7 so the conversion can be seen taking the invoice counter.
    core::set_setting("next_invoice_no", "7");
    // Arguments: date, contact, net, VAT, number, memo, due date.
    auto quote = core::create_quote("2026-01-10", customer, 500, 90, "Q-12", "Sunflower cake", "2026-02-10");
    auto d = doc(quote);
    EXPECT_EQ(d["doctype"].str(), "Quote");
    EXPECT_EQ(d["number"].str(), "Q-12");
    EXPECT_EQ(d["doc_date"].str(), "2026-01-10");
    EXPECT_EQ(d["due_date"].str(), "2026-02-10");
    EXPECT_EQ(d["total"].num(), 590);
    EXPECT_EQ(d["vat"].num(), 90);
    EXPECT_EQ(d["status"].str(), "Open");
    // A quotation posts no entry and queues nothing.
    EXPECT_TRUE(d["journal_id"].is_null());
    EXPECT_EQ(d["created_at"].str(), PINNED_NOW);
    EXPECT_EQ(count("journal"), 0);
    EXPECT_EQ(count("efris_queue"), 0);

    // No date is given, so the invoice takes the pinned day.
    auto inv = core::convert_quote(quote, id_of("4010"), "akello");
    EXPECT_EQ(doc(quote)["status"].str(), "Converted");
    EXPECT_EQ(core::get_setting("next_invoice_no", ""), "8");
    d = doc(inv);
    EXPECT_EQ(d["doctype"].str(), "Invoice");
    EXPECT_EQ(d["number"].str(), "INV-0007");
    EXPECT_EQ(d["doc_date"].str(), "2026-03-15");  // the day of conversion
    // The quotation's due date is not carried over.
    EXPECT_EQ(d["due_date"].str(), "");
    EXPECT_EQ(d["contact_id"].i64(), customer);
    EXPECT_EQ(d["total"].num(), 590);
    EXPECT_EQ(d["vat"].num(), 90);
    EXPECT_EQ(d["memo"].str(), "Sunflower cake");
    EXPECT_EQ(d["status"].str(), "Open");
    auto e = entry(d["journal_id"].i64());
    EXPECT_EQ(e["entry_date"].str(), "2026-03-15");
    EXPECT_EQ(e["reference"].str(), "INV-0007");
    EXPECT_EQ(e["created_by"].str(), "akello");
    // The conversion posts the same shape of entry as a direct invoice, and keeps the memo.
    EXPECT_EQ(lines(d["journal_id"].i64()), (std::vector<Line>{{"1100", 590, 0, "Sunflower cake"},
                                                               {"4010", 0, 500, "Sunflower cake"},
                                                               {"2100", 0, 90, "VAT"}}));
    EXPECT_EQ(count("efris_queue WHERE doc_id = " + std::to_string(inv)), 1);

    // The net is rounded: 0.3 - 0.2 is not 0.1 in binary.
    auto small = core::convert_quote(core::create_quote("2026-03-01", std::nullopt, 0.1, 0.2), id_of("4010"));
    // In Line, element 2 is the credit, so this is the income line's net of exactly 0.1.
    EXPECT_EQ(std::get<2>(lines(doc(small)["journal_id"].i64())[1]), 0.1);
}

// A conversion is the number, the invoice and the quotation's status together: a failure anywhere, the
// last step included, leaves the quotation open and the number free.
TEST_F(Quotes, AFailedConversionLeavesNothing) {
    auto quote = core::create_quote("2026-03-01", std::nullopt, 100);
    auto before = books();
    // A missing account fails at posting.
    EXPECT_THROW(core::convert_quote(quote, 424242), core::DbError);
    // The status update is the last step of a conversion, so this makes it fail after the number,
    // the invoice and the entry.
    testsupport::refuse("refuse_status", "BEFORE UPDATE OF status ON documents", "", "status refused");
    EXPECT_EQ(error_of([&] { core::convert_quote(quote, id_of("4010")); }), "status refused");
    restart();  // the refusal was of the moment: the trigger goes with it
    EXPECT_EQ(books(), before);

    // The number was never kept, so the first real conversion gets INV-0001.
    EXPECT_EQ(doc(core::convert_quote(quote, id_of("4010")))["number"].str(), "INV-0001");
}

// The invoice belongs in the month the sale was made, which may be before the conversion; a date that is
// not one is refused with the quotation still open and the number free.
TEST_F(Quotes, TheInvoiceIsDatedAsAsked) {
    auto quote = core::create_quote("2026-02-26", std::nullopt, 500, 90);
    auto before = books();
    // Wrong order, an impossible day and plain text are all refused.
    for (const char* bad : {"26/02/2026", "2026-02-30", "soon"})
        EXPECT_EQ(error_of([&] { core::convert_quote(quote, id_of("4010"), "", bad); }),
                  "Enter the date as YYYY-MM-DD.")
            << bad;
    EXPECT_EQ(books(), before);

    auto inv = core::convert_quote(quote, id_of("4010"), "akello", "2026-02-26");
    auto d = doc(inv);
    EXPECT_EQ(d["doc_date"].str(), "2026-02-26");
    EXPECT_EQ(d["number"].str(), "INV-0001");
    EXPECT_EQ(entry(d["journal_id"].i64())["entry_date"].str(), "2026-02-26");
    // A backdated invoice's income falls in the month of its date, not the month of conversion.
    EXPECT_EQ(core::income_statement("2026-02-01", "2026-02-28").total_income, 500);
    EXPECT_EQ(core::income_statement("2026-03-01", "2026-03-31").total_income, 0);  // pinned today is March
}

TEST_F(Payments, InvoiceAndBillPaymentsPostTheCashSide) {
    auto customer = core::add_contact("Mukwano Traders");
    // The counter is absent, so this gives INV-0001.
    auto inv = invoice(500, 90, "2026-03-01", customer, core::next_invoice_number());

    // Arguments: document, amount, cash account, date, user. It returns the new paid total.
    EXPECT_EQ(core::pay_document(inv, 200, id_of("1010"), "2026-03-20", "okot"), 200);
    EXPECT_EQ(doc(inv)["paid"].num(), 200);
    EXPECT_EQ(doc(inv)["status"].str(), "Part");
    auto e = entry(last_entry());
    EXPECT_EQ(e["entry_date"].str(), "2026-03-20");
    // The entry memo names the document's number, and the entry has no reference of its own.
    EXPECT_EQ(e["memo"].str(), "Payment for INV-0001");
    EXPECT_EQ(e["source"].str(), "Payment");
    EXPECT_EQ(e["reference"].str(), "");
    EXPECT_EQ(e["contact_id"].i64(), customer);
    EXPECT_EQ(e["created_by"].str(), "okot");
    // Paying an invoice debits the chosen cash account and credits receivables.
    EXPECT_EQ(lines(last_entry()), (std::vector<Line>{{"1010", 200, 0, "Payment received"},
                                                      {"1100", 0, 200, "Payment received"}}));

    // 200 + 390 = 590 paid, which covers the total.
    EXPECT_EQ(core::pay_document(inv, 390, id_of("1010"), "2026-03-25"), 590);
    EXPECT_EQ(doc(inv)["status"].str(), "Paid");
    // Nothing is left receivable once the invoice is paid.
    EXPECT_EQ(
        (*core::q1("SELECT sum(debit - credit) FROM journal_lines WHERE account_id = ?", {id_of("1100")}))[0]
            .num(),
        0);

    auto bill = core::create_bill("2026-03-02", std::nullopt, 800, id_of("5300"));
    EXPECT_EQ(core::pay_document(bill, 300, id_of("1000"), "2026-03-21"), 300);
    EXPECT_EQ(doc(bill)["status"].str(), "Part");
    e = entry(last_entry());
    EXPECT_EQ(e["memo"].str(), "Payment for Bill");  // a bill without a number
    EXPECT_TRUE(e["contact_id"].is_null());
    // Paying a bill debits payables and credits the cash account.
    EXPECT_EQ(lines(last_entry()),
              (std::vector<Line>{{"2000", 300, 0, "Bill payment"}, {"1000", 0, 300, "Bill payment"}}));
}

TEST_F(Payments, PaidTotalAndStatusAtTheEdges) {
    struct Case {
        double total;
        std::vector<double> payments;
        double paid;
        const char* status;
        std::optional<double> stored_total = std::nullopt;  // a total written unrounded by other means
    } cases[] = {
        {590, {200, 390}, 590, "Paid"},     {100, {100.004}, 100, "Paid"},  // over by 0.004 is accepted
        {100, {99.996}, 100, "Paid"},                                       // 0.004 left owing counts as paid
        {100, {99.99}, 99.99, "Part"},      {100, {60, 40.004}, 100, "Paid"},
        {100, {0.1, 0.2}, 0.3, "Part"},  // the paid total is rounded, not 0.30000000000000004
        {100, {100}, 100, "Paid", 100.004},
    };
    for (const Case& c : cases) {
        auto id = invoice(c.total);
        // Writes the unrounded total past the posting code.
        if (c.stored_total) core::ex("UPDATE documents SET total = ? WHERE id = ?", {*c.stored_total, id});
        double returned = 0;
        for (double amount : c.payments)
            returned = core::pay_document(id, amount, id_of("1000"), "2026-03-20");
        // The last value returned is the paid total after all payments.
        EXPECT_EQ(returned, c.paid) << c.total << " " << c.payments.back();
        EXPECT_EQ(doc(id)["paid"].num(), c.paid);
        EXPECT_EQ(doc(id)["status"].str(), c.status) << c.total << " " << c.payments.back();
    }
}

TEST_F(Payments, AFailureAfterPostingRollsBackWhole) {
    auto inv = invoice(590);
    // The payment's entry is written before the paid total is updated, so this refusal tests
    // rolling it back.
    testsupport::refuse("lock_paid", "BEFORE UPDATE OF paid ON documents", "", "locked");
    auto before = books();
    EXPECT_EQ(error_of([&] { core::pay_document(inv, 100, id_of("1000"), "2026-03-20"); }), "locked");
    EXPECT_EQ(books(), before);
    // Removes the trigger so the next failures come from elsewhere.
    testsupport::allow("lock_paid");

    // A missing cash account fails at posting.
    EXPECT_THROW(core::pay_document(inv, 100, 424242, "2026-03-20"), core::DbError);
    EXPECT_EQ(books(), before);
    // A valid payment still goes through, so the failed attempts left the invoice as it was.
    EXPECT_EQ(core::pay_document(inv, 100, id_of("1000"), "2026-03-20"), 100);
}

TEST_F(Documents, OpenDocumentsListsAllButVoidNewestFirst) {
    auto customer = core::add_contact("Mukwano Traders");
    invoice(100, 0, "2026-03-01", customer, "A");
    invoice(100, 0, "2026-03-10", std::nullopt, "B");
    invoice(100, 0, "2026-03-01", customer, "C");  // same day as A, entered later
    auto paid = core::create_invoice("2026-02-20", customer, 500, id_of("4010"), 90, "2026-03-20", "D",
                                     "Beans", "akello");
    // Paid in full. It is still listed, being only paid and not void.
    core::pay_document(paid, 590, id_of("1000"), "2026-03-01");
    auto voided = invoice(100, 0, "2026-03-12");
    // Voided directly in the table.
    core::ex("UPDATE documents SET status = 'Void' WHERE id = ?", {voided});
    auto bill = core::create_bill("2026-03-11", std::nullopt, 800, id_of("5300"));
    auto quote = core::create_quote("2026-03-13", customer, 100);
    core::convert_quote(quote, id_of("4010"));  // its invoice is dated today, 2026-03-15

    std::vector<std::pair<std::string, std::string>> got;  // number, contact name
    for (const auto& d : core::open_documents("Invoice")) got.emplace_back(d.number, d.contact_name);
    // Newest date first, and within a day the later entry first (C above A). The void invoice is
    // left out, and the paid one is kept. An invoice with no contact has an empty name.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"INV-0001", "Mukwano Traders"},
                                                                     {"B", ""},
                                                                     {"C", "Mukwano Traders"},
                                                                     {"A", "Mukwano Traders"},
                                                                     {"D", "Mukwano Traders"}}));
    ASSERT_EQ(core::open_documents("Bill").size(), 1u);
    EXPECT_EQ(core::open_documents("Bill")[0].id, bill);
    ASSERT_EQ(core::open_documents("Quote").size(), 1u);
    // The quotation list keeps converted quotations.
    EXPECT_EQ(core::open_documents("Quote")[0].status, "Converted");
    // A type with no documents gives an empty list.
    EXPECT_TRUE(core::open_documents("Receipt").empty());

    // The last listed is the oldest one, the paid invoice.
    core::Document d = core::open_documents("Invoice").back();
    EXPECT_EQ(d.id, paid);
    EXPECT_EQ(d.doctype, "Invoice");
    EXPECT_EQ(d.contact_id, customer);
    EXPECT_EQ(d.doc_date, "2026-02-20");
    EXPECT_EQ(d.due_date, "2026-03-20");
    EXPECT_EQ(d.total, 590);
    EXPECT_EQ(d.vat, 90);
    EXPECT_EQ(d.paid, 590);
    EXPECT_EQ(d.status, "Paid");
    EXPECT_EQ(d.memo, "Beans");
    EXPECT_EQ(d.journal_id, doc(paid)["journal_id"].i64());
    EXPECT_EQ(d.created_at, PINNED_NOW);
    // The walk-in invoice has no contact id.
    EXPECT_EQ(core::open_documents("Invoice")[1].contact_id, std::nullopt);
}

TEST_F(EfrisQueue, EachNewInvoiceIsQueuedAsACopy) {
    struct Case {
        std::optional<std::pair<const char*, const char*>> contact;  // name, TIN
        const char* number;
        double net, vat;
        const char* buyer;
        const char* buyer_tin;
        // A missing or blank contact name is queued as "Walk-in" with an empty TIN. In the last
        // case the total rounds to 0.3, and 0.3 − 0.2 is 0.0999…98 in binary, so the queue holds
        // the net as 0.1.
        double queued_net, total;
    } cases[] = {
        {{{"Mukwano Traders", "1000123456"}}, "INV-0001", 500, 90, "Mukwano Traders", "1000123456", 500, 590},
        {std::nullopt, "", 1000, 0, "Walk-in", "", 1000, 1000},
        {{{"   ", ""}}, "INV-0002", 250, 0, "Walk-in", "", 250, 250},  // the name is stored empty
        {std::nullopt, "INV-0003", 0.1, 0.2, "Walk-in", "", 0.1,
         0.3},  // net rounded, not 0.09999999999999998
    };
    for (const Case& c : cases) {
        std::optional<std::int64_t> contact;
        // Arguments: name, kind, phone, email, TIN.
        if (c.contact) contact = core::add_contact(c.contact->first, "Customer", "", "", c.contact->second);
        auto id = invoice(c.net, c.vat, "2026-03-09", contact, c.number);
        auto rows = core::q("SELECT * FROM efris_queue WHERE doc_id = ?", {id});
        // Each invoice is queued exactly once.
        ASSERT_EQ(rows.size(), 1u) << c.number;
        const auto& r = rows[0];
        EXPECT_EQ(r["invoice_no"].str(), c.number);
        EXPECT_EQ(r["doc_date"].str(), "2026-03-09");
        EXPECT_EQ(r["buyer"].str(), c.buyer);
        EXPECT_EQ(r["buyer_tin"].str(), c.buyer_tin);
        EXPECT_EQ(r["net"].num(), c.queued_net) << c.number;
        EXPECT_EQ(r["vat"].num(), c.vat);
        EXPECT_EQ(r["total"].num(), c.total);
        // A new row is pending and has no fiscal number or verification code yet.
        EXPECT_EQ(r["status"].str(), "Pending");
        EXPECT_TRUE(r["fiscal_no"].is_null());
        EXPECT_TRUE(r["verification_code"].is_null());
        EXPECT_EQ(r["created_at"].str(), PINNED_NOW);
    }

    auto bill = core::create_bill("2026-03-09", std::nullopt, 800, id_of("5300"));
    auto quote = core::create_quote("2026-03-09", std::nullopt, 100);
    auto queued = count("efris_queue");
    // Bills, quotations and unknown ids return nothing and queue nothing.
    EXPECT_EQ(core::efris_enqueue(bill), std::nullopt);
    EXPECT_EQ(core::efris_enqueue(quote), std::nullopt);
    EXPECT_EQ(core::efris_enqueue(9999), std::nullopt);
    EXPECT_EQ(count("efris_queue"), queued);
}

TEST_F(EfrisQueue, AQueueingFailureLeavesTheInvoiceStanding) {
    // Every insert into the queue fails with "down".
    testsupport::refuse("efris_down", "BEFORE INSERT ON efris_queue", "", "down");
    // The invoice is still saved even though it could not be queued.
    auto id = invoice(500, 90);
    // Reopening shows the invoice and its entry were committed, with no queue row.
    restart();
    EXPECT_EQ(doc(id)["status"].str(), "Open");
    EXPECT_EQ(count("journal"), 1);
    EXPECT_EQ(count("efris_queue"), 0);
}

// When the database gives up the whole transaction while queueing, the invoice went with it: the
// failure is reported, not ignored, and nothing is left.
TEST_F(EfrisQueue, ALostTransactionWhileQueueingStoresNoInvoice) {
    SKIP_ON_SERVER("no trigger can end the transaction it runs in, as SQLite's RAISE(ROLLBACK) does");
    auto before = books();
    // RAISE(ROLLBACK) ends the whole transaction, not just the one insert, so the invoice's writes
    // are lost too.
    core::ex(
        "CREATE TRIGGER efris_lost BEFORE INSERT ON efris_queue BEGIN SELECT RAISE(ROLLBACK, 'lost'); END");
    // The lost transaction is reported to the user, not taken for a queueing failure.
    EXPECT_EQ(error_of([] { invoice(500, 90); }),
              "The change was not saved: the database cancelled it. Please try again.");
    restart();
    EXPECT_EQ(books(), before);
}

}  // namespace

namespace {

using DocumentSearch = DocumentsBase;

// Five invoices of two customers, one of each standing; the clock reads 2026-03-15.
TEST_F(DocumentSearch, FiltersByStatusContactDateAndText) {
    const auto akello = core::add_contact("Akello Mills"), okot = core::add_contact("Okot Farm Supplies");
    const core::SignedInUser admin{"admin", "Administrator", "Admin"};
    const auto cash = id_of("1000");
    // Due by the default terms on 2026-02-09: overdue.
    core::create_invoice("2026-01-10", akello, 100, id_of("4010"), 0, "", "INV-A1", "50% deposit");
    // 100,000 of 250,000 is paid, so its status is Part.
    const auto a2 = core::create_invoice("2026-03-10", akello, 250000, id_of("4010"), 0, "", "INV-A2",
                                         "Maize_bags");
    core::pay_document(a2, 100000, cash, "2026-03-11");
    // B1 is paid in full.
    const auto b1 = core::create_invoice("2026-02-01", okot, 200, id_of("4010"), 0, "2026-03-01", "INV-B1",
                                         "O'Brien's order");
    core::pay_document(b1, 200, cash, "2026-03-02");
    const auto b2 = core::create_invoice("2026-01-05", okot, 300, id_of("4010"), 0, "", "INV-B2", "Wrong");
    // B2 is voided.
    core::void_document(b2, "Raised twice", admin);
    // Its own due date is later than the default terms would make it: not overdue.
    core::create_invoice("2026-01-01", okot, 400, id_of("4010"), 0, "2026-03-30", "INV-B3", "Long terms");

    struct Case {
        const char* what;
        core::DocumentFilter filter;
        std::vector<std::string> numbers;
    } cases[] = {
        {"everything", {}, {"INV-A2", "INV-B1", "INV-A1", "INV-B2", "INV-B3"}},
        {"open", {.status = "Open"}, {"INV-A2", "INV-A1", "INV-B3"}},
        {"overdue", {.status = "Overdue"}, {"INV-A1"}},
        {"part-paid", {.status = "Part"}, {"INV-A2"}},
        {"paid", {.status = "Paid"}, {"INV-B1"}},
        {"void", {.status = "Void"}, {"INV-B2"}},
        {"customer", {.contact_id = okot}, {"INV-B1", "INV-B2", "INV-B3"}},
        {"overdue of a customer with none", {.status = "Overdue", .contact_id = okot}, {}},
        {"dates", {.from = "2026-01-06", .to = "2026-02-01"}, {"INV-B1", "INV-A1"}},
        {"number without case", {.text = "inv-a1"}, {"INV-A1"}},
        {"percent as typed", {.text = "%"}, {"INV-A1"}},
        {"underscore as typed", {.text = "_"}, {"INV-A2"}},
        {"quote as typed", {.text = "'"}, {"INV-B1"}},
        {"amount with commas", {.text = "250,000"}, {"INV-A2"}},
        {"amount with decimals", {.text = "250000.00"}, {"INV-A2"}},
        {"nothing matches", {.text = "x' OR '1'='1"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& d : core::find_documents("Invoice", c.filter)) got.push_back(d.number);
        EXPECT_EQ(got, c.numbers) << c.what;
    }
    // A date not written as YYYY-MM-DD is refused.
    EXPECT_THROW(core::find_documents("Invoice", {.from = "15/03/2026"}), core::Error);
}

TEST_F(DocumentSearch, OverdueIsPastTheDueDateWithSomethingOwed) {
    struct Case {
        const char *date, *due;
        double total, paid, credited;
        const char* status;
        bool overdue;
    } cases[] = {
        {"2026-02-13", "", 100, 0, 0, "Open", false},  // due today by the default terms
        {"2026-02-12", "", 100, 0, 0, "Open", true},
        {"2026-01-01", "2026-03-16", 100, 0, 0, "Open", false},
        {"2026-01-01", "", 100, 60, 0, "Part", true},
        {"2026-01-01", "", 100, 60, 40, "Part", false},
        {"2026-01-01", "", 100, 0, 0, "Void", false},
        {"2026-01-01", "", 100, 100, 0, "Paid", false},
    };
    for (const Case& c : cases) {
        // The document is built in memory only. is_overdue is given the day to check against.
        core::Document d;
        d.doc_date = c.date;
        d.due_date = c.due;
        d.total = c.total;
        d.paid = c.paid;
        d.credited = c.credited;
        d.status = c.status;
        EXPECT_EQ(core::is_overdue(d, "2026-03-15"), c.overdue) << c.date << " " << c.status;
    }
}

}  // namespace
