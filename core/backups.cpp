#include "core/backups.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "core/books.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/files.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace core {
namespace {

constexpr const char* ADMIN_ONLY_RESTORE = "Only an Admin can restore a backup.";
constexpr const char* ADMIN_ONLY_FOLDER = "Only an Admin can choose the second backup folder.";
// Beside the backups: which backup was taken last and of which state of the books (see BookState).
constexpr const char* LAST_BACKUP_FILE = ".last-backup";
constexpr int KEEP_NEWEST = 10, KEEP_DAYS = 30, KEEP_MONTHS = 12;
// How long a step waits for a book that another program is committing to.
constexpr int STEP_BUSY_MS = 50;

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, SqliteCloser>;

// What tells one state of the book file from another without reading it all: the file's identity and
// the change counter in its header. SQLite raises the counter with every commit that changes the file
// (the books use a rollback journal, never WAL nor exclusive locking, where it would not), and a restore
// or a copy put in its place is another file. Read while a read transaction holds the book, so no commit
// falls between the counter and what the copy then finds.
struct BookState {
    std::uintmax_t dev = 0, ino = 0;
    std::uint32_t counter = 0;
    std::string text() const { return strf("%ju:%ju:%u", dev, ino, static_cast<unsigned>(counter)); }
};

std::optional<BookState> read_state(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    unsigned char header[28] = {};
    bool ok =
        ::fstat(fd, &st) == 0 && ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    if (!ok) return std::nullopt;
    BookState s;
    s.dev = static_cast<std::uintmax_t>(st.st_dev);
    s.ino = static_cast<std::uintmax_t>(st.st_ino);
    s.counter = (std::uint32_t(header[24]) << 24) | (std::uint32_t(header[25]) << 16) |
                (std::uint32_t(header[26]) << 8) | std::uint32_t(header[27]);
    return s;
}

// A folder of its owner's alone: made 0700, and tightened when it was made more open.
void make_private_dir(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error(strf("Cannot create the backup folder \"%s\": %s", dir.c_str(), std::strerror(errno)));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error(strf("Cannot use the backup folder \"%s\": it is not a folder.", dir.c_str()));
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(dir.c_str(), st.st_mode & 0700);
}

std::string compact_stamp(const std::string& stamp) {  // YYYY-MM-DDTHH:MM:SS -> YYYYMMDD-HHMMSS
    return stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2) + "-" + stamp.substr(11, 2) +
           stamp.substr(14, 2) + stamp.substr(17, 2);
}

bool digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr std::string_view MANUAL_MARK = "-manual";
// A backup of books on a server: pg_dump's own archive, which pg_restore reads.
constexpr std::string_view DUMP_EXT = ".dump";

// "<prefix>YYYYMMDD-HHMMSS[-n][-manual].db" (or ".dump") -> "YYYY-MM-DDTHH:MM:SS"
std::optional<std::string> stamp_after(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    if (name.ends_with(".db"))
        name.remove_suffix(3);
    else if (name.ends_with(DUMP_EXT))
        name.remove_suffix(DUMP_EXT.size());
    else
        return std::nullopt;
    name.remove_prefix(prefix.size());
    if (name.ends_with(MANUAL_MARK)) name.remove_suffix(MANUAL_MARK.size());
    if (name.size() < 15 || name[8] != '-' || !digits(name.substr(0, 8)) || !digits(name.substr(9, 6)))
        return std::nullopt;
    std::string_view rest = name.substr(15);
    if (!rest.empty() && (rest[0] != '-' || !digits(rest.substr(1)))) return std::nullopt;
    std::string s = strf("%.4s-%.2s-%.2sT%.2s:%.2s:%.2s", name.data(), name.data() + 4, name.data() + 6,
                         name.data() + 9, name.data() + 11, name.data() + 13);
    if (!parse_iso_date(std::string_view(s).substr(0, 10))) return std::nullopt;
    return s;
}

std::optional<std::string> read_small_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

// Removes the automatic backups in `dir` that the keep rule lets go; failures are ignored (the next
// backup tries again). Files of other names are never touched.
void apply_keep_rule(const fs::path& dir, const std::string& now_stamp) {
    std::error_code ec;
    std::map<std::string, std::vector<fs::path>> by_stamp;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code e2;
        if (!entry.is_regular_file(e2) || entry.is_symlink(e2)) continue;
        if (auto stamp = backup_stamp(entry.path().filename().string()))
            by_stamp[*stamp].push_back(entry.path());
    }
    std::vector<std::string> stamps;
    for (const auto& [stamp, paths] : by_stamp) stamps.push_back(stamp);
    std::set<std::string> keep = backups_to_keep(stamps, now_stamp);
    for (const auto& [stamp, paths] : by_stamp) {
        if (keep.count(stamp)) continue;
        for (const fs::path& p : paths) fs::remove(p, ec);
    }
}

std::string local_time_text(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

}  // namespace

std::string backups_dir() {
    if (on_server()) return (fs::path(data_dir()) / BACKUPS_FOLDER).string();
    return (fs::absolute(fs::path(db_path())).parent_path() / BACKUPS_FOLDER).string();
}

std::string backup_second_folder() {
    return get_setting(BACKUP_SECOND_FOLDER_KEY, "");
}

void set_backup_second_folder(std::string_view folder, const SignedInUser& user) {
    if (user.role != "Admin") throw Error(ADMIN_ONLY_FOLDER);
    std::string f = trim(folder);
    if (!f.empty() && !fs::path(f).is_absolute())
        throw Error("Give the second backup folder as a full path, such as /media/usb/backups.");
    if (!f.empty() &&
        fs::absolute(fs::path(f)).lexically_normal() == fs::path(backups_dir()).lexically_normal())
        throw Error("The second backup folder must be another folder than the backups folder.");
    set_setting(BACKUP_SECOND_FOLDER_KEY, f);
    log_audit(user.username, "Set the second backup folder", f);
}

std::optional<std::string> backup_stamp(std::string_view file_name) {
    return stamp_after(file_name, "backup-");
}

std::set<std::string> backups_to_keep(const std::vector<std::string>& stamps, std::string_view now) {
    std::vector<std::string> order(stamps.begin(), stamps.end());
    std::sort(order.begin(), order.end(), std::greater<>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    std::string today(now.substr(0, 10));
    int now_month =
        std::stoi(std::string(now.substr(0, 4))) * 12 + std::stoi(std::string(now.substr(5, 2))) - 1;
    std::set<std::string> keep, days, months;
    int newest = 0;
    for (const std::string& s : order) {
        if (s > now) {
            keep.insert(s);
            continue;
        }
        if (newest++ < KEEP_NEWEST) keep.insert(s);
        std::string day = s.substr(0, 10);
        auto age = days_between(day, today);
        // Newest first: the first of a day or a month met is its newest.
        if (age && *age >= 0 && *age < KEEP_DAYS && days.insert(day).second) keep.insert(s);
        int month = std::stoi(s.substr(0, 4)) * 12 + std::stoi(s.substr(5, 2)) - 1;
        std::string month_key = s.substr(0, 7);
        if (now_month - month >= 0 && now_month - month < KEEP_MONTHS && months.insert(month_key).second)
            keep.insert(s);
    }
    return keep;
}

bool backup_due(int minutes) {
    // The automatic backups copy a book file; books on a server are backed up with "Back up now".
    if (on_server()) return false;
    std::string now_stamp = now();
    std::string newest;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(backups_dir(), ec))
        if (auto stamp = backup_stamp(entry.path().filename().string()); stamp && *stamp <= now_stamp)
            newest = std::max(newest, *stamp);
    if (newest.empty()) return true;
    auto days = days_between(newest.substr(0, 10), now_stamp.substr(0, 10));
    if (!days) return true;
    auto secs = [](const std::string& s) {
        return std::stol(s.substr(11, 2)) * 3600 + std::stol(s.substr(14, 2)) * 60 +
               std::stol(s.substr(17, 2));
    };
    long elapsed = *days * 86400 + secs(now_stamp) - secs(newest);
    return elapsed >= static_cast<long>(minutes) * 60;
}

struct BookBackup::State {
    std::string books, dir, name, now_stamp, second_folder;
    // Books on a server: the environment pg_dump runs in (the connection's parameters).
    std::optional<std::vector<std::string>> dump_env;
    BookState state;
    Db source, dest;
    sqlite3_backup* backup = nullptr;
    std::unique_ptr<ReplacingFile> file;
    bool done = false;

    ~State() {
        if (backup) sqlite3_backup_finish(backup);
    }
};

BookBackup::BookBackup(std::unique_ptr<State> state) : s_(std::move(state)) {}
BookBackup::~BookBackup() = default;

namespace {

// pg_dump's environment: this program's, with the connection's parameters as libpq's variables (the
// password too, so that it is never on a command line that others on the computer can read).
std::vector<std::string> dump_environment(const std::string& uri) {
    std::map<std::string, std::string> vars;
    PQconninfoOption* defaults = PQconndefaults();
    std::map<std::string, std::string> env_of;
    for (PQconninfoOption* o = defaults; o && o->keyword; ++o)
        if (o->envvar) env_of[o->keyword] = o->envvar;
    PQconninfoFree(defaults);
    for (const auto& [key, value] : _server_params(uri))
        if (auto it = env_of.find(key); it != env_of.end()) vars[it->second] = value;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (!vars.count(std::string(entry.substr(0, entry.find('='))))) env.emplace_back(entry);
    }
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    return env;
}

// Runs pg_dump into `file` in its custom format; what it said on failure becomes the error.
void run_pg_dump(const std::vector<std::string>& env, const fs::path& file) {
    std::vector<std::string> args{"pg_dump", "--format=custom", "--no-password", "--file=" + file.string()};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    for (auto& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw Error(strf("The backup could not be started: %s", std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "pg_dump", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(err_pipe[0]);
        throw Error(rc == ENOENT ? std::string("A backup of books on a server needs PostgreSQL's pg_dump "
                                               "(Debian's postgresql-client); it was not found.")
                                 : strf("The backup could not be started: %s", std::strerror(rc)));
    }
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (said.size() < 4096) said.append(buf, static_cast<size_t>(n));
    }
    ::close(err_pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string why = trim(said);
        throw Error("The backup of the books on the server failed" + (why.empty() ? std::string(".") : ": " + why));
    }
}

}  // namespace

void _dump_server_books(const std::string& file) {
    run_pg_dump(dump_environment(db_path()), file);
}

std::unique_ptr<BookBackup> BookBackup::begin(bool manual) {
    if (in_demo()) return nullptr;
    if (on_server()) {
        // Only someone's "Back up now" makes a copy of server books: the hourly and sign-out copies are
        // of a book file.
        if (!manual) return nullptr;
        auto s = std::make_unique<State>();
        s->books = db_path();
        s->dir = backups_dir();
        s->now_stamp = now();
        s->dump_env = dump_environment(s->books);
        make_private_dir(s->dir);
        fs::path dir = s->dir;
        std::string compact = compact_stamp(s->now_stamp), ext(DUMP_EXT), mark(MANUAL_MARK);
        fs::path target = dir / ("backup-" + compact + mark + ext);
        std::error_code ec;
        for (int n = 2; fs::exists(target, ec); ++n)
            target = dir / strf("backup-%s-%d%s%s", compact.c_str(), n, mark.c_str(), ext.c_str());
        s->name = target.filename().string();
        s->file = std::make_unique<ReplacingFile>(target, ReplacingFile::Target::Own,
                                                  "The backup could not be written");
        return std::unique_ptr<BookBackup>(new BookBackup(std::move(s)));
    }
    auto s = std::make_unique<State>();
    s->books = db_path();
    s->dir = backups_dir();
    s->now_stamp = now();
    s->second_folder = backup_second_folder();

    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(s->books.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    s->source.reset(raw);
    if (rc != SQLITE_OK) throw Error(strf("Cannot open the books for a backup: %s", sqlite3_errstr(rc)));
    sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);
    // The counter is read while a read transaction keeps every commit out. A commit after it makes the
    // copy newer than the recorded state, which costs at most one backup more, never one too few.
    rc = sqlite3_exec(raw, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw Error(strf("Cannot read the books for a backup: %s", sqlite3_errmsg(raw)));
    std::optional<BookState> state = read_state(s->books);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    if (!state) throw Error("Cannot read the books for a backup.");
    s->state = *state;
    sqlite3_busy_timeout(raw, STEP_BUSY_MS);

    make_private_dir(s->dir);
    fs::path dir = s->dir;
    if (auto last = read_small_file(dir / LAST_BACKUP_FILE)) {
        auto nl = last->find('\n');
        if (nl != std::string::npos) {
            std::string name = last->substr(0, nl), recorded = trim(last->substr(nl + 1));
            std::error_code ec;
            if (recorded == s->state.text() && backup_stamp(name) && fs::is_regular_file(dir / name, ec))
                return nullptr;
        }
    }

    std::string compact = compact_stamp(s->now_stamp);
    const std::string mark(manual ? MANUAL_MARK : "");
    fs::path target = dir / ("backup-" + compact + mark + ".db");
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec); ++n)
        target = dir / strf("backup-%s-%d%s.db", compact.c_str(), n, mark.c_str());
    s->name = target.filename().string();
    s->file = std::make_unique<ReplacingFile>(target, ReplacingFile::Target::Own,
                                              "The backup could not be written");

    raw = nullptr;
    rc = sqlite3_open_v2(s->file->path().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    s->dest.reset(raw);
    if (rc != SQLITE_OK) throw Error(strf("The backup could not be written: %s", sqlite3_errstr(rc)));
    // The file is new and is put in place only once complete and on disk (ReplacingFile): a journal
    // and SQLite's own syncs would buy nothing.
    sqlite3_exec(raw, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
    s->backup = sqlite3_backup_init(raw, "main", s->source.get(), "main");
    if (!s->backup) throw Error(strf("The backup could not be started: %s", sqlite3_errmsg(raw)));
    return std::unique_ptr<BookBackup>(new BookBackup(std::move(s)));
}

bool BookBackup::step(int pages) {
    if (s_->done) return true;
    if (s_->dump_env) {
        // pg_dump takes a snapshot of its own: the copy is the books as one commit left them.
        run_pg_dump(*s_->dump_env, s_->file->path());
        s_->done = true;
        return true;
    }
    int rc = sqlite3_backup_step(s_->backup, pages < 0 ? -1 : std::max(pages, 1));
    if (rc == SQLITE_DONE) {
        s_->done = true;
        return true;
    }
    if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return false;
    throw Error(strf("The backup could not be written: %s", sqlite3_errstr(rc)));
}

double BookBackup::progress() const {
    if (s_->done) return 1.0;
    if (s_->dump_env) return 0.0;
    int total = sqlite3_backup_pagecount(s_->backup);
    if (total <= 0) return 0.0;
    return 1.0 - static_cast<double>(sqlite3_backup_remaining(s_->backup)) / total;
}

BackupResult BookBackup::finish() {
    if (!s_->done) throw Error("The backup is not complete yet.");
    if (s_->dump_env) {
        s_->file->commit();
        BackupResult result;
        result.path = (fs::path(s_->dir) / s_->name).string();
        return result;
    }
    int rc = sqlite3_backup_finish(s_->backup);
    s_->backup = nullptr;
    if (rc != SQLITE_OK) throw Error(strf("The backup could not be written: %s", sqlite3_errstr(rc)));
    s_->dest.reset();
    s_->source.reset();
    s_->file->commit();
    fs::path dir = s_->dir;
    BackupResult result;
    result.path = (dir / s_->name).string();
    {
        ReplacingFile last(dir / LAST_BACKUP_FILE, ReplacingFile::Target::Own,
                           "The backup record could not be written");
        last.write(s_->name + "\n" + s_->state.text() + "\n");
        last.commit();
    }
    apply_keep_rule(dir, s_->now_stamp);
    remove_leftover_temps(dir, {}, std::chrono::hours(1));

    if (!s_->second_folder.empty()) {
        fs::path second = s_->second_folder;
        std::error_code ec;
        if (!fs::is_directory(second, ec)) {
            result.second_folder_problem = strf(
                "The second backup folder \"%s\" is not there; this backup is kept here only, and the next "
                "one "
                "tries again.",
                second.c_str());
        } else {
            try {
                ReplacingFile copy(second / s_->name, ReplacingFile::Target::Own,
                                   strf("The backup could not be copied to \"%s\"", second.c_str()));
                copy.copy_from(result.path);
                copy.commit();
                result.second_copy = (second / s_->name).string();
                apply_keep_rule(second, s_->now_stamp);
            } catch (const std::exception& e) {
                result.second_folder_problem = std::string(e.what()) + "; this backup is kept here only.";
            }
        }
    }
    return result;
}

std::optional<BackupResult> backup_now(bool manual) {
    auto job = BookBackup::begin(manual);
    if (!job) return std::nullopt;
    while (!job->step(BookBackup::STEP_PAGES)) {
    }
    return job->finish();
}

namespace {

// The business name and the latest entry date a copy holds, read with the defences for untrusted files.
void describe(BackupInfo& info) {
    if (info.path.ends_with(DUMP_EXT)) {
        info.problem = "A copy of books on a server: it is restored into an empty database with pg_restore "
                       "(see the README), not here.";
        return;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(info.path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        info.problem = "It is not a book database.";
        return;
    }
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    auto text = [&](const char* sql, std::string& out) {
        sqlite3_stmt* stmt = nullptr;
        bool ok = sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK;
        int step = ok ? sqlite3_step(stmt) : SQLITE_ERROR;
        if (step == SQLITE_ROW) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out = t ? t : "";
        }
        sqlite3_finalize(stmt);
        return step == SQLITE_ROW || step == SQLITE_DONE;
    };
    if (!text("SELECT value FROM settings WHERE key = 'company_name'", info.business_name) ||
        !text("SELECT max(entry_date) FROM journal", info.latest_entry))
        info.problem = "It is not a book database.";
}

}  // namespace

std::vector<BackupInfo> backups() {
    std::vector<BackupInfo> out;
    auto add = [&](const fs::path& p, BackupKind kind, std::string when) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(p, ec))) return;
        BackupInfo info;
        info.path = p.string();
        info.kind = kind;
        info.when = std::move(when);
        info.size = static_cast<std::int64_t>(fs::file_size(p, ec));
        describe(info);
        out.push_back(std::move(info));
    };
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(backups_dir(), ec))
        if (auto stamp = backup_stamp(entry.path().filename().string()))
            add(entry.path(),
                entry.path().stem().string().ends_with(MANUAL_MARK) ? BackupKind::Manual : BackupKind::Automatic,
                *stamp);
    for (const auto& entry : fs::directory_iterator(data_dir(), ec))
        if (auto stamp = stamp_after(entry.path().filename().string(), "before-erase-"))
            add(entry.path(), BackupKind::EraseSafetyCopy, *stamp);
    fs::path before = db_path() + ".before-restore";
    struct stat st {};
    if (::lstat(before.c_str(), &st) == 0)
        add(before, BackupKind::BeforeRestore, local_time_text(st.st_mtime));
    std::stable_sort(out.begin(), out.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.when > b.when; });
    return out;
}

void restore_backup(const std::string& path, const SignedInUser& user) {
    if (user.role != "Admin") throw Error(ADMIN_ONLY_RESTORE);
    if (in_demo()) throw Error(std::string("Leave the demo books before restoring a backup.") + BOOKS_KEPT);
    if (in_tx()) throw Error(std::string("Finish the work in progress before restoring.") + BOOKS_KEPT);
    // A backup file takes the place of a book file; a server's books are restored on the server.
    if (on_server()) throw Error(std::string("A backup file can replace only books in a file.") + BOOKS_KEPT);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw Error(strf("The backup \"%s\" is not there.", path.c_str()) + BOOKS_KEPT);
    // The backup is copied beside the books and the copy is checked: what is checked is exactly what
    // takes the books' place, whatever happens to the backup meanwhile.
    ReplacingFile incoming(db_path(), ReplacingFile::Target::Own, "Cannot write beside the books");
    incoming.copy_from(path);
    _check_book_file(incoming.path(), "The backup");
    _replace_books(incoming);
    init_db();
    log_audit(user.username, "Restored a backup", fs::path(path).filename().string());
}

}  // namespace core
