#pragma once
// Monthly balances: for every account, month, enterprise and kind of entry, the totals of the posting
// lines of entries that are not voided, kept in the book beside the lines and written in the same
// transaction as every change to them, like an index. A report over a period adds whole months from here
// and reads lines only for the part months at its ends, so it costs what it shows rather than the history.
// The cash flow has its own months: per counter account and direction, the shares of the entries that
// move cash.
//
// Amounts are kept as whole cents (integers, which add exactly in any order) and the rest below a cent
// (a double whose sum is exact far below a cent), so that months add up to what the lines add up to, on a
// file and on a server alike. A server spreads each month over a slot per program connected, so that clerks
// posting at once do not write the same row.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/db.h"
#include "core/ledger.h"
#include "core/sum.h"

namespace core {

// What kind of entry a line belongs to, as the VAT return tells them apart.
enum class EntryKind : int { plain = 0, note = 1, vat_payment = 2 };
EntryKind _entry_kind(std::string_view source);

// Debits and credits of some lines, as whole cents and the rest below a cent.
struct Split {
    std::int64_t debit_cents = 0, credit_cents = 0, lines = 0;
    Sum debit_rest, credit_rest;
    void add_line(double debit, double credit, int sign = 1);
    void add(std::int64_t dc, std::int64_t cc, double dr, double cr, std::int64_t n, int sign = 1);
    void add(const Split& other);
    Activity activity() const;
};

// The whole cents of an amount (halves away from zero, as SQLite's round) and what is left below a cent.
std::int64_t _cents_of(double amount);
double _rest_of(double amount, std::int64_t cents);

struct SumKey {
    std::int64_t account_id, enterprise_id;
    EntryKind kind;
    auto operator<=>(const SumKey&) const = default;
};
using PeriodSums = std::map<SumKey, Split>;

// The lines' totals within the bounds (ISO dates, either may be empty), for one account or all.
PeriodSums _period_sums(std::string_view date_from, std::string_view date_to,
                        std::optional<std::int64_t> account_id = std::nullopt);

// The cash flow's shares within the bounds, by counter account and direction (true: money in).
struct FlowKey {
    std::int64_t account_id;
    bool inflow;
    auto operator<=>(const FlowKey&) const = default;
};
std::map<FlowKey, Split> _flow_sums(std::string_view date_from, std::string_view date_to);

// Whether reports read the monthly balances (the default) or every line, as they did before; the second
// form stays as the reference the first is checked against.
void _use_monthly_balances(bool on);
bool _monthly_balances_used();

// Kept with the lines: an entry's lines entered (sign 1) or taken out (sign -1, when it is voided), read
// from the book.
void _monthly_entry(std::int64_t journal_id, int sign);
// The same for an entry just posted, from the lines in hand: on a server, reading them back would make
// clerks posting at once look as if each had read what the other wrote.
struct MonthlyLine {
    std::int64_t account_id, enterprise_id;  // enterprise 0: none
    double debit, credit;
};
void _monthly_posted(std::int64_t journal_id, const std::string& entry_date, std::string_view source,
                     const std::vector<MonthlyLine>& lines);
// The entries after an id, all at once (an import on a file, which posted them without their balances).
void _monthly_add_entries_after(std::int64_t after_id);
// A line moves from one enterprise to another.
void _monthly_retag(std::int64_t line_id, std::optional<std::int64_t> enterprise_id);
// The cash flow's months again from the lines, after the accounts that hold cash changed.
void _rebuild_cash_flow_months();
// Both tables again from the lines.
void _rebuild_monthly_balances();

// Compares the monthly balances with the lines (every month, or only the month of the newest entry) and
// rebuilds them when they differ. Returns what was found, in words, when they differed.
std::optional<std::string> _check_monthly_balances(bool full);

// The tables that the engine derives from the lines: copied books rebuild them rather than copy them.
inline constexpr const char* DERIVED_TABLES[] = {"monthly_balances", "monthly_cash_flow"};

}  // namespace core
