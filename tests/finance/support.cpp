/*
 * Shared fixtures and helpers for the finance screen tests. TempBook gives each test its own book
 * (a local file or a server database), a pinned clock and private config, settings and home
 * folders, and restores the environment it changed when it is destroyed. TestApp shows the app
 * with fake prompts and signs in through the real login fields. The free functions press widgets,
 * type into and read FormDialog fields by key, and flatten lists into '|'-joined rows. Messages
 * that the fake prompts collect in shown are read and cleared by said().
 */
#include "tests/finance/support.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <cstdlib>
#include <unistd.h>

#include "core/clock.h"
#include "core/books.h"
#include "core/db.h"
#include "core/users.h"
#include "finance/widgets/figure_loader.h"
#include "finance/widgets/nav_bar.h"
#include "tests/support/book_fixture.h"

namespace qtsupport {

// The process id and a static counter keep names apart across parallel test processes and across
// calls in one process, e.g. "tavelo_screens_book_4242_1" and then "_2".
std::string test_database_name(const char* what) {
    static int made = 0;
    return "tavelo_screens_" + std::string(what) + "_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
}

TempBook::TempBook(const char* now, Admin admin) {
    // Any open book is closed, demo mode is left and the chosen books are cleared before
    // TAVELO_FIN_DB is pointed elsewhere, so init_db below works on this test's book and not on
    // whatever was open before.
    core::close_db();
    if (core::in_demo()) core::set_demo(false);
    core::use_books({});  // what a test's own choice of books left
    setenv("TAVELO_FIN_DB", book().toLocal8Bit().constData(), 1);
    home_ = qgetenv("HOME");
    // Only when a test server is configured: a fresh database is made there and TAVELO_FIN_DB is
    // pointed at it instead of the file. database_ records the name so the destructor can drop it.
    if (!testsupport::test_server().empty()) {
        database_ = test_database_name("book");
        server_books_ = testsupport::make_test_database(database_);
        setenv("TAVELO_FIN_DB", server_books_.c_str(), 1);
        // The data folder of books on a server is the default one in the home folder: this test's own.
        qputenv("HOME", dir_.path().toLocal8Bit());
    }
    unsetenv("ANDROID_ARGUMENT");
    // Cleared so that a password set in the outer environment does not reach this book;
    // Admin::Changed sets it again at the end.
    unsetenv("TAVELO_ADMIN_PASSWORD");
    // Fixes "today" for the whole test, so default dates and report periods are the same on every
    // run.
    core::pin_clock(now);
    // Cheap hashes for the many books the screen tests make; verification reads each hash's own count.
    core::_set_hash_iterations(1000, 100);
    core::init_db();
    // The desktop's documents folder, as its settings name it (the user's folders file of XDG).
    config_home_ = qgetenv("XDG_CONFIG_HOME");
    // Writes a user-dirs.dirs file that points the documents folder inside the temporary folder,
    // then points XDG_CONFIG_HOME at it. The old value is kept in config_home_ for the destructor.
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QFile dirs(dir_.filePath(QStringLiteral("config/user-dirs.dirs")));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DOCUMENTS_DIR=\"" + dir_.filePath(QStringLiteral("Documents")).toUtf8() + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
    // The window's remembered size and place go to this folder, never to the user's settings.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
    // Only for Admin::Changed: the demo file is opened and closed once, then TAVELO_ADMIN_PASSWORD
    // holds a different value for the rest of the test.
    if (admin == Admin::Changed) {
        core::set_demo(true);  // the demo file gets its "admin" now, with the same password
        core::set_demo(false);
        setenv("TAVELO_ADMIN_PASSWORD", "another installation's password", 1);
    }
}

TempBook::~TempBook() {
    // The book is closed again after each step (leaving demo, clearing the books), so none of them
    // leaves a book open when the next one runs.
    core::close_db();
    if (core::in_demo()) core::set_demo(false);
    core::close_db();
    core::use_books({});
    core::close_db();
    if (!database_.empty()) {
        // A failed drop is only logged, so the destructor never throws while a test is unwinding.
        try {
            testsupport::drop_test_database(database_);
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
        }
    }
    // isNull tells an unset variable from an empty one, so a HOME that was unset before the test
    // is unset again rather than left empty.
    if (home_.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", home_);
    // Unpins the clock so a later test that pins no date sees the real time.
    core::pin_clock(std::nullopt);
    unsetenv("TAVELO_ADMIN_PASSWORD");
    if (config_home_.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config_home_);
}

// The window is shown at once, so its widgets can receive the mouse clicks that press() sends.
TestApp::TestApp() : app(std::make_unique<FakePrompts>(&shown, &texts)) {
    app.show();
}

void TestApp::sign_in(const QString& username, const QString& password) {
    // Signs in as a user would, by filling both login fields and clicking the sign-in widget. If
    // either field is missing, QVERIFY fails and returns before anything is typed.
    auto* u = find<QLineEdit>(QStringLiteral("username"));
    auto* p = find<QLineEdit>(QStringLiteral("password"));
    QVERIFY(u && p);
    u->setText(username);
    p->setText(password);
    press(find<QWidget>(QStringLiteral("sign_in")));
}

bool TestApp::figures_drawn() {
    // qWaitFor keeps processing events and polls until no FigureLoader is pending. It returns
    // false if its timeout passes first.
    return QTest::qWaitFor([this] {
        for (auto* loader : app.findChildren<finance::FigureLoader*>())
            if (loader->pending()) return false;
        return true;
    });
}

QStringList TestApp::nav_keys() const {
    QStringList keys;
    // Before sign-in there is no side bar, so the result is empty.
    if (!app.side) return keys;
    // Entries in the order of the bar's layout.
    for (auto* e : app.side->findChildren<finance::NavEntry*>())
        if (e->objectName().startsWith(QStringLiteral("nav_"))) keys << e->objectName().mid(4);
    return keys;
}

void press(QWidget* w) {
    // A null widget fails the test and returns without clicking.
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

void type(finance::FormDialog* d, const char* key, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(d->input(QString::fromLatin1(key)));
    // On failure the message names the missing key.
    QVERIFY2(e, key);
    e->setText(text);
}

QString typed(finance::FormDialog* d, const char* key) {
    return qobject_cast<QLineEdit*>(d->input(QString::fromLatin1(key)))->text();
}

QComboBox* box(finance::FormDialog* d, const char* key) {
    return qobject_cast<QComboBox*>(d->input(QString::fromLatin1(key)));
}

QStringList choices(finance::FormDialog* d, const char* key) {
    QStringList out;
    for (int i = 0; i < box(d, key)->count(); ++i) out << box(d, key)->itemText(i);
    return out;
}

void save(finance::FormDialog* d) {
    press(d->findChild<QWidget*>(QStringLiteral("save")));
}

// Each entry reads "kind: text", e.g. "info: Add an item first.". Clearing shown means the next
// call returns only the messages shown since this one.
QStringList TestApp::said() {
    QStringList out;
    for (const auto& s : shown) out << s.kind + QStringLiteral(": ") + s.text;
    shown.clear();
    return out;
}

// One string per top-level row with every column joined by '|'. An empty last cell leaves a
// trailing bar, e.g. "Maize|kg|40|1,000|40,000|".
QStringList rows(const QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(i)->text(c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The same flattening for a TableView, which reads its row count and cells through its own
// accessors.
QStringList rows(const finance::TableView* list) {
    QStringList out;
    for (int i = 0; i < list->row_count(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->table()->columnCount(); ++c) cells << list->text(i, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// One "memo=flag" entry per journal line on the account with the given code, in line id order.
QStringList reconciled(const char* code) {
    QStringList out;
    for (const auto& r :
         core::q("SELECT j.memo, l.reconciled FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
                 "JOIN accounts a ON a.id = l.account_id WHERE a.code = ? ORDER BY l.id",
                 {std::string(code)}))
        out << QStringLiteral("%1=%2").arg(QString::fromStdString(r[0].str())).arg(r[1].i64());
    return out;
}

}  // namespace qtsupport
