#pragma once
// The matching that both statement imports share (internal to the engine): a statement row matches an
// open line of the account whose amount is within 0.01 of the row's and whose date is at most 5 days away.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace core {

inline constexpr double STATEMENT_AMOUNT_TOLERANCE = 0.01;  // a match differs by less than this
inline constexpr long STATEMENT_DATE_WINDOW_DAYS = 5;       // and is at most this many days away, either way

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
        if (c.taken || !(std::fabs(c.amount - amount) < STATEMENT_AMOUNT_TOLERANCE)) return false;
        return !day || !c.day || std::labs(*day - *c.day) <= STATEMENT_DATE_WINDOW_DAYS;
    }

    std::vector<Candidate> lines_;
    std::unordered_map<long long, Group> by_cents_;
    Group others_;
};

// The account's open lines (as unreconciled_lines lists them) ready for matching.
std::vector<Candidate> _open_line_candidates(std::int64_t account_id);

}  // namespace core
