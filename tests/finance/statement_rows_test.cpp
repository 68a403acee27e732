// The window after a statement import: what the import did, the rows that could not be read, and the rows
// left over turned into entries of the book, checked against the book file.
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "finance/screens/statement_rows_dialog.h"
#include "finance/widgets/list_view.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::StatementRowsDialog;

namespace {

const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);
const QString FUEL = QStringLiteral("5300  Transport & Fuel");

std::int64_t id_of(const char* code) {
    return core::account_by_code(code)->id;
}

core::BankRow row(int line, const char* date, const char* description, const char* reference, double amount,
                  double fee = 0, double tax = 0) {
    return {line, date, description, reference, amount, fee, tax, std::nullopt};
}

// An import into Mobile Money that left `rows` over, closing at `closing` on the 12th when given.
core::ImportedStatement left_over(std::vector<core::BankRow> rows, std::optional<double> closing = std::nullopt) {
    core::ImportedStatement r;
    r.rows = static_cast<int>(rows.size()) + 2;
    r.matched = 1;
    r.duplicates = 1;
    r.unmatched = std::move(rows);
    if (closing) r.balance = core::check_statement_balance(id_of("1020"), "2026-03-12", *closing);
    return r;
}

std::vector<core::BankRow> three_rows() {
    return {row(2, "2026-03-10", "POS SHELL KOLOLO 0012", "MP1001", -100000, 1000, 500),
            row(3, "2026-03-11", "NWSC BILL 12345", "MP1002", -40000),
            row(4, "2026-03-12", "AIRTIME PURCHASE", "MP1003", -5000)};
}

// Each posted entry as "date|memo|reference|source" and its lines as "code debit credit reconciled".
QStringList book_entries() {
    QStringList out;
    for (const auto& e : core::q("SELECT id, entry_date, memo, reference, source FROM journal ORDER BY id")) {
        out << QString::fromStdString(e[1].str() + "|" + e[2].str() + "|" + e[3].str() + "|" + e[4].str());
        for (const auto& l : core::q("SELECT a.code, l.debit, l.credit, l.reconciled FROM journal_lines l "
                                     "JOIN accounts a ON a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.id",
                                     {e[0].i64()}))
            out << QStringLiteral("  %1 %2 %3 %4")
                       .arg(QString::fromStdString(l[0].str()))
                       .arg(l[1].num())
                       .arg(l[2].num())
                       .arg(l[3].i64());
    }
    return out;
}

std::int64_t count(const char* sql) {
    return (*core::q1(sql))[0].i64();
}

// A signed-in user with the window open over the main window.
struct WithRows : TestApp {
    explicit WithRows(const QString& username = QStringLiteral("admin"), const QString& password = ADMIN_PW) {
        sign_in(username, password);
    }
    StatementRowsDialog* open(core::ImportedStatement result, std::vector<core::BadRow> bad = {}) {
        auto* d = new StatementRowsDialog(app, &app, id_of("1020"), std::move(result), std::move(bad));
        d->show();
        return d;
    }
};

void select(StatementRowsDialog* d, std::initializer_list<int> at) {
    auto* model = d->_rows_tv->table();
    d->_rows_tv->selectionModel()->clearSelection();
    for (int r : at)
        d->_rows_tv->selectionModel()->select(model->index(r, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void choose(QComboBox* box, const QString& text) {
    int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

void post(StatementRowsDialog* d) {
    press(d->findChild<QWidget*>(QStringLiteral("post_selected")));
}

}  // namespace

class StatementRowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    void init() { book_ = std::make_unique<TempBook>(); }
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<StatementRowsDialog*>(w)) delete w;
        book_.reset();
    }

    // What the import did, the balance against the books and the rows that could not be read.
    void shows_the_import() {
        WithRows t;
        auto* d = t.open(left_over(three_rows(), -146500),
                         {{7, "31/02/2026,Refund,500", "The date \"31/02/2026\" cannot be read."},
                          {9, "Closing balance,,,1,000", "The date \"Closing balance\" cannot be read."}});
        QCOMPARE(d->_counts->text(), QStringLiteral("Rows read: 5   ·   Matched and reconciled: 1   ·   Skipped as "
                                                    "imported before: 1   ·   Left over: 3   ·   Could not be read: 2"));
        QVERIFY(d->_balance->isVisibleTo(d));
        QCOMPARE(d->_balance->text(), QStringLiteral("Difference -146,500: the statement closes at -146,500 on "
                                                     "2026-03-12, the reconciled lines come to 0."));
        QVERIFY(d->_balance->styleSheet().contains(QLatin1String(finance::RED)));
        QCOMPARE(rows(d->_bad_tv), (QStringList{"7|The date \"31/02/2026\" cannot be read.|31/02/2026,Refund,500",
                                                "9|The date \"Closing balance\" cannot be read.|Closing balance,,,1,000"}));
        QCOMPARE(rows(d->_rows_tv),
                 (QStringList{"2026-03-10|POS SHELL KOLOLO 0012|MP1001|-100,000|1,000|500|Money out||",
                              "2026-03-11|NWSC BILL 12345|MP1002|-40,000|||Money out||",
                              "2026-03-12|AIRTIME PURCHASE|MP1003|-5,000|||Money out||"}));

        // Without a balance column and with every row read, neither shows.
        auto* plain = t.open(left_over(three_rows()));
        QVERIFY(!plain->_balance->isVisibleTo(plain));
        QVERIFY(!plain->_bad_tv);
    }

    // Two rows set to an expense category and posted as one entry each, the statement account's lines
    // ticked; the balance read again; the choice proposed for a like description the next time.
    void posts_selected_rows() {
        WithRows t;
        auto* d = t.open(left_over(three_rows(), -146500));
        QSignalSpy posted(d, &StatementRowsDialog::posted);
        select(d, {0, 1});
        choose(d->_kind, QStringLiteral("Money out"));
        choose(d->_category, FUEL);
        post(d);
        QCOMPARE(t.said(), QStringList{"ask: Post 2 entries, 141,500 in all?"});
        QCOMPARE(posted.count(), 1);
        QCOMPARE(book_entries(),
                 (QStringList{"2026-03-10|POS SHELL KOLOLO 0012|MP1001|Expense", "  1020 0 101500 1",
                              "  5300 100000 0 0", "  5700 1000 0 0", "  5710 500 0 0",
                              "2026-03-11|NWSC BILL 12345|MP1002|Expense", "  1020 0 40000 1", "  5300 40000 0 0"}));
        QCOMPARE(count("SELECT count(*) FROM statement_rows"), 2);
        QCOMPARE(rows(d->_rows_tv), QStringList{"2026-03-12|AIRTIME PURCHASE|MP1003|-5,000|||Money out||"});
        QCOMPARE(d->_counts->text(), QStringLiteral("Rows read: 5   ·   Matched and reconciled: 1   ·   Skipped as "
                                                    "imported before: 1   ·   Left over: 1   ·   Posted: 2"));
        QCOMPARE(d->_balance->text(), QStringLiteral("Difference -5,000: the statement closes at -146,500 on "
                                                     "2026-03-12, the reconciled lines come to -141,500."));

        // The last row to "Other Expenses": the statement and the books now agree.
        select(d, {0});
        choose(d->_category, QStringLiteral("5900  Other Expenses"));
        post(d);
        QCOMPARE(d->_balance->text(), QStringLiteral("Reconciled"));
        QVERIFY(d->_balance->styleSheet().contains(QLatin1String(finance::GREEN)));
        QCOMPARE(d->_rows_tv->row_count(), 0);
        QCOMPARE(posted.count(), 2);

        // The next statement: a like description comes with the choice, an unlike one with none.
        auto* next = t.open(left_over({row(2, "2026-03-14", "POS SHELL NTINDA 0044", "MP2001", -60000),
                                       row(3, "2026-03-14", "SCHOOL FEES", "MP2002", -30000)}));
        QCOMPARE(rows(next->_rows_tv),
                 (QStringList{"2026-03-14|POS SHELL NTINDA 0044|MP2001|-60,000|||Money out|" + FUEL + "|",
                              "2026-03-14|SCHOOL FEES|MP2002|-30,000|||Money out||"}));
        QCOMPARE(next->_category->currentText(), FUEL);  // the first row is the current one
    }

    // Money in goes to income, a transfer to another cash account; a contact goes with the entry.
    void kinds_and_contact() {
        core::add_contact("Nakato Produce");
        WithRows t;
        auto* d = t.open(left_over({row(2, "2026-03-10", "MAIZE NAKATO", "MP3001", 250000, 1000),
                                    row(3, "2026-03-11", "TO BANK", "MP3002", -50000)}));
        QCOMPARE(d->_kind->currentText(), QStringLiteral("Money in"));
        QVERIFY(d->_category->findText(QStringLiteral("4010  Produce Sales")) > 0);
        QCOMPARE(d->_category->findText(FUEL), -1);
        select(d, {0});
        choose(d->_category, QStringLiteral("4010  Produce Sales"));
        choose(d->_contact, QStringLiteral("Nakato Produce"));
        select(d, {1});
        choose(d->_kind, QStringLiteral("Transfer"));
        QCOMPARE(d->_category->findText(QStringLiteral("1020  Mobile Money")), -1);  // not to itself
        choose(d->_category, QStringLiteral("1010  Bank Account"));
        QCOMPARE(rows(d->_rows_tv),
                 (QStringList{"2026-03-10|MAIZE NAKATO|MP3001|250,000|1,000||Money in|4010  Produce "
                              "Sales|Nakato Produce",
                              "2026-03-11|TO BANK|MP3002|-50,000|||Transfer|1010  Bank Account|"}));
        select(d, {0, 1});
        post(d);
        QCOMPARE(t.said(), QStringList{"ask: Post 2 entries, 300,000 in all?"});
        QCOMPARE(book_entries(),
                 (QStringList{"2026-03-10|MAIZE NAKATO|MP3001|Income", "  1020 249000 0 1", "  4010 0 250000 0",
                              "  5700 1000 0 0", "2026-03-11|TO BANK|MP3002|Transfer", "  1020 0 50000 1",
                              "  1010 50000 0 0"}));
        QCOMPARE(count("SELECT count(*) FROM journal WHERE contact_id IS NOT NULL"), 1);
    }

    // A refusal shows its message and posts nothing: a row in a closed period, a row without a category,
    // a kind against the row's direction; and a confirmation answered no.
    void refusals_post_nothing() {
        core::set_books_closed_up_to("2026-02-28", {"admin", "Administrator", "Admin"});
        WithRows t;
        auto* d = t.open(left_over({row(2, "2026-02-27", "POS SHELL KOLOLO 0012", "MP4001", -20000),
                                    row(3, "2026-03-10", "NWSC BILL 12345", "MP4002", -40000)}));
        select(d, {0, 1});
        post(d);
        QCOMPARE(t.said(), QStringList{"info: Choose a category for every selected row."});

        choose(d->_category, FUEL);
        post(d);
        QCOMPARE(t.said(), (QStringList{"ask: Post 2 entries, 60,000 in all?",
                                        "error: The books are closed up to 2026-02-28. Choose a later date."}));

        select(d, {1});
        choose(d->_kind, QStringLiteral("Money in"));
        choose(d->_category, QStringLiteral("4200  Other Income"));
        post(d);
        QCOMPARE(t.said(), (QStringList{"ask: Post 1 entry, 40,000 in all?",
                                        "error: The row \"NWSC BILL 12345\" is money out; it cannot be posted as "
                                        "money in."}));

        choose(d->_kind, QStringLiteral("Money out"));
        choose(d->_category, FUEL);
        static_cast<FakePrompts&>(t.app.prompts()).answer = false;
        post(d);
        QCOMPARE(t.said(), QStringList{"ask: Post 1 entry, 40,000 in all?"});

        QCOMPARE(count("SELECT count(*) FROM journal"), 0);
        QCOMPARE(count("SELECT count(*) FROM statement_rows"), 0);
        QCOMPARE(count("SELECT count(*) FROM statement_rules"), 0);
        QCOMPARE(d->_rows_tv->row_count(), 2);
    }

    // A Viewer sees what the import did and the rows, with nothing to post them with.
    void viewer_only_looks() {
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        WithRows t(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        auto* d = t.open(left_over(three_rows()));
        QCOMPARE(d->_rows_tv->row_count(), 3);
        QVERIFY(!d->_kind && !d->_category && !d->_contact);
        QVERIFY(!d->findChild<QWidget*>(QStringLiteral("post_selected")));
    }
};


QTEST_MAIN(StatementRowsTest)
#include "statement_rows_test.moc"
