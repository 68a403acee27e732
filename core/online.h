#pragma once
// The vendor's online service: the financial-health snapshot for an owner or funder dashboard, cloud
// backup and restore of the book file, and the update check. Called on the user's command only.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace core {

// The service's base address (scheme and host, no trailing "/") while the setting `online_server` is
// absent; a build setting (CMake DEFAULT_ONLINE_SERVER).
extern const char* const DEFAULT_ONLINE_SERVER;

struct OnlineConfig {
    std::string server;  // `online_server`, else DEFAULT_ONLINE_SERVER
    std::string shop;    // `online_shop`
    std::string token;   // `online_token`, from the protected credential storage
    bool enabled = false;  // `online_enabled` is "1"; shown by the settings screen, read by no service
};

OnlineConfig online_config();
// Stores the four settings: the server trimmed and without trailing "/", the shop and token trimmed,
// enabled as "1" or "0". The token goes to the protected credential storage; when that cannot take (or
// remove) it, the other three are stored all the same and CredentialError says so.
void set_online_config(std::string_view server, std::string_view shop, std::string_view token, bool enabled);

// The "fin1" financial-health snapshot of today.
Json build_online_snapshot();

// (success, message) — these never throw; every failure comes back as (false, its text).
std::pair<bool, std::string> push_online(int timeout_s = 15);
std::pair<bool, std::string> cloud_backup(int timeout_s = 60);
// Replaces the book file in use with the latest cloud backup, only once the download has been checked
// to be a sound book database; the previous file is kept beside it with ".before-restore" appended.
std::pair<bool, std::string> cloud_restore(int timeout_s = 60);

struct UpdateCheck {
    std::string current;  // APP_VERSION
    std::string latest;
    bool update = false;  // latest differs from current as text
    std::optional<std::string> notes;  // after an answer
    std::optional<std::string> error;  // after a failure
};

UpdateCheck check_update(int timeout_s = 8);

}  // namespace core
