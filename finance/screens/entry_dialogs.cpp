// The entry dialogs of the transactions screen. Each posts through one recorder and stamps the signed-in
// user as the creator; only the manual journal entry speaks of debits and credits.
#include <QString>

#include "core/db.h"
#include "core/journal.h"
#include "finance/app.h"
#include "finance/screens/transactions_screen.h"
#include "finance/widgets/enterprise_choice.h"

namespace finance {
namespace {

// Field keys shared by the dialogs and their callbacks; a value is read back only under the key
// its field was made with.
const QString DATE = QStringLiteral("date"), AMOUNT = QStringLiteral("amount"), MEMO = QStringLiteral("memo");

// Refusal messages returned by the callbacks when a check fails; a callback that accepts returns
// an empty optional instead.
std::optional<QString> enter_an_amount() {
    return QStringLiteral("Enter an amount.");
}

std::optional<QString> pick_two_accounts() {
    return QStringLiteral("Pick two different accounts.");
}

// An empty choice (no such account in the chart) goes to the posting as an id that no account has, so the
// posting itself refuses it and writes nothing.
std::int64_t chosen(const FormValues& v, const QString& key) {
    return v.id(key).value_or(0);
}

// The signed-in user as text, or an empty string when no user is set; it is stamped as the creator
// of every posting here.
std::string user_of(const App& app) {
    return app.user.value_or(QString()).toStdString();
}

Field date_field() {
    return Field::date(DATE, QStringLiteral("Date"));
}

// The transfer's From and To, and the cash side of every other dialog here, all draw on this one
// account list.
Field cash_field(const QString& key, const QString& label, App& app) {
    return Field::account(key, label, app._acc_choices({}, true));
}

// Money in and money out: the same fields but for the words and the kind of category account.
FormDialog* cash_movement(App& app, bool income) {
    // The currency setting, or UGX when it is unset, prefills the currency field and names the
    // base currency in the rate's label.
    const QString base = QString::fromStdString(core::get_setting("currency", "UGX"));
    const QString category = QStringLiteral("category"), cash = QStringLiteral("cash"),
                  contact = QStringLiteral("contact"), currency = QStringLiteral("currency"),
                  rate = QStringLiteral("rate");
    std::vector<Field> fields{
        date_field(),
        Field::num(AMOUNT, income ? QStringLiteral("Amount received") : QStringLiteral("Amount paid")),
        Field::account(category, income ? QStringLiteral("Income type") : QStringLiteral("Expense type"),
                       app._acc_choices({income ? "Income" : "Expense"})),
        cash_field(cash, income ? QStringLiteral("Received into") : QStringLiteral("Paid from"), app),
        Field::contact(contact, income ? QStringLiteral("Customer (optional)") : QStringLiteral("Supplier (optional)")),
        Field::text(currency, QStringLiteral("Currency"), base),
        Field::num(rate, QStringLiteral("Exchange rate to %1 (1 if same)").arg(base), QStringLiteral("1")),
        Field::text(MEMO, QStringLiteral("Description")),
    };
    // Appended after the description; the callback reads it back through chosen_enterprise.
    add_enterprise_field(fields);
    // The callback captures the keys by value because it runs after this function has returned.
    return app._form(
        income ? QStringLiteral("Money in (income received)") : QStringLiteral("Money out (expense paid)"),
        std::move(fields), [&app, income, category, cash, contact, currency, rate](const FormValues& v) {
            double amount = v.num(AMOUNT);
            // Written as a negation so that zero, negative amounts and a non-number all fail,
            // since NaN compares false with everything.
            if (!(amount > 0)) return enter_an_amount();
            // Both recorders take the same arguments, so one call serves both dialogs; the contact
            // goes in as the optional id from the form.
            auto record = income ? &core::record_income : &core::record_expense;
            record(v.str(DATE), amount, chosen(v, category), chosen(v, cash), v.str(MEMO), v.id(contact),
                   user_of(app), v.str(currency), v.num(rate), chosen_enterprise(v));
            return std::optional<QString>();
        });
}

// Capital, drawings and a loan: one cash account against a fixed account of the chart.
using PairRecorder = std::int64_t (*)(std::string_view, double, std::int64_t, std::string_view, std::string_view);

// Builds the capital, drawings and loan dialogs: date, amount, one cash account and a description
// prefilled with memo, such as "Owner drawings". The recorder passed in supplies the account on
// the other side.
FormDialog* owner_pair(App& app, const QString& title, const QString& cash_label, const QString& memo,
                       PairRecorder record) {
    const QString cash = QStringLiteral("cash");
    return app._form(title,
                     {date_field(), Field::num(AMOUNT, QStringLiteral("Amount")), cash_field(cash, cash_label, app),
                      Field::text(MEMO, QStringLiteral("Description"), memo)},
                     [&app, cash, record](const FormValues& v) {
                         double amount = v.num(AMOUNT);
                         if (!(amount > 0)) return enter_an_amount();
                         record(v.str(DATE), amount, chosen(v, cash), v.str(MEMO), user_of(app));
                         return std::optional<QString>();
                     });
}

}  // namespace

FormDialog* TransactionsScreen::_dlg_income() {
    return cash_movement(app_, true);
}

FormDialog* TransactionsScreen::_dlg_expense() {
    return cash_movement(app_, false);
}

// From and To both draw on the cash account list. The callback checks that the accounts differ
// before it checks the amount, so two identical choices are refused even when the amount is valid.
FormDialog* TransactionsScreen::_dlg_transfer() {
    App& app = app_;
    const QString from = QStringLiteral("from"), to = QStringLiteral("to");
    return app._form(QStringLiteral("Transfer between accounts"),
                     {date_field(), Field::num(AMOUNT, QStringLiteral("Amount")),
                      cash_field(from, QStringLiteral("From"), app), cash_field(to, QStringLiteral("To"), app),
                      Field::text(MEMO, QStringLiteral("Description"))},
                     [&app, from, to](const FormValues& v) {
                         // Two empty choices are the same account too.
                         if (v.id(from) == v.id(to)) return pick_two_accounts();
                         double amount = v.num(AMOUNT);
                         if (!(amount > 0)) return enter_an_amount();
                         // An empty choice on only one side passes the equality check and reaches
                         // the posting as id 0.
                         core::record_transfer(v.str(DATE), amount, chosen(v, from), chosen(v, to), v.str(MEMO),
                                               user_of(app));
                         return std::optional<QString>();
                     });
}

FormDialog* TransactionsScreen::_dlg_capital() {
    return owner_pair(app_, QStringLiteral("Owner capital / investment"), QStringLiteral("Received into"),
                      QStringLiteral("Owner investment"), &core::record_capital);
}

FormDialog* TransactionsScreen::_dlg_drawings() {
    return owner_pair(app_, QStringLiteral("Owner drawings (money taken out)"), QStringLiteral("Paid from"),
                      QStringLiteral("Owner drawings"), &core::record_drawings);
}

FormDialog* TransactionsScreen::_dlg_loan() {
    return owner_pair(app_, QStringLiteral("Loan received"), QStringLiteral("Received into"),
                      QStringLiteral("Loan received"), &core::record_loan);
}

// Posts two balanced lines of the same amount: 500 becomes a debit of 500 on one account and a
// credit of 500 on the other. Unlike the other dialogs, every account of the chart is offered on
// both sides.
FormDialog* TransactionsScreen::_dlg_journal() {
    App& app = app_;
    const QString debit = QStringLiteral("debit"), credit = QStringLiteral("credit");
    std::vector<Field> fields{date_field(), Field::num(AMOUNT, QStringLiteral("Amount")),
                              Field::account(debit, QStringLiteral("Debit account"), app._acc_choices()),
                              Field::account(credit, QStringLiteral("Credit account"), app._acc_choices()),
                              Field::text(MEMO, QStringLiteral("Description"))};
    add_enterprise_field(fields);
    return app._form(QStringLiteral("Manual journal entry"), std::move(fields),
                     [&app, debit, credit](const FormValues& v) {
                         if (v.id(debit) == v.id(credit)) return pick_two_accounts();
                         double amount = v.num(AMOUNT);
                         if (!(amount > 0)) return enter_an_amount();
                         // An empty description leaves the line memos empty, but the entry's own
                         // description falls back to "Journal".
                         std::string memo = v.str(MEMO);
                         // The enterprise goes on whichever side is income or expense; balance-sheet lines
                         // stay untagged.
                         const auto enterprise = chosen_enterprise(v);
                         // An empty account choice is tagged as account 0, so _line_enterprise
                         // receives an id that no account has.
                         auto tag = [&enterprise](std::optional<std::int64_t> line_account) {
                             return core::_line_enterprise(line_account.value_or(0), enterprise);
                         };
                         // The account ids go in as the optional choices themselves, not through
                         // chosen.
                         core::post_journal(v.str(DATE), memo.empty() ? "Journal" : memo,
                                            {{v.id(debit), amount, 0.0, memo, tag(v.id(debit))},
                                             {v.id(credit), 0.0, amount, memo, tag(v.id(credit))}},
                                            "", "Manual", std::nullopt, user_of(app));
                         return std::optional<QString>();
                     });
}

}  // namespace finance
