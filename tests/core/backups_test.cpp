// Automatic backups and restoring one, on real book files in a fresh folder with the clock pinned.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/files.h"
#include "tests/support/book_fixture.h"
#include "tests/support/kill_child.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BookTest;

const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};
const core::SignedInUser ACCOUNTANT{"ann", "Ann", "Accountant"};

// A value read from a book file other than the one in use, with nothing written to it; "(error)" when
// the file cannot answer.
std::string ask(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "(error)";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out = t ? t : "";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// Entries that do not balance or have fewer than two lines, in the file given.
const char* UNBALANCED =
    "SELECT count(*) FROM (SELECT j.id FROM journal j LEFT JOIN journal_lines l ON l.journal_id = j.id "
    "GROUP BY j.id HAVING count(l.id) < 2 OR abs(round(total(l.debit), 2) - round(total(l.credit), 2)) > "
    "0.005)";

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (core::backup_stamp(e.path().filename().string())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class Backups : public BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        core::set_setting("company_name", "Green Valley Farm");
        for (int i = 0; i < 5; ++i) sale("2026-03-0" + std::to_string(i + 1), 1000 + i);
    }

    std::int64_t sale(const std::string& date, double amount) {
        return core::post_journal(
            date, "Maize sale",
            {{id_of("1010"), amount, std::nullopt, ""}, {id_of("4010"), std::nullopt, amount, ""}});
    }
    fs::path backups() const { return dir() / "backups"; }
};

// ---- the keep rule ----------------------------------------------------------------------------------

struct KeepCase {
    const char* name;
    std::vector<std::string> stamps;
    const char* now;
    std::set<std::string> kept;
};

// Ten backups of the last hours: they fill the "last 10" so that the case's older ones stand on the
// day and month rules alone.
std::vector<std::string> with_recent(std::vector<std::string> older) {
    for (int m = 0; m < 10; ++m) older.push_back(core::strf("2026-12-16T23:%02d:00", m));
    return older;
}
std::set<std::string> recent_and(std::set<std::string> older) {
    for (int m = 0; m < 10; ++m) older.insert(core::strf("2026-12-16T23:%02d:00", m));
    return older;
}

TEST(KeepRule, Cases) {
    const KeepCase cases[] = {
        {"fewer than ten are all kept",
         {"2020-01-01T10:00:00", "2026-12-16T10:00:00"},
         "2026-12-16T23:30:00",
         {"2020-01-01T10:00:00", "2026-12-16T10:00:00"}},
        {"of twelve today the ten newest",
         {"2026-12-16T01:00:00", "2026-12-16T02:00:00", "2026-12-16T03:00:00", "2026-12-16T04:00:00",
          "2026-12-16T05:00:00", "2026-12-16T06:00:00", "2026-12-16T07:00:00", "2026-12-16T08:00:00",
          "2026-12-16T09:00:00", "2026-12-16T10:00:00", "2026-12-16T11:00:00", "2026-12-16T12:00:00"},
         "2026-12-16T23:30:00",
         {"2026-12-16T03:00:00", "2026-12-16T04:00:00", "2026-12-16T05:00:00", "2026-12-16T06:00:00",
          "2026-12-16T07:00:00", "2026-12-16T08:00:00", "2026-12-16T09:00:00", "2026-12-16T10:00:00",
          "2026-12-16T11:00:00", "2026-12-16T12:00:00"}},
        {"the newest of a day within 30 days",
         with_recent({"2026-12-10T08:00:00", "2026-12-10T17:00:00", "2026-11-17T09:00:00"}),
         "2026-12-16T23:30:00", recent_and({"2026-12-10T17:00:00", "2026-11-17T09:00:00"})},
        {"a day 30 days back falls to its month's rule",
         with_recent({"2026-11-16T09:00:00", "2026-11-17T09:00:00"}), "2026-12-16T23:30:00",
         recent_and({"2026-11-17T09:00:00"})},
        {"the newest of each of twelve months",
         with_recent(
             {"2026-01-05T09:00:00", "2026-01-28T09:00:00", "2025-12-31T23:59:59", "2025-12-01T00:00:00"}),
         "2026-12-16T23:30:00", recent_and({"2026-01-28T09:00:00"})},
        {"a month boundary at the start of the year",
         {"2026-01-31T10:00:00", "2026-01-31T11:00:00", "2026-01-31T12:00:00", "2026-01-31T13:00:00",
          "2026-01-31T14:00:00", "2026-01-31T15:00:00", "2026-01-31T16:00:00", "2026-01-31T17:00:00",
          "2026-01-31T18:00:00", "2026-01-31T19:00:00", "2025-02-28T23:00:00", "2025-02-01T00:00:00",
          "2025-01-31T23:59:59"},
         "2026-01-31T23:59:59",
         {"2026-01-31T10:00:00", "2026-01-31T11:00:00", "2026-01-31T12:00:00", "2026-01-31T13:00:00",
          "2026-01-31T14:00:00", "2026-01-31T15:00:00", "2026-01-31T16:00:00", "2026-01-31T17:00:00",
          "2026-01-31T18:00:00", "2026-01-31T19:00:00", "2025-02-28T23:00:00"}},
        {"a stamp after now is kept", with_recent({"2027-05-01T00:00:00", "2024-05-01T00:00:00"}),
         "2026-12-16T23:30:00", recent_and({"2027-05-01T00:00:00"})},
    };
    for (const KeepCase& c : cases) {
        EXPECT_EQ(core::backups_to_keep(c.stamps, c.now), c.kept) << c.name;
    }
}

// A year of hourly backups, the rule applied after each one as the program does: what is left at the end
// is exactly the last ten hours, the last backup of each of the 30 days and of each of the 12 months, and
// no older month ever loses its last backup on the way.
TEST(KeepRule, SimulatedYearOfHourlyBackups) {
    std::vector<std::string> kept;
    long first = *core::parse_iso_date("2026-01-01");
    std::size_t most = 0;
    std::string now;
    for (long day = first; day < first + 365; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            now = core::iso_date(day) + core::strf("T%02d:00:00", hour);
            kept.push_back(now);
            std::set<std::string> keep = core::backups_to_keep(kept, now);
            kept.assign(keep.begin(), keep.end());
            most = std::max(most, kept.size());
        }
    }
    ASSERT_EQ(now, "2026-12-31T23:00:00");
    std::set<std::string> want;
    for (int hour = 14; hour < 24; ++hour) want.insert(core::strf("2026-12-31T%02d:00:00", hour));
    long last = *core::parse_iso_date("2026-12-31");
    for (long day = last - 29; day <= last; ++day) want.insert(core::iso_date(day) + "T23:00:00");
    for (int month = 1; month <= 12; ++month) {
        long next = *core::parse_iso_date(month == 12 ? "2027-01-01" : core::strf("2026-%02d-01", month + 1));
        want.insert(core::iso_date(next - 1) + "T23:00:00");
    }
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), want);
    // The last hour is also the 31st's last and December's: 10 + 29 + 11.
    EXPECT_EQ(kept.size(), 50u);
    EXPECT_LE(most, 10u + 30u + 12u + 1u);
}

TEST(KeepRule, NamesCarryTheirStamp) {
    EXPECT_EQ(core::backup_stamp("backup-20261216-093000.db"), "2026-12-16T09:30:00");
    EXPECT_EQ(core::backup_stamp("backup-20261216-093000-2.db"), "2026-12-16T09:30:00");
    for (const char* other :
         {"backup-20261316-093000.db", "backup-20261216-0930.db", "before-erase-20261216-093000.db",
          "backup-20261216-093000.db.tmp", "backup-20261216-093000-x.db", "finance.db"})
        EXPECT_EQ(core::backup_stamp(other), std::nullopt) << other;
}

// ---- writing backups --------------------------------------------------------------------------------

TEST_F(Backups, CopyIsPrivateWholeAndNotRepeatedWhileUnchanged) {
    auto first = core::backup_now();
    ASSERT_TRUE(first);
    EXPECT_EQ(fs::path(first->path), backups() / "backup-20260315-093000.db");
    struct stat st {};
    ASSERT_EQ(::stat(backups().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first->path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ask(first->path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(ask(first->path, "SELECT count(*) FROM journal"), std::to_string(count("journal")));

    // Unchanged: not again, neither later nor after the program was restarted.
    core::pin_clock("2026-03-15T10:30:00");
    EXPECT_FALSE(core::backup_now());
    restart();
    EXPECT_FALSE(core::backup_now());
    EXPECT_EQ(names_in(backups()).size(), 1u);

    // A change, however small, is backed up.
    core::set_setting("company_name", "Green Valley Farm Ltd");
    auto second = core::backup_now();
    ASSERT_TRUE(second);
    EXPECT_EQ(ask(second->path, "SELECT value FROM settings WHERE key = 'company_name'"),
              "Green Valley Farm Ltd");
    // Two within one second get two names.
    sale("2026-03-15", 7);
    auto third = core::backup_now();
    ASSERT_TRUE(third);
    EXPECT_EQ(fs::path(third->path).filename(), "backup-20260315-103000-2.db");

    // A backup someone removed is written again although the books did not change.
    fs::remove(third->path);
    EXPECT_TRUE(core::backup_now());
}

TEST_F(Backups, DemoBooksAreNeverBackedUp) {
    core::set_demo(true);
    EXPECT_FALSE(core::backup_now());
    EXPECT_FALSE(core::BookBackup::begin());
    core::set_demo(false);
    EXPECT_FALSE(fs::exists(backups()) && !names_in(backups()).empty());
    EXPECT_TRUE(core::backup_now());
}

TEST_F(Backups, OldBackupsGoByTheKeepRuleAndOtherFilesStay) {
    fs::create_directories(backups());
    std::vector<std::string> made;
    for (int m = 1; m <= 11; ++m) made.push_back(core::strf("backup-2025%02d15-080000.db", m));
    for (const std::string& n : made) std::ofstream(backups() / n) << "old";
    std::ofstream(backups() / "notes.txt") << "mine";
    auto done = core::backup_now();
    ASSERT_TRUE(done);
    // At 2026-03-15 the 12 months reach back to April 2025, and the ten newest are kept whatever their
    // age: of the twelve, March 2025 stays as one of the ten, January and February go.
    std::vector<std::string> left = names_in(backups());
    EXPECT_EQ(left.size(), 10u);
    EXPECT_FALSE(fs::exists(backups() / made[0]));
    EXPECT_FALSE(fs::exists(backups() / made[1]));
    EXPECT_TRUE(fs::exists(backups() / made[2]));
    EXPECT_TRUE(fs::exists(backups() / "notes.txt"));
}

TEST_F(Backups, TheWindowsOwnWriteBetweenStepsIsInTheCopy) {
    core::tx([&] {
        for (int i = 0; i < 300; ++i) sale("2026-03-10", 50 + i);
    });  // several pages
    auto job = core::BookBackup::begin();
    ASSERT_TRUE(job);
    EXPECT_FALSE(job->step(2));
    EXPECT_GT(job->progress(), 0.0);
    std::int64_t late = sale("2026-03-14", 12345);
    while (!job->step(2)) {
    }
    auto done = job->finish();
    EXPECT_EQ(ask(done.path, "SELECT count(*) FROM journal WHERE id = " + std::to_string(late)), "1");
    EXPECT_EQ(ask(done.path, "PRAGMA integrity_check"), "ok");
    // The state recorded is the one from before the write: the next backup is written, not skipped.
    EXPECT_TRUE(core::backup_now());
}

// A child process posts entries all the while the backup is taken in small steps; the copy is whole
// and every entry in it balances.
TEST_F(Backups, ConsistentWhileAnotherProcessWrites) {
    core::tx([&] {
        for (int i = 0; i < 400; ++i) sale("2026-03-10", 50 + i);
    });
    std::int64_t before = count("journal");
    core::close_db();
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 0;
        try {
            for (int i = 0; i < 300; ++i) {
                core::tx([&] {
                    std::int64_t a = id_of("1010"), b = id_of("4010"), c = id_of("2100");
                    core::post_journal("2026-03-12", "Split sale",
                                       {{a, 300.0 + i, std::nullopt, ""},
                                        {b, std::nullopt, 200.0, ""},
                                        {c, std::nullopt, 100.0 + i, ""}});
                });
                usleep(1000);
            }
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    usleep(20000);
    auto job = core::BookBackup::begin();
    ASSERT_TRUE(job);
    while (!job->step(4)) usleep(200);
    auto done = job->finish();
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ask(done.path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(ask(done.path, UNBALANCED), "0");
    EXPECT_GE(std::stoll(ask(done.path, "SELECT count(*) FROM journal")), before);
    EXPECT_EQ(
        ask(done.path, "SELECT count(*) FROM journal_lines WHERE journal_id NOT IN (SELECT id FROM journal)"),
        "0");
}

// ---- the second folder ------------------------------------------------------------------------------

TEST_F(Backups, SecondFolderMissingIsSurvivedAndTheNextOneTriesAgain) {
    fs::path stick = dir() / "stick";
    EXPECT_EQ(error_of([&] { core::set_backup_second_folder(stick.string(), ACCOUNTANT); }),
              "Only an Admin can choose the second backup folder.");
    EXPECT_EQ(core::backup_second_folder(), "");
    EXPECT_NE(error_of([&] { core::set_backup_second_folder("relative/place", ADMIN); }), "(accepted)");
    core::set_backup_second_folder(stick.string(), ADMIN);
    EXPECT_EQ(core::backup_second_folder(), stick.string());

    auto first = core::backup_now();
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::exists(first->path));
    EXPECT_EQ(first->second_copy, "");
    ASSERT_TRUE(first->second_folder_problem);
    EXPECT_NE(first->second_folder_problem->find("is not there"), std::string::npos);
    EXPECT_FALSE(fs::exists(stick));

    fs::create_directory(stick);
    core::pin_clock("2026-03-15T10:30:00");
    sale("2026-03-15", 99);
    auto second = core::backup_now();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->second_folder_problem);
    EXPECT_EQ(fs::path(second->second_copy), stick / "backup-20260315-103000.db");
    EXPECT_EQ(testsupport::read_file(second->second_copy), testsupport::read_file(second->path));
    struct stat st {};
    ASSERT_EQ(::stat(second->second_copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---- the list and restoring -------------------------------------------------------------------------

TEST_F(Backups, ListShowsEveryKindWithWhatItHolds) {
    auto b = core::backup_now();
    ASSERT_TRUE(b);
    core::pin_clock("2026-03-16T08:00:00");
    sale("2026-03-16", 5);
    std::string erase_copy = core::erase_data(true, "admin");
    core::restore_backup(b->path, ADMIN);

    auto list = core::backups();
    ASSERT_EQ(list.size(), 3u);
    std::map<core::BackupKind, core::BackupInfo> by_kind;
    for (const auto& info : list) by_kind[info.kind] = info;
    const auto& automatic = by_kind.at(core::BackupKind::Automatic);
    EXPECT_EQ(automatic.path, b->path);
    EXPECT_EQ(automatic.when, "2026-03-15T09:30:00");
    EXPECT_EQ(automatic.size, static_cast<std::int64_t>(fs::file_size(b->path)));
    EXPECT_EQ(automatic.business_name, "Green Valley Farm");
    EXPECT_EQ(automatic.latest_entry, "2026-03-05");
    EXPECT_FALSE(automatic.problem);
    const auto& erased = by_kind.at(core::BackupKind::EraseSafetyCopy);
    EXPECT_EQ(erased.path, erase_copy);
    EXPECT_EQ(erased.when, "2026-03-16T08:00:00");
    EXPECT_EQ(erased.latest_entry, "2026-03-16");
    const auto& before = by_kind.at(core::BackupKind::BeforeRestore);
    EXPECT_EQ(fs::path(before.path), fs::path(book().string() + ".before-restore"));
    EXPECT_EQ(before.latest_entry, "");  // the erased books were the ones replaced
    EXPECT_EQ(before.business_name, "Green Valley Farm");
}

// "Back up now" is marked in the name and listed as manual; the keep rule and the hourly rule count it
// like any other backup.
TEST_F(Backups, ManualBackupsAreNamedAndListedSo) {
    auto manual = core::backup_now(true);
    ASSERT_TRUE(manual);
    EXPECT_EQ(fs::path(manual->path), backups() / "backup-20260315-093000-manual.db");
    sale("2026-03-15", 5);
    auto again = core::backup_now(true);
    ASSERT_TRUE(again);
    EXPECT_EQ(fs::path(again->path), backups() / "backup-20260315-093000-2-manual.db");
    sale("2026-03-15", 6);
    auto automatic = core::backup_now();
    ASSERT_TRUE(automatic);
    EXPECT_EQ(fs::path(automatic->path), backups() / "backup-20260315-093000.db");
    EXPECT_EQ(core::backup_stamp("backup-20260315-093000-manual.db"), "2026-03-15T09:30:00");
    EXPECT_EQ(core::backup_stamp("backup-20260315-093000-manual-2.db"), std::nullopt);
    EXPECT_FALSE(core::backup_due());
    std::map<std::string, core::BackupKind> kinds;
    for (const auto& info : core::backups()) kinds[fs::path(info.path).filename()] = info.kind;
    EXPECT_EQ(kinds, (std::map<std::string, core::BackupKind>{
                         {"backup-20260315-093000-manual.db", core::BackupKind::Manual},
                         {"backup-20260315-093000-2-manual.db", core::BackupKind::Manual},
                         {"backup-20260315-093000.db", core::BackupKind::Automatic}}));
}

TEST_F(Backups, RestoreReplacesTheBooksKeepsTheOldOnesAndReopens) {
    auto b = core::backup_now();
    ASSERT_TRUE(b);
    std::int64_t entries = count("journal");
    sale("2026-03-15", 777);
    EXPECT_EQ(error_of([&] { core::restore_backup(b->path, ACCOUNTANT); }),
              "Only an Admin can restore a backup.");
    EXPECT_EQ(count("journal"), entries + 1);

    core::restore_backup(b->path, ADMIN);
    EXPECT_EQ(count("journal"), entries);  // the connection in use reads the restored books
    EXPECT_EQ(ask(book().string() + ".before-restore", "SELECT count(*) FROM journal"),
              std::to_string(entries + 1));
    struct stat st {};
    ASSERT_EQ(::stat(book().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ((*core::q1("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"))[0].str(),
              "Restored a backup");
    // The restored books are another file: the next backup is written.
    EXPECT_TRUE(core::backup_now());
}

TEST_F(Backups, RestoreOfADamagedOrForeignFileIsRefusedAndChangesNothing) {
    auto b = core::backup_now();
    ASSERT_TRUE(b);
    sale("2026-03-15", 777);
    const auto tables = {"journal", "journal_lines", "accounts"};

    std::string bytes = testsupport::read_file(b->path);
    fs::path damaged = dir() / "damaged.db";
    std::string broken = bytes;
    // Every page after the first gets a page header that no b-tree page has.
    std::size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    ASSERT_GT(bytes.size(), 3 * page);
    for (std::size_t at = page; at < broken.size(); at += page)
        for (std::size_t i = 0; i < 8; ++i) broken[at + i] = '\x5a';
    std::ofstream(damaged, std::ios::binary) << broken;
    fs::path text = dir() / "notes.db";
    std::ofstream(text) << "not a database at all";
    fs::path foreign = dir() / "foreign.db";
    {
        sqlite3* db = nullptr;
        sqlite3_open(foreign.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE photos(id INTEGER PRIMARY KEY, name TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    fs::path trap = dir() / "trap.db";
    fs::copy_file(b->path, trap);
    {
        sqlite3* db = nullptr;
        sqlite3_open(trap.c_str(), &db);
        sqlite3_exec(db, "CREATE TRIGGER t AFTER INSERT ON journal BEGIN DELETE FROM accounts; END", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
    }

    struct Refusal {
        fs::path file;
        const char* says;
    };
    for (const Refusal& r :
         {Refusal{damaged, "The backup is "}, Refusal{text, "The backup is not a book database."},
          Refusal{foreign, "The backup does not hold books"}, Refusal{trap, "holds a trigger"},
          Refusal{dir() / "missing.db", "is not there"}}) {
        std::string before = dump(tables);
        std::string file_before = testsupport::read_file(book());
        std::string message = error_of([&] { core::restore_backup(r.file.string(), ADMIN); });
        EXPECT_NE(message.find(r.says), std::string::npos) << r.file << ": " << message;
        EXPECT_NE(message.find("Your books were left as they were."), std::string::npos) << message;
        EXPECT_EQ(dump(tables), before) << r.file;
        core::close_db();
        EXPECT_TRUE(testsupport::read_file(book()) == file_before) << r.file;
        EXPECT_FALSE(fs::exists(book().string() + ".before-restore")) << r.file;
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.path().filename().string().starts_with(".")) beside.push_back(e.path().filename());
        EXPECT_TRUE(beside.empty()) << r.file << " left " << beside.front();
    }
}

// A backup whose tables or indexes say more than this program's own (a conflict clause that would
// silently replace earlier lines of an account, an index of another's making) is refused untouched; a
// backup of older books, which the next start brings up to date, is restored.
TEST_F(Backups, RestoreComparesEveryDefinitionWithTheProgramsOwn) {
    sale("2026-03-10", 100);
    sale("2026-03-11", 200);
    auto b = core::backup_now();
    ASSERT_TRUE(b);
    sale("2026-03-15", 777);
    auto copy_with = [&](const char* name, const char* sql) {
        fs::path file = dir() / name;
        fs::copy_file(b->path, file);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
        return file;
    };
    const fs::path hostile[] = {
        copy_with("replace.db",
                  "CREATE TABLE lines2 (id INTEGER PRIMARY KEY, journal_id INTEGER NOT NULL REFERENCES journal(id),"
                  " account_id INTEGER NOT NULL REFERENCES accounts(id), debit REAL DEFAULT 0, credit REAL DEFAULT 0,"
                  " description TEXT, reconciled INTEGER DEFAULT 0, enterprise_id INTEGER,"
                  " UNIQUE(account_id) ON CONFLICT REPLACE);"
                  "INSERT INTO lines2 SELECT * FROM journal_lines; DROP TABLE journal_lines;"
                  "ALTER TABLE lines2 RENAME TO journal_lines;"),
        copy_with("extra_index.db", "CREATE INDEX ix_mine ON journal_lines(description)"),
        copy_with("other_index.db",
                  "DROP INDEX ix_lines_account; CREATE UNIQUE INDEX ix_lines_account ON journal_lines(id, account_id)"),
        copy_with("extra_column.db", "ALTER TABLE contacts ADD COLUMN region TEXT"),
        // SQLite finds a table by its name in any capitals.
        copy_with("capitals.db",
                  "CREATE TABLE d2 (id INTEGER PRIMARY KEY, doctype TEXT NOT NULL, number TEXT, contact_id INTEGER,"
                  " doc_date TEXT, due_date TEXT, total REAL DEFAULT 0, vat REAL DEFAULT 0, paid REAL DEFAULT 0,"
                  " status TEXT DEFAULT 'Open', memo TEXT, journal_id INTEGER, created_at TEXT,"
                  " UNIQUE(contact_id) ON CONFLICT REPLACE); DROP TABLE documents; ALTER TABLE d2 RENAME TO Documents;"),
    };
    const char* named[] = {"table \"journal_lines\"", "index \"ix_mine\"", "index \"ix_lines_account\"",
                           "table \"contacts\"", "table \"Documents\""};
    const auto tables = {"journal", "journal_lines", "accounts"};
    for (size_t i = 0; i < std::size(hostile); ++i) {
        const fs::path& file = hostile[i];
        std::string before = dump(tables), file_before = testsupport::read_file(book()),
                    backup_before = testsupport::read_file(file);
        std::string message = error_of([&] { core::restore_backup(file.string(), ADMIN); });
        EXPECT_EQ(message, std::string("The backup is not books of this program (its ") + named[i] +
                               " is not defined as this program defines it). Your books were left as they were.");
        EXPECT_EQ(dump(tables), before);
        core::close_db();
        EXPECT_TRUE(testsupport::read_file(book()) == file_before) << file;
        EXPECT_TRUE(testsupport::read_file(file) == backup_before) << file;
        EXPECT_FALSE(fs::exists(book().string() + ".before-restore"));
    }

    // Books from before the currency, reconciliation, document number, void reason, credit note and disposal
    // changes.
    fs::path older = copy_with("older.db",
                               "DROP INDEX ux_documents_number; ALTER TABLE journal_lines DROP COLUMN enterprise_id;"
                               "ALTER TABLE journal_lines DROP COLUMN reconciled;"
                               "DROP INDEX ix_journal_amount; ALTER TABLE journal DROP COLUMN amount;"
                               "ALTER TABLE documents DROP COLUMN ref_doc_id; ALTER TABLE documents DROP COLUMN credited;"
                               "ALTER TABLE journal DROP COLUMN document_id;"
                               "ALTER TABLE journal DROP COLUMN voided_at; ALTER TABLE journal DROP COLUMN voided_by;"
                               "ALTER TABLE journal DROP COLUMN void_reason;"
                               "ALTER TABLE journal DROP COLUMN fx_rate; ALTER TABLE journal DROP COLUMN currency;"
                               "ALTER TABLE assets DROP COLUMN enterprise_id;"
                               "ALTER TABLE assets DROP COLUMN proceeds; ALTER TABLE assets DROP COLUMN disposed_on;");
    EXPECT_NO_THROW(core::restore_backup(older.string(), ADMIN));
    EXPECT_EQ(count("journal"), 7);
    // Its entries gain their totals as it opens.
    EXPECT_EQ(count("journal WHERE amount IS NULL"), 0);
    EXPECT_EQ(count("journal j WHERE amount <> (SELECT round(total(debit), 2) FROM journal_lines "
                    "WHERE journal_id = j.id)"),
              0);
    EXPECT_EQ(count("pragma_table_info('journal') WHERE name IN ('currency', 'fx_rate', 'void_reason', 'voided_by', "
                    "'voided_at', 'document_id')"),
              6);
    EXPECT_EQ(count("pragma_table_info('documents') WHERE name IN ('credited', 'ref_doc_id')"), 2);
    EXPECT_EQ(count("pragma_table_info('assets') WHERE name IN ('disposed_on', 'proceeds')"), 2);
    EXPECT_EQ(count("sqlite_master WHERE name = 'ux_documents_number'"), 1);
}

// ---- a restore killed at any moment -----------------------------------------------------------------

// A child restores the backup and is killed after `delay_us` (none: it finishes). Returns the seconds
// from the child's start to its end, and whether it was killed.
std::pair<double, bool> restore_in_child(const std::string& backup, std::optional<long> delay_us) {
    const testsupport::ChildEnd end =
        testsupport::run_child([&] { core::restore_backup(backup, ADMIN); }, delay_us);
    if (!delay_us && end.exit_code != 0) throw std::runtime_error("restore failed");
    return {end.seconds, end.killed};
}

TEST_F(Backups, RestoreKilledAtAnyMomentLeavesTheOldOrTheNewBooks) {
    // Old and new books told apart by the company name and their entries.
    core::tx([&] {
        for (int i = 0; i < 200; ++i) sale("2026-03-10", 10 + i);
    });
    auto b = core::backup_now();
    ASSERT_TRUE(b);
    std::string new_entries = std::to_string(count("journal"));
    core::set_setting("company_name", "Old Books");
    core::tx([&] {
        for (int i = 0; i < 50; ++i) sale("2026-03-11", 10 + i);
    });
    std::string old_entries = std::to_string(count("journal"));
    core::close_db();
    fs::path old_copy = dir() / "old-books.keep";
    fs::copy_file(book(), old_copy);
    auto reset = [&] {
        core::close_db();
        fs::copy_file(old_copy, book(), fs::copy_options::overwrite_existing);
        fs::permissions(book(), fs::perms::owner_read | fs::perms::owner_write);
        for (const char* side : {"-journal", ".before-restore"}) fs::remove(book().string() + side);
    };

    double full = restore_in_child(b->path, std::nullopt).first;
    std::mt19937 rng(testsupport::kill_seed());
    std::uniform_real_distribution<double> when(0.0, 1.3);
    int old_seen = 0, new_seen = 0;
    for (int round = 0; round < 40; ++round) {
        reset();
        long delay = static_cast<long>(full * when(rng) * 1e6);
        restore_in_child(b->path, delay);
        // The next start: the books open, pass their check and are one or the other.
        restart();
        std::string name = core::get_setting("company_name", "");
        std::string entries = std::to_string(count("journal"));
        ASSERT_TRUE((name == "Old Books" && entries == old_entries) ||
                    (name == "Green Valley Farm" && entries == new_entries))
            << "round " << round << " after " << delay << " us: " << name << ", " << entries << " entries";
        (name == "Old Books" ? old_seen : new_seen)++;
        EXPECT_EQ((*core::q1("PRAGMA integrity_check"))[0].str(), "ok");
        EXPECT_EQ((*core::q1(UNBALANCED))[0].i64(), 0);
        // Whenever the new books are in place, the old ones are kept beside them.
        if (name == "Green Valley Farm") {
            EXPECT_EQ(ask(book().string() + ".before-restore",
                          "SELECT value FROM settings WHERE key = 'company_name'"),
                      "Old Books");
        }
    }
    // The kills fell on both sides of the rename.
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
}

// ---- a backup killed part-way ------------------------------------------------------------------------

// A power cut during a backup leaves its half copy under a temporary name, never under a backup's name;
// the next start removes such copies from both folders and leaves the complete backups as they were.
TEST_F(Backups, HalfCopiesOfKilledBackupsGoAtTheNextStart) {
    const fs::path second = dir() / "usb";
    fs::create_directory(second);
    core::set_backup_second_folder(second.string(), ADMIN);
    // Books of some size, so that a copy takes long enough to be cut.
    core::tx([&] {
        for (int i = 0; i < 3000; ++i) sale("2026-03-10", 1 + i);
    });
    core::close_db();
    double full = testsupport::run_child([] { core::backup_now(); }, std::nullopt).seconds;
    std::mt19937 rng(testsupport::kill_seed());
    std::uniform_real_distribution<double> when(0.0, 1.2);
    int cut = 0;
    auto temps_in = [](const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (core::is_replacing_temp_name(e.path().filename().string())) out.push_back(e.path().filename());
        return out;
    };
    for (int round = 0; round < 30; ++round) {
        sale("2026-03-11", 5000 + round);  // something new to back up
        core::close_db();
        testsupport::run_child([] { core::backup_now(); }, static_cast<long>(full * when(rng) * 1e6));
        if (!temps_in(backups()).empty() || !temps_in(second).empty()) ++cut;
    }
    ASSERT_GT(cut, 0) << "no kill fell during a copy";
    // Every file under a backup's name is a whole backup.
    auto whole = [](const fs::path& folder) {
        std::vector<std::string> names = names_in(folder);
        for (const std::string& name : names) {
            sqlite3* db = nullptr;
            sqlite3_open_v2((folder / name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
            EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") << name;
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        return names;
    };
    const auto kept = whole(backups()), kept_second = whole(second);
    // A copy cut short in the second folder, too, and all of them five minutes old and more.
    { std::ofstream(second / ".backup-20260310-093000.db.tavelo-0badc0de.tmp") << "half"; }
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    for (const fs::path& folder : {backups(), second})
        for (const auto& e : fs::directory_iterator(folder)) fs::last_write_time(e.path(), old);

    restart();
    EXPECT_EQ(temps_in(backups()), std::vector<std::string>{});
    EXPECT_EQ(temps_in(second), std::vector<std::string>{});
    EXPECT_EQ(whole(backups()), kept);
    EXPECT_EQ(whole(second), kept_second);
    EXPECT_TRUE(fs::exists(backups() / ".last-backup"));
}

}  // namespace
