#pragma once
// A part of a transaction scope's work that can fail alone: the part is taken back and the rest of the
// scope's work stays pending, to be committed or rolled back with the scope.
#include <functional>

#include "core/error.h"

namespace core {

// Thrown by savepoint() in place of the part's own failure when the database had already ended the whole
// transaction (as it does on a full disk): none of the scope's work is left, so nobody may carry on with
// it as if only the part had failed.
class TransactionLost : public Error {
  public:
    TransactionLost();
};

// Runs fn inside a savepoint. When fn throws, what it wrote is undone and its exception goes on to the
// caller, who may catch it and carry on with the scope's other work (or TransactionLost, see above).
// Meant for use inside a transaction scope.
void savepoint(const std::function<void()>& fn);

}  // namespace core
