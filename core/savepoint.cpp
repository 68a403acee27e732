#include "core/savepoint.h"

#include <string_view>

#include "core/db.h"

namespace core {

TransactionLost::TransactionLost()
    : Error("The change was not saved: the database cancelled it. Please try again.") {}

void savepoint(const std::function<void()>& fn) {
    ex("SAVEPOINT part");
    try {
        fn();
    } catch (...) {
        if (detail::tx_lost()) {
            // A server connection that broke took the whole scope with it, and its own words say so.
            try {
                throw;
            } catch (const DbError& e) {
                if (std::string_view(e.what()) == SERVER_LOST) throw;
            } catch (...) {
            }
            throw TransactionLost();
        }
        ex("ROLLBACK TO part");
        ex("RELEASE part");
        throw;
    }
    ex("RELEASE part");
}

}  // namespace core
