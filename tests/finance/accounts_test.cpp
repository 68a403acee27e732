// The chart of accounts screen with its tools: adding and importing accounts, the journal export, the
// fixed asset register with its depreciation run, and the reconciliation window.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {

// The admin password the fresh book is created with, used as the default sign-in.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// Prompts that also answer the file choosers, from a queue (empty text cancels), and remember what
// each chooser was titled and offered.
class FilePrompts : public FakePrompts {
  public:
    // Both lists belong to the OnAccounts that builds the prompts. The tests refill files before
    // pressing a button and read choosers afterwards.
    std::deque<QString>* files;
    QStringList* choosers;
    FilePrompts(TestApp& t, std::deque<QString>* answers, QStringList* asked)
        : FakePrompts(&t.shown, &t.texts), files(answers), choosers(asked) {}
    // Records each chooser as "caption | filter" before answering it, so tests can check what was
    // offered even when the answer cancels.
    QString open_file(const QString& caption, const QString& filter) override {
        *choosers << caption + QStringLiteral(" | ") + filter;
        return next();
    }
    // The save chooser also records the suggested file name, between caption and filter.
    QString save_file(const QString& caption, const QString& suggested, const QString& filter) override {
        *choosers << caption + QStringLiteral(" | ") + suggested + QStringLiteral(" | ") + filter;
        return next();
    }

  private:
    // An empty queue gives empty text, which the screens treat as a cancelled chooser.
    QString next() {
        if (files->empty()) return {};
        QString path = files->front();
        files->pop_front();
        return path;
    }
};

// A user signed in on the chart of accounts screen.
struct OnAccounts : TestApp {
    std::deque<QString> files;
    QStringList choosers;
    // A plain pointer kept after ownership passes to the app, so tests can change the prompts'
    // answers. It stays usable while the app holds the prompts.
    FilePrompts* prompts;

    // Installs the prompts before signing in, so every message from sign-in onward is recorded,
    // then opens the chart through its navigation button.
    explicit OnAccounts(const QString& username = QStringLiteral("admin"), const QString& password = ADMIN_PW)
        : prompts(new FilePrompts(*this, &files, &choosers)) {
        app.set_prompts(std::unique_ptr<finance::Prompts>(prompts));
        sign_in(username, password);
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_accounts")));
    }
    // Null when the chart of accounts is not the screen shown.
    finance::AccountsScreen* screen() const { return app.content->findChild<finance::AccountsScreen*>(); }
    // A button of the screen, or null when it is not shown.
    QWidget* button(const char* name) const { return app.content->findChild<QWidget*>(QLatin1String(name)); }
    FormDialog* dialog() const { return window<FormDialog>(); }
    // Opens the fixed-asset window by its button. A second press returns the window already open.
    finance::AssetsWindow* assets() {
        press(button("fixed_assets"));
        return window<finance::AssetsWindow>();
    }
    finance::ReconcileWindow* reconcile() {
        press(button("reconcile"));
        return window<finance::ReconcileWindow>();
    }
    // The messages shown since the last call, as "kind: text".
};

// Run from init after each fresh book is made, before any test code.
void sign_in_setup() {
    core::set_setting("company_name", "Kato Farm");
}

// The lookup's result is dereferenced directly, so the code must exist in the chart.
std::int64_t acc(const char* code) {
    return core::account_by_code(std::string_view(code))->id;
}

// Selects the row whose first cell is `first` in a list.
void select(QTreeWidget* list, const QString& first) {
    // Matches on a prefix, so "Water pump" also finds a row titled "Water pump (disposed …)". If
    // several rows match, the last one is selected.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).startsWith(first)) list->setCurrentItem(list->topLevelItem(i));
}

// The last audit line's details.
QString last_audit() {
    // Highest id first, so this is the most recently written line.
    return QString::fromStdString((*core::q1("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1"))[0].str());
}

// The chart's row of an account code once the balances are in, or empty text.
QString row_of(OnAccounts& t, const QString& code) {
    // figures_drawn waits for the balances to arrive. If they never do, the marker text makes the
    // comparison fail with a readable value instead of a stale row.
    if (!t.figures_drawn()) return QStringLiteral("(balances not drawn)");
    for (const QString& r : rows(t.screen()->_accounts_tv))
        if (r.section(QLatin1Char('|'), 0, 0) == code) return r;
    return {};
}

// QVERIFY returns from this helper on failure, so a file that cannot be opened fails the test
// before anything reads it.
void write_file(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A missing file reads as "(missing)", which can never equal the expected contents.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The message of what fn throws, or "(accepted)".
QString failure_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(accepted)");
}

// Reads the first column of the first row as an integer, so the query must return at least one
// row.
std::int64_t count(const char* sql) {
    return (*core::q1(sql))[0].i64();
}

}  // namespace

class AccountsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Every test function gets a new book, and cleanup drops it, so no entry or setting carries
    // over between tests.
    void init() {
        book_ = std::make_unique<TempBook>();
        sign_in_setup();
    }
    void cleanup() { book_.reset(); }

    // The chart shows at once with its balances empty under the busy band; they follow from the worker, and a
    // row chosen meanwhile stays chosen.
    void the_chart_stands_at_once_and_its_balances_follow() {
        // A capital entry gives cash a balance of 5,000 to wait for.
        core::record_capital("2026-01-02", 5000, acc("1000"));
        OnAccounts t;
        auto* list = t.screen()->_accounts_tv;
        // Right after the screen opens, the balance worker has not answered. Rows already exist
        // with the balance field empty and the busy overlay over the list.
        QVERIFY(t.screen()->loader->pending());
        QCOMPARE(rows(list).value(0), QStringLiteral("1000|Cash on Hand|Asset|Current Asset|"));
        QCOMPARE(rows(list).size(), static_cast<qsizetype>(core::accounts(false).size()));
        QVERIFY(list->findChild<finance::BusyOverlay*>());
        select(list, QStringLiteral("1010"));

        // Waiting for the balances fills the fifth field, and the row picked before they came is
        // still current. The refill keeps the selection.
        QCOMPARE(row_of(t, "1000"), QStringLiteral("1000|Cash on Hand|Asset|Current Asset|5,000"));
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("1010"));
        QVERIFY(!list->findChild<finance::BusyOverlay*>());
    }

    // Cash: 1,250,000.50 in, 300,000 and 80 out, so 949,920.50. The voided 999 and the two
    // transfers cancel out. The bank nets to zero, mobile money goes to −100, and expenses total
    // 300,100.
    void lists_every_account_with_its_balance_in_its_normal_direction() {
        auto cash = acc("1000"), bank = acc("1010");
        core::record_income("2026-03-01", 1250000.5, acc("4000"), cash, "Maize");
        core::record_expense("2026-03-02", 300000, acc("5200"), cash, "Rent");
        core::void_journal(core::record_expense("2026-03-03", 999, acc("5200"), cash, "Voided"));
        // In and out again: nets to zero. Paid from an empty bank: a negative asset.
        core::record_transfer("2026-03-04", 500, cash, bank);
        core::record_transfer("2026-03-05", 500, bank, cash);
        core::record_expense("2026-03-06", 100, acc("5200"), acc("1020"), "Airtime");
        auto old = core::add_account("5950", "Old expenses", "Expense", "");
        core::record_expense("2026-03-07", 80, old, cash, "Before it closed");
        // Retires the account after it has posted 80, so the chart must still list an inactive
        // account with its balance and an empty subtype.
        core::update_account(old, "Old expenses", "5950", "", false, false);

        OnAccounts t;
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("accounts"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("📒  Chart of Accounts"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
                 QStringLiteral("The categories every transaction is filed under."));

        QCOMPARE(row_of(t, "1000"), QStringLiteral("1000|Cash on Hand|Asset|Current Asset|949,920.50"));
        QCOMPARE(row_of(t, "1010"), QStringLiteral("1010|Bank Account|Asset|Current Asset|—"));
        QCOMPARE(row_of(t, "1020"), QStringLiteral("1020|Mobile Money|Asset|Current Asset|-100"));
        QCOMPARE(row_of(t, "4000").section(QLatin1Char('|'), 4), QStringLiteral("1,250,000.50"));
        QCOMPARE(row_of(t, "5200").section(QLatin1Char('|'), 4), QStringLiteral("300,100"));
        QCOMPARE(row_of(t, "5950"), QStringLiteral("5950|Old expenses|Expense||80"));

        // Every account, active or not, in code order, each with the engine's own balance.
        const auto all = core::accounts(false);
        const QStringList shown = rows(t.screen()->_accounts_tv);
        QCOMPARE(shown.size(), static_cast<qsizetype>(all.size()));
        for (size_t i = 0; i < all.size(); ++i) {
            QCOMPARE(shown[static_cast<qsizetype>(i)].section(QLatin1Char('|'), 0, 0),
                     QString::fromStdString(all[i].code));
            QCOMPARE(shown[static_cast<qsizetype>(i)].section(QLatin1Char('|'), 4),
                     finance::balance_text(core::account_balance(all[i].id)));
        }
    }

    // Anything within half a cent of zero shows as a dash, and 0.0051 rounds up to 0.01. Amounts
    // that round to whole numbers show no decimals, and thousands get commas.
    void balance_text_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "—";
        QTest::newRow("half a cent") << 0.005 << "—";
        QTest::newRow("minus half a cent") << -0.005 << "—";
        QTest::newRow("just over") << 0.0051 << "0.01";
        QTest::newRow("a cent") << 0.01 << "0.01";
        QTest::newRow("negative whole") << -1500000.0 << "-1,500,000";
        QTest::newRow("near whole") << 2000.004 << "2,000";
    }
    void balance_text() {
        QFETCH(double, balance);
        QFETCH(QString, text);
        QCOMPARE(finance::balance_text(balance), text);
    }

    // The cash answer is trimmed and read without regard to case. Only yes or y make a cash
    // account, and every other text, empty included, leaves it off.
    void add_account_reads_the_cash_answer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("is_cash");
        QTest::newRow("Yes") << "Yes" << 1;
        QTest::newRow("y") << "y" << 1;
        QTest::newRow("YES with blanks") << "  YES " << 1;
        QTest::newRow("no") << "no" << 0;
        QTest::newRow("n") << "n" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("a word that is not yes") << "bank" << 0;
    }
    void add_account_reads_the_cash_answer() {
        QFETCH(QString, answer);
        QFETCH(int, is_cash);
        OnAccounts t;
        // The dialog opens with Asset chosen out of five types and the cash answer set to "no".
        press(t.button("add_account"));
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Add account"));
        auto* kind = qobject_cast<QComboBox*>(d->input(QStringLiteral("type")));
        QCOMPARE(kind->currentText(), QStringLiteral("Asset"));
        QCOMPARE(kind->count(), 5);
        QCOMPARE(typed(d, "cash"), QStringLiteral("no"));
        // The blanks around the code are trimmed before storing, since the account is found as
        // "1030".
        type(d, "code", QStringLiteral(" 1030 "));
        type(d, "name", QStringLiteral("Airtel Money"));
        type(d, "category", QStringLiteral("Current Asset"));
        type(d, "cash", answer);
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        // QTRY waits, because the dialog may close only after the save has gone through.
        QTRY_VERIFY(!t.dialog());

        auto a = core::account_by_code("1030");
        QVERIFY(a);
        QCOMPARE(a->name, std::string("Airtel Money"));
        QCOMPARE(a->type, std::string("Asset"));
        QCOMPARE(a->subtype.value_or("?"), std::string("Current Asset"));
        QCOMPARE(a->is_cash, is_cash);
        QCOMPARE(a->active, 1);
        // The screen was rebuilt with it.
        QCOMPARE(row_of(t, "1030"), QStringLiteral("1030|Airtel Money|Asset|Current Asset|—"));
    }

    // Choosing another type and leaving category and cash untouched gives an Income account with
    // no subtype, not cash.
    void add_account_of_another_type() {
        OnAccounts t;
        press(t.button("add_account"));
        FormDialog* d = t.dialog();
        type(d, "code", QStringLiteral("4950"));
        type(d, "name", QStringLiteral("Grants"));
        qobject_cast<QComboBox*>(d->input(QStringLiteral("type")))->setCurrentText(QStringLiteral("Income"));
        // Ctrl+Return in the name field saves just as the save button does.
        QTest::keyClick(d->input(QStringLiteral("name")), Qt::Key_Return, Qt::ControlModifier);  // saves from any field
        QTRY_VERIFY(!t.dialog());
        auto a = core::account_by_code("4950");
        QVERIFY(a);
        QCOMPARE(a->type, std::string("Income"));
        QCOMPARE(a->is_cash, 0);
        QCOMPARE(row_of(t, "4950"), QStringLiteral("4950|Grants|Income||—"));
    }

    // A blank code or an empty name is refused by the dialog itself. A code the chart already has
    // is refused by the engine, whose message the test reads through failure_of.
    void a_refused_account_keeps_the_dialog_and_stores_nothing_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("from_database");
        QTest::newRow("no code") << "  "
                                 << "Grants" << false;
        QTest::newRow("no name") << "4950"
                                 << "" << false;
        QTest::newRow("a code the chart has") << "1000"
                                              << "Petty cash" << true;
    }
    void a_refused_account_keeps_the_dialog_and_stores_nothing() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, from_database);
        const auto before = count("SELECT count(*) FROM accounts");
        OnAccounts t;
        press(t.button("add_account"));
        FormDialog* d = t.dialog();
        type(d, "code", code);
        type(d, "name", name);
        type(d, "category", QStringLiteral("Cash"));
        type(d, "cash", QStringLiteral("yes"));
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        // The engine call is made with the same code and name, so its refusal text is what the
        // dialog must show. The check on "(accepted)" makes sure the engine really refused.
        QString expected =
            from_database
                ? failure_of([&] { core::add_account(code.toStdString(), name.toStdString(), "Asset"); })
                : QStringLiteral("Enter code and name.");
        QVERIFY(expected != QLatin1String("(accepted)"));
        QCOMPARE(d->error_line()->text(), expected);
        // The dialog stays open with every field as typed, the account count is unchanged, and the
        // existing 1000 keeps its name.
        QCOMPARE(t.dialog(), d);
        QCOMPARE(typed(d, "code"), code);
        QCOMPARE(typed(d, "name"), name);
        QCOMPARE(typed(d, "category"), QStringLiteral("Cash"));
        QCOMPARE(typed(d, "cash"), QStringLiteral("yes"));
        QCOMPARE(count("SELECT count(*) FROM accounts"), before);
        QCOMPARE(core::account_by_code("1000")->name, std::string("Cash on Hand"));
    }

    // Four rows with CRLF endings: a new income row with its type in lowercase, a code the chart
    // has, an unknown type, and a new asset row. Only two are imported.
    void import_accounts_adds_the_new_ones_and_says_how_many() {
        const QString path = book_->dir() + QStringLiteral("/chart.csv");
        write_file(path,
                   "code,name,type,subtype\r\n"
                   "6100,Solar sales,income,Other Income\r\n"
                   "1000,Cash again,Asset,\r\n"       // the chart has the code
                   "6200,Unknown kind,Nonsense,\r\n"  // not one of the five types
                   "1040,Stanbic Bank,Asset,Current Asset\r\n");
        OnAccounts t;
        t.files = {path};
        press(t.button("import_accounts"));
        // The chooser's caption and filter are recorded exactly once, and the screen reports the
        // number added.
        QCOMPARE(t.choosers, QStringList{"Import chart of accounts (CSV) | CSV (*.csv)"});
        QCOMPARE(t.said(), QStringList{"info: Imported 2 account(s)."});
        // The lowercase type is stored as "Income", and the existing 1000 is not overwritten.
        QCOMPARE(core::account_by_code("6100")->type, std::string("Income"));
        QCOMPARE(core::account_by_code("1000")->name, std::string("Cash on Hand"));
        QVERIFY(!core::account_by_code("6200"));
        QCOMPARE(row_of(t, "1040"), QStringLiteral("1040|Stanbic Bank|Asset|Current Asset|—"));
        QCOMPARE(row_of(t, "6100"), QStringLiteral("6100|Solar sales|Income|Other Income|—"));
    }

    void import_accounts_cancelled_or_failing() {
        const auto before = count("SELECT count(*) FROM accounts");
        OnAccounts t;
        // An empty answer cancels the chooser, so the import says nothing.
        t.files = {QString()};  // cancelled
        press(t.button("import_accounts"));
        QCOMPARE(t.said(), QStringList());

        const QString missing = book_->dir() + QStringLiteral("/no such chart.csv");
        t.files = {missing};
        press(t.button("import_accounts"));
        // The engine is asked to import the same missing path. The screen must show that text
        // after "error: " and add nothing, and the screen stays open.
        QString expected = failure_of([&] { core::import_accounts_csv(missing.toStdString()); });
        QVERIFY(expected != QLatin1String("(accepted)"));
        QCOMPARE(t.said(), QStringList{QStringLiteral("error: ") + expected});
        QCOMPARE(count("SELECT count(*) FROM accounts"), before);
        QVERIFY(t.screen());
    }

    // A chosen name with no extension gets ".csv" added. One with another extension is kept as
    // chosen.
    void export_journal_writes_the_file_and_says_where_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("a CSV name") << "General_Journal.csv"
                                    << "General_Journal.csv";
        QTest::newRow("typed without an extension") << "for the accountant"
                                                    << "for the accountant.csv";
        QTest::newRow("another extension stays") << "journal.txt"
                                                 << "journal.txt";
    }
    void export_journal_writes_the_file_and_says_where() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        core::record_income("2026-03-01", 1500, acc("4000"), acc("1000"), "Eggs");
        OnAccounts t;
        const QString dir = book_->dir() + QLatin1Char('/');
        t.files = {dir + chosen};
        press(t.button("export_journal"));
        // The chooser suggests General_Journal.csv, and the message ends with the full path
        // written.
        QCOMPARE(t.choosers, QStringList{"Export journal (CSV) | General_Journal.csv | CSV (*.csv)"});
        QCOMPARE(t.said(), QStringList{"info: Full journal exported for your accountant:\n" + dir + written});
        // One CSV line per posting line with a CRLF ending, amounts with one decimal, and an empty
        // ref field.
        QCOMPARE(read_file(dir + written),
                 QByteArray("date,memo,source,ref,account_code,account,debit,credit\r\n"
                            "2026-03-01,Eggs,Income,,1000,Cash on Hand,1500.0,0.0\r\n"
                            "2026-03-01,Eggs,Income,,4000,Sales Revenue,0.0,1500.0\r\n"));
    }

    void an_export_that_cannot_be_written_shows_the_engines_message() {
        OnAccounts t;
        const QString path = book_->dir() + QStringLiteral("/no such folder/General_Journal.csv");
        t.files = {path};
        press(t.button("export_journal"));
        // The folder does not exist, so both the screen and the direct engine call fail with the
        // same text, and no file appears.
        QString expected = failure_of([&] { core::export_journal_csv(path.toStdString()); });
        QVERIFY(expected != QLatin1String("(accepted)"));
        QCOMPARE(t.said(), QStringList{QStringLiteral("error: ") + expected});
        QVERIFY(!QFile::exists(path));

        t.files = {QString()};  // cancelled: nothing at all
        press(t.button("export_journal"));
        QCOMPARE(t.said(), QStringList());
    }

    // The Viewer gets no add, import or edit buttons and no edit dialog accessor. The asset window
    // has no add, run or dispose controls, and reconciliation has no mark or import. The lists and
    // the export still work.
    void a_viewer_sees_the_lists_and_the_export_but_no_recording_action() {
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        core::add_asset("Milling machine", "2026-01-05", 12000000, 5, 0.0);
        core::record_income("2026-03-01", 1500, acc("4000"), acc("1000"), "Eggs");
        OnAccounts t(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        QVERIFY(!t.button("add_account"));
        QVERIFY(!t.button("import_accounts"));
        QVERIFY(!t.button("edit_account"));
        QVERIFY(!t.screen()->_dlg_edit_account());
        QVERIFY(t.button("fixed_assets") && t.button("reconcile") && t.button("export_journal"));
        QCOMPARE(row_of(t, "1000").section(QLatin1Char('|'), 4), QStringLiteral("1,500"));

        // The asset window lists the one asset but offers no changes.
        auto* assets = t.assets();
        QVERIFY(assets);
        QCOMPARE(rows(assets->_assets_tv).size(), 1);
        QVERIFY(!assets->findChild<QWidget*>(QStringLiteral("add_asset")));
        QVERIFY(!assets->findChild<QWidget*>(QStringLiteral("run_depreciation")));
        QVERIFY(!assets->findChild<QWidget*>(QStringLiteral("dispose_asset")));
        QVERIFY(!assets->_dlg_dispose());
        assets->close();

        auto* rec = t.reconcile();
        QVERIFY(rec);
        QVERIFY(t.figures_drawn());
        // The Viewer can see the open cash line even without the means to tick it.
        QCOMPARE(rows(rec->_lines_tv), QStringList{"2026-03-01|Eggs|1,500"});
        QVERIFY(!rec->findChild<QWidget*>(QStringLiteral("mark_reconciled")));
        QVERIFY(!rec->findChild<QWidget*>(QStringLiteral("import_statement")));
        rec->close();

        const QString path = book_->dir() + QStringLiteral("/viewer.csv");
        t.files = {path};
        // The export writes a journal file and shows one message, the same as for an Admin.
        press(t.button("export_journal"));
        QCOMPARE(t.said().size(), 1);
        QVERIFY(read_file(path).startsWith("date,memo,source"));
    }

    void retiring_an_account_keeps_its_balance_in_the_chart() {
        core::record_income("2026-03-01", 250000, acc("4000"), acc("1020"), "Maize");
        OnAccounts t;
        // With no row selected, the edit button shows a hint and opens no dialog.
        press(t.button("edit_account"));  // nothing selected
        QVERIFY(!t.dialog());
        QCOMPARE(t.said(), QStringList{"info: Select an account first."});

        select(t.screen()->_accounts_tv, QStringLiteral("1020"));
        press(t.button("edit_account"));
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit account"));
        // The code field is filled and read-only, so editing can change the name and active flag
        // but not the code.
        auto* code = qobject_cast<QLineEdit*>(d->input(QStringLiteral("code")));
        QCOMPARE(code->text(), QStringLiteral("1020"));
        QVERIFY(code->isReadOnly());
        QCOMPARE(typed(d, "name"), QStringLiteral("Mobile Money"));
        type(d, "name", QStringLiteral("MTN Mobile Money"));
        qobject_cast<QCheckBox*>(d->input(QStringLiteral("active")))->setChecked(false);
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        QVERIFY(!t.dialog());

        auto stored = core::account(acc("1020"));
        QCOMPARE(stored->name, std::string("MTN Mobile Money"));
        QCOMPARE(stored->active, 0);
        // The audit line lists each changed field as "old → new", separated by semicolons, in this
        // order.
        QCOMPARE(last_audit(),
                 QStringLiteral("Account 1020: name Mobile Money → MTN Mobile Money; active 1 → 0"));
        // Still in the chart with its balance; no longer offered where money is received.
        QCOMPARE(row_of(t, "1020"), QStringLiteral("1020|MTN Mobile Money|Asset|Current Asset|250,000"));
        QVERIFY(!finance::acc_choices({}, true).labels.join(QLatin1Char(',')).contains(QStringLiteral("1020")));

        // An account the program posts to itself stays, and the dialog says why.
        select(t.screen()->_accounts_tv, QStringLiteral("1100"));
        press(t.button("edit_account"));
        d = t.dialog();
        QVERIFY(d);
        qobject_cast<QCheckBox*>(d->input(QStringLiteral("active")))->setChecked(false);
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        QCOMPARE(d->error_line()->text(),
                 QStringLiteral("Account 1100 Accounts Receivable is used by the program itself and cannot be "
                                "retired."));
        QCOMPARE(core::account(acc("1100"))->active, 1);
    }

    void disposing_of_an_asset_posts_the_gain_and_marks_it() {
        // Cost 1,200,000 over 5 years is 20,000 a month, so two runs charge 40,000 and leave a
        // book value of 1,160,000.
        auto pump = core::add_asset("Water pump", "2026-01-05", 1200000, 5, 0.0);
        core::run_depreciation("2026-01");
        core::run_depreciation("2026-02");  // 40,000 charged
        OnAccounts t;
        auto* w = t.assets();
        QVERIFY(w);
        select(w->_assets_tv, QStringLiteral("Water pump"));
        press(w->findChild<QWidget*>(QStringLiteral("dispose_asset")));
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Dispose of Water pump"));
        // The date defaults to the fixture's pinned day, and the cost account comes from the
        // asset.
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-15"));
        QCOMPARE(box(d, "cost")->currentText(), QStringLiteral("1500  Equipment & Machinery"));
        type(d, "date", QStringLiteral("2026-03-10"));
        // The proceeds may be typed with thousands commas.
        type(d, "proceeds", QStringLiteral("1,250,000"));
        box(d, "cash")->setCurrentIndex(static_cast<int>(choices(d, "cash").indexOf("1010  Bank Account")));
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        QTRY_VERIFY(!t.dialog());

        auto a = *core::q1("SELECT active, disposed_on, proceeds FROM assets WHERE id = ?", {pump});
        QCOMPARE(a["active"].i64(), 0);
        QCOMPARE(a["disposed_on"].str(), std::string("2026-03-10"));
        QCOMPARE(a["proceeds"].num(), 1250000.0);
        QStringList lines;
        for (const auto& r : core::q("SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN journal j ON "
                                     "j.id = l.journal_id JOIN accounts a ON a.id = l.account_id WHERE j.source = "
                                     "'Disposal' ORDER BY l.id"))
            lines << QStringLiteral("%1 %2 %3")
                         .arg(QString::fromStdString(r[0].str()))
                         .arg(r[1].num(), 0, 'f', 0)
                         .arg(r[2].num(), 0, 'f', 0);
        // Bank is debited 1,250,000 and accumulated depreciation 40,000. Cost is credited
        // 1,200,000 and the gain 90,000, which is proceeds less book value. The entry balances at
        // 1,290,000 on each side.
        QCOMPARE(lines, (QStringList{"1010 1250000 0", "1590 40000 0", "1500 0 1200000", "4200 0 90000"}));
        // The row keeps its figures and shows the disposal date in its name.
        QCOMPARE(rows(w->_assets_tv),
                 QStringList{"Water pump (disposed 2026-03-10)|2026-01-05|1,200,000|5|40,000|1,160,000"});

        // Once only.
        select(w->_assets_tv, QStringLiteral("Water pump"));
        // A second disposal shows only a message with the earlier date and opens no dialog.
        press(w->findChild<QWidget*>(QStringLiteral("dispose_asset")));
        QVERIFY(!t.dialog());
        QCOMPARE(t.said(), QStringList{"info: Water pump was already disposed of on 2026-03-10."});
    }

    void the_asset_register_lists_every_asset() {
        // Assets are listed in name order. A missing acquired date shows as an empty field, and a
        // life of 0 given to add_asset shows as 5. Book value is cost less accumulated
        // depreciation, without salvage, so 20,000 − 19,999.99 = 0.01.
        core::add_asset("Tractor", "2025-01-10", 45000000.5, 7.5, 5000000.0);
        auto gone = core::add_asset("Old hoe", "2020-01-01", 20000, 0, 0.0);
        core::ex("UPDATE assets SET active = 0, acquired = NULL, accum_dep = 19999.99 WHERE id = ?", {gone});
        core::add_asset("Milling machine", "2026-01-05", 12000000, 5, 0.0);
        core::ex("UPDATE assets SET accum_dep = 400000.25 WHERE name = 'Milling machine'");
        OnAccounts t;
        auto* w = t.assets();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Fixed assets"));
        QCOMPARE(w->size(), QSize(680, 430));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("caption"))->text(),
                 QStringLiteral("Fixed assets & depreciation"));
        QCOMPARE(rows(w->_assets_tv),
                 (QStringList{"Milling machine|2026-01-05|12,000,000|5|400,000.25|11,599,999.75",
                              "Old hoe||20,000|5|19,999.99|0.01",
                              "Tractor|2025-01-10|45,000,000.50|7.5|0|45,000,000.50"}));
        // Pressing again brings the same window forward.
        QCOMPARE(t.assets(), w);
    }

    void add_asset_stores_it_and_refreshes_the_list() {
        OnAccounts t;
        auto* w = t.assets();
        press(w->findChild<QWidget*>(QStringLiteral("add_asset")));
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Add fixed asset"));
        // New assets default to the pinned day, a 5-year life and no salvage.
        QCOMPARE(typed(d, "acquired"), QStringLiteral("2026-03-15"));
        QCOMPARE(typed(d, "life"), QStringLiteral("5"));
        QCOMPARE(typed(d, "salvage"), QStringLiteral("0"));
        type(d, "name", QStringLiteral(" Maize sheller "));
        type(d, "cost", QStringLiteral("1,200,000"));
        type(d, "life", QStringLiteral("4"));
        type(d, "salvage", QStringLiteral("200,000"));
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        QTRY_VERIFY(!t.dialog());
        auto all = core::assets_list(false);
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].name, std::string("Maize sheller"));
        QCOMPARE(all[0].acquired.value_or("?"), std::string("2026-03-15"));
        QCOMPARE(all[0].cost, 1200000.0);
        QCOMPARE(all[0].life_years, 4.0);
        QCOMPARE(all[0].salvage, 200000.0);
        // Adding an asset posts no journal entry; only depreciation and disposal post.
        QCOMPARE(count("SELECT count(*) FROM journal"), 0);  // adding posts nothing
        QCOMPARE(rows(w->_assets_tv), QStringList{"Maize sheller|2026-03-15|1,200,000|4|0|1,200,000"});
    }

    // Blank names and costs that are empty, zero, negative or not a number all get the same
    // message. The last row leaves the message empty to mark the bad-date case.
    void a_refused_asset_keeps_the_dialog_and_stores_nothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << " "
                                 << "500"
                                 << "Enter name and cost.";
        QTest::newRow("no cost") << "Sheller"
                                 << ""
                                 << "Enter name and cost.";
        QTest::newRow("cost zero") << "Sheller"
                                   << "0"
                                   << "Enter name and cost.";
        QTest::newRow("cost negative") << "Sheller"
                                       << "-5"
                                       << "Enter name and cost.";
        QTest::newRow("cost in words") << "Sheller"
                                       << "a lot"
                                       << "Enter name and cost.";
        QTest::newRow("date not a date") << "Sheller"
                                         << "500"
                                         << "";
    }
    void a_refused_asset_keeps_the_dialog_and_stores_nothing() {
        QFETCH(QString, name);
        QFETCH(QString, cost);
        QFETCH(QString, message);
        OnAccounts t;
        auto* w = t.assets();
        press(w->findChild<QWidget*>(QStringLiteral("add_asset")));
        FormDialog* d = t.dialog();
        type(d, "name", name);
        type(d, "cost", cost);
        // 31/04 is not a real date. The dialog refuses it with a message naming the field and a
        // sample date, before anything reaches the engine.
        if (message.isEmpty()) {
            // Refused by the dialog, naming the field, before the books see it.
            type(d, "acquired", QStringLiteral("31/04/2026"));
            message = QStringLiteral("Date acquired: enter a date such as 05/07/2026.");
        }
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        QCOMPARE(d->error_line()->text(), message);
        QCOMPARE(t.dialog(), d);
        QCOMPARE(typed(d, "name"), name);
        QCOMPARE(typed(d, "cost"), cost);
        QCOMPARE(count("SELECT count(*) FROM assets"), 0);
        QCOMPARE(rows(w->_assets_tv), QStringList());
    }

    // 12,000,000 over 5 years is 200,000 a month.
    void depreciation_posts_once_a_month_and_says_so() {
        core::add_asset("Milling machine", "2026-01-05", 12000000, 5, 0.0);
        OnAccounts t;
        auto* w = t.assets();
        QWidget* run = w->findChild<QWidget*>(QStringLiteral("run_depreciation"));

        // Answering no posts nothing.
        t.prompts->answer = false;
        press(run);
        QCOMPARE(t.said(), QStringList{"ask: Post this month's depreciation for all assets?"});
        QCOMPARE(count("SELECT count(*) FROM journal"), 0);

        t.prompts->answer = true;
        press(run);
        QCOMPARE(t.said(), (QStringList{"ask: Post this month's depreciation for all assets?",
                                        "info: Depreciation posted for 1 asset(s): UGX 200,000."}));
        auto e = core::q1("SELECT entry_date, memo, source, created_by FROM journal");
        // The entry is dated 2026-03-28 under the pinned day, and is written by the signed-in
        // admin.
        QCOMPARE(QString::fromStdString((*e)[0].str()), QStringLiteral("2026-03-28"));
        QCOMPARE(QString::fromStdString((*e)[1].str()),
                 QStringLiteral("Depreciation 2026-03 — Milling machine"));
        QCOMPARE(QString::fromStdString((*e)[2].str()), QStringLiteral("Depreciation"));
        QCOMPARE(QString::fromStdString((*e)[3].str()), QStringLiteral("admin"));
        QCOMPARE(rows(w->_assets_tv),
                 QStringList{"Milling machine|2026-01-05|12,000,000|5|200,000|11,800,000"});
        // The chart behind shows the new balances.
        QCOMPARE(row_of(t, "5800").section(QLatin1Char('|'), 4), QStringLiteral("200,000"));
        QCOMPARE(row_of(t, "1590").section(QLatin1Char('|'), 4), QStringLiteral("-200,000"));

        // A second run in the same month posts nothing and says why, and the journal still holds
        // one entry.
        press(run);
        QCOMPARE(t.said(),
                 (QStringList{"ask: Post this month's depreciation for all assets?",
                              "info: Nothing to post (already run this month or fully depreciated)."}));
        QCOMPARE(count("SELECT count(*) FROM journal"), 1);
        QCOMPARE(rows(w->_assets_tv),
                 QStringList{"Milling machine|2026-01-05|12,000,000|5|200,000|11,800,000"});
    }

    void a_depreciation_run_that_fails_shows_why_and_the_list_shows_the_books() {
        core::add_asset("A milling machine", "2026-01-05", 12000000, 5, 0.0);
        // 0.01 over 60 months rounds to zero, so the run fails with the engine's message after the
        // question.
        core::add_asset("B hoe", "2026-01-05", 0.01, 5, 0.0);  // a month's charge rounds to nothing
        OnAccounts t;
        auto* w = t.assets();
        press(w->findChild<QWidget*>(QStringLiteral("run_depreciation")));
        QStringList said = t.said();
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[1], QStringLiteral("error: Entry has no amounts."));
        // The list is what the books hold after the failure.
        QStringList expected;
        for (const auto& a : core::assets_list(false))
            expected << QStringLiteral("%1|2026-01-05|%2|5|%3|%4")
                            .arg(QString::fromStdString(a.name),
                                 QString::fromStdString(core::money(a.cost, false)),
                                 QString::fromStdString(core::money(a.accum_dep, false)),
                                 QString::fromStdString(core::money(a.book_value(), false)));
        QCOMPARE(rows(w->_assets_tv), expected);
        QCOMPARE(row_of(t, "5800").section(QLatin1Char('|'), 4),
                 finance::balance_text(core::account_balance(acc("5800"))));
        QVERIFY(w->isVisible());
    }

    void the_reconciliation_closes_on_escape() {
        core::record_income("2026-03-03", 500000, acc("4000"), acc("1000"), "Maize sale");
        OnAccounts t;
        // Wherever its focus is: the account, the list, a button.
        for (const char* focus : {"account", "lines", "mark_reconciled"}) {
            auto* w = t.reconcile();
            QVERIFY(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto* target = w->findChild<QWidget*>(QLatin1String(focus));
            QVERIFY2(target, focus);
            target->setFocus();
            QTRY_VERIFY2(target->hasFocus(), focus);
            QTest::keyClick(target, Qt::Key_Escape);
            QTRY_VERIFY2(!t.window<finance::ReconcileWindow>(), focus);
        }
        // After a message box over it (whose owner is the main window), the keys come back to it.
        t.app.set_prompts(std::make_unique<finance::DialogPrompts>(&t.app));
        auto* w = t.reconcile();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTimer::singleShot(0, [] {
            if (auto* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Escape);
        });
        press(w->findChild<QWidget*>(QStringLiteral("mark_reconciled")));  // "Select the cleared lines first."
        // After the box closes, the reconciliation window must be active again, so a plain Escape
        // to the focused widget closes it.
        QTRY_VERIFY(w->isActiveWindow());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!t.window<finance::ReconcileWindow>());
    }

    void reconciliation_lists_open_lines_and_ticks_several() {
        auto cash = acc("1000");
        core::record_income("2026-03-03", 500000, acc("4000"), cash, "Maize sale");
        core::record_expense("2026-03-01", 120000.75, acc("5200"), cash, "Fuel");
        // A manual entry with an empty memo, which shows as an empty second field.
        core::post_journal("2026-03-02", "", {{cash, 40.0, 0.0, ""}, {acc("3000"), 0.0, 40.0, ""}});
        core::void_journal(core::record_expense("2026-03-02", 999, acc("5200"), cash, "Voided"));
        // Marking this cash line reconciled in advance keeps it off the open list. Its other side
        // is left unmarked.
        auto done = core::record_expense("2026-03-02", 5000, acc("5200"), cash, "Already ticked");
        core::ex("UPDATE journal_lines SET reconciled = 1 WHERE journal_id = ? AND account_id = ?",
                 {done, cash});
        core::record_income("2026-03-04", 7000, acc("4000"), acc("1010"), "Into the bank");
        core::record_expense("2026-03-05", 800, acc("5200"), cash, "Airtime");

        OnAccounts t;
        auto* w = t.reconcile();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Bank reconciliation"));
        QCOMPARE(w->size(), QSize(700, 460));
        QStringList labels;
        for (int i = 0; i < w->_accounts->count(); ++i) labels << w->_accounts->itemText(i);
        // Only cash accounts are offered, and the first is chosen.
        QCOMPARE(labels, (QStringList{"1000  Cash on Hand", "1010  Bank Account", "1020  Mobile Money"}));
        QCOMPARE(w->_accounts->currentIndex(), 0);
        QVERIFY(t.figures_drawn());
        // The open cash lines in date order, each signed debit minus credit. The voided, already
        // ticked and bank lines are absent.
        QCOMPARE(rows(w->_lines_tv),
                 (QStringList{"2026-03-01|Fuel|-120,000.75", "2026-03-02||40",
                              "2026-03-03|Maize sale|500,000", "2026-03-05|Airtime|-800"}));

        // Nothing selected: a hint, and nothing ticked.
        press(w->findChild<QWidget*>(QStringLiteral("mark_reconciled")));
        QCOMPARE(t.said(), QStringList{"info: Select the cleared lines first."});

        // The first and third lines, picked with Ctrl as a person would.
        auto* view = w->_lines_tv;
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Clicking row 0 and Ctrl-clicking row 2 selects Fuel and Maize sale.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->table()->index(0, 1)).center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view->visualRect(view->table()->index(2, 1)).center());
        QCOMPARE(view->selected_ids().size(), 2);
        press(w->findChild<QWidget*>(QStringLiteral("mark_reconciled")));
        QCOMPARE(t.said(), QStringList());
        // reconciled lists every cash line in posting order with its flag. The two picked lines
        // now join the line ticked before.
        QCOMPARE(reconciled("1000"),
                 (QStringList{"Maize sale=1", "Fuel=1", "=0", "Voided=0", "Already ticked=1", "Airtime=0"}));
        QVERIFY(t.figures_drawn());
        QCOMPARE(rows(w->_lines_tv), (QStringList{"2026-03-02||40", "2026-03-05|Airtime|-800"}));
        // The other side of each entry is untouched.
        QCOMPARE(count("SELECT count(*) FROM journal_lines WHERE reconciled = 1"), 3);

        // Another account lists its own lines, read by a worker: the list stays as it was until they come.
        w->_accounts->setCurrentIndex(1);
        QVERIFY(w->loader->pending());
        QCOMPARE(rows(w->_lines_tv), (QStringList{"2026-03-02||40", "2026-03-05|Airtime|-800"}));
        QVERIFY(t.figures_drawn());
        QCOMPARE(rows(w->_lines_tv), QStringList{"2026-03-04|Into the bank|7,000"});
        // Mobile money has no lines, so the list empties.
        w->_accounts->setCurrentIndex(2);
        QVERIFY(t.figures_drawn());
        QCOMPARE(rows(w->_lines_tv), QStringList());
    }

    void statement_import_lists_the_first_eight_unmatched_rows() {
        auto cash = acc("1000");
        core::record_income("2026-03-03", 500000, acc("4000"), cash, "Maize sale");
        core::record_expense("2026-03-01", 120000.75, acc("5200"), cash, "Fuel");
        core::record_expense("2026-03-05", 800, acc("5200"), cash, "Airtime");
        // Fuel matches a day later and under another description, with its amount quoted with a
        // comma. Deposit matches the maize sale a day later. The eleven charges match nothing.
        QByteArray csv =
            "date,description,amount\n"
            "2026-03-02,FUEL STATION KAMPALA,\"-120,000.75\"\n"
            "2026-03-04,Deposit,500000\n";
        for (int i = 1; i <= 11; ++i) {
            // The first description is long and contains a two-byte character, to check how the
            // summary cuts it.
            QByteArray desc = i == 1 ? "Café transfer from a customer with a very long name"
                                     : "Bank charge " + QByteArray::number(i);
            csv += "2026-03-" + QByteArray::number(10 + i) + "," + desc + ",-" +
                   QByteArray::number(1000 + i) + ".5\n";
        }
        const QString path = book_->dir() + QStringLiteral("/statement.csv");
        write_file(path, csv);

        OnAccounts t;
        auto* w = t.reconcile();
        t.files = {path};
        press(w->findChild<QWidget*>(QStringLiteral("import_statement")));
        // The statement chooser offers CSV, text and OFX files.
        QCOMPARE(t.choosers, QStringList{"Import bank statement (CSV) | Statements (*.csv *.txt *.ofx *.qfx);;"
                                         "CSV (*.csv);;Text (*.txt);;OFX (*.ofx *.qfx)"});
        // Thirteen rows, two matched and eleven unmatched, but only the first eight unmatched are
        // listed. Descriptions are cut to 28 characters, with é counted as one.
        QCOMPARE(t.said(),
                 QStringList{"info: Statement rows: 13\nAuto-matched & reconciled: 2\nUnmatched: 11\n\n"
                             "Unmatched (record them as transactions):\n"
                             "  2026-03-11  Café transfer from a custome  -1,001.50\n"
                             "  2026-03-12  Bank charge 2  -1,002.50\n"
                             "  2026-03-13  Bank charge 3  -1,003.50\n"
                             "  2026-03-14  Bank charge 4  -1,004.50\n"
                             "  2026-03-15  Bank charge 5  -1,005.50\n"
                             "  2026-03-16  Bank charge 6  -1,006.50\n"
                             "  2026-03-17  Bank charge 7  -1,007.50\n"
                             "  2026-03-18  Bank charge 8  -1,008.50"});
        // The two matched statement rows tick their lines, leaving only Airtime open.
        QCOMPARE(reconciled("1000"), (QStringList{"Maize sale=1", "Fuel=1", "Airtime=0"}));
        QVERIFY(t.figures_drawn());
        QCOMPARE(rows(w->_lines_tv), QStringList{"2026-03-05|Airtime|-800"});

        // All matched: the three lines alone.
        write_file(path, "date,description,amount\n2026-03-05,AIRTIME,-800\n");
        t.files = {path};
        press(w->findChild<QWidget*>(QStringLiteral("import_statement")));
        QCOMPARE(t.said(),
                 QStringList{"info: Statement rows: 1\nAuto-matched & reconciled: 1\nUnmatched: 0"});
        QVERIFY(t.figures_drawn());
        QCOMPARE(rows(w->_lines_tv), QStringList());
    }

    void statement_import_cancelled_failing_or_without_a_cash_account() {
        core::record_income("2026-03-03", 500000, acc("4000"), acc("1000"), "Maize sale");
        OnAccounts t;
        auto* w = t.reconcile();
        t.files = {QString()};
        press(w->findChild<QWidget*>(QStringLiteral("import_statement")));
        QCOMPARE(t.said(), QStringList());

        const QString bad = book_->dir() + QStringLiteral("/broken.csv");
        // An unclosed quote makes the file unreadable. The screen shows the engine's own message,
        // and no line is ticked.
        write_file(bad, "date,description,amount\n2026-03-03,\"never closed,500000\n");
        t.files = {bad};
        press(w->findChild<QWidget*>(QStringLiteral("import_statement")));
        QString expected = failure_of([&] { core::import_bank_statement(acc("1000"), bad.toStdString()); });
        QVERIFY(expected != QLatin1String("(accepted)"));
        QCOMPARE(t.said(), QStringList{QStringLiteral("error: ") + expected});
        QCOMPARE(reconciled("1000"), QStringList{"Maize sale=0"});
        w->close();

        // With no cash account there is nothing to choose, list or import into.
        for (const char* code : {"1000", "1010", "1020"})
            core::ex("UPDATE accounts SET is_cash = 0 WHERE code = ?", {code});
        w = t.reconcile();
        QCOMPARE(w->_accounts->count(), 0);
        QVERIFY(t.figures_drawn());
        QCOMPARE(rows(w->_lines_tv), QStringList());
        t.choosers.clear();
        press(w->findChild<QWidget*>(QStringLiteral("mark_reconciled")));
        QCOMPARE(t.said(), QStringList{"info: Select the cleared lines first."});
        t.files = {bad};
        press(w->findChild<QWidget*>(QStringLiteral("import_statement")));
        QCOMPARE(t.choosers, QStringList());
        QCOMPARE(t.said(), QStringList());
    }

    void the_open_lines_of_a_long_account_are_all_listed_in_order() {
        auto cash = acc("1000"), sales = acc("4000");
        // Posts 3,000 sales with dates cycling through months and days of 2025, so the list must
        // hold many rows with dates out of posting order.
        core::tx([&] {
            for (int i = 0; i < 3000; ++i)
                core::post_journal(QStringLiteral("2025-%1-%2")
                                       .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                       .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                       .toStdString(),
                                   "Sale " + std::to_string(i),
                                   {{cash, i + 1.0, 0.0, ""}, {sales, 0.0, i + 1.0, ""}});
        });
        OnAccounts t;
        auto* w = t.reconcile();
        const auto open = core::unreconciled_lines(cash);
        QVERIFY(t.figures_drawn());
        QCOMPARE(w->_lines_tv->row_count(), 3000);
        // Rows 0, 1, the middle one and the last must match unreconciled_lines at the same index,
        // in date, memo and signed amount.
        for (int i : {0, 1, 1499, 2999}) {
            const auto& l = open[static_cast<size_t>(i)];
            QCOMPARE(w->_lines_tv->text(i, 0), QString::fromStdString(l.entry_date));
            QCOMPARE(w->_lines_tv->text(i, 1), QString::fromStdString(l.memo.value_or("")));
            QCOMPARE(w->_lines_tv->text(i, 2),
                     QString::fromStdString(core::money(l.debit - l.credit, false)));
        }
        // Selecting the whole list ticks every line.
        w->_lines_tv->selectAll();
        press(w->findChild<QWidget*>(QStringLiteral("mark_reconciled")));
        QCOMPARE(core::unreconciled_lines(cash).size(), size_t(0));
        QVERIFY(t.figures_drawn());
        QCOMPARE(w->_lines_tv->row_count(), 0);
    }

    void tool_windows_close_when_the_user_signs_out() {
        OnAccounts t;
        // QPointer becomes null if a window is deleted, so each check accepts a window either
        // deleted or hidden after sign-out.
        QPointer<QWidget> assets = t.assets(), rec = t.reconcile();
        QVERIFY(assets && rec);
        t.app._sign_out();
        QTRY_VERIFY(!assets || !assets->isVisible());
        QTRY_VERIFY(!rec || !rec->isVisible());
    }
};

// Generates main for the Qt test runner, which runs init and cleanup around each private slot.
QTEST_MAIN(AccountsTest)
#include "accounts_test.moc"
