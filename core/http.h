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

// The CA certificate file to trust, or nothing for the system's default trust store.
std::optional<std::string> _cafile();

// POSTs the payload as compact JSON and returns the reply parsed from JSON. The time-out (seconds) applies
// to connecting and to each wait for data. Throws HttpError.
Json _http_post(const std::string& url, const Json& payload, int timeout_s = 15);
// GETs and returns the reply parsed from JSON. Throws HttpError.
Json _http_get(const std::string& url, int timeout_s = 8);

// Percent-encodes a query value in UTF-8; letters, digits and "_.-~/" stay as they are.
std::string percent_encode(std::string_view value);

}  // namespace core
