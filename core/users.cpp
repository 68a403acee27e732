#include "core/users.h"

#include <cstdlib>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "core/clock.h"
#include "core/db.h"
#include "core/error.h"
#include "core/text.h"

namespace core {
namespace {

User to_user(const Row& r) {
    User u;
    u.id = r["id"].i64();
    u.username = r["username"].str();
    u.full_name = r["full_name"].str();
    u.password_hash = r["password_hash"].str();
    // Older rows may hold empty text rather than NULL for "no PIN".
    if (auto pin = r["pin_hash"].opt_str(); pin && !pin->empty()) u.pin_hash = pin;
    u.role = r["role"].str();
    u.active = static_cast<int>(r["active"].i64());
    return u;
}

SignedInUser signed_in(const User& u) { return {u.username, u.full_name, u.role}; }

// Equal hashes, compared in constant time.
bool same_hash(const std::string& stored, const std::string& computed) {
    return stored.size() == computed.size() && CRYPTO_memcmp(stored.data(), computed.data(), stored.size()) == 0;
}

// Computed as the first start computed it when it made the user "admin".
std::string initial_admin_password() {
    const char* from_env = std::getenv("TAVELO_ADMIN_PASSWORD");
    return from_env && *from_env ? std::string(from_env) : std::string(TAVELO_ADMIN_PASSWORD_DEFAULT);
}

void refuse_taken(std::string_view username) {
    if (get_user(username)) throw Error("That username already exists.");
}

}  // namespace

std::string hash_pw(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        throw Error("SHA-256 is not available.");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0f];
    }
    return out;
}

std::optional<SignedInUser> verify_login(std::string_view username, std::string_view password) {
    auto row = q1("SELECT * FROM users WHERE username = ? AND active = 1", {username});
    if (!row) return std::nullopt;
    User u = to_user(*row);
    if (!same_hash(u.password_hash, hash_pw(password))) return std::nullopt;
    return signed_in(u);
}

std::optional<SignedInUser> verify_pin(std::string_view pin) {
    // The PIN alone names the user: when two active users share one, it cannot say who is at the keyboard,
    // so it signs in neither rather than guess (a shared PIN could otherwise open an Admin's books).
    auto rows = q("SELECT * FROM users WHERE pin_hash = ? AND active = 1 LIMIT 2", {hash_pw(pin)});
    if (rows.size() != 1) return std::nullopt;
    return signed_in(to_user(rows[0]));
}

std::optional<std::string> quick_unlock_user() {
    auto row = q1("SELECT username FROM users WHERE active = 1 AND pin_hash IS NOT NULL AND pin_hash <> ''");
    if (!row) return std::nullopt;
    return (*row)[0].str();
}

bool is_initial_admin_password(std::string_view password) {
    return same_hash(hash_pw(initial_admin_password()), hash_pw(password));
}

bool admin_password_unchanged() {
    auto u = get_user("admin");
    return u && u->active == 1 && same_hash(u->password_hash, hash_pw(initial_admin_password()));
}

std::vector<User> list_users() {
    std::vector<User> out;
    for (const Row& r : q("SELECT * FROM users ORDER BY username")) out.push_back(to_user(r));
    return out;
}

std::optional<User> get_user(std::string_view username) {
    auto row = q1("SELECT * FROM users WHERE username = ?", {username});
    if (!row) return std::nullopt;
    return to_user(*row);
}

std::int64_t add_user(std::string_view username, std::string_view password, std::string_view full_name,
                      std::string_view role, std::string_view pin) {
    // Checked as it will be stored: " bob " would otherwise pass the check and then hit the unique key.
    refuse_taken(trim(username));
    return ex(
        "INSERT INTO users(username, full_name, password_hash, pin_hash, role, active) VALUES(?, ?, ?, ?, ?, 1)",
        {trim(username), trim(full_name), hash_pw(password),
         pin.empty() ? Value() : Value(hash_pw(pin)), role});
}

void update_user(std::int64_t user_id, const UserChanges& c) {
    auto row = q1("SELECT * FROM users WHERE id = ?", {user_id});
    if (!row) throw Error("User not found");
    User u = to_user(*row);
    std::string username = trim(c.username && !c.username->empty() ? *c.username : u.username);
    if (username != u.username) refuse_taken(username);
    ex("UPDATE users SET username = ?, full_name = ?, role = ?, active = ?, password_hash = ?, pin_hash = ? "
       "WHERE id = ?",
       {username, c.full_name ? *c.full_name : u.full_name,
        c.role && !c.role->empty() ? *c.role : u.role, c.active ? (*c.active ? 1 : 0) : u.active,
        c.password && !c.password->empty() ? hash_pw(*c.password) : u.password_hash,
        c.pin && !c.pin->empty() ? Value(hash_pw(*c.pin)) : Value(u.pin_hash), user_id});
}

void set_pin(std::string_view username, std::string_view pin) {
    ex("UPDATE users SET pin_hash = ? WHERE username = ?", {pin.empty() ? Value() : Value(hash_pw(pin)), username});
}

void log_audit(std::string_view username, std::string_view action, std::string_view details) {
    ex("INSERT INTO audit_log(ts, username, action, details) VALUES(?, ?, ?, ?)", {now(), username, action, details});
}

std::vector<AuditEntry> audit_log(int limit) {
    std::vector<AuditEntry> out;
    for (const Row& r : q("SELECT * FROM audit_log ORDER BY id DESC LIMIT ?", {limit}))
        out.push_back({r["id"].i64(), r["ts"].str(), r["username"].str(), r["action"].str(), r["details"].str()});
    return out;
}

}  // namespace core
