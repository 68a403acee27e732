#pragma once
// JSON over HTTPS for the outside services (the EFRIS integration endpoint, the vendor's online service).
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

namespace core {

inline constexpr const char* HTTP_UA = "TaveloFinanceManager/1.0";

// A request that failed: no connection, a time-out, a certificate refused, an HTTP status outside 2xx,
// or a reply that is not JSON. what() is the text shown to the user; it never holds a token.
class HttpError : public Error {
public:
    using Error::Error;
};

// The CA certificate file to trust, or nothing for the system's default trust store. The first
// "cacert.pem" beside the executable or beside the engine's code, else the platform's CA bundle.
// The working directory is never searched: whoever can write there must not choose whom we trust.
std::optional<std::string> _cafile();

// What every request shares: the certificates to trust (always with chain and host name verified).
struct HttpsContext {
    // PEM text of the CA file that alone is trusted, read once; empty for the system's default store.
    std::string ca_pem;
    // Where ca_pem came from, for diagnostics; empty with the default store.
    std::string ca_path;
};

// The shared TLS context, made on first use and then read-only; nothing when it could not be made
// (requests then use libcurl's default trust store, still verifying).
const HttpsContext* _https_ctx();

// Replaces the shared context with one that trusts exactly the certificates in this PEM file (tests
// point the client at their own CA this way); nothing goes back to what _cafile() finds.
// Throws Error when the file cannot be read.
void _trust_cafile(const std::optional<std::string>& path);

// POSTs the payload as compact JSON and returns the reply parsed from JSON. The time-out (seconds) applies
// to connecting and to each wait for data. Throws HttpError.
Json _http_post(const std::string& url, const Json& payload, int timeout_s = 15);
// GETs and returns the reply parsed from JSON. Throws HttpError.
Json _http_get(const std::string& url, int timeout_s = 8);

// The same two for a body of many megabytes (a cloud backup), where building a Json value and writing it
// out again would cost more than sending it: _http_post_text sends a body already written as compact
// JSON; _http_get_text gives the reply's text after every check but the JSON one, and _parse_reply parses
// such a text as _http_get would (failures as HttpError, the address's query never quoted).
Json _http_post_text(const std::string& url, const std::string& json_body, int timeout_s = 15);
std::string _http_get_text(const std::string& url, int timeout_s = 8);
Json _parse_reply(const std::string& text, const std::string& url);

// Percent-encodes a query value in UTF-8; letters, digits and "_.-~/" stay as they are.
std::string percent_encode(std::string_view value);

// The text with every occurrence of the secret (as is and percent-encoded) replaced by "***", for
// messages that might quote a reply or an address. Empty secrets leave the text as it is.
std::string redact(std::string text, std::string_view secret);

}  // namespace core
