#include "core/reconcile.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/csv.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/ledger.h"
#include "core/numbers.h"

namespace core {
namespace {

constexpr double AMOUNT_TOLERANCE = 0.01;  // a match differs by less than this
constexpr long DATE_WINDOW_DAYS = 5;       // and is at most this many days away, either way

struct Candidate {
    std::int64_t line_id;
    double amount;            // debit - credit
    std::optional<long> day;  // nothing when the entry date is not an ISO date
    bool taken = false;
};

// The open lines in entry date order, grouped by amount in cents so that a statement row looks only at
// the lines near its own amount: a statement of thousands of rows against years of open lines would
// otherwise compare every row with every line.
class Candidates {
  public:
    explicit Candidates(std::vector<Candidate> lines) : lines_(std::move(lines)) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (auto k = cents(lines_[i].amount))
                by_cents_[*k].positions.push_back(i);
            else
                others_.positions.push_back(i);
        }
    }

    // Takes the first line, in order, that matches the row; nothing when none does.
    std::optional<std::int64_t> take(double amount, std::optional<long> day) {
        std::size_t best = NONE;
        auto first_match = [&](Group& g) {
            while (g.first < g.positions.size() && lines_[g.positions[g.first]].taken) ++g.first;
            for (std::size_t i = g.first; i < g.positions.size() && g.positions[i] < best; ++i) {
                if (matches(lines_[g.positions[i]], amount, day)) {
                    best = g.positions[i];
                    break;
                }
            }
        };
        if (auto k = cents(amount)) {
            // Amounts less than a cent apart are at most one cent key apart; two allows for rounding.
            for (long long near = *k - 2; near <= *k + 2; ++near)
                if (auto it = by_cents_.find(near); it != by_cents_.end()) first_match(it->second);
            first_match(others_);
        } else {
            for (std::size_t i = 0; i < lines_.size() && best == NONE; ++i)
                if (matches(lines_[i], amount, day)) best = i;
        }
        if (best == NONE) return std::nullopt;
        lines_[best].taken = true;
        return lines_[best].line_id;
    }

  private:
    static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

    struct Group {
        std::vector<std::size_t> positions;  // ascending
        std::size_t first = 0;               // positions before it are all taken
    };

    // Amounts too large for exact cents, and anything not finite, share one group that every row reads.
    static std::optional<long long> cents(double amount) {
        if (!std::isfinite(amount) || std::fabs(amount) >= 1e13) return std::nullopt;
        return std::llround(amount * 100);
    }

    static bool matches(const Candidate& c, double amount, std::optional<long> day) {
        if (c.taken || !(std::fabs(c.amount - amount) < AMOUNT_TOLERANCE)) return false;
        return !day || !c.day || std::labs(*day - *c.day) <= DATE_WINDOW_DAYS;
    }

    std::vector<Candidate> lines_;
    std::unordered_map<long long, Group> by_cents_;
    Group others_;
};

}  // namespace

std::vector<OpenLine> unreconciled_lines(std::int64_t account_id, std::string_view date_to) {
    Params params{account_id};
    std::string sql =
        "SELECT l.id, j.entry_date, j.memo, l.debit, l.credit FROM journal_lines l "
        "JOIN journal j ON j.id = l.journal_id "
        "WHERE l.account_id = ? AND j.voided = 0 AND (l.reconciled IS NULL OR l.reconciled IN (0, ''))" +
        _date_range_sql("j.entry_date", "", date_to, params) + " ORDER BY j.entry_date, l.id";
    std::vector<OpenLine> out;
    for (const Row& r : q(sql, params))
        out.push_back(OpenLine{r[0].i64(), r[1].str(), r[2].opt_str(), r[3].num(), r[4].num()});
    return out;
}

void mark_reconciled(const std::vector<std::int64_t>& line_ids, bool on) {
    tx([&] {
        for (std::int64_t id : line_ids)
            ex("UPDATE journal_lines SET reconciled = ? WHERE id = ?", {on ? 1 : 0, id});
    });
}

StatementImport import_bank_statement(std::int64_t account_id, const std::string& path) {
    std::vector<StatementRow> rows;
    std::optional<CsvColumns> cols;
    bool has_amount = false;
    _read_csv(path, [&](std::vector<std::string>& record) {
        if (!cols) {
            cols.emplace(record);
            has_amount = cols->find("amount").has_value();
            return;
        }
        StatementRow row{cols->cell(record, "date"), cols->cell(record, "description"), 0.0};
        if (has_amount) {
            auto amount = parse_amount(cols->cell(record, "amount"));
            if (!amount) return;
            row.amount = *amount;
        }
        rows.push_back(std::move(row));
    });

    std::vector<Candidate> lines;
    for (const OpenLine& l : unreconciled_lines(account_id))
        lines.push_back({l.line_id, l.debit - l.credit, parse_iso_date(l.entry_date)});
    Candidates candidates(std::move(lines));

    StatementImport result;
    result.statement_rows = static_cast<int>(rows.size());
    // The ticks of one statement commit together: an interrupted import ticks nothing, and importing the
    // statement again matches every row once.
    tx([&] {
        for (const StatementRow& row : rows) {
            auto line = candidates.take(row.amount, parse_iso_date(row.date));
            if (!line) {
                result.unmatched.push_back(row);
                continue;
            }
            ex("UPDATE journal_lines SET reconciled = 1 WHERE id = ?", {*line});
            ++result.matched;
        }
    });
    return result;
}

}  // namespace core
