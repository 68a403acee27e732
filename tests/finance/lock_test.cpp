// One window per book file: a second program on the same books is refused, a lock left by a killed
// program is taken over, and the demo file beside the books is held while a window is in demo mode.
#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <csignal>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;

namespace {

const QString IN_USE = QStringLiteral("These books are already open in another window.");

// The real program on the test's books, drawing offscreen.
struct Program {
    QProcess process;
    explicit Program(const QString& book) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVELO_FIN_DB"), book);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TAVELO_FINANCE_EXE), {});
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Kills it as a crash would: nothing of it runs to release the lock.
    void crash() {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }
};

QString lock_of(const QString& book) { return book + QStringLiteral(".lock"); }

// The process id written in a lock file.
qint64 holder(const QString& lock) {
    QFile f(lock);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readLine().trimmed().toLongLong();
}

}  // namespace

class LockTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    void init() { book_ = std::make_unique<TempBook>(); }
    void cleanup() { book_.reset(); }

    void a_second_window_is_refused_and_a_crashed_ones_lock_taken_over() {
        Program first(book_->book());
        QVERIFY(first.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock_of(book_->book())), 20000);
        QCOMPARE(holder(lock_of(book_->book())), first.process.processId());

        try {
            TestApp t;
            QFAIL("a second window opened the same books");
        } catch (const finance::BooksInUse& e) {
            QCOMPARE(QString::fromUtf8(e.what()), IN_USE);
        }
        QCOMPARE(first.process.state(), QProcess::Running);
        {
            // However long ago the running program took it, its lock stands.
            QFile lock(lock_of(book_->book()));
            QVERIFY(lock.open(QIODevice::ReadOnly));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        }
        QVERIFY_THROWS_EXCEPTION(finance::BooksInUse, TestApp());

        first.crash();
        QVERIFY(QFile::exists(lock_of(book_->book())));  // left behind
        {
            TestApp t;
            QCOMPARE(holder(lock_of(book_->book())), QCoreApplication::applicationPid());
            t.sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
            QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("admin"));
        }
        QVERIFY(!QFile::exists(lock_of(book_->book())));  // a closed window lets go
    }

    void the_program_says_so_when_started_twice() {
        TestApp t;
        Program second(book_->book());
        QVERIFY(second.process.waitForStarted(10000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += second.process.readAllStandardError()).contains(IN_USE.toUtf8()), 20000);
        // It stops at its message; the window here keeps the books.
        QCOMPARE(holder(lock_of(book_->book())), QCoreApplication::applicationPid());

        // Another book in the same folder is not held.
        QString other = book_->dir() + QStringLiteral("/other.db");
        Program elsewhere(other);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock_of(other)), 20000);
        QCOMPARE(holder(lock_of(other)), elsewhere.process.processId());
    }

    void the_demo_file_is_held_while_in_demo() {
        const QString demo = book_->dir() + QStringLiteral("/finance-demo.db");
        TestApp t;
        {
            // Another window of the same folder is in demo mode.
            QLockFile other(lock_of(demo));
            QVERIFY(other.tryLock(0));
            press(t.find<QWidget>(QStringLiteral("open_demo")));
            QVERIFY(!core::in_demo());
            QCOMPARE(t.shown.size(), size_t(1));
            QCOMPARE(t.shown.back().kind, QStringLiteral("warning"));
            QCOMPARE(t.shown.back().text, IN_USE);
            QVERIFY(t.find<QWidget>(QStringLiteral("open_demo")));
        }
        press(t.find<QWidget>(QStringLiteral("open_demo")));
        QVERIFY(core::in_demo());
        QCOMPARE(holder(lock_of(demo)), QCoreApplication::applicationPid());
        QVERIFY(QFile::exists(lock_of(book_->book())));  // the books stay held meanwhile
        press(t.find<QWidget>(QStringLiteral("leave_demo")));
        QVERIFY(!core::in_demo());
        QVERIFY(!QFile::exists(lock_of(demo)));
        QVERIFY(QFile::exists(lock_of(book_->book())));
    }
};

QTEST_MAIN(LockTest)
#include "lock_test.moc"
