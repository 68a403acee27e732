#pragma once
#include <stdexcept>
#include <string>

namespace core {

// A refusal by the engine. what() is the user-facing message, exactly as it is shown.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure of the book database. what() carries SQLite's own message (for example
// "UNIQUE constraint failed: accounts.code"); code() is SQLite's extended result code.
class DbError : public Error {
  public:
    DbError(const std::string& message, int code) : Error(message), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};

}  // namespace core
