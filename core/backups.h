#pragma once
// Automatic local backups of the books and restoring one. A backup is a consistent copy made with
// SQLite's online backup API into the "backups" folder beside the books (the folder its owner's alone,
// each file too), named "backup-YYYYMMDD-HHMMSS.db" by the local time it was taken (with "-manual" before
// ".db" when someone asked for it with "Back up now"); each is also copied
// to a second folder when the Admin has named one. The demo books are never backed up.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/books.h"
#include "core/users.h"

namespace core {

// Writes the books on the server into `file` as pg_dump's custom archive (core::Error in words when
// pg_dump is missing or fails).
void _dump_server_books(const std::string& file);

// The folder the backups go into: "backups" in the folder of the books.
std::string backups_dir();

// The setting that names the second folder (empty: none): BACKUP_SECOND_FOLDER_KEY (core/books.h).
std::string backup_second_folder();
// Admin only. The folder must be given as a full path; empty text removes it. It need not be there now
// (a USB stick that is out): a backup taken while it is missing stays local and the next one tries again.
void set_backup_second_folder(std::string_view folder, const SignedInUser& user);

// The keep rule: of the automatic backups stamped `stamps` ("YYYY-MM-DDTHH:MM:SS", any order), those
// to keep at `now`: the 10 newest, the newest of each of the last 30 days (today and the 29 before) and
// the newest of each of the last 12 months (this month and the 11 before). A stamp later than `now`
// (the clock was set back) is kept.
std::set<std::string> backups_to_keep(const std::vector<std::string>& stamps, std::string_view now);

// The stamp ("YYYY-MM-DDTHH:MM:SS") of a backup's file name (automatic or manual), or nothing for another
// name. The keep rule treats both kinds alike.
std::optional<std::string> backup_stamp(std::string_view file_name);

// Whether the hourly backup is due: no automatic backup was taken in the last `minutes`.
bool backup_due(int minutes = 60);

struct BackupResult {
    std::string path;                                  // the backup written
    std::string second_copy;                           // its copy in the second folder, or empty
    std::optional<std::string> second_folder_problem;  // why it was not copied there, when one is named
};

// One backup, taken in steps so that a window never waits for it: begin() on the thread that owns the
// books' connection, then step() until it says done and finish(), on that thread or on a worker (the
// copy reads the book through a connection of its own and touches nothing shared). Another program, or
// the window itself, may write to the books meanwhile: SQLite then starts the copy over, so what is
// written is always the books as one commit left them.
class BookBackup {
  public:
    // Pages copied per step: 4 MB of 4 KB pages, some 20 ms on a slow laptop. The book is held for
    // reading only during a step, so this is also the longest a write of the window waits.
    static constexpr int STEP_PAGES = 1024;

    // Nothing when the demo books are in use, or when the books have not changed since the last
    // backup (that backup is still there). core::Error when the books or the folder cannot be opened.
    // `manual`: asked for by someone ("Back up now"), and listed so.
    static std::unique_ptr<BookBackup> begin(bool manual = false);
    ~BookBackup();
    BookBackup(const BookBackup&) = delete;
    BookBackup& operator=(const BookBackup&) = delete;

    // Copies up to `pages` more pages (all that remain when negative); true once the copy is complete.
    // While another program holds the book for a moment it copies nothing and returns false.
    bool step(int pages = STEP_PAGES);
    // How far the copy is, 0..1.
    double progress() const;
    // Puts the complete copy in place, copies it to the second folder and applies the keep rule to both
    // folders. Call once step() has returned true.
    BackupResult finish();

  private:
    struct State;
    explicit BookBackup(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

// A whole backup at once (begin, every step, finish): the written path, or nothing when there was
// nothing to write (demo books, no change since the last backup).
std::optional<BackupResult> backup_now(bool manual = false);

enum class BackupKind { Automatic, Manual, EraseSafetyCopy, BeforeRestore };

struct BackupInfo {
    std::string path;
    std::string when;  // local "YYYY-MM-DDTHH:MM:SS"
    std::int64_t size = 0;
    BackupKind kind = BackupKind::Automatic;
    std::string business_name;           // the `company_name` it holds
    std::string latest_entry;            // the date of the latest entry it holds, empty when none
    std::optional<std::string> problem;  // why it could not be read; such a file cannot be restored
};

// The automatic backups, the erase safety copies and the copy kept by the last restore, newest first.
std::vector<BackupInfo> backups();

// Admin only. Replaces the books with the backup at `path` once a copy of it has passed the same checks
// as a cloud download, keeps the books in use as "<books>.before-restore", and reopens the books. A
// refused file changes nothing.
void restore_backup(const std::string& path, const SignedInUser& user);

}  // namespace core
