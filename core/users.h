#pragma once
// Users, roles, PINs and the audit log.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr std::array<std::string_view, 3> ROLES = {"Admin", "Accountant", "Viewer"};

// Who is signed in.
struct SignedInUser {
    std::string username, full_name, role;
};

struct User {
    std::int64_t id = 0;
    std::string username, full_name, password_hash;
    std::optional<std::string> pin_hash;  // nothing when the user has no PIN
    std::string role;
    int active = 1;
};

// Fields to change in update_user; an absent one keeps its value, and so does an empty username, role,
// password or PIN (a PIN is never removed here).
struct UserChanges {
    std::optional<std::string> username{}, full_name{}, password{}, pin{}, role{};
    std::optional<bool> active{};
};

struct AuditEntry {
    std::int64_t id = 0;
    std::string ts, username, action, details;
};

// The lowercase hexadecimal SHA-256 digest of the UTF-8 text, the stored form of passwords and PINs.
std::string hash_pw(std::string_view text);

// The active user with exactly that username and password, or nothing.
std::optional<SignedInUser> verify_login(std::string_view username, std::string_view password);
// The active user with that PIN, or nothing (also when the PIN belongs to more than one active user).
std::optional<SignedInUser> verify_pin(std::string_view pin);
// An active user who has a PIN, or nothing: whether PIN unlock is offered.
std::optional<std::string> quick_unlock_user();

// Whether the password is the installation's initial administrator password (TAVELO_ADMIN_PASSWORD when
// set, else the build's default): an Admin who signs in with it is asked for a new one at once.
bool is_initial_admin_password(std::string_view password);
// Whether the active user "admin" still has that password, so the sign-in screen still names it.
bool admin_password_unchanged();

std::vector<User> list_users();
std::optional<User> get_user(std::string_view username);
// Fails with "That username already exists." for a taken username.
std::int64_t add_user(std::string_view username, std::string_view password, std::string_view full_name = "",
                      std::string_view role = "Accountant", std::string_view pin = "");
// Fails with "User not found" or "That username already exists.".
void update_user(std::int64_t user_id, const UserChanges& changes);
// Stores the PIN's hash, or removes the PIN when it is empty.
void set_pin(std::string_view username, std::string_view pin);

void log_audit(std::string_view username, std::string_view action, std::string_view details = "");
// The newest rows, newest first.
std::vector<AuditEntry> audit_log(int limit = 300);

}  // namespace core
