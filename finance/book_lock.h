#pragma once
// One window per book file: a lock file beside the book ("<book>.lock") while a window has it open. A lock
// left by a program that ended without releasing it (a crash, a power cut) is taken over.
#include <QString>
#include <memory>
#include <stdexcept>

class QLockFile;

namespace finance {

inline constexpr const char* BOOKS_IN_USE = "These books are already open in another window.";

// What the main window's constructor throws when another running program holds the book's lock.
struct BooksInUse : std::runtime_error {
    BooksInUse() : std::runtime_error(BOOKS_IN_USE) {}
};

class BookLock {
  public:
    BookLock();
    ~BookLock();
    BookLock(const BookLock&) = delete;
    BookLock& operator=(const BookLock&) = delete;

    // Locks the book (and first lets go of the one held before); false when another running program holds
    // it.
    bool hold(const QString& book);
    void release();
    bool held() const { return file_ != nullptr; }

  private:
    std::unique_ptr<QLockFile> file_;
};

}  // namespace finance
