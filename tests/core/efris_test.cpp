/*
 * Tests the EFRIS part of core end to end: reading and saving its settings, listing the queue,
 * building the JSON record for a queued row, exporting pending rows to a batch file, marking rows
 * fiscalised by hand, and posting rows to an HTTPS endpoint. Each test starts from a fresh book
 * given by BookTest, with credentials isolated. Creating an invoice through core puts a Pending
 * row in efris_queue. The tests then move that row to Exported, Fiscalised or Submitted and
 * compare the table text, the written files, or the requests a local HTTPS peer recorded. Two
 * tests on server books run a second process or two sender programs, to show that a row one
 * program holds is left alone by the other.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/document_lines.h"
#include "tests/support/book_fixture.h"
#include "tests/support/https_peer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BookTest;
using testsupport::PINNED_NOW;
using testsupport::read_file;

using testsupport::doc_line;

// Shared fixture for every EFRIS test group below; each group is an alias of it. Its helpers read
// efris_queue directly through SQL wherever they can, so the checks do not depend only on the
// functions under test.
class EfrisBase : public BookTest {
  protected:
    void SetUp() override {
        // The book is set up first, then credentials are isolated; the sender programs started in
        // TwoProgramsAtOnceSendEachInvoiceOnce rely on the credentials this process ends up with.
        BookTest::SetUp();
        testsupport::isolate_credentials();
    }
    static std::int64_t invoice(double net, double vat = 0, std::optional<std::int64_t> contact = std::nullopt,
                                std::string_view number = "", std::string_view date = "2026-03-10") {
        // Returns the new document's id, which queued, qid and status_of take. The defaults give
        // an invoice with no contact, zero VAT and an empty number, dated on the default day. Note
        // that create_invoice takes the account "4010" before the VAT amount, an order that
        // differs from this helper's own.
        return core::create_invoice(date, contact, net, id_of("4010"), vat, "", number);
    }
    // The queue row of an invoice (which must have been queued).
    static core::EfrisQueueRow queued(std::int64_t doc_id) {
        // Asks for up to a million rows with no status filter, because efris_queue_rows returns
        // only 300 rows by default (see DefaultLimitIs300) and would miss older rows.
        for (const auto& r : core::efris_queue_rows(std::nullopt, 1000000))
            if (r.doc_id == doc_id) return r;
        // Fails loudly, so a test never goes on with an empty row when the document was never
        // queued.
        throw std::runtime_error("invoice not queued");
    }
    static std::int64_t qid(std::int64_t doc_id) {
        // Reads the first column of the single matching queue row; callers pass only documents
        // that have been queued.
        return (*core::q1("SELECT id FROM efris_queue WHERE doc_id = ?", {doc_id}))[0].i64();
    }
    static std::string status_of(std::int64_t doc_id) {
        return (*core::q1("SELECT status FROM efris_queue WHERE doc_id = ?", {doc_id}))[0].str();
    }
    // The whole queue table as text, for "nothing changed" comparisons.
    static std::string queue_dump() {
        // Every cell ends with "|" and every row with a newline, so two dumps compare equal only
        // when every value and row count match.
        std::string out;
        for (const auto& r : core::q("SELECT * FROM efris_queue ORDER BY id")) {
            for (size_t i = 0; i < r.size(); ++i)
                out += (r[i].is_null() ? std::string("NULL") : r[i].str()) + "|";
            out += "\n";
        }
        return out;
    }
    // The fixture's count takes a FROM/WHERE fragment; this one counts the rows still waiting.
    static std::int64_t pending() { return count("efris_queue WHERE status = 'Pending'"); }
    // The day's batch is written in the data folder: beside a book file, or the folder of the program's
    // own files for books on a server.
    static fs::path data() { return core::data_dir(); }
    // The file name carries the pinned clock's day. The tests compare the default export path
    // against this exact string, so the default name must come from that day.
    static std::string day_file() { return (data() / "EFRIS_batch_2026-03-15.json").string(); }
};

using EfrisConfig = EfrisBase;
using EfrisQueueRows = EfrisBase;
using EfrisPayload = EfrisBase;
using EfrisExport = EfrisBase;
using EfrisMark = EfrisBase;
using EfrisSubmit = EfrisBase;

// ---- configuration ----

TEST_F(EfrisConfig, IsEmptyInFreshBooks) {
    // A fresh book has no EFRIS settings; every field reads as an empty string, not as a missing
    // value.
    auto cfg = core::efris_config();
    EXPECT_EQ(cfg.tin, "");
    EXPECT_EQ(cfg.device_no, "");
    EXPECT_EQ(cfg.api_url, "");
    EXPECT_EQ(cfg.api_token, "");
}

TEST_F(EfrisConfig, SellerTinFallsBackToTheBusinessTinOnlyUntilSaved) {
    // Until EFRIS settings are saved, the business TIN shows through as the seller TIN.
    core::set_setting("tin", "1000023456");
    EXPECT_EQ(core::efris_config().tin, "1000023456");

    // Saving counts even with an empty TIN: from then on the saved empty value wins over the
    // business TIN.
    core::set_efris_config("", "TCS-01", "", "");
    EXPECT_EQ(core::efris_config().tin, "");
    auto doc = invoice(1000);
    // The record built for a queued row carries the same empty seller TIN, not the business TIN.
    EXPECT_EQ(core::_efris_payload(queued(doc))["sellerDetails"]["tin"], "");

    // A later save with a TIN replaces the empty one.
    core::set_efris_config("2000011111", "TCS-01", "", "");
    EXPECT_EQ(core::efris_config().tin, "2000011111");
}

TEST_F(EfrisConfig, SaveTrimsEveryFieldAndKeepsTheTokenOutOfTheBooks) {
    // Without a test keyring, saving a non-empty token throws CredentialError. The trimmed TIN and
    // URL are stored anyway, and the token is found neither in settings nor in the config.
    if (!testsupport::test_keyring_available()) {
        // Without a secret service the token cannot be kept safely; the other fields are kept all the same.
        EXPECT_THROW(core::set_efris_config("  1000023456 ", "TCS-01", "https://efris.example.ug", "s3cret"),
                     core::CredentialError);
        EXPECT_EQ(core::get_setting("efris_api_token"), std::nullopt);
        auto cfg = core::efris_config();
        EXPECT_EQ(cfg.tin, "1000023456");
        EXPECT_EQ(cfg.api_url, "https://efris.example.ug");
        EXPECT_EQ(cfg.api_token, "");
        return;
    }
    // Spaces, tabs and newlines are trimmed from every field. The URL keeps its trailing slash
    // here; the slash is dropped only when submitting (see
    // PostsPendingThenExportedWithTokenAndRecord).
    core::set_efris_config("  1000023456 ", "\tTCS-01\n", " https://efris.example.ug/api/ ", "  s3cret  ");
    auto cfg = core::efris_config();
    EXPECT_EQ(cfg.tin, "1000023456");
    EXPECT_EQ(cfg.device_no, "TCS-01");
    EXPECT_EQ(cfg.api_url, "https://efris.example.ug/api/");
    EXPECT_EQ(cfg.api_token, "s3cret");
    // The token read back comes from the secret service; the settings table holds none.
    EXPECT_EQ(core::get_setting("efris_api_token"), std::nullopt);

    // Saving an empty token clears the stored one.
    core::set_efris_config("1000023456", "TCS-01", "", "");
    EXPECT_EQ(core::efris_config().api_token, "");
}

TEST_F(EfrisConfig, TokenThatOlderBooksHoldIsUsed) {
    // A token left in the settings table is still returned by efris_config. The configure helper
    // below relies on this.
    core::set_setting("efris_api_token", "legacy-token");
    EXPECT_EQ(core::efris_config().api_token, "legacy-token");
}

// ---- queue listing ----

TEST_F(EfrisQueueRows, NewestFirstWithStatusFilterAndLimit) {
    // Three invoices are queued in creation order a, b, c. Fiscalising b splits them across two
    // statuses.
    auto a = invoice(1000, 0, std::nullopt, "INV-0001");
    auto b = invoice(2000, 0, std::nullopt, "INV-0002");
    auto c = invoice(3000, 0, std::nullopt, "INV-0003");
    core::efris_mark_fiscalised(qid(b), "FDN-1");

    auto doc_ids = [](const std::vector<core::EfrisQueueRow>& rows) {
        std::vector<std::int64_t> out;
        for (const auto& r : rows) out.push_back(r.doc_id);
        return out;
    };
    // Rows come newest first. The status filter matches exactly, and the limit counts only the
    // rows left after filtering.
    EXPECT_EQ(doc_ids(core::efris_queue_rows()), (std::vector<std::int64_t>{c, b, a}));
    EXPECT_EQ(doc_ids(core::efris_queue_rows("Pending")), (std::vector<std::int64_t>{c, a}));
    EXPECT_EQ(doc_ids(core::efris_queue_rows("Fiscalised")), (std::vector<std::int64_t>{b}));
    EXPECT_EQ(doc_ids(core::efris_queue_rows("Exported")), (std::vector<std::int64_t>{}));
    EXPECT_EQ(doc_ids(core::efris_queue_rows(std::nullopt, 2)), (std::vector<std::int64_t>{c, b}));
    EXPECT_EQ(doc_ids(core::efris_queue_rows("Pending", 1)), (std::vector<std::int64_t>{c}));
    // A limit of zero returns no rows, not every row.
    EXPECT_EQ(doc_ids(core::efris_queue_rows(std::nullopt, 0)), (std::vector<std::int64_t>{}));
}

TEST_F(EfrisQueueRows, DefaultLimitIs300) {
    // The rows are inserted straight into the queue in one transaction. doc_ids 1 to 301 have no
    // documents behind them, yet the listing returns them, as the expected count shows.
    core::tx([] {
        for (int i = 0; i < 301; ++i)
            core::ex("INSERT INTO efris_queue(doc_id, status) VALUES(?, 'Pending')", {i + 1});
    });
    auto rows = core::efris_queue_rows();
    ASSERT_EQ(rows.size(), 300u);
    // Newest first: doc_id 301 leads. The 300th row is doc_id 2, so only doc_id 1, the oldest,
    // falls outside the default limit.
    EXPECT_EQ(rows.front().doc_id, 301);
    EXPECT_EQ(rows.back().doc_id, 2);
}

TEST_F(EfrisQueueRows, CarriesEveryColumn) {
    auto buyer = core::add_contact("Mukwano Traders", "Customer", "", "", "1000099999");
    auto doc = invoice(100000, 18000, buyer, "INV-0042", "2026-03-11");
    // Checks every field of EfrisQueueRow. total is net plus VAT: 100000 + 18000 = 118000.
    // created_at comes from the pinned clock.
    auto r = queued(doc);
    EXPECT_EQ(r.id, qid(doc));
    EXPECT_EQ(r.invoice_no, "INV-0042");
    EXPECT_EQ(r.doc_date, "2026-03-11");
    EXPECT_EQ(r.buyer, "Mukwano Traders");
    EXPECT_EQ(r.buyer_tin, "1000099999");
    EXPECT_EQ(r.net, 100000);
    EXPECT_EQ(r.vat, 18000);
    EXPECT_EQ(r.total, 118000);
    EXPECT_EQ(r.status, "Pending");
    // The fiscal number and verification code stay null until the row is marked.
    EXPECT_EQ(r.fiscal_no, std::nullopt);
    EXPECT_EQ(r.verification_code, std::nullopt);
    EXPECT_EQ(r.created_at, PINNED_NOW);

    // Marking fills both numbers on the same row, which is re-read through queued.
    core::efris_mark_fiscalised(r.id, "FDN-7", "VC-7");
    r = queued(doc);
    EXPECT_EQ(r.fiscal_no, "FDN-7");
    EXPECT_EQ(r.verification_code, "VC-7");
}

// ---- the invoice record ----

TEST_F(EfrisPayload, WholeRecordInMemberOrder) {
    core::set_setting("company_name", "Mukono Millers");
    core::set_setting("address", "Plot 4, Mukono");
    // An empty device number or URL is allowed when saving.
    core::set_efris_config("1000023456", "TCS-01", "", "");
    auto buyer = core::add_contact("Mukwano Traders", "Customer", "", "", "1000099999");
    auto doc = invoice(100000, 18000, buyer, "INV-0001");

    // The compact text fixes the member order of every section: seller, buyer, basic information,
    // goods, tax, summary. Amounts are written with ".0", while qty stays the integer 1. A
    // one-amount invoice goes out as a single "Goods/Services" line, and a buyer with a TIN gets
    // buyerType "0".
    EXPECT_EQ(core::json_compact(core::_efris_payload(queued(doc))),
              R"({"sellerDetails": {"tin": "1000023456", "legalName": "Mukono Millers", "address": )"
              R"("Plot 4, Mukono", "deviceNo": "TCS-01"}, "buyerDetails": {"buyerTin": "1000099999", )"
              R"("buyerLegalName": "Mukwano Traders", "buyerType": "0"}, "basicInformation": {"invoiceNo": )"
              R"("INV-0001", "issuedDate": "2026-03-10", "currency": "UGX", "invoiceType": "1", )"
              R"("invoiceKind": "1"}, "goodsDetails": [{"item": "Goods/Services", "qty": 1, "unitPrice": )"
              R"(100000.0, "total": 100000.0, "taxRate": 0.18, "tax": 18000.0}], "taxDetails": )"
              R"([{"taxCategory": "Standard", "netAmount": 100000.0, "taxRate": 0.18, "taxAmount": 18000.0, )"
              R"("grossAmount": 118000.0}], "summary": {"netAmount": 100000.0, "taxAmount": 18000.0, )"
              R"("grossAmount": 118000.0, "itemCount": 1}})");
}

TEST_F(EfrisPayload, BuyerAndTaxByCase) {
    // Table of buyer and VAT cases. Each case creates its own contact and its own fresh invoice,
    // so no case sees another's buyer.
    struct Case {
        const char* label;
        const char* contact;  // nullptr: no contact
        const char* tin;
        double net, vat;
        const char* buyer_tin;
        const char* legal_name;
        const char* buyer_type;
        // Compared as compact JSON text, because a zero rate is written as the integer 0 while a
        // standard rate is 0.18. The text tells the two apart where a number comparison would not.
        const char* tax_rate;  // as written
        const char* category;
    };
    const Case cases[] = {
        {"walk-in, no VAT", nullptr, "", 2500.5, 0, "", "Walk-in", "1", "0", "Zero"},
        {"buyer with TIN and VAT", "Mukwano Traders", "1000099999", 1000, 180, "1000099999", "Mukwano Traders", "0",
         "0.18", "Standard"},
        {"buyer without TIN, VAT", "Akello", "", 1000, 180, "", "Akello", "1", "0.18", "Standard"},
        {"buyer with TIN, no VAT", "Zed Mill", "1000077777", 500, 0, "1000077777", "Zed Mill", "0", "0", "Zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<std::int64_t> contact;
        // A contact with an empty TIN behaves like no contact for buyerType ("1"), but its name
        // still becomes the legal name; with no contact at all the name is "Walk-in".
        if (c.contact) contact = core::add_contact(c.contact, "Customer", "", "", c.tin);
        auto p = core::_efris_payload(queued(invoice(c.net, c.vat, contact)));
        EXPECT_EQ(p["buyerDetails"]["buyerTin"], c.buyer_tin);
        EXPECT_EQ(p["buyerDetails"]["buyerLegalName"], c.legal_name);
        EXPECT_EQ(p["buyerDetails"]["buyerType"], c.buyer_type);
        EXPECT_EQ(core::json_compact(p["goodsDetails"][0]["taxRate"]), c.tax_rate);
        EXPECT_EQ(core::json_compact(p["taxDetails"][0]["taxRate"]), c.tax_rate);
        // Zero VAT on the invoice gives the rate 0 and the category "Zero"; any VAT gives the
        // standard rate and "Standard".
        EXPECT_EQ(p["taxDetails"][0]["taxCategory"], c.category);
        EXPECT_EQ(p["summary"]["netAmount"].get<double>(), c.net);
        // Gross is net plus VAT, for example 1000 + 180 = 1180.
        EXPECT_EQ(p["summary"]["grossAmount"].get<double>(), c.net + c.vat);
    }
}

TEST_F(EfrisPayload, SettingsAndRateAreThoseOfNowNotOfQueueing) {
    // The row is captured before the settings change, then the record is built from it afterwards.
    auto row = queued(invoice(1000, 180));
    core::set_setting("vat_rate", "0.16");
    core::set_setting("currency", "KES");
    core::set_setting("company_name", "Renamed Ltd");
    // The record reads the settings when it is built: the rate becomes 0.16 even though the queued
    // VAT, 180 on 1000, is 18%. The currency and legal name likewise come from the current
    // settings.
    auto p = core::_efris_payload(row);
    EXPECT_EQ(core::json_compact(p["goodsDetails"][0]["taxRate"]), "0.16");
    EXPECT_EQ(p["basicInformation"]["currency"], "KES");
    EXPECT_EQ(p["sellerDetails"]["legalName"], "Renamed Ltd");
}

// An itemised invoice goes out line by line: description, quantity, unit price, net, rate, VAT and the tax
// category of each; the lines add up to the queued net and VAT, which the other sections keep as they are.
TEST_F(EfrisPayload, AnItemisedInvoiceCarriesItsLines) {
    const auto flour = core::add_item("Maize flour", "bag", 70000, 95000, 80);
    const auto buyer = core::add_contact("Mukwano Traders", "Customer", "", "", "1000099999");
    // Four lines covering the standard, zero and exempt VAT kinds. The expected output shows these
    // as taxCategory "01", "02" and "03", and gives rate 0 to both zero-rated and exempt lines.
    const auto doc = core::create_itemised_invoice(
        "2026-03-10", buyer,
        {doc_line(flour, std::nullopt, 50, 95000, core::VAT_STANDARD),
         doc_line(std::nullopt, id_of("4010"), 20, 30000, core::VAT_ZERO, "Bran"),
         doc_line(std::nullopt, id_of("4010"), 1, 100000, core::VAT_EXEMPT, "Transport to Jinja"),
         doc_line(std::nullopt, id_of("4010"), 2.5, 1234.5, core::VAT_STANDARD, "Milling")},
        "", "INV-0100");
    const auto row = queued(doc);
    auto p = core::_efris_payload(row);
    // Each line's total is qty times unit price, for example 2.5 × 1234.5 = 3086.25. Its 18% tax
    // is 555.525, and the line carries 555.52.
    EXPECT_EQ(
        core::json_compact(p["goodsDetails"]),
        R"([{"item": "Maize flour", "qty": 50, "unitPrice": 95000.0, "total": 4750000.0, "taxRate": 0.18, )"
        R"("tax": 855000.0, "taxCategory": "01"}, {"item": "Bran", "qty": 20, "unitPrice": 30000.0, "total": )"
        R"(600000.0, "taxRate": 0, "tax": 0.0, "taxCategory": "02"}, {"item": "Transport to Jinja", "qty": 1, )"
        R"("unitPrice": 100000.0, "total": 100000.0, "taxRate": 0, "tax": 0.0, "taxCategory": "03"}, )"
        R"({"item": "Milling", "qty": 2.5, "unitPrice": 1234.5, "total": 3086.25, "taxRate": 0.18, "tax": )"
        R"(555.52, "taxCategory": "01"}])");
    // The line amounts are summed with core::Sum and rounded to cents. The checks below show that
    // the lines rebuild the queued net and VAT exactly.
    core::Sum net, vat;
    for (const auto& g : p["goodsDetails"]) {
        net += g["total"].get<double>();
        vat += g["tax"].get<double>();
    }
    EXPECT_EQ(core::round2(net.value()), row.net);
    EXPECT_EQ(core::round2(vat.value()), row.vat);
    // 4750000 + 600000 + 100000 + 3086.25 = 5453086.25 net; 855000 + 555.52 = 855555.52 VAT.
    EXPECT_EQ(row.net, 5453086.25);
    EXPECT_EQ(row.vat, 855555.52);
    EXPECT_EQ(
        core::json_compact(p["summary"]),
        R"({"netAmount": 5453086.25, "taxAmount": 855555.52, "grossAmount": 6308641.77, "itemCount": 4})");
    // The tax section stays one Standard entry at 0.18 with the queued totals, even though only
    // two of the four lines are standard-rated.
    EXPECT_EQ(
        core::json_compact(p["taxDetails"]),
        R"([{"taxCategory": "Standard", "netAmount": 5453086.25, "taxRate": 0.18, "taxAmount": 855555.52, )"
        R"("grossAmount": 6308641.77}])");

    // Lines that no longer add up to what was queued would contradict the record: the single line goes.
    core::ex("UPDATE document_lines SET net = net + 1 WHERE document_id = ? AND line_no = 2", {doc});
    // The record is rebuilt from the same row captured before the change, so the queued totals are
    // what the lines are checked against.
    p = core::_efris_payload(row);
    ASSERT_EQ(p["goodsDetails"].size(), 1u);
    EXPECT_EQ(p["goodsDetails"][0]["item"], "Goods/Services");
    EXPECT_EQ(p["summary"]["itemCount"], 1);
}

// A credit note for returned goods goes out with what came back as its goods.
TEST_F(EfrisPayload, AReturnCreditNoteCarriesWhatCameBack) {
    const auto flour = core::add_item("Maize flour", "bag", 70000, 95000, 80);
    const auto inv = core::create_itemised_invoice(
        "2026-03-10", std::nullopt,
        {doc_line(flour, std::nullopt, 50, 95000, core::VAT_STANDARD),
         doc_line(std::nullopt, id_of("4010"), 20, 30000, core::VAT_ZERO, "Bran")},
        "", "INV-0100");
    const auto sold = core::document_lines(inv);
    // Each pair names a sold line and the quantity returned: 10 bags of the first line, 5 of the
    // second.
    const auto note = core::create_return_credit_note(inv, "2026-03-12", {{sold[0].id, 10}, {sold[1].id, 5}},
                                                      "Damp bags", {"akello", "Akello Grace", "Accountant"});
    auto p = core::_efris_payload(queued(note));
    // A credit note's basic information carries documentKind "CreditNote", which an invoice's does
    // not.
    EXPECT_EQ(p["basicInformation"]["documentKind"], "CreditNote");
    // The goods are the returned quantities at the sold prices: 10 × 95000 = 950000 with 18% tax
    // 171000, and 5 × 30000 = 150000 at the zero rate.
    EXPECT_EQ(
        core::json_compact(p["goodsDetails"]),
        R"([{"item": "Maize flour", "qty": 10, "unitPrice": 95000.0, "total": 950000.0, "taxRate": 0.18, )"
        R"("tax": 171000.0, "taxCategory": "01"}, {"item": "Bran", "qty": 5, "unitPrice": 30000.0, "total": )"
        R"(150000.0, "taxRate": 0, "tax": 0.0, "taxCategory": "02"}])");
    // The summary adds the returned lines: net 950000 + 150000 = 1100000, gross 1100000 + 171000 =
    // 1271000.
    EXPECT_EQ(core::json_compact(p["summary"]),
              R"({"netAmount": 1100000.0, "taxAmount": 171000.0, "grossAmount": 1271000.0, "itemCount": 2})");
}

// ---- export ----

TEST_F(EfrisExport, WritesTheExactBatchText) {
    core::set_setting("company_name", "Nakato Café");
    // The device number is left empty, so every record's deviceNo is "".
    core::set_efris_config("1000023456", "", "", "");
    auto first = invoice(2500.5, 0, std::nullopt, "INV-0001");
    auto second = invoice(100000, 18000, core::add_contact("Mukwano Traders", "Customer", "", "", "1000099999"),
                          "INV-0002", "2026-03-12");

    // With no path given, the batch goes to the day file in the data folder, and the message
    // counts the invoices written.
    auto [path, message] = core::efris_export_json();
    ASSERT_EQ(path, day_file());
    EXPECT_EQ(message, "Exported 2 invoice(s) for EFRIS.");
    const char* golden = R"([
  {
    "sellerDetails": {
      "tin": "1000023456",
      "legalName": "Nakato Caf\u00e9",
      "address": "",
      "deviceNo": ""
    },
    "buyerDetails": {
      "buyerTin": "1000099999",
      "buyerLegalName": "Mukwano Traders",
      "buyerType": "0"
    },
    "basicInformation": {
      "invoiceNo": "INV-0002",
      "issuedDate": "2026-03-12",
      "currency": "UGX",
      "invoiceType": "1",
      "invoiceKind": "1"
    },
    "goodsDetails": [
      {
        "item": "Goods/Services",
        "qty": 1,
        "unitPrice": 100000.0,
        "total": 100000.0,
        "taxRate": 0.18,
        "tax": 18000.0
      }
    ],
    "taxDetails": [
      {
        "taxCategory": "Standard",
        "netAmount": 100000.0,
        "taxRate": 0.18,
        "taxAmount": 18000.0,
        "grossAmount": 118000.0
      }
    ],
    "summary": {
      "netAmount": 100000.0,
      "taxAmount": 18000.0,
      "grossAmount": 118000.0,
      "itemCount": 1
    }
  },
  {
    "sellerDetails": {
      "tin": "1000023456",
      "legalName": "Nakato Caf\u00e9",
      "address": "",
      "deviceNo": ""
    },
    "buyerDetails": {
      "buyerTin": "",
      "buyerLegalName": "Walk-in",
      "buyerType": "1"
    },
    "basicInformation": {
      "invoiceNo": "INV-0001",
      "issuedDate": "2026-03-10",
      "currency": "UGX",
      "invoiceType": "1",
      "invoiceKind": "1"
    },
    "goodsDetails": [
      {
        "item": "Goods/Services",
        "qty": 1,
        "unitPrice": 2500.5,
        "total": 2500.5,
        "taxRate": 0,
        "tax": 0.0
      }
    ],
    "taxDetails": [
      {
        "taxCategory": "Zero",
        "netAmount": 2500.5,
        "taxRate": 0,
        "taxAmount": 0.0,
        "grossAmount": 2500.5
      }
    ],
    "summary": {
      "netAmount": 2500.5,
      "taxAmount": 0.0,
      "grossAmount": 2500.5,
      "itemCount": 1
    }
  }
])";
    EXPECT_EQ(read_file(*path), golden);
    // Every row written to the batch moves from Pending to Exported.
    EXPECT_EQ(status_of(first), "Exported");
    EXPECT_EQ(status_of(second), "Exported");
    // Nothing is left beside the batch (and the book file).
    std::set<std::string> beside;
    // Lists the data folder to show that no temporary file is left behind after the export.
    for (const auto& e : fs::directory_iterator(data())) beside.insert(e.path().filename().string());
    std::set<std::string> want{"EFRIS_batch_2026-03-15.json"};
    // Books on a server have no book file in the data folder, so only the batch is expected there.
    if (!core::on_server()) want.insert(book().filename().string());
    EXPECT_EQ(beside, want);
}

TEST_F(EfrisExport, NothingPendingWritesNoFile) {
    // With nothing pending, the export returns no path and writes no file.
    auto [path, message] = core::efris_export_json();
    EXPECT_EQ(path, std::nullopt);
    EXPECT_EQ(message, "Nothing pending — every invoice is already exported/submitted.");
    EXPECT_FALSE(fs::exists(day_file()));

    // Rows past Pending are not exported again.
    auto a = invoice(1000);
    auto b = invoice(2000);
    // This export moves a and b to Exported. Fiscalising b and deleting the file then leaves no
    // Pending rows for the next export.
    core::efris_export_json();
    core::efris_mark_fiscalised(qid(b), "FDN-1");
    fs::remove(day_file());
    // Neither Exported nor Fiscalised rows are taken again, so no file is written and both
    // statuses stay as they were.
    auto again = core::efris_export_json();
    EXPECT_EQ(again.first, std::nullopt);
    EXPECT_FALSE(fs::exists(day_file()));
    EXPECT_EQ(status_of(a), "Exported");
    EXPECT_EQ(status_of(b), "Fiscalised");
}

TEST_F(EfrisExport, TakesTheNewest300AndLeavesTheOldestPending) {
    std::vector<std::int64_t> docs;
    core::tx([&] {  // one commit keeps the test quick
        for (int i = 0; i < 301; ++i)
            docs.push_back(invoice(1000 + i, 0, std::nullopt, core::strf("INV-%04d", i + 1)));
    });

    auto [path, message] = core::efris_export_json();
    ASSERT_TRUE(path);
    EXPECT_EQ(message, "Exported 300 invoice(s) for EFRIS.");
    auto batch = core::json_parse(read_file(*path));
    ASSERT_EQ(batch.size(), 300u);
    // The batch runs newest first, from INV-0301 down to INV-0002. The oldest, INV-0001, is left
    // out.
    EXPECT_EQ(batch.front()["basicInformation"]["invoiceNo"], "INV-0301");
    EXPECT_EQ(batch.back()["basicInformation"]["invoiceNo"], "INV-0002");
    EXPECT_EQ(status_of(docs.front()), "Pending");
    EXPECT_EQ(pending(), 1);

    // The next export takes the one row that was left.
    auto next = core::efris_export_json();
    EXPECT_EQ(next.second, "Exported 1 invoice(s) for EFRIS.");
    auto rest = core::json_parse(read_file(*next.first));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0]["basicInformation"]["invoiceNo"], "INV-0001");
    EXPECT_EQ(pending(), 0);
}

TEST_F(EfrisExport, SecondExportOfTheDayReplacesTheFile) {
    invoice(1000, 0, std::nullopt, "INV-0001");
    auto first = core::efris_export_json();
    invoice(2000, 0, std::nullopt, "INV-0002");
    invoice(3000, 0, std::nullopt, "INV-0003");
    // The second export of the day rewrites the same day file.
    auto second = core::efris_export_json();
    ASSERT_EQ(first.first, day_file());
    ASSERT_EQ(second.first, day_file());
    // The rewritten file holds only the rows Pending at the second export, newest first. INV-0001
    // was exported earlier and does not appear again.
    auto batch = core::json_parse(read_file(day_file()));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]["basicInformation"]["invoiceNo"], "INV-0003");
    EXPECT_EQ(batch[1]["basicInformation"]["invoiceNo"], "INV-0002");
}

TEST_F(EfrisExport, GivenPathIsUsed) {
    invoice(1000);
    std::string target = (dir() / "for-integrator.json").string();
    // A given path is used as it stands; the day file is not written as well.
    auto [path, message] = core::efris_export_json(target);
    EXPECT_EQ(path, target);
    EXPECT_EQ(core::json_parse(read_file(target)).size(), 1u);
    EXPECT_FALSE(fs::exists(day_file()));
}

TEST_F(EfrisExport, TheBatchInTheDataFolderIsTheOwnersAlone) {
    // Setting umask 022 makes the default creation mode 0644, so a file that differs from it can
    // be seen.
    const mode_t mask = ::umask(022);
    auto mode = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // Keeps only the permission and special bits, dropping the file type.
        return st.st_mode & 07777;
    };
    { std::ofstream(day_file()) << "[]"; }  // an earlier batch of the day, open to everyone
    // The earlier file of the day is left readable by everyone before the export replaces it.
    fs::permissions(day_file(), fs::perms(0644));
    invoice(1000);
    ASSERT_EQ(core::efris_export_json().first, day_file());
    // After an export into the data folder, the batch is readable and writable by its owner only,
    // even though the earlier file of the same name was 0644.
    EXPECT_EQ(mode(day_file()), 0600u);
    // A file the user names follows the user's own rules.
    invoice(2000);
    std::string target = (dir() / "for-integrator.json").string();
    ASSERT_EQ(core::efris_export_json(target).first, target);
    // A file written to a path the user names keeps the mode the umask gives, here 0644.
    EXPECT_EQ(mode(target), 0644u);
    ::umask(mask);
}

TEST_F(EfrisExport, WriteFailureRaisesAndLeavesEveryRowPending) {
    invoice(1000);
    invoice(2000);
    fs::create_directory(dir() / "a-folder");
    // Two targets that cannot be written: a file inside a folder that does not exist, and a path
    // that is itself a folder.
    const std::string targets[] = {(dir() / "missing" / "batch.json").string(), (dir() / "a-folder").string()};
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        std::string before = queue_dump();
        try {
            core::efris_export_json(target);
            ADD_FAILURE() << "no error";
        } catch (const core::Error& e) {
            // The error text names the target, so the user can see which path failed.
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        }
        // A failed write changes no queue row; both rows stay Pending.
        EXPECT_EQ(queue_dump(), before);
        EXPECT_EQ(pending(), 2);
    }
    // The folder given as a target is still a folder afterwards, and nothing was written into it.
    EXPECT_TRUE(fs::is_directory(dir() / "a-folder"));
    EXPECT_TRUE(fs::is_empty(dir() / "a-folder"));
}

TEST_F(EfrisExport, NeverWritesThroughALeftoverBesideTheBatch) {
    invoice(1000);
    fs::path victim = dir() / "victim.txt";
    { std::ofstream(victim) << "keep"; }
    // A symbolic link pointing at another file sits under a leftover name of the form ".<batch
    // name>.0.tmp" in the data folder.
    fs::create_symlink(victim, data() / ".EFRIS_batch_2026-03-15.json.0.tmp");
    auto [path, message] = core::efris_export_json();
    ASSERT_EQ(path, day_file());
    // The export does not write through the link: the file it points at still reads "keep".
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_EQ(core::json_parse(read_file(day_file())).size(), 1u);
    // The day file is a regular file holding the one invoice, not the link.
    EXPECT_FALSE(fs::is_symlink(day_file()));
}

// A row that another program on the same books is sending stays out of the batch and Pending; once that
// program lets go of it, the next export takes it.
TEST_F(EfrisExport, ARowAnotherProgramIsSendingStaysOut) {
    if (!core::on_server()) GTEST_SKIP() << "only books on a server have another program sending at once";
    auto held = invoice(1000, 0, std::nullopt, "INV-0001");
    invoice(2000, 0, std::nullopt, "INV-0002");
    const std::int64_t row = qid(held);
    // The queue id is read first, then the parent's connection is closed before forking, so the
    // parent and child do not share one open connection.
    core::close_db();  // the other program opens the books itself
    // "said" carries bytes from the child to the parent; "release" carries nothing, and the parent
    // closes it to let the child go on.
    int said[2], release[2];
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(said[0]);
        ::close(release[1]);
        {
            // The claim lasts for this block. The child reports whether it got the row, then
            // blocks until the parent closes release.
            core::RowClaim claim(core::RowClaim::Kind::EfrisQueue, row);
            char c = claim.held() ? 'y' : 'n';
            if (::write(said[1], &c, 1) != 1) ::_exit(2);
            // The child closed its own write end of release, so this read returns 0 only once the
            // parent closes the other write end.
            if (::read(release[0], &c, 1) != 0) ::_exit(2);  // holds it until the pipe closes
        }
        // 'd' is sent after the claim's scope has ended, so the parent knows the row has been let
        // go.
        char c = 'd';
        ::_exit(::write(said[1], &c, 1) == 1 ? 0 : 2);
    }
    ::close(said[1]);
    ::close(release[0]);
    char c = 'n';
    ASSERT_EQ(::read(said[0], &c, 1), 1);
    // The export below runs only after the child reports that it holds the row.
    ASSERT_EQ(c, 'y');

    auto [path, message] = core::efris_export_json();
    // The held row is left out of the batch and stays Pending, and the message adds how many rows
    // another user is sending.
    EXPECT_EQ(message, "Exported 1 invoice(s) for EFRIS. 1 invoice(s) are being sent by another user.");
    ASSERT_TRUE(path);
    auto batch = core::json_parse(read_file(*path));
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0]["basicInformation"]["invoiceNo"], "INV-0002");
    EXPECT_EQ(status_of(held), "Pending");

    ::close(release[1]);
    // Waiting for 'd' makes sure the claim is gone before the next export.
    EXPECT_EQ(::read(said[0], &c, 1), 1);
    EXPECT_EQ(c, 'd');
    ::close(said[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    // Exit code 0 means both writes succeeded and the read ended at end of file.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // With the claim gone, the held row is exported on its own.
    auto next = core::efris_export_json();
    EXPECT_EQ(next.second, "Exported 1 invoice(s) for EFRIS.");
    ASSERT_TRUE(next.first);
    batch = core::json_parse(read_file(*next.first));
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0]["basicInformation"]["invoiceNo"], "INV-0001");
    EXPECT_EQ(status_of(held), "Exported");
}

// ---- marking by hand ----

TEST_F(EfrisMark, SetsTrimmedNumbersOnAnyStatusAndOverwrites) {
    auto a = invoice(1000);
    auto b = invoice(2000);
    auto c = invoice(3000);
    // a, b and c move to Exported; d is created afterwards and stays Pending.
    core::efris_export_json();  // a, b and c Exported
    auto d = invoice(4000);     // d Pending
    // Surrounding spaces and tabs are trimmed from both numbers.
    core::efris_mark_fiscalised(qid(a), "  FDN-100 \t", " VC-1 ");
    core::efris_mark_fiscalised(qid(d), "FDN-400");

    auto ra = queued(a);
    EXPECT_EQ(ra.status, "Fiscalised");
    EXPECT_EQ(ra.fiscal_no, "FDN-100");
    EXPECT_EQ(ra.verification_code, "VC-1");
    auto rd = queued(d);
    EXPECT_EQ(rd.status, "Fiscalised");
    EXPECT_EQ(rd.fiscal_no, "FDN-400");
    // Marking without a verification code stores an empty string, not null.
    EXPECT_EQ(rd.verification_code, "");

    // The others are untouched.
    EXPECT_EQ(status_of(b), "Exported");
    EXPECT_EQ(queued(c).fiscal_no, std::nullopt);

    // A second marking replaces the first, also on a row that is already Fiscalised.
    core::efris_mark_fiscalised(qid(a), "FDN-101");
    ra = queued(a);
    EXPECT_EQ(ra.fiscal_no, "FDN-101");
    EXPECT_EQ(ra.verification_code, "");
}

TEST_F(EfrisMark, UnknownIdChangesNothing) {
    invoice(1000);
    invoice(2000);
    std::string before = queue_dump();
    // One more than the largest id is an id no row has.
    auto unknown = (*core::q1("SELECT max(id) FROM efris_queue"))[0].i64() + 1;
    core::efris_mark_fiscalised(unknown, "FDN-1", "VC");
    // Zero and negative ids are handled the same way: no error, no change.
    core::efris_mark_fiscalised(0, "FDN-1", "VC");
    core::efris_mark_fiscalised(-1, "FDN-1", "VC");
    EXPECT_EQ(queue_dump(), before);
    // Marking an unknown id adds no row.
    EXPECT_EQ(count("efris_queue"), 2);
}

// ---- submission ----

constexpr const char* TOKEN = "tok-5f3a9c2e71";
// The exact message expected whenever either the URL or the token is empty.
constexpr const char* NOT_CONFIGURED =
    "EFRIS API not configured. Enter your URA integration URL and token in Settings, or use 'Export for EFRIS' "
    "with a licensed integrator.";

// Where the token is read from is the credential module's business; the value older books hold in
// settings is read everywhere, with or without a secret service.
// A token that an earlier read moved into the secret service is dropped first, so the books' value is
// the one read.
void configure(const std::string& url, const std::string& token = TOKEN) {
    try {
        // Deleting may throw CredentialError when no secret service is reachable; the error is
        // ignored, because the settings alone then hold the token.
        core::delete_secret("efris_api_token");
    } catch (const core::CredentialError&) {
    }
    // The URL is stored exactly as given, so tests can pass one with trailing slashes.
    core::set_setting("efris_api_url", url);
    core::set_setting("efris_api_token", token);
}

std::string invoice_no_of(const testsupport::Request& r) {
    // A request body holds the token and the invoice record; the invoice number tells which row a
    // request was for.
    return core::json_parse(r.body)["invoice"]["basicInformation"]["invoiceNo"].get<std::string>();
}

TEST_F(EfrisSubmit, NotConfiguredSendsNothing) {
    testsupport::HttpsPeer peer;
    peer.reply_json("POST", "/invoice", R"({"ok": true})");
    invoice(1000);
    struct Case {
        std::string url, token;
    };
    // The second case gives the peer's real URL, so only the empty token keeps it from sending.
    const Case cases[] = {{"", TOKEN}, {peer.url(), ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " / " + c.token);
        configure(c.url, c.token);
        std::string before = queue_dump();
        // The call reports failure and the queue is left exactly as it was.
        EXPECT_EQ(core::efris_submit_api(), std::make_pair(false, std::string(NOT_CONFIGURED)));
        EXPECT_EQ(queue_dump(), before);
    }
    // None of the cases reached the peer.
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(EfrisSubmit, ClearQueueSendsNothing) {
    testsupport::HttpsPeer peer;
    peer.reply_json("POST", "/invoice", R"({"ok": true})");
    configure(peer.url());
    // An empty queue counts as success, with a message of its own.
    EXPECT_EQ(core::efris_submit_api(), std::make_pair(true, std::string("Queue is clear — nothing to submit.")));
    // Rows past Exported are never sent again.
    auto a = invoice(1000);
    core::efris_mark_fiscalised(qid(a), "FDN-1");
    EXPECT_EQ(core::efris_submit_api(), std::make_pair(true, std::string("Queue is clear — nothing to submit.")));
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(EfrisSubmit, PostsPendingThenExportedWithTokenAndRecord) {
    testsupport::HttpsPeer peer;
    int calls = 0;
    peer.on("POST", "/invoice", [&](const testsupport::Request&) {
        ++calls;
        return testsupport::Reply::json(core::strf(R"({"ok": true, "fiscal_no": "FN-%d", "verification_code": "VC-%d"})",
                                                   calls, calls));
    });
    configure(peer.url() + "//");  // trailing slashes are dropped
    auto a = invoice(1000, 0, std::nullopt, "INV-0001");
    auto b = invoice(2000, 0, std::nullopt, "INV-0002");
    // a and b are exported first, so the run covers both Exported rows and Pending ones.
    core::efris_export_json();
    auto c = invoice(3000, 540, std::nullopt, "INV-0003");
    auto d = invoice(4000, 0, std::nullopt, "INV-0004");
    // Captured before submitting, in the order the requests should arrive. Each request body must
    // match the record built from the row as it stood before its status changed.
    const auto expected_rows = std::vector<core::EfrisQueueRow>{queued(d), queued(c), queued(b), queued(a)};

    EXPECT_EQ(core::efris_submit_api(), std::make_pair(true, std::string("Submitted 4 invoice(s) to EFRIS.")));

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, "/invoice");
        // The body is compact JSON with "token" first and "invoice" second, and it is sent as
        // application/json.
        EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
        core::Json body = core::Json::object();
        body["token"] = TOKEN;
        body["invoice"] = core::_efris_payload(expected_rows[i]);
        EXPECT_EQ(requests[i].body, core::json_compact(body));
    }
    int n = 0;
    // Rows are sent newest first, so d gets the first reply, FN-1 and VC-1, and a gets the fourth.
    for (auto doc : {d, c, b, a}) {
        ++n;
        auto r = queued(doc);
        // An accepted reply moves the row to Submitted and stores the reply's fiscal number and
        // verification code.
        EXPECT_EQ(r.status, "Submitted");
        EXPECT_EQ(r.fiscal_no, core::strf("FN-%d", n));
        EXPECT_EQ(r.verification_code, core::strf("VC-%d", n));
    }
}

// Two programs on shared books submit at once: each invoice reaches EFRIS once and is Submitted once. The
// peer holds the first request until a second one comes, so both programs are sending at the same moment
// (from the same queue, in the same order); the one that meets a row the other is sending leaves it.
TEST_F(EfrisSubmit, TwoProgramsAtOnceSendEachInvoiceOnce) {
    if (!core::on_server()) GTEST_SKIP() << "only books on a server have two programs sending at once";
    testsupport::HttpsPeer peer;
    std::mutex mutex;
    std::condition_variable second;
    int arrived = 0;
    // The peer may call the handler for several requests at once; the mutex guards the arrival
    // count.
    peer.on("POST", "/invoice", [&](const testsupport::Request&) {
        std::unique_lock lock(mutex);
        int n = ++arrived;
        // Bounded only so that a program that never sends cannot hang the test.
        if (n == 1) second.wait_for(lock, std::chrono::seconds(30), [&] { return arrived >= 2; });
        second.notify_all();
        // Each reply's fiscal number is its arrival number. Distinct stored numbers therefore show
        // that every row kept the reply to its own request.
        return testsupport::Reply::json(core::strf(R"({"ok": true, "fiscal_no": "FN-%d"})", n));
    });
    configure(peer.url());
    constexpr int INVOICES = 6;
    for (int i = 1; i <= INVOICES; ++i) invoice(1000 * i, 0, std::nullopt, core::strf("INV-%04d", i));
    // The books are closed here, so the two sender programs open them on their own.
    core::close_db();

    // The programs use this process's credentials (see testsupport::isolate_credentials).
    std::string sender = core::strf("'%s' '%s' 'tavelo-finance-test-%d' '%s'", TAVELO_EFRIS_SENDER,
                                    testsupport::HttpsPeer::ca_file().c_str(), static_cast<int>(::getpid()),
                                    PINNED_NOW);
    auto said = [&](int program) { return (dir() / core::strf("program-%d.txt", program)).string(); };
    // The shell starts two copies in the background. Each writes its output followed by "exit
    // <status>" to its own file, and the shell waits for both.
    auto ran = testsupport::run(core::strf("(%s; echo \"exit $?\") > '%s' & (%s; echo \"exit $?\") > '%s' & wait",
                                           sender.c_str(), said(1).c_str(), sender.c_str(), said(2).c_str()));
    ASSERT_EQ(ran.status, 0) << ran.output;

    int submitted = 0, left = 0;
    for (int program : {1, 2}) {
        std::string text = read_file(said(program));
        SCOPED_TRACE(text);
        int n = 0;
        // Each program's output begins with its submitted count. The counts must add up to all six
        // invoices.
        ASSERT_EQ(std::sscanf(text.c_str(), "Submitted %d invoice(s) to EFRIS.", &n), 1);
        submitted += n;
        EXPECT_TRUE(text.ends_with("exit 0\n"));
        // At least one program met a row the other was sending and said so.
        if (text.find(" invoice(s) are being sent by another user.") != std::string::npos) ++left;
    }
    EXPECT_EQ(submitted, INVOICES);
    EXPECT_GE(left, 1);
    std::map<std::string, int> sent;
    for (const auto& r : peer.requests()) ++sent[invoice_no_of(r)];
    // The peer saw every invoice number once and only once.
    EXPECT_EQ(sent.size(), static_cast<size_t>(INVOICES));
    for (const auto& [number, times] : sent) EXPECT_EQ(times, 1) << number;
    EXPECT_EQ(count("efris_queue WHERE status = 'Submitted'"), INVOICES);
    // Six distinct fiscal numbers across the queue mean no two rows stored the same reply.
    EXPECT_EQ(count("(SELECT DISTINCT fiscal_no FROM efris_queue) AS f"), INVOICES);
}

// The endpoint sees what was sold: an itemised invoice's lines as its goods, beside a one-amount invoice
// that still goes out with its single line.
TEST_F(EfrisSubmit, ThePeerReceivesTheLines) {
    testsupport::HttpsPeer peer;
    peer.reply_json("POST", "/invoice", R"({"ok": true, "fiscal_no": "FN-1"})");
    configure(peer.url());
    invoice(1000, 0, std::nullopt, "INV-0001");
    core::create_itemised_invoice(
        "2026-03-11", std::nullopt,
        {doc_line(std::nullopt, id_of("4010"), 10, 5000, core::VAT_STANDARD, "Milling"),
         doc_line(std::nullopt, id_of("4010"), 1, 20000, core::VAT_EXEMPT, "Delivery")},
        "", "INV-0002");
    ASSERT_EQ(core::efris_submit_api(),
              std::make_pair(true, std::string("Submitted 2 invoice(s) to EFRIS.")));
    ASSERT_EQ(peer.requests().size(), 2u);
    // The itemised invoice is the newer, so its request comes first.
    core::Json itemised = core::json_parse(peer.requests()[0].body)["invoice"];
    EXPECT_EQ(itemised["basicInformation"]["invoiceNo"], "INV-0002");
    // 10 × 5000 = 50000 with 18% tax 9000; the exempt delivery line is category "03" at rate 0.
    // The summary adds these to net 70000 and gross 79000.
    EXPECT_EQ(
        core::json_compact(itemised["goodsDetails"]),
        R"([{"item": "Milling", "qty": 10, "unitPrice": 5000.0, "total": 50000.0, "taxRate": 0.18, "tax": )"
        R"(9000.0, "taxCategory": "01"}, {"item": "Delivery", "qty": 1, "unitPrice": 20000.0, "total": )"
        R"(20000.0, "taxRate": 0, "tax": 0.0, "taxCategory": "03"}])");
    EXPECT_EQ(core::json_compact(itemised["summary"]),
              R"({"netAmount": 70000.0, "taxAmount": 9000.0, "grossAmount": 79000.0, "itemCount": 2})");
    core::Json plain = core::json_parse(peer.requests()[1].body)["invoice"];
    // The single line of a one-amount invoice has no taxCategory member.
    EXPECT_EQ(core::json_compact(plain["goodsDetails"]),
              R"([{"item": "Goods/Services", "qty": 1, "unitPrice": 1000.0, "total": 1000.0, "taxRate": 0, )"
              R"("tax": 0.0}])");
}

// A credit note queued with its invoice goes out after it in the same run, naming the fiscal number just
// issued; a note whose invoice EFRIS has not fiscalised waits, and the message says so.
TEST_F(EfrisSubmit, ACreditNoteWaitsForItsInvoicesFiscalNumber) {
    testsupport::HttpsPeer peer;
    int issued = 0;
    peer.on("POST", "/invoice", [&](const testsupport::Request& r) {
        core::Json basic = core::json_parse(r.body)["invoice"]["basicInformation"];
        // The peer refuses INV-0008 with a plain "ok": false, so that invoice gets no fiscal
        // number.
        if (basic["invoiceNo"] == "INV-0008") return testsupport::Reply::json(R"({"ok": false})");
        // Only accepted requests raise the counter, so INV-0007 receives FN-1.
        return testsupport::Reply::json(core::strf(R"({"ok": true, "fiscal_no": "FN-%d"})", ++issued));
    });
    configure(peer.url());
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    auto buyer = core::add_contact("Nakato Traders", "Customer", "", "", "1002003004");
    auto sold = invoice(100000, 18000, buyer, "INV-0007");
    auto refused = invoice(40000, 0, buyer, "INV-0008");
    auto note = core::create_credit_note(sold, "2026-03-12", 50000, 9000, "Half returned", user);
    auto waits = core::create_credit_note(refused, "2026-03-12", 10000, 0, "Short weight", user);

    // The count of 2 covers INV-0007 and its credit note. The note for INV-0008 is never sent, and
    // the message counts it as waiting.
    EXPECT_EQ(core::efris_submit_api(),
              std::make_pair(true, std::string("Submitted 2 invoice(s) to EFRIS. 1 credit note(s) wait for their "
                                               "invoice's fiscal number.")));
    std::vector<std::string> sent;
    for (const auto& r : peer.requests())
        sent.push_back(core::json_parse(r.body)["invoice"]["basicInformation"]["invoiceNo"].get<std::string>());
    // Invoices go first, newest first, and credit notes go last. This lets a note use a fiscal
    // number issued earlier in the same run.
    EXPECT_EQ(sent, (std::vector<std::string>{"INV-0008", "INV-0007", "CN-0001"}));  // newest first, notes last
    // The note names the fiscal number its invoice received in this very run.
    EXPECT_EQ(core::json_parse(peer.requests()[2].body)["invoice"]["basicInformation"]["originalFiscalNo"], "FN-1");
    EXPECT_EQ(queued(note).status, "Submitted");
    EXPECT_EQ(queued(waits).status, "Pending");
}

// A credit note goes out as the invoice record with its kind and the invoice it corrects added, with the
// fiscal number EFRIS issued for that invoice.
TEST_F(EfrisSubmit, ACreditNoteNamesTheInvoiceAndItsFiscalNumber) {
    testsupport::HttpsPeer peer;
    int calls = 0;
    peer.on("POST", "/invoice", [&](const testsupport::Request&) {
        ++calls;
        return testsupport::Reply::json(core::strf(R"({"ok": true, "fiscal_no": "FN-%d"})", calls));
    });
    configure(peer.url());
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    auto buyer = core::add_contact("Nakato Traders", "Customer", "", "", "1002003004");
    auto inv = invoice(100000, 18000, buyer, "INV-0007");
    // The first run fiscalises the invoice as FN-1. The note created afterwards is a new Pending
    // row for the second run.
    ASSERT_EQ(core::efris_submit_api(),
              std::make_pair(true, std::string("Submitted 1 invoice(s) to EFRIS.")));
    auto note = core::create_credit_note(inv, "2026-03-12", 50000, 9000, "Half returned", user);
    ASSERT_EQ(queued(note).status, "Pending");
    ASSERT_EQ(core::efris_submit_api(),
              std::make_pair(true, std::string("Submitted 1 invoice(s) to EFRIS.")));

    ASSERT_EQ(peer.requests().size(), 2u);
    core::Json sent = core::json_parse(peer.requests()[1].body)["invoice"];
    // The record built again after submission equals the one sent, so the original fiscal number
    // is taken from the invoice's stored row.
    EXPECT_EQ(sent, core::_efris_payload(queued(note)));
    core::Json basic = sent["basicInformation"];
    EXPECT_EQ(basic["invoiceNo"], "CN-0001");
    EXPECT_EQ(basic["issuedDate"], "2026-03-12");
    EXPECT_EQ(basic["documentKind"], "CreditNote");
    EXPECT_EQ(basic["originalInvoiceNo"], "INV-0007");
    EXPECT_EQ(basic["originalFiscalNo"], "FN-1");
    EXPECT_EQ(sent["buyerDetails"]["buyerTin"], "1002003004");
    // The note's own amounts appear in the summary and in its single line: 50000 + 9000 = 59000
    // gross.
    EXPECT_EQ(sent["summary"]["netAmount"], 50000.0);
    EXPECT_EQ(sent["summary"]["taxAmount"], 9000.0);
    EXPECT_EQ(sent["summary"]["grossAmount"], 59000.0);
    EXPECT_EQ(sent["goodsDetails"][0]["total"], 50000.0);

    // Apart from the three members added, the record is the invoice record, member for member.
    core::Json plain = core::_efris_payload(queued(inv));
    // A plain invoice's basic information has no documentKind member.
    EXPECT_EQ(plain["basicInformation"].count("documentKind"), 0u);
    // Once the three added members are removed, the note's basic information must have the
    // invoice's keys in the same order.
    for (const char* added : {"documentKind", "originalInvoiceNo", "originalFiscalNo"}) basic.erase(added);
    std::vector<std::string> keys, plain_keys;
    for (auto it = basic.begin(); it != basic.end(); ++it) keys.push_back(it.key());
    for (auto it = plain["basicInformation"].begin(); it != plain["basicInformation"].end(); ++it)
        plain_keys.push_back(it.key());
    EXPECT_EQ(keys, plain_keys);
    std::vector<std::string> sections, plain_sections;
    // The top-level sections must match in name and order as well.
    for (auto it = sent.begin(); it != sent.end(); ++it) sections.push_back(it.key());
    for (auto it = plain.begin(); it != plain.end(); ++it) plain_sections.push_back(it.key());
    EXPECT_EQ(sections, plain_sections);
}

TEST_F(EfrisSubmit, EachReplyDecidesItsRow) {
    struct Case {
        const char* reply;
        bool accepted;
        const char* fiscal_no;
        const char* code;
    };
    // Acceptance rules as the table shows them. A truthy "ok" (true, 1, "yes") accepts, and
    // returnStateInfo is then ignored. A returnCode of the string "00" also accepts, even when
    // "ok" is false. The fiscal number comes from "fiscal_no", which is preferred over "invoiceNo"
    // and turned into text when it is a number. Any other reply is refused.
    const Case cases[] = {
        {R"({"ok": true, "fiscal_no": "FN-1", "verification_code": "VC-1"})", true, "FN-1", "VC-1"},
        {R"({"ok": 1})", true, "", ""},
        {R"({"ok": "yes", "fiscal_no": "FN-2", "invoiceNo": "321000"})", true, "FN-2", ""},
        {R"({"ok": true, "fiscal_no": 4455})", true, "4455", ""},
        {R"({"ok": true, "returnStateInfo": "not consulted when ok"})", true, "", ""},
        {R"({"returnStateInfo": {"returnCode": "00", "returnMessage": "SUCCESS"}, "invoiceNo": "3210000012"})", true,
         "3210000012", ""},
        {R"({"ok": false, "returnStateInfo": {"returnCode": "00"}, "fiscal_no": "FN-3", "verification_code": "V"})",
         true, "FN-3", "V"},
        {R"({"returnStateInfo": {"returnCode": "45", "returnMessage": "Invoice exists"}, "invoiceNo": "9"})", false,
         nullptr, nullptr},
        {R"({"returnStateInfo": {"returnCode": 0}})", false, nullptr, nullptr},
        {R"({"returnStateInfo": {}})", false, nullptr, nullptr},
        {R"({"ok": false, "fiscal_no": "FN-4"})", false, nullptr, nullptr},
        {R"({"ok": 0})", false, nullptr, nullptr},
        {R"({"ok": ""})", false, nullptr, nullptr},
        {R"({"ok": []})", false, nullptr, nullptr},
        {R"({"ok": {}})", false, nullptr, nullptr},
        {R"({"ok": null})", false, nullptr, nullptr},
        {R"({})", false, nullptr, nullptr},
    };
    testsupport::HttpsPeer peer;
    configure(peer.url());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // One row in the queue per case.
        for (const auto& r : core::efris_queue_rows("Pending")) core::efris_mark_fiscalised(r.id, "done");
        auto doc = invoice(1000);
        // Each case sets the peer's reply before submitting.
        peer.reply_json("POST", "/invoice", c.reply);
        auto [ok, message] = core::efris_submit_api();
        // A refused row is not a failure: the run still reports success, with a count of 0.
        EXPECT_TRUE(ok);
        EXPECT_EQ(message, core::strf("Submitted %d invoice(s) to EFRIS.", c.accepted ? 1 : 0));
        auto r = queued(doc);
        if (c.accepted) {
            EXPECT_EQ(r.status, "Submitted");
            // An accepted reply without a fiscal number stores an empty string, not null.
            EXPECT_EQ(r.fiscal_no, c.fiscal_no);
            EXPECT_EQ(r.verification_code, c.code);
        } else {
            EXPECT_EQ(r.status, "Pending");
            EXPECT_EQ(r.fiscal_no, std::nullopt);
            EXPECT_EQ(r.verification_code, std::nullopt);
        }
    }
}

TEST_F(EfrisSubmit, RefusedRowDoesNotStopTheOthers) {
    testsupport::HttpsPeer peer;
    peer.on("POST", "/invoice", [](const testsupport::Request& r) {
        // The peer refuses only INV-0002, and the refusal carries an error member.
        return testsupport::Reply::json(invoice_no_of(r) == "INV-0002" ? R"({"ok": false, "error": "duplicate"})"
                                                                       : R"({"ok": true, "fiscal_no": "FN"})");
    });
    configure(peer.url());
    auto a = invoice(1000, 0, std::nullopt, "INV-0001");
    auto b = invoice(2000, 0, std::nullopt, "INV-0002");
    auto c = invoice(3000, 0, std::nullopt, "INV-0003");
    EXPECT_EQ(core::efris_submit_api(), std::make_pair(true, std::string("Submitted 2 invoice(s) to EFRIS.")));
    // All three rows were tried, even though the middle one was refused.
    EXPECT_EQ(peer.requests().size(), 3u);
    EXPECT_EQ(status_of(a), "Submitted");
    EXPECT_EQ(status_of(b), "Pending");
    EXPECT_EQ(status_of(c), "Submitted");
    // The refused row is offered again next time.
    EXPECT_EQ(core::efris_submit_api(), std::make_pair(true, std::string("Submitted 0 invoice(s) to EFRIS.")));
    ASSERT_EQ(peer.requests().size(), 4u);
    EXPECT_EQ(invoice_no_of(peer.requests()[3]), "INV-0002");
}

TEST_F(EfrisSubmit, FailedRequestStopsAndLeavesTheRowAsItWas) {
    struct Case {
        const char* label;
        testsupport::Reply reply;
        const char* in_message;  // a piece of the failure text
    };
    // Failures, as opposed to refusals: a reply that is not an object, a returnStateInfo that is
    // not an object (null included), a body that is not JSON, or an HTTP error status even when
    // the body says ok.
    const Case cases[] = {
        {"reply is an array", testsupport::Reply::json("[1, 2]"), ""},
        {"reply is a text", testsupport::Reply::json(R"("ok")"), ""},
        {"reply is null", testsupport::Reply::json("null"), ""},
        {"returnStateInfo not an object", testsupport::Reply::json(R"({"returnStateInfo": "00"})"), ""},
        {"returnStateInfo null", testsupport::Reply::json(R"({"ok": false, "returnStateInfo": null})"), ""},
        {"not JSON", testsupport::Reply::text("<html>Bad gateway</html>"), ""},
        {"server error", testsupport::Reply::status_only(500), "500"},
        {"error status with ok body", testsupport::Reply::json(R"({"ok": true})", 503), "503"},
    };
    testsupport::HttpsPeer peer;
    configure(peer.url());
    auto a = invoice(1000, 0, std::nullopt, "INV-0001");
    auto b = invoice(2000, 0, std::nullopt, "INV-0002");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto sent = peer.requests().size();
        // Registering the handler anew for each case sets the reply for that run; c refers to an
        // array element that outlives the loop.
        peer.on("POST", "/invoice", [&](const testsupport::Request&) { return c.reply; });
        std::string before = queue_dump();
        auto [ok, message] = core::efris_submit_api();
        EXPECT_FALSE(ok);
        const std::string prefix = "Submitted 0, then failed: ";
        // The message gives the count sent before the failure, then some detail of its own.
        ASSERT_EQ(message.substr(0, prefix.size()), prefix) << message;
        EXPECT_GT(message.size(), prefix.size()) << message;
        // The empty piece is always found, so only the HTTP status cases check the detail text.
        EXPECT_NE(message.find(c.in_message), std::string::npos) << message;
        // The failure text must not carry the token, whatever the reply held.
        EXPECT_EQ(message.find(TOKEN), std::string::npos) << message;
        EXPECT_EQ(queue_dump(), before);
        // The first failure ends the run: the second row is not tried.
        EXPECT_EQ(peer.requests().size(), sent + 1);
    }
    EXPECT_EQ(status_of(a), "Pending");
    EXPECT_EQ(status_of(b), "Pending");
}

TEST_F(EfrisSubmit, TimeOutOnTheThirdOfFiveAfterTwoAccepted) {
    testsupport::HttpsPeer peer;
    int calls = 0;
    peer.on("POST", "/invoice", [&](const testsupport::Request&) {
        ++calls;
        // The third request gets no reply.
        if (calls == 3) return testsupport::Reply::stalled();
        return testsupport::Reply::json(core::strf(R"({"ok": true, "fiscal_no": "FN-%d"})", calls));
    });
    configure(peer.url());
    std::vector<std::int64_t> docs;
    for (int i = 0; i < 5; ++i) docs.push_back(invoice(1000 * (i + 1)));
    std::string before = queue_dump();

    // With the argument 1, the stalled third request ends the run as a failure, after two rows
    // were accepted.
    auto [ok, message] = core::efris_submit_api(1);
    EXPECT_FALSE(ok);
    const std::string prefix = "Submitted 2, then failed: ";
    ASSERT_EQ(message.substr(0, prefix.size()), prefix) << message;
    EXPECT_GT(message.size(), prefix.size()) << message;  // the transport's own words
    EXPECT_EQ(peer.requests().size(), 3u);

    // Newest first: the last two invoices were accepted, the other three are as they were.
    EXPECT_EQ(queued(docs[4]).fiscal_no, "FN-1");
    EXPECT_EQ(queued(docs[3]).fiscal_no, "FN-2");
    EXPECT_EQ(status_of(docs[4]), "Submitted");
    EXPECT_EQ(status_of(docs[3]), "Submitted");
    for (int i = 0; i < 3; ++i) {
        auto r = queued(docs[i]);
        EXPECT_EQ(r.status, "Pending");
        EXPECT_EQ(r.fiscal_no, std::nullopt);
    }
}

TEST_F(EfrisSubmit, UntrustedCertificateFailsBeforeAnythingIsSent) {
    // The peer's certificate comes from a CA other than the one the sender is given.
    testsupport::HttpsPeer peer(testsupport::PeerCert::OtherCa);
    peer.reply_json("POST", "/invoice", R"({"ok": true})");
    configure(peer.url());
    invoice(1000);
    std::string before = queue_dump();
    auto [ok, message] = core::efris_submit_api(5);
    EXPECT_FALSE(ok);
    // The run fails with a count of 0, no request reaches the peer, and the queue is unchanged.
    EXPECT_EQ(message.rfind("Submitted 0, then failed: ", 0), 0u) << message;
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(queue_dump(), before);
}

TEST_F(EfrisSubmit, TokenNeverReachesTheMessage) {
    testsupport::HttpsPeer peer;
    // An endpoint that echoes the token in a broken reply, which the parser then quotes in its complaint.
    peer.on("POST", "/invoice", [](const testsupport::Request& r) {
        // The reply opens a JSON string, places the token in it, and ends with a control
        // character, so it cannot be parsed.
        return testsupport::Reply::text("\"" + core::json_parse(r.body)["token"].get<std::string>() + "\x01");
    });
    configure(peer.url());
    invoice(1000);
    auto [ok, message] = core::efris_submit_api();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.find(TOKEN), std::string::npos) << message;
    // The token's tail is checked as well, so no part of it may show in the message.
    EXPECT_EQ(message.find("5f3a9c2e71"), std::string::npos) << message;
}

TEST_F(EfrisSubmit, PlainHttpAddressIsRefusedWithoutSending) {
    invoice(1000);
    // A plain http address is used with no peer behind it; the run must still fail with a count of
    // 0 and leave the queue as it was.
    configure("http://127.0.0.1:9/efris");
    std::string before = queue_dump();
    auto [ok, message] = core::efris_submit_api(1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.rfind("Submitted 0, then failed: ", 0), 0u) << message;
    EXPECT_EQ(queue_dump(), before);
}

}  // namespace
