#include "core/bank_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <unordered_map>

#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/statement_match.h"
#include "core/text.h"

namespace core {
namespace {

constexpr const char* MONEY_IN = "Money in";
constexpr const char* MONEY_OUT = "Money out";
constexpr const char* TRANSFER = "Transfer";

// Recorded rows are told apart by cents: a movement stored as a real must find itself again.
long long cents_of(double amount) {
    return std::llround(amount * 100);
}

struct Recorded {
    std::string reference, description;
    bool used = false;
};

// The rows already imported into the account over the statement's dates, by date and movement. Each
// recorded row stands for one row of a statement, so it skips one row at most.
class ImportedBefore {
  public:
    ImportedBefore(std::int64_t account_id, const std::vector<BankRow>& rows) {
        if (rows.empty()) return;
        auto [lo, hi] = std::minmax_element(
            rows.begin(), rows.end(), [](const BankRow& a, const BankRow& b) { return a.date < b.date; });
        each(
            "SELECT row_date, amount, reference, description FROM statement_rows "
            "WHERE account_id = ? AND row_date BETWEEN ? AND ? ORDER BY id",
            {account_id, lo->date, hi->date}, [&](const Cursor& c) {
                by_key_[key(std::string(c.text(0)), c.num(1))].push_back(
                    {trim(c.text(2)), trim(c.text(3)), false});
            });
    }

    // Whether the row was imported before; the recorded row that says so is used up.
    bool take(const BankRow& row) {
        auto it = by_key_.find(key(row.date, bank_row_movement(row)));
        if (it == by_key_.end()) return false;
        std::string reference = trim(row.reference), description = trim(row.description);
        for (Recorded& r : it->second) {
            if (r.used) continue;
            if (reference.empty() ? r.description == description : r.reference == reference) {
                r.used = true;
                return true;
            }
        }
        return false;
    }

  private:
    static std::string key(const std::string& date, double amount) {
        return date + "|" + std::to_string(cents_of(amount));
    }
    std::unordered_map<std::string, std::vector<Recorded>> by_key_;
};

void record_row(std::int64_t account_id, const BankRow& row, std::int64_t line_id) {
    ex("INSERT INTO statement_rows(account_id, row_date, amount, reference, description, line_id, "
       "imported_at) "
       "VALUES(?, ?, ?, ?, ?, ?, ?)",
       {account_id, row.date, round2(bank_row_movement(row)), row.reference, row.description, line_id,
        now()});
}

// The description as a pattern: upper case, digits and punctuation blank, blanks collapsed.
std::string normalised(std::string_view description) {
    std::string out;
    bool blank = false;
    for (unsigned char ch : description) {
        // Bytes of letters beyond ASCII stay as they are.
        bool letter = std::isalpha(ch) || ch >= 0x80;
        if (!letter) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += static_cast<char>(ch < 0x80 ? std::toupper(ch) : ch);
    }
    return out;
}

// The words of a pattern that count towards a proposal: those of 3 letters or more.
std::set<std::string> proposal_words(const std::string& pattern) {
    std::set<std::string> words;
    std::size_t start = 0;
    while (start < pattern.size()) {
        std::size_t end = pattern.find(' ', start);
        if (end == std::string::npos) end = pattern.size();
        if (end - start >= 3) words.insert(pattern.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// How a row names itself in a message: its description, else its date and amount.
std::string row_name(const BankRow& row) {
    if (!trim(row.description).empty()) return trim(row.description);
    return row.date + " " + fmt_comma(row.amount, 2);
}

std::int64_t tax_account() {
    if (auto found = account_by_code("5710")) return found->id;
    return add_account("5710", "Mobile Money Tax", EXPENSE, "Operating Expense");
}

// Refuses what cannot be posted before anything is written, with the row it is about.
void check_row_entry(std::int64_t account_id, const RowEntry& e) {
    const std::string name = row_name(e.row);
    const double movement = bank_row_movement(e.row);
    if (!std::isfinite(movement))
        throw Error(strf("The row \"%s\" has no amount that can be read.", name.c_str()));
    if (e.row.fee < 0 || e.row.tax < 0)
        throw Error(strf("The fee and the tax of the row \"%s\" cannot be below zero.", name.c_str()));
    if (e.kind == MONEY_IN) {
        if (!(e.row.amount > 0) || !(movement > 0))
            throw Error(strf("The row \"%s\" is money out; it cannot be posted as money in.", name.c_str()));
    } else if (e.kind == MONEY_OUT) {
        if (e.row.amount > 0 || !(movement < 0))
            throw Error(strf("The row \"%s\" is money in; it cannot be posted as money out.", name.c_str()));
    } else if (e.kind == TRANSFER) {
        if (movement == 0) throw Error(strf("The row \"%s\" has no amount to transfer.", name.c_str()));
    } else {
        throw Error(strf("Choose money in, money out or a transfer for the row \"%s\".", name.c_str()));
    }
    auto other = account(e.account_id);
    if (e.kind == TRANSFER) {
        if (!other || !other->is_cash || other->id == account_id)
            throw Error(strf("Choose the other cash or bank account of the transfer \"%s\".", name.c_str()));
    } else if (!other || other->id == account_id) {
        throw Error(strf("Choose a category for the row \"%s\".", name.c_str()));
    }
    if (e.contact_id && !q1("SELECT 1 FROM contacts WHERE id = ?", {*e.contact_id}))
        throw Error(strf("The contact of the row \"%s\" is no longer in the books.", name.c_str()));
}

// One entry for the row: the statement account moves by the row's movement, the category (or the other
// account) by its amount, and what was charged on top goes to the fee and tax accounts.
std::int64_t post_row(std::int64_t account_id, const RowEntry& e, std::string_view user) {
    const BankRow& r = e.row;
    const double movement = round2(bank_row_movement(r));
    const double amount = round2(std::fabs(r.amount)), fee = round2(r.fee), tax = round2(r.tax);
    const bool in = movement > 0;
    std::vector<PostingLine> lines;
    if (in)
        lines.push_back({account_id, movement, 0.0, ""});
    else
        lines.push_back({account_id, 0.0, -movement, ""});
    if (amount != 0) {
        if (in)
            lines.push_back({e.account_id, 0.0, amount, ""});
        else
            lines.push_back({e.account_id, amount, 0.0, ""});
    }
    if (fee != 0) lines.push_back({_required_account("5700"), fee, 0.0, ""});
    if (tax != 0) lines.push_back({tax_account(), tax, 0.0, ""});

    std::string source = e.kind == TRANSFER ? "Transfer" : in ? "Income" : "Expense";
    std::string memo = trim(r.description);
    if (memo.empty()) memo = source;
    std::int64_t id = post_journal(r.date, memo, lines, trim(r.reference), source, e.contact_id, user);
    std::int64_t line_id =
        (*q1("SELECT id FROM journal_lines WHERE journal_id = ? AND account_id = ? ORDER BY id LIMIT 1",
             {id, account_id}))[0]
            .i64();
    ex("UPDATE journal_lines SET reconciled = 1 WHERE id = ?", {line_id});
    record_row(account_id, r, line_id);
    return id;
}

void remember_choice(const RowEntry& e) {
    std::string pattern = normalised(e.row.description);
    if (pattern.empty()) return;
    ex("INSERT INTO statement_rules(pattern, kind, account_id, contact_id, used_at) VALUES(?, ?, ?, ?, ?) "
       "ON CONFLICT(pattern) DO UPDATE SET kind = excluded.kind, account_id = excluded.account_id, "
       "contact_id = excluded.contact_id, used_at = excluded.used_at",
       {pattern, e.kind, e.account_id, e.contact_id, now()});
}

}  // namespace

ImportedStatement import_statement_rows(std::int64_t account_id, const StatementRead& read) {
    if (!account(account_id)) throw Error("Choose the account the statement belongs to.");
    ImportedStatement result;
    result.rows = static_cast<int>(read.rows.size());
    // The ticks and the record of what was imported commit together: an interrupted import leaves
    // nothing, and importing the statement again finds every row anew.
    tx([&] {
        ImportedBefore before(account_id, read.rows);
        Candidates candidates(_open_line_candidates(account_id));
        for (const BankRow& row : read.rows) {
            if (before.take(row)) {
                ++result.duplicates;
                continue;
            }
            auto line = candidates.take(bank_row_movement(row), parse_iso_date(row.date));
            if (!line) {
                result.unmatched.push_back(row);
                continue;
            }
            ex("UPDATE journal_lines SET reconciled = 1 WHERE id = ?", {*line});
            record_row(account_id, row, *line);
            ++result.matched;
        }
        if (read.closing_balance) {
            std::string date = read.closing_date;
            if (date.empty())
                for (const BankRow& row : read.rows) date = std::max(date, row.date);
            result.balance = check_statement_balance(account_id, date, *read.closing_balance);
        }
    });
    return result;
}

BalanceCheck check_statement_balance(std::int64_t account_id, std::string_view date,
                                     double statement_balance) {
    require_iso_date(date, true);
    Params params{account_id};
    std::string sql =
        "SELECT total(l.debit) - total(l.credit) FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
        "WHERE l.account_id = ? AND j.voided = 0 AND l.reconciled = 1";
    if (!date.empty()) {
        sql += " AND j.entry_date <= ?";
        params.emplace_back(date);
    }
    BalanceCheck check;
    check.date = std::string(date);
    check.statement = statement_balance;
    check.books = round2((*q1(sql, params))[0].num());
    check.reconciled = std::fabs(check.statement - check.books) < 0.005;
    return check;
}

std::optional<RowProposal> propose_row_entry(std::string_view description) {
    return propose_row_entries({std::string(description)}).front();
}

std::vector<std::optional<RowProposal>> propose_row_entries(const std::vector<std::string>& descriptions) {
    struct Rule {
        std::set<std::string> words;
        RowProposal proposal;
    };
    // Latest used first, so that a tie keeps the first one met. Rules whose account has gone propose nothing.
    std::vector<Rule> rules;
    for (const Row& r : q("SELECT r.pattern, r.kind, r.account_id, r.contact_id FROM statement_rules r "
                          "JOIN accounts a ON a.id = r.account_id AND a.active = 1 "
                          "ORDER BY r.used_at DESC, r.id DESC")) {
        Rule rule{proposal_words(r[0].str()), RowProposal{r[1].str(), r[2].i64(), std::nullopt}};
        if (!r[3].is_null()) rule.proposal.contact_id = r[3].i64();
        rules.push_back(std::move(rule));
    }
    std::vector<std::optional<RowProposal>> out;
    out.reserve(descriptions.size());
    for (const std::string& description : descriptions) {
        const std::set<std::string> words = proposal_words(normalised(description));
        const Rule* best = nullptr;
        std::size_t best_shared = 0;
        for (const Rule& rule : rules) {
            if (words.empty()) break;
            std::size_t shared = 0;
            for (const std::string& w : rule.words) shared += words.count(w);
            if (shared == 0 || shared * 2 < rule.words.size() || shared <= best_shared) continue;
            best_shared = shared;
            best = &rule;
        }
        out.push_back(best ? std::optional<RowProposal>(best->proposal) : std::nullopt);
    }
    return out;
}

std::vector<std::int64_t> post_statement_rows(std::int64_t account_id, const std::vector<RowEntry>& rows,
                                              std::string_view user) {
    if (!account(account_id)) throw Error("Choose the account the statement belongs to.");
    for (const RowEntry& e : rows) check_row_entry(account_id, e);
    // The entries, their ticks, the record of the rows and the choices remembered commit together.
    return tx([&] {
        std::vector<std::int64_t> ids;
        for (const RowEntry& e : rows) {
            ids.push_back(post_row(account_id, e, user));
            remember_choice(e);
        }
        return ids;
    });
}

}  // namespace core
