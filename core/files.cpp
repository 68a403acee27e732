/*
 * Writes a file by filling a new, exclusively created file with a random name beside the target
 * (through write or copy_from), then fsyncing it and renaming it over the target in commit. If
 * commit never runs, the destructor unlinks that file. For a chosen path that is a device or a
 * pipe, the target itself is opened and truncated instead, and commit only closes it. Every system
 * error becomes core::Error through fail. The free functions recognise these new-file names and
 * sweep the stale ones left in a folder.
 */
#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "core/error.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace core {

ReplacingFile::ReplacingFile(fs::path target, Target kind, std::string failure)
    : target_(std::move(target)), failure_(std::move(failure)) {
    std::error_code ec;
    // A chosen link is resolved so that the rename replaces the file it points to and the link
    // survives. If resolving fails, the link's own path stays the target.
    if (kind == Target::Chosen && fs::is_symlink(target_, ec)) {
        fs::path resolved = fs::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    struct stat st {};
    // lstat: for our own files a link at the name is an entry like any other, to be replaced.
    bool exists = (kind == Target::Chosen ? ::stat(target_.c_str(), &st) : ::lstat(target_.c_str(), &st)) == 0;
    if (exists && S_ISDIR(st.st_mode)) fail(EISDIR);
    if (kind == Target::Chosen && exists && !S_ISREG(st.st_mode)) {
        // Moving a file over a device or a pipe would replace it rather than write to it.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) fail(errno);
        in_place_ = true;
        return;
    }
    // A name of our own, made exclusively and hard to guess: nothing already lying there is written through.
    std::random_device random;
    std::string name = target_.filename().string();
    const mode_t mode = kind == Target::Own ? 0600 : 0666;
    // Only EEXIST retries, and only until attempt 100. Any other error fails at once. For target
    // "books.db" a name looks like ".books.db.tavelo-1a2b3c4d.tmp".
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = target_.parent_path() /
                strf(".%s.tavelo-%08x.tmp", name.c_str(), static_cast<unsigned>(random()));
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) fail(errno);
    }
    // The rename gives the target the new file's mode, so the replaced file's permission bits (for
    // example 0640) are copied onto it first.
    if (kind == Target::Chosen && exists) ::fchmod(fd_, st.st_mode & 07777);
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    // commit clears temp_ after the rename, so only an uncommitted new file is unlinked here. An
    // in-place target is never removed.
    if (!in_place_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacingFile::fail(int err) const {
    throw Error(failure_ + ": " + std::strerror(err));
}

void ReplacingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero without an error counts as EIO, so the loop cannot spin
        // forever.
        if (n <= 0) fail(n < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void ReplacingFile::copy_from(const fs::path& source) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail(errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int err = errno;
            ::close(in);
            fail(err);
        }
        if (got == 0) break;
        try {
            write(std::string_view(buffer.data(), static_cast<size_t>(got)));
        } catch (...) {
            ::close(in);
            throw;
        }
    }
    ::close(in);
}

void ReplacingFile::commit() {
    // fd_ is cleared before anything can fail, so the destructor never closes the descriptor
    // twice. temp_ stays set until the rename succeeds, so a failure here still removes the new
    // file.
    int fd = fd_;
    fd_ = -1;
    if (in_place_) {
        if (::close(fd) != 0) fail(errno);
        return;
    }
    // The contents must be on disk before the name points at them, or a crash could leave the
    // target empty.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        fail(err);
    }
    if (::close(fd) != 0) fail(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    temp_.clear();
    // The rename itself lasts only once the folder is on disk too.
    fs::path folder = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

namespace {

bool hex8(std::string_view s) {
    return s.size() == 8 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool is_replacing_temp_name(std::string_view name, const std::vector<std::string>& older_targets) {
    constexpr std::string_view tail = ".tmp";
    // The shortest name accepted is 15 characters: a dot, one target character, a separator, eight
    // hex digits and ".tmp".
    if (name.size() < 1 + 1 + 1 + 8 + tail.size() || name.front() != '.' || !name.ends_with(tail)) return false;
    name.remove_prefix(1);
    name.remove_suffix(tail.size());
    std::string_view random = name.substr(name.size() - 8);
    if (!hex8(random)) return false;
    name.remove_suffix(8);
    constexpr std::string_view mark = ".tavelo-";
    // ".books.db.tavelo-0000abcd.tmp" is trimmed to "books.db.tavelo-" and matches here.
    // ".books.db.0000abcd.tmp" leaves "books.db." and counts only if "books.db" is in
    // older_targets.
    if (name.size() > mark.size() && name.ends_with(mark)) return true;
    if (name.size() < 2 || name.back() != '.') return false;
    name.remove_suffix(1);
    return std::find(older_targets.begin(), older_targets.end(), name) != older_targets.end();
}

int remove_leftover_temps(const fs::path& folder, const std::vector<std::string>& older_targets,
                          std::chrono::seconds min_age) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_replacing_temp_name(entry->d_name, older_targets)) continue;
        struct stat st {};
        // Not following links means a matching link is examined as itself and then skipped by the
        // regular-file check.
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // With min_age 3600, a file last modified 600 seconds ago is kept.
        if (now - st.st_mtime < min_age.count()) continue;
        if (::unlinkat(dir, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(listing);  // closes dir too
    return removed;
}

}  // namespace core
