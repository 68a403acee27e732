#include "core/credentials.h"

#include <libsecret/secret.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>

#include "core/db.h"
#include "core/text.h"

namespace core {
namespace {

std::mutex g_ns_mutex;
std::string g_namespace = "tavelo-finance";

std::string current_namespace() {
    std::lock_guard lock(g_ns_mutex);
    return g_namespace;
}

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema v{};
        v.name = "org.tavelo.FinanceManager.Credential";
        v.flags = SECRET_SCHEMA_NONE;
        v.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        v.attributes[1] = {"book", SECRET_SCHEMA_ATTRIBUTE_STRING};
        v.attributes[2] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return v;
    }();
    return &s;
}

struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

[[noreturn]] void fail(const char* what, const ErrorPtr& error) {
    // The service's own words say why (no session bus, the keyring locked...); they never carry the value.
    std::string why = error && error->message ? error->message : "no answer";
    throw CredentialError(strf("%s: the desktop's protected credential storage (secret service) is not "
                               "available (%s).",
                               what, why.c_str()));
}

constexpr const char* BOOK_ID_KEY = "book_id";

// A token belongs to the books it was entered for, not to the desktop account: the real books, the demo
// books and any other book file each file theirs under an identity of their own. The identity is a random
// value kept in the book's settings, so a copy or a restore of the same books keeps it (and the token).
std::string book_identity() {
    if (auto id = get_setting(BOOK_ID_KEY); id && !id->empty()) return *id;
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw Error("No random identity could be made for the books.");
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 0x0f];
    }
    set_setting(BOOK_ID_KEY, id);
    return id;
}

// Deletes the row with its content overwritten, so that the old text does not linger in a free page of
// the book file (some SQLite builds do not do that by default). A server has no such setting.
void remove_setting(std::string_view key) {
    if (!get_setting(key)) return;
    if (on_server()) {
        ex("DELETE FROM settings WHERE key = ?", {key});
        return;
    }
    auto before = q1("PRAGMA secure_delete");
    ex("PRAGMA secure_delete = ON");
    try {
        ex("DELETE FROM settings WHERE key = ?", {key});
    } catch (...) {
        if (before) ex(strf("PRAGMA secure_delete = %d", static_cast<int>((*before)[0].i64())));
        throw;
    }
    if (before) ex(strf("PRAGMA secure_delete = %d", static_cast<int>((*before)[0].i64())));
}

}  // namespace

namespace {

void store_under(const std::string& book, std::string_view key, std::string_view value) {
    std::string k(key), v(value), app = current_namespace();
    if (!g_utf8_validate(v.data(), static_cast<gssize>(v.size()), nullptr) || v.find('\0') != std::string::npos)
        throw CredentialError("The token was not saved: it is not valid text.");
    std::string label = "Tavelo Finance Manager: " + k;
    GError* raw = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(),
                                             nullptr, &raw, "application", app.c_str(), "book", book.c_str(),
                                             "key", k.c_str(), nullptr);
    ErrorPtr error(raw);
    if (!ok || error) fail("The token was not saved, and nothing was written in its place", error);
}

std::optional<std::string> load_under(const std::string& book, std::string_view key) {
    std::string k(key), app = current_namespace();
    GError* raw = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &raw, "application", app.c_str(), "book",
                                               book.c_str(), "key", k.c_str(), nullptr);
    ErrorPtr error(raw);
    if (error) {
        if (found) secret_password_free(found);
        fail("The token could not be read", error);
    }
    if (!found) return std::nullopt;
    std::string value(found);
    secret_password_free(found);  // wipes the service's copy before freeing it
    return value;
}

void delete_under(const std::string& book, std::string_view key) {
    std::string k(key), app = current_namespace();
    GError* raw = nullptr;
    secret_password_clear_sync(schema(), nullptr, &raw, "application", app.c_str(), "book", book.c_str(),
                               "key", k.c_str(), nullptr);
    ErrorPtr error(raw);
    if (error) fail("The token was not removed", error);
}

// A server's password opens the books, so it cannot be filed under their identity: it is filed under the
// server's address instead.
constexpr const char* SERVER_PASSWORD_KEY = "server_password";
std::string server_book(std::string_view address) {
    return "server:" + std::string(address);
}

}  // namespace

void store_secret(std::string_view key, std::string_view value) {
    store_under(book_identity(), key, value);
}

std::optional<std::string> load_secret(std::string_view key) {
    return load_under(book_identity(), key);
}

void delete_secret(std::string_view key) {
    delete_under(book_identity(), key);
}

void store_server_password(std::string_view address, std::string_view password) {
    store_under(server_book(address), SERVER_PASSWORD_KEY, password);
}

std::optional<std::string> load_server_password(std::string_view address) {
    return load_under(server_book(address), SERVER_PASSWORD_KEY);
}

void delete_server_password(std::string_view address) {
    delete_under(server_book(address), SERVER_PASSWORD_KEY);
}

std::string read_credential(std::string_view key) {
    std::optional<std::string> stored;
    bool service = true;
    try {
        stored = load_secret(key);
    } catch (const CredentialError&) {
        service = false;
    }
    std::optional<std::string> legacy = get_setting(key);
    if (!legacy || legacy->empty()) return stored.value_or("");
    // The book's own copy, kept there by an older version of the program, is this book's word even when
    // the service holds another value for it: only an older version writes it, so it is the newer one.
    // It leaves the book file only once its copy reads back from the service.
    if (service) {
        try {
            if (stored != legacy) store_secret(key, *legacy);
            if (load_secret(key) == legacy) remove_setting(key);
        } catch (const CredentialError&) {
            // Stays in the books, where older versions kept it, until a secret service takes it.
        }
    }
    return *legacy;
}

void save_credential(std::string_view key, std::string_view value) {
    if (read_credential(key) == value) return;
    if (value.empty()) {
        // The service first: without one nothing is removed, not even the books' copy.
        delete_secret(key);
        remove_setting(key);
        return;
    }
    store_secret(key, value);
    remove_setting(key);
}

void _set_credential_namespace(std::string name) {
    std::lock_guard lock(g_ns_mutex);
    g_namespace = std::move(name);
}

}  // namespace core
