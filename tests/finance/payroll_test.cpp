// The staff and payroll screen: the staff list with its estimated net pay, the add and edit dialogs, the
// payroll run of the current month, commission payments, the payroll history and what a Viewer gets, on
// a real book file.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {

// The build's default administrator password, used by OnPayroll whenever no other user is given.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// A user signed in on the payroll screen; questions are answered yes unless told.
struct OnPayroll : TestApp {
    // The fake prompts go in before sign_in and the navigation press, so every question and
    // message the app raises from then on reaches the fake, which is handed &shown and &texts, and
    // no real message box ever blocks the test.
    explicit OnPayroll(const QString& username = QStringLiteral("admin"),
                       const QString& password = ADMIN_PW) {
        auto prompts = std::make_unique<FakePrompts>(&shown, &texts);
        // The app owns the fake through the unique_ptr; answers keeps a plain pointer to the same
        // object, so a test can change the reply afterwards, as payroll_run does by setting answer
        // before saving.
        answers = prompts.get();
        app.set_prompts(std::move(prompts));
        sign_in(username, password);
        // Navigation goes through the side panel's button as a user would, which is why the
        // listing test can read _cur as "payroll" straight after construction.
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_payroll")));
    }
    FakePrompts* answers = nullptr;
    finance::PayrollScreen* screen() { return finance::payroll_screen(app); }
    // Searches only the content area, so a button the signed-in role is not given comes back null;
    // the Viewer test relies on that absence rather than on a disabled button.
    QWidget* button(const char* name) const { return app.content->findChild<QWidget*>(QLatin1String(name)); }
    // Null once no FormDialog is open, so QVERIFY(!t.dialog()) after a save means the save was
    // accepted and the dialog closed.
    FormDialog* dialog() const { return window<FormDialog>(); }
    // Returns null when the press only shows a message instead of a dialog, as happens for
    // commission when there are no active staff.
    FormDialog* open(const char* name) {
        press(button(name));
        return dialog();
    }
    QStringList rows() {
        // Each row comes back as its columns joined by '|': name, role, gross, commission, phone
        // and estimated net pay, the sixth column being the one headed "Est. net pay".
        return qtsupport::rows(screen()->_emp_tv);
    }
    // Double-clicks the row of that staff id as the window system delivers it; the dialog it opened, or null.
    FormDialog* double_click(std::int64_t id) {
        auto* list = screen()->_emp_tv;
        QTreeWidgetItem* item = nullptr;
        // Every top-level item is checked against the stored id, so when the id is not in the
        // list, as for a deactivated member, item stays null and no click is sent.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (finance::ListView::id_of(list->topLevelItem(i)).toLongLong() == id)
                item = list->topLevelItem(i);
        if (!item) return nullptr;
        // visualItemRect only gives a usable point once the window is on screen; an unexposed
        // window returns null instead of clicking at a wrong spot.
        if (!QTest::qWaitForWindowExposed(&app)) return nullptr;
        const QPoint at = list->visualItemRect(item).center();
        // Click, then press, then double-click send press, release, press, double-click and
        // release in the order a real double click arrives, so the screen is tested against the
        // event stream it meets in use.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        // Null when the screen declines to open the edit dialog, which is what the Viewer test
        // expects.
        return dialog();
    }
};

std::int64_t count(const char* sql) {
    // Reads the first column of the first row as a 64-bit integer; meant for SELECT COUNT(*)
    // queries, which always yield one row.
    return (*core::q1(sql))[0].i64();
}

QString s(const core::Value& v) {
    return QString::fromStdString(v.str());
}

// A staff member as the book holds them: "name|role|gross|comm|phone|tin|nssf|bank|active".
QString held(std::int64_t id) {
    // Gross and commission go through 'g' with 15 digits so whole amounts print bare, 1200000
    // rather than 1.2e+06, while a commission of 2.5 keeps its decimal; active prints as its
    // integer 0 or 1.
    auto r = *core::q1(
        "SELECT name, role, gross_salary, commission_pct, phone, tin, nssf_no, bank, active "
        "FROM employees WHERE id = ?",
        {id});
    return QStringList{s(r[0]),
                       s(r[1]),
                       QString::number(r[2].num(), 'g', 15),
                       QString::number(r[3].num(), 'g', 15),
                       s(r[4]),
                       s(r[5]),
                       s(r[6]),
                       s(r[7]),
                       QString::number(r[8].i64())}
        .join(QLatin1Char('|'));
}

// Every payroll history row, "period employee_id gross net journal-created-by".
QStringList paid() {
    QStringList out;
    // The inner join with journal adds who created each run's entry; rows come in payroll id
    // order, the order the runs were stored.
    for (const auto& r :
         core::q("SELECT p.period, p.employee_id, p.gross, p.net, j.created_by FROM payroll p "
                 "JOIN journal j ON j.id = p.journal_id ORDER BY p.id"))
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(s(r[0]))
                   .arg(r[1].i64())
                   .arg(r[2].num())
                   .arg(r[3].num())
                   .arg(s(r[4]));
    return out;
}

// Every audit entry but the sign-ins, "user|action|details".
QStringList audit() {
    QStringList out;
    for (const auto& r :
         core::q("SELECT username, action, details FROM audit_log WHERE action <> 'Signed in' ORDER BY id"))
        out << s(r[0]) + QLatin1Char('|') + s(r[1]) + QLatin1Char('|') + s(r[2]);
    return out;
}

// Every commission entry, "date employee-memo amount paid-from created-by".
QStringList commissions() {
    QStringList out;
    for (const auto& r :
         core::q("SELECT j.entry_date, j.memo, l.credit, a.code, j.created_by FROM journal j "
                 "JOIN journal_lines l ON l.journal_id = j.id AND l.credit > 0 "
                 "JOIN accounts a ON a.id = l.account_id WHERE j.source = 'Commission' ORDER BY j.id"))
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(s(r[0]), s(r[1])).arg(r[2].num()).arg(s(r[3]), s(r[4]));
    return out;
}

QString pdf_text(const QString& path) {
    QProcess p;
    // Converts the PDF to layout-preserving text on stdout; on a timeout or a non-zero exit it
    // returns a marker string, so the following contains checks fail and print it instead of
    // passing on empty text.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return QStringLiteral("(pdftotext failed)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// For the life of the object the desktop's viewer is a script that records the paths it is asked to open,
// and temporary files stay in the book's folder: no real viewer ever starts.
class RecordingViewer {
  public:
    explicit RecordingViewer(const QString& dir) : log_(QDir(dir).filePath(QStringLiteral("viewer.log"))) {
        QDir(dir).mkpath(QStringLiteral("tmp"));
        QDir(dir).mkpath(QStringLiteral("bin"));
        QFile script(QDir(dir).filePath(QStringLiteral("bin/xdg-open")));
        if (script.open(QIODevice::WriteOnly))
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(log_).toUtf8());
        script.close();
        // Without the owner execute bit a PATH lookup would pass the script over and find a system
        // opener instead.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        path_ = qgetenv("PATH");
        // Both variables are saved before being overwritten; tmpdir_ stays a null QByteArray when
        // TMPDIR was unset, which lets the destructor unset it rather than leave it set to empty.
        tmpdir_ = qgetenv("TMPDIR");
        // The bin folder is put in front of the saved PATH, so a lookup of xdg-open finds the
        // recording script first.
        qputenv("PATH", QDir(dir).filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + path_);
        qputenv("TMPDIR", QDir(dir).filePath(QStringLiteral("tmp")).toLocal8Bit());
    }
    ~RecordingViewer() {
        qputenv("PATH", path_);
        if (tmpdir_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir_);
    }
    RecordingViewer(const RecordingViewer&) = delete;
    RecordingViewer& operator=(const RecordingViewer&) = delete;
    // The paths opened so far, one a line, once `lines` of them are there (or after a few seconds).
    QString opened(int lines) const {
        QString text;
        // Polls up to 500 times with 10 ms waits, about five seconds, re-reading the whole log
        // each time because the script writes from another process; if fewer lines arrive it
        // returns what it has and the caller's comparison fails.
        for (int i = 0; i < 500; ++i) {
            QFile f(log_);
            if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
            if (text.count(QLatin1Char('\n')) >= lines) break;
            QTest::qWait(10);
        }
        return text;
    }

  private:
    QString log_;
    QByteArray path_, tmpdir_;
};

// The confirmation as FakePrompts records it, with an "ask: " prefix; payroll_run swaps the month
// in it for the period actually run.
const QString QUESTION = QStringLiteral(
    "ask: Run and post payroll for 2026-03?\nThis records salaries, PAYE, NSSF and "
    "net pay in your accounts.");

}  // namespace

// init gives each test, and each data row, a fresh TempBook and cleanup drops it, so no staff,
// runs, users or settings carry over from one case to the next.
class PayrollTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    void init() {
        book_ = std::make_unique<TempBook>();
        core::set_setting("company_name", "Kato Farm");
    }
    void cleanup() { book_.reset(); }

    // Four members are added and the last is then deactivated through update_employee's final
    // false; the expected rows show only the three active ones, sorted by name rather than by
    // insertion order.
    void lists_the_active_staff_in_name_order_with_estimated_net_pay() {
        core::add_employee("Okello Peter", "Farm manager", 1000000, 2.5, "0772 100200");
        core::add_employee("Achan Grace", "", 0, 10);
        // The commission argument here is an empty string, and the list shows it as 0.
        core::add_employee("Mugisha Tom", "Driver", 350000, "", "0701 555000");
        auto gone = core::add_employee("Wasswa Ivan", "Herdsman", 200000);
        core::update_employee(gone, "Wasswa Ivan", "Herdsman", 200000, 0, "", "", "", "", false);

        OnPayroll t;
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("payroll"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1  Staff & Payroll"));
        // Amounts carry thousands separators; one net is computed with compute_payslip, while
        // 1,000,000 gross is pinned at 748,000, and a gross of 0 shows an estimated net of 0.
        QCOMPARE(t.rows(),
                 (QStringList{
                     "Achan Grace||0|10||0",
                     "Mugisha Tom|Driver|350,000|0|0701 555000|" +
                         QString::fromStdString(core::money(core::compute_payslip(350000).net, false)),
                     "Okello Peter|Farm manager|1,000,000|2.5|0772 100200|748,000",
                 }));
        auto* list = t.screen()->_emp_tv;
        QCOMPARE(list->headerItem()->text(5), QStringLiteral("Est. net pay"));
        QVERIFY(t.app.content->findChild<QLabel*>(QStringLiteral("note"))
                    ->text()
                    .startsWith(QStringLiteral("Double-click a staff member to edit.")));
    }

    void adding_staff_stores_the_eight_fields() {
        OnPayroll t;
        FormDialog* d = t.open("add_staff");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Add staff member"));
        // A new member's form opens with gross and commission at "0" and has no active field, so
        // every added member is stored active, the trailing 1 in held.
        QCOMPARE(typed(d, "gross"), QStringLiteral("0"));
        QCOMPARE(typed(d, "comm"), QStringLiteral("0"));
        QVERIFY(!d->input(QStringLiteral("active")));

        // Refused: everything typed stays, nothing is stored.
        type(d, "name", QStringLiteral("  "));
        type(d, "gross", QStringLiteral("1,200,000"));
        save(d);
        // The refused save keeps the same dialog open, shows the reason in its error line and
        // leaves the typed gross untouched.
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter a name."));
        QCOMPARE(typed(d, "gross"), QStringLiteral("1,200,000"));
        QCOMPARE(count("SELECT COUNT(*) FROM employees"), 0);

        // Spaces around the name are trimmed before storing, as held shows.
        type(d, "name", QStringLiteral(" Nakato Sarah "));
        type(d, "role", QStringLiteral("Accounts clerk"));
        type(d, "comm", QStringLiteral("abc"));  // unreadable: 0
        type(d, "phone", QStringLiteral("0752 123456"));
        type(d, "tin", QStringLiteral("1000123456"));
        type(d, "nssf", QStringLiteral("NS0099"));
        type(d, "bank", QStringLiteral("MTN MoMo 0772 000111"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(count("SELECT COUNT(*) FROM employees"), 1);
        const auto id = (*core::q1("SELECT id FROM employees"))[0].i64();
        // The gross typed as "1,200,000" is stored as the number 1200000, and the unreadable
        // commission as 0.
        QCOMPARE(held(id),
                 QStringLiteral("Nakato Sarah|Accounts clerk|1200000|0|0752 123456|1000123456|NS0099|"
                                "MTN MoMo 0772 000111|1"));
        // The screen is drawn anew with the new staff member.
        QCOMPARE(t.rows().size(), 1);
        QVERIFY(t.rows().first().startsWith(QStringLiteral("Nakato Sarah|Accounts clerk|1,200,000|0|")));
    }

    void editing_staff_data() {
        // Each row varies only the typed name and the active answer; editing_staff types the same
        // role, gross, commission, NSSF number and bank every time.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("after");  // as held, when saved
        QTest::newRow("changed, still active") << "Okello P."
                                               << "yes"
                                               << "Okello P.|Manager|1500000|5|0772|T1|N1|Stanbic|1";
        // The active answer is read without regard to case: "Yes" keeps the member active just as
        // "yes" does.
        QTest::newRow("Yes in capitals") << "Okello Peter"
                                         << "Yes"
                                         << "Okello Peter|Manager|1500000|5|0772|T1|N1|Stanbic|1";
        // Anything other than yes, including an empty answer, stores the member as inactive.
        QTest::newRow("no") << "Okello Peter"
                            << "no"
                            << "Okello Peter|Manager|1500000|5|0772|T1|N1|Stanbic|0";
        QTest::newRow("an empty answer") << "Okello Peter"
                                         << ""
                                         << "Okello Peter|Manager|1500000|5|0772|T1|N1|Stanbic|0";
        // The edit dialog stores an empty name as it is, where the add dialog refuses one.
        QTest::newRow("no name is stored as such") << ""
                                                   << "yes"
                                                   << "|Manager|1500000|5|0772|T1|N1|Stanbic|1";
    }
    void editing_staff() {
        QFETCH(QString, name);
        QFETCH(QString, active);
        QFETCH(QString, after);
        const auto id = core::add_employee("Okello Peter", "", 1000000, 0, "0772");
        core::add_employee("Achan Grace", "Cook", 300000);
        OnPayroll t;
        // With no row selected, calling the edit opener directly returns null and opens nothing.
        QVERIFY(!t.screen()->_dlg_edit_emp());  // nothing selected: nothing opens
        // Changed behind the screen's back: the dialog reads the row afresh.
        core::ex("UPDATE employees SET tin = 'T1' WHERE id = ?", {id});
        FormDialog* d = t.double_click(id);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit staff member"));
        // Fields the dialog is not given, such as phone, keep their stored values, which is why
        // held ends up with 0772 and T1.
        QCOMPARE(typed(d, "name"), QStringLiteral("Okello Peter"));
        QCOMPARE(typed(d, "gross"), QStringLiteral("1000000"));
        QCOMPARE(typed(d, "comm"), QString());  // 0 shows as empty
        QCOMPARE(typed(d, "tin"), QStringLiteral("T1"));
        // An active member's active field reads "yes".
        QCOMPARE(typed(d, "active"), QStringLiteral("yes"));

        type(d, "name", name);
        type(d, "role", QStringLiteral("Manager"));
        type(d, "gross", QStringLiteral("1,500,000"));
        type(d, "comm", QStringLiteral("5"));
        type(d, "nssf", QStringLiteral("N1"));
        type(d, "bank", QStringLiteral("Stanbic"));
        type(d, "active", active);
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(held(id), after);
        // A deactivated member leaves the list, so rows drop from 2 to 1 and the name is gone; a
        // kept member stays with the new name, and for the empty-name row contains("") is
        // trivially true.
        const bool stays = after.endsWith(QLatin1String("|1"));
        QCOMPARE(t.rows().size(), stays ? 2 : 1);
        QCOMPARE(t.rows().join(QLatin1Char('\n')).contains(name), stays);
    }

    void inactive_staff_leave_the_list_the_run_and_the_commission_chooser() {
        const auto okello = core::add_employee("Okello Peter", "", 1000000);
        const auto achan = core::add_employee("Achan Grace", "", 300000);
        OnPayroll t;
        // The member is deactivated through the screen's own edit dialog rather than through core.
        FormDialog* d = t.double_click(okello);
        QVERIFY(d);
        type(d, "active", QStringLiteral("no"));
        save(d);
        QCOMPARE(t.rows(),
                 QStringList{"Achan Grace||300,000|0||" +
                             QString::fromStdString(core::money(core::compute_payslip(300000).net, false))});
        d = t.open("pay_commission");
        QVERIFY(d);
        // The commission chooser offers only active members.
        QCOMPARE(choices(d, "staff"), QStringList{"Achan Grace"});
        // Closed without saving, so nothing is posted before the payroll run.
        d->close();
        // Saved as offered, the run asks its question, which the fake answers yes by default, then
        // posts for the one active member only.
        save(t.open("run_payroll"));
        QCOMPARE(t.said(), (QStringList{QUESTION, "info: Payroll posted for 1 staff (2026-03)."}));
        QCOMPARE(paid(), QStringList{QStringLiteral("2026-03 %1 300000 %2 admin")
                                         .arg(achan)
                                         .arg(core::compute_payslip(300000).net)});
    }

    void payroll_run_data() {
        // Each row sets up the staff, then saves the run dialog once and checks messages, history,
        // journal and audit against these columns.
        QTest::addColumn<QString>("staff");  // "none", "two" or "run already"
        QTest::addColumn<QString>("month");  // typed; empty: as offered
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("message");  // after the question
        QTest::addColumn<QString>("error");    // in the dialog's line, which then stays open
        QTest::addColumn<int>("runs");         // history rows after
        QTest::addColumn<QString>("dated");    // the entries' date
        // The current month, run as offered, is dated today.
        QTest::newRow("posted") << "two" << "" << true << "info: Payroll posted for 2 staff (2026-03)." << ""
                                << 2 << "2026-03-15";
        // A past month may be run late; its entries are dated the last day of that month.
        QTest::newRow("a missed month caught up")
            << "two" << "2025-07" << true << "info: Payroll posted for 2 staff (2025-07)." << "" << 2
            << "2025-07-31";
        // Declining the question posts nothing and leaves the dialog open with an empty error
        // line.
        QTest::newRow("answered no") << "two" << "" << false << "" << "" << 0 << "";
        // The month was already run through core, so its two history rows exist before the dialog
        // refuses a second run.
        QTest::newRow("second run of the month")
            << "run already" << "" << true << "" << "Payroll for 2026-03 is already saved." << 2 << "";
        QTest::newRow("a month to come")
            << "two" << "2026-04" << true << "" << "Payroll for 2026-04 cannot be run before the month begins."
            << 0 << "";
        // With nobody on the staff the run is refused after the question.
        QTest::newRow("no staff") << "none" << "" << true << "" << "Add staff first." << 0 << "";
    }
    void payroll_run() {
        QFETCH(QString, staff);
        QFETCH(QString, month);
        QFETCH(bool, answer);
        QFETCH(QString, message);
        QFETCH(QString, error);
        QFETCH(int, runs);
        QFETCH(QString, dated);
        if (staff != QLatin1String("none")) {
            core::add_employee("Okello Peter", "", 1000000);
            core::add_employee("Achan Grace", "", 300000);
        }
        // Run directly through core, so the screen meets a run it did not make.
        if (staff == QLatin1String("run already")) core::run_payroll("2026-03", "admin");
        // Counted before the screen opens, so the check after saving measures only what this save
        // posted.
        const auto entries = count("SELECT COUNT(*) FROM journal");
        OnPayroll t;
        t.answers->answer = answer;
        FormDialog* d = t.open("run_payroll");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Run payroll"));
        QCOMPARE(typed(d, "month"), QStringLiteral("2026-03"));  // this month unless told
        if (!month.isEmpty()) type(d, "month", month);
        const QString period = month.isEmpty() ? QStringLiteral("2026-03") : month;
        save(d);
        // The question is always the first thing said, even in rows refused afterwards; only a
        // posted run adds an info message after it.
        QStringList expected{QString(QUESTION).replace(QLatin1String("2026-03"), period)};
        if (!message.isEmpty()) expected << message;
        QCOMPARE(t.said(), expected);
        QCOMPARE(count("SELECT COUNT(*) FROM payroll"), runs);
        // A run counts as posted only when an info message follows the question.
        const bool posted = message.startsWith(QLatin1String("info"));
        QCOMPARE(count("SELECT COUNT(*) FROM journal"), entries + (posted ? 2 : 0));  // an entry each
        // A posted run leaves exactly one audit entry, "Ran payroll" with the period as its
        // details, and a refused or declined one leaves none.
        QCOMPARE(audit(), posted ? QStringList{"admin|Ran payroll|" + period} : QStringList());
        if (posted) {
            QVERIFY(!t.dialog());
            QCOMPARE(paid().size(), 2);
            for (const QString& row : paid())
                QVERIFY(row.startsWith(period + " ") && row.endsWith(QLatin1String(" admin")));
            // The latest journal entry's date distinguishes today for the current month from month
            // end for a past one.
            const auto when = *core::q1("SELECT entry_date, source FROM journal ORDER BY id DESC LIMIT 1");
            QCOMPARE(s(when[0]), dated);
        } else {
            QCOMPARE(t.dialog(), d);
            // For the answered-no row the expected error is empty: the dialog stays open with
            // nothing in its line.
            QCOMPARE(d->error_line()->text(), error);
        }
    }

    // Wages of a run paid through the dialog: one member in part by mobile money, then everybody the
    // rest; what is owed is offered by month and nobody is paid twice.
    void paying_staff() {
        core::add_employee("Okello Peter", "", 1000000);  // net 748,000
        core::add_employee("Achan Grace", "", 300000);    // net 278,500
        OnPayroll t;
        // With no run yet nothing is owed, so the button shows a message and opens no dialog.
        press(t.button("pay_staff"));
        QCOMPARE(t.said(), QStringList{"info: No wages are owed: run payroll first."});
        core::run_payroll("2026-02", "admin");
        // show_payroll draws the screen again, after the run made behind it through core.
        t.app.show_payroll();

        FormDialog* d = t.open("pay_staff");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Pay staff"));
        // The month is offered with all that is owed: 748,000 plus 278,500 is 1,026,500.
        QCOMPARE(choices(d, "month"), QStringList{"2026-02  (UGX 1,026,500)"});
        QCOMPARE(choices(d, "staff"), (QStringList{"All staff", "Achan Grace", "Okello Peter"}));
        // Index 2 is the second member by name, after "All staff" and the first.
        box(d, "staff")->setCurrentIndex(2);
        // The paying account is chosen by the code its text starts with.
        box(d, "from")->setCurrentIndex(box(d, "from")->findText(QStringLiteral("1020"), Qt::MatchStartsWith));
        // One cent over the 748,000 owed to the chosen member is refused with the owed amount in
        // the message, and the dialog stays open.
        type(d, "amount", QStringLiteral("748,000.01"));
        save(d);
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("That is more than is owed (UGX 748,000)."));
        // A part payment is accepted, leaving 248,000 owed to that member.
        type(d, "amount", QStringLiteral("500,000"));
        save(d);
        QVERIFY(!t.dialog());

        d = t.open("pay_staff");
        QVERIFY(d);
        // 1,026,500 less the 500,000 already paid leaves 526,500 offered for the month.
        QCOMPARE(choices(d, "month"), QStringList{"2026-02  (UGX 526,500)"});
        save(d);  // all staff, all that is owed, from cash
        QVERIFY(!t.dialog());
        QStringList wages;
        for (const auto& r : core::q("SELECT p.employee_name, x.amount, x.paid_on FROM payroll_payments x "
                                     "JOIN payroll p ON p.id = x.payroll_id WHERE x.kind = 'Wages' ORDER BY x.id"))
            wages << QStringLiteral("%1 %2 %3").arg(s(r[0])).arg(r[1].num()).arg(s(r[2]));
        // Paying all staff pays each member what is still owed: 278,500 to one and the remaining
        // 248,000 to the other, all dated today.
        QCOMPARE(wages, (QStringList{"Okello Peter 500000 2026-03-15", "Achan Grace 278500 2026-03-15",
                                     "Okello Peter 248000 2026-03-15"}));
        // Once every wage is paid, the account with code 2300 balances to zero.
        QCOMPARE(core::account_balance(core::account_by_code("2300")->id), 0.0);
        QStringList payments;
        for (const auto& r : core::q("SELECT j.memo, a.code, l.credit FROM journal j JOIN journal_lines l ON "
                                     "l.journal_id = j.id AND l.credit > 0 JOIN accounts a ON a.id = l.account_id "
                                     "WHERE j.memo LIKE 'Wages %' ORDER BY j.id"))
            payments << QStringLiteral("%1 %2 %3").arg(s(r[0]), s(r[1])).arg(r[2].num());
        // Each save posts one journal entry: the part payment from the chosen account, then one
        // entry for the two staff together from the account the from box opened on.
        QCOMPARE(payments, (QStringList{QStringLiteral("Wages 2026-02 \u2014 Okello Peter 1020 500000"),
                                        QStringLiteral("Wages 2026-02 \u2014 2 staff 1000 526500")}));
        press(t.button("pay_staff"));
        QVERIFY(!t.dialog());
        // Nothing is owed any more, so the button again shows the message and opens no dialog.
        QCOMPARE(t.said().last(), QStringLiteral("info: No wages are owed: run payroll first."));
    }

    void paying_paye_and_nssf() {
        core::add_employee("Okello Peter", "", 1000000);
        core::run_payroll("2026-01", "admin");
        // Two runs on the same gross, so both months owe the same PAYE and NSSF and are offered
        // newest first.
        core::run_payroll("2026-02", "admin");
        OnPayroll t;
        FormDialog* d = t.open("pay_statutory");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Pay PAYE / NSSF"));
        QCOMPARE(choices(d, "month"), (QStringList{"2026-02  (PAYE UGX 202,000, NSSF UGX 150,000)",
                                                   "2026-01  (PAYE UGX 202,000, NSSF UGX 150,000)"}));
        // Index 1 picks the older month.
        box(d, "month")->setCurrentIndex(1);
        box(d, "from")->setCurrentIndex(box(d, "from")->findText(QStringLiteral("1010"), Qt::MatchStartsWith));
        save(d);
        QVERIFY(!t.dialog());
        QStringList paid_out;
        for (const auto& r : core::q("SELECT j.memo, j.entry_date, l.credit FROM journal j JOIN journal_lines l "
                                     "ON l.journal_id = j.id AND l.credit > 0 WHERE j.memo NOT LIKE 'Payroll%' "
                                     "ORDER BY j.id"))
            paid_out << QStringLiteral("%1 %2 %3").arg(s(r[0]), s(r[1])).arg(r[2].num());
        // Paying one month posts PAYE and NSSF as two entries dated today; 150,000 is the whole
        // NSSF of the month, 15% of 1,000,000.
        QCOMPARE(paid_out, (QStringList{"PAYE 2026-01 to URA 2026-03-15 202000", "NSSF 2026-01 2026-03-15 150000"}));
        d = t.open("pay_statutory");
        QVERIFY(d);
        // A month once paid is no longer offered; only the other remains.
        QCOMPARE(choices(d, "month"), QStringList{"2026-02  (PAYE UGX 202,000, NSSF UGX 150,000)"});
        save(d);
        // With both months paid, the account with code 2200 balances to zero.
        QCOMPARE(core::account_balance(core::account_by_code("2200")->id), 0.0);
        press(t.button("pay_statutory"));
        QCOMPARE(t.said().last(), QStringLiteral("info: No PAYE or NSSF is owed: run payroll first."));
    }

    // The history prints the selected row's payslip, or all payslips of its month in one file.
    void payslips_from_the_history() {
        // The test cannot proceed without PDF output support loaded.
        QVERIFY(finance::load_pdf_output());
        // Must live until the last press, since its destructor restores PATH and TMPDIR; every
        // open request during the test goes to the recording script.
        RecordingViewer viewer(book_->dir());
        core::add_employee("Okello Peter", "", 1000000);
        core::add_employee("Achan Grace", "", 300000);
        core::run_payroll("2026-02", "admin");
        OnPayroll t;
        press(t.button("payroll_history"));
        auto* w = t.window<finance::PayrollHistoryWindow>();
        QVERIFY(w);
        auto* slip = w->findChild<QWidget*>(QStringLiteral("payslip"));
        QVERIFY(slip);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The window is exposed first, then any current row is cleared, so the first press finds
        // no selection and only shows a message.
        w->_history_tv->clearSelection();
        press(slip);
        QCOMPARE(t.said(), QStringList{"info: Select a staff member's row first."});
        auto* list = w->_history_tv;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == QLatin1String("Okello Peter"))
                list->setCurrentItem(list->topLevelItem(i));
        press(slip);
        // A single payslip is named by month and staff name and written to the book's pdfs folder.
        const QString one = QDir(book_->pdfs()).filePath(QStringLiteral("Payslip_2026-02_Okello Peter.pdf"));
        QVERIFY2(QFile::exists(one), qPrintable(one));
        QString read = pdf_text(one).simplified();
        QVERIFY2(read.contains(QLatin1String("Staff: Okello Peter")) && read.contains(QLatin1String("748,000")),
                 qPrintable(read));
        press(w->findChild<QWidget*>(QStringLiteral("payslips_month")));
        const QString all = QDir(book_->pdfs()).filePath(QStringLiteral("Payslips_2026-02.pdf"));
        QVERIFY2(QFile::exists(all), qPrintable(all));
        read = pdf_text(all).simplified();
        // In the month's combined file the payslips follow name order.
        QVERIFY(read.indexOf(QLatin1String("Staff: Achan Grace")) < read.indexOf(QLatin1String("Staff: Okello Peter")));
        // Each file made is handed to the desktop opener once, in the order made, and nothing is
        // said to the user on success.
        QCOMPARE(viewer.opened(2), one + QLatin1Char('\n') + all + QLatin1Char('\n'));
        QCOMPARE(t.said(), QStringList());
    }

    void commission_with_no_staff_asks_for_staff_first() {
        // The only member is deactivated, so for the commission dialog there is no one to pay.
        auto gone = core::add_employee("Wasswa Ivan");
        core::update_employee(gone, "Wasswa Ivan", "", 0, 0, "", "", "", "", false);
        OnPayroll t;
        QVERIFY(!t.open("pay_commission"));
        QCOMPARE(t.said(), QStringList{"info: Add staff first."});
    }

    void commission_data() {
        QTest::addColumn<QString>("amount");
        // Position 0 is the first member in name order; two members share a name, so positions 1
        // and 2 look the same in the chooser.
        QTest::addColumn<int>("pick");  // the chooser's position
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("posted");
        // Without a note the memo is "Commission — " and the member's name as the book holds it
        // when saving.
        QTest::newRow("to the first Okello") << "150,000" << 1 << ""
                                             << ""
                                             << "2026-03-15 Commission — Okello Peter #1 150000 1020 admin";
        QTest::newRow("the second Okello chosen: still the first")
            << "80000" << 2 << ""
            << ""
            << "2026-03-15 Commission — Okello Peter #1 80000 1020 admin";
        // A note replaces that memo, and a fractional amount is kept as typed.
        QTest::newRow("with a note") << "2500.5" << 0 << "Lorry trips"
                                     << ""
                                     << "2026-03-15 Lorry trips 2500.5 1020 admin";
        // Zero, nothing and a negative amount are all refused with the same message.
        QTest::newRow("0") << "0" << 0 << "Lorry trips"
                           << "Enter an amount."
                           << "";
        QTest::newRow("nothing") << "" << 0 << "Lorry trips"
                                 << "Enter an amount."
                                 << "";
        QTest::newRow("a negative amount") << "-500" << 0 << "Lorry trips"
                                           << "Enter an amount."
                                           << "";
    }
    void commission() {
        QFETCH(QString, amount);
        QFETCH(int, pick);
        QFETCH(QString, note);
        QFETCH(QString, error);
        QFETCH(QString, posted);
        core::add_employee("Achan Grace");
        const auto first = core::add_employee("Okello Peter", "Sales");
        // Two members with the same name make the chooser show two identical entries.
        const auto second = core::add_employee("Okello Peter", "Driver");
        OnPayroll t;
        QCOMPARE(t.rows().size(), 3);
        FormDialog* d = t.open("pay_commission");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Pay commission"));
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-15"));
        QCOMPARE(choices(d, "staff"), (QStringList{"Achan Grace", "Okello Peter", "Okello Peter"}));
        QCOMPARE(box(d, "staff")->currentIndex(), 0);
        QCOMPARE(typed(d, "amount"), QString());
        box(d, "staff")->setCurrentIndex(pick);
        type(d, "amount", amount);
        auto* from = box(d, "from");
        from->setCurrentIndex(from->findText(QStringLiteral("1020"), Qt::MatchStartsWith));
        type(d, "note", note);
        // The entry carries the name of the staff member it pays, as the book holds it at the time: told
        // apart here, behind the open dialog, it shows which of the two was paid.
        core::ex("UPDATE employees SET name = name || ' #1' WHERE id = ?", {first});
        core::ex("UPDATE employees SET name = name || ' #2' WHERE id = ?", {second});
        save(d);
        // A refused save keeps the dialog open with the amount and note as typed and posts no
        // commission.
        if (!error.isEmpty()) {
            QCOMPARE(t.dialog(), d);
            QCOMPARE(d->error_line()->text(), error);
            QCOMPARE(typed(d, "amount"), amount);
            QCOMPARE(typed(d, "note"), note);
            QCOMPARE(commissions(), QStringList());
            // A refused commission leaves no account with code 5150 in the book.
            QVERIFY(!core::account_by_code("5150"));
            return;
        }
        QVERIFY(!t.dialog());
        QCOMPARE(commissions(), QStringList{posted});
        // The screen is drawn anew from the books.
        QVERIFY(t.rows().join(QLatin1Char('\n')).contains(QLatin1String("Okello Peter #2")));
    }

    void payroll_history_shows_each_run_newest_first() {
        const auto okello = core::add_employee("Okello Peter", "", 1000000);
        core::add_employee("Achan Grace", "", 300000);
        core::run_payroll("2026-01", "admin");
        core::update_employee(okello, "Okello P.", "", 1200000, 0, "", "", "", "", true);
        // The name and gross change between the two runs, so each run's rows must keep the values
        // of their own time.
        core::run_payroll("2026-02", "admin");
        OnPayroll t;
        press(t.button("payroll_history"));
        auto* w = t.window<finance::PayrollHistoryWindow>();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Payroll history"));
        // The history opens at a fixed size and is not modal, so the payroll screen stays usable
        // beside it.
        QCOMPARE(w->size(), QSize(640, 420));
        QVERIFY(!w->isModal());
        const QStringList rows = qtsupport::rows(w->_history_tv);
        const auto slip = core::compute_payslip(1000000);
        const auto m = [](double x) { return QString::fromStdString(core::money(x, false)); };
        QCOMPARE(rows.size(), 4);
        // Newest run first: both of the second run's rows come before the first run's.
        QVERIFY(rows[0].startsWith(QLatin1String("2026-02|")));
        QVERIFY(rows[1].startsWith(QLatin1String("2026-02|")));
        // NSSF shown is the sum of the two parts: 120,000 and 60,000 on 1,200,000 give 180,000,
        // and the same split on 1,000,000 gives 150,000.
        QVERIFY(rows.contains(QStringLiteral("2026-02|Okello P.|1,200,000|") +
                              m(core::compute_payslip(1200000).paye) + "|" + m(120000 + 60000) + "|" +
                              m(core::compute_payslip(1200000).net)));
        // The name as it was at the time of the run; NSSF is the employee's and the employer's together.
        QVERIFY(rows.contains(QStringLiteral("2026-01|Okello Peter|1,000,000|") + m(slip.paye) +
                              "|150,000|748,000"));
        // Pressed again, the one window comes to the front.
        press(t.button("payroll_history"));
        // Pressing again reuses the open window instead of making a second one.
        QCOMPARE(t.app.findChildren<finance::PayrollHistoryWindow*>().size(), 1);
    }

    void reactivating_a_staff_member() {
        const auto okello = core::add_employee("Okello Peter", "Driver", 1000000);
        core::add_employee("Nakato Ruth", "Clerk", 600000);
        OnPayroll t;
        press(t.button("reactivate_staff"));  // nobody is inactive
        QVERIFY(!t.dialog());
        QCOMPARE(t.said(), QStringList{"info: No staff member is inactive."});

        // Deactivated behind the screen, then show_payroll redraws, leaving one row.
        core::update_employee(okello, "Okello Peter", "Driver", 1000000, 0, "", "", "", "", false);
        t.app.show_payroll();
        QCOMPARE(t.rows().size(), 1);
        FormDialog* d = t.open("reactivate_staff");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Reactivate staff member"));
        // The chooser shows each inactive member with the role in parentheses.
        QCOMPARE(choices(d, "staff"), QStringList{"Okello Peter (Driver)"});
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE((*core::q1("SELECT active FROM employees WHERE id = ?", {okello}))[0].i64(), 1);
        // The newest audit entry names the staff id and the old and new active values.
        QCOMPARE(QString::fromStdString(core::audit_log(1).at(0).details),
                 QStringLiteral("Staff %1 (Okello Peter): active 0 \u2192 1").arg(okello));
        QCOMPARE(t.rows().size(), 2);
    }

    void a_viewer_sees_the_list_and_the_history_only() {
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        const auto id = core::add_employee("Okello Peter", "", 1000000);
        core::run_payroll("2026-02", "admin");
        // A user with the Viewer role, added straight through core before signing in.
        OnPayroll t(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        // Every button that changes the book is absent for a Viewer, not merely disabled.
        for (const char* name :
             {"add_staff", "run_payroll", "pay_staff", "pay_statutory", "pay_commission", "reactivate_staff"})
            QVERIFY2(!t.button(name), name);
        QCOMPARE(t.rows(), QStringList{"Okello Peter||1,000,000|0||748,000"});
        // Neither a double click nor Enter on the row opens the edit dialog.
        QVERIFY(!t.double_click(id));
        QTest::keyClick(t.screen()->_emp_tv, Qt::Key_Return);
        QVERIFY(!t.dialog());
        // Nor any other way in.
        QVERIFY(!t.screen()->_dlg_edit_emp());
        QVERIFY(!t.screen()->_dlg_add_emp());
        QVERIFY(!t.screen()->_dlg_commission());
        QVERIFY(!t.screen()->_dlg_reactivate());
        QVERIFY(!t.screen()->_run_payroll());
        QVERIFY(!t.screen()->_dlg_pay_staff());
        QVERIFY(!t.screen()->_dlg_pay_statutory());
        QCOMPARE(t.said(), QStringList());
        // Still just the run made before sign-in: nothing the Viewer did posted another.
        QCOMPARE(count("SELECT COUNT(*) FROM payroll"), 1);
        press(t.button("payroll_history"));
        auto* w = t.window<finance::PayrollHistoryWindow>();
        QVERIFY(w);
        // The history stays open to a Viewer and lists that run.
        QCOMPARE(w->_history_tv->topLevelItemCount(), 1);
    }

    void enter_on_a_row_opens_the_edit_dialog() {
        core::add_employee("Okello Peter", "", 1000000);
        OnPayroll t;
        auto* list = t.screen()->_emp_tv;
        // Enter acts on the current row, so one is set first.
        list->setCurrentItem(list->topLevelItem(0));
        QTest::keyClick(list, Qt::Key_Return);
        auto* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(typed(d, "name"), QStringLiteral("Okello Peter"));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test; a slot ending in _data
// feeds its rows to the slot of the same name without that suffix.
QTEST_MAIN(PayrollTest)
#include "payroll_test.moc"
