// One clerk of the load test: a program of its own that opens the shared books (TAVELO_FIN_DB, a server
// URI), signs in as its user the way the desktop does and, until its time is up, does random everyday work
// through the engine. Its log is what the test holds the books to:
//   try <tag> <kind>            before the engine is called
//   ack <tag> <kind> [details]  once the engine returned: the work is saved
//   error <tag> <kind> <text>   what the engine told the user instead
// Every line is flushed at once, so a clerk killed mid-action leaves a true log.
//
// Usage: tavelo_load_clerk INDEX USERNAME SECONDS SEED LOG   (the password in TAVELO_LOAD_PASSWORD)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"

namespace {

// What every clerk shares: the pinned day and the months whose payroll everyone may try to run.
constexpr const char* TODAY = "2026-03-15T09:30:00";
constexpr const char* DAY = "2026-03-10";
const std::vector<std::string> SHARED_MONTHS = {"2025-09", "2025-10", "2025-11", "2025-12"};

FILE* g_log = nullptr;

void log_line(const std::string& line) {
    std::string clean = line;
    for (char& c : clean)
        if (c == '\n' || c == '\r') c = ' ';
    std::fputs((clean + "\n").c_str(), g_log);
    std::fflush(g_log);
}

struct Clerk {
    int index = 0;
    std::string user, password;
    std::mt19937 rng;
    int done = 0;
    std::vector<std::string> months;  // payroll months still to try, own month first
    std::int64_t sales = 0, cash = 0, expenses = 0;

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    double amount(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng) * 100.0; }

    // Runs one action and logs how it ended; what the engine refused is logged, never fatal.
    // `about` names what the action works on (an invoice's id, a month), for the actions without a tag in
    // the books.
    template <class F>
    void act(const char* kind, F&& work, const std::string& about = "") {
        std::string tag = core::strf("c%d-%d", index, ++done);
        log_line(core::strf("try %s %s%s%s", tag.c_str(), kind, about.empty() ? "" : " ", about.c_str()));
        try {
            std::string details = work(tag);
            log_line(core::strf("ack %s %s%s%s", tag.c_str(), kind, details.empty() ? "" : " ", details.c_str()));
        } catch (const core::Error& e) {
            log_line(core::strf("error %s %s %s", tag.c_str(), kind, e.what()));
        } catch (const std::exception& e) {
            log_line(core::strf("error %s %s (not the engine's) %s", tag.c_str(), kind, e.what()));
        }
    }

    // As the desktop's sign-in: the password checked, the connection named and claimed, the audit line.
    std::string sign_in() {
        auto u = core::verify_login(user, password);
        if (!u) throw core::Error("sign-in refused");
        core::mark_signed_in(u->username);
        core::log_audit(u->username, "Signed in");
        return "";
    }

    std::int64_t customer() {
        auto all = core::contacts(std::string("Customer"));
        if (all.empty()) throw core::Error("no customers");
        return all[static_cast<size_t>(pick(static_cast<int>(all.size())))].id;
    }
    // An invoice picked off the list on screen; reading the list is an action of its own.
    std::optional<core::Document> some_invoice(bool unpaid) {
        std::optional<core::Document> picked;
        act("list", [&](const std::string&) {
            auto all = core::open_documents("Invoice");
            if (unpaid) std::erase_if(all, [](const core::Document& d) { return d.status == "Paid"; });
            if (!all.empty()) picked = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
            return std::string();
        });
        return picked;
    }
    std::int64_t item() {
        auto all = core::items();
        if (all.empty()) throw core::Error("no items");
        return all[static_cast<size_t>(pick(static_cast<int>(all.size())))].id;
    }

    void one_action() {
        const core::SignedInUser me{user, "", "Accountant"};
        switch (pick(20)) {
            case 0:
            case 1:
            case 2:
                return act("income", [&](const std::string& tag) {
                    core::record_income(DAY, amount(1, 500), sales, cash, tag, std::nullopt, user);
                    return std::string();
                });
            case 3:
            case 4:
                return act("expense", [&](const std::string& tag) {
                    core::record_expense(DAY, amount(1, 200), expenses, cash, tag, std::nullopt, user);
                    return std::string();
                });
            case 5:
            case 6:
            case 7:
                return act("invoice", [&](const std::string& tag) {
                    double net = amount(10, 300);
                    // As the invoice screen does: the number is taken in the invoice's own scope.
                    auto id = core::tx([&] {
                        return core::create_invoice(DAY, customer(), net, sales, net * 0.18, "",
                                                    core::next_invoice_number(), tag, user);
                    });
                    return core::strf("%lld", static_cast<long long>(id));
                });
            case 8:
                return act("quote", [&](const std::string& tag) {
                    double net = amount(10, 300);
                    core::tx([&] { core::create_quote(DAY, customer(), net, net * 0.18, core::next_quote_number(), tag); });
                    return std::string();
                });
            case 9:
            case 10:
            case 11: {
                auto doc = some_invoice(true);
                if (!doc) return;
                const std::string id = core::strf("%lld", static_cast<long long>(doc->id));
                return act(
                    "pay",
                    [&](const std::string&) {
                        double owed = doc->total - doc->paid - doc->credited;
                        double part = owed > 100 && pick(2) ? std::floor(owed / 2) : owed;
                        core::pay_document(doc->id, part > 0 ? part : 100, cash, DAY, user);
                        return id;
                    },
                    id);
            }
            case 12: {
                auto doc = some_invoice(false);
                if (!doc) return;
                return act("credit", [&](const std::string& tag) {
                    core::create_credit_note(doc->id, DAY, 100, 18, tag, me);
                    return core::strf("%lld", static_cast<long long>(doc->id));
                });
            }
            case 13:
            case 14:
                return act("sale", [&](const std::string& tag) {
                    core::record_stock_move(item(), core::STOCK_SALE, 1 + pick(3), std::nullopt, tag, DAY);
                    return std::string();
                });
            case 15:
            case 16:
                return act("stockinvoice", [&](const std::string& tag) {
                    core::DocumentLine line;
                    line.item_id = item();
                    line.qty = 1 + pick(3);
                    line.unit_price = 1500;
                    auto id = core::tx([&] {
                        return core::create_itemised_invoice(DAY, customer(), {line}, "", core::next_invoice_number(),
                                                             tag, user);
                    });
                    return core::strf("%lld", static_cast<long long>(id));
                });
            case 17:
                // New stock now and then, so that the clerks keep competing for it.
                if (pick(3)) return;
                return act("restock", [&](const std::string& tag) {
                    core::record_stock_move(item(), core::STOCK_PURCHASE, 2 + pick(4), 900.0, tag, DAY);
                    return std::string();
                });
            case 18:
                if (months.empty()) return;
                {
                    const std::string month = months.front();
                    months.erase(months.begin());
                    return act(
                        "payroll",
                        [&](const std::string&) {
                            core::run_payroll(month, user);
                            return month;
                        },
                        month);
                }
            default:
                return act("signin", [&](const std::string&) {
                    core::log_audit(user, "Signed out");
                    core::mark_signed_in("");
                    return sign_in();
                });
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s INDEX USERNAME SECONDS SEED LOG\n", argv[0]);
        return 2;
    }
    const char* password = std::getenv("TAVELO_LOAD_PASSWORD");
    g_log = std::fopen(argv[5], "a");
    if (!g_log || !password) {
        std::fprintf(stderr, "cannot write %s, or TAVELO_LOAD_PASSWORD is not set\n", argv[5]);
        return 2;
    }
    Clerk clerk;
    clerk.index = std::atoi(argv[1]);
    clerk.user = argv[2];
    clerk.password = password;
    const int seconds = std::atoi(argv[3]);
    clerk.rng.seed(static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    // A month of its own, then the months that every clerk may try.
    clerk.months.push_back(core::strf("2025-%02d", clerk.index % 8 + 1));
    std::vector<std::string> shared = SHARED_MONTHS;
    std::shuffle(shared.begin(), shared.end(), clerk.rng);
    clerk.months.insert(clerk.months.end(), shared.begin(), shared.end());

    core::pin_clock(TODAY);
    log_line("start " + clerk.user);
    // The program's start: the books prepared (up to date already: nothing to write), then the sign-in.
    // Both are tried again until they work: a clerk that cannot start does nothing else.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        clerk.act("open", [&](const std::string&) {
            core::init_db();
            clerk.sales = core::account_by_code("4010")->id;
            clerk.cash = core::account_by_code("1000")->id;
            clerk.expenses = core::account_by_code("5300")->id;
            clerk.sign_in();
            started = true;
            return std::string();
        });
    }
    while (std::chrono::steady_clock::now() < deadline) clerk.one_action();
    clerk.act("signout", [&](const std::string&) {
        core::log_audit(clerk.user, "Signed out");
        core::mark_signed_in("");
        return std::string();
    });
    log_line("done");
    core::close_db();
    std::fclose(g_log);
    return 0;
}
