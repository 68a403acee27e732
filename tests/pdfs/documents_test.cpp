// Invoices, quotations and bills, receipts and the credit-readiness summary, read back from the files.
#include <gtest/gtest.h>

#include "core/core.h"
#include "core/document_lines.h"
#include "pdfs/pdfs.h"
#include "tests/pdfs/pdf_check.h"

namespace {

using pdfs::Align;
using pdfs::Op;

using testsupport::doc_line;

// Fixture for the document PDF tests; it adds helpers that build a customer and a one-amount
// invoice, and a substring search over the drawing operations of the last rendered file.
class DocumentsTest : public pdfcheck::PdfTest {
  protected:
    // Unlike the exact-text lookups used below, this matches a piece anywhere inside a cell's
    // text, so it can prove a line is absent whatever surrounds it. It looks only at Cell
    // operations and returns false when the last render drew none.
    static bool drawn(const std::string& piece) {
        for (const auto& op : pdfs::_last_ops())
            if (op.kind == Op::Kind::Cell && op.text.find(piece) != std::string::npos) return true;
        return false;
    }
    // The TIN and phone are checked on the invoice while the address ("Plot 9, Jinja Rd") is
    // checked to be left off, so each value here is asserted on somewhere.
    std::int64_t customer() {
        return core::add_contact("Kampala Foods Ltd", "Customer", "0700 111222", "", "1002003004", "Plot 9, Jinja Rd");
    }
    // One-amount invoice dated 2026-03-01 and due 2026-03-31, posted to account 4010. Without a
    // contact the party line keeps only its label, "Bill to:  ". Tests that make several invoices
    // pass distinct numbers.
    std::int64_t invoice(double net, double vat, const std::string& number = "INV-0001", const std::string& memo = "",
                         std::optional<std::int64_t> contact = std::nullopt) {
        return core::create_invoice("2026-03-01", contact, net, id_of("4010"), vat, "2026-03-31", number, memo);
    }
};

// Net 100,000 plus VAT 18,000 gives the printed total UGX 118,000; with nothing paid, neither
// "Paid" nor "Balance due" appears.
TEST_F(DocumentsTest, InvoiceWithVatAndNothingPaid) {
    auto id = invoice(100000, 18000, "INV-0001", "", customer());
    auto path = pdfs::invoice_pdf(id);
    EXPECT_EQ(std::filesystem::path(path), dir() / "Invoice_INV-0001.pdf");
    std::string text = pdfcheck::text(path);
    // The extracted text is checked with single blanks, while the cell checks below use the exact
    // cell texts, which carry two blanks between label and value.
    EXPECT_TRUE(pdfcheck::in_order(
        text, {"Tax Invoice INV-0001", "Date: 2026-03-01 Due: 2026-03-31", "Bill to: Kampala Foods Ltd",
               "TIN 1002003004 0700 111222", "Description", "Amount", "Goods / services", "100,000", "VAT", "18,000",
               "TOTAL", "UGX 118,000", "Thank you for your business."}));
    EXPECT_EQ(text.find("Paid"), std::string::npos);
    EXPECT_EQ(text.find("Balance due"), std::string::npos);
    EXPECT_EQ(text.find("Jinja"), std::string::npos);  // the contact's address is not printed
    // Exact texts, blanks included.
    EXPECT_EQ(cell("Tax Invoice  INV-0001").color, pdfs::TEAL);
    // Date and due date share one cell, so exactly one cell holds both.
    EXPECT_EQ(cells("Date: 2026-03-01   Due: 2026-03-31").size(), 1u);
    EXPECT_EQ(cell("Bill to:  Kampala Foods Ltd").style, "B");
    EXPECT_EQ(cell("TIN 1002003004  0700 111222").color, pdfs::GREY);
    // The label cell begins with a blank and the amount cell ends with one; after() reads the cell
    // that follows the label.
    EXPECT_EQ(after(" Goods / services").text, "100,000 ");
    EXPECT_EQ(after(" VAT").text, "18,000 ");
    Op total = after(" TOTAL");
    EXPECT_EQ(total.text, "UGX 118,000 ");
    EXPECT_EQ(total.color, pdfs::DARK);
    EXPECT_EQ(total.style, "B");
    EXPECT_EQ(total.size, 11);
    Op head = cell(" Description");
    EXPECT_TRUE(head.fill);
    EXPECT_EQ(head.fill_color, pdfs::TEAL);
    EXPECT_EQ(head.color, pdfs::WHITE);
    // The description column of the table head is 0.62 of 190, about 117.8 wide.
    EXPECT_NEAR(head.w, 0.62 * 190, 1e-9);
    EXPECT_EQ(cell("Amount ").align, Align::Right);
    pdfcheck::expect_sound(path);
}

// Each case writes the paid amount straight into the documents table, then reads back the paid and
// balance lines and their colours.
TEST_F(DocumentsTest, PaidAndBalanceLines) {
    struct Case {
        double paid;
        std::string balance;
        pdfs::Rgb balance_color;
    };
    // Balances are 118,000 − 50,000 = 68,000, in red. Full payment gives 0, in green. 117,999.996
    // leaves 0.004, which still prints "0 " in green, so a sub-unit remainder counts as settled.
    const Case cases[] = {{50000, "68,000 ", pdfs::RED}, {118000, "0 ", pdfs::GREEN}, {117999.996, "0 ", pdfs::GREEN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paid);
        // The cast makes the numbers INV-P50000, INV-P118000 and INV-P117999, so no two cases
        // share a number.
        auto id = invoice(100000, 18000, "INV-P" + std::to_string(static_cast<int>(c.paid)));
        // This bypasses the books and sets only the stored paid column, so the PDF is shown to
        // read that column.
        core::ex("UPDATE documents SET paid = ? WHERE id = ?", {c.paid, id});
        auto path = pdfs::invoice_pdf(id);
        Op paid = after(" Paid");
        EXPECT_EQ(paid.color, pdfs::GREEN);
        EXPECT_EQ(cell(" Paid").color, pdfs::GREEN);
        Op balance = after(" Balance due");
        EXPECT_EQ(balance.text, c.balance);
        EXPECT_EQ(balance.color, c.balance_color);
        EXPECT_EQ(cell(" Balance due").color, c.balance_color);
        EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path), {"TOTAL", "UGX 118,000", "Paid", "Balance due"}));
    }
}

// Here the payment goes through pay_document against account 1000, and the printed Paid and
// Balance figures still follow: 118,000 − 50,000 = 68,000.
TEST_F(DocumentsTest, APaymentRecordedThroughTheBooksShows) {
    auto id = invoice(100000, 18000);
    core::pay_document(id, 50000, id_of("1000"), "2026-03-05");
    auto path = pdfs::invoice_pdf(id);
    EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path), {"Paid", "50,000", "Balance due", "68,000"}));
}

// A note prints in the invoice's frame under its own title, naming the document it corrects; what is
// left of it is the contact's credit, and an invoice shows what notes took off it.
TEST_F(DocumentsTest, CreditAndDebitNotes) {
    // The note is worth 70,000 + 12,600 = 82,600. It covers the 68,000 still owed on INV-0007,
    // which leaves 14,600 as the customer's credit. The debit note on bill B-7 has no VAT, so its
    // total is UGX 500.
    const core::SignedInUser user{"akello", "Akello Grace", "Accountant"};
    core::set_setting("bank_name", "Stanbic");
    auto inv = invoice(100000, 18000, "INV-0007", "", customer());
    core::pay_document(inv, 50000, id_of("1000"), "2026-03-05");
    auto note = core::create_credit_note(inv, "2026-03-06", 70000, 12600, "Bags returned", user);
    auto supplier = core::add_contact("Busoga Seeds", "Supplier");
    auto bill = core::create_bill("2026-03-02", supplier, 2000, id_of("5020"), 0, "", "B-7");
    auto debit = core::create_debit_note(bill, "2026-03-04", 500, 0, "Short delivery", user);

    // The file name takes the note's own number, CN-0001, not the invoice's.
    auto path = pdfs::invoice_pdf(note);
    EXPECT_EQ(std::filesystem::path(path), dir() / "CreditNote_CN-0001.pdf");
    EXPECT_TRUE(pdfcheck::in_order(
        pdfcheck::text(path),
        {"CREDIT NOTE CN-0001", "Date: 2026-03-06", "Bill to: Kampala Foods Ltd", "TIN 1002003004",
         "Credit note for invoice INV-0007 of 2026-03-01", "Bags returned", "70,000", "VAT", "12,600",
         "TOTAL", "UGX 82,600", "Used", "68,000", "Credit left", "14,600"}));
    // "Pay to:" is absent although bank_name is set, so the bank line is not printed on a credit
    // note. No "Balance due" line is printed either.
    EXPECT_FALSE(drawn("Pay to:"));
    EXPECT_FALSE(drawn("Balance due"));
    pdfcheck::expect_sound(path);

    // The corrected invoice now lists the credit after the payment, and its balance is 118,000 −
    // 50,000 − 68,000 = 0, shown in green.
    path = pdfs::invoice_pdf(inv);
    EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path), {"TOTAL", "UGX 118,000", "Paid", "50,000",
                                                          "Credited", "68,000", "Balance due"}));
    EXPECT_EQ(after(" Balance due").text, "0 ");
    EXPECT_EQ(after(" Balance due").color, pdfs::GREEN);

    // A debit note corrects a bill, so its party line reads "From:" with the supplier, as a bill's
    // does.
    path = pdfs::invoice_pdf(debit);
    EXPECT_EQ(std::filesystem::path(path), dir() / "DebitNote_DN-0001.pdf");
    EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path), {"DEBIT NOTE DN-0001", "From: Busoga Seeds",
                                                          "Debit note for bill B-7 of 2026-03-02",
                                                          "Short delivery", "500", "TOTAL", "UGX 500"}));
    pdfcheck::expect_sound(path);
}

// The void marker sits in front of the title, and the total still prints as recorded.
TEST_F(DocumentsTest, AVoidDocumentSaysSoOnTop) {
    auto id = invoice(5000, 0, "INV-12");
    core::void_document(id, "Raised twice", {"akello", "Akello Grace", "Accountant"});
    auto path = pdfs::invoice_pdf(id);
    EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path), {"VOID Tax Invoice INV-12", "TOTAL", "UGX 5,000"}));
    pdfcheck::expect_sound(path);
}

// The memo becomes the single row's description. Its en dash prints as "-" and the emoji, outside
// what the PDF text takes, as "?".
TEST_F(DocumentsTest, NoVatMeansNoVatLine) {
    auto id = invoice(5000, 0, "INV-9", "Milling \u2013 3 bags \U0001F33D");
    pdfs::invoice_pdf(id);
    // With zero VAT no VAT row is drawn at all. A "0" row would have matched " VAT".
    EXPECT_FALSE(drawn(" VAT"));
    EXPECT_EQ(after(" Milling - 3 bags ?").text, "5,000 ");
    EXPECT_EQ(cells("Bill to:  ").size(), 1u);  // no contact: the name is empty
    EXPECT_FALSE(drawn("TIN "));
}

// Settings for payment terms and bank are set, so each case shows whether its kind prints them:
// invoices and quotations do, bills do not.
TEST_F(DocumentsTest, KindsTitlesAndFileNames) {
    core::set_setting("payment_terms", "30 days");
    core::set_setting("bank_name", "Stanbic");
    core::set_setting("bank_account", "9030001234");
    auto supplier = core::add_contact("Busoga Seeds", "Supplier");
    struct Case {
        std::int64_t id;
        std::string title, party, file;
        bool payment_details;
    };
    // Elements of a braced initializer are evaluated left to right, so the documents are created
    // in the listed order.
    const Case cases[] = {
        {invoice(1000, 0, "INV-0042"), "Tax Invoice  INV-0042", "Bill to:  ", "Invoice_INV-0042.pdf", true},
        {core::create_bill("2026-03-02", supplier, 2000, id_of("5020"), 0, "", "B-7"), "Bill  B-7",
         "From:  Busoga Seeds", "Bill_B-7.pdf", false},
        {core::create_quote("2026-03-03", std::nullopt, 3000, 0, "Q-0001", "", "2026-04-02"), "Quotation  Q-0001",
         "Bill to:  ", "Quotation_Q-0001.pdf", true},
        {invoice(4000, 0, ""), "Tax Invoice  ", "Bill to:  ", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto path = pdfs::invoice_pdf(c.id);
        // The expected name for the empty-number case is formed here because the id is only known
        // once the document exists.
        std::string file = c.file.empty() ? "Invoice_" + std::to_string(c.id) + ".pdf" : c.file;
        EXPECT_EQ(std::filesystem::path(path), dir() / file);
        EXPECT_EQ(cells(c.title).size(), 1u);
        EXPECT_EQ(cells(c.party).size(), 1u);
        EXPECT_EQ(drawn("Payment terms: 30 days"), c.payment_details);
        EXPECT_EQ(drawn("Pay to: Stanbic  9030001234"), c.payment_details);
        pdfcheck::expect_sound(path);
    }
    // The quotation's valid-until date prints as its due date.
    pdfs::invoice_pdf(cases[2].id);
    // The quotation was created with 2026-04-02 as its last argument, and that date prints in the
    // "Due:" slot.
    EXPECT_EQ(cells("Date: 2026-03-03   Due: 2026-04-02").size(), 1u);
    // A bill without a due date has none after its date.
    pdfs::invoice_pdf(cases[1].id);
    EXPECT_EQ(cells("Date: 2026-03-02").size(), 1u);
}

// Each setting is printed only when it is non-empty, yet the "Pay to:" line keeps its fixed shape.
// With only a bank it ends in two blanks, and with only an account there are three blanks after
// the label.
TEST_F(DocumentsTest, PaymentDetailsOnlyForWhatIsSet) {
    struct Case {
        const char *terms, *bank, *account;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", "", "", {}},
        {"14 days", "", "", {"Payment terms: 14 days"}},
        {"", "Centenary", "", {"Pay to: Centenary  "}},
        {"", "", "3100-22", {"Pay to:   3100-22"}},
        {"Cash \u2192 bank", "dfcu", "01", {"Payment terms: Cash -> bank", "Pay to: dfcu  01"}},
    };
    // One invoice is rendered again under each set of settings, so the settings are read at render
    // time.
    auto id = invoice(1000, 0, "INV-1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.size());
        core::set_setting("payment_terms", c.terms);
        core::set_setting("bank_name", c.bank);
        core::set_setting("bank_account", c.account);
        pdfs::invoice_pdf(id);
        std::vector<std::string> got;
        for (const auto& op : pdfs::_last_ops())
            if (op.kind == Op::Kind::Cell && (op.text.rfind("Payment terms", 0) == 0 || op.text.rfind("Pay to", 0) == 0))
                got.push_back(op.text);
        EXPECT_EQ(got, c.lines);
        if (!c.lines.empty()) {
            // The first payment-detail line is drawn at size 9.
            EXPECT_EQ(cell(c.lines[0]).size, 9);
        }
    }
}

// The built-in footer is italic and grey. A stored setting replaces it, with the en dash printed
// as "-".
TEST_F(DocumentsTest, FooterTextFromTheSettings) {
    auto id = invoice(1000, 0, "INV-1");
    pdfs::invoice_pdf(id);
    Op footer = cell("Thank you for your business.");
    EXPECT_EQ(footer.style, "I");
    EXPECT_EQ(footer.color, pdfs::GREY);
    core::set_setting("invoice_footer", "Asante \u2013 karibu tena");
    pdfs::invoice_pdf(id);
    EXPECT_EQ(cells("Asante - karibu tena").size(), 1u);
    // An empty stored footer removes the footer line, which is how it differs from a setting that
    // was never stored.
    core::set_setting("invoice_footer", "");  // stored empty: nothing, not the default
    pdfs::invoice_pdf(id);
    EXPECT_FALSE(drawn("Thank you"));
}

// Numbers holding "/", "..", or "\" must not steer the file outside dir().
TEST_F(DocumentsTest, ADocumentNumberCannotLeaveTheTemporaryFolder) {
    const char* numbers[] = {"INV/2026/07", "../../escape", "..", "a\\b"};
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        // The file list is taken before each render. If a file were overwritten instead of added,
        // the count below would not grow by one.
        auto before = files();
        auto id = invoice(1000, 0, number);
        std::filesystem::path path = pdfs::invoice_pdf(id);
        // The file lands directly in the temporary folder, and its name keeps no separator or
        // "..".
        EXPECT_EQ(path.parent_path(), dir());
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_EQ(files().size(), before.size() + 1);
        EXPECT_EQ(path.filename().string().find('/'), std::string::npos);
        EXPECT_EQ(path.filename().string().find(".."), std::string::npos);
        // The title is compared with the number passed through _san, so the title keeps the number
        // while the file name is altered.
        EXPECT_EQ(cells("Tax Invoice  " + pdfs::_san(number)).size(), 1u);  // the title keeps the number
    }
}

// id 999 was never created, so invoice_pdf throws core::Error. If no exception arrives,
// ADD_FAILURE records the miss.
TEST_F(DocumentsTest, AnUnknownDocumentFails) {
    try {
        pdfs::invoice_pdf(999);
        ADD_FAILURE() << "no failure";
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "Document not found.");
    }
    // The failed render leaves no file behind.
    EXPECT_TRUE(files().empty());
}

// An itemised invoice, bill or quotation lists its lines, each on one row with its quantity, unit price,
// VAT rate and net amount; a description too long for its column wraps under itself, nothing cut. Then
// net, VAT and total as a one-amount document prints them.
TEST_F(DocumentsTest, ItemisedDocumentsListTheirLines) {
    // The item's 95,000 matches the line price used below; the line's own description is empty, so
    // the item's name is printed instead.
    const auto flour = core::add_item("Maize flour 50 kg", "bag", 70000, 95000, 80);
    const auto customer = core::add_contact("Nakato Traders", "Customer");
    const auto supplier = core::add_contact("Busoga Seeds", "Supplier");
    const std::string transport =
        "Transport of the flour and the bran to the buyer's store in Jinja, two trips";
    struct Row {
        std::string first, rest;  // the description's first row and, wrapped, what follows it
        std::string qty, price, rate, amount;
    };
    struct Case {
        std::int64_t id;
        std::string title, party;
        std::vector<Row> rows;
        std::string net, vat, total;
    };
    // Invoice rows: 50 × 95,000 = 4,750,000; 20 × 30,000 = 600,000; 100,000; 2.5 × 1,234.5 =
    // 3,086.25, giving a net of 5,453,086.25. VAT is 18% of the standard lines, 4,753,086.25 ×
    // 0.18 = 855,555.525, printed 855,555.52, and the total is 6,308,641.77.
    const Case cases[] = {
        {core::create_itemised_invoice(
             "2026-03-10", customer,
             {doc_line(flour, std::nullopt, 50, 95000, core::VAT_STANDARD),
              doc_line(std::nullopt, id_of("4010"), 20, 30000, core::VAT_ZERO, "Bran"),
              doc_line(std::nullopt, id_of("4010"), 1, 100000, core::VAT_EXEMPT, transport),
              doc_line(std::nullopt, id_of("4010"), 2.5, 1234.5, core::VAT_STANDARD,
                       "Milling \u2013 per bag")},
             "2026-04-09", "INV-0100", "March flour"),
         "Tax Invoice INV-0100",
         "Bill to: Nakato Traders",
         {{"Maize flour 50 kg", "", "50", "95,000", "18 %", "4,750,000"},
          {"Bran", "", "20", "30,000", "Zero rated", "600,000"},
          {"Transport of the flour and the bran to the buyer's", "store in Jinja, two trips", "1", "100,000",
           "Exempt", "100,000"},
          {"Milling - per bag", "", "2.5", "1,234.50", "18 %", "3,086.25"}},
         "5,453,086.25",
         "855,555.52",
         "UGX 6,308,641.77"},  // 555.525 rounds down: it lies below in binary
        {core::create_itemised_bill(
             "2026-03-11", supplier,
             {doc_line(std::nullopt, id_of("5020"), 6000, 1100, core::VAT_ZERO, "Maize grain"),
              doc_line(std::nullopt, id_of("5300"), 200, 1500, core::VAT_STANDARD, "Sacks")},
             "", "B-7"),
         "Bill B-7",
         "From: Busoga Seeds",
         {{"Maize grain", "", "6,000", "1,100", "Zero rated", "6,600,000"},
          {"Sacks", "", "200", "1,500", "18 %", "300,000"}},
         "6,900,000",
         "54,000",
         "UGX 6,954,000"},
        {core::create_itemised_quote(
             "2026-03-12", customer,
             {doc_line(std::nullopt, id_of("4010"), 10, 5000, core::VAT_STANDARD, "Milling"),
              doc_line(std::nullopt, id_of("4010"), 1, 20000, core::VAT_EXEMPT, "Delivery")},
             "Q-0001", "", "2026-04-11"),
         "Quotation Q-0001",
         "Bill to: Nakato Traders",
         {{"Milling", "", "10", "5,000", "18 %", "50,000"},
          {"Delivery", "", "1", "20,000", "Exempt", "20,000"}},
         "70,000",
         "9,000",
         "UGX 79,000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto path = pdfs::invoice_pdf(c.id);
        const std::string text = pdfcheck::text(path);
        EXPECT_TRUE(pdfcheck::in_order(text, {c.title, c.party, "Description Qty Unit price VAT Amount"}));
        for (const auto& r : c.rows) {
            SCOPED_TRACE(r.first);
            // line_with takes the text line holding the description's first row, so quantity,
            // price, rate and amount must all sit on that same line.
            EXPECT_TRUE(pdfcheck::in_order(pdfcheck::line_with(text, r.first),
                                           {r.first, r.qty, r.price, r.rate, r.amount}));
            if (!r.rest.empty()) {
                // The wrapped remainder comes after the row's amount, that is, on the next line
                // and not cut.
                EXPECT_TRUE(pdfcheck::in_order(text, {r.first, r.amount, r.rest}));
            }
        }
        EXPECT_TRUE(
            pdfcheck::in_order(text, {c.rows.back().first, "Net", c.net, "VAT", c.vat, "TOTAL", c.total}));
        EXPECT_EQ(after(" Net").text, c.net + " ");
        // Itemised documents drop the one-amount "Goods / services" row.
        EXPECT_FALSE(drawn("Goods / services"));
        EXPECT_EQ(pdfcheck::pages(path), 1);
        pdfcheck::expect_sound(path);
    }
    // The invoice's memo stands above its lines; the head is the teal band across the page.
    pdfs::invoice_pdf(cases[0].id);
    // A smaller y means higher on the page, so the memo is drawn above the table head.
    EXPECT_LT(cell("March flour").y, cell(" Description").y);
    EXPECT_EQ(cell("Amount ").fill_color, pdfs::TEAL);
    // The Amount column ends at x = 200, the table's right edge.
    EXPECT_NEAR(cell("Amount ").x + cell("Amount ").w, 200, 1e-9);
    // The quantity cell directly follows the description cell, with its trailing blank.
    EXPECT_EQ(after(" Maize flour 50 kg").text, "50 ");
}

// A credit note for returned goods lists what came back, under the invoice it corrects and its reason.
TEST_F(DocumentsTest, AReturnCreditNoteListsWhatCameBack) {
    const auto flour = core::add_item("Maize flour 50 kg", "bag", 70000, 95000, 80);
    const auto inv = core::create_itemised_invoice(
        "2026-03-10", customer(),
        {doc_line(flour, std::nullopt, 50, 95000, core::VAT_STANDARD),
         doc_line(std::nullopt, id_of("4010"), 20, 30000, core::VAT_ZERO, "Bran")},
        "", "INV-0100");
    // The test treats sold[0] as the flour line and sold[1] as the bran line, in the order they
    // were given to the invoice.
    const auto sold = core::document_lines(inv);
    // Returned quantities are paired with the sold line ids. Flour: 10 × 95,000 = 950,000, with
    // 18% VAT of 171,000. Bran: 5 × 30,000 = 150,000, zero rated. That makes a net of 1,100,000
    // and a total of 1,271,000.
    const auto note = core::create_return_credit_note(inv, "2026-03-12", {{sold[0].id, 10}, {sold[1].id, 5}},
                                                      "Damp bags", {"akello", "Akello Grace", "Accountant"});
    auto path = pdfs::invoice_pdf(note);
    EXPECT_EQ(std::filesystem::path(path), dir() / "CreditNote_CN-0001.pdf");
    // The note names the invoice's customer and number though only the invoice id was passed.
    EXPECT_TRUE(pdfcheck::in_order(
        pdfcheck::text(path),
        {"CREDIT NOTE CN-0001", "Bill to: Kampala Foods Ltd",
         "Credit note for invoice INV-0100 of 2026-03-10", "Damp bags",
         "Description Qty Unit price VAT Amount", "Maize flour 50 kg 10 95,000 18 % 950,000",
         "Bran 5 30,000 Zero rated 150,000", "Net 1,100,000", "VAT 171,000", "TOTAL UGX 1,271,000"}));
    pdfcheck::expect_sound(path);
}

// A hundred lines run on over pages: every page has the frame and the table's head, every line prints
// whole on one page, and the totals close the last page.
TEST_F(DocumentsTest, AHundredLineInvoiceRunsOnOverPages) {
    // The company name is set so it can be found in the frame of each page.
    core::set_setting("company_name", "Mukono Millers");
    std::vector<core::DocumentLine> lines;
    // Line i has quantity i at 1,000, with odd lines zero rated. Net is 1,000 × (1 + … + 100) =
    // 5,050,000. The even quantities sum to 2,550, so VAT is 2,550,000 × 0.18 = 459,000 and the
    // total is 5,509,000.
    for (int i = 1; i <= 100; ++i)
        lines.push_back(doc_line(std::nullopt, id_of("4010"), i, 1000,
                                 i % 2 ? core::VAT_ZERO : core::VAT_STANDARD,
                                 core::strf("Line %03d maize bran", i)));
    auto path =
        pdfs::invoice_pdf(core::create_itemised_invoice("2026-03-10", std::nullopt, lines, "", "INV-0200"));
    const int pages = pdfcheck::pages(path);
    // ASSERT stops the test here, because the page loop below depends on a count of at least
    // three.
    ASSERT_GE(pages, 3);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        // Each page repeats the company name, title and table head, and carries at least one row
        // and its own "page N" mark.
        EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path, p), {"Mukono Millers", "Tax Invoice INV-0200",
                                                                 "Description Qty Unit price VAT Amount",
                                                                 "Line", core::strf("page %d", p)}));
    }
    const std::string text = pdfcheck::text(path);
    for (int i = 1; i <= 100; ++i) {
        SCOPED_TRACE(i);
        const std::string desc = core::strf("Line %03d maize bran", i);
        EXPECT_TRUE(pdfcheck::in_order(pdfcheck::line_with(text, desc),
                                       {desc, std::to_string(i), "1,000", i % 2 ? "Zero rated" : "18 %",
                                        core::money(i * 1000.0, false)}));
    }
    EXPECT_TRUE(pdfcheck::in_order(text, {"Line 001", "Line 050", "Line 100"}));
    EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path, pages), {"Line 100", "Net", "5,050,000", "VAT",
                                                                 "459,000", "TOTAL", "UGX 5,509,000"}));
    // The rows of every page are found among the drawing operations by their leading " Line ".
    for (const auto& op : pdfs::_last_ops())
        if (op.kind == Op::Kind::Cell && op.text.rfind(" Line ", 0) == 0) {
            // No row's bottom passes 297 less PAGE_BOTTOM, so none is split across a page end.
            EXPECT_LE(op.y + op.h, 297 - pdfs::PAGE_BOTTOM) << op.text;
            EXPECT_EQ(op.size, 9);
        }
    pdfcheck::expect_sound(path);
}

// Blank optional values fall back: no name gives "Walk-in", no document gives "Payment", and no
// reference gives "-". Curly quotes print as straight ones.
TEST_F(DocumentsTest, ReceiptWithAndWithoutTheOptionalValues) {
    struct Case {
        const char *name, *method, *ref, *for_doc;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"", "Cash", "", "", {"Walk-in", "Payment", "Cash", "-"}},
        {"Nakato \u2018Grace\u2019", "Mobile Money", "MM-889", "INV-0007", {"Nakato 'Grace'", "INV-0007", "Mobile Money", "MM-889"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values[0]);
        auto path = pdfs::receipt_pdf(c.name, 5000, c.method, "2026-03-15", c.ref, c.for_doc);
        // Both cases write the same Receipt.pdf, so the second overwrites the first, which the
        // file list at the end confirms.
        EXPECT_EQ(std::filesystem::path(path), dir() / "Receipt.pdf");
        const char* labels[] = {"Received from", "For", "Method", "Reference"};
        for (int i = 0; i < 4; ++i) {
            Op label = cell(labels[i]);
            Op value = after(labels[i]);
            EXPECT_EQ(value.text, c.values[i]);
            EXPECT_EQ(label.color, pdfs::GREY);
            EXPECT_EQ(value.style, "B");
            // Each value sits on its label's row, in a column 0.65 of 190 wide.
            EXPECT_DOUBLE_EQ(value.y, label.y);
            EXPECT_NEAR(value.w, 0.65 * 190, 1e-9);
        }
        Op amount = cell("Amount:  UGX 5,000");
        EXPECT_EQ(amount.color, pdfs::GREEN);
        EXPECT_EQ(amount.size, 16);
        std::string text = pdfcheck::text(path);
        EXPECT_TRUE(pdfcheck::in_order(text, {"Payment Receipt", "Date: 2026-03-15", "Received from", c.values[0],
                                              "For", c.values[1], "Method", c.values[2], "Reference", c.values[3],
                                              "Amount: UGX 5,000"}));
        pdfcheck::expect_sound(path);
    }
    EXPECT_EQ(files(), std::vector<std::string>{"Receipt.pdf"});
}

// The receipt of an invoice's newest payment that stands: its number, who paid, for which invoice, into
// which account, and what the invoice still owes after it.
TEST_F(DocumentsTest, ReceiptOfAPaymentOnAnInvoice) {
    auto id = invoice(100000, 18000, "INV-0001", "", customer());
    // An invoice with no payment yet refuses a receipt with this message.
    EXPECT_EQ(error_of([&] { pdfs::payment_receipt_pdf(id); }), "No payment is recorded on this invoice.");
    core::pay_document(id, 50000, id_of("1020"), "2026-03-10");
    // last_entry is read right after each payment to keep that payment's entry id for the receipt
    // number and the reversal.
    const auto first = last_entry();
    core::pay_document(id, 30000, id_of("1000"), "2026-03-12");
    const auto second = last_entry();

    // Order matters: the first case prints the newest payment, and the second reverses that
    // payment before printing. After 50,000 and 30,000, the invoice owes 118,000 − 80,000 =
    // 38,000; after the reversal it owes 68,000.
    const struct {
        std::int64_t entry;
        const char *date, *method, *amount, *left;
    } cases[] = {
        {second, "2026-03-12", "Cash on Hand", "UGX 30,000", "UGX 38,000"},
        {first, "2026-03-10", "Mobile Money", "UGX 50,000", "UGX 68,000"},  // the second reversed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // The reversal happens only in the second iteration, so the earlier payment becomes the
        // newest one that stands.
        if (c.entry == first) core::reverse_payment(second, "Bounced", {"admin", "Admin", "Admin"});
        auto path = pdfs::payment_receipt_pdf(id);
        // The receipt number is "R-" and the entry id padded to five digits, and the file is named
        // after it.
        const std::string number = core::strf("R-%05lld", static_cast<long long>(c.entry));
        EXPECT_EQ(std::filesystem::path(path), dir() / ("Receipt_" + number + ".pdf"));
        EXPECT_EQ(after("Received from").text, "Kampala Foods Ltd");
        EXPECT_EQ(after("For").text, "INV-0001");
        // The method is the name of the account the payment went into: 1020 prints as "Mobile
        // Money" and 1000 as "Cash on Hand".
        EXPECT_EQ(after("Method").text, c.method);
        EXPECT_EQ(cell(std::string("Balance left:  ") + c.left).color, pdfs::RED);
        EXPECT_TRUE(pdfcheck::in_order(pdfcheck::text(path),
                                       {"Payment Receipt " + number, std::string("Date: ") + c.date,
                                        std::string("Amount: ") + c.amount, std::string("Balance left: ") + c.left}));
        pdfcheck::expect_sound(path);
    }
    // Paid in full: nothing left, in green.
    core::pay_document(id, 68000, id_of("1000"), "2026-03-13");
    pdfs::payment_receipt_pdf(id);
    EXPECT_EQ(cell("Balance left:  UGX 0").color, pdfs::GREEN);
    EXPECT_EQ(error_of([] { pdfs::payment_receipt_pdf(999); }), "Document not found.");
}

TEST_F(DocumentsTest, ReceiptAmountUsesTheCurrencySetting) {
    // The currency code replaces UGX, and 1,234.5 prints with two decimals.
    core::set_setting("currency", "KES");
    pdfs::receipt_pdf("A", 1234.5, "Cash", "2026-03-15");
    EXPECT_EQ(cells("Amount:  KES 1,234.50").size(), 1u);
}

TEST_F(DocumentsTest, CreditReadinessSummary) {
    auto cash = id_of("1000");
    // Cash ends at 500,000 + 100,000 + 350,000 − 80,000 = 870,000, all of the assets. The loan is
    // the 100,000 of liabilities. Equity is 870,000 − 100,000 = 770,000, the capital plus the
    // 270,000 profit.
    core::record_capital("2026-01-02", 500000, cash);
    core::record_loan("2026-01-03", 100000, cash);
    core::record_income("2026-02-01", 350000, id_of("4010"), cash);
    core::record_expense("2026-02-05", 80000, id_of("5300"), cash);
    auto path = pdfs::bankability_pdf("2026-01-01", "2026-03-31");
    EXPECT_EQ(std::filesystem::path(path).filename(), "Credit_Readiness_Summary.pdf");
    std::string text = pdfcheck::text(path);
    EXPECT_TRUE(pdfcheck::in_order(
        text, {"Financial Health & Credit-Readiness Summary", "2026-01-01 to 2026-03-31", "KEY FIGURES", "Total income",
               "350,000", "Total expenses", "80,000", "Net profit", "270,000", "Total assets", "870,000",
               "Total liabilities", "100,000", "Owner's equity", "770,000", "FINANCIAL RATIOS", "Current ratio",
               "Working capital", "Net profit margin", "Expense ratio", "Debt-to-equity", "Cash on hand",
               "Return on assets", "Produced from double-entry records kept in Tavelo Finance Manager.",
               "are available on request."}));
    // With no enterprises recorded, the gross-margin section is left out.
    EXPECT_EQ(text.find("GROSS MARGINS"), std::string::npos);  // no enterprises, no margins
    EXPECT_EQ(after("Net profit").color, pdfs::GREEN);
    EXPECT_EQ(after("Owner's equity").color, pdfs::DARK);
    // The key-figure labels are indented by three blanks.
    EXPECT_EQ(after("   Total income").text, "350,000");
    // The notes' symbols beyond Latin-1 print as "?"; the division sign is Latin-1 and stays.
    EXPECT_EQ(after("Current ratio").color, pdfs::TEAL);
    EXPECT_EQ(after("Current ratio").align, Align::Right);
    // The ratio's note cell is grey, size 8, and indented like the labels.
    Op note = cell("   Current assets \u00F7 current liabilities (?1.5 is healthy)");
    EXPECT_EQ(note.size, 8);
    EXPECT_EQ(note.color, pdfs::GREY);
    EXPECT_EQ(cells("   Current assets ? current liabilities").size(), 1u);
    // The closing note wraps within the page in lines of 4.
    std::vector<Op> closing;
    // The closing note is found as the italic size-8 cells. There are exactly two, one line apart
    // at a spacing of 4.
    for (const auto& op : pdfs::_last_ops())
        if (op.kind == Op::Kind::Cell && op.style == "I" && op.size == 8) closing.push_back(op);
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_DOUBLE_EQ(closing[1].y, closing[0].y + 4);
    pdfcheck::expect_sound(path);
}

TEST_F(DocumentsTest, ALossShowsNetProfitInRed) {
    auto cash = id_of("1000");
    core::record_capital("2026-01-02", 100000, cash);
    core::record_income("2026-02-01", 10000, id_of("4010"), cash);
    // Income 10,000 less expenses 25,000 is −15,000. Both label and value turn red on a loss.
    core::record_expense("2026-02-05", 25000, id_of("5200"), cash);
    pdfs::bankability_pdf("2026-01-01", "2026-03-31");
    Op net = after("Net profit");
    EXPECT_EQ(net.text, "-15,000");
    EXPECT_EQ(net.color, pdfs::RED);
    EXPECT_EQ(cell("Net profit").color, pdfs::RED);
}

// With enterprises the summary lists each one's gross margin of the period, between the ratios and the note.
TEST_F(DocumentsTest, TheSummaryListsTheGrossMarginsOfTheEnterprises) {
    const core::SignedInUser admin{"admin", "Administrator", "Admin"};
    // Pigs has an empty unit, so its margin line has no per-unit part. It also has no budget set.
    const auto maize = core::add_enterprise("Maize", "Crop", "acre", admin);
    const auto pigs = core::add_enterprise("Pigs", "Livestock", "", admin);
    const auto cash = id_of("1000");
    // Income and cost lines carry the enterprise id while the cash lines carry none. Margins are
    // built from the tagged lines.
    core::post_journal("2026-02-01", "maize sold",
                       {{cash, 600000, {}, ""}, {id_of("4010"), {}, 600000, "", maize}});
    core::post_journal("2026-02-02", "seed",
                       {{id_of("5010"), 150000, {}, "", maize}, {cash, {}, 150000, ""}});
    core::post_journal("2026-02-03", "pig feed",
                       {{id_of("5010"), 40000, {}, "", pigs}, {cash, {}, 40000, ""}});
    // This January income falls before the period start and is left out of Maize's 600,000.
    core::post_journal("2026-01-20", "January's maize, before the period",
                       {{cash, 99000, {}, ""}, {id_of("4010"), {}, 99000, "", maize}});
    // With 5 set for Maize's year alongside the 400,000 budget, the line shows 450,000 ÷ 5 =
    // 90,000 per acre.
    core::set_enterprise_year(maize, "2026", 400000, 5, admin);
    auto path = pdfs::bankability_pdf("2026-02-01", "2026-03-31");
    std::string text = pdfcheck::text(path);
    // Maize: 600,000 − 150,000 = 450,000, in green. Pigs: 0 − 40,000 = −40,000, in red,
    // right-aligned.
    EXPECT_TRUE(pdfcheck::in_order(
        text, {"FINANCIAL RATIOS", "Return on assets", "GROSS MARGINS BY ENTERPRISE", "Maize", "450,000",
               "Income 600,000, direct costs 150,000; 90,000 per acre; budget 400,000", "Pigs", "-40,000",
               "Income 0, direct costs 40,000", "Produced from double-entry records"}));
    EXPECT_EQ(after("Maize").color, pdfs::GREEN);
    EXPECT_EQ(after("Pigs").color, pdfs::RED);
    EXPECT_EQ(after("Pigs").align, Align::Right);
    pdfcheck::expect_sound(path);
}

}  // namespace
