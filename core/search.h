#pragma once
// Finding entries in the whole history: a filter over the journal, read a page at a time in the order
// of the transaction history (newest date first, then the higher id first), the count and total of what
// it finds, and the CSV file of it. Every condition is fixed SQL with bound values, so nothing typed
// into a search can change the query; "%", "_" and quotes are searched for as typed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ledger.h"

namespace core {

struct JournalFilter {
    // Found in the memo, the reference, the contact's name, the name or code of an account the entry
    // posts to, or, when it reads as an amount ("250,000"), the entry's amount. Blanks around it are
    // ignored; empty finds everything.
    std::string text;
    std::string date_from, date_to;           // ISO dates, inclusive; empty: not applied
    std::optional<std::int64_t> account_id;   // entries with a line on this account
    std::string source;                       // the source tag exactly; empty: every kind
    bool with_void = false;                   // voided entries too
};

struct JournalTotals {
    std::int64_t count = 0;       // entries found, voided ones included when the filter asks for them
    double total = 0;             // the sum of their amounts, voided entries left out
    std::int64_t void_count = 0;  // of the count, how many are void
};

// Up to `limit` entries that the filter finds, skipping the first `offset`, in the history's order.
std::vector<RecentJournal> find_journals(const JournalFilter& filter, int offset, int limit);
JournalTotals journal_totals(const JournalFilter& filter);
// The source tags in use in the books, in text order.
std::vector<std::string> journal_sources();

// The entries the filter finds, in the history's order, written to `path` with the history's columns
// (date, description, type, ref, amount); amounts as plain numbers, a void entry's description marked.
// Streamed: the history is never held in memory whole. Returns `path`.
std::string export_journals_csv(const std::string& path, const JournalFilter& filter);

}  // namespace core
