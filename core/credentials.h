#pragma once
// Secrets (the EFRIS integration token, the online push token) in the desktop's protected credential
// storage, never in the book file.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace core {

// The protected credential storage (the desktop's secret service) did not answer or refused.
// what() says so in words for the user; it never holds the secret.
class CredentialError : public Error {
public:
    using Error::Error;
};

// Each secret is filed for the user's account under the application's name, the key and the identity of
// the books in use (the setting `book_id`, made the first time it is needed), so that two book files never
// share a token.

// Keeps the value under the key for the books in use, replacing an earlier one. Throws
// CredentialError, having stored nothing, when there is no secret service.
void store_secret(std::string_view key, std::string_view value);
// The value kept under the key, or nothing when there is none. Throws CredentialError when there is no
// secret service to ask.
std::optional<std::string> load_secret(std::string_view key);
// Removes what is kept under the key (nothing there is fine). Throws CredentialError.
void delete_secret(std::string_view key);

// The password of books on a server, filed under the server's address (host, port, database and user,
// never a password) rather than under the books' identity, which only the opened books can tell. Throw
// CredentialError as the three above.
void store_server_password(std::string_view address, std::string_view password);
std::optional<std::string> load_server_password(std::string_view address);
void delete_server_password(std::string_view address);

// The credential a service uses: the value that older books still hold in `settings` under the same key
// when there is one, else the stored secret, else "". A value found in the books is filed in the secret
// service when one answers, and removed from the book file once it reads back from there. Never throws
// for a missing secret service.
std::string read_credential(std::string_view key);

// Saves what a settings screen gives for a credential. A value equal to the current one writes
// nothing; an empty value removes the credential (from the secret service and from the books); any
// other value goes into the secret service and any copy in the books is removed. Throws
// CredentialError, with nothing written in the clear and nothing removed, when there is no secret
// service.
void save_credential(std::string_view key, std::string_view value);

// Secrets are filed under this application name (default "tavelo-finance"). Tests give each process a
// name of its own so that they never meet the user's real secrets or each other's.
void _set_credential_namespace(std::string name);

}  // namespace core
