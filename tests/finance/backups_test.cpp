// The automatic local backups of the window (after a sign-out, on close, hourly while someone works, never
// of the demo books) and the backups group of the settings screen: the list for every role, a backup now,
// restoring one, and the second folder. Real book files in a fresh folder, the clock pinned.
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "core/core.h"
#include "finance/auto_backup.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::SettingsScreen;

namespace {

// Password for the built-in admin, taken from a build-time macro; sign_in_as uses it only for the
// "Admin" role, and other roles get their own user.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// Returns the id of the Asset account with the lowest code. Every record_capital call in these
// tests uses it as the cash side. The q1 result is dereferenced unchecked, so the book must hold
// at least one Asset account.
std::int64_t cash_account() {
    return (*core::q1("SELECT id FROM accounts WHERE type = 'Asset' ORDER BY code LIMIT 1"))[0].i64();
}

// Tells which books are in the file by adding the credits on Equity lines. For example, 500000 +
// 200000 reads 700000 before a restore and 500000 after it. coalesce makes a book with no such
// lines read 0 instead of NULL.
double capital_total() {
    return (
               *core::q1("SELECT coalesce(sum(credit), 0) FROM journal_lines l JOIN accounts a ON a.id = "
                         "l.account_id WHERE a.type = 'Equity'"))[0]
        .num();
}

// The automatic backups in the backups folder, by file name.
QStringList automatic_files() {
    QStringList names;
    for (const auto& b : core::backups())
        if (b.kind == core::BackupKind::Automatic)
            names << QFileInfo(QString::fromStdString(b.path)).fileName();
    // Sorting keeps the comparison from depending on the order core::backups() returns. Automatic
    // names carry the time as YYYYMMDD-HHMMSS, so name order is also time order.
    names.sort();
    return names;
}

// Sets the company name in the book that init opened before any screen reads it, so lists and
// questions show "Kato Farm".
struct Window : TestApp {
    Window() { core::set_setting("company_name", "Kato Farm"); }
    // Any role other than "Admin" becomes user "u_<role in lower case>" with password "pw-12345";
    // "Viewer", for example, gives "u_viewer". The user is added only when get_user finds none, so
    // the several Window objects of one test reuse it. A failed sign-in leaves app.user empty and
    // fails the test.
    void sign_in_as(const QString& role) {
        if (role == QLatin1String("Admin")) {
            sign_in(QStringLiteral("admin"), ADMIN_PW);
        } else {
            if (!core::get_user("u_" + role.toLower().toStdString()))
                core::add_user("u_" + role.toLower().toStdString(), "pw-12345", "Someone", role.toStdString(),
                               "");
            sign_in(QStringLiteral("u_") + role.toLower(), QStringLiteral("pw-12345"));
        }
        QVERIFY(app.user);
    }
    // Both helpers press the side bar's named widgets, so the window's own sign-out and navigation
    // handlers run as for a user.
    void sign_out() { press(app.side->findChild<QWidget*>(QStringLiteral("sign_out"))); }
    void open_settings() { press(app.side->findChild<QWidget*>(QStringLiteral("nav_settings"))); }
    // The const_cast lets a const accessor pass the App to settings_screen. Tests treat a null
    // result as "the settings screen is no longer shown".
    SettingsScreen* screen() const { return finance::settings_screen(const_cast<finance::App&>(app)); }
    // Dereferences screen() unchecked, so it needs the settings screen open. It is null in the
    // demo books, where the screen shows a note instead of a list.
    QTreeWidget* list() const { return screen()->_backup_list; }
    // Fails with the widget's name when find gives nothing. That happens for a button the
    // signed-in role is not offered.
    void click(const char* name) const {
        auto* w = find<QWidget>(QLatin1String(name));
        QVERIFY2(w, name);
        press(w);
    }
    // Selects the list's row of that file.
    void select(const std::string& path) const {
        // Rows are matched on the id stored in each row, which is the backup file's path. If more
        // than one row matches, the last one becomes current. If none matches and no row was
        // current, the QVERIFY fails.
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            if (finance::ListView::id_of(list()->topLevelItem(i)).toString() == QString::fromStdString(path))
                list()->setCurrentItem(list()->topLevelItem(i));
        QVERIFY(list()->currentItem());
    }
    QString last(const char* kind) const {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (it->kind == QLatin1String(kind)) return it->text;
        return QStringLiteral("<none>");
    }
};

}  // namespace

class BackupsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Pins the clock to 2026-03-15 09:30:00 for each test. The expected names and dates derive
    // from that instant; an automatic backup taken at once is named backup-20260315-093000.db.
    void init() { book_ = std::make_unique<TempBook>("2026-03-15T09:30:00"); }
    // Dropping the TempBook between tests keeps one test's backups out of another's list.
    void cleanup() { book_.reset(); }

    void sign_out_close_and_the_hour_each_take_a_backup_of_changed_books() {
        Window t;
        t.sign_in_as(QStringLiteral("Admin"));
        // This entry changes the books, so the sign-out has something to back up.
        core::record_capital("2026-03-15", 500000, cash_account());
        t.sign_out();
        // Written beside the window, not before the sign-in screen shows.
        QVERIFY(t.app.login_screen());
        // running() is still true once the sign-in screen shows, so the backup works in the
        // background. QTRY_VERIFY then polls until it ends.
        QVERIFY(t.app._backups->running());
        QTRY_VERIFY(!t.app._backups->running());
        QCOMPARE(automatic_files(), QStringList{QStringLiteral("backup-20260315-093000.db")});
        // The backup must have mode 0600, readable and writable by its owner only.
        struct stat st {};
        QCOMPARE(::stat(core::backups()[0].path.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        // latest_entry is the date of the newest entry inside the backup, here the capital
        // recorded on 2026-03-15.
        QCOMPARE(core::backups()[0].latest_entry, std::string("2026-03-15"));

        // Hourly while someone works: not before the hour is up, then only while there are changes.
        t.sign_in_as(QStringLiteral("Admin"));  // the sign-in's audit entry is a change
        // The last backup was taken at 09:30. At 09:45 and 10:29:59 the hour is not up, so there
        // is still one file. At 10:30:00 a second file is written. At 11:45 a backup is due, but
        // nothing has changed since 10:30.
        const struct {
            const char* now;
            int files;
        } hours[] = {
            {"2026-03-15T09:45:00", 1},
            {"2026-03-15T10:29:59", 1},
            {"2026-03-15T10:30:00", 2},  // an hour after the last one
            {"2026-03-15T11:45:00", 2},  // due, but nothing changed since
        };
        // Each pass pins the clock, runs the tick the timer would run, and waits for the worker
        // before counting the files.
        for (const auto& h : hours) {
            core::pin_clock(h.now);
            t.app._backup_tick();
            // wait() blocks until the background backup ends, so the count sees the finished file
            // instead of racing the worker.
            t.app._backups->wait();
            QVERIFY2(automatic_files().size() == h.files, h.now);
        }
        // The window's own timer asks every minute.
        auto* timer = t.app.findChild<QTimer*>(QStringLiteral("backup_timer"));
        // The timer only asks every minute; whether a backup is written is decided by the
        // hour-and-change rule above.
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 60 * 1000);

        // On close: the changes since the last backup are saved; unchanged books are not written again.
        core::pin_clock("2026-03-15T12:00:00");
        // A new entry at 12:00 makes close() write backup-20260315-120000.db. The file count is
        // read as soon as close() returns, with no wait.
        core::record_capital("2026-03-15", 200000, cash_account());
        t.app.close();
        QCOMPARE(automatic_files().size(), 3);
        QVERIFY(automatic_files().contains(QStringLiteral("backup-20260315-120000.db")));
        core::pin_clock("2026-03-15T12:05:00");
        // No change since 12:00, so the second close leaves the count at three.
        t.app.close();
        QCOMPARE(automatic_files().size(), 3);
    }

    void the_demo_books_are_never_backed_up() {
        Window t;
        // Opens the demo books before signing in; in_demo() confirms that the switch took place.
        t.app._open_demo();
        t.sign_in_as(QStringLiteral("Admin"));
        QVERIFY(core::in_demo());
        core::record_capital("2026-03-15", 500000, cash_account());
        t.sign_out();
        // The books changed and the user signed out, yet no backup starts in the demo books.
        QVERIFY(!t.app._backups->running());
        // At 11:00 real books would be due for their hourly backup, so an idle tick here shows the
        // demo rule at work.
        core::pin_clock("2026-03-15T11:00:00");
        t.sign_in_as(QStringLiteral("Admin"));
        t.app._backup_tick();
        QVERIFY(!t.app._backups->running());
        t.open_settings();
        QVERIFY(!t.list());
        QVERIFY(t.find<QLabel>(QStringLiteral("backups_note"))
                    ->text()
                    .startsWith(QStringLiteral("The demo books are never backed up.")));
        t.app.close();
        // Either no backups folder was made at all, or it holds no automatic file.
        QVERIFY(!QDir(book_->dir() + QStringLiteral("/backups")).exists() || automatic_files().isEmpty());
    }

    void every_role_sees_the_list_and_only_an_admin_restores_or_names_a_folder() {
        core::record_capital("2026-03-10", 500000, cash_account());
        core::set_setting("company_name", "Kato Farm");
        // A real backup is taken at 2026-03-14 18:00. erase_data then runs at 09:30, keeps a
        // safety copy of the books it erases and returns that copy's path; the list shows it as
        // "Before erase".
        core::pin_clock("2026-03-14T18:00:00");
        core::backup_now();
        core::pin_clock("2026-03-15T09:30:00");
        const std::string safety = core::erase_data(true, "admin");
        // A file of the backups' name that is no book.
        QFile junk(book_->dir() + QStringLiteral("/backups/backup-20260301-120000.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'x'));
        junk.close();

        // For each role, which buttons and labels exist. The list itself is expected for all three
        // roles.
        const struct {
            const char* role;
            bool back_up, restore, folder;
        } roles[] = {
            {"Admin", true, true, true},
            {"Accountant", true, false, false},
            {"Viewer", false, false, false},
        };
        for (const auto& r : roles) {
            // A fresh window per role, all on the same book and the same three files.
            Window t;
            t.sign_in_as(QLatin1String(r.role));
            t.open_settings();
            QVERIFY2(t.list(), r.role);
            QCOMPARE(t.list()->topLevelItemCount(), 3);
            QStringList rows;
            for (int i = 0; i < 3; ++i) {
                QStringList cells;
                // Column 2, the size, is blanked in this comparison; only the junk file's fixed
                // size is checked below.
                for (int c = 0; c < 5; ++c)
                    cells << (c == 2 ? QString() : t.list()->topLevelItem(i)->text(c));
                rows << cells.join(QLatin1Char('|'));
            }
            // Newest first: the 09:30 safety copy, the 18:00 backup, then the junk file. The junk
            // file has no company name.
            QCOMPARE(rows, (QStringList{
                               QStringLiteral("2026-03-15 09:30|Before erase||Kato Farm|2026-03-10"),
                               QStringLiteral("2026-03-14 18:00|Automatic||Kato Farm|2026-03-10"),
                               QStringLiteral("2026-03-01 12:00|Automatic|||Cannot be read"),
                           }));
            QCOMPARE(t.list()->topLevelItem(2)->text(2), QStringLiteral("8.0 kB"));
            QCOMPARE(t.find<QLabel>(QStringLiteral("backups_dir"))->text(),
                     QStringLiteral("Backups are kept in:  ") + book_->dir() + QStringLiteral("/backups"));
            QVERIFY(t.find<QLabel>(QStringLiteral("no_backups"))->isHidden());
            // A button the role is not offered is absent, not disabled, so find returns null.
            QCOMPARE(t.find<QWidget>(QStringLiteral("back_up_now")) != nullptr, r.back_up);
            QCOMPARE(t.find<QWidget>(QStringLiteral("restore_backup")) != nullptr, r.restore);
            QCOMPARE(t.find<QWidget>(QStringLiteral("choose_second_folder")) != nullptr, r.folder);
            QCOMPARE(t.find<QLabel>(QStringLiteral("second_folder")) != nullptr, r.folder);
        }
        // The safety copy from erase_data is still there after the three windows.
        QVERIFY(QFile::exists(QString::fromStdString(safety)));
    }

    void restoring_a_backup_replaces_the_books_and_everyone_signs_in_again() {
        core::set_setting("company_name", "Kato Farm");
        // The backup at 18:00 holds 500000 of capital. A further 200000 at 09:30 brings the books
        // in use to 700000.
        core::record_capital("2026-03-10", 500000, cash_account());
        core::pin_clock("2026-03-14T18:00:00");
        const std::string taken = core::backup_now()->path;
        core::pin_clock("2026-03-15T09:30:00");
        core::record_capital("2026-03-15", 200000, cash_account());
        QCOMPARE(capital_total(), 700000.0);

        Window t;
        t.sign_in_as(QStringLiteral("Admin"));
        t.open_settings();
        // Nothing selected, then a question answered no: the books stay.
        t.list()->setCurrentItem(nullptr);
        t.click("restore_backup");
        QCOMPARE(t.last("warning"), QStringLiteral("Select a backup to restore first."));
        t.select(taken);
        // Clearing both records lets last("ask") see only the question asked next.
        t.texts.clear();
        t.shown.clear();
        // FakePrompts answers each question with `answer`; false declines the restore.
        static_cast<FakePrompts&>(t.app.prompts()).answer = false;
        t.click("restore_backup");
        QCOMPARE(t.last("ask"),
                 QStringLiteral("Replace the books with the backup taken 2026-03-14 18:00?\n\nIt holds the "
                                "books of \"Kato Farm\" with entries up to 2026-03-10.\n\nThe books in use "
                                "now are kept as a copy that appears in this list. Everyone signs in again "
                                "afterwards."));
        // Declined: the books still hold 700000 and the settings screen is still shown.
        QCOMPARE(capital_total(), 700000.0);
        QVERIFY(t.screen());

        static_cast<FakePrompts&>(t.app.prompts()).answer = true;
        t.click("restore_backup");
        // Confirmed: the window drops to the sign-in screen with no user.
        QVERIFY(t.app.login_screen());
        QVERIFY(!t.app.user);
        QCOMPARE(
            t.last("info"),
            QStringLiteral("The backup taken 2026-03-14 18:00 has been restored. The books in use before "
                           "are kept as a copy in the list of backups.\n\nPlease sign in again."));
        // The book file holds the backup's books, and the restore is in its audit log.
        QCOMPARE(capital_total(), 500000.0);
        // Exactly one restore entry, read from the audit log of the book now in use.
        QCOMPARE((*core::q1("SELECT count(*) FROM audit_log WHERE action = 'Restored a backup'"))[0].i64(),
                 1);

        // The books before the restore are listed, and can be restored in turn.
        t.sign_in_as(QStringLiteral("Admin"));
        t.open_settings();
        // The books replaced by the restore are kept beside the book file with the
        // ".before-restore" suffix. Their latest entry is the 2026-03-15 capital, and `answer` is
        // still true, so restoring them brings back 700000.
        const std::string before = core::db_path() + ".before-restore";
        t.select(before);
        QCOMPARE(t.list()->currentItem()->text(1), QStringLiteral("Before restore"));
        QCOMPARE(t.list()->currentItem()->text(4), QStringLiteral("2026-03-15"));
        t.click("restore_backup");
        QVERIFY(t.app.login_screen());
        QCOMPARE(capital_total(), 700000.0);
    }

    void a_damaged_backup_is_refused_and_changes_nothing() {
        core::record_capital("2026-03-10", 500000, cash_account());
        // No backup has been taken in this book, so the folder is made by hand.
        QDir().mkpath(book_->dir() + QStringLiteral("/backups"));
        // Two damaged files. The first is 8192 bytes of 'x'. The second is 4096 bytes: the 16-byte
        // SQLite header string followed by 4080 zero bytes.
        const struct {
            const char* name;
            QByteArray bytes;
        } files[] = {
            {"backup-20260301-120000.db", QByteArray(8192, 'x')},
            {"backup-20260302-120000.db", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')},
        };
        for (const auto& f : files) {
            QFile out(book_->dir() + QStringLiteral("/backups/") + QLatin1String(f.name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Each QFile closes when its loop pass ends, so the bytes are on disk before the
            // window lists the folder.
            out.write(f.bytes);
        }
        Window t;
        t.sign_in_as(QStringLiteral("Admin"));
        t.open_settings();
        // The book's bytes are read before any attempt, so each refused restore can be checked
        // byte for byte.
        QFile original(book_->book());
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        // For each file: the screen and the user stay, the warning ends with core::BOOKS_KEPT, the
        // book file is unchanged, and no .before-restore copy is left behind.
        for (const auto& f : files) {
            t.select((book_->dir() + QStringLiteral("/backups/") + QLatin1String(f.name)).toStdString());
            t.click("restore_backup");
            QVERIFY2(t.screen(), f.name);
            QVERIFY2(t.app.user, f.name);
            QVERIFY2(t.last("warning").endsWith(QString::fromUtf8(core::BOOKS_KEPT)),
                     qPrintable(t.last("warning")));
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(original.readAll() == bytes, true);
            original.close();
            QVERIFY(!QFile::exists(book_->book() + QStringLiteral(".before-restore")));
        }
        QCOMPARE(capital_total(), 500000.0);
    }

    void back_up_now_with_a_second_folder_that_comes_and_goes() {
        // A temporary folder stands in for the removable second folder.
        QTemporaryDir usb;
        Window t;
        t.sign_in_as(QStringLiteral("Admin"));
        t.open_settings();
        // A fresh book has no backups, so the "no backups" label shows.
        QVERIFY(!t.find<QLabel>(QStringLiteral("no_backups"))->isHidden());
        QCOMPARE(t.find<QLabel>(QStringLiteral("second_folder"))->text(),
                 QStringLiteral("Second folder:  none (the backups stay on this computer only)"));
        QVERIFY(t.find<QWidget>(QStringLiteral("remove_second_folder"))->isHidden());

        // A cancelled chooser names nothing; a folder given is stored and shown.
        auto& prompts = static_cast<FakePrompts&>(t.app.prompts());
        // prompts.folder is still empty, so the chooser returns nothing and no folder is stored.
        t.click("choose_second_folder");
        QCOMPARE(core::backup_second_folder(), std::string());
        prompts.folder = usb.path();
        t.click("choose_second_folder");
        QCOMPARE(core::backup_second_folder(), usb.path().toStdString());
        QCOMPARE(t.find<QLabel>(QStringLiteral("second_folder"))->text(),
                 QStringLiteral("Second folder:  ") + usb.path());
        QVERIFY(!t.find<QWidget>(QStringLiteral("remove_second_folder"))->isHidden());

        // A backup asked for by hand carries "-manual" after the time. It is written in the
        // backups folder and copied to the second folder.
        t.click("back_up_now");
        QCOMPARE(t.last("info"), QStringLiteral("Backup saved at:\n") + book_->dir() +
                                     QStringLiteral("/backups/backup-20260315-093000-manual.db"));
        QVERIFY(QFile::exists(usb.filePath(QStringLiteral("backup-20260315-093000-manual.db"))));
        QCOMPARE(t.list()->topLevelItemCount(), 1);
        // Listed as asked for, not as one the program took by itself.
        QCOMPARE(rows(t.list()).front().section(QLatin1Char('|'), 1, 1), QStringLiteral("Manual"));
        QVERIFY(t.find<QLabel>(QStringLiteral("no_backups"))->isHidden());
        // Nothing changed since: nothing is written.
        t.click("back_up_now");
        QCOMPARE(
            t.last("info"),
            QStringLiteral("The books have not changed since the last backup, which already holds them."));

        // The stick is out: the backup stays here, the screen says so, and the next one tries again.
        const QString usb_path = usb.path();
        // remove() deletes the folder. The 10:00 entry then gives the next press something to
        // write.
        QVERIFY(usb.remove());
        core::pin_clock("2026-03-15T10:00:00");
        core::record_capital("2026-03-15", 200000, cash_account());
        t.click("back_up_now");
        // The local backup is still made: the warning starts with its path and a blank line, then
        // names the missing folder.
        QVERIFY(t.last("warning").startsWith(QStringLiteral("Backup saved at:\n") + book_->dir() +
                                             QStringLiteral("/backups/backup-20260315-100000-manual.db\n\n")));
        QVERIFY(t.last("warning").contains(QStringLiteral("is not there")));
        // The screen keeps a standing note of the failure that names the missing folder.
        auto* problem = t.find<QLabel>(QStringLiteral("backup_problem"));
        QVERIFY(!problem->isHidden());
        QVERIFY(problem->text().contains(usb_path));
        QCOMPARE(t.list()->topLevelItemCount(), 2);
        // Pressed again with nothing changed: nothing to write, and no stale complaint.
        t.click("back_up_now");
        QCOMPARE(
            t.last("info"),
            QStringLiteral("The books have not changed since the last backup, which already holds them."));
        // With the folder back and a new entry at 10:30, the next press copies again and the note
        // is hidden.
        QVERIFY(QDir().mkpath(usb_path));
        core::pin_clock("2026-03-15T10:30:00");
        core::record_capital("2026-03-15", 1000, cash_account());
        t.click("back_up_now");
        QVERIFY(QFile::exists(usb_path + QStringLiteral("/backup-20260315-103000-manual.db")));
        QVERIFY(problem->isHidden());

        // A folder that is no full path is refused with the engine's words; stopping asks first.
        prompts.folder = QStringLiteral("relative/folder");
        // A relative path is refused, and the stored folder stays as it was.
        t.click("choose_second_folder");
        QVERIFY(t.last("warning").contains(QStringLiteral("full path")));
        QCOMPARE(core::backup_second_folder(), usb_path.toStdString());
        // Removing asks first; a "no" keeps the folder.
        prompts.answer = false;
        t.click("remove_second_folder");
        QCOMPARE(core::backup_second_folder(), usb_path.toStdString());
        prompts.answer = true;
        t.click("remove_second_folder");
        QCOMPARE(core::backup_second_folder(), std::string());
        QVERIFY(t.find<QWidget>(QStringLiteral("remove_second_folder"))->isHidden());
        QDir(usb_path).removeRecursively();
    }

    void the_keyboard_alone_picks_and_restores_a_backup() {
        core::set_setting("company_name", "Kato Farm");
        core::pin_clock("2026-03-13T18:00:00");
        // Two backups: 2026-03-13 18:00, taken before any entry, and 2026-03-14 18:00, taken after
        // a 500000 capital entry. Newest first, Home lands on 03-14 and Down on 03-13.
        core::backup_now();
        core::record_capital("2026-03-14", 500000, cash_account());
        core::pin_clock("2026-03-14T18:00:00");
        core::backup_now();
        core::pin_clock("2026-03-15T09:30:00");
        Window t;
        t.sign_in_as(QStringLiteral("Admin"));
        t.open_settings();
        // Key clicks move focus only in the active window, so the test waits for activation.
        t.app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.app));
        t.list()->setFocus();
        QTest::keyClick(t.list(), Qt::Key_Home);
        QTest::keyClick(t.list(), Qt::Key_Down);  // the older of the two
        // Tab order from the list goes to back_up_now, then restore_backup.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("back_up_now"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("restore_backup"));
        static_cast<FakePrompts&>(t.app.prompts()).answer = false;
        // Space presses the focused restore button. The "no" answer leaves the books alone while
        // the question still names the 03-13 backup.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(t.last("ask").startsWith(
            QStringLiteral("Replace the books with the backup taken 2026-03-13 18:00?\n\nIt holds the books "
                           "of \"Kato Farm\" with no entries yet.")));
    }

    void a_backup_that_cannot_be_written_is_reported_and_the_window_goes_on() {
        // Something that is no folder stands where the backups go.
        QFile blocker(book_->dir() + QStringLiteral("/backups"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Window t;
        // An Accountant is offered back_up_now, so the failure path is reached without admin
        // rights.
        t.sign_in_as(QStringLiteral("Accountant"));
        t.open_settings();
        t.click("back_up_now");
        QVERIFY2(t.last("warning").startsWith(QStringLiteral("The backup could not be made: ")),
                 qPrintable(t.last("warning")));
        auto* problem = t.find<QLabel>(QStringLiteral("backup_problem"));
        QVERIFY(!problem->isHidden());
        QVERIFY(problem->text().startsWith(QStringLiteral("The last backup: ")));
        // The sign-out's backup fails the same way, quietly; the sign-in screen shows all the same.
        t.sign_out();
        QVERIFY(t.app.login_screen());
        QVERIFY(!t.app._backups->running());
        QVERIFY(t.app._backups->problem());
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init before it and cleanup
// after it.
QTEST_MAIN(BackupsTest)
#include "backups_test.moc"
