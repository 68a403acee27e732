/*
 * Prints one contact's statement of account for a period. It shows the opening balance, each
 * charge and payment line with its running balance, the closing balance with the totals, and an
 * ageing table of what is overdue. The figures come from core::contact_statement. The contact's
 * phone, TIN and address are read separately. The side that the statement reports decides the
 * column and balance wording and whether the business's bank details are shown. The table uses the
 * six COLS fractions, which add up to exactly the printable width.
 */
#include "pdfs/statement_of_account.h"

#include <utility>

#include "core/contact_statement.h"
#include "core/db.h"
#include "core/numbers.h"
#include "pdfs/frame.h"

namespace pdfs {
namespace {

// Column widths as fractions of the printable width: date, reference, description, charges,
// payments, balance.
constexpr double COLS[] = {0.13, 0.15, 0.36, 0.12, 0.12, 0.12};

}  // namespace

std::string statement_of_account_pdf(std::int64_t contact_id, std::string_view date_from, std::string_view date_to,
                                     std::string_view side) {
    const core::ContactStatement st = core::contact_statement(contact_id, date_from, date_to, side);
    // Any side other than "Customer" gets the supplier wording.
    const bool customer = st.side == "Customer";
    auto contact = core::q1("SELECT phone, tin, address FROM contacts WHERE id = ?", {contact_id});

    Doc pdf;
    // Without a start date, the period reads "Up to <date_to>".
    std::string period = st.date_from.empty() ? "Up to " + st.date_to : st.date_from + " to " + st.date_to;
    _setup(pdf, "STATEMENT OF ACCOUNT", "Period: " + period);
    const double w = pdf.printable_width();

    pdf.set_font("B", 10);
    pdf.set_text_color(INK);
    pdf.cell(0, 6, _san(std::string(customer ? "Customer" : "Supplier") + ":  " + st.contact_name), Align::Left,
             false, After::NextLine);
    if (contact) {
        std::string who, tin = (*contact)["tin"].str(), phone = (*contact)["phone"].str();
        std::string address = (*contact)["address"].str();
        // The TIN gets a "TIN " prefix. Parts that are empty are skipped, and the rest are joined
        // with two spaces.
        for (const std::string& part : {tin.empty() ? std::string() : "TIN " + tin, phone, address})
            if (!part.empty()) who += (who.empty() ? "" : "  ") + part;
        if (!who.empty()) {
            pdf.set_font("", 9);
            pdf.set_text_color(GREY);
            pdf.cell(0, 5, _san(who), Align::Left, false, After::NextLine);
        }
    }
    pdf.ln(3);

    // One row of the table; the three amounts at the right.
    auto row = [&](const std::string& date, const std::string& ref, const std::string& what, const std::string& charge,
                   const std::string& payment, const std::string& balance, double h, bool fill) {
        const std::string texts[] = {date, ref, what, charge, payment, balance};
        for (int i = 0; i < 6; ++i) {
            const bool amount = i >= 3;
            std::string t = _san(texts[i]);
            // Amounts are padded on the right and other texts on the left, so no text touches the
            // cell edge. Each text is then cut with "..." to fit its column.
            t = amount ? t + " " : " " + t;
            pdf.cell(COLS[i] * w, h, _fitted(pdf, t, COLS[i] * w), amount ? Align::Right : Align::Left, fill,
                     i == 5 ? After::NextLine : After::Right);
        }
    };
    pdf.set_fill_color(TEAL);
    pdf.set_text_color(WHITE);
    pdf.set_font("B", 9);
    row("Date", "Reference", "Description", customer ? "Charges" : "Bills", "Payments", "Balance", 8, true);

    pdf.set_font("", 9);
    pdf.set_text_color(INK);
    // The opening row is dated with date_from, which is blank when the period has no start.
    row(st.date_from, "", "Opening balance", "", "", _m(st.opening), 6, false);
    for (const auto& e : st.lines)
        row(e.date, e.reference, e.description, e.charge != 0 ? _m(e.charge) : "",
            e.payment != 0 ? _m(e.payment) : "", _m(e.balance), 6, false);
    pdf.set_font("B", 9);
    // The closing row uses the charge and payment columns for the period's totals.
    row(st.date_to, "", "Closing balance", _m(st.total_charges), _m(st.total_payments), _m(st.closing), 7, false);

    pdf.ln(3);
    pdf.set_font("B", 12);
    // A closing balance above half a cent prints red; zero or negative prints green.
    pdf.set_text_color(st.closing > 0.005 ? RED : GREEN);
    // Only a balance below minus half a cent counts as in the contact's favour. For example, a
    // customer closing at -12.5 reads "In your favour", and its amount prints without the sign.
    pdf.cell(0.66 * w, 8, customer ? (st.closing < -0.005 ? "In your favour" : "Balance due")
                                   : (st.closing < -0.005 ? "Owed to us" : "Balance we owe"));
    pdf.cell(0.34 * w, 8, _san(core::money(st.closing < 0 ? -st.closing : st.closing)), Align::Right, false,
             After::NextLine);

    _section(pdf, "Overdue by age at " + st.date_to);
    // There are six equal columns. The four overdue buckets lie between "Current" and "Total", and
    // the total is the closing balance.
    const std::pair<const char*, double> ages[] = {
        {"Current", st.ageing.current},       {"1-30 days", st.ageing.d1_30},
        {"31-60 days", st.ageing.d31_60},     {"61-90 days", st.ageing.d61_90},
        {"Over 90 days", st.ageing.d90p},     {"Total", st.closing},
    };
    pdf.set_fill_color(TEAL);
    pdf.set_text_color(WHITE);
    pdf.set_font("B", 9);
    for (int i = 0; i < 6; ++i)
        pdf.cell(w / 6, 7, std::string(ages[i].first) + " ", Align::Right, true, i == 5 ? After::NextLine : After::Right);
    pdf.set_font("", 10);
    for (int i = 0; i < 6; ++i) {
        // Only the overdue buckets, indexes 1 to 4, turn red when above half a cent. Current and
        // Total always print in ink.
        pdf.set_text_color(i >= 1 && i <= 4 && ages[i].second > 0.005 ? RED : INK);
        pdf.cell(w / 6, 7, _m(ages[i].second) + " ", Align::Right, false, i == 5 ? After::NextLine : After::Right);
    }

    // Payment details are shown only to customers, and only when a bank name or an account number
    // is set.
    if (customer) {
        std::string bank = core::get_setting("bank_name", ""), account = core::get_setting("bank_account", "");
        if (!bank.empty() || !account.empty()) {
            pdf.ln(4);
            pdf.set_font("", 9);
            pdf.set_text_color(INK);
            pdf.cell(0, 5, _san("Pay to: " + bank + "  " + account), Align::Left, false, After::NextLine);
        }
    }
    pdf.ln(6);
    pdf.set_font("I", 9);
    pdf.set_text_color(GREY);
    pdf.cell(0, 5, "Please tell us at once of any difference from your own records.", Align::Left, false,
             After::NextLine);
    return _out(pdf, "Statement_" + st.contact_name + ".pdf");
}

}  // namespace pdfs
