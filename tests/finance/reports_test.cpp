// The financial reports screen: the period, the eight views, "Export CSV" read back with the engine's own
// CSV reader and "Print / PDF" read back with pdftotext, both against what the engine computes; the
// budget dialog, the Viewer's screen, and failures that leave the screen usable. No real PDF viewer
// starts: a stand-in on PATH records what it was asked to open.
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {

// Password for the Administrator sign-in that OnReports uses unless a test passes another user,
// taken from a build-time macro.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);
// The info message expected when "Print / PDF" is pressed on a view that expected() gives no PDF
// name: the general ledger, budget, aged and ratios views.
const QString NO_PDF = QStringLiteral("Open a statement first (this one has no PDF).");

// Prompts whose save chooser answers from a queue (empty text cancels) and remembers the names proposed.
class SavePrompts : public FakePrompts {
  public:
    // Queue shared with OnReports::files. Each save_file call takes the front path, so a test
    // pushes one path for each export it means to answer.
    std::deque<QString>* files;
    // Every suggestion the save chooser was given, as "name | filter". Tests read the first entry
    // to check the file name a view proposes.
    QStringList* proposed;
    // Both pointers belong to the OnReports that installs this object, and they must outlive it.
    // The shown and texts lists go to FakePrompts unchanged.
    SavePrompts(TestApp& t, std::deque<QString>* answers, QStringList* asked)
        : FakePrompts(&t.shown, &t.texts), files(answers), proposed(asked) {}
    // Records the suggestion before looking at the queue, so a cancelled export still leaves its
    // proposed name behind. That is why a cancelled export still counts one entry in proposed.
    QString save_file(const QString&, const QString& suggested, const QString& filter) override {
        *proposed << suggested + QStringLiteral(" | ") + filter;
        // An empty queue answers with an empty path, which the screen takes as a cancel. The
        // ledger chooser test relies on this to check that a cancelled export writes and says
        // nothing.
        if (files->empty()) return {};
        QString path = files->front();
        files->pop_front();
        return path;
    }
};

// Returns the id of the account with the given code. Every code passed in this file is one the
// test book is expected to hold, and the result is used without a check.
std::int64_t acc(const char* code) {
    return core::account_by_code(std::string_view(code))->id;
}

// Converts engine strings for comparison with widget text.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Formats an amount through core::money, so comparisons use the same text the screen and printouts
// show. For example, m(6250000.5) is the cash figure checked on the February balance sheet.
QString m(double x) {
    return qs(core::money(x, false));
}

// A small farm's first quarter: capital, a sale, costs, a sale on credit and a budget.
void fill_books() {
    // Worked figures for 2026-01-01 to 2026-03-15: income is 1,250,000.50 from the sale plus
    // 800,000 from the invoice, 2,050,000.50 in all. Expenses are 300,000 + 45,000 = 345,000, so
    // net profit is 1,705,000.50.
    core::set_setting("company_name", "Kato Farm");
    const auto cash = acc("1000");
    core::record_capital("2026-01-02", 5000000, cash);
    core::record_income("2026-02-10", 1250000.5, acc("4000"), cash, "Maize");
    core::record_expense("2026-02-20", 300000, acc("5200"), cash, "Rent");
    core::record_expense("2026-03-05", 45000, acc("5200"), cash, "Rent top-up");
    // An unpaid 800,000 invoice dated 2026-02-01 to Mukasa Stores. It is the only debtor the books
    // hold, it counts as income in February, and it is the aged debtors view's row.
    core::create_invoice("2026-02-01", core::add_contact("Mukasa Stores"), 800000, acc("4000"), 0,
                         "2026-03-03", core::next_invoice_number());
    // A 2026 budget for account 5200 gives the budget view its one row, so want.csv holds more
    // than the header.
    core::set_budget(acc("5200"), "2026", 3600000);
}

// Maize (10 acres this year, a budgeted margin of 500,000) and poultry, each with a sale and its seed or
// feed, tagged on their income and expense lines; the books' own entries stay the whole farm's.
std::pair<std::int64_t, std::int64_t> add_enterprises() {
    // The enterprises are created and their year is set in this user's name.
    const core::SignedInUser admin{"admin", "Administrator", "Admin"};
    const auto maize = core::add_enterprise("Maize", "Crop", "acre", admin);
    const auto poultry = core::add_enterprise("Poultry", "Livestock", "", admin);
    const auto cash = acc("1000");
    // Only the income line carries the enterprise id. The cash line stays untagged, so the tagged
    // amount appears once, in the Maize column.
    core::post_journal("2026-02-11", "Maize sold",
                       {{cash, 900000, {}, ""}, {acc("4010"), {}, 900000, "", maize}});
    core::post_journal("2026-02-12", "Seed", {{acc("5010"), 250000, {}, "", maize}, {cash, {}, 250000, ""}});
    core::post_journal("2026-02-13", "Eggs sold",
                       {{cash, 400000, {}, ""}, {acc("4000"), {}, 400000, "", poultry}});
    core::post_journal("2026-02-14", "Feed",
                       {{acc("5010"), 150000, {}, "", poultry}, {cash, {}, 150000, ""}});
    // The year's figures for Maize: 10 acres and a 500,000 budgeted margin. With a 650,000 margin
    // that gives 65,000 per acre and a 150,000 variance, as the gross margins test expects.
    core::set_enterprise_year(maize, "2026", 500000, 10, admin);
    return {maize, poultry};
}

// A user signed in on the reports screen, with the PDF viewer and temporary folder of the test.
struct OnReports : TestApp {
    // Paths handed to the save chooser, front first.
    std::deque<QString> files;
    // The save chooser's suggestions, in the order asked.
    QStringList proposed;
    QString viewed;  // the file the stand-in viewer records into

    explicit OnReports(const QString& username = QStringLiteral("admin"),
                       const QString& password = ADMIN_PW) {
        // Prompts are installed before signing in, so every save chooser in the session answers
        // from files and logs to proposed.
        app.set_prompts(std::make_unique<SavePrompts>(*this, &files, &proposed));
        // This matches the file the init() script appends to, because init() points TMPDIR at the
        // test's temporary folder before any OnReports is built.
        viewed = QDir(qEnvironmentVariable("TMPDIR")).filePath(QStringLiteral("viewed"));
        sign_in(username, password);
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_reports")));
        // A constructor whose first view never finishes drawing fails the test here, before any
        // test body runs.
        QVERIFY(figures_drawn());
    }
    // The reports screen currently shown in the content area, or null once another page replaces
    // it.
    finance::ReportsScreen* screen() const { return app.content->findChild<finance::ReportsScreen*>(); }
    // A button of the screen once the view's figures (and the buttons drawn with them) are in.
    QWidget* button(const char* name) {
        // Waiting for the figures first means a button drawn with the previous view is never
        // returned. A null result lets tests assert that a button is absent.
        if (!figures_drawn()) return nullptr;
        return app.content->findChild<QWidget*>(QLatin1String(name));
    }
    QString title() const {
        auto* l = app.content->findChild<QLabel*>(QStringLiteral("report_title"));
        return l ? l->text() : QString();
    }
    // The messages shown since the last call, as "kind: text".
    // Draws a view by pressing its button; the general ledger through its chooser, on that account.
    void draw(const QString& view, const char* gl_code = "1100") {
        // The view names double as the object names of the buttons that draw them.
        press(button(view.toLatin1().constData()));
        if (view == QLatin1String("general_ledger")) {
            auto* chooser = window<finance::LedgerChooser>();
            QVERIFY(chooser);
            // The chooser's rows are assumed to follow core::accounts(false) order, so the list
            // index is the combo index. If no code matches, the index stays where it was, which is
            // 0 on opening.
            const auto all = core::accounts(false);
            for (int i = 0; i < static_cast<int>(all.size()); ++i)
                if (all[static_cast<size_t>(i)].code == gl_code) chooser->accounts()->setCurrentIndex(i);
            press(chooser->findChild<QWidget*>(QStringLiteral("show")));
        }
        QVERIFY(figures_drawn());
    }
    // Presses "Export CSV", answering the chooser with the path; the file's records, header first.
    std::vector<std::vector<std::string>> exported(const QString& path) {
        // The path is queued before the press, so the chooser that export opens answers with it.
        files.push_back(path);
        press(button("export"));
        std::vector<std::vector<std::string>> records;
        // A failed or cancelled export leaves no file. The result is then empty, so a comparison
        // with the expected rows fails visibly.
        if (!QFile::exists(path)) return records;
        // The file is read back with the engine's own CSV reader, so quoting and number text are
        // judged as the engine would read them.
        core::_read_csv(path.toStdString(),
                        [&](std::vector<std::string>& cells) { records.push_back(cells); });
        return records;
    }
    // The paths the stand-in viewer was asked to open, once it has recorded `count` of them.
    QStringList opened(int count) const {
        QStringList lines;
        // Polls for up to 500 × 10 ms, about five seconds, because the viewer runs as a separate
        // process. With count 0 the loop stops after the first read and returns whatever is
        // already recorded.
        for (int i = 0; i < 500; ++i) {
            QFile f(viewed);
            if (f.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.size() >= count) break;
            QTest::qWait(10);
        }
        return lines;
    }
};

// pdftotext -layout of a file.
QString pdf_text(const QString& path) {
    QProcess p;
    // An absolute path is used because init() narrows PATH to the folder holding only the
    // recording xdg-open. "-" sends the text to standard output.
    p.start(QStringLiteral("/usr/bin/pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits at most 20 seconds. A timed-out or missing pdftotext gives whatever output was read,
    // often empty, so the checks that follow fail.
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of the text that holds the piece, case aside; empty when none does.
QString line_with(const QString& text, const QString& piece) {
    // Only the first matching line is returned. Callers choose pieces, such as "B-7" or an account
    // name, that should be unique in the text.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(piece, Qt::CaseInsensitive)) return line;
    return {};
}

// Each cell goes through core::Value::str, so expected numbers take the same text as the written
// CSV. This includes empty cells made from {}.
std::vector<std::string> row(std::initializer_list<core::Value> cells) {
    std::vector<std::string> out;
    for (const auto& c : cells) out.push_back(c.str());
    return out;
}

// What the engine computes for a view, as the CSV file must hold it (header first), and the PDF that
// "Print / PDF" makes of it (empty for a view without one).
struct Expected {
    std::vector<std::vector<std::string>> csv;
    QString pdf;
};

// Each branch rebuilds a view's export from the engine's functions with the same period. Branches
// that set no pdf name mark views whose "Print / PDF" answers with NO_PDF.
Expected expected(const QString& view, const std::string& from, const std::string& to) {
    Expected e;
    auto& c = e.csv;
    if (view == QLatin1String("income_statement")) {
        // Sections in CSV order: the income lines, their total, the expense lines, their total,
        // and net profit.
        const auto s = core::income_statement(from, to);
        c.push_back({"Section", "Account", "Amount"});
        for (const auto& l : s.income) c.push_back(row({"Income", l.name, l.amount}));
        c.push_back(row({"", "Total income", s.total_income}));
        for (const auto& l : s.expense) c.push_back(row({"Expense", l.name, l.amount}));
        c.push_back(row({"", "Total expenses", s.total_expense}));
        c.push_back(row({"", "Net profit", s.net_profit}));
        e.pdf = QStringLiteral("Income_Statement.pdf");
    } else if (view == QLatin1String("balance_sheet")) {
        // A balance sheet uses only the end of the period.
        const auto s = core::balance_sheet(to);
        c.push_back({"Section", "Account", "Amount"});
        for (const auto& l : s.assets) c.push_back(row({"Asset", l.name, l.amount}));
        for (const auto& l : s.liabilities) c.push_back(row({"Liability", l.name, l.amount}));
        for (const auto& l : s.equity) c.push_back(row({"Equity", l.name, l.amount}));
        e.pdf = QStringLiteral("Balance_Sheet.pdf");
    } else if (view == QLatin1String("cash_flow")) {
        const auto s = core::cash_flow(from, to);
        c.push_back({"Direction", "Source", "Amount"});
        for (const auto& l : s.inflows) c.push_back(row({"In", l.name, l.amount}));
        // Outflows are negated, so the export's "Out" rows hold negative amounts while the
        // engine's lines hold positive ones.
        for (const auto& l : s.outflows) c.push_back(row({"Out", l.name, -l.amount}));
        c.push_back(row({"", "Net", s.net}));
        c.push_back(row({"", "Closing", s.closing}));
        e.pdf = QStringLiteral("Cash_Flow.pdf");
    } else if (view == QLatin1String("trial_balance")) {
        const auto tb = core::trial_balance(to);
        c.push_back({"Code", "Account", "Debit", "Credit"});
        for (const auto& r : tb.rows) c.push_back(row({r.code, r.name, r.debit, r.credit}));
        e.pdf = QStringLiteral("Trial_Balance.pdf");
    } else if (view == QLatin1String("general_ledger")) {
        // This always uses account 1100, the account draw() picks when none is named. Any other
        // ledger must be compared by hand.
        const auto gl = core::general_ledger(acc("1100"), from, to);
        c.push_back({"Date", "Description", "Debit", "Credit", "Balance"});
        for (const auto& r : gl.rows) c.push_back(row({r.date, r.memo, r.debit, r.credit, r.balance}));
    } else if (view == QLatin1String("budget")) {
        c.push_back({"Code", "Account", "Budget", "Actual", "Variance"});
        // The year is the first four characters of "to", so "2026-03-15" gives the 2026 budget and
        // "2027-06-30" gives 2027.
        for (const auto& r : core::budget_vs_actual(to.substr(0, 4)))
            c.push_back(row({r.code, r.name, r.budget, r.actual, r.variance}));
    } else if (view == QLatin1String("aged")) {
        c.push_back({"Number", "Customer", "Date", "Days", "Owed"});
        // Aged debtors ignore the period and list the invoices the engine still counts as owed.
        for (const auto& r : core::aged_documents("Invoice").rows)
            c.push_back(row({r.number, r.name, r.date, r.days, r.owed}));
    } else if (view == QLatin1String("ratios")) {
        c.push_back({"Ratio", "Value", "Meaning"});
        // Ratios come from the engine with their note, and the export writes that note as the
        // "Meaning" column.
        for (const auto& r : core::financial_ratios(from, to)) c.push_back(row({r.name, r.value, r.note}));
    }
    return e;
}

// The rows behind a view, as the screen lists them: the ledger's list, or the lines' labels and values.
QStringList shown_lines(finance::ReportsScreen* s) {
    QStringList out;
    // When a ledger list exists, the general ledger is the view shown. Its five columns are joined
    // with "|" in the order the list displays them, so a sort changes this result too.
    if (s->_gl_tv) {
        for (int r = 0; r < s->_gl_tv->row_count(); ++r) {
            QStringList cells;
            for (int col = 0; col < 5; ++col) cells << s->_gl_tv->text(r, col);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Other views draw labelled rows. The three object names cover statement lines, figure rows
    // and aged rows.
    for (auto* line : s->findChildren<QWidget*>()) {
        static const QStringList rows{QStringLiteral("report_line"), QStringLiteral("figures_row"),
                                      QStringLiteral("aged_row")};
        if (!rows.contains(line->objectName())) continue;
        // The label is trimmed and the value simplified, collapsing inner runs of spaces. That is
        // why a budget row reads "1,200,000 0 1,200,000".
        out << line->findChild<QLabel*>(QStringLiteral("line_label"))->text().trimmed() +
                   QStringLiteral("|") +
                   line->findChild<QLabel*>(QStringLiteral("line_value"))->text().simplified();
    }
    return out;
}

}  // namespace

class ReportsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;
    // Holds bin/xdg-open, the viewed record, and each test's CSV outputs.
    std::unique_ptr<QTemporaryDir> tmp_;
    // The process's PATH and TMPDIR as they were before any test changed them. A null tmpdir_
    // means TMPDIR was unset.
    QByteArray path_, tmpdir_;

  private slots:
    void initTestCase() {
        // Without PDF output, every print check would be meaningless, so the whole case stops
        // here.
        QVERIFY(finance::load_pdf_output());
        path_ = qgetenv("PATH");
        tmpdir_ = qgetenv("TMPDIR");
    }
    void init() {
        // Reset before each test because the PDF-less test turns it off.
        finance::HAS_PDF = true;
        book_ = std::make_unique<TempBook>();
        // Every test starts from the same quarter of books. Extra entries are added on top before
        // OnReports is built.
        fill_books();
        // PDFs go to a folder of the test's own; the only "viewer" on PATH records what it is given.
        tmp_ = std::make_unique<QTemporaryDir>();
        // The xdg-open placed in bin appends each argument it is given, one per line, to the
        // viewed file.
        QDir(tmp_->path()).mkdir(QStringLiteral("bin"));
        const QString viewer = tmp_->filePath(QStringLiteral("bin/xdg-open"));
        QFile script(viewer);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n")
                         .arg(tmp_->filePath(QStringLiteral("viewed")))
                         .toUtf8());
        script.close();
        // Owner-only execute permission is enough for the test's own process to run it.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // PATH now holds only this folder, so opening a PDF can reach nothing but the recording
        // script.
        qputenv("PATH", tmp_->filePath(QStringLiteral("bin")).toLocal8Bit());
        // TMPDIR also moves here, so OnReports finds the viewed file at the path the script writes
        // to.
        qputenv("TMPDIR", tmp_->path().toLocal8Bit());
    }
    void cleanup() {
        // The environment is restored before the folder it pointed into is deleted.
        qputenv("PATH", path_);
        if (tmpdir_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir_);
        book_.reset();
        tmp_.reset();
        // This is put back again, so a failing test cannot leave PDF output off for the next.
        finance::HAS_PDF = true;
    }

    void opens_on_the_income_statement_from_the_years_start_and_prints_it() {
        OnReports t;
        // The reports page is the current page after the navigation press in OnReports.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("reports"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("📈  Financial Reports"));
        // The period opens on the year's start and runs to 2026-03-15, the date every expected
        // title and figure in this file is built on.
        QCOMPARE(t.screen()->_from->text(), QStringLiteral("2026-01-01"));
        QCOMPARE(t.screen()->_to->text(), QStringLiteral("2026-03-15"));
        QCOMPARE(t.title(), QStringLiteral("Income Statement · 2026-01-01 to 2026-03-15"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("report_company"))->text(),
                 QStringLiteral("Kato Farm"));
        const QStringList lines = shown_lines(t.screen());
        // 2,050,000.50 is the sale plus the invoice, and 1,705,000.50 is that less 345,000 of
        // rent. The failure message lists every shown line.
        QVERIFY2(lines.contains(QStringLiteral("Total income|2,050,000.50")),
                 qPrintable(lines.join(QLatin1Char(';'))));
        QVERIFY(lines.contains(QStringLiteral("Total expenses|345,000")));
        QVERIFY(lines.contains(QStringLiteral("NET PROFIT|1,705,000.50")));

        press(t.button("print"));
        // PDFs land in the book's PDF folder under a fixed name for each view.
        const QString pdf = QDir(book_->pdfs()).filePath(QStringLiteral("Income_Statement.pdf"));
        QCOMPARE(t.opened(1), QStringList{pdf});
        const QString text = pdf_text(pdf);
        QVERIFY(text.contains(QStringLiteral("2026-01-01")) && text.contains(QStringLiteral("2026-03-15")));
        QVERIFY(line_with(text, QStringLiteral("NET PROFIT")).contains(QStringLiteral("1,705,000.50")));
        // A PDF that opens says nothing, in contrast to the "Saved as" message when no viewer is
        // found.
        QVERIFY(t.said().isEmpty());
    }

    // Every view: its title, "Export CSV" proposing its name and writing what the engine computes, and
    // "Print / PDF" printing the same figures, or saying that the view has none.
    void every_view_exports_and_prints_the_engines_figures_data() {
        // Columns: the view's button name, the title it must show, and the CSV name its export
        // must suggest.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::newRow("income statement") << "income_statement"
                                          << "Income Statement · 2026-01-01 to 2026-03-15"
                                          << "Income_Statement.csv";
        QTest::newRow("balance sheet") << "balance_sheet"
                                       << "Balance Sheet · as at 2026-03-15"
                                       << "Balance_Sheet.csv";
        QTest::newRow("cash flow") << "cash_flow"
                                   << "Cash Flow · 2026-01-01 to 2026-03-15"
                                   << "Cash_Flow.csv";
        QTest::newRow("trial balance") << "trial_balance"
                                       << "Trial Balance · as at 2026-03-15"
                                       << "Trial_Balance.csv";
        QTest::newRow("general ledger") << "general_ledger"
                                        << "General Ledger · 1100 Accounts Receivable"
                                        << "General_Ledger_1100.csv";
        QTest::newRow("budget") << "budget"
                                << "Budget vs Actual · 2026"
                                << "Budget_vs_Actual_2026.csv";
        QTest::newRow("aged debtors") << "aged"
                                      << "Aged Debtors (money owed to you) · as at 2026-03-15"
                                      << "Aged_Debtors.csv";
        QTest::newRow("ratios") << "ratios"
                                << "Financial Health & Ratios · 2026-01-01 to 2026-03-15"
                                << "Financial_Ratios.csv";
    }
    void every_view_exports_and_prints_the_engines_figures() {
        QFETCH(QString, view);
        QFETCH(QString, title);
        QFETCH(QString, file);
        OnReports t;
        t.draw(view);
        QCOMPARE(t.title(), title);
        const Expected want = expected(view, "2026-01-01", "2026-03-15");
        // A header-only expectation would let an empty export pass, so each view must have at
        // least one data row.
        QVERIFY(want.csv.size() > 1);  // the books give every view something to show

        const QString path = tmp_->filePath(QStringLiteral("out.csv"));
        const auto got = t.exported(path);
        // The suggested name and the filter are checked together, as SavePrompts recorded them.
        QCOMPARE(t.proposed.value(0), file + QStringLiteral(" | CSV (*.csv)"));
        QCOMPARE(t.said(), QStringList{QStringLiteral("info: Saved:\n") + path});
        QCOMPARE(got, want.csv);

        press(t.button("print"));
        // Views without a PDF of their own answer "Print / PDF" with NO_PDF, and nothing is
        // opened.
        if (want.pdf.isEmpty()) {
            QCOMPARE(t.said(), QStringList{QStringLiteral("info: ") + NO_PDF});
            return;
        }
        QVERIFY(t.said().isEmpty());
        const QString pdf = QDir(book_->pdfs()).filePath(want.pdf);
        QCOMPARE(t.opened(1), QStringList{pdf});
        const QString text = pdf_text(pdf);
        // Each exported row's figures on the printed line of the same label.
        for (std::size_t i = 1; i < want.csv.size(); ++i) {
            // Column 1 is the label, such as an account or a ratio name. The printed line carrying
            // it must show every number from column 2 on.
            const auto& r = want.csv[i];
            const QString line = line_with(text, qs(r[1]));
            QVERIFY2(!line.isEmpty(), qPrintable(qs(r[1])));
            for (std::size_t col = 2; col < r.size(); ++col) {
                // Every cell from column 2 on is read as a number, and m() renders it as the
                // printout would.
                const double amount = std::stod(r[col]);
                // A trial balance prints nothing on the empty side of a row, so a 0 there is not
                // looked for.
                if (amount == 0 && view == QLatin1String("trial_balance")) continue;  // an empty side
                QVERIFY2(line.contains(m(amount)), qPrintable(line + QStringLiteral(" lacks ") + m(amount)));
            }
        }
    }

    // A ledger sorted by a heading exports its rows in the order shown, each row whole.
    void the_ledger_exports_in_the_order_shown() {
        OnReports t;
        t.draw(QStringLiteral("general_ledger"), "1000");
        // The first export is taken in the drawn order and becomes the baseline for the sort.
        const auto drawn = t.exported(tmp_->filePath(QStringLiteral("gl.csv")));
        QVERIFY(drawn.size() > 2);
        finance::TableView* list = t.screen()->_gl_tv;
        QHeaderView* h = list->header();
        // Two clicks on the header of column 3, the "Credit" column, give a descending sort.
        for (int click = 0; click < 2; ++click)  // "Credit", largest first
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(3) + h->sectionSize(3) / 2, h->height() / 2));
        QCOMPARE(list->table()->sort_column(), 3);

        auto want = drawn;
        // stable_sort keeps rows with equal credits in their drawn order. The expected export
        // therefore differs from the drawn one only where the sort moves rows, and row 0, the
        // header, stays first.
        std::stable_sort(want.begin() + 1, want.end(),
                         [](const auto& a, const auto& b) { return std::stod(a[3]) > std::stod(b[3]); });
        // The sort must change something, or the comparison below would prove nothing.
        QVERIFY(want != drawn);
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("gl-sorted.csv"))), want);
    }

    // "Print / PDF" draws the view from the fields first, so the printout is of the period on screen.
    void the_pdf_shows_the_period_the_screen_shows() {
        OnReports t;
        t.draw(QStringLiteral("balance_sheet"));
        // The balance sheet at 2026-02-15 differs from the one at 2026-03-15 because the rent is
        // paid after that date, so the comparison can tell which period was printed.
        const auto earlier = expected(QStringLiteral("balance_sheet"), "", "2026-02-15").csv;
        QVERIFY(expected(QStringLiteral("balance_sheet"), "", "2026-03-15").csv != earlier);
        // A day-first date typed without Enter. The check that follows shows the title keeps the
        // old period.
        t.screen()->_to->setText(QStringLiteral("15/02/2026"));
        QCOMPARE(t.title(), QStringLiteral("Balance Sheet · as at 2026-03-15"));  // typing alone redraws nothing

        press(t.button("print"));
        QCOMPARE(t.title(), QStringLiteral("Balance Sheet · as at 2026-02-15"));
        // Printing rewrote the field in ISO form, showing the typed date was read as 15 February.
        QCOMPARE(t.screen()->_to->text(), QStringLiteral("2026-02-15"));
        const QString pdf = QDir(book_->pdfs()).filePath(QStringLiteral("Balance_Sheet.pdf"));
        QCOMPARE(t.opened(1), QStringList{pdf});
        const QString text = pdf_text(pdf);
        QVERIFY(text.contains(QStringLiteral("as at 2026-02-15")));
        // Cash on the 15th of February: the capital and the sale, before the rent.
        QVERIFY(line_with(text, QStringLiteral("Cash on Hand")).contains(m(6250000.5)));
        // The export now follows the period the print drew, not the one drawn before typing.
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("bs.csv"))), earlier);
        QCOMPARE(t.said().size(), 1);  // the export's "Saved:"

        // Enter in a period field draws the view shown again.
        t.screen()->_from->setText(QStringLiteral("1 Feb 2026"));
        // A two-digit year is read as 2026.
        t.screen()->_to->setText(QStringLiteral("28/2/26"));
        t.draw(QStringLiteral("income_statement"));
        QCOMPARE(t.title(), QStringLiteral("Income Statement · 2026-02-01 to 2026-02-28"));
        t.screen()->_to->setText(QStringLiteral("31/03/2026"));
        // Return in the field redraws the income statement with the new end date, without pressing
        // its button.
        QTest::keyClick(t.screen()->_to, Qt::Key_Return);
        QCOMPARE(t.title(), QStringLiteral("Income Statement · 2026-02-01 to 2026-03-31"));
        QCOMPARE(t.screen()->_to->text(), QStringLiteral("2026-03-31"));
        press(t.button("print"));
        const QString pl = pdf_text(QDir(book_->pdfs()).filePath(QStringLiteral("Income_Statement.pdf")));
        QVERIFY2(pl.contains(QStringLiteral("2026-02-01 to 2026-03-31")), qPrintable(pl));
        const QStringList said = t.said();
        QVERIFY2(said.isEmpty(), qPrintable(said.join(';')));
    }

    // The figures are worked out on a worker: the view's heading and period show at once, and a period asked
    // for while another is still being worked out replaces it. Only the last one's figures are drawn, once.
    void a_newer_period_replaces_one_still_being_worked_out() {
        OnReports t;
        t.draw(QStringLiteral("income_statement"));
        // Sets both fields and presses Return in "to", which starts working out figures without
        // waiting for them.
        auto period = [&](const char* from, const char* to) {
            t.screen()->_from->setText(QLatin1String(from));
            t.screen()->_to->setText(QLatin1String(to));
            QTest::keyClick(t.screen()->_to, Qt::Key_Return);
        };
        // January holds only the capital entry, so its total income differs from February's. This
        // lets the test tell which period was drawn.
        period("2026-01-01", "2026-01-31");  // the capital only: no income
        QCOMPARE(t.title(), QStringLiteral("Income Statement · 2026-01-01 to 2026-01-31"));
        // The title is already updated while the loader is still working and no lines are drawn
        // yet. The busy overlay covers the report area meanwhile.
        QVERIFY(t.screen()->loader->pending());
        QCOMPARE(shown_lines(t.screen()), QStringList());
        QVERIFY(t.app.content->findChild<QWidget*>(QStringLiteral("report_area"))
                    ->findChild<finance::BusyOverlay*>());
        // Asked for while January is still pending, so February must replace it.
        period("2026-02-01", "2026-02-28");  // the maize sale and the rent
        QVERIFY(t.figures_drawn());

        QCOMPARE(t.title(), QStringLiteral("Income Statement · 2026-02-01 to 2026-02-28"));
        const auto february = core::income_statement("2026-02-01", "2026-02-28");
        QVERIFY(february.total_income != core::income_statement("2026-01-01", "2026-01-31").total_income);
        const QStringList lines = shown_lines(t.screen());
        QCOMPARE(lines.filter(QStringLiteral("Total income")),
                 QStringList{QStringLiteral("Total income|") + m(february.total_income)});
        // One line for each income and expense account plus three totals: Total income, Total
        // expenses and Net profit. Any January lines left behind would break the count.
        QCOMPARE(lines.size(), static_cast<int>(february.income.size() + february.expense.size()) + 3);
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("february.csv"))),
                 expected(QStringLiteral("income_statement"), "2026-02-01", "2026-02-28").csv);
        // Once drawn, no busy overlay remains anywhere in the content.
        QVERIFY(!t.app.content->findChild<finance::BusyOverlay*>());
    }

    // PDFs are kept in the user's documents folder; when no viewer opens one, the message says where it is.
    void with_no_viewer_the_message_says_where_the_pdf_was_saved() {
        OnReports t;
        // This PATH points at a folder that does not exist, so no xdg-open can be found and the
        // screen must fall back to saying where the PDF is.
        qputenv("PATH", tmp_->filePath(QStringLiteral("no-viewer-here")).toLocal8Bit());
        press(t.button("print"));
        const QString pdf = QDir(book_->pdfs()).filePath(QStringLiteral("Income_Statement.pdf"));
        // The full path of the saved PDF is named in the message.
        QCOMPARE(t.said(), QStringList{QStringLiteral("info: Saved as ") + pdf});
        QVERIFY(pdf_text(pdf).contains(QStringLiteral("2026-01-01 to 2026-03-15")));
        // 0x7777 keeps every permission bit, and only owner read and write may remain, with
        // nothing for the group or others.
        QCOMPARE(QFile::permissions(pdf) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // The PDF must not be written to the temporary folder TMPDIR points at.
        QVERIFY(!QFile::exists(tmp_->filePath(QStringLiteral("Income_Statement.pdf"))));  // not the temporary folder
    }

    // Dates as people type them: the same figures as the ISO dates, and never those of other years.
    void day_first_dates_give_the_report_of_iso_dates_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Each row is the same February period in a typed form: zero-padded, two-digit year, dot
        // and dash separators, and month names.
        QTest::newRow("day first") << "01/02/2026" << "28/02/2026";
        QTest::newRow("short") << "1/2/26" << "28/2/26";
        QTest::newRow("dots and dashes") << "1.2.2026" << "28-2-2026";
        QTest::newRow("month names") << "1 Feb 2026" << "28 February 2026";
    }
    void day_first_dates_give_the_report_of_iso_dates() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // A sale of another year that a text comparison of "01/02/2026" to "28/02/2026" would take in.
        core::record_income("2025-02-14", 999000, acc("4000"), acc("1000"), "Last year");
        core::record_income("2024-12-20", 777000, acc("4000"), acc("1000"), "Earlier");
        OnReports t;
        // The ISO period is drawn first, and its lines become the reference for every typed form.
        t.screen()->_from->setText(QStringLiteral("2026-02-01"));
        t.screen()->_to->setText(QStringLiteral("2026-02-28"));
        t.draw(QStringLiteral("income_statement"));
        const QStringList iso = shown_lines(t.screen());
        // February's income is 1,250,000.50 from the sale plus the 800,000 invoice of 2026-02-01.
        // The 2025 and 2024 sales must not add to it.
        QVERIFY2(iso.contains(QStringLiteral("Total income|2,050,000.50")), qPrintable(iso.join(';')));

        t.screen()->_from->setText(from);
        t.screen()->_to->setText(to);
        t.draw(QStringLiteral("income_statement"));
        QCOMPARE(t.title(), QStringLiteral("Income Statement · 2026-02-01 to 2026-02-28"));
        // The lines must match exactly, so no other year's sale may have slipped in.
        QCOMPARE(shown_lines(t.screen()), iso);
        // After drawing, each typed date is rewritten in ISO form.
        QCOMPARE(t.screen()->_from->text(), QStringLiteral("2026-02-01"));
        QCOMPARE(t.screen()->_to->text(), QStringLiteral("2026-02-28"));
        QVERIFY(t.said().isEmpty());
    }

    // What cannot be read is refused beside its field, naming it, and nothing is drawn with it.
    void a_date_that_cannot_be_read_is_refused_beside_its_field() {
        OnReports t;
        const QString title = t.title();
        // 31 February is not a real date, so "From" cannot be read.
        t.screen()->_from->setText(QStringLiteral("31/02/2026"));
        t.draw(QStringLiteral("cash_flow"));
        QCOMPARE(t.said(), QStringList{QStringLiteral("error: From: enter a date such as 05/07/2026.")});
        // The old title stays, so nothing was drawn with the bad period.
        QCOMPARE(t.title(), title);
        QVERIFY(!t.screen()->_from->note()->isHidden());
        QCOMPARE(t.screen()->_from->note()->text(), QStringLiteral("From: enter a date such as 05/07/2026."));
        QCOMPARE(t.screen()->_from->text(), QStringLiteral("31/02/2026"));  // as typed, to be corrected
        press(t.button("print"));
        QCOMPARE(t.said(), QStringList{QStringLiteral("error: From: enter a date such as 05/07/2026.")});
        // opened(0) reads the record once without waiting. An empty list means the print never
        // reached the viewer.
        QCOMPARE(t.opened(0), QStringList());

        // Once the date is corrected, the next draw succeeds and the note beside the field hides
        // again.
        t.screen()->_from->setText(QStringLiteral("1/1/2026"));
        t.draw(QStringLiteral("cash_flow"));
        QCOMPARE(t.title(), QStringLiteral("Cash Flow · 2026-01-01 to 2026-03-15"));
        QVERIFY(t.screen()->_from->note()->isHidden());
    }

    void aged_debtors_list_twelve_and_export_and_print_all() {
        // Nineteen invoices for 1,000 to 1,018, dated 2026-01-01 to 2026-01-19, are added to the
        // books' 800,000 invoice.
        const auto customer = core::add_contact("Nansubuga Produce");
        for (int i = 0; i < 19; ++i)  // with the one of the books, 20 unpaid
            core::create_invoice(
                QStringLiteral("2026-01-%1").arg(i + 1, 2, 10, QLatin1Char('0')).toStdString(), customer,
                1000 + i, acc("4000"), 0, "", core::next_invoice_number());
        // The screen is opened after the invoices exist, so its first aged view includes them.
        OnReports t;
        t.draw(QStringLiteral("aged"));
        // Twelve rows are listed on screen even though twenty are owed.
        QCOMPARE(t.screen()->findChildren<QWidget*>(QStringLiteral("aged_row")).size(), 12);
        const QStringList lines = shown_lines(t.screen());
        // The total covers all twenty: 800,000 + 19 × 1,000 + (0 + 1 + … + 18 = 171) = 819,171.
        QVERIFY(lines.contains(QStringLiteral("Total outstanding|") + m(800000 + 19 * 1000 + 171)));
        // Oldest first, with its days.
        QVERIFY2(lines.contains(QStringLiteral("INV-0002  Nansubuga Produce  (73 days)|1,000")),
                 qPrintable(lines.join(';')));
        // The export holds every invoice, not just the twelve listed: twenty rows and a header.
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("aged.csv"))).size(), std::size_t(21));

        // The aged views have a print button of their own, which prints all the rows.
        press(t.button("print_aged"));
        const QString pdf = QDir(book_->pdfs()).filePath(QStringLiteral("Aged_Debtors.pdf"));
        QCOMPARE(t.opened(1), QStringList{pdf});
        const QString text = pdf_text(pdf);
        QVERIFY(text.contains(QStringLiteral("as at 2026-03-15")));
        // All nineteen Nansubuga invoices appear in the printout, beyond the twelve on screen.
        QCOMPARE(text.count(QStringLiteral("Nansubuga Produce")), 19);
        QVERIFY(line_with(text, QStringLiteral("Mukasa Stores")).contains(QStringLiteral("800,000")));
    }

    // Beside the aged debtors: the bills still unpaid, by age, exported and printed with the suppliers.
    void aged_payables_list_the_bills_owed_by_age() {
        const auto supplier = core::add_contact("Agro Inputs Ltd", "Supplier");
        core::create_bill("2025-11-20", supplier, 300000, acc("5000"), 0, "", "B-7");  // 115 days
        // Of 200,000 billed on 2026-03-01, 50,000 is paid, so 150,000 is owed at 14 days on
        // 2026-03-15. That puts it in the current band.
        const auto part = core::create_bill("2026-03-01", supplier, 200000, acc("5000"), 0, "", "B-9");
        core::pay_document(part, 50000, acc("1000"), "2026-03-02");
        // Paid in full, so it must not appear among the payables.
        const auto paid = core::create_bill("2026-02-01", supplier, 90000, acc("5000"), 0, "", "B-8");
        core::pay_document(paid, 90000, acc("1000"), "2026-02-02");
        OnReports t;
        t.draw(QStringLiteral("aged_payables"));
        QCOMPARE(t.title(), QStringLiteral("Aged Payables (money you owe) · as at 2026-03-15"));
        const QStringList lines = shown_lines(t.screen());
        // 300,000 from B-7 is over 90 days, and 150,000 from B-9 is current, giving a 450,000
        // total.
        for (const QString& want :
             {QStringLiteral("Current (0–30 days)|150,000"), QStringLiteral("Over 90 days  ⚠|300,000"),
              QStringLiteral("Total outstanding|450,000"), QStringLiteral("B-7  Agro Inputs Ltd  (115 days)|300,000"),
              QStringLiteral("B-9  Agro Inputs Ltd  (14 days)|150,000")})
            QVERIFY2(lines.contains(want), qPrintable(want + QStringLiteral(" not in ") + lines.join(';')));
        // No invoice among them: the books' unpaid invoice is a debtor's.
        QVERIFY(!lines.join(';').contains(QStringLiteral("Mukasa Stores")));

        std::vector<std::vector<std::string>> want{{"Number", "Supplier", "Date", "Days", "Owed"}};
        for (const auto& r : core::aged_documents("Bill").rows)
            want.push_back(row({r.number, r.name, r.date, r.days, r.owed}));
        // The header plus B-7 and B-9. The paid B-8 is excluded.
        QCOMPARE(want.size(), std::size_t(3));
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("payables.csv"))), want);
        QCOMPARE(t.proposed.value(0), QStringLiteral("Aged_Payables.csv | CSV (*.csv)"));

        // Called only to discard the export's "Saved:" message.
        t.said();
        press(t.button("print_aged"));
        const QString pdf = QDir(book_->pdfs()).filePath(QStringLiteral("Aged_Payables.pdf"));
        QCOMPARE(t.opened(1), QStringList{pdf});
        const QString text = pdf_text(pdf);
        QVERIFY(text.contains(QStringLiteral("Aged Payables")) && text.contains(QStringLiteral("Supplier")));
        QVERIFY(line_with(text, QStringLiteral("B-7")).contains(QStringLiteral("300,000")));
    }

    void credit_readiness_prints_the_period_the_ratios_were_drawn_for() {
        OnReports t;
        // The ratios are drawn for a period starting 2026-02-01.
        t.screen()->_from->setText(QStringLiteral("2026-02-01"));
        t.draw(QStringLiteral("ratios"));
        // The field is changed afterwards without a redraw. The printout must keep the drawn
        // period, so 2025-01-01 must not appear in it.
        t.screen()->_from->setText(QStringLiteral("2025-01-01"));
        press(t.button("print_credit_readiness"));
        QCOMPARE(t.opened(1).size(), 1);
        const QString text = pdf_text(t.opened(1).front());
        QVERIFY2(text.contains(QStringLiteral("2026-02-01")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("2025-01-01")));
    }

    void a_budget_is_set_through_its_dialog() {
        OnReports t;
        // An end date in 2027 makes the budget view show 2027, a year with no budgets.
        t.screen()->_to->setText(QStringLiteral("2027-06-30"));
        t.draw(QStringLiteral("budget"));
        QCOMPARE(t.title(), QStringLiteral("Budget vs Actual · 2027"));
        // The empty-year label exists at once, but it may become visible only after layout, hence
        // QTRY_VERIFY.
        auto* none = t.app.content->findChild<QLabel*>(QStringLiteral("no_budgets"));
        QVERIFY(none);
        QTRY_VERIFY(none->isVisible());
        QCOMPARE(none->text(), QStringLiteral("No budgets set yet — click “Set a budget…”."));

        press(t.button("set_budget"));
        auto* d = t.window<FormDialog>();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Set budget for 2027"));
        auto* account = qobject_cast<QComboBox*>(d->input(QStringLiteral("account")));
        // Only Income and Expense accounts from core::accounts(true) are offered, each as "code
        // name" in the same order.
        auto choices = core::accounts(true);
        QStringList want;
        for (const auto& a : choices)
            if (a.type == "Income" || a.type == "Expense") want << qs(a.code + "  " + a.name);
        QStringList offered;
        for (int i = 0; i < account->count(); ++i) offered << account->itemText(i);
        QCOMPARE(offered, want);
        // The 5200 row is found by its code prefix.
        account->setCurrentIndex(offered.indexOf(QRegularExpression(QStringLiteral("5200  .*"))));
        auto* amount = qobject_cast<QLineEdit*>(d->input(QStringLiteral("amount")));
        // Zero, a negative and non-numeric text are each refused with the same error, and nothing
        // is stored.
        for (const char* bad : {"0", "-5", "lots"}) {
            amount->setText(QLatin1String(bad));
            d->save();
            QCOMPARE(d->error_line()->text(), QStringLiteral("Enter an amount."));
        }
        QCOMPARE(core::budget_vs_actual("2027").size(), std::size_t(0));
        // A thousands separator is accepted in the amount.
        amount->setText(QStringLiteral("1,200,000"));
        d->save();
        QTRY_VERIFY(!d->isVisible());
        const auto rows = core::budget_vs_actual("2027");
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].code, std::string("5200"));
        QCOMPARE(rows[0].budget, 1200000.0);
        // The view is drawn again with the new row.
        QVERIFY(t.figures_drawn());
        // The row shows budget 1,200,000, actual 0 since 2027 has no entries, and a variance of
        // 1,200,000.
        QCOMPARE(shown_lines(t.screen()).filter(QStringLiteral("5200  ")),
                 QStringList{QStringLiteral("5200  %1|1,200,000 0 1,200,000").arg(qs(rows[0].name))});
        // The empty-year label is gone once a budget exists.
        QVERIFY(!t.app.content->findChild<QLabel*>(QStringLiteral("no_budgets")));
    }

    void a_viewer_has_every_view_export_and_print_but_no_budget_button() {
        // A user in the Viewer role.
        core::add_user("vic", "pw-12345", "Vic", "Viewer", "");
        OnReports t(QStringLiteral("vic"), QStringLiteral("pw-12345"));
        t.draw(QStringLiteral("budget"));
        QCOMPARE(t.title(), QStringLiteral("Budget vs Actual · 2026"));
        // The budget view draws for the Viewer, but no "Set a budget…" button is offered.
        QVERIFY(!t.button("set_budget"));
        for (const char* v : {"income_statement", "balance_sheet", "cash_flow", "trial_balance",
                              "general_ledger", "budget", "aged", "ratios", "export", "print"})
            QVERIFY2(t.button(v), v);
        // A Viewer's export matches the engine's 2026 budget rows.
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("b.csv"))),
                 expected(QStringLiteral("budget"), "", "2026-03-15").csv);
    }

    void without_pdf_output_no_print_button_shows_and_exports_still_work() {
        // Without PDF output, no print button of any kind is drawn on any view.
        finance::HAS_PDF = false;
        OnReports t;
        for (const char* v : {"income_statement", "balance_sheet", "cash_flow", "trial_balance",
                              "general_ledger", "budget", "aged", "ratios"}) {
            t.draw(QString::fromLatin1(v));
            for (const char* print : {"print", "print_aged", "print_credit_readiness"})
                QVERIFY2(!t.button(print), v);
            QVERIFY2(t.button("export"), v);
        }
        // The last view drawn is ratios, and its export still works.
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("r.csv"))),
                 expected(QStringLiteral("ratios"), "2026-01-01", "2026-03-15").csv);
    }

    // A failed export or PDF shows the engine's message; the screen goes on working.
    void failures_show_the_message_and_leave_the_screen_usable_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("button");
        // Columns: the view to draw first and the button whose action must fail.
        QTest::newRow("export") << "trial_balance"
                                << "export";
        QTest::newRow("statement PDF") << "cash_flow"
                                       << "print";
        QTest::newRow("aged debtors PDF") << "aged"
                                          << "print_aged";
        QTest::newRow("credit-readiness PDF") << "ratios"
                                              << "print_credit_readiness";
    }
    void failures_show_the_message_and_leave_the_screen_usable() {
        QFETCH(QString, view);
        QFETCH(QString, button);
        OnReports t;
        t.draw(view);
        const QString title = t.title();
        // A folder that is not there: the CSV file cannot be written; a file where the PDFs' folder would
        // be: nor can the PDF.
        const QString gone = tmp_->filePath(QStringLiteral("gone"));
        // Only the export row queues a path, in a folder that does not exist, so the CSV cannot be
        // written.
        if (button == QLatin1String("export")) t.files.push_back(gone + QStringLiteral("/out.csv"));
        // A plain file is made where the PDF folder should be, so the folder cannot be created.
        // This happens in every row, and exports do not use that folder.
        QDir().mkpath(QFileInfo(book_->pdfs()).path());
        QFile blocker(book_->pdfs());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        press(t.button(button.toLatin1().constData()));
        const QStringList said = t.said();
        // Exactly one message, an error with some text after its "error: " prefix.
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(QStringLiteral("error: ")) && said[0].size() > 8,
                 qPrintable(said.join(';')));
        QCOMPARE(t.title(), title);
        // The viewed record was never created, so no viewer was started.
        QVERIFY(!QFile::exists(tmp_->filePath(QStringLiteral("viewed"))));
        // Still usable: another view draws and exports.
        t.draw(QStringLiteral("income_statement"));
        // After the failure, a redraw and an export to a writable path still give the engine's
        // figures.
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("pl.csv"))),
                 expected(QStringLiteral("income_statement"), "2026-01-01", "2026-03-15").csv);
    }

    void the_general_ledger_chooser_offers_every_account_and_a_cancelled_export_writes_nothing() {
        // An account 5950 is added and then changed with update_account. The chooser below must
        // still list it.
        const auto old = core::add_account("5950", "Old expenses", "Expense", "");
        core::update_account(old, "Old expenses", "5950", "", false, false);
        OnReports t;
        press(t.button("general_ledger"));
        auto* chooser = t.window<finance::LedgerChooser>();
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("General Ledger"));
        // The chooser lists as many accounts as core::accounts(false) returns, with the first
        // selected on opening.
        QCOMPARE(chooser->accounts()->count(), static_cast<int>(core::accounts(false).size()));
        QCOMPARE(chooser->accounts()->currentIndex(), 0);
        QVERIFY(chooser->accounts()->findText(QStringLiteral("5950  Old expenses")) >= 0);
        // The chooser is not modal, so the screen behind it stays usable while it is open.
        QVERIFY(!chooser->isModal());
        t.draw(QStringLiteral("general_ledger"), "1000");
        QVERIFY(!t.window<finance::LedgerChooser>());
        // Row 0 is the capital entry and row 1 the maize sale of 1,250,000.50. A debit leaves the
        // credit cell empty, and the balance column shows the engine's running balance.
        const auto gl = core::general_ledger(acc("1000"), "2026-01-01", "2026-03-15");
        QCOMPARE(t.screen()->_gl_tv->row_count(), static_cast<int>(gl.rows.size()));
        QCOMPARE(t.screen()->_gl_tv->text(1, 1), QStringLiteral("Maize"));
        QCOMPARE(t.screen()->_gl_tv->text(1, 2), QStringLiteral("1,250,000.50"));
        QCOMPARE(t.screen()->_gl_tv->text(1, 3), QString());
        QCOMPARE(t.screen()->_gl_tv->text(1, 4), m(gl.rows[1].balance));

        // Enter in the chooser shows the ledger of the account chosen.
        press(t.button("general_ledger"));
        chooser = t.window<finance::LedgerChooser>();
        QVERIFY(chooser);
        chooser->accounts()->setCurrentIndex(
            chooser->accounts()->findText(QStringLiteral("5950  Old expenses")));
        // Return in the chooser acts like its show button.
        QTest::keyClick(chooser, Qt::Key_Return);
        QVERIFY(t.figures_drawn());
        QCOMPARE(t.title(), QStringLiteral("General Ledger · 5950 Old expenses"));
        // Account 5950 has no entries in the period, so the list is empty but still drawn.
        QCOMPARE(t.screen()->_gl_tv->row_count(), 0);

        // The file queue is empty, so the save chooser cancels. proposed gains one entry and
        // nothing is said.
        press(t.button("export"));  // cancelled: nothing written, nothing said
        QCOMPARE(t.proposed.size(), 1);
        QVERIFY(t.said().isEmpty());
        // Leaving the screen closes an open chooser.
        press(t.button("general_ledger"));
        QVERIFY(t.window<finance::LedgerChooser>());
        // Moving to the dashboard must close a chooser still open for the reports screen.
        t.app.show_dashboard();
        QTRY_VERIFY(!t.window<finance::LedgerChooser>());
    }
    // The books' own entries are the whole farm's; the tagged ones fill the enterprises' columns, and the
    // total column is the income statement's.
    void the_income_statement_by_enterprise_on_screen_in_csv_and_pdf() {
        // The tagged sales and costs fill the enterprise columns, while the books' own entries,
        // untagged, fall to "Whole farm".
        add_enterprises();
        OnReports t;
        t.draw(QStringLiteral("by_enterprise"));
        QCOMPARE(t.title(), QStringLiteral("Income statement by enterprise · 2026-01-01 to 2026-03-15"));
        auto* list = t.find<finance::TableView>(QStringLiteral("by_enterprise_list"));
        QVERIFY(list);
        QStringList heads;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            heads << list->model()->headerData(c, Qt::Horizontal).toString();
        // One column for each enterprise, then "Whole farm" and "Total".
        QCOMPARE(heads, (QStringList{"Account", "Maize", "Poultry", "Whole farm", "Total"}));
        // Produce Sales is account 4010, tagged only to Maize. Net profit by column: Maize 900,000
        // − 250,000 = 650,000, Poultry 400,000 − 150,000 = 250,000, and whole farm 1,705,000.50,
        // for a total of 2,605,000.50.
        QCOMPARE(rows(list),
                 (QStringList{"Sales Revenue|0|400,000|2,050,000.50|2,450,000.50",
                              "Produce Sales|900,000|0|0|900,000",
                              "Total income|900,000|400,000|2,050,000.50|3,350,000.50",
                              "Farm Inputs (seed, fertilizer)|250,000|150,000|0|400,000",
                              "Rent|0|0|345,000|345,000", "Total expenses|250,000|150,000|345,000|745,000",
                              "Net profit|650,000|250,000|1,705,000.50|2,605,000.50"}));
        // The Total column's net profit equals the plain income statement's over the same period,
        // tagged lines included.
        QCOMPARE(m(core::income_statement("2026-01-01", "2026-03-15").net_profit),
                 QStringLiteral("2,605,000.50"));

        const auto got = t.exported(tmp_->filePath(QStringLiteral("ent.csv")));
        QCOMPARE(t.proposed.value(0), QStringLiteral("Income_Statement_by_Enterprise.csv | CSV (*.csv)"));
        const std::vector<std::vector<std::string>> want{
            {"Section", "Account", "Maize", "Poultry", "Whole farm", "Total"},
            row({"Income", "Sales Revenue", 0.0, 400000.0, 2050000.5, 2450000.5}),
            row({"Income", "Produce Sales", 900000.0, 0.0, 0.0, 900000.0}),
            row({"", "Total income", 900000.0, 400000.0, 2050000.5, 3350000.5}),
            row({"Expense", "Farm Inputs (seed, fertilizer)", 250000.0, 150000.0, 0.0, 400000.0}),
            row({"Expense", "Rent", 0.0, 0.0, 345000.0, 345000.0}),
            row({"", "Total expenses", 250000.0, 150000.0, 345000.0, 745000.0}),
            row({"", "Net profit", 650000.0, 250000.0, 1705000.5, 2605000.5})};
        QCOMPARE(got, want);

        t.said();
        press(t.button("print"));
        QVERIFY(t.said().isEmpty());
        const QString pdf =
            QDir(book_->pdfs()).filePath(QStringLiteral("Income_Statement_by_Enterprise.pdf"));
        QCOMPARE(t.opened(1), QStringList{pdf});
        // The layout's spacing is collapsed so whole printed rows can be matched as single-spaced
        // text.
        const QString text = pdf_text(pdf).simplified();
        for (const char* line :
             {"Account Maize Poultry Whole farm Total", "Produce Sales 900,000 0 0 900,000",
              "Net profit 650,000 250,000 1,705,000.50 2,605,000.50"})
            QVERIFY2(text.contains(QLatin1String(line)), line);
    }

    void gross_margins_on_screen_in_csv_and_pdf_and_their_quantities_and_budgets() {
        // The enterprise ids are kept to build the year dialog's input names.
        const auto [maize, poultry] = add_enterprises();
        OnReports t;
        press(t.button("gross_margins"));
        QCOMPARE(t.title(), QStringLiteral("Gross margin by enterprise · 2026-01-01 to 2026-03-15"));
        // The margins' list once they are drawn.
        auto list = [&]() -> finance::TableView* {
            // The list is found only after the figures are drawn, so a stale list is never read.
            return t.figures_drawn() ? t.find<finance::TableView>(QStringLiteral("gross_margins_list")) : nullptr;
        };
        QVERIFY(list());
        // Maize: 900,000 − 250,000 = 650,000, over 10 acres = 65,000, against a 500,000 budget for
        // a 150,000 variance. Poultry has no unit, quantity or budget, so those cells are empty.
        QCOMPARE(rows(list()), (QStringList{"Maize|900,000|250,000|650,000|10 acre|65,000|500,000|150,000",
                                            "Poultry|400,000|150,000|250,000||||"}));
        QVERIFY(shown_lines(t.screen()).contains(QStringLiteral("Total gross margin|900,000")));

        const std::vector<std::vector<std::string>> want{
            {"Enterprise", "Kind", "Income", "Direct costs", "Gross margin", "Quantity", "Unit",
             "Margin per unit", "Budget", "Variance"},
            row({"Maize", "Crop", 900000.0, 250000.0, 650000.0, 10.0, "acre", 65000.0, 500000.0, 150000.0}),
            row({"Poultry", "Livestock", 400000.0, 150000.0, 250000.0, {}, {}, {}, {}, {}})};
        QCOMPARE(t.exported(tmp_->filePath(QStringLiteral("gm.csv"))), want);
        QCOMPARE(t.proposed.value(0), QStringLiteral("Gross_Margins.csv | CSV (*.csv)"));

        t.said();
        press(t.button("print"));
        const QString pdf = QDir(book_->pdfs()).filePath(QStringLiteral("Gross_Margins.pdf"));
        QCOMPARE(t.opened(1), QStringList{pdf});
        const QString text = pdf_text(pdf).simplified();
        QVERIFY2(text.contains(QStringLiteral("Maize 900,000 250,000 650,000 10 acre 65,000 / acre 500,000")),
                 qPrintable(text));
        // The total row sums both enterprises: 1,300,000 income, 400,000 costs and a 900,000
        // margin.
        QVERIFY(text.contains(QStringLiteral("Total 1,300,000 400,000 900,000")));

        // The year's quantities and budgets: 13 acres, a budget for the poultry, none for the maize.
        press(t.button("enterprise_year"));
        auto* d = t.window<FormDialog>();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Quantities and budgets for 2026"));
        // The dialog's inputs are named by the enterprise id: quantity_<id> and budget_<id>.
        const QByteArray quantity = QStringLiteral("quantity_%1").arg(maize).toLatin1(),
                         maize_budget = QStringLiteral("budget_%1").arg(maize).toLatin1(),
                         poultry_budget = QStringLiteral("budget_%1").arg(poultry).toLatin1();
        QCOMPARE(typed(d, quantity.constData()), QStringLiteral("10"));
        QCOMPARE(typed(d, maize_budget.constData()), QStringLiteral("500,000"));
        // Poultry has an empty unit, so it gets no quantity input.
        QVERIFY(!d->input(QStringLiteral("quantity_%1").arg(poultry)));  // no unit, no quantity
        type(d, quantity.constData(), QStringLiteral("13"));
        type(d, maize_budget.constData(), QString());
        // "lots" is not a number, so the save is refused with a message naming the field.
        type(d, poultry_budget.constData(), QStringLiteral("lots"));
        d->save();
        QCOMPARE(d->error_line()->text(),
                 QStringLiteral("Enter a number for Poultry: budgeted margin (or leave it empty)."));
        // After the refused save, the stored quantity is still 10.
        QCOMPARE(core::gross_margins("2026-01-01", "2026-12-31")[0].quantity,
                 std::optional<double>(10));  // nothing stored
        type(d, poultry_budget.constData(), QStringLiteral("300,000"));
        d->save();
        QTRY_VERIFY(!d->isVisible());
        const auto stored = core::gross_margins("2026-01-01", "2026-12-31");
        // Stored after the second save: quantity 13, the maize budget cleared by the empty field,
        // and 300,000 for poultry.
        QCOMPARE(stored[0].quantity, std::optional<double>(13));
        QCOMPARE(stored[0].budget, std::optional<double>());
        QCOMPARE(stored[1].budget, std::optional<double>(300000));
        // Drawn again with what was stored.
        QCOMPARE(rows(list()), (QStringList{"Maize|900,000|250,000|650,000|13 acre|50,000||",
                                            "Poultry|400,000|150,000|250,000|||300,000|-50,000"}));
    }

    // A Viewer reads the enterprise reports but sets no quantity or budget; without enterprises neither
    // report is offered.
    void the_enterprise_reports_only_with_enterprises_and_no_setting_for_a_viewer() {
        {
            // The inner scope closes this screen before the Viewer signs in on a second one.
            OnReports t;
            QVERIFY(t.button("ratios"));
            // With no enterprises in the book, neither enterprise report button is drawn.
            QVERIFY(!t.button("by_enterprise"));
            QVERIFY(!t.button("gross_margins"));
        }
        add_enterprises();
        core::add_user("vic", "pw-12345", "Vic", "Viewer", "");
        OnReports t(QStringLiteral("vic"), QStringLiteral("pw-12345"));
        press(t.button("gross_margins"));
        QCOMPARE(t.title(), QStringLiteral("Gross margin by enterprise · 2026-01-01 to 2026-03-15"));
        // The Viewer sees the gross margins but gets no button to set quantities or budgets.
        QVERIFY(!t.button("enterprise_year"));
        QCOMPARE(t.find<finance::TableView>(QStringLiteral("gross_margins_list"))->row_count(), 2);
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot in
// declaration order. Data functions feed the test of the same name.
QTEST_MAIN(ReportsTest)
#include "reports_test.moc"
