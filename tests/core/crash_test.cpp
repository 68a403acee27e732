// A child process works on a real book file and is killed at a random moment, many times; after each
// kill the books must still make sense: balanced entries, every document with its entry and the other
// way round, every invoice queued, every foreign-currency entry with its currency, an import either
// wholly there or not at all, and nothing doubled by doing an interrupted import again.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/document_lines.h"
#include "core/monthly.h"
#include "tests/support/book_fixture.h"
#include "tests/support/kill_child.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BookTest;
using testsupport::ChildEnd;
using testsupport::run_child;

constexpr double USD_RATE = 3700;

std::int64_t num(const std::string& sql, const core::Params& params = {}) {
    return (*core::q1(sql, params))[0].i64();
}

// Ids (of entries, documents, ...) that a query finds, as text for a failure message; empty when none.
std::string ids(const std::string& sql) {
    std::string out;
    for (const core::Row& r : core::q(sql)) out += r[0].str() + " ";
    return out;
}

// What holds after any kill, whatever was being done.
void check_books() {
    EXPECT_EQ(
        ids("SELECT j.id FROM journal j LEFT JOIN journal_lines l ON l.journal_id = j.id GROUP BY j.id "
            "HAVING count(l.id) < 2 OR abs(round(total(l.debit), 2) - round(total(l.credit), 2)) > 0.005"),
        "")
        << "entries that do not balance or have no lines";
    EXPECT_EQ(ids("SELECT j.id FROM journal j WHERE j.source IN ('Sale', 'Bill') "
                  "AND NOT EXISTS (SELECT 1 FROM documents d WHERE d.journal_id = j.id)"),
              "")
        << "invoice or bill entries without their document";
    EXPECT_EQ(ids("SELECT d.id FROM documents d WHERE d.doctype IN ('Invoice', 'Bill') "
                  "AND NOT EXISTS (SELECT 1 FROM journal j WHERE j.id = d.journal_id)"),
              "")
        << "documents without their entry";
    EXPECT_EQ(ids("SELECT d.id FROM documents d WHERE d.doctype = 'Invoice' "
                  "AND (SELECT count(*) FROM efris_queue e WHERE e.doc_id = d.id) != 1"),
              "")
        << "invoices not queued once for EFRIS";
    EXPECT_EQ(
        ids("SELECT j.id FROM journal j WHERE j.source IN ('Income', 'Expense') AND j.memo LIKE '%(USD %' "
            "AND (j.currency IS NOT 'USD' OR j.fx_rate != 3700)"),
        "")
        << "foreign-currency entries without their currency";
    EXPECT_EQ(core::_check_monthly_balances(true), std::nullopt) << "monthly balances that differ from the lines";
}

class KilledMidAction : public BookTest {};

// Everyday work, one action after another: documents, payments, foreign money in and out, quotation
// conversions, stock and a depreciation run. The book carries on from kill to kill.
TEST_F(KilledMidAction, EverydayWorkLeavesNoHalfAction) {
    const std::int64_t customer = core::add_contact("Mukwano Traders");
    const std::int64_t supplier = core::add_contact("Agro Inputs Ltd", "Supplier");
    const std::int64_t sales = id_of("4010"), transport = id_of("5300"), cash = id_of("1000");
    const std::int64_t maize = core::add_item("Maize", "kg", 900, 1500, 1000);
    for (const char* name : {"Tractor", "Mill", "Truck"}) core::add_asset(name, "2020-01-01", 1'200'000, 100);
    const int assets = 3;

    std::mt19937 rng(testsupport::kill_seed());
    const int kills = 60;
    int round = 0;
    for (; round < kills; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() << ", kill " << round);
        auto work = [&, round] {
            for (int i = 0;; ++i) {
                std::string tag = core::strf("r%di%d", round, i);
                auto inv = core::create_invoice("2026-03-01", customer, 1000, sales, 180, "", "N-" + tag,
                                                "inv " + tag);
                core::create_bill("2026-03-01", supplier, 500, transport, 90, "", "B-" + tag, "bill " + tag);
                core::record_income("2026-03-02", 10, sales, cash, "in " + tag, std::nullopt, "", "usd",
                                    USD_RATE);
                core::record_expense("2026-03-02", 4, transport, cash, "out " + tag, std::nullopt, "", "USD",
                                     USD_RATE);
                auto quote =
                    core::create_quote("2026-03-03", customer, 2000, 360, "Q-" + tag, "quote " + tag);
                core::convert_quote(quote, sales);
                core::pay_document(inv, 500, cash, "2026-03-04");
                core::record_stock_move(maize, core::STOCK_SALE, 1, std::nullopt, "sold " + tag,
                                        "2026-03-05");
                core::add_item("Beans " + tag, "kg", 1200, 1800, 10);
                // The month after the last one charged, from 2000-01 on.
                std::string last = (*core::q1("SELECT max(last_dep_period) FROM assets"))[0].str();
                int month =
                    last.empty() ? 0 : (std::stoi(last.substr(0, 4)) - 2000) * 12 + std::stoi(last.substr(5));
                core::run_depreciation(core::strf("%04d-%02d", 2000 + month / 12, month % 12 + 1));
            }
        };
        std::uniform_int_distribution<long> delay(0, 60'000);
        ChildEnd end = run_child(work, delay(rng));
        ASSERT_TRUE(end.killed) << "the child ended by itself with code " << end.exit_code;

        check_books();
        // A conversion is its invoice and the quotation's new status together.
        EXPECT_EQ(
            ids("SELECT q.id FROM documents q WHERE q.doctype = 'Quote' AND (q.status = 'Converted') != "
                "((SELECT count(*) FROM documents i WHERE i.doctype = 'Invoice' AND i.memo = q.memo) = 1)"),
            "")
            << "quotations whose status does not say whether they were converted";
        EXPECT_EQ(
            ids("SELECT memo FROM documents WHERE doctype = 'Invoice' GROUP BY memo HAVING count(*) > 1"), "")
            << "quotations converted twice";
        // A payment is its entry and the document's paid total together.
        EXPECT_EQ(ids("SELECT d.id FROM documents d WHERE d.doctype = 'Invoice' AND abs(d.paid - (SELECT "
                      "total(l.debit) "
                      "FROM journal j JOIN journal_lines l ON l.journal_id = j.id AND l.account_id = " +
                      std::to_string(cash) +
                      " WHERE j.source = 'Payment' AND j.memo = 'Payment for ' || d.number)) > 0.005"),
                  "")
            << "invoices whose paid total differs from their payments";
        // Stock on hand is what the log explains, opening stock included.
        EXPECT_EQ(ids("SELECT i.id FROM items i WHERE abs(i.qty - (SELECT total(CASE WHEN m.kind = 'Sale' "
                      "THEN -m.qty ELSE m.qty END) FROM stock_moves m WHERE m.item_id = i.id)) > 0.0001"),
                  "")
            << "items whose quantity the stock log does not explain";
        EXPECT_EQ(ids("SELECT name FROM items WHERE name LIKE 'Beans %' AND qty != 10"), "")
            << "items without their opening stock";
        // A depreciation run charges every asset for its month, or none.
        EXPECT_EQ(ids(core::strf("SELECT substr(entry_date, 1, 7) FROM journal WHERE source = 'Depreciation' "
                                 "GROUP BY entry_date HAVING count(*) != %d",
                                 assets)),
                  "")
            << "depreciation runs that charged only some assets";
        EXPECT_EQ(
            ids("SELECT a.id FROM assets a WHERE abs(a.accum_dep - (SELECT total(l.debit) FROM journal j "
                "JOIN journal_lines l ON l.journal_id = j.id WHERE j.source = 'Depreciation' "
                "AND j.memo LIKE '% ' || a.name)) > 0.005"),
            "")
            << "assets whose register differs from their depreciation entries";
        if (HasFailure()) break;
    }
    EXPECT_GT(count("documents"), 0) << "the child never got to work";
}

// Voids, each killed anywhere: an entry is void with its reason, who, when and its audit line, or not
// void at all.
TEST_F(KilledMidAction, AVoidIsWholeOrNotAtAll) {
    const std::int64_t sales = id_of("4010"), cash = id_of("1000");
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    std::mt19937 rng(testsupport::kill_seed() + 2);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 2 << ", kill " << round);
        auto work = [&, round] {
            for (int i = 0;; ++i) {
                std::string tag = core::strf("r%di%d", round, i);
                std::int64_t id = core::record_income("2026-03-02", 10, sales, cash, "in " + tag);
                core::void_entry(id, "Typed twice " + tag, user);
            }
        };
        const bool progressed = num("SELECT count(*) FROM journal WHERE voided = 1") > 0;
        const long at = testsupport::kill_delay(rng, 40'000, progressed);
        ChildEnd end = run_child(work, at);
        ASSERT_TRUE(end.killed) << "the child ended by itself with code " << end.exit_code;

        check_books();
        EXPECT_EQ(ids("SELECT id FROM journal WHERE (voided = 1) != (void_reason IS NOT NULL AND voided_by = "
                      "'akello' AND voided_at IS NOT NULL)"),
                  "")
            << "entries void without their reason, or with a reason but not void";
        EXPECT_EQ(num("SELECT count(*) FROM journal WHERE voided = 1"),
                  num("SELECT count(*) FROM audit_log WHERE action = 'Voided entry'"))
            << "voids without their audit line";
        if (HasFailure()) break;
    }
    EXPECT_GT(num("SELECT count(*) FROM journal WHERE voided = 1"), 0) << "the child never voided";
}

// Erasing the activity (keeping the lists) after a few entries, killed anywhere: the entries and their
// monthly balances go together or stay together.
TEST_F(KilledMidAction, AnEraseTakesTheMonthlyBalancesWithTheLines) {
    const std::int64_t sales = id_of("4010"), cash = id_of("1000");
    std::mt19937 rng(testsupport::kill_seed() + 9);
    std::int64_t erased = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 9 << ", kill " << round);
        auto work = [&] {
            for (int i = 0;; ++i) {
                for (int k = 0; k < 3; ++k) core::record_income(k ? "2026-02-10" : "2026-03-02", 10 + k, sales, cash);
                core::erase_data(true, "admin");
            }
        };
        // An erase makes a safety copy of the books first, which takes a while.
        const long at = testsupport::kill_delay(rng, 400'000, erased > 0);
        ChildEnd end = run_child(work, at);
        ASSERT_TRUE(end.killed) << "the child ended by itself with code " << end.exit_code;
        check_books();
        if (HasFailure()) break;
        erased += num("SELECT count(*) FROM audit_log WHERE action = 'Erased data'");
        // Each round starts from some entries, so that an erase has balances to take.
        core::record_income("2026-01-15", 5, sales, cash);
    }
    EXPECT_GT(erased, 0) << "the child never erased";
}

// Invoices paid, their payments reversed and the invoices voided, killed anywhere: each document's paid
// total is what its payments still standing add up to, a void document has its entry void and its EFRIS
// row withdrawn, and every reversal and void has its audit line.
TEST_F(KilledMidAction, AVoidedDocumentOrReversedPaymentIsWholeOrNotAtAll) {
    const std::int64_t sales = id_of("4010"), cash = id_of("1000");
    const std::int64_t customer = core::add_contact("Nakato Traders");
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    std::mt19937 rng(testsupport::kill_seed() + 3);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 3 << ", kill " << round);
        auto work = [&] {
            for (;;) {
                std::int64_t doc = core::create_invoice("2026-03-02", customer, 1000, sales);
                core::pay_document(doc, 400, cash, "2026-03-03");
                core::reverse_payment(core::document_payments(doc).at(0).journal_id, "Bounced", user);
                core::void_document(doc, "Wrong customer", user);
            }
        };
        // Each turn is four commits: long enough a wait that most kills fall past the first void.
        std::uniform_int_distribution<long> delay(0, 200'000);
        ChildEnd end = run_child(work, delay(rng));
        ASSERT_TRUE(end.killed) << "the child ended by itself with code " << end.exit_code;

        check_books();
        EXPECT_EQ(ids("SELECT d.id FROM documents d WHERE d.paid != (SELECT total(l.debit) FROM journal j "
                      "JOIN journal_lines l ON l.journal_id = j.id WHERE j.document_id = d.id AND j.voided = 0)"),
                  "")
            << "documents whose paid total is not what their payments add up to";
        EXPECT_EQ(ids("SELECT d.id FROM documents d JOIN journal j ON j.id = d.journal_id "
                      "JOIN efris_queue e ON e.doc_id = d.id WHERE (d.status = 'Void') != (j.voided = 1) "
                      "OR (d.status = 'Void') != (e.status = 'Withdrawn')"),
                  "")
            << "void documents whose entry or EFRIS row is not, or the other way round";
        EXPECT_EQ(ids("SELECT id FROM journal WHERE voided = 1 AND (void_reason IS NULL OR voided_by IS NOT 'akello')"),
                  "")
            << "entries void without their reason";
        EXPECT_EQ(num("SELECT count(*) FROM documents WHERE status = 'Void'"),
                  num("SELECT count(*) FROM audit_log WHERE action = 'Voided document'"))
            << "voids without their audit line";
        EXPECT_EQ(num("SELECT count(*) FROM journal WHERE voided = 1 AND source = 'Payment'"),
                  num("SELECT count(*) FROM audit_log WHERE action = 'Reversed payment'"))
            << "reversals without their audit line";
        if (HasFailure()) break;
    }
    EXPECT_GT(num("SELECT count(*) FROM documents WHERE status = 'Void'"), 0) << "the child never voided";
}

// Disposals, each killed anywhere: an asset is disposed of with its entry and its audit line, or still
// held with neither.
TEST_F(KilledMidAction, ADisposalIsWholeOrNotAtAll) {
    const std::int64_t cash = id_of("1000"), equipment = id_of("1500");
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    std::mt19937 rng(testsupport::kill_seed() + 3);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 3 << ", kill " << round);
        auto work = [&, round] {
            for (int i = 0;; ++i) {
                std::int64_t id = core::add_asset(core::strf("Pump r%di%d", round, i), "2026-01-05", 900000);
                core::dispose_asset(id, "2026-03-02", 250000, cash, equipment, user);
            }
        };
        const bool progressed = num("SELECT count(*) FROM assets WHERE disposed_on IS NOT NULL") > 0;
        const long at = testsupport::kill_delay(rng, 40'000, progressed);
        ChildEnd end = run_child(work, at);
        ASSERT_TRUE(end.killed) << "the child ended by itself with code " << end.exit_code;

        check_books();
        const std::int64_t disposed = num("SELECT count(*) FROM assets WHERE disposed_on IS NOT NULL");
        EXPECT_EQ(num("SELECT count(*) FROM assets WHERE (active = 0) != (disposed_on IS NOT NULL)"), 0)
            << "assets half disposed of";
        EXPECT_EQ(num("SELECT count(*) FROM journal WHERE source = 'Disposal'"), disposed)
            << "disposals without their entry, or entries without their disposal";
        EXPECT_EQ(num("SELECT count(*) FROM audit_log WHERE action = 'Disposed of asset'"), disposed)
            << "disposals without their audit line";
        if (HasFailure()) break;
    }
    EXPECT_GT(num("SELECT count(*) FROM assets WHERE disposed_on IS NOT NULL"), 0)
        << "the child never disposed";
}

// Milling batches, each killed anywhere: a batch is there with the grain it used and the flour and bran
// it made, or none of it is; the quantities on hand are what the moves say.
TEST_F(KilledMidAction, AProductionBatchIsWholeOrNotAtAll) {
    const std::int64_t maize = core::add_item("Maize", "kg", 900, 0, 0);
    const std::int64_t flour = core::add_item("Maize flour", "kg");
    const std::int64_t bran = core::add_item("Bran", "kg");
    std::mt19937 rng(testsupport::kill_seed() + 4);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 4 << ", kill " << round);
        auto work = [&] {
            for (;;) {
                core::record_stock_move(maize, core::STOCK_PURCHASE, 100, 950.0);
                core::record_production_batch({{maize, 100, {}}}, {{flour, 70, {}}, {bran, 25, {}}});
            }
        };
        const bool progressed = num("SELECT count(*) FROM production_batches") > 0;
        const long at = testsupport::kill_delay(rng, 40'000, progressed);
        ChildEnd end = run_child(work, at);
        ASSERT_TRUE(end.killed) << "the child ended by itself with code " << end.exit_code;

        EXPECT_EQ(ids("SELECT b.id FROM production_batches b WHERE (SELECT count(*) FROM stock_moves m "
                      "WHERE m.batch_id = b.id) != 3 OR abs(b.total_cost - (SELECT total(value) FROM stock_moves m "
                      "WHERE m.batch_id = b.id AND m.kind = 'Production')) > 0.005"),
                  "")
            << "batches without all their moves, or whose outputs do not carry their cost";
        EXPECT_EQ(num("SELECT count(*) FROM stock_moves WHERE batch_id IS NOT NULL "
                      "AND batch_id NOT IN (SELECT id FROM production_batches)"),
                  0)
            << "moves of a batch that is not there";
        EXPECT_EQ(ids("SELECT i.id FROM items i WHERE abs(i.qty - (SELECT total(CASE WHEN m.kind IN ('Sale', "
                      "'Production input') THEN -m.qty ELSE m.qty END) FROM stock_moves m WHERE m.item_id = i.id)) "
                      "> 0.0001"),
                  "")
            << "items whose quantity on hand the moves do not explain";
        if (HasFailure()) break;
    }
    EXPECT_GT(num("SELECT count(*) FROM production_batches"), 0) << "the child never milled";
}

// Itemised bills and invoices, and voids of invoices, each killed anywhere: a document is there with its
// entry, all its lines, the stock moves of its item lines and (an invoice) its EFRIS row, or none of them;
// a void invoice has its goods back; the quantities on hand are what the moves say.
TEST_F(KilledMidAction, AnItemisedInvoiceIsWholeOrNotAtAll) {
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    const std::int64_t flour = core::add_item("Maize flour", "bag", 70000, 95000, 0);
    const std::int64_t bran = core::add_item("Bran", "bag", 12000, 30000, 0);
    const std::int64_t customer = core::add_contact("Nakato Traders");
    auto line = [](std::optional<std::int64_t> item, std::optional<std::int64_t> account, double qty, double price,
                   const char* vat) {
        core::DocumentLine l;
        l.item_id = item;
        l.account_id = account;
        l.qty = qty;
        l.unit_price = price;
        l.vat_code = vat;
        return l;
    };
    const std::int64_t transport = id_of("4020"), carriage = id_of("5300");
    std::mt19937 rng(testsupport::kill_seed() + 5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 5 << ", kill " << round);
        auto work = [&] {
            for (;;) {
                core::create_itemised_bill("2026-03-02", std::nullopt,
                                           {line(flour, {}, 10, 71000, core::VAT_STANDARD),
                                            line(bran, {}, 8, 12500, core::VAT_EXEMPT),
                                            line({}, carriage, 1, 20000, core::VAT_STANDARD)});
                core::create_itemised_invoice("2026-03-03", customer,
                                              {line(flour, {}, 6, 95000, core::VAT_STANDARD),
                                               line(bran, {}, 4, 30000, core::VAT_EXEMPT),
                                               line({}, transport, 1, 50000, core::VAT_STANDARD)},
                                              "", core::next_invoice_number());
                std::int64_t twice = core::create_itemised_invoice(
                    "2026-03-03", customer, {line(flour, {}, 4, 95000, core::VAT_STANDARD)}, "",
                    core::next_invoice_number());
                core::void_document(twice, "Typed twice", user);
            }
        };
        // Each turn is four commits: long enough a wait that many kills fall past the first void.
        std::uniform_int_distribution<long> delay(0, 200'000);
        ChildEnd end = run_child(work, delay(rng));
        ASSERT_TRUE(end.killed) << "the child ended by itself with code " << end.exit_code;

        check_books();
        EXPECT_EQ(ids("SELECT d.id FROM documents d WHERE d.doctype IN ('Invoice', 'Bill') AND ((SELECT count(*) "
                      "FROM document_lines l WHERE l.document_id = d.id) NOT IN (1, 3) OR abs(d.total - (SELECT "
                      "total(l.net + l.vat) FROM document_lines l WHERE l.document_id = d.id)) > 0.005)"),
                  "")
            << "documents without all their lines";
        EXPECT_EQ(ids("SELECT l.id FROM document_lines l WHERE l.item_id IS NOT NULL AND (SELECT count(*) FROM "
                      "stock_moves m JOIN documents d ON d.id = m.document_id WHERE m.document_id = l.document_id "
                      "AND m.item_id = l.item_id AND m.kind IN ('Sale', 'Purchase') AND abs(m.qty - l.qty) < 0.0001 "
                      "AND abs(m.value - l.cost) < 0.005) != 1"),
                  "")
            << "item lines without their stock move";
        EXPECT_EQ(ids("SELECT d.id FROM documents d WHERE d.doctype = 'Invoice' AND (d.status = 'Void') != "
                      "((SELECT count(*) FROM stock_moves m WHERE m.document_id = d.id AND m.kind = 'Return') = "
                      "(SELECT count(*) FROM document_lines l WHERE l.document_id = d.id AND l.item_id IS NOT NULL))"),
                  "")
            << "void invoices without their goods back, or goods back without the void";
        EXPECT_EQ(num("SELECT count(*) FROM document_lines WHERE document_id NOT IN (SELECT id FROM documents)") +
                      num("SELECT count(*) FROM stock_moves WHERE document_id IS NOT NULL AND document_id NOT IN "
                          "(SELECT id FROM documents)"),
                  0)
            << "lines or moves of a document that is not there";
        EXPECT_EQ(ids("SELECT i.id FROM items i WHERE abs(i.qty - (SELECT total(CASE WHEN m.kind = 'Sale' THEN -m.qty "
                      "ELSE m.qty END) FROM stock_moves m WHERE m.item_id = i.id)) > 0.0001"),
                  "")
            << "items whose quantity on hand the moves do not explain";
        if (HasFailure()) break;
    }
    EXPECT_GT(num("SELECT count(*) FROM documents WHERE doctype = 'Invoice' AND status = 'Void'"), 0)
        << "the child never voided an itemised invoice";
}

// Credit notes, each killed anywhere: a note is there with its entry, what it took off its invoice, its
// place in the fiscalisation queue and its audit line, or none of these.
TEST_F(KilledMidAction, ACreditNoteIsWholeOrNotAtAll) {
    const std::int64_t sales = id_of("4010");
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    const std::int64_t customer = core::add_contact("Nakato Traders");
    std::mt19937 rng(testsupport::kill_seed() + 3);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 3 << ", kill " << round);
        auto work = [&] {
            for (;;) {
                std::int64_t inv = core::create_invoice("2026-03-02", customer, 1000, sales, 180);
                core::create_credit_note(inv, "2026-03-03", 400, 72, "Returned", user);
            }
        };
        const bool progressed = num("SELECT count(*) FROM documents WHERE doctype = 'CreditNote'") > 0;
        const long at = testsupport::kill_delay(rng, 40'000, progressed);
        ChildEnd end = run_child(work, at);
        ASSERT_TRUE(end.killed) << "the child ended by itself with code " << end.exit_code;

        check_books();
        EXPECT_EQ(
            ids("SELECT n.id FROM documents n WHERE n.doctype = 'CreditNote' AND NOT EXISTS (SELECT 1 FROM "
                "journal j WHERE j.id = n.journal_id AND j.document_id = n.id AND j.source = 'CreditNote')"),
            "")
            << "notes without their entry";
        EXPECT_EQ(ids("SELECT j.id FROM journal j WHERE j.source = 'CreditNote' "
                      "AND NOT EXISTS (SELECT 1 FROM documents n WHERE n.journal_id = j.id)"),
                  "")
            << "note entries without their note";
        EXPECT_EQ(ids("SELECT i.id FROM documents i WHERE i.doctype = 'Invoice' AND abs(i.credited - (SELECT "
                      "total(n.paid) FROM documents n WHERE n.ref_doc_id = i.id)) > 0.005"),
                  "")
            << "invoices whose credited differs from what their notes took off";
        EXPECT_EQ(ids("SELECT n.id FROM documents n WHERE n.doctype = 'CreditNote' "
                      "AND (SELECT count(*) FROM efris_queue e WHERE e.doc_id = n.id) != 1"),
                  "")
            << "notes not queued once for EFRIS";
        EXPECT_EQ(num("SELECT count(*) FROM documents WHERE doctype = 'CreditNote'"),
                  num("SELECT count(*) FROM audit_log WHERE action = 'Credit note'"))
            << "notes without their audit line";
        if (HasFailure()) break;
    }
    EXPECT_GT(num("SELECT count(*) FROM documents WHERE doctype = 'CreditNote'"), 0)
        << "the child never credited";
}

// One line of a bank statement for each deposit posted for it, so that every row finds its line.
struct ImportFiles {
    fs::path history, chart, statement;
    int rows = 0;
};

// Three imports of one round, big enough that each one writes many rows.
ImportFiles import_files(const fs::path& dir, int round, std::int64_t bank, std::int64_t sales) {
    const int rows = 600;
    ImportFiles f;
    f.rows = rows;
    f.history = dir / core::strf("history-%d.csv", round);
    f.chart = dir / core::strf("chart-%d.csv", round);
    f.statement = dir / core::strf("statement-%d.csv", round);
    std::ofstream h(f.history), c(f.chart), s(f.statement);
    h << "date,kind,amount,account_code,cash_code,memo\r\n";
    c << "code,name,type,subtype\r\n";
    s << "date,description,amount\r\n";
    core::tx([&] {
        for (int k = 0; k < rows; ++k) {
            h << core::strf("2026-01-15,%s,%d,%s,1000,h%d-%d\r\n", k % 2 ? "income" : "expense", 1000 + k,
                            k % 2 ? "4010" : "5300", round, k);
            c << core::strf("C%d-%d,Imported %d,Expense,Operating Expense\r\n", round, k, k);
            // Amounts no other round uses, so a row can only match its own deposit.
            double amount = 100000.0 * (round + 1) + k;
            core::record_income("2026-02-01", amount, sales, bank, core::strf("s%d-%d", round, k));
            s << core::strf("2026-02-02,Deposit,%.2f\r\n", amount);
        }
    });
    return f;
}

// The history, the chart and a bank statement imported in turn, killed anywhere in them.
TEST_F(KilledMidAction, AnInterruptedImportStoresNothingAndCanBeRepeated) {
    const std::int64_t bank = id_of("1010"), sales = id_of("4010");
    std::mt19937 rng(testsupport::kill_seed() + 1);
    const int kills = 16;
    double full_run = 0;  // how long the three imports take when nothing stops them
    for (int round = 0; round <= kills; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 1 << ", round " << round);
        ImportFiles f = import_files(dir(), round, bank, sales);
        auto work = [&] {
            core::import_transactions_csv(f.history.string());
            core::import_accounts_csv(f.chart.string());
            core::import_bank_statement(bank, f.statement.string());
        };
        std::optional<long> delay;
        if (round > 0)
            delay = std::uniform_int_distribution<long>(0, static_cast<long>(full_run * 1.1e6))(rng);
        ChildEnd end = run_child(work, delay);
        if (round == 0) {
            ASSERT_EQ(end.exit_code, 0);
            full_run = end.seconds;
        } else {
            ASSERT_TRUE(end.killed || end.exit_code == 0) << "the child failed with code " << end.exit_code;
        }

        check_books();
        const std::string r = std::to_string(round);
        auto posted = [&] { return num("SELECT count(*) FROM journal WHERE memo LIKE ?", {"h" + r + "-%"}); };
        auto added = [&] { return num("SELECT count(*) FROM accounts WHERE code LIKE ?", {"C" + r + "-%"}); };
        auto ticked = [&] {
            return num(
                "SELECT count(*) FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
                "WHERE j.memo LIKE ? AND l.account_id = ? AND l.reconciled = 1",
                {"s" + r + "-%", bank});
        };
        EXPECT_TRUE(posted() == 0 || posted() == f.rows) << posted() << " history rows posted";
        EXPECT_TRUE(added() == 0 || added() == f.rows) << added() << " accounts added";
        EXPECT_TRUE(ticked() == 0 || ticked() == f.rows) << ticked() << " statement lines ticked";

        // The user imports again what did not get in; nothing ends up there twice.
        if (posted() < f.rows) core::import_transactions_csv(f.history.string());
        if (added() < f.rows) core::import_accounts_csv(f.chart.string());
        if (ticked() < f.rows) core::import_bank_statement(bank, f.statement.string());
        EXPECT_EQ(posted(), f.rows);
        EXPECT_EQ(added(), f.rows);
        EXPECT_EQ(ticked(), f.rows);
        if (HasFailure()) break;
    }
}

// A statement of one round: one row for each deposit posted for it, and as many payments that the books
// do not have yet, each with a fee and a tax.
core::StatementRead statement_of_round(int round, int rows, std::int64_t bank, std::int64_t sales) {
    core::StatementRead read;
    core::tx([&] {
        for (int k = 0; k < rows; ++k) {
            double amount = 100000.0 * (round + 1) + k;
            core::record_income("2026-02-01", amount, sales, bank, core::strf("m%d-%d", round, k));
            core::BankRow in;
            in.date = "2026-02-02";
            in.amount = amount;
            in.description = core::strf("Deposit %d-%d", round, k);
            in.reference = core::strf("IN%d-%d", round, k);
            core::BankRow out;
            out.date = "2026-02-03";
            out.amount = -(1000.0 + k);
            out.fee = 100;
            out.tax = 5;
            out.description = core::strf("Payment %d-%d", round, k);
            out.reference = core::strf("OUT%d-%d", round, k);
            read.rows.push_back(in);
            read.rows.push_back(out);
        }
    });
    return read;
}

// A statement imported and its unmatched rows posted, killed anywhere: the ticks and the entries are
// each wholly there or not at all, every row recorded once, and doing it again doubles nothing.
TEST_F(KilledMidAction, AnInterruptedStatementImportOrPostingLeavesNothingHalfDone) {
    const std::int64_t bank = id_of("1010"), sales = id_of("4010"), transport = id_of("5300");
    const int rows = 300;
    std::mt19937 rng(testsupport::kill_seed() + 5);
    const int kills = 12;
    double full_run = 0;
    auto import_and_post = [&](const core::StatementRead& read) {
        core::ImportedStatement imported = core::import_statement_rows(bank, read);
        std::vector<core::RowEntry> entries;
        for (const core::BankRow& r : imported.unmatched) entries.push_back({r, "Money out", transport, {}});
        core::post_statement_rows(bank, entries, "akello");
        return imported;
    };
    for (int round = 0; round <= kills; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << testsupport::kill_seed() + 5 << ", round " << round);
        const core::StatementRead read = statement_of_round(round, rows, bank, sales);
        std::optional<long> delay;
        if (round > 0)
            delay = std::uniform_int_distribution<long>(0, static_cast<long>(full_run * 1.1e6))(rng);
        ChildEnd end = run_child([&] { import_and_post(read); }, delay);
        if (round == 0) {
            ASSERT_EQ(end.exit_code, 0);
            full_run = end.seconds;
        } else {
            ASSERT_TRUE(end.killed || end.exit_code == 0) << "the child failed with code " << end.exit_code;
        }

        check_books();
        const std::string r = std::to_string(round);
        auto ticked = [&] {
            return num("SELECT count(*) FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
                       "WHERE j.memo LIKE ? AND l.account_id = ? AND l.reconciled = 1",
                       {"m" + r + "-%", bank});
        };
        auto posted = [&] {
            return num("SELECT count(*) FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
                       "WHERE j.memo LIKE ? AND l.account_id = ? AND l.reconciled = 1",
                       {"Payment " + r + "-%", bank});
        };
        auto recorded = [&] {
            return num("SELECT count(*) FROM statement_rows WHERE reference LIKE ? OR reference LIKE ?",
                       {"IN" + r + "-%", "OUT" + r + "-%"});
        };
        EXPECT_TRUE(ticked() == 0 || ticked() == rows) << ticked() << " deposits ticked";
        EXPECT_TRUE(posted() == 0 || posted() == rows) << posted() << " payments posted";
        EXPECT_EQ(num("SELECT count(*) FROM journal WHERE memo LIKE ?", {"Payment " + r + "-%"}), posted())
            << "payments posted without their tick";
        EXPECT_EQ(recorded(), ticked() + posted()) << "rows recorded apart from their tick or entry";
        EXPECT_EQ(ids("SELECT line_id FROM statement_rows GROUP BY line_id HAVING count(*) > 1"), "")
            << "lines that two rows ticked";

        // The user imports the statement again: what got in is skipped, the rest goes in once.
        const std::int64_t got_in = recorded();
        EXPECT_EQ(import_and_post(read).duplicates, got_in);
        EXPECT_EQ(ticked(), rows);
        EXPECT_EQ(posted(), rows);
        EXPECT_EQ(recorded(), 2 * rows);
        EXPECT_EQ(core::import_statement_rows(bank, read).duplicates, 2 * rows) << "a third import finds it all";
        if (HasFailure()) break;
    }
}

}  // namespace
