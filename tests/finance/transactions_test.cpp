// The transactions screen: its buttons, the history, the entry dialogs (checked in the book file), the
// journal viewer, the recurring transactions window and the history import.
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;
using finance::TransactionsScreen;

namespace {

// The default administrator password comes from a build-time macro. OnTransactions signs in with
// it by default, and the recurring test uses it again after signing out.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// Prompts whose file chooser answers with a set path, recording what it was asked.
struct FilePrompts : FakePrompts {
    using FakePrompts::FakePrompts;
    // This is what open_file hands back. The import test clears it to stand for a chooser closed
    // without a choice, and points it at a path that does not exist so that reading fails.
    QString file;
    // Every chooser request is kept in order, so a test can prove whether a chooser was opened at
    // all and with which caption, suggested name and filter.
    QStringList asked;
    QString open_file(const QString& caption, const QString& filter) override {
        // Each request is kept as "caption | filter", the form the import test compares against.
        asked << caption + QStringLiteral(" | ") + filter;
        return file;
    }
    // This is what save_file hands back. The export test gives a path without ".csv" and expects
    // the screen to add the extension itself.
    QString save;
    QString save_file(const QString& caption, const QString& suggested, const QString& filter) override {
        // Each request is kept as "caption | suggested | filter", so the export test also checks
        // the suggested file name.
        asked << caption + QStringLiteral(" | ") + suggested + QStringLiteral(" | ") + filter;
        return save;
    }
};

// Gives an application that is signed in and already on the transactions screen. Its file choosers
// and yes/no questions are answered by FilePrompts through the files pointer.
struct OnTransactions : TestApp {
    // Points into the prompts handed to the app. Tests set its file, save and answer fields before
    // pressing the button that uses them.
    FilePrompts* files = nullptr;

    // By default it signs in as the administrator; the role test passes its own user and password.
    explicit OnTransactions(const char* user = "admin", const QString& pw = ADMIN_PW) {
        // Built over the shown and texts records, so every message and question lands where the
        // tests read them.
        auto p = std::make_unique<FilePrompts>(&shown, &texts);
        files = p.get();
        // The prompts are installed before signing in, so anything said or asked from sign-in
        // onward already goes to the fakes.
        app.set_prompts(std::move(p));
        core::set_setting("company_name", "Kato Farm");
        sign_in(QString::fromLatin1(user), pw);
        // Reaches the screen through the side bar's button, so it is built by the app's own
        // navigation.
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_transactions")));
    }
    // Looked up afresh on each call; findChild gives null if the content area holds no such
    // screen.
    TransactionsScreen* screen() const { return app.content->findChild<TransactionsScreen*>(); }
    // Presses one of the screen's buttons and returns the dialog it opened.
    FormDialog* open(const QString& button) {
        // Nothing checks that the button exists. Callers pass names of buttons the signed-in role
        // is shown.
        press(find<QWidget>(button));
        // The dialog is found as an open window and is null when the press opened none, which the
        // void test relies on.
        return window<FormDialog>();
    }
    // The history as text, one "date|memo|type|ref|amount" per row.
    QStringList history() const {
        QStringList out;
        // Reads the view's model directly, so only rows already loaded are listed. The history
        // tests scroll to the end to make the rest appear.
        auto* m = screen()->txns_tv->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            QStringList cells;
            // Display text of the first five columns, e.g. "2026-03-01|Start|Capital||500,000" for
            // a capital entry with no ref.
            for (int c = 0; c < 5; ++c) cells << m->index(i, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

// Makes a row of a list over a model the current, selected one, as a click does.
void select_row(QAbstractItemView* view, int row) {
    // Column 0 is used; that is where the void test finds each entry's id under Qt::UserRole.
    view->setCurrentIndex(view->model()->index(row, 0));
}

// Types "key=value" into the dialog: text into an entry; for a drop-down, the first choice that starts with
// the value (an account's code, a contact's name).
void fill(FormDialog* d, const QStringList& inputs) {
    for (const QString& input : inputs) {
        // The value is everything after the first "=", so it may itself hold "=". "amount=" types
        // an empty text, which the refusal tests need.
        QString key = input.section(QLatin1Char('='), 0, 0), value = input.section(QLatin1Char('='), 1);
        // A key the dialog lacks fails the check below and returns from fill, leaving the later
        // inputs untyped.
        QWidget* w = d->input(key);
        QVERIFY2(w, qPrintable(key));
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // setText replaces whatever the entry held, and the refusal test later compares each
            // entry with exactly this value.
            edit->setText(value);
        } else {
            auto* box = qobject_cast<QComboBox*>(w);
            int at = -1;
            // The first prefix match wins, so "category=4010" picks "4010  …" and "contact=Fuel"
            // picks "Fuel Station". A value that prefixes two items picks the earlier one.
            for (int i = 0; i < box->count() && at < 0; ++i)
                if (box->itemText(i).startsWith(value)) at = i;
            // A value matching no item fails here instead of silently leaving the previous choice
            // in place.
            QVERIFY2(at >= 0, qPrintable(input));
            box->setCurrentIndex(at);
        }
    }
}

// Counts every journal row, voided or not, so a refused dialog must leave the count unchanged.
std::int64_t entries() {
    // The count query always yields one row of one column; the optional is dereferenced unchecked.
    return core::q1("SELECT count(*) FROM journal")->operator[](size_t(0)).i64();
}

// An entry as stored: "date|memo|source|creator|currency|rate|contact".
QString stored_entry(std::int64_t id) {
    // The LEFT JOIN keeps entries with no contact; COALESCE then gives them an empty last cell.
    auto r = core::q1(
        "SELECT j.*, COALESCE(c.name, '') AS contact FROM journal j LEFT JOIN contacts c ON c.id = j.contact_id "
        "WHERE j.id = ?",
        {id});
    // An id with no row returns "(none)", so a comparison fails with readable text.
    if (!r) return QStringLiteral("(none)");
    QStringList cells;
    // Cells come as the engine's str() renders them, so the stored rate reads "1.0" and a blank
    // currency gives an empty cell.
    for (const char* c : {"entry_date", "memo", "source", "created_by", "currency", "fx_rate", "contact"})
        cells << QString::fromStdString((*r)[c].str());
    return cells.join(QLatin1Char('|'));
}

// Its lines in the order posted: "code|debit|credit|description".
QStringList stored_lines(std::int64_t id) {
    QStringList out;
    // Lines are ordered by their own id, which follows the order they were posted, so the debit
    // line written first comes first.
    for (const auto& r : core::q("SELECT a.code, l.debit, l.credit, l.description FROM journal_lines l JOIN accounts a "
                                 "ON a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.id",
                                 {id}))
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(QString::fromStdString(r["code"].str()))
                   .arg(r["debit"].num(), 0, 'f', 2)
                   .arg(r["credit"].num(), 0, 'f', 2)
                   .arg(QString::fromStdString(r["description"].str()));
    return out;
}

// The highest journal id, which the tests take to be the entry just posted.
std::int64_t last_entry() {
    return core::q1("SELECT max(id) FROM journal")->operator[](size_t(0)).i64();
}

// The lookup is dereferenced, so the code must name an account the book has.
std::int64_t acc(const char* code) {
    return core::account_by_code(code)->id;
}

}  // namespace

// A Qt Test suite with one private slot per test. Each …_data slot supplies rows to the test of
// the same name without the suffix, and init and cleanup bracket every test with its own temporary
// book.
class TransactionsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Qt Test calls init before each test function, so every test starts from a fresh book.
    void init() { book_ = std::make_unique<TempBook>(); }
    // Dropping the book after each test lets the next test open its own.
    void cleanup() { book_.reset(); }

    void recording_buttons_by_role_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        const QString record = QStringLiteral("💵  Record a transaction");
        const QString plain =
            QStringLiteral("Enter it in plain language — the double entry is posted automatically.");
        // Admins and accountants both get the recording heading, the invitation and every
        // recording button.
        QTest::newRow("Admin") << "Admin" << true << record << plain;
        QTest::newRow("Accountant") << "Accountant" << true << record << plain;
        // Not invited to record what they cannot.
        QTest::newRow("Viewer")
            << "Viewer" << false << "💵  Transactions"
            << "Every entry in the books, newest first: double-click one, or press Enter on it, "
               "to see its lines.";
    }
    // For each role, checks the heading, which recording buttons exist and how they are laid out,
    // and whether voiding is offered.
    void recording_buttons_by_role() {
        QFETCH(QString, role);
        QFETCH(bool, buttons);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // A user of the row's role, signed in below in place of the administrator.
        core::add_user("amos", "pw-12345", "Amos", role.toStdString());
        // Posted through the engine, so the history holds one row for every role, including the
        // viewer who cannot record.
        core::record_capital("2026-03-01", 500000, acc("1000"), "Start", "admin");
        OnTransactions t("amos", QStringLiteral("pw-12345"));
        QVERIFY(QTest::qWaitForWindowExposed(&t.app));
        // _cur holds the key of the page on show; value_or turns "no page" into an empty string
        // that fails the comparison.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("transactions"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(), title);
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(), subtitle);
        const QStringList names{"income", "expense", "transfer", "capital", "drawings",
                                "loan",   "journal", "recurring", "import"};
        const QStringList labels{"＋ Money in",        "－ Money out",     "⇄ Transfer",
                                 "🏦 Owner capital",   "💸 Drawings",      "📥 Loan received",
                                 "⚖ Journal entry",    "🔁 Recurring…",    "⬆ Import history (CSV)"};
        // Text and layout are checked only for buttons the role has; for a viewer each find must
        // be null.
        for (int i = 0; i < names.size(); ++i) {
            auto* b = t.find<finance::FlatButton>(names[i]);
            QCOMPARE(b != nullptr, buttons);
            if (!b) continue;
            QCOMPARE(b->text(), labels[i]);
            // Four to a row, left to right.
            auto* first = t.find<QWidget>(names[i / 4 * 4]);
            QCOMPARE(b->y(), first->y());
            // Each button after the first in its row lies to the right of its left neighbour.
            if (i % 4) QVERIFY(b->x() > t.find<QWidget>(names[i - 1])->x());
            // From the second row on, each button lies below the one four places earlier, e.g.
            // "import" below "drawings".
            if (i >= 4) QVERIFY(b->y() > t.find<QWidget>(names[i - 4])->y());
        }
        // Voiding is offered where recording is, in the history and in the viewer.
        QCOMPARE(t.find<finance::FlatButton>(QStringLiteral("void")) != nullptr, buttons);
        // The history and its viewer stay for everyone.
        QCOMPARE(t.history(), QStringList{"2026-03-01|Start|Capital||500,000"});
        select_row(t.screen()->txns_tv, 0);
        // Called directly, it opens the viewer for the selected row and returns it; journal_viewer
        // shows it returns null with nothing selected.
        auto* viewer = t.screen()->_view_journal();
        QVERIFY(viewer);
        QCOMPARE(viewer->findChild<QWidget*>(QStringLiteral("void")) != nullptr, buttons);
        // _void on the viewer opens something only for roles that may record; for a viewer it
        // gives null.
        QVERIFY(!viewer->_void() == !buttons);
    }

    void void_from_the_history_keeps_the_reason() {
        const auto maize = core::record_income("2026-03-02", 500000, acc("4010"), acc("1000"), "Maize sales");
        const auto customer = core::add_contact("Nakato Traders");
        const auto invoice = core::create_invoice("2026-03-03", customer, 100000, acc("4010"), 0, "", "INV-0007");
        // The journal entry behind the invoice, found through the documents table, so the test can
        // try to void it from the history.
        const auto invoice_entry = core::q1("SELECT journal_id FROM documents WHERE id = ?", {invoice})->operator[](size_t(0)).i64();
        OnTransactions t;
        auto* tv = t.screen()->txns_tv;
        // Selects the row whose column 0 carries the id under Qt::UserRole. If no row matches, the
        // selection is left as it was.
        auto pick = [tv](std::int64_t id) {
            for (int i = 0; i < tv->model()->rowCount(); ++i)
                if (tv->model()->index(i, 0).data(Qt::UserRole).toLongLong() == id) select_row(tv, i);
        };
        // Reads "voided|reason|who" straight from the journal. ifnull turns missing values into
        // empty text, so an untouched entry reads "0||".
        auto stored = [](std::int64_t id) {
            auto r = *core::q1("SELECT voided, ifnull(void_reason, ''), ifnull(voided_by, '') FROM journal WHERE id = ?", {id});
            return QStringLiteral("%1|%2|%3").arg(r[0].i64()).arg(QString::fromStdString(r[1].str()), QString::fromStdString(r[2].str()));
        };

        // Nothing selected: it says so and asks nothing.
        t.said();
        // With no row selected, the void button must only say so.
        press(t.find<QWidget>(QStringLiteral("void")));
        QVERIFY(!t.window<FormDialog>());
        QCOMPARE(t.said(), QStringList{"info: Select the entry to void first."});

        pick(maize);
        FormDialog* d = t.open(QStringLiteral("void"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Void this entry"));
        // The first save has no reason, so it must be refused with the entry left unvoided.
        save(d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Give the reason for voiding this entry."));
        QCOMPARE(stored(maize), QStringLiteral("0||"));
        fill(d, {QStringLiteral("reason=Typed twice")});
        save(d);
        // The dialog closing is the sign that the void went through.
        QTRY_VERIFY(!t.window<FormDialog>());
        QCOMPARE(stored(maize), QStringLiteral("1|Typed twice|admin"));
        // The voided entry stays in the list, its memo prefixed with "VOID: reason — ". The
        // later-dated invoice comes first.
        QCOMPARE(t.history(), (QStringList{"2026-03-03|Invoice|Sale|INV-0007|100,000",
                                           "2026-03-02|VOID: Typed twice — Maize sales|Income||500,000"}));

        // An entry that an invoice owns is voided through the invoice: the message says so, nothing changes.
        pick(invoice_entry);
        d = t.open(QStringLiteral("void"));
        fill(d, {QStringLiteral("reason=Wrong customer")});
        save(d);
        QCOMPARE(d->error_line()->text(),
                 QStringLiteral("This entry belongs to invoice INV-0007; void or credit the invoice."));
        QCOMPARE(stored(invoice_entry), QStringLiteral("0||"));
    }

    void void_from_the_journal_viewer() {
        const auto id = core::record_expense("2026-03-04", 45000, acc("5300"), acc("1000"), "Fuel");
        OnTransactions t;
        select_row(t.screen()->txns_tv, 0);
        auto* v = t.screen()->_view_journal();
        // The mark line is hidden while the entry stands.
        QVERIFY(!v->void_line->isVisibleTo(v));
        press(v->findChild<QWidget*>(QStringLiteral("void")));
        FormDialog* d = t.window<FormDialog>();
        QVERIFY(d);
        // The spaces around the reason are trimmed before it is stored.
        fill(d, {QStringLiteral("reason= Wrong account ")});
        save(d);
        QTRY_VERIFY(!t.window<FormDialog>());
        QCOMPARE(core::q1("SELECT void_reason FROM journal WHERE id = ?", {id})->operator[](size_t(0)).str(),
                 std::string("Wrong account"));
        // The viewer shows the mark and no longer offers the button; the history behind it is up to date.
        QVERIFY(v->void_line->isVisibleTo(v));
        // The mark gives the reason, who voided and the time. Here the time is compared with
        // core::now() read after the void.
        QCOMPARE(v->void_line->text(),
                 QStringLiteral("VOID: Wrong account (admin, %1)").arg(QString::fromStdString(core::now())));
        // The void button stays a child of the viewer but is hidden, and _void opens nothing
        // further.
        QVERIFY(v->findChild<QWidget*>(QStringLiteral("void"))->isHidden());
        QVERIFY(!v->_void());
        // Voiding from the viewer also reloads the history behind it.
        QCOMPARE(t.history(), QStringList{"2026-03-04|VOID: Wrong account — Fuel|Expense||45,000"});
    }

    void history_lists_every_entry_as_it_scrolls_void_ones_marked() {
        const auto cash = acc("1000"), sales = acc("4010");
        std::vector<std::int64_t> ids;
        // All 205 postings run inside one core::tx. ids[i] keeps each id in posting order: the
        // first five are dated 2026-03-10 and the other 200 2026-01-05, with amounts of 1000 + i.
        core::tx([&] {
            for (int i = 0; i < 205; ++i)
                ids.push_back(core::record_income(i < 5 ? "2026-03-10" : "2026-01-05", 1000 + i, sales, cash,
                                                  "Sale " + std::to_string(i)));
        });
        // Void entries stay listed, marked; one voided before reasons were kept has the bare mark.
        core::void_journal(ids[4]);
        core::void_entry(ids[100], "Typed twice", core::SignedInUser{"admin", "", "Admin"});
        // A manual entry with ref "R-7", dated between the two sale dates, so both the ref column
        // and the ordering by date show.
        core::post_journal("2026-02-01", "Ref'd", {{cash, 5.0, 0.0, ""}, {sales, 0.0, 5.0, ""}}, "R-7", "Manual");
        OnTransactions t;
        QVERIFY(QTest::qWaitForWindowExposed(&t.app));
        QStringList rows = t.history();
        // A page is read at once (the view may ask for the next one to fill itself); the rest as it scrolls.
        QVERIFY(rows.size() >= 200);
        // Newest date first, then the higher id first.
        QCOMPARE(rows.mid(0, 6),
                 (QStringList{"2026-03-10|VOID — Sale 4|Income||1,004", "2026-03-10|Sale 3|Income||1,003",
                              "2026-03-10|Sale 2|Income||1,002", "2026-03-10|Sale 1|Income||1,001",
                              "2026-03-10|Sale 0|Income||1,000", "2026-02-01|Ref'd|Manual|R-7|5"}));
        // After the six newer rows, the 200 entries of 2026-01-05 run from Sale 204 downward, so
        // row 199 is Sale 204 − 193 = Sale 11.
        QCOMPARE(rows.at(6), QStringLiteral("2026-01-05|Sale 204|Income||1,204"));
        QVERIFY(rows.contains(QStringLiteral("2026-01-05|VOID: Typed twice — Sale 100|Income||1,100")));
        QCOMPARE(rows.at(199), QStringLiteral("2026-01-05|Sale 11|Income||1,011"));
        // The count and total are of the whole history; void entries are counted apart from the total.
        auto* totals = t.find<QLabel>(QStringLiteral("history_totals"));
        QVERIFY(t.figures_drawn());
        // The sales total 205 × 1000 + (0 + … + 204) = 225,910. Taking away the voided 1,004 and
        // 1,100 and adding the manual 5 gives 223,811 over all 206 entries.
        QCOMPARE(totals->text(),
                 QStringLiteral("206 entries · Total 223,811 · 2 void, not in the total"));

        auto* tv = t.screen()->txns_tv;
        // Scrolling to the bottom asks for the remaining rows. QTRY waits for all 206; the last is
        // the oldest id of the older date, Sale 5.
        tv->verticalScrollBar()->setValue(tv->verticalScrollBar()->maximum());
        QTRY_COMPARE(t.history().size(), 206);
        QCOMPARE(t.history().last(), QStringLiteral("2026-01-05|Sale 5|Income||1,005"));
    }

    void search_filter_and_export_what_is_shown() {
        const auto mills = core::add_contact("O'Brien Mills");
        core::record_income("2026-01-10", 250000, acc("4010"), acc("1000"), "Maize 50%", mills);
        core::record_expense("2026-01-12", 45000, acc("5300"), acc("1010"), "Fuel_diesel");
        // The account is made inactive directly in the book. Searching by its name and filtering
        // on it must still find the fuel entry.
        core::ex("UPDATE accounts SET active = 0 WHERE code = '5300'");  // its entries are still looked for
        const auto bran = core::record_income("2026-02-15", 250000, acc("4010"), acc("1000"), "Bran");
        // A voided entry with the same amount as the maize sale, used by the first search step and
        // by the "Show voided" check.
        core::void_entry(bran, "Typed twice", core::SignedInUser{"admin", "", "Admin"});
        core::tx([&] {
            for (int i = 0; i < 650; ++i)
                core::record_income("2026-02-01", 100 + i, acc("4020"), acc("1020"), "Hire " + std::to_string(i));
        });
        OnTransactions t;
        QVERIFY(QTest::qWaitForWindowExposed(&t.app));
        auto* screen = t.screen();
        auto* totals = t.find<QLabel>(QStringLiteral("history_totals"));
        auto* search = t.find<QLineEdit>(QStringLiteral("search"));
        // What the book file holds for a filter: "count|total of those not void".
        auto stored = [](const char* where) {
            auto r = *core::q1(std::string("SELECT count(*), total(CASE WHEN voided = 0 THEN (SELECT total(debit) "
                                           "FROM journal_lines WHERE journal_id = j.id) END) FROM journal j WHERE ") +
                               where);
            return QStringLiteral("%1|%2").arg(r[0].i64()).arg(r[1].num(), 0, 'f', 2);
        };
        // 653 = 3 + 650 entries. The hires total 650 × 100 + (0 + … + 649) = 275,925, and adding
        // 250,000 and 45,000 gives 570,925, with the voided bran left out.
        QCOMPARE(stored("1"), QStringLiteral("653|570925.00"));
        QVERIFY(t.figures_drawn());
        QCOMPARE(totals->text(), QStringLiteral("653 entries · Total 570,925 · 1 void, not in the total"));

        // Ctrl+F puts the cursor in the search.
        t.app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.app));
        screen->txns_tv->setFocus();
        QTest::keyClick(&t.app, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->hasFocus());

        struct Step {
            const char* typed;
            QStringList rows;
            QString totals;
        };
        // "%" and "_" each find one entry, so they are matched as plain characters, not wildcards.
        // The lowercase apostrophe name finds the contact, "transport" finds an entry by its
        // account's name, and a lone double quote finds nothing.
        const Step steps[] = {
            {"250,000",
             {"2026-02-15|VOID: Typed twice — Bran|Income||250,000", "2026-01-10|Maize 50%|Income||250,000"},
             "2 entries · Total 250,000 · 1 void, not in the total"},
            {"%", {"2026-01-10|Maize 50%|Income||250,000"}, "1 entry · Total 250,000"},
            {"_", {"2026-01-12|Fuel_diesel|Expense||45,000"}, "1 entry · Total 45,000"},
            {"o'brien", {"2026-01-10|Maize 50%|Income||250,000"}, "1 entry · Total 250,000"},
            {"transport", {"2026-01-12|Fuel_diesel|Expense||45,000"}, "1 entry · Total 45,000"},
            {"Hire 249", {"2026-02-01|Hire 249|Income||349"}, "1 entry · Total 349"},
            {"\"", {}, "0 entries · Total 0"},
        };
        for (const Step& step : steps) {
            // selectAll makes each typed step replace the previous search instead of adding to it.
            search->selectAll();
            QTest::keyClicks(search, QString::fromUtf8(step.typed));
            QCOMPARE(search->text(), QString::fromUtf8(step.typed));
            QCOMPARE(t.history(), step.rows);
            // The list is drawn at once; the count and total follow from a worker, the line empty meanwhile.
            QVERIFY(screen->loader->pending());
            QCOMPARE(totals->text(), QString());
            QVERIFY(t.figures_drawn());
            QCOMPARE(totals->text(), step.totals);
        }

        // Voided entries go when "Show voided" is cleared.
        search->selectAll();
        QTest::keyClicks(search, QStringLiteral("250000"));
        auto* with_void = t.find<QCheckBox>(QStringLiteral("with_void"));
        QCOMPARE(with_void->text(), QStringLiteral("Show voided"));
        // A left click near the left edge, on the box, clears "Show voided", which starts checked.
        QTest::mouseClick(with_void, Qt::LeftButton, {}, QPoint(4, with_void->height() / 2));
        QVERIFY(!with_void->isChecked());
        QCOMPARE(t.history(), QStringList{"2026-01-10|Maize 50%|Income||250,000"});
        QVERIFY(t.figures_drawn());
        QCOMPARE(totals->text(), QStringLiteral("1 entry · Total 250,000"));
        search->clear();

        // The account and the kind of entry, and a range of dates.
        auto* account = t.find<QComboBox>(QStringLiteral("account"));
        QCOMPARE(account->itemText(0), QStringLiteral("All accounts"));
        // Inactive accounts stay in the account filter, marked "(inactive)".
        account->setCurrentIndex(account->findText(QStringLiteral("5300  Transport & Fuel (inactive)")));
        QCOMPARE(t.history(), QStringList{"2026-01-12|Fuel_diesel|Expense||45,000"});
        account->setCurrentIndex(0);
        auto* source = t.find<QComboBox>(QStringLiteral("source"));
        auto kinds = [source] {
            QStringList out;
            for (int i = 0; i < source->count(); ++i) out << source->itemText(i);
            return out;
        };
        // Only kinds the book holds are offered, after "All kinds"; Capital appears only once one
        // is posted below.
        QCOMPARE(kinds(), (QStringList{"All kinds", "Expense", "Income"}));
        source->setCurrentIndex(source->findText(QStringLiteral("Income")));
        // Income alone still has hundreds of rows, not all loaded at first.
        QVERIFY(t.history().size() < 650);
        auto* from = t.find<QLineEdit>(QStringLiteral("date_from"));
        auto* to = t.find<QLineEdit>(QStringLiteral("date_to"));
        // Each field gets the same day-first date, committed with Return. 01/02/2026 is
        // 2026-02-01, which leaves only the 650 hires.
        for (QLineEdit* date : {from, to}) {
            QTest::keyClicks(date, QStringLiteral("01/02/2026"));
            QTest::keyClick(date, Qt::Key_Return);
        }
        QCOMPARE(stored("voided = 0 AND source = 'Income' AND entry_date BETWEEN '2026-02-01' AND '2026-02-01'"),
                 QStringLiteral("650|275925.00"));
        QVERIFY(t.figures_drawn());
        QCOMPARE(totals->text(), QStringLiteral("650 entries · Total 275,925"));
        // Only the pages scrolled to are read.
        const int shown = t.history().size();
        QVERIFY(shown >= 200 && shown < 650);
        auto* tv = screen->txns_tv;
        // Scrolling to the end several times, with events processed in between, lets each further
        // page load until all 650 rows are in.
        for (int i = 0; i < 5; ++i) {
            tv->verticalScrollBar()->setValue(tv->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(t.history().size(), 650);
        // Within the single date the newest id comes first: Hire 649 at 100 + 649 = 749, down to
        // Hire 0 at 100.
        QCOMPARE(t.history().first(), QStringLiteral("2026-02-01|Hire 649|Income||749"));
        QCOMPARE(t.history().last(), QStringLiteral("2026-02-01|Hire 0|Income||100"));

        // The export writes what is shown, as the list shows it, amounts as plain numbers.
        const QString path = QDir(book_->dir()).filePath(QStringLiteral("hire"));
        t.files->save = path;
        press(t.find<QWidget>(QStringLiteral("export")));
        QCOMPARE(t.files->asked, QStringList{"Export CSV | Transaction_history.csv | CSV (*.csv)"});
        QCOMPARE(t.said(), QStringList{"info: Saved:\n" + path + ".csv"});
        QFile f(path + QStringLiteral(".csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Lines end in CRLF; SkipEmptyParts drops the empty piece after the last one.
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One header line plus one line per row shown: 1 + 650.
        QCOMPARE(lines.size(), 651);
        QCOMPARE(lines.at(0), QStringLiteral("date,description,type,ref,amount"));
        // Amounts are written as plain numbers, 749 as "749.0", and an empty ref as an empty
        // field.
        QCOMPARE(lines.at(1), QStringLiteral("2026-02-01,Hire 649,Income,,749.0"));
        QCOMPARE(lines.at(650), QStringLiteral("2026-02-01,Hire 0,Income,,100.0"));

        // A save keeps the filter and offers a kind of entry the books did not have before.
        FormDialog* d = t.open(QStringLiteral("capital"));
        fill(d, {QStringLiteral("amount=1000"), QStringLiteral("date=2026-02-01")});
        save(d);
        QTRY_VERIFY(!t.window<FormDialog>());
        QCOMPARE(stored_entry(last_entry()), QStringLiteral("2026-02-01|Owner investment|Capital|admin||1.0|"));
        QCOMPARE(kinds(), (QStringList{"All kinds", "Capital", "Expense", "Income"}));
        QCOMPARE(source->currentText(), QStringLiteral("Income"));
        QVERIFY(t.figures_drawn());
        QCOMPARE(totals->text(), QStringLiteral("650 entries · Total 275,925"));
    }

    void dialogs_post_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("lines");
        // " Maize " is trimmed, "1,250,000" is read despite its separators, and the contact is
        // picked by the start of its name.
        QTest::newRow("money in, thousands commas, a customer")
            << "income" << "Money in (income received)"
            << QStringList{"amount=1,250,000", "category=4010", "cash=1010", "contact=Mukwano", "memo= Maize "}
            << "2026-03-15|Maize|Income|admin|UGX|1.0|Mukwano Traders"
            << QStringList{"1010|1250000.00|0.00|Maize", "4010|0.00|1250000.00|Maize"};
        // The amount is converted at the rate, 100 × 3,700 = 370,000 in base currency, and the
        // memo gets the foreign amount and rate appended. Accounts left alone post to 1000 and
        // 4000.
        QTest::newRow("money in, dollars at a rate")
            << "income" << "Money in (income received)"
            << QStringList{"amount=100", "currency=usd", "rate=3,700", "memo=Seed sale"}
            << "2026-03-15|Seed sale  (USD 100.00 @ 3,700.00)|Income|admin|USD|3700.0|"
            << QStringList{"1000|370000.00|0.00|Seed sale  (USD 100.00 @ 3,700.00)",
                           "4000|0.00|370000.00|Seed sale  (USD 100.00 @ 3,700.00)"};
        // With no description, the memo falls back to the kind's name, "Expense".
        QTest::newRow("money out, a supplier, no description")
            << "expense" << "Money out (expense paid)"
            << QStringList{"date=2026-03-02", "amount=45000.50", "category=5300", "cash=1020", "contact=Fuel"}
            << "2026-03-02|Expense|Expense|admin|UGX|1.0|Fuel Station"
            << QStringList{"5300|45000.50|0.00|Expense", "1020|0.00|45000.50|Expense"};
        // "5/3/26" is read day first with a two-digit year, giving 2026-03-05.
        QTest::newRow("money in, dated day first")
            << "income" << "Money in (income received)" << QStringList{"date=5/3/26", "amount=1000", "memo=Bran"}
            << "2026-03-05|Bran|Income|admin|UGX|1.0|"
            << QStringList{"1000|1000.00|0.00|Bran", "4000|0.00|1000.00|Bran"};
        QTest::newRow("money out, dated with a month name")
            << "expense" << "Money out (expense paid)" << QStringList{"date= 2 Mar 2026", "amount=500", "memo=Fuel"}
            << "2026-03-02|Fuel|Expense|admin|UGX|1.0|"
            << QStringList{"5000|500.00|0.00|Fuel", "1000|0.00|500.00|Fuel"};
        // A transfer debits the "to" account and credits the "from" account.
        QTest::newRow("transfer") << "transfer" << "Transfer between accounts"
                                  << QStringList{"amount=200,000", "from=1000", "to=1010"}
                                  << "2026-03-15|Transfer|Transfer|admin||1.0|"
                                  << QStringList{"1010|200000.00|0.00|Transfer", "1000|0.00|200000.00|Transfer"};
        QTest::newRow("owner capital") << "capital" << "Owner capital / investment"
                                       << QStringList{"amount=3,000,000", "cash=1010"}
                                       << "2026-03-15|Owner investment|Capital|admin||1.0|"
                                       << QStringList{"1010|3000000.00|0.00|Owner investment",
                                                      "3000|0.00|3000000.00|Owner investment"};
        // Drawings left at their defaults debit 3200 and credit 1000.
        QTest::newRow("drawings") << "drawings" << "Owner drawings (money taken out)" << QStringList{"amount=50000"}
                                  << "2026-03-15|Owner drawings|Drawings|admin||1.0|"
                                  << QStringList{"3200|50000.00|0.00|Owner drawings", "1000|0.00|50000.00|Owner drawings"};
        QTest::newRow("loan") << "loan" << "Loan received" << QStringList{"amount=10,000,000", "memo=Centenary loan"}
                              << "2026-03-15|Centenary loan|Loan|admin||1.0|"
                              << QStringList{"1000|10000000.00|0.00|Centenary loan",
                                             "2500|0.00|10000000.00|Centenary loan"};
        // With no description, a manual journal's memo is "Journal".
        QTest::newRow("manual journal, no description")
            << "journal" << "Manual journal entry" << QStringList{"amount=7,500", "debit=5700", "credit=1010"}
            << "2026-03-15|Journal|Manual|admin||1.0|"
            << QStringList{"5700|7500.00|0.00|Journal", "1010|0.00|7500.00|Journal"};
    }
    void dialogs_post() {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QStringList, inputs);
        QFETCH(QString, entry);
        QFETCH(QStringList, lines);
        core::add_contact("Mukwano Traders", "Customer");
        core::add_contact("Fuel Station", "Supplier");
        OnTransactions t;
        FormDialog* d = t.open(button);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), title);
        fill(d, inputs);
        save(d);
        // An empty error line, then the dialog closing, show that the post went through.
        QCOMPARE(d->error_line()->text(), QString());
        QTRY_VERIFY(!t.window<FormDialog>());
        QCOMPARE(entries(), 1);
        const auto id = last_entry();
        QCOMPARE(stored_entry(id), entry);
        QCOMPARE(stored_lines(id), lines);
        // The history shows it at once.
        QCOMPARE(t.history().size(), 1);
        // section(0, 1) gives "date|memo", the part the history row shares with the stored entry.
        QVERIFY(t.history().front().startsWith(entry.section(QLatin1Char('|'), 0, 1)));
    }

    void dialog_defaults() {
        // The base currency is set before the screen opens, so the dialog shows it as the default
        // and names it in the rate's label.
        core::set_setting("currency", "KES");
        core::add_contact("Zed", "Supplier");
        core::add_contact("Abel", "Customer");
        OnTransactions t;
        FormDialog* d = t.open(QStringLiteral("income"));
        auto text = [&d](const char* key) { return qobject_cast<QLineEdit*>(d->input(QLatin1String(key)))->text(); };
        auto box = [&d](const char* key) { return qobject_cast<QComboBox*>(d->input(QLatin1String(key))); };
        // The default date is today's date as the book sees it, 2026-03-15 here.
        QCOMPARE(text("date"), QStringLiteral("2026-03-15"));
        QCOMPARE(text("currency"), QStringLiteral("KES"));
        QCOMPARE(text("rate"), QStringLiteral("1"));
        QCOMPARE(box("category")->currentText(), QStringLiteral("4000  Sales Revenue"));
        QCOMPARE(box("cash")->count(), 3);
        QCOMPARE(box("cash")->currentText(), QStringLiteral("1000  Cash on Hand"));
        QCOMPARE(box("contact")->currentText(), QStringLiteral("(none)"));
        // "(none)" comes first, then every contact by name whatever its kind, so the customer
        // added second sorts ahead of the supplier.
        QCOMPARE(box("contact")->count(), 3);  // every kind of contact, by name
        QCOMPARE(box("contact")->itemText(1), QStringLiteral("Abel"));
        // The label of the rate names the base currency.
        bool named = false;
        for (auto* l : d->findChildren<QLabel*>()) named |= l->text() == QStringLiteral("Exchange rate to KES (1 if same)");
        QVERIFY(named);
        // cancel closes the dialog, so the next window lookup finds the journal dialog and not
        // this one.
        d->cancel();
        d = t.open(QStringLiteral("journal"));
        // The manual journal's debit choice lists as many accounts as core::accounts() returns.
        QCOMPARE(box("debit")->count(), static_cast<int>(core::accounts().size()));
        d->cancel();
    }

    void refusals_keep_the_fields_and_store_nothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("message");
        QTest::newRow("no amount") << "income" << QStringList{"amount="} << "Enter an amount.";
        QTest::newRow("letters") << "expense" << QStringList{"amount=ten thousand"} << "Enter an amount.";
        QTest::newRow("zero") << "capital" << QStringList{"amount=0"} << "Enter an amount.";
        QTest::newRow("below zero") << "drawings" << QStringList{"amount=-5,000"} << "Enter an amount.";
        QTest::newRow("commas only") << "loan" << QStringList{"amount=,,"} << "Enter an amount.";
        // Accounts are checked before the amount: the same account twice with no amount gets the
        // account message.
        QTest::newRow("transfer to itself, no amount")
            << "transfer" << QStringList{"from=1010", "to=1010", "amount="} << "Pick two different accounts.";
        QTest::newRow("transfer to itself") << "transfer" << QStringList{"from=1000", "to=1000", "amount=5"}
                                            << "Pick two different accounts.";
        QTest::newRow("transfer, no amount") << "transfer" << QStringList{"from=1000", "to=1010", "amount=abc"}
                                             << "Enter an amount.";
        QTest::newRow("journal on one account, no amount")
            << "journal" << QStringList{"debit=5200", "credit=5200"} << "Pick two different accounts.";
        // A foreign currency with the rate left at its default 1 is refused, and the message names
        // the base currency.
        QTest::newRow("dollars with the rate left at 1")
            << "income" << QStringList{"amount=300", "currency=USD"} << "Enter the exchange rate: UGX for 1 USD.";
        QTest::newRow("dollars at a rate of 0")
            << "expense" << QStringList{"amount=300", "currency=usd", "rate=0"}
            << "Enter the exchange rate: UGX for 1 USD.";
        // 30 February and 31 April are refused as dates, not rolled over into the next month.
        QTest::newRow("a date that is not a date")
            << "income" << QStringList{"date=2026-02-30", "amount=5"} << "Date: enter a date such as 05/07/2026.";
        QTest::newRow("a day-first date that is not a date")
            << "expense" << QStringList{"date=31/04/2026", "amount=5"} << "Date: enter a date such as 05/07/2026.";
    }
    void refusals_keep_the_fields_and_store_nothing() {
        QFETCH(QString, button);
        QFETCH(QStringList, inputs);
        QFETCH(QString, message);
        OnTransactions t;
        FormDialog* d = t.open(button);
        fill(d, inputs);
        save(d);
        QCOMPARE(d->error_line()->text(), message);
        // After a refusal the dialog stays open and the journal stays empty.
        QVERIFY(d->isVisible());
        QCOMPARE(entries(), 0);
        // Each text field must still hold exactly what was typed, so a refusal clears no input;
        // drop-downs are not checked here.
        for (const QString& input : inputs) {
            QString key = input.section(QLatin1Char('='), 0, 0), value = input.section(QLatin1Char('='), 1);
            if (auto* edit = qobject_cast<QLineEdit*>(d->input(key))) QCOMPARE(edit->text(), value);
        }
    }

    // With every cash account made inactive the choice is empty; the posting refuses it whole.
    void an_empty_account_choice_is_refused_by_the_posting() {
        for (const char* code : {"1000", "1010", "1020"}) {
            auto a = *core::account_by_code(code);
            // Each cash account is updated with its own name, code and subtype; per the test's
            // comment this leaves none of the three active.
            core::update_account(a.id, a.name, a.code, a.subtype.value_or(""), true, false);
        }
        OnTransactions t;
        for (const char* button : {"income", "capital", "loan"}) {
            FormDialog* d = t.open(QString::fromLatin1(button));
            // With no active cash account, the choice starts empty at index −1.
            QCOMPARE(qobject_cast<QComboBox*>(d->input(QStringLiteral("cash")))->currentIndex(), -1);
            fill(d, {QStringLiteral("amount=5")});
            save(d);
            // Any refusal message will do; the point is that nothing posts.
            QVERIFY(!d->error_line()->text().isEmpty());
            QVERIFY(d->isVisible());
            d->cancel();
        }
        QCOMPARE(entries(), 0);
        // No journal lines either, so no half-posted entry remains.
        QCOMPARE(core::q1("SELECT count(*) FROM journal_lines")->operator[](size_t(0)).i64(), 0);
    }

    void journal_viewer() {
        // Dated before the manual entry below, so it becomes row 1 once both are listed.
        core::record_transfer("2026-03-01", 10, acc("1000"), acc("1010"), "Float");
        OnTransactions t;
        FormDialog* d = t.open(QStringLiteral("journal"));
        // "7,500.5" is read with its separator and shown later as 7,500.50.
        fill(d, {QStringLiteral("amount=7,500.5"), QStringLiteral("debit=1020"), QStringLiteral("credit=4200"),
                 QStringLiteral("date=2026-03-03")});
        save(d);
        QTRY_VERIFY(!t.window<FormDialog>());

        auto* tv = t.screen()->txns_tv;
        QVERIFY(QTest::qWaitForWindowExposed(&t.app));
        // Nothing selected: nothing opens, by call or by a double click under the rows.
        QVERIFY(!t.screen()->_view_journal());
        // A point 5 pixels above the viewport's bottom, below the two rows, where the view has no
        // index.
        QPoint below(10, tv->viewport()->height() - 5);
        QVERIFY(!tv->indexAt(below).isValid());
        QTest::mouseDClick(tv->viewport(), Qt::LeftButton, {}, below);
        QVERIFY(!t.window<finance::JournalViewer>());

        QRect r = tv->visualRect(tv->model()->index(0, 0));
        // A click, a press, then a double-click: the event sequence a real double click delivers,
        // so the view sees a press before its double-click.
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mousePress(tv->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(tv->viewport(), Qt::LeftButton, {}, r.center());
        auto* v = t.window<finance::JournalViewer>();
        QVERIFY(v);
        QCOMPARE(v->windowTitle(), QStringLiteral("Journal entry"));
        // The viewer opens at a fixed 520 × 360.
        QCOMPARE(v->size(), QSize(520, 360));
        QCOMPARE(v->findChild<QLabel*>(QStringLiteral("memo"))->text(), QStringLiteral("Journal"));
        QCOMPARE(v->findChild<QLabel*>(QStringLiteral("date_source"))->text(), QStringLiteral("2026-03-03 · Manual"));
        QCOMPARE(v->lines->topLevelItemCount(), 2);
        auto line = [&v](int i) {
            QStringList cells;
            for (int c = 0; c < 3; ++c) cells << v->lines->topLevelItem(i)->text(c);
            return cells.join(QLatin1Char('|'));
        };
        // Each line reads "code name|debit|credit" with the unused side blank. Amounts with cents
        // show two decimals; whole ones, like the 10 below, show none.
        QCOMPARE(line(0), QStringLiteral("1020 Mobile Money|7,500.50|"));
        QCOMPARE(line(1), QStringLiteral("4200 Other Income||7,500.50"));
        v->close();

        // A double click on a row with nothing selected before opens that row.
        tv->clearSelection();
        r = tv->visualRect(tv->model()->index(1, 0));
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mousePress(tv->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(tv->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_VERIFY(t.window<finance::JournalViewer>());
        v = t.window<finance::JournalViewer>();
        QCOMPARE(v->findChild<QLabel*>(QStringLiteral("memo"))->text(), QStringLiteral("Float"));
        QCOMPARE(line(0), QStringLiteral("1010 Bank Account|10|"));
        v->close();
        QTRY_VERIFY(!t.window<finance::JournalViewer>());

        // Enter on the selected row opens it as well.
        tv->setFocus();
        // Return on the focused list opens the current row.
        select_row(tv, 0);
        QTest::keyClick(tv, Qt::Key_Return);
        QTRY_VERIFY(t.window<finance::JournalViewer>());
        QCOMPARE(t.window<finance::JournalViewer>()->findChild<QLabel*>(QStringLiteral("memo"))->text(),
                 QStringLiteral("Journal"));
    }

    void recurring_row_added_on_the_20th_posts_at_the_next_sign_in() {
        // The book is replaced by one whose clock reads 2026-03-20 10:00, after the 5th of the
        // month, before the screen opens.
        book_.reset();
        book_ = std::make_unique<TempBook>("2026-03-20T10:00:00");
        OnTransactions t;
        press(t.find<QWidget>(QStringLiteral("recurring")));
        auto* w = t.window<finance::RecurringWindow>();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Recurring transactions"));
        QCOMPARE(w->list->topLevelItemCount(), 0);

        press(w->findChild<QWidget*>(QStringLiteral("add_expense")));
        FormDialog* d = t.window<FormDialog>();
        QCOMPARE(d->windowTitle(), QStringLiteral("Add recurring expense"));
        fill(d, {QStringLiteral("amount=450,000"), QStringLiteral("category=5200"), QStringLiteral("cash=1010"),
                 QStringLiteral("day=5")});
        // The first save lacks a description and the next has one but an amount of 0. Both get the
        // same refusal and store nothing.
        save(d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter description and amount."));
        fill(d, {QStringLiteral("memo=Office rent"), QStringLiteral("amount=0")});
        save(d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter description and amount."));
        QVERIFY(core::list_recurring().empty());
        fill(d, {QStringLiteral("amount=450,000")});
        save(d);
        QTRY_VERIFY(!t.window<FormDialog>());
        // Adding the row posts nothing. The list shows it at once with "—" in its last column.
        QCOMPARE(entries(), 0);  // nothing posts until sign-in
        QCOMPARE(w->list->topLevelItemCount(), 1);
        QStringList cells;
        for (int c = 0; c < 6; ++c) cells << w->list->topLevelItem(0)->text(c);
        // The columns are kind, description, amount, category name, day, and "—" before any month
        // has been applied.
        QCOMPARE(cells.join(QLatin1Char('|')), QStringLiteral("Expense|Office rent|450,000|Rent|5|—"));

        // Signing out and back in posts the row. On the 20th, the 5th of March has passed, so one
        // entry dated 2026-03-05 is posted, its memo marked "(recurring)".
        t.app._sign_out();
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QCOMPARE(entries(), 1);
        const auto id = last_entry();
        QCOMPARE(stored_entry(id), QStringLiteral("2026-03-05|Office rent (recurring)|Expense|admin|UGX|1.0|"));
        QCOMPARE(stored_lines(id), (QStringList{"5200|450000.00|0.00|Office rent (recurring)", "1010|0.00|450000.00|Office rent (recurring)"}));
        // last_applied records the month the row was posted for, "2026-03".
        QCOMPARE(QString::fromStdString(core::list_recurring().at(0).last_applied.value_or("")), QStringLiteral("2026-03"));
    }

    void editing_a_recurring_row_changes_what_posts() {
        // A row made through the engine, due on day 5; its id must survive the edit.
        const auto rent = core::add_recurring("Expense", "Office rent", 450000, acc("5200"), acc("1010"), 5);
        OnTransactions t;
        press(t.find<QWidget>(QStringLiteral("recurring")));
        auto* w = t.window<finance::RecurringWindow>();
        QVERIFY(w);
        // With no row selected, _dlg_edit returns null.
        QVERIFY(!w->_dlg_edit());  // nothing selected: nothing opens
        w->list->setCurrentItem(w->list->topLevelItem(0));
        press(w->findChild<QWidget*>(QStringLiteral("edit_recurring")));
        FormDialog* d = t.window<FormDialog>();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit recurring expense"));
        // The form opens filled from the row, the amount shown with separators.
        QCOMPARE(typed(d, "memo"), QStringLiteral("Office rent"));
        QCOMPARE(typed(d, "amount"), QStringLiteral("450,000"));
        QCOMPARE(typed(d, "day"), QStringLiteral("5"));
        fill(d, {QStringLiteral("amount=0")});
        save(d);
        // Editing refuses a zero amount with its own message, unlike the add dialog.
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter an amount above 0."));
        fill(d, {QStringLiteral("memo=Office and store rent"), QStringLiteral("amount=500,000"), QStringLiteral("day=12")});
        save(d);
        QTRY_VERIFY(!t.window<FormDialog>());
        const auto r = core::list_recurring().at(0);
        QCOMPARE(r.id, rent);
        QCOMPARE(r.amount, 500000.0);
        QCOMPARE(r.day_of_month.value_or(0), 12);
        QCOMPARE(QString::fromStdString(r.memo), QStringLiteral("Office and store rent"));
        // The list updates in place; column 2 holds the amount.
        QCOMPARE(w->list->topLevelItem(0)->text(2), QStringLiteral("500,000"));
        // The newest audit record lists each changed field as "old → new", in the order amount,
        // day, description.
        QCOMPARE(QString::fromStdString(core::audit_log(1).at(0).details),
                 QStringLiteral("Recurring %1: amount 450,000 \u2192 500,000; day 5 \u2192 12; description Office "
                                "rent \u2192 Office and store rent")
                     .arg(rent));
    }

    void recurring_day_of_month_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("day");
        QTest::newRow("whole") << "12" << 12;
        // The typed day is read as a number and cut toward zero, so "7.9" gives 7 and "-2.5" gives
        // −2. Both 0 and unreadable text give 1.
        QTest::newRow("cut toward zero") << "7.9" << 7;
        QTest::newRow("0 is the 1st") << "0" << 1;
        QTest::newRow("unreadable is the 1st") << "fifth" << 1;
        QTest::newRow("below 1 is kept") << "-2.5" << -2;
    }
    void recurring_day_of_month() {
        QFETCH(QString, typed);
        QFETCH(int, day);
        OnTransactions t;
        // The window is opened by direct call instead of the button, and it is returned for the
        // add call below.
        auto* w = t.screen()->_manage_recurring();
        FormDialog* d = w->_dlg_add(QStringLiteral("Income"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Add recurring income"));
        QCOMPARE(qobject_cast<QComboBox*>(d->input(QStringLiteral("category")))->currentText(),
                 QStringLiteral("4000  Sales Revenue"));
        // The day field starts at "1".
        QCOMPARE(qobject_cast<QLineEdit*>(d->input(QStringLiteral("day")))->text(), QStringLiteral("1"));
        fill(d, {QStringLiteral("memo=Rent from the store"), QStringLiteral("amount=300000"), QStringLiteral("day=") + typed});
        // Whether the dialog closed is not checked; the stored row is what is compared.
        save(d);
        auto rows = core::list_recurring();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].kind, std::string("Income"));
        // value_or(-99) makes a row stored with no day fail the comparison.
        QCOMPARE(rows[0].day_of_month.value_or(-99), std::int64_t(day));
    }

    // A row without its accounts could never post and would hold back the rows after it at every sign-in.
    void recurring_row_needs_both_accounts() {
        // The same update as in the posting test, leaving no cash account to choose.
        for (const char* code : {"1000", "1010", "1020"}) {
            auto a = *core::account_by_code(code);
            core::update_account(a.id, a.name, a.code, a.subtype.value_or(""), true, false);
        }
        OnTransactions t;
        FormDialog* d = t.screen()->_manage_recurring()->_dlg_add(QStringLiteral("Expense"));
        fill(d, {QStringLiteral("memo=Rent"), QStringLiteral("amount=1000")});
        save(d);
        // The refusal comes before storing, so no row exists that could never post.
        QCOMPARE(d->error_line()->text(), QStringLiteral("Pick a category and a cash/bank account."));
        QVERIFY(d->isVisible());
        QVERIFY(core::list_recurring().empty());
    }

    void recurring_remove_asks_first() {
        // a is the Rent row. The list shows Rent first, so index 1 below is the Hire row.
        const auto a = core::add_recurring("Expense", "Rent", 1000, acc("5200"), acc("1000"), 3);
        core::add_recurring("Income", "Hire", 2000, acc("4020"), acc("1000"), 9);
        OnTransactions t;
        auto* w = t.screen()->_manage_recurring();
        QCOMPARE(w->list->topLevelItemCount(), 2);
        // Nothing selected: no question, nothing removed.
        press(w->findChild<QWidget*>(QStringLiteral("remove")));
        // With no row selected, no question is put.
        QVERIFY(t.shown.empty());
        w->list->setCurrentItem(w->list->topLevelItem(1));
        // answer is the fake's reply to yes/no questions; false declines, so the question shows
        // but nothing is removed.
        t.files->answer = false;
        press(w->findChild<QWidget*>(QStringLiteral("remove")));
        QCOMPARE(t.shown.back().text, QStringLiteral("Remove this recurring transaction?"));
        QCOMPARE(core::list_recurring().size(), size_t(2));
        t.files->answer = true;
        press(w->findChild<QWidget*>(QStringLiteral("remove")));
        QCOMPARE(core::list_recurring().size(), size_t(1));
        // Only the selected Hire row went; the remaining row is the Rent one, still with its own
        // id.
        QCOMPARE(core::list_recurring()[0].id, a);
        QCOMPARE(w->list->topLevelItemCount(), 1);
        QCOMPARE(w->list->topLevelItem(0)->text(1), QStringLiteral("Rent"));
    }

    void import_history() {
        OnTransactions t;
        QString path = QDir(book_->dir()).filePath(QStringLiteral("history.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("date,kind,amount,account_code,cash_code,memo\n");
        // The twelve rows of the unknown kind "gift" are file rows 2 to 13, counting the header as
        // row 1. The valid income and expense rows are 14 and 15.
        for (int i = 0; i < 12; ++i) f.write("2026-01-15,gift,500,4010,1000,bad\n");
        // The amount is quoted so its comma stays inside the field.
        f.write("2026-01-15,income,\"500,000\",4010,1000,Maize sales\n");
        f.write("2026-01-16,expense,20000,5300,1000,Fuel\n");
        f.close();

        // No: nothing is asked further.
        t.files->answer = false;
        t.files->file = path;
        press(t.find<QWidget>(QStringLiteral("import")));
        QCOMPARE(t.shown.size(), size_t(1));
        QCOMPARE(t.shown[0].text, QStringLiteral("Import past transactions from a CSV file?\n\nColumns: date, kind "
                                                 "(income/expense), amount, account_code, cash_code, memo.\nAn "
                                                 "example row:\n2026-01-15, income, 500000, 4010, 1000, Maize sales"));
        QVERIFY(t.files->asked.isEmpty());
        // No file chosen: nothing.
        t.files->answer = true;
        // An empty path stands for no choice made. The chooser is asked once, nothing more is
        // shown and nothing posts.
        t.files->file.clear();
        press(t.find<QWidget>(QStringLiteral("import")));
        QCOMPARE(t.files->asked, QStringList{"Import transactions (CSV) | CSV (*.csv)"});
        QCOMPARE(t.shown.size(), size_t(2));
        QCOMPARE(entries(), 0);

        t.files->file = path;
        press(t.find<QWidget>(QStringLiteral("import")));
        QCOMPARE(t.shown.back().kind, QStringLiteral("info"));
        // All twelve "gift" rows are skipped, but the report names rows 2 to 11, ten of them; both
        // good rows post anyway.
        QCOMPARE(t.shown.back().text,
                 QStringLiteral("Imported 2 transaction(s).\nSkipped rows: 2, 3, 4, 5, 6, 7, 8, 9, 10, 11\n"
                                "Rows 2, 3, 4, 5, 6, 7, 8, 9, 10, 11: The row is not a complete, valid transaction."));
        QCOMPARE(entries(), 2);
        QCOMPARE(t.history(), (QStringList{"2026-01-16|Fuel|Expense||20,000", "2026-01-15|Maize sales|Income||500,000"}));

        // Rows in closed books are skipped saying so, apart from the rows that are not valid.
        core::set_books_closed_up_to("2026-01-31", {"admin", "Administrator", "Admin"});
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is rewritten: row 2 falls in the closed period, row 3 has an unknown kind, and
        // row 4 is the only one that posts.
        f.write("date,kind,amount,account_code,cash_code,memo\n"
                "2026-01-20,income,100,4010,1000,Late maize\n"
                "2026-02-02,gift,500,4010,1000,bad\n"
                "2026-02-03,income,700,4010,1000,Beans\n");
        f.close();
        press(t.find<QWidget>(QStringLiteral("import")));
        QCOMPARE(t.shown.back().text,
                 QStringLiteral("Imported 1 transaction(s).\nSkipped rows: 2, 3\n"
                                "Row 2: The books are closed up to 2026-01-31. Choose a later date.\n"
                                "Row 3: The row is not a complete, valid transaction."));
        QCOMPARE(entries(), 3);

        // A file that cannot be read: an error with the engine's text, nothing posted.
        t.files->file = path + QStringLiteral(".missing");
        press(t.find<QWidget>(QStringLiteral("import")));
        QCOMPARE(t.shown.back().kind, QStringLiteral("error"));
        // Only that some error text was shown is checked; its wording comes from the engine.
        QVERIFY(!t.shown.back().text.isEmpty());
        QCOMPARE(entries(), 3);
    }
};

// QTEST_MAIN creates the application object and runs every private slot of the suite.
QTEST_MAIN(TransactionsTest)
#include "transactions_test.moc"
