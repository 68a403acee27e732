// The statement of account a customer or supplier is sent, read back from the file.
#include <gtest/gtest.h>

#include "core/core.h"
#include "pdfs/pdfs.h"
#include "tests/pdfs/pdf_check.h"

namespace {

// Passed to create_credit_note as the user who issues it.
const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

class StatementOfAccount : public pdfcheck::PdfTest {};

TEST_F(StatementOfAccount, LinesBalanceAndAgeing) {
    const auto who = core::add_contact("Kampala Foods Ltd", "Customer", "0700 111222", "", "1002003004", "Jinja Rd");
    const auto income = id_of("4010"), cash = id_of("1000");
    const auto a = core::create_invoice("2025-11-01", who, 100000, income, 18000, "2025-11-30", "INV-0001", "Maize");
    // The first invoice and its payment fall before the period, so they show only in the opening
    // balance of 100,000.
    core::pay_document(a, 18000, cash, "2025-12-01");
    core::create_invoice("2026-02-20", who, 50000, income, 0, "2026-03-01", "INV-0002");
    const auto c = core::create_invoice("2026-03-05", who, 20000, income, 0, "2026-04-04", "INV-0003");
    // This credit note brings INV-0003 down to 15,000 and appears as CN-0001 in the payments
    // column.
    core::create_credit_note(c, "2026-03-06", 5000, 0, "Short weight", ADMIN);
    core::set_setting("bank_name", "Stanbic");

    const auto path = pdfs::statement_of_account_pdf(who, "2026-01-01", "2026-03-15");
    // The file lands in the test folder, where PdfTest points TMPDIR, named after the contact with
    // its blanks kept.
    EXPECT_EQ(std::filesystem::path(path), dir() / "Statement_Kampala Foods Ltd.pdf");
    const std::string text = pdfcheck::text(path);
    // Closing row: charges 50,000 + 20,000 = 70,000, payments 5,000, balance 100,000 + 70,000 -
    // 5,000 = 165,000. Ageing at 2026-03-15: INV-0003, due 2026-04-04, is current at 15,000;
    // INV-0002, due 2026-03-01, is 14 days late, so 50,000 goes under 1-30; INV-0001, due
    // 2025-11-30, is 105 days late, so 100,000 goes under over 90.
    EXPECT_TRUE(pdfcheck::in_order(
        text, {"STATEMENT OF ACCOUNT", "Period: 2026-01-01 to 2026-03-15", "Customer: Kampala Foods Ltd",
               "TIN 1002003004 0700 111222 Jinja Rd", "Date Reference Description Charges Payments Balance",
               "2026-01-01 Opening balance 100,000", "2026-02-20 INV-0002 Invoice 50,000 150,000",
               "2026-03-05 INV-0003 Invoice 20,000 170,000",
               "2026-03-06 CN-0001 Credit note for invoice INV-0003: Short weight 5,000 165,000",
               "2026-03-15 Closing balance 70,000 5,000 165,000", "Balance due UGX 165,000",
               "OVERDUE BY AGE AT 2026-03-15", "Current 1-30 days 31-60 days 61-90 days Over 90 days Total",
               "15,000 50,000 0 0 100,000 165,000", "Pay to: Stanbic"}));
    // In the ageing (the last cells drawn) the amounts overdue print in red, what is not yet due does not.
    EXPECT_EQ(cells("100,000 ").back().color, pdfs::RED);
    // cells matches the text exactly as drawn, trailing blank included; back() takes the last such
    // cell, the one in the ageing.
    EXPECT_EQ(cells("15,000 ").back().color, pdfs::INK);
    pdfcheck::expect_sound(path);
}

// A supplier's statement: bills as charges and what the business owes them.
TEST_F(StatementOfAccount, Supplier) {
    const auto who = core::add_contact("Agro Supplies", "Supplier");
    const auto b = core::create_bill("2026-03-01", who, 80000, id_of("5300"), 0, "2026-03-31", "B-9", "Seed");
    core::pay_document(b, 30000, id_of("1010"), "2026-03-10");
    // With empty from and to dates the period has no start and runs up to the clock date that the
    // fixture pins, as the expected text shows.
    const std::string text = pdfcheck::text(pdfs::statement_of_account_pdf(who, "", ""));
    // The bill is due 2026-03-31, so the 50,000 still open is all current in the ageing row.
    EXPECT_TRUE(pdfcheck::in_order(text, {"STATEMENT OF ACCOUNT", "Period: Up to 2026-03-15", "Supplier: Agro Supplies",
                                          "Bills Payments Balance", "2026-03-01 B-9 Bill: Seed 80,000 80,000",
                                          "2026-03-10 B-9 Payment for B-9 30,000 50,000", "Balance we owe UGX 50,000",
                                          "50,000 0 0 0 0 50,000"}));
    // Only the customer test sets bank_name; this statement must carry no "Pay to" line.
    EXPECT_EQ(text.find("Pay to"), std::string::npos);
}

}  // namespace
