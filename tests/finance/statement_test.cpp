// The statement of account from the customers and suppliers screen: the real button and window for each
// role, the lines and ageing against the book file, the CSV read back and the PDF read back.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "finance/screens/statement_window.h"
#include "finance/widgets/date_entry.h"
#include "tests/finance/support.h"

using namespace qtsupport;

namespace {

const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);
const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

// Prompts whose save chooser answers with a path of the test's choosing.
class SavePrompts : public FakePrompts {
  public:
    QString save_path;
    QStringList asked;
    using FakePrompts::FakePrompts;
    QString save_file(const QString& caption, const QString& suggested, const QString& filter) override {
        asked << caption + QStringLiteral(" | ") + suggested + QStringLiteral(" | ") + filter;
        return save_path;
    }
};

// A user signed in on the contacts screen.
struct OnContacts : TestApp {
    SavePrompts* prompts;
    explicit OnContacts(const QString& username = QStringLiteral("admin"), const QString& password = ADMIN_PW)
        : prompts(new SavePrompts(&shown, &texts)) {
        app.set_prompts(std::unique_ptr<finance::Prompts>(prompts));
        sign_in(username, password);
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_contacts")));
    }
    finance::ContactsScreen* screen() const { return app.content->findChild<finance::ContactsScreen*>(); }
    void select(const QString& name) const {
        auto* list = screen()->_contacts_tv;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name) list->setCurrentItem(list->topLevelItem(i));
    }
    // Presses "Statement…" for the contact and gives the window that opens.
    finance::StatementWindow* statement(const QString& name) {
        select(name);
        press(app.content->findChild<QWidget*>(QStringLiteral("statement")));
        return window<finance::StatementWindow>();
    }
};

QWidget* button(finance::StatementWindow* w, const char* name) {
    return w->findChild<QWidget*>(QLatin1String(name));
}

QString pdf_text(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return QStringLiteral("(pdftotext failed)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class StatementTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;
    QByteArray path_;
    std::int64_t nakato_ = 0;

    QString viewer_log() const { return QDir(book_->dir()).filePath(QStringLiteral("viewer.log")); }

  private slots:
    void initTestCase() { QVERIFY(finance::load_pdf_output()); }
    void init() {
        book_ = std::make_unique<TempBook>();
        core::set_setting("company_name", "Kato Farm");
        core::add_user("akello", "pw-12345", "Akello", "Accountant", "");
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        nakato_ = core::add_contact("Nakato Traders", "Customer", "0772 100200");
        core::add_contact("Okello Millers");
        const auto income = core::_required_account("4010"), cash = core::_required_account("1000");
        const auto a = core::create_invoice("2026-01-10", nakato_, 100000, income, 18000, "2026-02-09",
                                            "INV-0001", "Maize flour");
        core::pay_document(a, 50000, cash, "2026-01-20");
        const auto b = core::create_invoice("2026-03-01", nakato_, 40000, income, 0, "2026-03-31", "INV-0002");
        core::create_credit_note(b, "2026-03-05", 10000, 0, "Wet bags", ADMIN);
        // The viewer is a script that records its argument: no real viewer ever starts.
        QDir(book_->dir()).mkpath(QStringLiteral("bin"));
        const QString viewer = QDir(book_->dir()).filePath(QStringLiteral("bin/xdg-open"));
        QFile script(viewer);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && /bin/mv '%1.part' '%1'\n")
                         .arg(viewer_log())
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        path_ = qgetenv("PATH");
        qputenv("PATH", QDir(book_->dir()).filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + path_);
    }
    void cleanup() {
        qputenv("PATH", path_);
        book_.reset();
    }

    // Every role may read a statement; the window shows the book's lines, balance and ageing.
    void every_role_sees_the_statement_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("Admin") << "admin" << ADMIN_PW;
        QTest::newRow("Accountant") << "akello" << "pw-12345";
        QTest::newRow("Viewer") << "vera" << "pw-12345";
    }
    void every_role_sees_the_statement() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        OnContacts t(user, password);
        press(t.app.content->findChild<QWidget*>(QStringLiteral("statement")));
        QCOMPARE(t.said(), QStringList{"info: Select a contact first."});
        QVERIFY(!t.window<finance::StatementWindow>());

        auto* w = t.statement(QStringLiteral("Nakato Traders"));
        QVERIFY(w);
        QCOMPARE(rows(w->_lines_tv),
                 (QStringList{"2026-01-01||Opening balance|||0",
                              "2026-01-10|INV-0001|Invoice: Maize flour|118,000||118,000",
                              "2026-01-20|INV-0001|Payment for INV-0001||50,000|68,000",
                              "2026-03-01|INV-0002|Invoice|40,000||108,000",
                              "2026-03-05|CN-0001|Credit note for invoice INV-0002: Wet bags||10,000|98,000"}));
        // INV-0001 is 34 days past due on 2026-03-15; what is left of INV-0002 is not yet due.
        QCOMPARE(rows(w->_ageing_tv), QStringList{"30,000|0|68,000|0|0|98,000"});
        QVERIFY2(w->_closing->text().contains(QStringLiteral("Balance due at 2026-03-15:  UGX 98,000")),
                 qPrintable(w->_closing->text()));
        // The closing balance is this customer's share of Accounts Receivable in the book file.
        const auto receivable = core::q1(
            "SELECT total(l.debit) - total(l.credit) FROM journal_lines l JOIN journal j ON j.id = l.journal_id "
            "JOIN accounts a ON a.id = l.account_id WHERE a.code = '1100' AND j.contact_id = ? AND j.voided = 0",
            {nakato_});
        QCOMPARE((*receivable)[0].num(), 98000.0);
        QCOMPARE(w->findChild<QWidget*>(QStringLiteral("print")) != nullptr, true);
    }

    // Typing a period and pressing "Show": earlier entries become the opening balance; a date that is
    // not one is refused under its field and the lines stay.
    void a_period_typed_and_shown() {
        OnContacts t;
        auto* w = t.statement(QStringLiteral("Nakato Traders"));
        QVERIFY(w);
        w->_from->setText(QStringLiteral("1/3/2026"));
        w->_to->setText(QStringLiteral("2026-03-02"));
        press(button(w, "show"));
        QCOMPARE(rows(w->_lines_tv), (QStringList{"2026-03-01||Opening balance|||68,000",
                                                  "2026-03-01|INV-0002|Invoice|40,000||108,000"}));
        QCOMPARE(w->_from->text(), QStringLiteral("2026-03-01"));
        // At 2026-03-02 INV-0001 is 21 days past due.
        QCOMPARE(rows(w->_ageing_tv), QStringList{"40,000|68,000|0|0|0|108,000"});

        w->_to->setText(QStringLiteral("31/02/2026"));
        press(button(w, "show"));
        QVERIFY(w->_to->note()->isVisibleTo(w));
        QCOMPARE(w->_lines_tv->row_count(), 2);
    }

    // "⬇ Export CSV" writes the lines shown, amounts as plain numbers, through the save chooser.
    void export_writes_what_is_shown() {
        OnContacts t;
        auto* w = t.statement(QStringLiteral("Nakato Traders"));
        QVERIFY(w);
        const QString path = QDir(book_->dir()).filePath(QStringLiteral("statement"));
        t.prompts->save_path = path;
        press(button(w, "export"));
        QCOMPARE(t.prompts->asked,
                 QStringList{"Export CSV | Statement_Nakato_Traders_2026-03-15.csv | CSV (*.csv)"});
        QCOMPARE(t.said(), QStringList{"info: Saved:\n" + path + ".csv"});
        QFile csv(path + ".csv");
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(csv.readAll()),
                 QStringLiteral("Date,Reference,Description,Charges,Payments,Balance\r\n"
                                "2026-01-01,,Opening balance,,,0.0\r\n"
                                "2026-01-10,INV-0001,Invoice: Maize flour,118000.0,,118000.0\r\n"
                                "2026-01-20,INV-0001,Payment for INV-0001,,50000.0,68000.0\r\n"
                                "2026-03-01,INV-0002,Invoice,40000.0,,108000.0\r\n"
                                "2026-03-05,CN-0001,Credit note for invoice INV-0002: Wet bags,,10000.0,98000.0\r\n"));
    }

    // "🖨 Print / PDF" writes the statement of account and opens it in the viewer.
    void print_writes_the_statement() {
        OnContacts t;
        auto* w = t.statement(QStringLiteral("Nakato Traders"));
        QVERIFY(w);
        press(button(w, "print"));
        QCOMPARE(t.said(), QStringList());
        const QString path = QDir(book_->pdfs()).filePath(QStringLiteral("Statement_Nakato Traders.pdf"));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        for (int i = 0; i < 500 && !QFile::exists(viewer_log()); ++i) QTest::qWait(10);
        QFile log(viewer_log());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()), path + QLatin1Char('\n'));
        const QString text = pdf_text(path).simplified();
        for (const char* piece : {"STATEMENT OF ACCOUNT", "Customer: Nakato Traders", "Balance due UGX 98,000",
                                  "30,000 0 68,000 0 0 98,000"})
            QVERIFY2(text.contains(QLatin1String(piece)), qPrintable(QString::fromLatin1(piece) + " in " + text));
    }
};

QTEST_MAIN(StatementTest)
#include "statement_test.moc"
