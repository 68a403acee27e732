/*
 * Generates a deterministic book of a given number of posting lines and caches it under a name
 * built from its spec. A seeded generator picks each entry's kind, accounts and amounts. Entries
 * are dated evenly across the spec's years and written by direct SQL in one transaction. Monthly
 * balances are then rebuilt once from those lines. cached_book generates only when the named file
 * is missing, writing under a ".partial" name and renaming afterwards, so a generation that throws
 * leaves nothing under the final name.
 */
#include "bench/book_gen.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/core.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

// splitmix64: tiny, fast and the same on every platform (unlike the standard distributions).
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        // The state advances on every call and the result is a mix of the new state, so one seed
        // always gives the same sequence.
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::int64_t below(std::int64_t n) {
        // The result runs from 0 to n-1 as a remainder; for example, below(10) is 0 about one call
        // in ten.
        return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
    }
    // An amount in shillings, now and then with cents.
    double amount(std::int64_t lo, std::int64_t hi) {
        // The whole part runs from lo to hi-1; one call in ten adds 0 to 99 cents. The draw count
        // per call therefore varies, but it stays fixed for a given seed.
        double whole = static_cast<double>(lo + below(hi - lo));
        return below(10) == 0 ? whole + static_cast<double>(below(100)) / 100.0 : whole;
    }
};

// Turns a day count from 1 January of first_year into a date by peeling whole years, then whole
// months, with February at 29 days in leap years. For example, 2024 with offset 59 passes January
// (31), leaves 28, which is below 29, giving 2024-02-29.
std::string iso_date(int first_year, std::int64_t day_offset) {
    int y = first_year;
    unsigned m = 1, d = 1;
    static constexpr unsigned days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (true) {
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        int year_days = leap ? 366 : 365;
        if (day_offset < year_days) break;
        day_offset -= year_days;
        ++y;
    }
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    while (true) {
        std::int64_t n = days_in[m - 1] + (m == 2 && leap ? 1 : 0);
        if (day_offset < n) break;
        day_offset -= n;
        ++m;
    }
    d += static_cast<unsigned>(day_offset);
    return core::strf("%04d-%02u-%02u", y, m, d);
}

struct Line {
    std::int64_t account;
    double debit, credit;
};

// Every kind of entry generated below debits and credits the same total, so the debit sum is the
// entry's amount.
double entry_amount(const std::vector<Line>& lines) {
    double total = 0;
    for (const Line& l : lines) total += l.debit;
    return core::round2(total);
}

}  // namespace

void generate_book(const std::string& path, const BookSpec& spec) {
    core::close_db();
    // The file and any "-journal" file beside it are removed first, so init_db starts a new book
    // at this path.
    fs::remove(path);
    fs::remove(path + "-journal");
    setenv("TAVELO_FIN_DB", path.c_str(), 1);
    core::init_db();

    // Accounts are looked up by code once here, so the loop below works with ids only.
    auto id = [](const char* code) { return core::account_by_code(code)->id; };
    const std::int64_t cash[] = {id("1000"), id("1010"), id("1020")};
    const std::int64_t income[] = {id("4000"), id("4010"), id("4020"), id("4100"), id("4200")};
    const std::int64_t expense[] = {id("5000"), id("5010"), id("5020"), id("5200"), id("5300"),
                                    id("5400"), id("5500"), id("5600"), id("5700"), id("5900")};
    const std::int64_t receivable = id("1100"), payable = id("2000"), vat = id("2100"), paye = id("2200"),
                       wages = id("5100"), capital = id("3000"), loans = id("2500");
    auto pick = [](Rng& r, const auto& list) {
        return list[r.below(static_cast<std::int64_t>(std::size(list)))];
    };

    Rng rng{spec.seed};
    // About 2.4 lines an entry on average, so this many entries spread over the years.
    const std::int64_t expected_entries = spec.lines * 10 / 24 + 1;
    // Leap days are ignored here: three years give 1095 days, so from 2024 the last possible date
    // is 2026-12-30.
    const std::int64_t total_days = static_cast<std::int64_t>(spec.years) * 365;

    core::tx([&] {
        std::int64_t written = 0, entry = 0;
        std::vector<Line> lines;
        while (written < spec.lines) {
            lines.clear();
            const char* source = "Manual";
            const char* memo = "";
            // The percent buckets are: 30 money in, 32 money out, 12 credit sales, 8 bills, 8
            // payments, 5 transfers, 3 payroll and 2 funding.
            int kind = static_cast<int>(rng.below(100));
            if (kind < 30) {  // money in
                double a = rng.amount(5'000, 3'000'000);
                lines = {{pick(rng, cash), a, 0}, {pick(rng, income), 0, a}};
                source = "Income", memo = "Produce sold";
            } else if (kind < 62) {  // money out
                double a = rng.amount(1'000, 1'500'000);
                lines = {{pick(rng, expense), a, 0}, {pick(rng, cash), 0, a}};
                source = "Expense", memo = "Farm costs";
            } else if (kind < 74) {  // a sale on credit with VAT
                // VAT is 18% of net, rounded to cents: a net of 100,000 gives 18,000, and the
                // receivable is debited 118,000.
                double net = rng.amount(50'000, 8'000'000), v = core::round2(net * 0.18);
                lines = {{receivable, net + v, 0}, {pick(rng, income), 0, net}, {vat, 0, v}};
                source = "Sale", memo = "Invoice";
            } else if (kind < 82) {  // a supplier's bill with VAT
                double net = rng.amount(20'000, 4'000'000), v = core::round2(net * 0.18);
                lines = {{pick(rng, expense), net, 0}, {vat, v, 0}, {payable, 0, net + v}};
                source = "Bill", memo = "Supplier bill";
            } else if (kind < 90) {  // a payment against a document
                double a = rng.amount(10'000, 5'000'000);
                if (rng.below(2))
                    lines = {{pick(rng, cash), a, 0}, {receivable, 0, a}};
                else
                    lines = {{payable, a, 0}, {pick(rng, cash), 0, a}};
                source = "Payment", memo = "Payment";
            } else if (kind < 95) {  // transfer
                double a = rng.amount(10'000, 2'000'000);
                std::int64_t from = pick(rng, cash), to = pick(rng, cash);
                lines = {{to, a, 0}, {from, 0, a}};
                source = "Transfer", memo = "Transfer";
            } else if (kind < 98) {  // payroll
                // For a gross of 1,000,000: tax is 150,000 and the employer's share 100,000. Wages
                // are debited 1,100,000, PAYE is credited 250,000 and cash 850,000.
                double gross = rng.amount(300'000, 2'000'000), tax = core::round2(gross * 0.15);
                double employer = core::round2(gross * 0.10);
                lines = {{wages, gross + employer, 0},
                         {paye, 0, tax + employer},
                         {pick(rng, cash), 0, gross - tax}};
                source = "Payroll", memo = "Payroll";
            } else {  // capital or a loan
                double a = rng.amount(1'000'000, 20'000'000);
                lines = {{pick(rng, cash), a, 0}, {rng.below(2) ? capital : loans, 0, a}};
                source = rng.below(2) ? "Capital" : "Loan", memo = "Funding";
            }
            // The entry's place in the expected count maps to a day, capped at the last day. With
            // 1,000,000 lines, 416,667 entries are expected; entry 208,333 gets day 547, which is
            // 2025-07-01.
            std::int64_t day = std::min(total_days - 1, entry * total_days / expected_entries);
            std::string date = iso_date(spec.first_year, day);
            // One entry in a hundred is written as voided. created_at is 10:00 on the entry date.
            std::int64_t jid = core::ex(
                "INSERT INTO journal(entry_date, reference, memo, source, contact_id, created_at, "
                "created_by, voided, amount) "
                "VALUES(?, '', ?, ?, NULL, ?, 'bench', ?, ?)",
                {date, memo, source, date + "T10:00:00", rng.below(100) == 0 ? 1 : 0, entry_amount(lines)});
            for (const Line& l : lines) {
                core::ex(
                    "INSERT INTO journal_lines(journal_id, account_id, debit, credit, description) "
                    "VALUES(?, ?, ?, ?, ?)",
                    {jid, l.account, l.debit, l.credit, memo});
            }
            // Each entry also gets a journal_text row under its own id, carrying its memo.
            core::ex("INSERT INTO journal_text(rowid, memo, reference) VALUES(?, ?, '')", {jid, memo});
            // written counts lines and decides when to stop; entry counts entries and drives the
            // date.
            written += static_cast<std::int64_t>(lines.size());
            ++entry;
        }
        // The lines went in directly, so their monthly balances are made once from them, as the engine's
        // own posting would have kept them.
        core::_rebuild_monthly_balances();
    });
    // Closing here leaves no engine connection on the file before cached_book renames it.
    core::close_db();
}

std::string cached_book(const std::string& cache_dir, const BookSpec& spec) {
    fs::create_directories(cache_dir);
    // Every spec field is in the name, so two different specs never share a cached file.
    std::string name = core::strf("book4-%lld-%llu-%d-%d.db", static_cast<long long>(spec.lines),
                                  static_cast<unsigned long long>(spec.seed), spec.years, spec.first_year);
    std::string path = (fs::path(cache_dir) / name).string();
    if (!fs::exists(path)) {
        std::string partial = path + ".partial";
        generate_book(partial, spec);
        fs::rename(partial, path);
    }
    return path;
}

}  // namespace bench
