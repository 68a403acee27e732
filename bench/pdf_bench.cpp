// The printed documents: one invoice, a generic table of 1,000 rows and a run of 200 payslips, each built
// and written to the temporary folder on a small fresh book.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "pdfs/pdfs.h"

namespace {

// A fresh book and its own temporary folder for the documents, made once for the whole run.
struct Book {
    std::filesystem::path dir;
    std::int64_t invoice = 0;

    Book() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavelo-pdf-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        setenv("TAVELO_FIN_DB", (dir / "finance.db").c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        core::close_db();
        core::pin_clock("2026-03-15T09:30:00");
        core::init_db();
        core::set_setting("company_name", "Elgon Coffee Growers");
        core::set_setting("tin", "1000123456");
        core::set_setting("phone", "0772 123456");
        core::set_setting("address", "Plot 4, Mbale");
        core::set_setting("payment_terms", "30 days");
        core::set_setting("bank_name", "Stanbic");
        core::set_setting("bank_account", "9030001234");
        auto customer = core::add_contact("Kampala Foods Ltd", "Customer", "0700 111222", "", "1002003004");
        invoice = core::create_invoice("2026-03-01", customer, 100000, core::account_by_code("4010")->id, 18000,
                                       "2026-03-31", "INV-0001", "Maize grain, 2 t");
        core::pay_document(invoice, 50000, core::account_by_code("1000")->id, "2026-03-05");
    }
    ~Book() {
        core::close_db();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Book& book() {
    static Book b;
    return b;
}

void BM_InvoicePdf(benchmark::State& state) {
    auto id = book().invoice;
    for (auto _ : state) benchmark::DoNotOptimize(pdfs::invoice_pdf(id));
}
BENCHMARK(BM_InvoicePdf)->Unit(benchmark::kMillisecond);

void BM_TablePdf1000Rows(benchmark::State& state) {
    book();
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 1000; ++i)
        rows.push_back({"INV-" + std::to_string(1000 + i), "Customer number " + std::to_string(i),
                        std::to_string(i % 120), core::money(1234.5 * i, false)});
    for (auto _ : state)
        benchmark::DoNotOptimize(pdfs::table_pdf("Aged Debtors", "as at 2026-03-15",
                                                 {"Number", "Customer", "Days", "Owed"}, rows, "Aged_Debtors.pdf",
                                                 {}, 2));
}
BENCHMARK(BM_TablePdf1000Rows)->Unit(benchmark::kMillisecond);

// 200 staff paid for three months, so that each payslip's year to date sums a history.
void staff_200() {
    book();
    static bool done = false;
    if (done) return;
    done = true;
    core::tx([] {
        for (int i = 0; i < 200; ++i)
            core::add_employee(core::strf("Staff member %03d", i), "Field worker", 250000 + 5000 * (i % 150), 0,
                               core::strf("0772 %06d", i), "", core::strf("NS-%05d", i), "MTN Mobile Money");
    });
    for (const char* period : {"2026-01", "2026-02", "2026-03"}) core::run_payroll(period, "bench", 10000);
    core::pay_wages("2026-02", core::account_by_code("1020")->id, "2026-03-01");
}

// A run of 200 payslips in one file, one page each.
void BM_Payslips200OneFile(benchmark::State& state) {
    staff_200();
    for (auto _ : state) benchmark::DoNotOptimize(pdfs::payslips_pdf("2026-02"));
}
BENCHMARK(BM_Payslips200OneFile)->Unit(benchmark::kMillisecond);

// The same 200 payslips, each in a file of its own.
void BM_Payslips200Files(benchmark::State& state) {
    staff_200();
    const auto rows = core::payroll_run_rows("2026-02");
    for (auto _ : state)
        for (const auto& r : rows) benchmark::DoNotOptimize(pdfs::payslip_pdf(r.id));
}
BENCHMARK(BM_Payslips200Files)->Unit(benchmark::kMillisecond);

}  // namespace
