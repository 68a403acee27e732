#pragma once
// The account chooser's choices: active accounts in code order, labelled "code  name". A choice is mapped
// back to its account by position, never by parsing the label.
#include <QStringList>
#include <string>
#include <vector>

#include "core/chart.h"

namespace finance {

struct AccChoices {
    std::vector<core::Account> rows;
    QStringList labels;
};

// All types when `types` is empty; only accounts flagged as cash when cash_only.
AccChoices acc_choices(const std::vector<std::string>& types = {}, bool cash_only = false);

}  // namespace finance
