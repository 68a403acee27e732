/*
 * Works out what a period owes in tax from the books, and keeps the register of taxes. vat_return
 * totals the VAT account's lines by one of three paths, income tax comes from the income
 * statement, and PAYE comes from fixed bands. PeriodFigures holds the VAT return, income statement
 * and payroll total, so applicable_taxes reads each of them once however many register taxes use
 * it. Rates come from settings or from the register, and each amount is rounded to 2 decimals.
 */
#include "core/tax.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/chart.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/ledger.h"
#include "core/monthly.h"
#include "core/numbers.h"
#include "core/statements.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// A rate setting as a number: its default when absent, a clear failure when it holds something else.
double rate_setting(const char* key, double default_rate) {
    // An absent setting gives the default. Text that parse_number rejects fails loudly rather than
    // quietly becoming 0 or the default.
    auto stored = get_setting(key);
    if (!stored) return default_rate;
    auto rate = parse_number(*stored);
    if (!rate) throw Error(strf("The setting %s is not a number: \"%s\"", key, stored->c_str()));
    return *rate;
}

void check_rate(double rate) {
    // Rejects NaN and infinities; any finite rate passes, negative ones included.
    if (!std::isfinite(rate)) throw Error("The rate must be a number.");
}

Tax to_tax(const Row& r) {
    return {r["id"].i64(), r["name"].str(), r["rate"].num(), r["basis"].str(), r["authority"].str(),
            static_cast<int>(r["active"].i64())};
}

// Figures that several taxes of one computation share, each read from the books at most once per call.
class PeriodFigures {
public:
    // require_period checks the bounds first; each figure is then computed only on its first use
    // and kept for later calls.
    PeriodFigures(std::string_view date_from, std::string_view date_to) : from_(date_from), to_(date_to) {
        require_period(from_, to_);
    }
    const VatReturn& vat() {
        if (!vat_) vat_ = vat_return(from_, to_);
        return *vat_;
    }
    const IncomeStatement& income() {
        if (!income_) income_ = income_statement(from_, to_);
        return *income_;
    }
    double payroll_gross() {
        if (!payroll_) {
            // Months compared as text; an empty bound is not applied, as for every other basis.
            Params params;
            std::string range;
            if (!from_.empty()) {
                range += " AND period >= ?";
                params.emplace_back(from_.substr(0, 7));
            }
            if (!to_.empty()) {
                range += " AND period <= ?";
                params.emplace_back(to_.substr(0, 7));
            }
            // Payroll periods are compared with the first seven characters of each bound, its
            // month, so a bound in mid-month still takes in that whole month.
            payroll_ = _amt("SELECT sum(gross) FROM payroll WHERE 1 = 1" + range, params);
        }
        return *payroll_;
    }
    double amount(const Tax& t) {
        const std::string& b = t.basis;
        // VAT-net ignores the tax's rate: it is the period's net VAT payable, or 0 when input VAT
        // exceeds output. Profit is floored at 0 before the rate is applied, but Sales is not.
        // Fixed takes the rate as the amount itself, so a rate of 100000 gives 100000.00.
        if (b == "VAT-net") return std::max(0.0, vat().net_payable);
        if (b == "Profit") return round2(std::max(0.0, income().net_profit) * t.rate);
        if (b == "Sales") return round2(income().total_income * t.rate);
        if (b == "Payroll") return round2(payroll_gross() * t.rate);
        if (b == "Fixed") return round2(t.rate);
        return 0;  // Manual, or a basis this version does not know
    }

private:
    std::string from_, to_;
    std::optional<VatReturn> vat_;
    std::optional<IncomeStatement> income_;
    std::optional<double> payroll_;
};

}  // namespace

double vat_rate() { return rate_setting("vat_rate", DEFAULT_VAT_RATE); }

double standard_vat_rate() {
    auto row =
        q1("SELECT rate FROM taxes WHERE basis = ? AND active = 1 ORDER BY id LIMIT 1", {TAX_BASES[0]});
    return row ? (*row)[0].num() : 0.0;
}

std::int64_t record_vat_payment(std::string_view entry_date, double amount, std::int64_t from_account_id,
                                std::string_view created_by) {
    // Debits VAT (2100) and credits the paying account. The source "VAT Payment" is what
    // vat_return leaves out, so remitting VAT never counts as input VAT.
    std::int64_t vat = _required_account("2100");
    return post_journal(entry_date, "VAT payment to URA",
                        {{vat, amount, 0.0, "VAT remitted"}, {from_account_id, 0.0, amount, "VAT remitted"}}, "",
                        "VAT Payment", std::nullopt, created_by);
}

VatReturn vat_return(std::string_view date_from, std::string_view date_to) {
    std::int64_t vat = _required_account("2100");
    Params params;
    // Builds the VAT account's lines for the period, without VAT payments, and fills params with
    // them; each path calls it at most once.
    auto lines_sql = [&] {
        return "SELECT l.debit, l.credit, COALESCE(j.source, '')" + _account_lines_sql(vat, date_from, date_to, params) +
               " AND COALESCE(j.source, '') <> 'VAT Payment'";
    };
    Sum debits, credits;
    if (_monthly_balances_used()) {
        // A credit note takes its VAT off the output VAT of the sale it corrects, a debit note off the input
        // VAT of the purchase: neither is VAT paid or charged of its own. Payments of VAT are neither.
        Split plain, notes;
        for (const auto& [key, s] : _period_sums(date_from, date_to, vat))
            if (key.kind == EntryKind::plain) plain.add(s);
            else if (key.kind == EntryKind::note) notes.add(s);
        Activity p = plain.activity(), n = notes.activity();
        debits += p.debit;
        // Note activity is subtracted crosswise: a note's credit lowers input VAT (debits) and its
        // debit lowers output VAT (credits). Kinds other than plain and note add nothing.
        debits += -n.credit;
        credits += p.credit;
        credits += -n.debit;
    } else if (on_server()) {
        // The server adds the lines itself, notes apart (cents as integers, as the reports' passes do),
        // rather than sending them one by one.
        std::string sql = lines_sql();
        // Keeps lines_sql only from its FROM clause on, so the grouped query selects its own
        // columns over the same lines with the same params.
        std::string lines = sql.substr(sql.find(" FROM "));
        auto cents = [](const char* x) {
            // Each side comes back as whole cents summed as integers, plus the sum of what each
            // line held beyond its rounded cents; a line of 10.004, for example, adds 1000 cents
            // and 0.004.
            return strf("sum(round(%s * 100)::bigint)::bigint, sum(%s - round(%s * 100) / 100)", x, x, x);
        };
        each(std::string("SELECT COALESCE(j.source, '') IN ('CreditNote', 'DebitNote'), ") + cents("l.debit") + ", " +
                 cents("l.credit") + lines + " GROUP BY 1",
             params, [&](const Cursor& c) {
                 // Column 0 is true for the credit and debit note group. Its sums are negated and
                 // swapped, the same crosswise rule the other paths apply.
                 double sign = c.i64(0) ? -1.0 : 1.0;
                 Sum& to_debits = c.i64(0) ? credits : debits;
                 Sum& to_credits = c.i64(0) ? debits : credits;
                 to_debits += sign * static_cast<double>(c.i64(1)) / 100;
                 to_debits += sign * c.num(2);
                 to_credits += sign * static_cast<double>(c.i64(3)) / 100;
                 to_credits += sign * c.num(4);
             });
    } else {
        each(lines_sql(), params, [&](const Cursor& c) {
            // A credit note takes its VAT off the output VAT of the sale it corrects, a debit note off the input
            // VAT of the purchase: neither is VAT paid or charged of its own.
            std::string_view source = c.text(2);
            if (source == "CreditNote" || source == "DebitNote") {
                credits += -c.num(0);
                debits += -c.num(1);
            } else {
                debits += c.num(0);
                credits += c.num(1);
            }
        });
    }
    VatReturn r;
    // Output VAT is what the account was credited and input VAT what it was debited. Both are
    // rounded before net is taken, so net equals the difference of the two figures shown.
    r.output_vat = round2(credits.value());
    r.input_vat = round2(debits.value());
    r.net_payable = round2(r.output_vat - r.input_vat);
    return r;
}

IncomeTaxEstimate income_tax_estimate(std::string_view date_from, std::string_view date_to,
                                      std::optional<double> rate) {
    IncomeTaxEstimate e;
    // A rate that is given, even 0, overrides the income_tax_rate setting. A loss gives a tax of 0
    // but keeps net_profit negative.
    e.rate = rate ? *rate : rate_setting("income_tax_rate", DEFAULT_INCOME_TAX_RATE);
    e.net_profit = income_statement(date_from, date_to).net_profit;
    e.tax = round2(std::max(0.0, e.net_profit) * e.rate);
    return e;
}

double wht_amount(double gross, std::optional<double> rate) {
    // gross times the given rate or the wht_rate setting, with no floor.
    double r = rate ? *rate : rate_setting("wht_rate", DEFAULT_WHT_RATE);
    return round2(gross * r);
}

TaxSummary tax_summary(std::string_view date_from, std::string_view date_to) {
    TaxSummary s;
    s.vat = vat_return(date_from, date_to);
    s.income_tax = income_tax_estimate(date_from, date_to);
    // A VAT refund position (net below 0) counts as 0 rather than reducing the income tax.
    s.total_indicative = round2(std::max(0.0, s.vat.net_payable) + s.income_tax.tax);
    return s;
}

std::vector<Tax> list_taxes(bool active_only) {
    std::vector<Tax> out;
    for (const Row& r : q(std::string("SELECT * FROM taxes") + (active_only ? " WHERE active = 1" : "") +
                          " ORDER BY id"))
        out.push_back(to_tax(r));
    return out;
}

std::int64_t add_tax(std::string_view name, double rate, std::string_view basis, std::string_view authority) {
    // The basis must match one of TAX_BASES exactly, case included. Name and authority are stored
    // trimmed, and a new tax always starts active.
    if (std::find(TAX_BASES.begin(), TAX_BASES.end(), basis) == TAX_BASES.end()) throw Error("Unknown basis");
    check_rate(rate);
    return ex("INSERT INTO taxes(name, rate, basis, authority, active) VALUES(?, ?, ?, ?, 1)",
              {trim(name), rate, basis, trim(authority)});
}

void update_tax(std::int64_t tax_id, std::string_view name, double rate, std::string_view basis,
                std::string_view authority, bool active) {
    check_rate(rate);
    ex("UPDATE taxes SET name = ?, rate = ?, basis = ?, authority = ?, active = ? WHERE id = ?",
       {trim(name), rate, basis, trim(authority), active ? 1 : 0, tax_id});
}

void delete_tax(std::int64_t tax_id) { ex("DELETE FROM taxes WHERE id = ?", {tax_id}); }

double compute_one_tax(const Tax& tax, std::string_view date_from, std::string_view date_to) {
    // Makes a fresh PeriodFigures on each call, so nothing carries over between calls.
    return PeriodFigures(date_from, date_to).amount(tax);
}

std::vector<ApplicableTax> applicable_taxes(std::string_view date_from, std::string_view date_to) {
    PeriodFigures figures(date_from, date_to);
    std::vector<ApplicableTax> out;
    for (const Tax& t : list_taxes(true))
        out.push_back({t.name, t.basis, t.rate, t.authority, figures.amount(t), t.basis == "Manual"});
    return out;
}

double compute_paye(double gross) {
    // Takes the last band whose lower bound lies strictly below gross. A gross of 400000 falls in
    // the 335000 band: 10000 + 0.2 × 65000 = 23000. Exactly 235000 stays in the first band and
    // pays 0.
    const PayeBand* band = &PAYE_BANDS.front();
    for (const PayeBand& b : PAYE_BANDS)
        if (b.lower < gross) band = &b;
    double tax = band->base_tax + band->rate * (gross - band->lower);
    if (gross > PAYE_SURCHARGE_THRESHOLD) tax += PAYE_SURCHARGE_RATE * (gross - PAYE_SURCHARGE_THRESHOLD);
    return round2(tax);
}

void seed_taxes() {
    // Inserts every seed in one transaction, in the array's order, without looking at what the
    // register already holds.
    tx([] {
        for (const SeedTax& t : _SEED_TAXES) {
            ex("INSERT INTO taxes(name, rate, basis, authority, active) VALUES(?, ?, ?, ?, 1)",
               {t.name, t.rate, t.basis, t.authority});
        }
    });
}

}  // namespace core
