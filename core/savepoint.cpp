#include "core/savepoint.h"

#include <sqlite3.h>

#include "core/db.h"

namespace core {

TransactionLost::TransactionLost()
    : Error("The change was not saved: the database cancelled it. Please try again.") {}

void savepoint(const std::function<void()>& fn) {
    ex("SAVEPOINT part");
    try {
        fn();
    } catch (...) {
        if (sqlite3_get_autocommit(connect())) throw TransactionLost();
        ex("ROLLBACK TO part");
        ex("RELEASE part");
        throw;
    }
    ex("RELEASE part");
}

}  // namespace core
