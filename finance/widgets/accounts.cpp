/*
 * Builds the account chooser's choices from core::accounts(true, types). When cash_only is set,
 * accounts not flagged as cash are skipped.
 */
#include "finance/widgets/accounts.h"

namespace finance {

AccChoices acc_choices(const std::vector<std::string>& types, bool cash_only) {
    AccChoices out;
    for (auto& a : core::accounts(true, types)) {
        if (cash_only && !a.is_cash) continue;
        out.labels << QString::fromStdString(a.code + "  " + a.name);
        out.rows.push_back(std::move(a));
    }
    return out;
}

}  // namespace finance
