#include "core/savepoint.h"

#include "core/db.h"

namespace core {

TransactionLost::TransactionLost()
    : Error("The change was not saved: the database cancelled it. Please try again.") {}

void savepoint(const std::function<void()>& fn) {
    ex("SAVEPOINT part");
    try {
        fn();
    } catch (...) {
        if (detail::tx_lost()) throw TransactionLost();
        ex("ROLLBACK TO part");
        ex("RELEASE part");
        throw;
    }
    ex("RELEASE part");
}

}  // namespace core
