#pragma once
// Books on a PostgreSQL server, as the sign-in screen chooses them: the address is remembered on this
// computer for the next start, the password only in the desktop's secret service.
#include <QString>
#include <optional>
#include <string>

namespace finance {

struct ServerAddress {
    QString host;  // a name, an address, or a socket folder (starting with "/")
    int port = 5432;
    QString database, user;

    // The postgresql:// URI of the books, without a password.
    std::string uri() const;
    // What the password is filed under in the secret service: user@host:port/database.
    std::string key() const;
};

// The shared books opened last, or nothing when the books on this computer are used.
std::optional<ServerAddress> remembered_server();
// Remembers the shared books for the next start; nothing goes back to the books on this computer.
void remember_server(const std::optional<ServerAddress>& address);

// Switches to the books on the server and prepares them (an empty database gets the tables and first
// data). Throws core::Error with the engine's words when the server cannot be reached or refuses.
void open_server_books(const ServerAddress& address, const std::string& password);

}  // namespace finance
