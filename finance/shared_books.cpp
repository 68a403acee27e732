#include "finance/shared_books.h"

#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include "core/books.h"
#include "core/db.h"
#include "finance/app.h"

namespace finance {
namespace {

// The desktop's settings store of the program, where the window's place is kept too: the address
// belongs to this computer, not to any books.
QSettings settings() {
    return QSettings(QStringLiteral("Tavelo"), QString::fromUtf8(APP_NAME));
}

}  // namespace

std::string ServerAddress::uri() const {
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setPath(QLatin1Char('/') + database);
    QUrlQuery query;
    // A socket folder cannot stand in the authority part of a URI; libpq takes it as an option.
    if (host.startsWith(QLatin1Char('/')))
        query.addQueryItem(QStringLiteral("host"), host);
    else
        url.setHost(host);
    query.addQueryItem(QStringLiteral("port"), QString::number(port));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string ServerAddress::key() const {
    return QStringLiteral("%1@%2:%3/%4").arg(user, host).arg(port).arg(database).toStdString();
}

std::optional<ServerAddress> remembered_server() {
    QSettings s = settings();
    QString database = s.value(QStringLiteral("server/database")).toString();
    if (database.isEmpty()) return std::nullopt;
    return ServerAddress{s.value(QStringLiteral("server/host")).toString(),
                         s.value(QStringLiteral("server/port"), 5432).toInt(), database,
                         s.value(QStringLiteral("server/user")).toString()};
}

void remember_server(const std::optional<ServerAddress>& address) {
    QSettings s = settings();
    if (!address) {
        s.remove(QStringLiteral("server"));
        return;
    }
    s.setValue(QStringLiteral("server/host"), address->host);
    s.setValue(QStringLiteral("server/port"), address->port);
    s.setValue(QStringLiteral("server/database"), address->database);
    s.setValue(QStringLiteral("server/user"), address->user);
}

void open_server_books(const ServerAddress& address, const std::string& password) {
    core::use_books(address.uri(), password);
    core::init_db();
}

}  // namespace finance
