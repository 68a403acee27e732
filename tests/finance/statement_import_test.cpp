// Importing a bank or mobile-money statement as it comes from the reconciliation window: the column
// mapping dialog with its preview, the mapping remembered per account, the order of day and month, the
// simple file and OFX without the dialog, and files that cannot be read; each checked against the book file.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "finance/screens/statement_mapping_dialog.h"
#include "finance/screens/statement_rows_dialog.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::StatementMappingDialog;

namespace {

// Password handed to sign_in for the admin user; it comes from a compile-time macro rather than
// being written out here.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// Prompts whose file chooser answers with the path the test sets.
class FilePrompts : public FakePrompts {
  public:
    // Returned by every open_file call, whatever the caption, until a test changes it; import sets
    // it just before pressing the button.
    QString path;
    // Each file-chooser request as "caption | filter", so a test can check the exact caption and
    // filter list the window asked with.
    QStringList asked;
    using FakePrompts::FakePrompts;
    QString open_file(const QString& caption, const QString& filter) override {
        asked << caption + QStringLiteral(" | ") + filter;
        return path;
    }
};

// An Admin in the reconciliation window, the bank account chosen.
struct OnReconcile : TestApp {
    // Handed to app as a unique_ptr in the constructor, so app owns it; the raw pointer is kept
    // only to set path and read asked later.
    FilePrompts* prompts;
    finance::ReconcileWindow* window_ = nullptr;
    // The fake prompts are installed before signing in and opening screens, so every prompt the
    // app shows from then on lands in shown and texts.
    OnReconcile() : prompts(new FilePrompts(&shown, &texts)) {
        app.set_prompts(std::unique_ptr<finance::Prompts>(prompts));
        sign_in(QStringLiteral("admin"), ADMIN_PW);
        app._go(QStringLiteral("accounts"));
        // Relies on the accounts screen existing once _go has run; _reconcile opens the
        // reconciliation window and returns it.
        window_ = app.content->findChild<finance::AccountsScreen*>()->_reconcile();
        window_->_accounts->setCurrentIndex(1);  // 1010  Bank Account
    }
    // Chooses the file with the import button; the mapping dialog it opened, or null.
    StatementMappingDialog* import(const QString& path) {
        // Any dialog already open must be closed before this, or window<StatementMappingDialog>()
        // could find that one instead of a new one.
        prompts->path = path;
        press(window_->findChild<QWidget*>(QStringLiteral("import_statement")));
        // Null when no mapping dialog opened, as for the simple file, OFX, or a file that fails to
        // load.
        return window<StatementMappingDialog>();
    }
};

// The code must exist in the book, since the lookup's result is dereferenced directly.
std::int64_t acc(const char* code) {
    return core::account_by_code(std::string_view(code))->id;
}

// First column of the first row, read as a 64-bit integer; meant for single-value queries such as
// SELECT count(*).
std::int64_t count(const char* sql) {
    return (*core::q1(sql))[0].i64();
}

// What each field of the dialog has chosen, as "field=column".
QStringList chosen(StatementMappingDialog* d) {
    // Header row, layout and amounts mode are always listed; then the fields follow in this fixed
    // order, so expected lists must keep it too.
    QStringList out{QStringLiteral("header=%1").arg(d->_header_row->value()),
                    QStringLiteral("layout=") + d->_preset->currentText(),
                    QStringLiteral("amounts=") + d->_amounts->currentText()};
    // A field that is disabled or left at its first entry, "(none)", is left out, so the list
    // names only the columns actually in use.
    for (QComboBox* c : {d->_date, d->_description, d->_reference, d->_amount, d->_money_in, d->_money_out,
                         d->_direction, d->_fee, d->_tax, d->_balance})
        if (c->isEnabled() && c->currentIndex() > 0) out << c->objectName() + QLatin1Char('=') + c->currentText();
    return out;
}

// QVERIFY2 returns from this helper only; the failure is recorded but the calling test carries on
// with the combo unchanged.
void choose(QComboBox* c, const QString& text) {
    const int at = c->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    c->setCurrentIndex(at);
}

// A bank's statement: the account's details above the header, money in and money out apart.
const QByteArray BANK_CSV =
    "Account name,Kato Farm Ltd,,,\r\n"
    "Account number,0123456789,,,\r\n"
    "Period,01/03/2026 - 31/03/2026,,,\r\n"
    "Date,Details,Money In,Money Out,Balance\r\n"
    "04/03/2026,MOBILE DEPOSIT,\"500,000.00\",,\"1,500,000.00\"\r\n"
    "06/03/2026,POS SHELL KOLOLO,,\"120,000.00\",\"1,380,000.00\"\r\n"
    "14/03/2026,LEDGER FEES,,\"5,000.00\",\"1,375,000.00\"\r\n";

}  // namespace

// init gives each test a fresh book and cleanup drops it, so no account, mapping or statement row
// carries from one test to the next.
class StatementImportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

    // Files go into the book's directory; a failed open or a short write stops the whole run with
    // qFatal instead of failing one test.
    QString write(const char* name, const QByteArray& text) {
        const QString path = book_->dir() + QLatin1Char('/') + QLatin1String(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) qFatal("cannot write %s", name);
        return path;
    }

  private slots:
    void init() {
        book_ = std::make_unique<TempBook>();
        core::set_setting("company_name", "Kato Farm");
    }
    void cleanup() { book_.reset(); }

    void a_bank_statement_is_mapped_by_the_guess_and_imported_with_enter() {
        const auto bank = acc("1010");
        core::record_income("2026-03-03", 500000, acc("4000"), bank, "Maize sale");
        core::record_expense("2026-03-05", 120000, acc("5200"), bank, "Fuel");
        core::record_expense("2026-03-10", 800, acc("5200"), bank, "Airtime");
        // Same amount and near date as the statement's deposit, but on another account, to show
        // matching stays within the chosen account.
        core::record_income("2026-03-04", 500000, acc("4000"), acc("1000"), "Cash sale");
        const QString path = write("march.csv", BANK_CSV);

        OnReconcile t;
        auto* d = t.import(path);
        QVERIFY(d);
        QCOMPARE(t.prompts->asked,
                 QStringList{"Import bank statement (CSV) | Statements (*.csv *.txt *.ofx *.qfx);;CSV (*.csv);;"
                             "Text (*.txt);;OFX (*.ofx *.qfx)"});
        // The header found under the account's details, which show greyed above it.
        const QStringList guessed{"header=4",        "layout=Own columns",  "amounts=Money in + Money out",
                                  "date=Date",       "description=Details", "money_in=Money In",
                                  "money_out=Money Out", "balance=Balance"};
        // The header lands on row 4 because the three account-detail rows above it are skipped;
        // every field is picked from the header's own names.
        QCOMPARE(chosen(d), guessed);
        // Another header row names the columns by its own cells; the right one again, the guess is back.
        d->_header_row->setValue(1);
        QCOMPARE(d->_date->itemText(1), QStringLiteral("Account name"));
        QVERIFY(d->_records->topLevelItem(0)->font(1).bold());
        QCOMPARE(d->_preview->topLevelItemCount(), 0);
        d->_header_row->setValue(4);
        QCOMPARE(chosen(d), guessed);
        // Record 4, the header, carries the "▶" marker and bold text, rows above it are drawn in
        // the muted colour, and data rows below keep the default colour.
        QCOMPARE(d->_records->topLevelItem(3)->text(0), QStringLiteral("▶ 4"));
        QVERIFY(d->_records->topLevelItem(3)->font(1).bold());
        QCOMPARE(d->_records->topLevelItem(0)->foreground(1).color(), QColor(QLatin1String(finance::MUT)));
        QVERIFY(!d->_records->topLevelItem(4)->data(1, Qt::ForegroundRole).isValid());
        // A day over 12 settles the order of day and month: nothing to choose.
        QVERIFY(!d->_date_order->isVisible());
        // Preview rows start with their file line, 5 to 7 under a header on 4; Money Out comes out
        // negative, and the two empty columns stay blank because no fee or tax column is mapped.
        QCOMPARE(rows(d->_preview), (QStringList{"5|4 Mar 2026|MOBILE DEPOSIT|500,000||",
                                                 "6|6 Mar 2026|POS SHELL KOLOLO|-120,000||",
                                                 "7|14 Mar 2026|LEDGER FEES|-5,000||"}));
        QCOMPARE(d->_status->text(), QStringLiteral("3 rows can be read."));

        // Looked at, and confirmed with Enter.
        QTest::keyClick(d->_date, Qt::Key_Return);
        QTRY_VERIFY(!t.window<StatementMappingDialog>());
        // Maize sale 500,000 on 3 Mar meets the 4 Mar deposit and Fuel 120,000 meets the POS row;
        // Airtime 800 has no statement row, so it stays open.
        QCOMPARE(reconciled("1010"), (QStringList{"Maize sale=1", "Fuel=1", "Airtime=0"}));
        QCOMPARE(reconciled("1000"), QStringList{"Cash sale=0"});
        QCOMPARE(count("SELECT count(*) FROM statement_rows"), 2);
        QVERIFY(t.figures_drawn());
        QCOMPARE(rows(t.window_->_lines_tv), QStringList{"2026-03-10|Airtime|-800"});
        QCOMPARE(t.said(), QStringList());
        // The result in a window of its own, in front of the reconciliation.
        auto* result = t.window<finance::StatementRowsDialog>();
        QVERIFY(result);
        // The result window is a non-modal child of the reconciliation window and deletes itself
        // when closed.
        QCOMPARE(result->parentWidget(), t.window_);
        QVERIFY(!result->isModal());
        QVERIFY(result->testAttribute(Qt::WA_DeleteOnClose));
    }

    void the_mapping_is_remembered_for_the_account() {
        OnReconcile t;
        // The guess takes "Details"; this bank writes the real description under "Remarks".
        QByteArray csv = "Date,Details,Remarks,Amount\n05/03/2026,TRF,School fees refund,\"-250,000\"\n";
        auto* d = t.import(write("first.csv", csv));
        QVERIFY(d);
        // Left to itself, the guess takes "Details" for the description.
        QCOMPARE(d->_description->currentText(), QStringLiteral("Details"));
        choose(d->_description, QStringLiteral("Remarks"));
        QCOMPARE(d->_preview->topLevelItem(0)->text(2), QStringLiteral("School fees refund"));
        finance::FlatButton* go = d->findChild<finance::FlatButton*>(QStringLiteral("import"));
        press(go);
        QTRY_VERIFY(!t.window<StatementMappingDialog>());
        // Importing saves the mapping under the bank account only; the cash account still has
        // none.
        QCOMPARE(core::saved_statement_mapping(acc("1010"))->description, std::string("Remarks"));
        QVERIFY(!core::saved_statement_mapping(acc("1000")));
        if (auto* result = t.window<finance::StatementRowsDialog>()) result->close();

        // The next file of the account, with two lines above its header: the remembered mapping, moved down.
        csv = "Statement,March\nAccount,0123456789\nDATE,Details,Remarks,Amount\n07/03/2026,TRF,Seed maize,\"-90,000\"\n";
        d = t.import(write("second.csv", csv));
        QVERIFY(d);
        // The remembered columns are found on row 3 this time, and the date column is matched
        // although the header writes it "DATE".
        QCOMPARE(chosen(d), (QStringList{"header=3", "layout=Own columns", "amounts=One signed amount",
                                         "date=DATE", "description=Remarks", "amount=Amount"}));
        // Rejecting closes the dialog without importing.
        d->reject();

        // Another account's file gets the guess; so does a file without the remembered columns.
        t.window_->_accounts->setCurrentIndex(0);
        d = t.import(write("cash.csv", csv));
        QCOMPARE(d->_description->currentText(), QStringLiteral("Details"));
        d->reject();
        t.window_->_accounts->setCurrentIndex(1);
        d = t.import(write("other.csv", "Date,Details,Amount\n07/03/2026,Seed maize,\"-90,000\"\n"));
        QCOMPARE(d->_description->currentText(), QStringLiteral("Details"));
        d->reject();
        // Only the one import saved a mapping; the rejected dialogs added none.
        QCOMPARE(count("SELECT count(*) FROM statement_mappings"), 1);
    }

    void a_mobile_money_statement_is_read_with_its_layout() {
        const auto momo = acc("1020");
        core::record_income("2026-03-03", 500000, acc("4000"), momo, "Maize sale");
        OnReconcile t;
        // Index 2 is the mobile-money account, 1020.
        t.window_->_accounts->setCurrentIndex(2);  // 1020  Mobile Money
        auto* d = t.import(write(
            "mtn.csv",
            "Date,Transaction ID,Transaction Type,From,To,Description,Amount,Fees,Tax,Balance\n"
            "2026-03-04 09:12:44,MP260304.0912.A1,Cash In,256772000111,Kato Farm,Deposit by agent,\"500,000\",0,0,"
            "\"500,000\"\n"
            "2026-03-06 14:32:10,MP260306.1432.B2,Payment,Kato Farm,UMEME,Umeme yaka,\"100,000\",\"1,000\",500,"
            "\"398,500\"\n"));
        QVERIFY(d);
        const QStringList mtn{"header=1", "layout=MTN Mobile Money", "amounts=One signed amount", "date=Date",
                              "description=Description", "reference=Transaction ID", "amount=Amount",
                              "direction=Transaction Type", "fee=Fees", "tax=Tax", "balance=Balance"};
        // The column names are recognised as the MTN layout, which also maps reference, direction,
        // fee and tax.
        QCOMPARE(chosen(d), mtn);
        // The Payment row shows -100,000 with fee 1,000 and tax 500; the balance agrees: 500,000 -
        // 100,000 - 1,000 - 500 = 398,500.
        const QStringList read{"2|4 Mar 2026|Deposit by agent|500,000||", "3|6 Mar 2026|Umeme yaka|-100,000|1,000|500"};
        QCOMPARE(rows(d->_preview), read);
        // Another layout takes the columns it names, which this file lacks; back again, all is as it was.
        choose(d->_preset, QStringLiteral("Airtel Money"));
        // The Airtel layout asks for columns this file does not have, so the date is unset and
        // nothing can be previewed.
        QCOMPARE(d->_date->currentText(), QStringLiteral("(none)"));
        QCOMPARE(d->_preview->topLevelItemCount(), 0);
        choose(d->_preset, QStringLiteral("MTN Mobile Money"));
        QCOMPARE(chosen(d), mtn);
        QCOMPARE(rows(d->_preview), read);
        QTest::keyClick(d->_preset, Qt::Key_Return);
        QTRY_VERIFY(!t.window<StatementMappingDialog>());
        QCOMPARE(reconciled("1020"), QStringList{"Maize sale=1"});
        // The Transaction ID column is kept as each stored row's reference.
        QCOMPARE(count("SELECT count(*) FROM statement_rows WHERE reference = 'MP260304.0912.A1'"), 1);
        // The saved mapping records the layout name together with the columns.
        QCOMPARE(core::saved_statement_mapping(momo)->preset, std::string("MTN Mobile Money"));
    }

    void month_first_changes_the_dates_read() {
        const auto bank = acc("1010");
        core::record_income("2026-03-02", 250000, acc("4000"), bank, "Maize sale");
        OnReconcile t;
        auto* d = t.import(write("us.csv", "Date,Narration,Amount\n03/02/2026,DEPOSIT,\"250,000\"\n"
                                           "03/10/2026,CHARGES,-1500\n"));
        QVERIFY(d);
        // No day in either date is above 12, so the order is ambiguous and the chooser shows;
        // index 0 is day first.
        QVERIFY(d->_date_order->isVisible());
        QCOMPARE(d->_date_order->currentIndex(), 0);
        // Day first reads 03/02 as 3 Feb and 03/10 as 3 Oct.
        QCOMPARE(rows(d->_preview), (QStringList{"2|3 Feb 2026|DEPOSIT|250,000||", "3|3 Oct 2026|CHARGES|-1,500||"}));
        d->_date_order->setCurrentIndex(1);
        // Month first reads them as 2 Mar and 10 Mar instead, and the preview follows the change
        // at once.
        QCOMPARE(rows(d->_preview), (QStringList{"2|2 Mar 2026|DEPOSIT|250,000||", "3|10 Mar 2026|CHARGES|-1,500||"}));
        QTest::keyClick(d->_date_order, Qt::Key_Return);
        QTRY_VERIFY(!t.window<StatementMappingDialog>());
        // Read as 2 March, the deposit meets the sale.
        QCOMPARE(reconciled("1010"), QStringList{"Maize sale=1"});
        // The chosen order is saved with the mapping as day_first false.
        QCOMPARE(core::saved_statement_mapping(bank)->day_first, false);
    }

    void the_simple_file_imports_at_once_as_before() {
        const auto bank = acc("1010");
        core::record_income("2026-03-03", 500000, acc("4000"), bank, "Maize sale");
        OnReconcile t;
        // A lowercase date,description,amount header with ISO dates skips the dialog and imports
        // straight away.
        QVERIFY(!t.import(write("simple.csv", "date,description,amount\n2026-03-04,Deposit,500000\n"
                                              "2026-03-09,Charges,-700\n")));
        // The outcome is told in one info message: one row matched the 500,000 sale, and the -700
        // charge is listed as unmatched.
        QCOMPARE(t.said(), QStringList{"info: Statement rows: 2\nAuto-matched & reconciled: 1\nUnmatched: 1\n\n"
                                       "Unmatched (record them as transactions):\n"
                                       "  2026-03-09  Charges  -700"});
        QCOMPARE(reconciled("1010"), QStringList{"Maize sale=1"});
        QVERIFY(!t.window<finance::StatementRowsDialog>());
        // This path stores no statement rows and opens no result window, unlike the mapped import.
        QCOMPARE(count("SELECT count(*) FROM statement_rows"), 0);
    }

    void an_ofx_file_imports_without_the_mapping() {
        const auto bank = acc("1010");
        core::record_income("2026-03-03", 500000, acc("4000"), bank, "Maize sale");
        OnReconcile t;
        const QByteArray ofx =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
            "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
            "<DTSERVER>20260315</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>"
            "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
            "<STMTRS><CURDEF>UGX</CURDEF><BANKACCTFROM><BANKID>040</BANKID><ACCTID>0123456789</ACCTID>"
            "<ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM><BANKTRANLIST><DTSTART>20260301</DTSTART>"
            "<DTEND>20260331</DTEND>"
            "<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20260304</DTPOSTED><TRNAMT>500000.00</TRNAMT>"
            "<FITID>T1001</FITID><NAME>MOBILE DEPOSIT</NAME></STMTTRN>"
            "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20260312</DTPOSTED><TRNAMT>-5000.00</TRNAMT>"
            "<FITID>T1002</FITID><NAME>LEDGER FEES</NAME></STMTTRN>"
            "</BANKTRANLIST><LEDGERBAL><BALAMT>1375000.00</BALAMT><DTASOF>20260331</DTASOF></LEDGERBAL>"
            "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
        // The OFX file needs no mapping: no dialog opens and no message is shown.
        QVERIFY(!t.import(write("march.ofx", ofx)));
        QCOMPARE(t.said(), QStringList());
        QCOMPARE(reconciled("1010"), QStringList{"Maize sale=1"});
        // The transaction's FITID is stored as its reference.
        QCOMPARE(count("SELECT count(*) FROM statement_rows WHERE reference = 'T1001'"), 1);
        QVERIFY(t.window<finance::StatementRowsDialog>());
    }

    void a_file_that_cannot_be_read_shows_why_and_changes_nothing() {
        const auto bank = acc("1010");
        core::record_income("2026-03-03", 500000, acc("4000"), bank, "Maize sale");
        OnReconcile t;
        const QString missing = book_->dir() + QStringLiteral("/gone.csv");
        QString expected;
        // The loader's own error for the missing file is captured first, so the message the window
        // shows can be compared with it word for word.
        try {
            core::preview_statement(missing.toStdString());
        } catch (const std::exception& e) {
            expected = QString::fromUtf8(e.what());
        }
        QVERIFY(!expected.isEmpty());
        // A file that cannot be loaded opens no dialog and shows that error text, prefixed with
        // "error: ".
        QVERIFY(!t.import(missing));
        QCOMPARE(t.said(), QStringList{QStringLiteral("error: ") + expected});

        // A mapping without a date column: the preview and Import say why, and nothing is imported.
        auto* d = t.import(write("march.csv", BANK_CSV));
        QVERIFY(d);
        // Index 0 is "(none)", so no date column is mapped; the status explains why and the
        // preview empties.
        d->_date->setCurrentIndex(0);
        QVERIFY(!d->_status->text().isEmpty());
        QCOMPARE(d->_preview->topLevelItemCount(), 0);
        // Return now copies the status into the error label and leaves the dialog open instead of
        // importing.
        QTest::keyClick(d->_description, Qt::Key_Return);
        QCOMPARE(d->_error->text(), d->_status->text());
        QVERIFY(t.window<StatementMappingDialog>());
        d->reject();
        QTRY_VERIFY(!t.window<StatementMappingDialog>());
        QCOMPARE(reconciled("1010"), QStringList{"Maize sale=0"});
        // Neither the failed load nor the rejected dialog stored a statement row or a mapping, and
        // the sale stays unreconciled.
        QCOMPARE(count("SELECT count(*) FROM statement_rows") + count("SELECT count(*) FROM statement_mappings"), 0);
        QVERIFY(!t.window<finance::StatementRowsDialog>());
    }
};

QTEST_MAIN(StatementImportTest)
#include "statement_import_test.moc"
