/*
 * Posts balanced double-entry journal entries and builds the everyday recorders on top of
 * post_journal. Each recorder picks a debit and a credit account and reaches post_journal, which
 * checks the date, the open period and the balance. It then writes the entry, its search words,
 * its lines and its monthly-balance change inside one tx. record_income and record_expense go
 * through record_cash_movement, which converts a foreign amount with _fx_to_base and stamps
 * currency and rate in the same tx. EntryWordsLater sets a thread-local flag that makes
 * post_journal skip the per-entry index write and, on a file, the monthly update; add() then
 * catches up every entry after the id it noted when it began.
 */
#include "core/journal.h"

#include <cmath>
#include <exception>
#include <string>

#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/monthly.h"
#include "core/numbers.h"
#include "core/periods.h"
#include "core/text.h"

namespace core {
namespace {

// Set while an EntryWordsLater lives on this thread.
thread_local bool t_words_later = false;

// Money in and money out share everything but their wording and which side is which.
std::int64_t record_cash_movement(std::string_view default_memo, std::string_view entry_date, double amount,
                                  std::int64_t debit_account_id, std::int64_t credit_account_id,
                                  std::string_view memo, std::optional<std::int64_t> contact_id,
                                  std::string_view created_by, const std::optional<std::string>& currency,
                                  std::optional<double> rate, std::optional<std::int64_t> enterprise_id) {
    FxResult fx = _fx_to_base(amount, currency, rate, memo);
    // With no memo and the base currency, fx.memo is empty, so the entry reads "Income" or
    // "Expense"; the lines keep an empty description, which post_journal replaces with that memo.
    std::string entry_memo = fx.memo.empty() ? std::string(default_memo) : fx.memo;
    // The entry and its currency commit together: an entry in dollars must never read as shillings.
    return tx([&] {
        // _line_enterprise runs inside the tx, so an unknown enterprise throws before the entry is
        // inserted. The debit side gets the converted amount. The source is the default memo and
        // the reference stays empty.
        std::int64_t id = post_journal(
            entry_date, entry_memo,
            {{debit_account_id, fx.amount, 0.0, fx.memo, _line_enterprise(debit_account_id, enterprise_id)},
             {credit_account_id, 0.0, fx.amount, fx.memo, _line_enterprise(credit_account_id, enterprise_id)}},
            "",
            default_memo, contact_id, created_by);
        // post_journal stores no currency, so the code and rate are written straight after,
        // against the id it returned.
        ex("UPDATE journal SET currency = ?, fx_rate = ? WHERE id = ?", {fx.currency, fx.rate, id});
        return id;
    });
}

// Same amount on both sides, with no conversion and no contact. The memo serves as the entry memo
// and as each line's description, and the source names the recorder.
std::int64_t post_pair(std::string_view source, std::string_view entry_date, double amount,
                       std::int64_t debit_account_id, std::int64_t credit_account_id, std::string_view memo,
                       std::string_view created_by) {
    std::string m(memo);
    return post_journal(entry_date, memo,
                        {{debit_account_id, amount, 0.0, m}, {credit_account_id, 0.0, amount, m}}, "", source,
                        std::nullopt, created_by);
}

}  // namespace

// Returns none when no enterprise is given, when the account is missing, or when its type is
// neither INCOME nor EXPENSE. An enterprise id is looked up only once the account qualifies.
std::optional<std::int64_t> _line_enterprise(std::int64_t account_id, std::optional<std::int64_t> enterprise_id) {
    if (!enterprise_id) return std::nullopt;
    auto type = q1("SELECT type FROM accounts WHERE id = ?", {account_id});
    if (!type) return std::nullopt;
    const std::string t = (*type)[0].str();
    if (t != INCOME && t != EXPENSE) return std::nullopt;
    if (!q1("SELECT 1 FROM enterprises WHERE id = ?", {*enterprise_id})) throw Error("Enterprise not found.");
    return enterprise_id;
}

std::int64_t post_journal(std::string_view entry_date, std::string_view memo,
                          const std::vector<PostingLine>& lines, std::string_view reference,
                          std::string_view source, std::optional<std::int64_t> contact_id,
                          std::string_view created_by) {
    // The date's form is checked first, then its period, both before any amount is looked at.
    require_iso_date(entry_date);
    require_open_period(entry_date);
    // Missing amounts count as 0, as PostingLine promises.
    double debits = 0, credits = 0;
    for (const PostingLine& l : lines) {
        debits += l.debit.value_or(0.0);
        credits += l.credit.value_or(0.0);
    }
    // A not-a-number would slip past both checks below and land in the books.
    if (!std::isfinite(debits) || !std::isfinite(credits))
        throw Error("Entry has an amount that is not a number.");
    // Rounding to cents first lets float noise cancel: debits 0.1 + 0.2 give 0.30000000000000004,
    // which rounds to 0.30 and matches a credit of 0.30.
    debits = round2(debits);
    credits = round2(credits);
    if (std::fabs(debits - credits) > 0.005)
        throw Error(strf("Entry is not balanced: debits %.2f \u2260 credits %.2f", debits, credits));
    // Needed apart from the balance test, since all-zero lines balance.
    if (debits == 0 && credits == 0) throw Error("Entry has no amounts.");

    return tx([&] {
        // The journal row's amount is the rounded debit total.
        std::int64_t id =
            ex("INSERT INTO journal(entry_date, reference, memo, source, contact_id, created_at, created_by, amount) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               {entry_date, reference, memo, source, contact_id, now(), created_by, debits});
        // The history's words index; a server searches the entries themselves.
        if (!on_server() && !t_words_later)
            ex("INSERT OR REPLACE INTO journal_text(rowid, memo, reference) VALUES(?, ?, ?)", {id, memo, reference});
        // A missing account or enterprise goes into the monthly line as 0.
        std::vector<MonthlyLine> monthly;
        for (const PostingLine& l : lines) {
            monthly.push_back({l.account_id.value_or(0), l.enterprise_id.value_or(0), l.debit.value_or(0.0),
                               l.credit.value_or(0.0)});
            ex("INSERT INTO journal_lines(journal_id, account_id, debit, credit, description, enterprise_id) "
               "VALUES(?, ?, ?, ?, ?, ?)",
               {id, l.account_id, l.debit.value_or(0.0), l.credit.value_or(0.0),
                l.description.empty() ? std::string(memo) : l.description, l.enterprise_id});
        }
        // An import's entries go into the monthly balances together at its end (EntryWordsLater).
        if (on_server() || !t_words_later) _monthly_posted(id, std::string(entry_date), source, monthly);
        return id;
    });
}

// Only the outermost one on a thread does any work; a nested one sees the flag already set and
// leaves the flag, the cache and add() alone. after_ is the highest id before the import, so add()
// finds exactly the entries posted since.
EntryWordsLater::EntryWordsLater() : outer_(!t_words_later) {
    if (outer_ && !on_server()) {
        after_ = (*q1("SELECT coalesce(max(id), 0) AS id FROM journal"))["id"].i64();
        page_cache_ = (*q1("PRAGMA cache_size"))[0].i64();
        // 16384 KiB is the 16 MB the header speaks of.
        q("PRAGMA cache_size = -16384");  // negative: in KiB
    }
    t_words_later = true;
}

// The flag is cleared only by the outer one, so a nested one ending does not turn per-entry
// indexing back on.
EntryWordsLater::~EntryWordsLater() {
    if (!outer_) return;
    t_words_later = false;
    if (on_server()) return;
    try {
        std::string back = "PRAGMA cache_size = ";
        back += std::to_string(page_cache_);
        q(back);
    } catch (const std::exception&) {
        // A connection that is gone has no cache left to shrink.
    }
}

// If add() is never called, the entries posted meanwhile stay out of the search index and, on a
// file, out of the monthly balances. INSERT OR REPLACE lets an entry already indexed be written
// again without a duplicate row.
void EntryWordsLater::add() {
    if (!outer_ || on_server()) return;
    ex("INSERT OR REPLACE INTO journal_text(rowid, memo, reference) SELECT id, memo, reference FROM journal "
       "WHERE id > ?",
       {after_});
    _monthly_add_entries_after(after_);
}

// The period check runs outside the tx. An id with no entry skips it, and the UPDATE then touches
// no row.
void void_journal(std::int64_t journal_id) {
    // Voiding changes the figures of the entry's own date, so a closed period keeps it.
    if (auto date = q1("SELECT entry_date FROM journal WHERE id = ?", {journal_id}))
        require_open_period((*date)["entry_date"].str());
    // Its lines leave the monthly balances once, with the flag.
    tx([&] {
        // Checking voided = 0 makes a second void leave the monthly balances alone, so the lines
        // are taken off only once.
        if (q1("SELECT 1 FROM journal WHERE id = ? AND voided = 0", {journal_id})) _monthly_entry(journal_id, -1);
        ex("UPDATE journal SET voided = 1 WHERE id = ?", {journal_id});
    });
}

FxResult _fx_to_base(double amount, const std::optional<std::string>& currency, std::optional<double> rate,
                     std::string_view memo) {
    // A rate that is not finite is refused even when no conversion follows.
    if (rate && !std::isfinite(*rate)) throw Error("The exchange rate is not a number.");
    std::string base = get_setting("currency", "UGX");
    // The currency is compared case-insensitively with the base setting (UGX when unset), and an
    // empty code counts as the base.
    if (currency && !currency->empty() && upper(*currency) != upper(base)) {
        std::string code = upper(*currency);
        // A rate left at 1 (or none) would post dollars as shillings, one for one.
        if (!rate || !(*rate > 0) || *rate == 1.0)
            throw Error(strf("Enter the exchange rate: %s for 1 %s.", upper(base).c_str(), code.c_str()));
        std::string note =
            strf("(%s %s @ %s)", code.c_str(), fmt_comma(amount, 2).c_str(), fmt_comma(*rate, 2).c_str());
        std::string new_memo = memo.empty() ? note : std::string(memo) + "  " + note;
        // For example, 250 USD at 3750 posts 937500.00 in base currency, with the note appended to
        // the memo and "USD" stamped as the currency.
        return {round2(amount * *rate), new_memo, code, *rate};
    }
    // In the base currency the amount is passed on unrounded and any given rate is ignored.
    return {amount, std::string(memo), base, 1.0};
}

std::int64_t record_income(std::string_view entry_date, double amount, std::int64_t income_account_id,
                           std::int64_t deposit_account_id, std::string_view memo,
                           std::optional<std::int64_t> contact_id, std::string_view created_by,
                           const std::optional<std::string>& currency, std::optional<double> rate,
                           std::optional<std::int64_t> enterprise_id) {
    // The deposit account is debited and the income account credited.
    return record_cash_movement("Income", entry_date, amount, deposit_account_id, income_account_id, memo,
                                contact_id, created_by, currency, rate, enterprise_id);
}

std::int64_t record_expense(std::string_view entry_date, double amount, std::int64_t expense_account_id,
                            std::int64_t paid_from_account_id, std::string_view memo,
                            std::optional<std::int64_t> contact_id, std::string_view created_by,
                            const std::optional<std::string>& currency, std::optional<double> rate,
                            std::optional<std::int64_t> enterprise_id) {
    // The expense account is debited and the paying account credited.
    return record_cash_movement("Expense", entry_date, amount, expense_account_id, paid_from_account_id, memo,
                                contact_id, created_by, currency, rate, enterprise_id);
}

std::int64_t record_transfer(std::string_view entry_date, double amount, std::int64_t from_account_id,
                             std::int64_t to_account_id, std::string_view memo, std::string_view created_by) {
    // The receiving account is debited and the sending one credited.
    return post_pair("Transfer", entry_date, amount, to_account_id, from_account_id,
                     memo.empty() ? "Transfer" : memo, created_by);
}

std::int64_t record_capital(std::string_view entry_date, double amount, std::int64_t deposit_account_id,
                            std::string_view memo, std::string_view created_by) {
    // The deposit account is debited and the account with code 3000 credited.
    return post_pair("Capital", entry_date, amount, deposit_account_id, _required_account("3000"), memo,
                     created_by);
}

std::int64_t record_drawings(std::string_view entry_date, double amount, std::int64_t paid_from_account_id,
                             std::string_view memo, std::string_view created_by) {
    // The account with code 3200 is debited and the paying account credited.
    return post_pair("Drawings", entry_date, amount, _required_account("3200"), paid_from_account_id, memo,
                     created_by);
}

std::int64_t record_loan(std::string_view entry_date, double amount, std::int64_t deposit_account_id,
                         std::string_view memo, std::string_view created_by) {
    // The deposit account is debited and the account with code 2500 credited.
    return post_pair("Loan", entry_date, amount, deposit_account_id, _required_account("2500"), memo,
                     created_by);
}

std::int64_t record_opening_balance(std::int64_t account_id, double amount, std::string_view as_at) {
    auto a = account(account_id);
    if (!a) throw Error("Account not found.");
    std::int64_t capital = _required_account("3000");
    bool debit_side = is_normal_debit(a->type);
    // For example, a debit-normal bank account opened at 500 gives debit bank 500 and credit 3000
    // 500. A credit-normal account gets the reverse. as_at goes through post_journal's date and
    // period checks.
    return post_pair("Opening", as_at, amount, debit_side ? account_id : capital,
                     debit_side ? capital : account_id, "Opening balance", "");
}

}  // namespace core
