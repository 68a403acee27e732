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

// Work factors (PBKDF2-HMAC-SHA256 iterations) of newly made hashes. A PIN unlock tries the PIN against
// every active user's salted PIN hash, so a PIN gets fewer rounds than a password; both keep sign-in and
// PIN unlock with 20 PIN users under half a second on a modest machine (bench/README.md).
inline constexpr int PASSWORD_ITERATIONS = 100000;
inline constexpr int PIN_ITERATIONS = 5000;

// The stored form of a password or PIN: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>", with a
// fresh random salt every time, so equal passwords never give equal hashes. `iterations` 0 takes the
// work factor in force for passwords.
std::string hash_pw(std::string_view text, int iterations = 0);
// Whether the text matches a stored hash: the form above, with the rounds it records, or the unsalted
// SHA-256 hexadecimal digest that older books hold. Compared in constant time; any other text matches
// nothing.
bool _check_pw(std::string_view text, std::string_view stored);
// Sets the work factors of hashes made from now on (every hash keeps its own count, so older ones still
// verify). Preparing a book hashes the first administrator's password: the test suites, which prepare a
// new book for every test, lower the rounds with this to stay quick.
void _set_hash_iterations(int password_iterations, int pin_iterations);

// New passwords are stored trimmed, like usernames, and have at least this many characters; PINs are not
// passwords and keep their own rules.
inline constexpr std::size_t MIN_PASSWORD_CHARS = 8;
// The password as it is stored: trimmed. Fails with "Use at least 8 characters." for a shorter one.
std::string _new_password(std::string_view password);

// The active user with that username and the password as typed, or trimmed (as new passwords are stored),
// or nothing.
std::optional<SignedInUser> verify_login(std::string_view username, std::string_view password);
// The active user with that PIN, or nothing (also when the PIN belongs to more than one active user).
// An old unsalted hash that matches is replaced by the salted form, for passwords and PINs alike.
std::optional<SignedInUser> verify_pin(std::string_view pin);
// An active user who has a PIN, or nothing: whether PIN unlock is offered.
std::optional<std::string> quick_unlock_user();

// The installation's initial administrator password: TAVELO_ADMIN_PASSWORD when set, else the build's default.
std::string initial_admin_password();
// Whether the password is the installation's initial administrator password (TAVELO_ADMIN_PASSWORD when
// set, else the build's default): an Admin who signs in with it is asked for a new one at once.
bool is_initial_admin_password(std::string_view password);
// Whether the active user "admin" still has that password, so the sign-in screen still names it.
bool admin_password_unchanged();
// The demo's administrator password when the sign-in screen may give it: in the demo's sandbox only, while
// its "admin" still has the build's default password and that is the published default "admin" (README).
std::optional<std::string> demo_admin_password();

std::vector<User> list_users();
std::optional<User> get_user(std::string_view username);
// Fails with "That username already exists." for a taken username, with "That PIN is already in use."
// for a PIN that another active user has, and as _new_password does for a short password.
std::int64_t add_user(std::string_view username, std::string_view password, std::string_view full_name = "",
                      std::string_view role = "Accountant", std::string_view pin = "");
// Fails with "User not found", "That username already exists.", "That PIN is already in use.", as
// _new_password does for a short new password, or, when it would leave no active Admin, "At least one active
// Admin must remain.".
void update_user(std::int64_t user_id, const UserChanges& changes);
// Stores the PIN's hash, or removes the PIN when it is empty. Fails with "That PIN is already in use.".
void set_pin(std::string_view username, std::string_view pin);

void log_audit(std::string_view username, std::string_view action, std::string_view details = "");
// The newest rows, newest first.
std::vector<AuditEntry> audit_log(int limit = 300);

}  // namespace core
