#include "core/demo.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/assets.h"
#include "core/chart.h"
#include "core/db.h"
#include "core/documents.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/payroll.h"
#include "core/stock.h"
#include "core/text.h"

namespace core {
namespace {

constexpr const char* SAMPLE_INVOICE_NO = "INV-0001";

// Everything seeding writes. Checking the journal alone is not enough: books erased down to their lists
// keep the sample contacts, staff, items and asset, and seeding them again would double each of them.
bool holds_business() {
    for (const char* table : {"journal", "documents", "contacts", "employees", "items", "stock_moves", "assets"})
        if (q1(std::string("SELECT 1 FROM ") + table + " LIMIT 1")) return true;
    return false;
}

// The invoice counter as next_invoice_number reads it: a whole number, anything else counting as 1.
std::int64_t invoice_counter() {
    std::string text = trim(get_setting("next_invoice_no", "1"));
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 1;
    return value;
}

// The sample invoice carries its number itself rather than taking it from the counter; a counter that
// would hand out that same number next is moved past it, so the user's first invoice does not repeat it.
void keep_counter_past(const std::string& number) {
    std::int64_t counter = invoice_counter();
    std::string prefix = get_setting("invoice_prefix", "INV-");
    if (strf("%s%04lld", prefix.c_str(), static_cast<long long>(counter)) == number)
        set_setting("next_invoice_no", counter + 1);
}

// The sample's enterprise of that name, added unless books erased down to their lists still hold it.
std::int64_t sample_enterprise(const char* name, const char* kind, const char* unit) {
    ex("INSERT INTO enterprises(name, kind, unit, active) VALUES(?, ?, ?, 1) ON CONFLICT DO NOTHING", {name, kind, unit});
    return (*q1("SELECT id FROM enterprises WHERE name = ?", {name}))[0].i64();
}

// A staff member's work shared across the sample's enterprises.
void share_work(std::int64_t employee_id, const std::vector<std::pair<std::int64_t, double>>& shares) {
    ex("DELETE FROM employee_enterprises WHERE employee_id = ?", {employee_id});
    std::int64_t line_no = 0;
    for (const auto& [enterprise, share] : shares)
        ex("INSERT INTO employee_enterprises(employee_id, enterprise_id, share, line_no) VALUES(?, ?, ?, ?)",
           {employee_id, enterprise, share, ++line_no});
}

void write_sample_business() {
    set_setting("company_name", "Demo — Green Valley Agribusiness Ltd");
    set_setting("tin", "1000123456");
    set_setting("phone", "0700 000 000");

    std::int64_t cash = _required_account("1000");
    std::int64_t bank = _required_account("1010");
    std::int64_t mobile_money = _required_account("1020");
    std::int64_t produce_sales = _required_account("4010");
    std::int64_t farm_inputs = _required_account("5010");
    std::int64_t rent = _required_account("5200");
    std::int64_t transport = _required_account("5300");

    // Three businesses within the farm; the store rent and the beans stay the whole farm's.
    const std::int64_t maize_crop = sample_enterprise("Maize", "Crop", "acre");
    const std::int64_t poultry = sample_enterprise("Poultry", "Livestock", "bird");
    const std::int64_t milling = sample_enterprise("Milling", "Processing", "tonne");

    record_capital("2026-01-05", 8000000, bank, "Owner starting capital");
    record_expense("2026-01-10", 1200000, farm_inputs, bank, "Seeds & fertilizer", std::nullopt, "", std::nullopt,
                   std::nullopt, maize_crop);
    record_expense("2026-02-01", 400000, rent, bank, "Store rent Q1");
    record_income("2026-02-20", 2600000, produce_sales, cash, "Maize sales — market day", std::nullopt, "",
                  std::nullopt, std::nullopt, maize_crop);
    record_income("2026-03-05", 1900000, produce_sales, mobile_money, "Beans sales via MoMo");
    record_expense("2026-03-06", 250000, transport, cash, "Transport to Kampala", std::nullopt, "", std::nullopt,
                   std::nullopt, poultry);

    std::int64_t customer =
        add_contact("Davovir Ovuro Vivovid", "Customer", "0772 111 222", "", "1000567890");
    std::int64_t supplier = add_contact("ZezaVezova Radide Zur", "Supplier", "0752 333 444");

    std::int64_t invoice = create_invoice("2026-03-15", customer, 3000000, produce_sales, 540000, "",
                                          SAMPLE_INVOICE_NO, "20 bags maize flour", "", milling);
    keep_counter_past(SAMPLE_INVOICE_NO);
    create_bill("2026-03-18", supplier, 800000, farm_inputs, 0, "", "B-101", "Fertilizer restock", "", maize_crop);
    // The books held no invoice before, so this is the only open one.
    pay_document(invoice, 2000000, bank, "2026-03-25");

    std::int64_t irene = add_employee("Irene Kato", "Store manager", 800000, 0, "0701 222 333", "", "NSSF-4451");
    std::int64_t paul = add_employee("Paul Mugo", "Field officer", 500000);
    share_work(irene, {{milling, 100}});
    share_work(paul, {{maize_crop, 60}, {poultry, 40}});

    // Stock moves carry no date of their own: they are dated the day the demo is seeded.
    std::int64_t maize = add_item("Maize flour", "kg", 2000, 3500, 300, 50);
    record_stock_move(maize, STOCK_PRODUCTION, 120, 0.0, "Milling batch", "", std::nullopt, milling);
    record_stock_move(maize, STOCK_SALE, 180, 0.0, "", "", std::nullopt, milling);
    add_item("Beans", "kg", 2500, 4000, 150, 30);

    add_asset("Milling machine", "2026-01-05", 12000000, 5, 0.0, milling);
}

}  // namespace

void seed_demo_company() {
    // The sample business is made up: it must never reach the real books.
    if (!in_demo()) throw Error("The sample business can only be written into the demo company.");
    // One scope for the whole sample: a half-written sample would hold entries and so never be completed.
    tx([] {
        if (holds_business()) return;
        write_sample_business();
    });
}

}  // namespace core
