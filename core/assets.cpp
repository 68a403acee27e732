/*
 * Keeps the fixed-asset register in the assets table and posts its depreciation and disposals to
 * the journal. to_asset turns each stored row into a FixedAsset, and both run_depreciation and
 * dispose_asset work from that view. add_asset only inserts a row. run_depreciation reads
 * accum_dep and last_dep_period to decide what to charge, then writes both back after posting.
 * dispose_asset marks a row inactive, which drops it from every later assets_list(true) and so
 * from every later depreciation run.
 */
#include "core/assets.h"

#include <algorithm>
#include <cmath>

#include "core/changes.h"
#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// SQLite stores a NaN as NULL: the asset would read back with a different cost, and a NaN life would
// fail every later run at that asset.
double finite_or_refuse(std::optional<double> x, double absent, const char* message) {
    // An empty optional takes the caller's default, and infinities are refused along with NaN.
    double v = x.value_or(absent);
    if (!std::isfinite(v)) throw Error(message);
    return v;
}

double life_or_default(double life) {
    // Only an exact 0 is replaced; any other stored or given life is kept as it is.
    return life == 0 ? DEFAULT_LIFE_YEARS : life;
}

FixedAsset to_asset(const Row& r) {
    FixedAsset a;
    a.id = r["id"].i64();
    a.name = r["name"].str();
    a.acquired = r["acquired"].opt_str();
    a.cost = r["cost"].num();
    a.life_years = life_or_default(r["life_years"].num());
    a.salvage = r["salvage"].num();
    a.accum_dep = r["accum_dep"].num();
    a.last_dep_period = r["last_dep_period"].opt_str();
    a.active = static_cast<int>(r["active"].i64());
    a.disposed_on = r["disposed_on"].opt_str();
    // A NULL column leaves proceeds empty, so a held asset has no proceeds rather than 0.
    if (!r["proceeds"].is_null()) a.proceeds = r["proceeds"].num();
    a.enterprise_id = r["enterprise_id"].opt_i64();
    return a;
}

// The entry date is the period followed by "-28": anything but a real month would post entries with a
// date that every period filter misplaces.
bool is_month_period(std::string_view period) {
    // For "2026-02" this checks "2026-02-28". "2026-13" fails the parse, and "2026-2" fails the
    // length check.
    return period.size() == 7 && parse_iso_date(std::string(period) + "-28").has_value();
}

}  // namespace

double FixedAsset::book_value() const {
    return round2(cost - accum_dep);
}

std::vector<FixedAsset> assets_list(bool active_only) {
    std::string sql = "SELECT * FROM assets";
    if (active_only) sql += " WHERE active = 1";
    sql += " ORDER BY name, id";
    std::vector<FixedAsset> out;
    for (const Row& r : q(sql)) out.push_back(to_asset(r));
    return out;
}

std::int64_t add_asset(std::string_view name, std::string_view acquired, double cost,
                       std::optional<double> life_years, std::optional<double> salvage,
                       std::optional<std::int64_t> enterprise_id) {
    require_iso_date(acquired);
    if (!std::isfinite(cost)) throw Error("The cost is not a valid number.");
    double life = life_or_default(
        finite_or_refuse(life_years, DEFAULT_LIFE_YEARS, "The useful life is not a valid number."));
    double residual = finite_or_refuse(salvage, 0.0, "The salvage value is not a valid number.");
    return ex(
        "INSERT INTO assets(name, acquired, cost, life_years, salvage, accum_dep, active, enterprise_id) "
        "VALUES(?, ?, ?, ?, ?, 0, 1, ?)",
        {trim(name), acquired, cost, life, residual, enterprise_id});
}

DepreciationRun run_depreciation(std::string_view period_in, std::string_view created_by) {
    // Takes the first seven characters of today's date, its year and month.
    std::string period = period_in.empty() ? today().substr(0, 7) : std::string(period_in);
    if (!is_month_period(period)) throw Error("The period must be a month in the form YYYY-MM.");

    DepreciationRun run;
    Sum total;
    // One run, one commit: a run cut short would leave some assets charged for the month and others not.
    tx([&] {
        for (const FixedAsset& a : assets_list(true)) {
            // "YYYY-MM" strings compare in date order. An asset never charged compares as "",
            // which is below every period, so it is charged.
            if (a.last_dep_period.value_or("") >= period) continue;
            double base = a.cost - a.salvage;
            double life = std::max(a.life_years, MIN_LIFE_YEARS);
            // For a cost of 12,000, salvage of 0 and a life of 5 years, this is 12,000 / 60 =
            // 200.00 a month.
            double charge = round2(base / (life * 12));
            double remaining = round2(base - a.accum_dep);
            // Anything under half a cent left counts as fully depreciated.
            if (remaining <= 0.005) continue;
            // The last month takes only what is left, so the book value stops at the salvage value.
            double amount = std::min(charge, remaining);

            std::int64_t expense = _required_account("5800");
            std::int64_t accumulated = _required_account("1590");
            // Only the expense line carries the asset's enterprise; the accumulated-depreciation
            // line has none.
            post_journal(period + "-28", strf("Depreciation %s \u2014 %s", period.c_str(), a.name.c_str()),
                         {{expense, amount, 0.0, "Depreciation", _line_enterprise(expense, a.enterprise_id)},
                          {accumulated, 0.0, amount, "Depreciation"}},
                         "", "Depreciation", std::nullopt, created_by);
            // Storing the period makes a second run for the same month skip this asset.
            ex("UPDATE assets SET accum_dep = ?, last_dep_period = ? WHERE id = ?",
               {round2(a.accum_dep + amount), period, a.id});
            ++run.count;
            total += amount;
        }
    });
    run.total = round2(total.value());
    return run;
}

std::int64_t dispose_asset(std::int64_t asset_id, std::string_view date, double proceeds,
                           std::int64_t cash_account_id, std::int64_t cost_account_id,
                           const SignedInUser& user) {
    require_corrector(user, "A Viewer cannot dispose of assets.");
    require_iso_date(date);
    if (!std::isfinite(proceeds) || proceeds < 0) throw Error("Enter proceeds of 0 or more.");
    // The proceeds are rounded to cents before they are posted, stored and audited.
    const double received = round2(proceeds);

    std::int64_t journal_id = 0;
    // The entry, the asset's new state and the audit line commit together: a disposal is never half done.
    tx([&] {
        // The row is read inside the transaction, so the already-disposed check and the update
        // below belong to the same commit.
        auto row = q1("SELECT * FROM assets WHERE id = ?", {asset_id});
        if (!row) throw Error("Asset not found.");
        FixedAsset a = to_asset(*row);
        if (a.disposed_on)
            throw Error(strf("%s was already disposed of on %s.", a.name.c_str(), a.disposed_on->c_str()));
        // ISO dates compare as strings in date order. With no acquisition date, or an empty one,
        // any date is accepted.
        if (a.acquired && !a.acquired->empty() && std::string(date) < *a.acquired)
            throw Error(strf("%s was acquired on %s; choose a disposal date on or after it.", a.name.c_str(),
                             a.acquired->c_str()));
        auto cash = account(cash_account_id);
        if (!cash) throw Error("Choose the account the proceeds went into.");
        auto cost_account = account(cost_account_id);
        if (!cost_account || cost_account->type != ASSET)
            throw Error("Choose the fixed-asset account that holds the asset's cost.");

        const double cost = round2(a.cost), charged = round2(a.accum_dep);
        // With cost 10,000, 6,000 charged and 3,000 received, this gives 3,000 + 6,000 − 10,000 =
        // −1,000, a loss. The debits of 3,000, 6,000 and 1,000 then balance the 10,000 cost
        // credit.
        const double result = round2(received + charged - cost);  // above 0 a gain, below a loss
        const std::string text = "Disposal \u2014 " + a.name;
        std::vector<PostingLine> lines;
        // A line is added only for a non-zero amount, so the entry never carries a zero line.
        if (received != 0) lines.push_back({cash_account_id, received, 0.0, text});
        if (charged != 0)
            lines.push_back({_required_account("1590"), charged, 0.0, "Accumulated depreciation"});
        if (cost != 0) lines.push_back({cost_account_id, 0.0, cost, "Cost"});
        if (result > 0) lines.push_back({_required_account("4200"), 0.0, result, "Gain on disposal"});
        if (result < 0) lines.push_back({_required_account("5900"), -result, 0.0, "Loss on disposal"});
        journal_id = post_journal(date, text, lines, "", "Disposal", std::nullopt, user.username);

        ex("UPDATE assets SET active = 0, disposed_on = ?, proceeds = ? WHERE id = ?",
           {date, received, asset_id});
        // The audit text records the asset's active flag as it was before this update.
        log_audit(user.username, "Disposed of asset",
                  strf("Asset %lld (%s): disposed on %s for %s; %s %s; active %d \u2192 0",
                       static_cast<long long>(asset_id), a.name.c_str(), std::string(date).c_str(),
                       quantity_text(received).c_str(), result < 0 ? "loss" : "gain",
                       quantity_text(std::abs(result)).c_str(), a.active));
    });
    return journal_id;
}

}  // namespace core
