// Random books written twice: once as they should have been, once with random mistakes that are then
// corrected the way the program offers (a void with its reason, a voided document, a reversed payment,
// a credit or debit note, a refund, a renamed contact). Every figure a reader sees must then be the same
// in both books; only the void marks and the audit log tell them apart.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"
#include "tests/support/split_mix.h"

namespace {

using core::strf;
using testsupport::BookTest;
using testsupport::SplitMix64;

const core::SignedInUser CLERK{"clerk", "Clerk", "Accountant"};

double cents(std::int64_t c) { return static_cast<double>(c) / 100.0; }
double vat_of(double net) { return core::round2(net * 0.18); }

// ---------------------------------------------------------------------------------------------------
// The scenario: what happened, step by step, and which mistake (if any) was made on the way. Documents
// and contacts are named by their place in the scenario, since the two books number them differently.

enum class Kind { Income, Expense, Invoice, Bill, Pay, Stock };
enum class Mistake {
    None,
    WrongAmount,      // a manual entry posted with the wrong amount, voided, posted again
    WrongAccount,     // a manual entry posted to the wrong account, voided, posted again
    WrongCustomer,    // an invoice raised to the wrong customer, voided, raised again
    DuplicateBill,    // a bill entered twice, the copy voided
    WrongPayment,     // a payment of the wrong amount, reversed, paid again
    ReturnedSale,     // a sale to the wrong customer, fiscalised or not, taken back by a full credit note
    Overcharged,      // an invoice or bill for too much, corrected by a credit (debit) note
    OverchargedPaid,  // an invoice for too much paid in full, credited and the credit refunded
};

struct Step {
    Kind kind = Kind::Income;
    Mistake mistake = Mistake::None;
    std::string date;
    double amount = 0, vat = 0;    // net and VAT of a document; the amount of the rest
    double wrong = 0, wrong_vat = 0;  // the mistaken extra (or the mistaken amount of a manual entry)
    int contact = 0, other_contact = 0;
    int doc = -1;  // a payment's document, by its place among the documents
    const char* account = "4000";
    const char* wrong_account = "4010";
    const char* cash = "1010";
    const char* stock_kind = core::STOCK_PURCHASE;
    double qty = 0;
};

struct Scenario {
    std::vector<Step> steps;
    std::vector<std::string> wrong_names;  // contacts first saved under a wrong name, then renamed
};

const char* const CUSTOMERS[] = {"Nakato Grains", "Okello Millers", "Achieng Produce"};
const char* const SUPPLIERS[] = {"Kampala Agro Inputs", "Jinja Transporters"};
constexpr int N_CUSTOMERS = 3, N_SUPPLIERS = 2;

std::string date_in_quarter(SplitMix64& rng, int& last_day) {
    // Days only move forward, so that every step's date is on or after what it depends on.
    last_day = std::min<int>(last_day + static_cast<int>(rng.range(0, 3)), 72);
    int month = last_day < 31 ? 1 : last_day < 59 ? 2 : 3;
    int day = last_day < 31 ? last_day + 1 : last_day < 59 ? last_day - 30 : last_day - 58;
    return strf("2026-%02d-%02d", month, day);
}

Scenario make_scenario(std::uint64_t seed, int n_steps) {
    SplitMix64 rng{seed};
    Scenario s;
    for (int i = 0; i < N_CUSTOMERS + N_SUPPLIERS; ++i)
        s.wrong_names.push_back(rng.chance(30) ? strf("Wrong name %d", i) : std::string());

    struct Doc {
        bool invoice;
        double owed;
    };
    std::vector<Doc> docs;
    int day = 0;
    for (int i = 0; i < n_steps; ++i) {
        Step st;
        st.date = date_in_quarter(rng, day);
        st.cash = rng.chance(50) ? "1010" : "1020";
        const std::int64_t roll = rng.range(0, 99);
        std::vector<size_t> payable;
        for (size_t d = 0; d < docs.size(); ++d)
            if (docs[d].owed > 0.005) payable.push_back(d);

        if (roll < 15) {
            st.kind = Kind::Income;
            st.amount = cents(rng.range(1000000, 90000000));
            st.account = rng.chance(50) ? "4000" : "4020";
            st.wrong_account = "4200";
            if (rng.chance(35)) {
                st.mistake = rng.chance(50) ? Mistake::WrongAmount : Mistake::WrongAccount;
                st.wrong = core::round2(st.amount * 10);
            }
        } else if (roll < 30) {
            st.kind = Kind::Expense;
            st.amount = cents(rng.range(500000, 40000000));
            st.account = rng.chance(50) ? "5300" : "5600";
            st.wrong_account = "5900";
            if (rng.chance(35)) {
                st.mistake = rng.chance(50) ? Mistake::WrongAmount : Mistake::WrongAccount;
                st.wrong = core::round2(st.amount + 1000);
            }
        } else if (roll < 55) {
            st.kind = Kind::Invoice;
            st.contact = static_cast<int>(rng.range(0, N_CUSTOMERS - 1));
            st.other_contact = (st.contact + 1) % N_CUSTOMERS;
            st.amount = cents(rng.range(5000000, 200000000));
            st.vat = rng.chance(70) ? vat_of(st.amount) : 0;
            st.account = rng.chance(50) ? "4000" : "4010";
            const std::int64_t m = rng.range(0, 99);
            if (m < 12) st.mistake = Mistake::WrongCustomer;
            else if (m < 24) st.mistake = Mistake::ReturnedSale;
            else if (m < 36) st.mistake = Mistake::Overcharged;
            else if (m < 44) st.mistake = Mistake::OverchargedPaid;
            if (st.mistake == Mistake::Overcharged || st.mistake == Mistake::OverchargedPaid) {
                st.wrong = cents(rng.range(100000, 5000000));
                st.wrong_vat = st.vat != 0 ? vat_of(st.wrong) : 0;
            }
            // An invoice paid in full on the spot in the mistaken books is paid in full in the right ones.
            docs.push_back({true, st.mistake == Mistake::OverchargedPaid ? 0.0 : core::round2(st.amount + st.vat)});
        } else if (roll < 72) {
            st.kind = Kind::Bill;
            st.contact = N_CUSTOMERS + static_cast<int>(rng.range(0, N_SUPPLIERS - 1));
            st.amount = cents(rng.range(2000000, 100000000));
            st.vat = rng.chance(60) ? vat_of(st.amount) : 0;
            st.account = rng.chance(50) ? "5010" : "5020";
            const std::int64_t m = rng.range(0, 99);
            if (m < 15) st.mistake = Mistake::DuplicateBill;
            else if (m < 30) {
                st.mistake = Mistake::Overcharged;
                st.wrong = cents(rng.range(100000, 5000000));
                st.wrong_vat = st.vat != 0 ? vat_of(st.wrong) : 0;
            }
            docs.push_back({false, core::round2(st.amount + st.vat)});
        } else if (roll < 90 && !payable.empty()) {
            st.kind = Kind::Pay;
            size_t d = payable[static_cast<size_t>(rng.range(0, static_cast<std::int64_t>(payable.size()) - 1))];
            st.doc = static_cast<int>(d);
            st.amount = rng.chance(50) ? docs[d].owed : core::round2(docs[d].owed * rng.range(10, 90) / 100.0);
            if (st.amount <= 0) st.amount = docs[d].owed;
            docs[d].owed = core::round2(docs[d].owed - st.amount);
            if (rng.chance(30)) {
                st.mistake = Mistake::WrongPayment;
                st.wrong = core::round2(std::max(0.01, docs[d].owed + st.amount - 0.01 * rng.range(0, 100)));
            }
        } else {
            st.kind = Kind::Stock;
            st.stock_kind = rng.chance(60) ? core::STOCK_PURCHASE : core::STOCK_SALE;
            st.qty = static_cast<double>(rng.range(1, 40));
            st.amount = cents(rng.range(50000, 300000));
        }
        s.steps.push_back(st);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------------
// Writing one book of the scenario.

std::int64_t acc(const char* code) { return core::account_by_code(code)->id; }

struct Written {
    std::vector<std::int64_t> contacts, docs;
};

std::int64_t invoice(const Step& st, std::int64_t contact, double net, double vat) {
    return core::create_invoice(st.date, contact, net, acc(st.account), vat, "", "", "Sale", CLERK.username);
}
std::int64_t bill(const Step& st, std::int64_t contact, double net, double vat) {
    return core::create_bill(st.date, contact, net, acc(st.account), vat, "", "", "Purchase", CLERK.username);
}
std::int64_t manual(const Step& st, double amount, const char* account) {
    return st.kind == Kind::Income ? core::record_income(st.date, amount, acc(account), acc(st.cash), "Takings")
                                   : core::record_expense(st.date, amount, acc(account), acc(st.cash), "Costs");
}

void write_books(const Scenario& s, bool mistakes) {
    Written w;
    const char* kinds[] = {"Customer", "Customer", "Customer", "Supplier", "Supplier"};
    const char* const* names[] = {&CUSTOMERS[0], &CUSTOMERS[1], &CUSTOMERS[2], &SUPPLIERS[0], &SUPPLIERS[1]};
    for (int i = 0; i < N_CUSTOMERS + N_SUPPLIERS; ++i) {
        bool wrong = mistakes && !s.wrong_names[static_cast<size_t>(i)].empty();
        std::int64_t id = core::add_contact(wrong ? s.wrong_names[static_cast<size_t>(i)] : *names[i], kinds[i]);
        if (wrong) {
            for (core::Contact c : core::contacts(std::nullopt, false))
                if (c.id == id) {
                    c.name = *names[i];
                    core::update_contact(c, CLERK);
                }
        }
        w.contacts.push_back(id);
    }
    const std::int64_t item = core::add_item("Maize grain", "kg", 1200.0, 1500.0, 500.0);

    for (const Step& st : s.steps) {
        const bool m = mistakes && st.mistake != Mistake::None;
        switch (st.kind) {
            case Kind::Income:
            case Kind::Expense: {
                if (m) {
                    std::int64_t bad = st.mistake == Mistake::WrongAmount ? manual(st, st.wrong, st.account)
                                                                          : manual(st, st.amount, st.wrong_account);
                    core::void_entry(bad, "Typed wrong", CLERK);
                }
                manual(st, st.amount, st.account);
                break;
            }
            case Kind::Invoice: {
                const std::int64_t customer = w.contacts[static_cast<size_t>(st.contact)];
                if (m && st.mistake == Mistake::WrongCustomer) {
                    std::int64_t bad =
                        invoice(st, w.contacts[static_cast<size_t>(st.other_contact)], st.amount, st.vat);
                    core::void_document(bad, "Raised to the wrong customer", CLERK);
                }
                if (m && st.mistake == Mistake::ReturnedSale) {
                    std::int64_t bad =
                        invoice(st, w.contacts[static_cast<size_t>(st.other_contact)], st.amount, st.vat);
                    core::create_credit_note(bad, st.date, st.amount, st.vat, "Goods returned", CLERK);
                }
                if (m && (st.mistake == Mistake::Overcharged || st.mistake == Mistake::OverchargedPaid)) {
                    std::int64_t id = invoice(st, customer, core::round2(st.amount + st.wrong),
                                              core::round2(st.vat + st.wrong_vat));
                    if (st.mistake == Mistake::OverchargedPaid) {
                        core::pay_document(id, core::round2(st.amount + st.wrong + st.vat + st.wrong_vat),
                                           acc(st.cash), st.date, CLERK.username);
                        std::int64_t note =
                            core::create_credit_note(id, st.date, st.wrong, st.wrong_vat, "Price too high", CLERK);
                        core::refund_credit(note, core::round2(st.wrong + st.wrong_vat), acc(st.cash), st.date,
                                            CLERK);
                    } else {
                        core::create_credit_note(id, st.date, st.wrong, st.wrong_vat, "Price too high", CLERK);
                    }
                    w.docs.push_back(id);
                    break;
                }
                std::int64_t id = invoice(st, customer, st.amount, st.vat);
                if (!mistakes && st.mistake == Mistake::OverchargedPaid)
                    core::pay_document(id, core::round2(st.amount + st.vat), acc(st.cash), st.date, CLERK.username);
                w.docs.push_back(id);
                break;
            }
            case Kind::Bill: {
                const std::int64_t supplier = w.contacts[static_cast<size_t>(st.contact)];
                if (m && st.mistake == Mistake::Overcharged) {
                    std::int64_t id = bill(st, supplier, core::round2(st.amount + st.wrong),
                                           core::round2(st.vat + st.wrong_vat));
                    core::create_debit_note(id, st.date, st.wrong, st.wrong_vat, "Charged too much", CLERK);
                    w.docs.push_back(id);
                    break;
                }
                std::int64_t id = bill(st, supplier, st.amount, st.vat);
                if (m && st.mistake == Mistake::DuplicateBill) {
                    std::int64_t copy = bill(st, supplier, st.amount, st.vat);
                    core::void_document(copy, "Entered twice", CLERK);
                }
                w.docs.push_back(id);
                break;
            }
            case Kind::Pay: {
                const std::int64_t doc = w.docs[static_cast<size_t>(st.doc)];
                if (m) {
                    core::pay_document(doc, st.wrong, acc(st.cash), st.date, CLERK.username);
                    core::reverse_payment(core::document_payments(doc).back().journal_id, "Wrong amount", CLERK);
                }
                core::pay_document(doc, st.amount, acc(st.cash), st.date, CLERK.username);
                break;
            }
            case Kind::Stock:
                core::record_stock_move(item, st.stock_kind, st.qty, st.amount, "", st.date);
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// What a reader of the books sees, as one text: two books agree when their texts are equal.

std::string c2(double v) { return strf("%.2f", core::round2(v) + 0.0); }

std::string figures() {
    const char* from = "2026-01-01";
    const char* to = "2026-03-31";
    std::string out = "trial balance\n";
    core::TrialBalance tb = core::trial_balance();
    for (const auto& r : tb.rows) out += r.code + " " + c2(r.debit) + " " + c2(r.credit) + "\n";
    out += "totals " + c2(tb.total_debit) + " " + c2(tb.total_credit) + "\n";

    out += "income statement\n";
    core::IncomeStatement is = core::income_statement(from, to);
    for (const auto* lines : {&is.income, &is.expense})
        for (const auto& l : *lines) out += l.code + " " + c2(l.amount) + "\n";
    out += "net " + c2(is.net_profit) + "\n";

    out += "balance sheet\n";
    core::BalanceSheet bs = core::balance_sheet();
    for (const auto* lines : {&bs.assets, &bs.liabilities, &bs.equity})
        for (const auto& l : *lines) out += l.code + " " + l.name + " " + c2(l.amount) + "\n";
    out += "totals " + c2(bs.total_assets) + " " + c2(bs.total_liabilities) + " " + c2(bs.total_equity) + "\n";

    // An overpayment refunded is money that really went in and out again: the cash flow is compared
    // net for each counter-account.
    out += "cash flow\n";
    core::CashFlow cf = core::cash_flow(from, to);
    std::map<std::string, double> flows;
    for (const auto& l : cf.inflows) flows[l.name] += l.amount;
    for (const auto& l : cf.outflows) flows[l.name] -= l.amount;
    for (const auto& [name, amount] : flows)
        if (c2(amount) != "0.00") out += name + " " + c2(amount) + "\n";
    out += "net " + c2(cf.net) + " " + c2(cf.opening) + " " + c2(cf.closing) + "\n";

    // Document numbers differ between the books (a voided invoice keeps its number): rows without them.
    for (const char* doctype : {"Invoice", "Bill"}) {
        out += strf("ageing %s\n", doctype);
        core::AgeingReport ar = core::aged_documents(doctype);
        std::vector<std::string> rows;
        for (const auto& r : ar.rows)
            rows.push_back(r.name + " " + r.date + " " + std::to_string(r.days) + " " + c2(r.owed) + " " + r.bucket);
        std::sort(rows.begin(), rows.end());
        for (const auto& r : rows) out += r + "\n";
        out += c2(ar.buckets.current) + " " + c2(ar.buckets.d31_60) + " " + c2(ar.buckets.d61_90) + " " +
               c2(ar.buckets.d90p) + " " + c2(ar.total) + "\n";
    }

    out += "stock\n";
    core::StockValuation sv = core::stock_valuation();
    for (const auto& r : sv.rows) out += r.name + " " + c2(r.qty) + " " + c2(r.value) + "\n";
    out += "total " + c2(sv.total) + "\n";

    core::VatReturn vr = core::vat_return(from, to);
    out += "vat " + c2(vr.output_vat) + " " + c2(vr.input_vat) + " " + c2(vr.net_payable) + "\n";
    return out;
}

class CorrectionsProperty : public BookTest {
  protected:
    // The figures of the scenario's books, written into a book file of their own.
    std::string books_of(const Scenario& s, bool mistakes, const std::string& name) {
        core::close_db();
        setenv("TAVELO_FIN_DB", (dir() / name).c_str(), 1);
        core::init_db();
        write_books(s, mistakes);
        return figures();
    }
};

TEST_F(CorrectionsProperty, CorrectedMistakesLeaveTheFiguresOfBooksWithoutThem) {
    int mistakes_made = 0;
    std::map<Mistake, int> seen;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(strf("seed %llu", static_cast<unsigned long long>(seed)));
        Scenario s = make_scenario(seed, 45);
        for (const Step& st : s.steps) {
            if (st.mistake != Mistake::None) ++mistakes_made;
            ++seen[st.mistake];
        }
        std::string right = books_of(s, false, strf("right-%llu.db", static_cast<unsigned long long>(seed)));
        std::string corrected = books_of(s, true, strf("corrected-%llu.db", static_cast<unsigned long long>(seed)));
        ASSERT_EQ(corrected, right);
        // The corrections are there to be seen: every mistake left a voided entry or a note behind.
        EXPECT_GT(count("journal WHERE voided = 1") + count("documents WHERE doctype IN ('CreditNote', 'DebitNote')"),
                  0);
    }
    // The generator makes every kind of mistake, so no correction goes untried.
    EXPECT_GT(mistakes_made, 100);
    for (Mistake m : {Mistake::WrongAmount, Mistake::WrongAccount, Mistake::WrongCustomer, Mistake::DuplicateBill,
                      Mistake::WrongPayment, Mistake::ReturnedSale, Mistake::Overcharged, Mistake::OverchargedPaid})
        EXPECT_GT(seen[m], 2) << static_cast<int>(m);
}

}  // namespace
