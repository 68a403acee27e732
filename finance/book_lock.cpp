#include "finance/book_lock.h"

#include <QFileInfo>
#include <QLockFile>

namespace finance {

BookLock::BookLock() = default;
BookLock::~BookLock() = default;  // QLockFile removes its file

bool BookLock::hold(const QString& book) {
    release();
    auto file = std::make_unique<QLockFile>(QFileInfo(book).absoluteFilePath() + QStringLiteral(".lock"));
    // A window may stay open for days: the lock is never old enough to be taken over while its program
    // runs. Qt still takes over a lock whose process is gone.
    file->setStaleLockTime(0);
    if (!file->tryLock(0)) return false;
    file_ = std::move(file);
    return true;
}

void BookLock::release() {
    file_.reset();
}

}  // namespace finance
