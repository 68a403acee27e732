// Random books written through the engine's own operations, then checked against identities that
// every set of double-entry books must satisfy, against a model the generator keeps of its documents,
// and against hledger, an independent ledger program that reads the same entries as a plain journal.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"
#include "tests/support/both_ways.h"
#include "tests/support/split_mix.h"

namespace {

using core::strf;
using testsupport::BookTest;
using testsupport::SplitMix64;

// ---------------------------------------------------------------------------------------------------
// Small deterministic helpers, independent of the engine's own.

// Day numbers since 1970-01-01 for the proleptic Gregorian calendar.
long day_number(long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

long day_number(const std::string& iso) {
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(iso.c_str(), "%d-%u-%u", &y, &m, &d) != 3) ADD_FAILURE() << "not a date: " << iso;
    return day_number(y, m, d);
}

std::string date_text(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long y = static_cast<long>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    return strf("%04ld-%02u-%02u", y, m, d);
}

std::string day_after(const std::string& iso) {
    return date_text(day_number(iso) + 1);
}
std::string day_before(const std::string& iso) {
    return date_text(day_number(iso) - 1);
}

// Amounts are generated in whole cents and handed to the engine as the nearest double.
double money(std::int64_t cents) {
    return static_cast<double>(cents) / 100.0;
}

// A difference of a cent or more fails; float noise far below a cent does not.
constexpr double CENT = 0.005;

std::int64_t acct(const char* code) {
    return core::_required_account(code);
}

// ---------------------------------------------------------------------------------------------------
// The generator and what it remembers.

struct DocModel {
    std::int64_t id = 0;
    bool invoice = true;
    std::string number, contact, doc_date, due_date;
    std::int64_t total = 0;                                      // cents, VAT included
    std::vector<std::pair<std::string, std::int64_t>> payments;  // date, cents
    std::int64_t paid() const {
        std::int64_t p = 0;
        for (const auto& pay : payments) p += pay.second;
        return p;
    }
    std::int64_t owed() const { return total - paid(); }
    // Owed at the end of a day, counting only what was raised and paid up to then.
    std::int64_t owed_at(const std::string& day) const {
        if (doc_date > day) return 0;
        std::int64_t owed = total;
        for (const auto& [date, cents] : payments)
            if (date <= day) owed -= cents;
        return owed;
    }
};

struct Book {
    std::vector<DocModel> docs;
    std::string last_day;
    int entries = 0, voided = 0, sub_cent_entries = 0;
    std::vector<std::string> dates;                            // dates at which figures are checked
    std::vector<std::pair<std::string, std::string>> periods;  // ranges for activity and cash flow
};

const std::string FIRST_DAY = "2024-03-01";
const std::string LAST_DAY = "2026-03-15";  // the pinned today

class BookMaker {
  public:
    explicit BookMaker(std::uint64_t seed) : rng_{seed} {}

    Book make() {
        cash_ = {acct("1000"), acct("1010"), acct("1020")};
        income_ = {acct("4000"), acct("4010"), acct("4020"), acct("4100"), acct("4200")};
        expense_ = {acct("5000"), acct("5010"), acct("5020"), acct("5100"), acct("5200"),
                    acct("5300"), acct("5400"), acct("5500"), acct("5600"), acct("5900")};
        for (int i = 0; i < 4; ++i) customers_.push_back(contact(strf("Customer %d", i), "Customer"));
        for (int i = 0; i < 3; ++i) suppliers_.push_back(contact(strf("Supplier %d", i), "Supplier"));
        customers_.push_back(contact("Trader both ways", "Both"));
        suppliers_.push_back(customers_.back());

        core::record_opening_balance(cash_[0], money(cents(100'000, 900'000)), FIRST_DAY);
        core::record_opening_balance(cash_[1], money(cents(1'000'000, 9'000'000)), FIRST_DAY);
        book_.entries += 2;

        long day = day_number(FIRST_DAY);
        for (int step = 0; day <= day_number(LAST_DAY); ++step) {
            std::string d = date_text(day);
            if (step == 7 || step == 150)
                equipment_with_mills(d);
            else
                one_entry(d);
            book_.last_day = d;
            day += rng_.range(0, 4);
        }

        for (const char* d :
             {"2024-02-29", "2024-03-01", "2024-12-31", "2025-06-30", "2026-03-15", "2026-12-31"})
            book_.dates.emplace_back(d);
        for (int i = 0; i < 3; ++i) book_.dates.push_back(random_day());
        book_.dates.push_back(book_.last_day);

        std::string a = random_day(), b = random_day();
        if (b < a) std::swap(a, b);
        book_.periods = {{"", ""},
                         {"", "2024-12-31"},
                         {"2025-01-01", "2025-12-31"},
                         {"2025-03-01", "2025-03-31"},
                         {a, a},
                         {a, b},
                         {b, ""},
                         {"2024-03-01", "2024-03-01"},
                         {"2030-01-01", ""}};
        return book_;
    }

  private:
    std::int64_t contact(const std::string& name, const char* kind) {
        std::int64_t id = core::add_contact(name, kind);
        names_[id] = name;
        return id;
    }

    // Whole shillings in [lo, hi], with cents on about a third of them.
    std::int64_t cents(std::int64_t lo, std::int64_t hi) {
        std::int64_t c = rng_.range(lo, hi) * 100;
        if (rng_.chance(30)) c += rng_.range(1, 99);
        return c;
    }
    static std::int64_t vat_of(std::int64_t net) { return (net * 18 + 50) / 100; }

    std::string random_day() { return date_text(rng_.range(day_number(FIRST_DAY), day_number(LAST_DAY))); }

    void voidable(std::int64_t id) {
        voidable_.push_back(id);
        ++book_.entries;
    }

    // Lines in a random order: nothing may depend on it.
    std::int64_t manual(const std::string& d, std::vector<core::PostingLine> lines) {
        for (size_t i = lines.size(); i > 1; --i)
            std::swap(lines[i - 1],
                      lines[static_cast<size_t>(rng_.range(0, static_cast<std::int64_t>(i) - 1))]);
        return core::post_journal(d, "Manual entry", lines);
    }
    static core::PostingLine dr(std::int64_t account, std::int64_t c) { return {account, money(c), 0.0, ""}; }
    static core::PostingLine cr(std::int64_t account, std::int64_t c) { return {account, 0.0, money(c), ""}; }

    // Equipment bought on loan at a price with a tenth of a cent: an exactly balanced entry whose
    // amounts have three decimals. At most two per book, so no total can land on a half cent.
    void equipment_with_mills(const std::string& d) {
        double price = money(cents(1'000'000, 20'000'000)) + 0.001;
        core::post_journal(d, "Equipment on loan",
                           {{acct("1500"), price, 0.0, ""}, {acct("2500"), 0.0, price, ""}});
        ++book_.entries;
        ++book_.sub_cent_entries;
    }

    void one_entry(const std::string& today) {
        std::int64_t pick = rng_.range(0, 99);
        // Entries that stand alone are now and then written up late, dated some days back, so that the
        // order of the entries in the file is not the order of their dates. Documents and payments are
        // always dated the day they are recorded.
        const bool alone = pick < 44 || (pick >= 82 && pick < 95);
        std::string d =
            alone && rng_.chance(20)
                ? date_text(std::max(day_number(today) - rng_.range(1, 40), day_number(FIRST_DAY)))
                : today;
        size_t from = static_cast<size_t>(rng_.range(0, 2));
        std::int64_t c = cash_[from];
        if (pick < 16) {
            voidable(core::record_income(d, money(cents(5'000, 2'000'000)), rng_.pick(income_), c));
        } else if (pick < 32) {
            voidable(core::record_expense(d, money(cents(2'000, 1'500'000)), rng_.pick(expense_), c));
        } else if (pick < 38) {
            std::int64_t to = cash_[(from + static_cast<size_t>(rng_.range(1, 2))) % 3];
            voidable(core::record_transfer(d, money(cents(10'000, 3'000'000)), c, to));
        } else if (pick < 40) {
            voidable(core::record_capital(d, money(cents(500'000, 10'000'000)), c));
        } else if (pick < 42) {
            voidable(core::record_drawings(d, money(cents(50'000, 1'000'000)), c));
        } else if (pick < 44) {
            voidable(core::record_loan(d, money(cents(1'000'000, 20'000'000)), cash_[1]));
        } else if (pick < 56) {
            invoice(d);
        } else if (pick < 66) {
            bill(d);
        } else if (pick < 82) {
            if (!payment(d)) voidable(core::record_income(d, money(cents(5'000, 500'000)), income_[0], c));
        } else if (pick < 92) {
            manual_entry(d, c);
        } else if (pick < 95) {
            // Foreign-currency money in and out, converted at a rate with decimals.
            double usd = money(cents(10, 5'000));
            double rate = 3650.0 + static_cast<double>(rng_.range(0, 200)) + 0.25;
            if (rng_.chance(50))
                voidable(core::record_income(d, usd, rng_.pick(income_), c, "Export sale", std::nullopt, "",
                                             "USD", rate));
            else
                voidable(core::record_expense(d, usd, rng_.pick(expense_), c, "Imported parts", std::nullopt,
                                              "", "USD", rate));
        } else if (pick < 97) {
            quote(d);
        } else {
            void_one();
        }
    }

    void invoice(const std::string& d) {
        std::int64_t net = cents(10'000, 3'000'000);
        std::int64_t vat = rng_.chance(50) ? vat_of(net) : 0;
        static const std::vector<int> terms = {0, 14, 30, 30, 60};
        std::string due = rng_.chance(80) ? date_text(day_number(d) + rng_.pick(terms)) : "";
        std::string number = core::next_invoice_number();
        std::int64_t who = rng_.pick(customers_);
        std::int64_t id = core::create_invoice(d, who, money(net), rng_.pick(income_), money(vat), due,
                                               number, "Sale " + number);
        book_.docs.push_back({id, true, number, names_[who], d, due, net + vat, {}});
        ++book_.entries;
    }

    void bill(const std::string& d) {
        std::int64_t net = cents(5'000, 2'000'000);
        std::int64_t vat = rng_.chance(40) ? vat_of(net) : 0;
        std::string due = rng_.chance(70) ? date_text(day_number(d) + rng_.range(7, 45)) : "";
        std::string number = strf("B-%03d", ++bills_);
        std::int64_t who = rng_.pick(suppliers_);
        std::int64_t id = core::create_bill(d, who, money(net), rng_.pick(expense_), money(vat), due, number);
        book_.docs.push_back({id, false, number, names_[who], d, due, net + vat, {}});
        ++book_.entries;
    }

    // A quotation, mostly accepted: the invoice made from it is dated the day of conversion.
    void quote(const std::string& d) {
        std::int64_t net = cents(10'000, 1'000'000);
        std::int64_t vat = rng_.chance(50) ? vat_of(net) : 0;
        std::int64_t who = rng_.pick(customers_);
        std::int64_t q =
            core::create_quote(d, who, money(net), money(vat), strf("Q-%03d", ++quotes_), "Quoted");
        if (!rng_.chance(70)) return;
        core::pin_clock(d);
        std::int64_t id = core::convert_quote(q, rng_.pick(income_));
        core::pin_clock(testsupport::PINNED_NOW);
        std::string number = (*core::q1("SELECT number FROM documents WHERE id = ?", {id}))[0].str();
        book_.docs.push_back({id, true, number, names_[who], d, "", net + vat, {}});
        ++book_.entries;
    }

    bool payment(const std::string& d) {
        std::vector<DocModel*> open;
        for (DocModel& doc : book_.docs)
            if (doc.owed() > 0) open.push_back(&doc);
        if (open.empty()) return false;
        DocModel& doc = *rng_.pick(open);
        std::int64_t owed = doc.owed();
        std::int64_t amount = owed < 2 || rng_.chance(55) ? owed : rng_.range(1, owed - 1);
        double paid =
            core::pay_document(doc.id, money(amount), cash_[static_cast<size_t>(rng_.range(0, 2))], d);
        doc.payments.emplace_back(d, amount);
        EXPECT_EQ(paid, money(doc.paid())) << doc.number << strf(" %.17g %.17g", paid, money(doc.paid()));
        ++book_.entries;
        return true;
    }

    // Multi-line entries as an owner or accountant would post them by hand. Where one touches cash,
    // every other line is on the other side of the cash movement.
    void manual_entry(const std::string& d, std::int64_t c) {
        std::int64_t a = cents(10'000, 2'000'000), b = cents(10'000, 800'000);
        switch (rng_.range(0, 8)) {
            case 0:  // cash sale with VAT
                voidable(manual(
                    d, {dr(c, a + vat_of(a)), cr(rng_.pick(income_), a), cr(acct("2100"), vat_of(a))}));
                break;
            case 1:  // one payment for two kinds of expense, with input VAT
                voidable(manual(d, {dr(rng_.pick(expense_), a), dr(rng_.pick(expense_), b),
                                    dr(acct("2100"), vat_of(a)), cr(c, a + b + vat_of(a))}));
                break;
            case 2:  // takings banked partly in cash, partly on mobile money
                voidable(manual(d, {dr(cash_[0], a), dr(cash_[2], b), cr(rng_.pick(income_), a + b)}));
                break;
            case 3:  // wages accrued, with PAYE withheld
                voidable(manual(d, {dr(acct("5100"), a + b), cr(acct("2300"), a), cr(acct("2200"), b)}));
                break;
            case 4:  // wages and PAYE paid from the bank
                voidable(manual(d, {dr(acct("2300"), a), dr(acct("2200"), b), cr(cash_[1], a + b)}));
                break;
            case 5:  // depreciation
                voidable(manual(d, {dr(acct("5800"), b), cr(acct("1500"), b)}));
                break;
            case 6:  // loan instalment: principal and interest
                voidable(manual(d, {dr(acct("2500"), a), dr(acct("5700"), b), cr(cash_[1], a + b)}));
                break;
            case 7: {  // part of the year's result moved to retained earnings
                std::int64_t small = std::min(a, b) / 2;
                voidable(
                    manual(d, {dr(acct("4000"), a), cr(acct("5900"), small), cr(acct("3100"), a - small)}));
                break;
            }
            default: {  // cash in with a bank withdrawal in the same entry: cash on both sides
                std::int64_t out = std::min(a, b) / 2;
                voidable(manual(d, {dr(cash_[0], a), cr(cash_[1], out), cr(acct("4200"), a - out)}));
                break;
            }
        }
    }

    void void_one() {
        std::vector<std::int64_t> live;
        for (std::int64_t id : voidable_)
            if (!voided_.count(id)) live.push_back(id);
        if (live.empty()) return;
        std::int64_t id = rng_.pick(live);
        core::void_journal(id);
        voided_.insert(id);
        ++book_.voided;
    }

    SplitMix64 rng_;
    Book book_;
    std::vector<std::int64_t> cash_, income_, expense_, customers_, suppliers_, voidable_;
    std::set<std::int64_t> voided_;
    std::map<std::int64_t, std::string> names_;
    int bills_ = 0, quotes_ = 0;
};

// ---------------------------------------------------------------------------------------------------

class BooksAgree : public BookTest, public ::testing::WithParamInterface<std::uint64_t> {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        if (HasFatalFailure()) return;
        // Every operation still commits as it always does; the books just are not flushed to the disk
        // at each commit, which would make writing a few hundred entries take many seconds.
        if (core::on_server())
            core::ex("SET synchronous_commit = off");
        else
            core::q("PRAGMA synchronous = OFF");
        book_ = BookMaker(GetParam()).make();
    }

    static double cash_at(const std::string& as_of) {
        core::Sum s;
        for (const char* code : {"1000", "1010", "1020"}) s += core::account_balance(acct(code), as_of);
        return s.value();
    }

    Book book_;
};

TEST_P(BooksAgree, GeneratedBooksAreBigEnough) {
    // Guards the other tests against a generator that quietly writes next to nothing.
    EXPECT_GT(book_.entries, 250);
    EXPECT_GT(book_.voided, 3);
    EXPECT_GT(book_.docs.size(), 60u);
    EXPECT_GE(book_.last_day, "2026-03-01");
    int part = 0, paid = 0, open = 0;
    for (const DocModel& d : book_.docs) (d.owed() == 0 ? paid : d.paid() > 0 ? part : open)++;
    EXPECT_GT(part, 2);
    EXPECT_GT(paid, 10);
    EXPECT_GT(open, 5);
}

TEST_P(BooksAgree, TrialBalanceAndBalanceSheetBalanceAtEveryDate) {
    for (const std::string& d : book_.dates) {
        SCOPED_TRACE(d);
        core::TrialBalance tb = core::trial_balance(d);
        EXPECT_EQ(tb.total_debit, tb.total_credit);
        if (d >= FIRST_DAY) {
            EXPECT_GT(tb.total_debit, 0);
        }

        core::BalanceSheet bs = core::balance_sheet(d);
        EXPECT_TRUE(bs.balances);
        EXPECT_NEAR(bs.total_assets, core::round2(bs.total_liabilities + bs.total_equity), CENT);
    }
    core::TrialBalance all = core::trial_balance();
    EXPECT_EQ(all.total_debit, all.total_credit);
}

TEST_P(BooksAgree, CashFlowRunsFromOpeningToClosingCash) {
    // No generated entry settles partly in cash and partly on credit, so the direct cash flow must
    // account for every shilling that moved through the cash accounts.
    for (const auto& [from, to] : book_.periods) {
        SCOPED_TRACE(from + " .. " + to);
        core::CashFlow cf = core::cash_flow(from, to);
        EXPECT_NEAR(cf.closing, core::round2(cf.opening + cf.net), CENT);
        EXPECT_NEAR(cf.opening, from.empty() ? 0.0 : core::round2(cash_at(day_before(from))), CENT);
        EXPECT_NEAR(cf.closing, core::round2(cash_at(to)), CENT);
        core::Sum in, out;
        for (const auto& l : cf.inflows) {
            EXPECT_GE(l.amount, 0) << l.name;
            in += l.amount;
        }
        for (const auto& l : cf.outflows) {
            EXPECT_GE(l.amount, 0) << l.name;
            out += l.amount;
        }
        EXPECT_NEAR(cf.net, core::round2(in.value() - out.value()), CENT);
    }
    core::CashFlow all = core::cash_flow("", "");
    EXPECT_GT(all.inflows.size(), 5u);
    EXPECT_GT(all.outflows.size(), 5u);
}

TEST_P(BooksAgree, DocumentsAgreeWithControlAccountsAndAgeing) {
    // Only invoices, bills and their payments touch 1100 and 2000, so those balances are what the
    // documents say is owed, at any date.
    for (const std::string& d : book_.dates) {
        SCOPED_TRACE(d);
        std::int64_t receivable = 0, payable = 0;
        for (const DocModel& doc : book_.docs) (doc.invoice ? receivable : payable) += doc.owed_at(d);
        EXPECT_NEAR(core::account_balance(acct("1100"), d), money(receivable), CENT);
        EXPECT_NEAR(core::account_balance(acct("2000"), d), money(payable), CENT);
    }

    for (const char* doctype : {"Invoice", "Bill"}) {
        SCOPED_TRACE(doctype);
        bool invoice = std::string(doctype) == "Invoice";
        std::map<std::int64_t, const DocModel*> model;
        std::map<std::string, const DocModel*> by_number;
        for (const DocModel& doc : book_.docs)
            if (doc.invoice == invoice) {
                model[doc.id] = &doc;
                by_number[doc.number] = &doc;
            }

        // The stored documents: amounts and status follow the payments made.
        std::vector<core::Document> listed = core::open_documents(doctype);
        ASSERT_EQ(listed.size(), model.size());
        core::Sum owed_listed;
        for (const core::Document& doc : listed) {
            ASSERT_TRUE(model.count(doc.id)) << doc.number;
            const DocModel& m = *model[doc.id];
            EXPECT_EQ(doc.total, money(m.total))
                << m.number << strf(" %.17g %.17g", doc.total, money(m.total));
            EXPECT_EQ(doc.paid, money(m.paid())) << m.number;
            EXPECT_EQ(doc.status, m.owed() == 0 ? "Paid" : m.paid() > 0 ? "Part" : "Open") << m.number;
            double owed = core::round2(doc.total - doc.paid);
            if (doc.status != "Paid" && doc.status != "Converted" && doc.status != "Void" && owed > 0.005)
                owed_listed += owed;
        }
        EXPECT_NEAR(core::account_balance(acct(invoice ? "1100" : "2000")), owed_listed.value(), CENT);

        // Ageing, with the days counted here by a calendar of our own.
        for (const char* as_of : {"2024-06-30", "2025-09-30", "2026-03-15", "", "2027-01-01"}) {
            SCOPED_TRACE(as_of);
            std::string day = *as_of ? as_of : LAST_DAY;
            std::map<std::string, std::int64_t> buckets;
            std::int64_t total = 0;
            size_t rows = 0;
            for (const auto& [id, m] : model) {
                if (m->owed() <= 0) continue;
                long days = day_number(day) - day_number(m->due_date.empty() ? m->doc_date : m->due_date);
                buckets[days <= 30   ? "current"
                        : days <= 60 ? "d31_60"
                        : days <= 90 ? "d61_90"
                                     : "d90p"] += m->owed();
                total += m->owed();
                ++rows;
            }
            core::AgeingReport report = core::aged_documents(doctype, as_of);
            EXPECT_EQ(report.total, money(total));
            EXPECT_EQ(report.buckets.current, money(buckets["current"]));
            EXPECT_EQ(report.buckets.d31_60, money(buckets["d31_60"]));
            EXPECT_EQ(report.buckets.d61_90, money(buckets["d61_90"]));
            EXPECT_EQ(report.buckets.d90p, money(buckets["d90p"]));
            EXPECT_NEAR(
                report.total,
                report.buckets.current + report.buckets.d31_60 + report.buckets.d61_90 + report.buckets.d90p,
                CENT);
            EXPECT_NEAR(report.total, owed_listed.value(), CENT);
            ASSERT_EQ(report.rows.size(), rows);
            for (size_t i = 0; i < report.rows.size(); ++i) {
                const core::AgedRow& row = report.rows[i];
                ASSERT_TRUE(by_number.count(row.number)) << row.number;
                const DocModel& m = *by_number[row.number];
                long days = day_number(day) - day_number(m.due_date.empty() ? m.doc_date : m.due_date);
                EXPECT_EQ(row.days, std::max(days, 0L)) << row.number;
                EXPECT_EQ(row.owed, money(m.owed())) << row.number;
                EXPECT_EQ(row.name, m.contact) << row.number;
                EXPECT_EQ(row.date, m.doc_date) << row.number;
                if (i > 0) {
                    EXPECT_GE(report.rows[i - 1].days, row.days);
                }
            }
        }
    }
}

TEST_P(BooksAgree, GroupedScanMatchesPerAccountActivity) {
    // Exact equality: both sides are compensated sums of the same stored amounts, which come out at
    // the double nearest the exact total whatever order the lines are read in. Any difference, even
    // in the last bit, means the two scans did not read the same lines.
    for (const auto& [from, to] : book_.periods) {
        SCOPED_TRACE(from + " .. " + to);
        auto grouped = core::_activity_by_account(from, to);
        size_t active = 0;
        for (const core::Account& a : core::accounts(false)) {
            core::Activity one = core::account_activity(a.id, from, to);
            auto it = grouped.find(a.id);
            core::Activity many = it == grouped.end() ? core::Activity{} : it->second;
            EXPECT_EQ(many.debit, one.debit) << a.code;
            EXPECT_EQ(many.credit, one.credit) << a.code;
            if (it != grouped.end()) ++active;
        }
        EXPECT_EQ(active, grouped.size()) << "activity on accounts outside the chart";
    }
    EXPECT_GT(core::_activity_by_account("", "").size(), 20u);
}

TEST_P(BooksAgree, MonthlyBalancesGiveWhatTheLinesGive) {
    // Some of the income and expense lines belong to an enterprise, so that the monthly balances carry
    // enterprises too.
    const core::SignedInUser admin{"admin", "Administrator", "Admin"};
    std::int64_t maize = core::add_enterprise("Maize", "Crop", "kg", admin);
    std::vector<std::int64_t> tagged;
    for (const core::Row& r : core::q("SELECT id FROM journal WHERE voided = 0 AND id % 5 = 0")) tagged.push_back(r[0].i64());
    core::tag_entries(tagged, maize, admin);
    // Periods that start and end inside months, at their edges, over a year's turn, and open at either end.
    auto periods = book_.periods;
    periods.insert(periods.end(), {{"2024-03-16", "2025-02-14"},
                                   {"2025-02-01", "2025-02-28"},
                                   {"2024-12-31", "2025-01-01"},
                                   {"", "2025-07-09"},
                                   {"2025-07-10", ""},
                                   {"2024-02-29", "2024-03-31"}});
    const std::int64_t bank = acct("1010");
    for (const auto& [from, to] : periods)
        testsupport::expect_both_ways(from + " .. " + to,
                                      [&, from = from, to = to] { return testsupport::period_figures(from, to, bank); });
    for (const std::string& d : book_.dates)
        testsupport::expect_both_ways("at " + d, [&] { return testsupport::date_figures(d); });
    testsupport::expect_both_ways("dashboard", [] {
        testsupport::Figures f;
        core::DashboardFigures d = core::dashboard();
        for (double x : {d.cash, d.income, d.expense, d.profit, d.receivable, d.payable}) f.add("dashboard", x);
        for (const auto& r : core::financial_ratios("2025-01-01", "2025-12-31")) f.items.push_back(r.name + " " + r.value);
        return f;
    });
    EXPECT_EQ(core::_check_monthly_balances(true), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------
// hledger

using testsupport::Command;
using testsupport::run;

// The shortest decimal text that reads back to exactly this double: two decimals for the usual
// amount, more when the amount carries them.
std::string exact_decimal(double x) {
    for (int places = 2; places <= 20; ++places) {
        std::string s = strf("%.*f", places, x);
        if (std::strtod(s.c_str(), nullptr) == x) return s;
    }
    return strf("%.30f", x);
}

// Every entry that counts (not voided) as one hledger transaction, debits positive, credits
// negative. Returns the number of amounts that needed more than two decimals.
int write_journal(const std::filesystem::path& file) {
    std::ofstream out(file);
    std::int64_t current = -1;
    int sub_cent = 0;
    for (const core::Row& r :
         core::q("SELECT j.id, j.entry_date, j.source, a.code, l.debit, l.credit FROM journal j "
                 "JOIN journal_lines l ON l.journal_id = j.id "
                 "JOIN accounts a ON a.id = l.account_id "
                 "WHERE j.voided = 0 ORDER BY j.id, l.id")) {
        std::int64_t id = r[0].i64();
        if (id != current) {
            out << "\n" << r[1].str() << " " << r[2].str() << " #" << id << "\n";
            current = id;
        }
        // A line with both sides filled becomes two postings, so that nothing is netted in binary.
        double debit = r[4].num(), credit = r[5].num();
        std::vector<double> amounts;
        if (debit != 0 || credit == 0) amounts.push_back(debit);
        if (credit != 0) amounts.push_back(-credit);
        for (double amount : amounts) {
            std::string text = exact_decimal(amount);
            if (text.size() - text.find('.') - 1 > 2) ++sub_cent;
            out << "    " << r[3].str() << "  " << text << "\n";
        }
    }
    return sub_cent;
}

// Account code to balance (debits minus credits), as hledger reports it.
std::map<std::string, double> hledger_balances(const std::filesystem::path& file, const std::string& end) {
    std::string cmd = "hledger -f '" + file.string() + "' balance --flat --no-total -O csv";
    if (!end.empty()) cmd += " -e " + end;
    Command r = run(cmd);
    EXPECT_EQ(r.status, 0) << cmd << "\n" << r.output;
    std::map<std::string, double> out;
    size_t pos = r.output.find('\n');  // past the heading
    while (pos != std::string::npos && pos + 1 < r.output.size()) {
        size_t end_of_line = r.output.find('\n', pos + 1);
        std::string line = r.output.substr(pos + 1, end_of_line - pos - 1);
        pos = end_of_line;
        if (line.empty()) continue;
        size_t sep = line.find("\",\"");
        EXPECT_TRUE(line.size() > 4 && line.front() == '"' && sep != std::string::npos) << line;
        if (sep == std::string::npos) continue;
        std::string account = line.substr(1, sep - 1);
        std::string amount = line.substr(sep + 3, line.rfind('"') - sep - 3);
        char* stop = nullptr;
        out[account] = std::strtod(amount.c_str(), &stop);
        EXPECT_EQ(*stop, '\0') << line;
    }
    return out;
}

TEST_P(BooksAgree, BalancesAgreeWithHledger) {
    Command version = run("hledger --version");
    ASSERT_EQ(version.status, 0)
        << "hledger is needed for this test and is not installed (scripts/deps.sh installs it): "
        << version.output;

    std::filesystem::path file = dir() / "books.journal";
    int sub_cent = write_journal(file);
    // The books carry a few amounts with a tenth of a cent, so the exact writing is exercised.
    EXPECT_EQ(sub_cent, 2 * book_.sub_cent_entries);

    std::map<std::string, std::string> type_of;
    for (const core::Account& a : core::accounts(false)) type_of[a.code] = a.type;

    // hledger's end date is exclusive: the day after as_of takes in everything up to as_of.
    const std::string& random_day = book_.dates[6];
    std::vector<std::string> as_of = {"", FIRST_DAY, "2024-12-31", random_day, book_.last_day};
    for (const std::string& d : as_of) {
        SCOPED_TRACE("as of " + (d.empty() ? std::string("the end") : d));
        std::map<std::string, double> theirs = hledger_balances(file, d.empty() ? "" : day_after(d));
        EXPECT_GT(theirs.size(), d == FIRST_DAY ? 2u : 15u);
        for (const auto& entry : theirs)
            EXPECT_TRUE(type_of.count(entry.first))
                << "hledger reports an account outside the chart: " << entry.first;

        std::map<std::string, double> tb;
        for (const core::TrialBalanceRow& row : core::trial_balance(d).rows)
            tb[row.code] = row.debit - row.credit;

        for (const core::Account& a : core::accounts(false)) {
            double expected = theirs.count(a.code) ? theirs[a.code] : 0.0;
            double balance = core::account_balance(a.id, d);
            double ours = core::is_normal_debit(a.type) ? balance : -balance;
            EXPECT_NEAR(ours, expected, CENT) << a.code;
            EXPECT_NEAR(tb.count(a.code) ? tb[a.code] : 0.0, expected, CENT) << a.code;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BooksAgree, ::testing::Values(0x5eed0001ULL, 0xb00c5ULL, 20260315ULL),
                         [](const ::testing::TestParamInfo<std::uint64_t>& seed) {
                             return strf("seed_%llu", static_cast<unsigned long long>(seed.param));
                         });

}  // namespace
