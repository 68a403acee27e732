#include "core/users.h"

#include <cstdlib>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>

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

constexpr std::string_view SCHEME = "pbkdf2-sha256";
constexpr int SALT_BYTES = 16;
constexpr int HASH_BYTES = 32;
// A book file could name any count; more than this is refused rather than left to hang the sign-in.
constexpr long MAX_ITERATIONS = 10'000'000;

std::atomic<int> g_password_iterations{PASSWORD_ITERATIONS};
std::atomic<int> g_pin_iterations{PIN_ITERATIONS};

std::string to_hex(const unsigned char* bytes, size_t n) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0f];
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::vector<unsigned char>> from_hex(std::string_view text) {
    if (text.empty() || text.size() % 2) return std::nullopt;
    std::vector<unsigned char> out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

// The unsalted form that older books hold.
std::string sha256_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        throw Error("SHA-256 is not available.");
    return to_hex(digest, len);
}

bool is_legacy(std::string_view stored) {
    return stored.size() == 64 &&
           std::all_of(stored.begin(), stored.end(), [](char c) { return hex_digit(c) >= 0; });
}

std::vector<unsigned char> pbkdf2(std::string_view text, const std::vector<unsigned char>& salt,
                                  int iterations, size_t length) {
    std::vector<unsigned char> out(length);
    if (PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(length),
                          out.data()) != 1)
        throw Error("The password could not be hashed: PBKDF2-HMAC-SHA256 is not available.");
    return out;
}

struct Salted {
    int iterations = 0;
    std::vector<unsigned char> salt, hash;
};

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>", or nothing for any other text.
std::optional<Salted> parse_salted(std::string_view stored) {
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        size_t at = stored.find('$', from);
        parts.push_back(
            stored.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    if (parts.size() != 4 || parts[0] != SCHEME) return std::nullopt;
    std::string_view count = parts[1];
    if (count.empty() || count.size() > 8 || count[0] == '0' ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long iterations = std::stol(std::string(count));
    if (iterations > MAX_ITERATIONS) return std::nullopt;
    auto salt = from_hex(parts[2]);
    auto hash = from_hex(parts[3]);
    if (!salt || !hash || hash->size() < 16 || hash->size() > 64) return std::nullopt;
    return Salted{static_cast<int>(iterations), std::move(*salt), std::move(*hash)};
}

bool same_bytes(const void* a, size_t a_len, const void* b, size_t b_len) {
    return a_len == b_len && CRYPTO_memcmp(a, b, a_len) == 0;
}

// Whether a matching stored hash should be made anew: the old unsalted form, or fewer rounds than a new
// hash gets now.
bool outdated(std::string_view stored, int iterations) {
    auto salted = parse_salted(stored);
    return !salted || salted->iterations < iterations;
}

std::string hash_pin(std::string_view pin) {
    return hash_pw(pin, g_pin_iterations.load());
}

// A PIN names its user by itself, so no two active users may hold the same one. Every other active
// user's salted PIN hash has to be tried: the salts differ, so there is nothing to look up.
void refuse_shared_pin(std::string_view pin, std::int64_t except_id) {
    for (const Row& r : q("SELECT pin_hash FROM users WHERE active = 1 AND id <> ? AND pin_hash IS NOT NULL "
                          "AND pin_hash <> ''",
                          {except_id}))
        if (_check_pw(pin, r[0].str())) throw Error("That PIN is already in use.");
}

void refuse_taken(std::string_view username) {
    if (get_user(username)) throw Error("That username already exists.");
}

}  // namespace

std::string hash_pw(std::string_view text, int iterations) {
    if (iterations <= 0) iterations = g_password_iterations.load();
    std::vector<unsigned char> salt(SALT_BYTES);
    if (RAND_bytes(salt.data(), SALT_BYTES) != 1)
        throw Error("No random salt could be made for the password.");
    auto hash = pbkdf2(text, salt, iterations, HASH_BYTES);
    return strf("%s$%d$%s$%s", std::string(SCHEME).c_str(), iterations,
                to_hex(salt.data(), salt.size()).c_str(), to_hex(hash.data(), hash.size()).c_str());
}

bool _check_pw(std::string_view text, std::string_view stored) {
    if (auto salted = parse_salted(stored)) {
        auto computed = pbkdf2(text, salted->salt, salted->iterations, salted->hash.size());
        return same_bytes(computed.data(), computed.size(), salted->hash.data(), salted->hash.size());
    }
    if (!is_legacy(stored)) return false;
    std::string computed = sha256_hex(text);
    return same_bytes(computed.data(), computed.size(), stored.data(), stored.size());
}

void _set_hash_iterations(int password_iterations, int pin_iterations) {
    g_password_iterations = password_iterations;
    g_pin_iterations = pin_iterations;
}

std::string _new_password(std::string_view password) {
    std::string text = trim(password);
    std::size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;  // continuation bytes belong to the character before
    if (chars < MIN_PASSWORD_CHARS) throw Error("Use at least 8 characters.");
    return text;
}

std::optional<SignedInUser> verify_login(std::string_view username, std::string_view password) {
    auto row = q1("SELECT * FROM users WHERE username = ? AND active = 1", {username});
    if (!row) return std::nullopt;
    User u = to_user(*row);
    // As typed, or trimmed as new passwords are stored: one from before may begin or end with a blank.
    std::string matched(password);
    if (!_check_pw(matched, u.password_hash)) {
        matched = trim(password);
        if (matched == password || !_check_pw(matched, u.password_hash)) return std::nullopt;
    }
    if (outdated(u.password_hash, g_password_iterations.load()))
        ex("UPDATE users SET password_hash = ? WHERE id = ? AND password_hash = ?",
           {hash_pw(matched), u.id, u.password_hash});
    return signed_in(u);
}

std::optional<SignedInUser> verify_pin(std::string_view pin) {
    if (pin.empty()) return std::nullopt;
    // The PIN alone names the user: when two active users share one, it cannot say who is at the keyboard,
    // so it signs in neither rather than guess (a shared PIN could otherwise open an Admin's books). So
    // every active user's PIN is tried, even after a match.
    std::optional<User> found;
    int matches = 0;
    for (const Row& r :
         q("SELECT * FROM users WHERE active = 1 AND pin_hash IS NOT NULL AND pin_hash <> ''")) {
        User u = to_user(r);
        if (_check_pw(pin, *u.pin_hash)) {
            ++matches;
            found = std::move(u);
        }
    }
    if (matches != 1) return std::nullopt;
    if (outdated(*found->pin_hash, g_pin_iterations.load()))
        ex("UPDATE users SET pin_hash = ? WHERE id = ? AND pin_hash = ?",
           {hash_pin(pin), found->id, *found->pin_hash});
    return signed_in(*found);
}

std::optional<std::string> quick_unlock_user() {
    auto row = q1("SELECT username FROM users WHERE active = 1 AND pin_hash IS NOT NULL AND pin_hash <> ''");
    if (!row) return std::nullopt;
    return (*row)[0].str();
}

std::string initial_admin_password() {
    const char* from_env = std::getenv("TAVELO_ADMIN_PASSWORD");
    return from_env && *from_env ? std::string(from_env) : std::string(TAVELO_ADMIN_PASSWORD_DEFAULT);
}

bool is_initial_admin_password(std::string_view password) {
    std::string initial = initial_admin_password();
    return same_bytes(initial.data(), initial.size(), password.data(), password.size());
}

bool admin_password_unchanged() {
    auto u = get_user("admin");
    return u && u->active == 1 && _check_pw(initial_admin_password(), u->password_hash);
}

std::optional<std::string> demo_admin_password() {
    // A build may be given a default of its own, which is then as secret as any installation's password.
    constexpr std::string_view published = "admin";
    if (!in_demo() || TAVELO_ADMIN_PASSWORD_DEFAULT != published) return std::nullopt;
    auto u = get_user("admin");
    if (!u || u->active != 1 || !_check_pw(published, u->password_hash)) return std::nullopt;
    return std::string(published);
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
    std::string stored = _new_password(password);
    if (!pin.empty()) refuse_shared_pin(pin, 0);
    return ex(
        "INSERT INTO users(username, full_name, password_hash, pin_hash, role, active) VALUES(?, ?, ?, ?, ?, "
        "1)",
        {trim(username), trim(full_name), hash_pw(stored), pin.empty() ? Value() : Value(hash_pin(pin)),
         role});
}

void update_user(std::int64_t user_id, const UserChanges& c) {
    auto row = q1("SELECT * FROM users WHERE id = ?", {user_id});
    if (!row) throw Error("User not found");
    User u = to_user(*row);
    std::string username = trim(c.username && !c.username->empty() ? *c.username : u.username);
    if (username != u.username) refuse_taken(username);
    std::string role = c.role && !c.role->empty() ? *c.role : u.role;
    int active = c.active ? (*c.active ? 1 : 0) : u.active;
    // Only an Admin reaches the users screen: without an active one the books could never be managed again.
    bool was_admin = u.active == 1 && u.role == ROLES[0];
    bool stays_admin = active == 1 && role == ROLES[0];
    if (was_admin && !stays_admin &&
        !q1("SELECT 1 FROM users WHERE active = 1 AND role = ? AND id <> ?", {ROLES[0], user_id}))
        throw Error("At least one active Admin must remain.");
    std::optional<std::string> password;
    if (c.password && !c.password->empty()) password = _new_password(*c.password);
    bool new_pin = c.pin && !c.pin->empty();
    if (new_pin) refuse_shared_pin(*c.pin, user_id);
    ex("UPDATE users SET username = ?, full_name = ?, role = ?, active = ?, password_hash = ?, pin_hash = ? "
       "WHERE id = ?",
       {username, c.full_name ? *c.full_name : u.full_name, role, active,
        password ? hash_pw(*password) : u.password_hash,
        new_pin ? Value(hash_pin(*c.pin)) : Value(u.pin_hash), user_id});
}

void set_pin(std::string_view username, std::string_view pin) {
    if (!pin.empty()) {
        auto row = q1("SELECT id FROM users WHERE username = ?", {username});
        refuse_shared_pin(pin, row ? (*row)[0].i64() : 0);
    }
    ex("UPDATE users SET pin_hash = ? WHERE username = ?",
       {pin.empty() ? Value() : Value(hash_pin(pin)), username});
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
