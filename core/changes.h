#pragma once
// What an edit changed, for the audit line: "Contact 12: phone 0772 000000 → 0701 111111; active 1 → 0".
// Fields that stay as they were are not named, and an edit that changes nothing is not written at all.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/users.h"

namespace core {

class ChangeList {
  public:
    void add(std::string_view field, const std::string& before, const std::string& after) {
        if (before != after) parts_.push_back(std::string(field) + " " + before + " \u2192 " + after);
    }
    bool empty() const { return parts_.empty(); }
    // "<what>: a → b; c → d"
    std::string text(std::string_view what) const {
        std::string out(what);
        out += ":";
        for (size_t i = 0; i < parts_.size(); ++i) out += (i ? "; " : " ") + parts_[i];
        return out;
    }

  private:
    std::vector<std::string> parts_;
};

// Admins and Accountants make corrections; anyone else is refused with the message given.
inline void require_corrector(const SignedInUser& user, const char* refusal) {
    if (user.role != "Admin" && user.role != "Accountant") throw Error(refusal);
}

}  // namespace core
