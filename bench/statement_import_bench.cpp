// A bank statement of 20,000 rows as a bank writes it (account details above the header, day-first dates,
// money in and money out in two columns, a running balance), mapped, read and matched against an account
// with 50,000 open lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "core/core.h"

namespace {

constexpr int OPEN_LINES = 50'000;
constexpr int STATEMENT_ROWS = 20'000;

struct ImportBook {
    std::unique_ptr<bench::WorkingBook> book;
    std::int64_t account = 0;
    std::string statement;
};

// "05/07/2026" for an ISO date.
std::string day_first(const std::string& iso) {
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

std::string money(double x) {
    return core::strf("\"%s\"", core::fmt_comma(x, 2).c_str());
}

ImportBook& book() {
    static ImportBook open;
    if (open.book) return open;
    open.book = std::make_unique<bench::WorkingBook>(100'000);
    core::pin_clock("2026-12-31T12:00:00");
    const long first_day = *core::parse_iso_date("2026-01-01");
    // The mobile-money account: its open lines are topped up to OPEN_LINES, money in and out in turn,
    // spread over the year, each amount its own.
    open.account = core::_required_account("1020");
    const std::int64_t sales = core::_required_account("4010"), fuel = core::_required_account("5300");
    const int added = OPEN_LINES - static_cast<int>(core::unreconciled_lines(open.account).size());
    if (added < STATEMENT_ROWS)
        throw core::Error("The generated book has too many open mobile-money lines.");
    core::tx([&] {
        for (int i = 0; i < added; ++i) {
            const std::string date = core::iso_date(first_day + i % 360);
            const double amount = 1000.0 + i;
            if (i % 2 == 0)
                core::post_journal(date, "Sale", {{open.account, amount, 0.0, ""}, {sales, 0.0, amount, ""}});
            else
                core::post_journal(date, "Fuel", {{fuel, amount, 0.0, ""}, {open.account, 0.0, amount, ""}});
        }
    });

    // Half the rows are lines of the books a day or two late; the other half the books do not have.
    open.statement = (std::filesystem::path(open.book->path()).parent_path() / "statement.csv").string();
    std::ofstream out(open.statement, std::ios::binary);
    out << "Account name,Mukwano Farm Supplies Ltd\r\nAccount number,0123456789\r\n"
           "Statement period,01/01/2026 to 31/12/2026\r\nOpening balance,\"0.00\"\r\n\r\n"
           "Date,Details,Reference,Money In,Money Out,Balance\r\n";
    double balance = 0;
    for (int k = 0; k < STATEMENT_ROWS; ++k) {
        const int i = k < STATEMENT_ROWS / 2 ? k * 2 + (k % 2) : k;
        const double amount = k < STATEMENT_ROWS / 2 ? 1000.0 + i : 500.25 + k;
        const bool in = i % 2 == 0;
        balance += in ? amount : -amount;
        const std::string date = core::iso_date(first_day + (i % 360) + k % 3);
        out << day_first(date) << ",\"" << (in ? "Deposit " : "POS SHELL KOLOLO ") << k << "\",REF" << k
            << "," << (in ? money(amount) : "") << "," << (in ? "" : money(amount)) << "," << money(balance)
            << "\r\n";
    }
    return open;
}

void BM_StatementImport20000RowsAgainst50000OpenLines(benchmark::State& state) {
    ImportBook& b = book();
    for (auto _ : state) {
        const core::StatementPreview preview = core::preview_statement(b.statement);
        const core::StatementRead read = core::read_statement(b.statement, preview.mapping);
        const core::ImportedStatement result = core::import_statement_rows(b.account, read);
        state.PauseTiming();
        state.counters["matched"] = result.matched;
        state.counters["unmatched"] = static_cast<double>(result.unmatched.size());
        if (result.rows != STATEMENT_ROWS || result.matched < STATEMENT_ROWS / 2 || !read.bad.empty())
            state.SkipWithError(core::strf("read %d rows (%d bad), matched %d", result.rows,
                                           static_cast<int>(read.bad.size()), result.matched)
                                    .c_str());
        // The next round imports the statement anew.
        core::tx([&] {
            core::ex(
                "UPDATE journal_lines SET reconciled = 0 WHERE id IN (SELECT line_id FROM statement_rows)");
            core::ex("DELETE FROM statement_rows");
        });
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_StatementImport20000RowsAgainst50000OpenLines)->Unit(benchmark::kMillisecond);
