// Enterprises on the screens: the list kept on the settings screen, the "Enterprise" choice of each dialog
// that records income or costs (the tag read back from the posting lines in the book file), staff shares,
// tagging entries afterwards from the history, and books without enterprises that show no choice at all.
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>

#include "core/core.h"
#include "core/enterprises.h"
#include "core/periods.h"
#include "finance/finance.h"
#include "finance/screens/itemised_dialog.h"
#include "finance/screens/assets_window.h"
#include "finance/screens/journal_viewer.h"
#include "finance/screens/payroll_screen.h"
#include "finance/screens/recurring_window.h"
#include "finance/widgets/enterprise_choice.h"
#include "finance/widgets/history_model.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {

const core::SignedInUser ADMIN{"admin", "Administrator", "Admin"};

struct Signed : TestApp {
    Signed() {
        app.set_prompts(std::make_unique<FakePrompts>(&shown, &texts));
        sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
    }
    void go(const char* screen) { press(app.side->findChild<QWidget*>(QStringLiteral("nav_") + screen)); }
    FormDialog* dialog() const { return window<FormDialog>(); }
    // Presses a button of the screen (or of the open dialog) and returns the dialog on top then.
    FormDialog* open(const char* button, QWidget* in = nullptr) {
        QWidget* root = in ? in : app.content;
        press(root->findChild<QWidget*>(QString::fromLatin1(button)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog();
    }
};

void pick(QComboBox* b, const QString& text) {
    QVERIFY2(b, qPrintable(text));
    const int at = b->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    b->setCurrentIndex(at);
}

QString s(const core::Value& v) {
    return v.is_null() ? QString() : QString::fromStdString(v.str());
}

// Every tagged posting line, "account code=enterprise", in posting order.
QStringList tagged_lines() {
    QStringList out;
    for (const auto& r : core::q("SELECT a.code, e.name FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
                                 "JOIN enterprises e ON e.id = l.enterprise_id ORDER BY l.id"))
        out << s(r[0]) + QLatin1Char('=') + s(r[1]);
    return out;
}

// A dialog that can carry a tag: how it is opened from the screen it lives on, and how it is filled in
// (the enterprise chosen only when one is given).
struct Dialog {
    const char* name;
    const char* screen;
    std::function<FormDialog*(Signed&)> open;
    std::function<void(FormDialog*, const QString& enterprise)> fill;
    QStringList tagged;  // what the book holds after Save with "Maize" chosen, as `stored` reads it
    std::function<QStringList()> stored = tagged_lines;
};

// The enterprise of each row of a table that keeps one for what it posts later, "id=enterprise".
std::function<QStringList()> kept_in(const char* table) {
    return [table] {
        QStringList out;
        for (const auto& r : core::q(std::string("SELECT t.id, e.name FROM ") + table +
                                     " t JOIN enterprises e ON e.id = t.enterprise_id ORDER BY t.id"))
            out << s(r[0]) + QLatin1Char('=') + s(r[1]);
        return out;
    };
}

// Opens the transactions screen's recurring items with a standing salary added just now (after sign-in, so
// it has not posted yet), and its edit dialog.
FormDialog* edit_new_recurring(Signed& t) {
    core::add_recurring("Expense", "Field hand", 150000, core::account_by_code("5100")->id,
                        core::account_by_code("1000")->id, 1);
    press(t.app.content->findChild<QWidget*>(QStringLiteral("recurring")));
    auto* w = t.window<finance::RecurringWindow>();
    if (!w) return nullptr;
    w->list->setCurrentItem(w->list->topLevelItem(0));
    return t.open("edit_recurring", w);
}

// Presses a button of a window of that type over the main window and returns the dialog it opened.
template <class W>
FormDialog* from_window(Signed& t, const char* opener, const char* button) {
    press(t.app.content->findChild<QWidget*>(QString::fromLatin1(opener)));
    W* w = t.window<W>();
    return w ? t.open(button, w) : nullptr;
}

const std::vector<Dialog>& dialogs() {
    static const std::vector<Dialog> all{
        {"money in", "transactions", [](Signed& t) { return t.open("income"); },
         [](FormDialog* d, const QString& e) {
             type(d, "amount", QStringLiteral("250,000"));
             pick(box(d, "category"), QStringLiteral("4010  Produce Sales"));
             if (!e.isEmpty()) pick(box(d, "enterprise"), e);
         },
         {"4010=Maize"}},
        // Only the expense side of the entry carries the tag; the cash side stays untagged.
        {"manual journal entry", "transactions", [](Signed& t) { return t.open("journal"); },
         [](FormDialog* d, const QString& e) {
             type(d, "amount", QStringLiteral("60,000"));
             pick(box(d, "debit"), QStringLiteral("5010  Farm Inputs (seed, fertilizer)"));
             pick(box(d, "credit"), QStringLiteral("1000  Cash on Hand"));
             if (!e.isEmpty()) pick(box(d, "enterprise"), e);
         },
         {"5010=Maize"}},
        {"money out", "transactions", [](Signed& t) { return t.open("expense"); },
         [](FormDialog* d, const QString& e) {
             type(d, "amount", QStringLiteral("80,000"));
             pick(box(d, "category"), QStringLiteral("5010  Farm Inputs (seed, fertilizer)"));
             if (!e.isEmpty()) pick(box(d, "enterprise"), e);
         },
         {"5010=Maize"}},
        {"invoice quick form", "invoices", [](Signed& t) { return t.open("new_invoice"); },
         [](FormDialog* d, const QString& e) {
             pick(box(d, "contact"), QStringLiteral("Mukasa Traders"));
             type(d, "amount", QStringLiteral("100,000"));
             type(d, "vat", QStringLiteral("0"));
             pick(box(d, "account"), QStringLiteral("4010  Produce Sales"));
             if (!e.isEmpty()) pick(box(d, "enterprise"), e);
         },
         {"4010=Maize"}},
        {"itemised bill line", "invoices",
         [](Signed& t) {
             FormDialog* quick = t.open("new_bill");
             if (!quick) return quick;
             pick(box(quick, "contact"), QStringLiteral("Agro Inputs Ltd"));
             return t.open("add_lines", quick);
         },
         [](FormDialog* d, const QString& e) {
             auto* rows = d->findChild<finance::LineRows*>();
             QVERIFY(rows);
             pick(rows->what(0), QStringLiteral("5010  Farm Inputs (seed, fertilizer)"));
             QTest::keyClicks(rows->qty(0), QStringLiteral("2"));
             QTest::keyClicks(rows->price(0), QStringLiteral("30000"));
             if (!e.isEmpty()) pick(rows->enterprise(0), e);
         },
         {"5010=Maize"}},
        {"stock sale", "stock", [](Signed& t) { return t.open("sale"); },
         [](FormDialog* d, const QString& e) {
             type(d, "qty", QStringLiteral("4"));
             if (!e.isEmpty()) pick(box(d, "enterprise"), e);
         },
         {"5000=Maize"}},
        // Depreciation and standing items post later: what is kept now carries the enterprise.
        {"fixed asset", "accounts",
         [](Signed& t) { return from_window<finance::AssetsWindow>(t, "fixed_assets", "add_asset"); },
         [](FormDialog* d, const QString& e) {
             type(d, "name", QStringLiteral("Maize sheller"));
             type(d, "cost", QStringLiteral("3,000,000"));
             if (!e.isEmpty()) pick(box(d, "enterprise"), e);
         },
         {"1=Maize"}, kept_in("assets")},
        {"recurring expense", "transactions",
         [](Signed& t) { return from_window<finance::RecurringWindow>(t, "recurring", "add_expense"); },
         [](FormDialog* d, const QString& e) {
             type(d, "memo", QStringLiteral("Field hand"));
             type(d, "amount", QStringLiteral("150,000"));
             pick(box(d, "category"), QStringLiteral("5100  Salaries & Wages"));
             if (!e.isEmpty()) pick(box(d, "enterprise"), e);
         },
         {"1=Maize"}, kept_in("recurring")},
        {"recurring item edited", "transactions", edit_new_recurring,
         [](FormDialog* d, const QString& e) {
             if (!e.isEmpty()) pick(box(d, "enterprise"), e);
         },
         {"1=Maize"}, kept_in("recurring")},
    };
    return all;
}

}  // namespace

class EnterprisesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;
    std::int64_t maize_ = 0, poultry_ = 0;

    // Two active enterprises and a retired one, which no chooser offers.
    void add_enterprises() {
        maize_ = core::add_enterprise("Maize", "Crop", "acre", ADMIN);
        poultry_ = core::add_enterprise("Poultry", "Livestock", "bird", ADMIN);
        core::Enterprise old{0, "Beans", "Crop", "", 1};
        old.id = core::add_enterprise(old.name, old.kind, old.unit, ADMIN);
        old.active = 0;
        core::update_enterprise(old, ADMIN);
    }

  private slots:
    void init() {
        book_ = std::make_unique<TempBook>();
        core::set_setting("company_name", "Kato Farm");  // no first-run setup over the screen
        core::add_contact("Mukasa Traders", "Customer");
        core::add_contact("Agro Inputs Ltd", "Supplier");
        core::set_stock_value_kept(true, ADMIN);
        core::add_item("Maize grain", "kg", 1000, 1500, 50);
    }
    void cleanup() { book_.reset(); }

    // Added on the settings screen, listed there, then retired through its edit dialog.
    void an_enterprise_added_and_retired_on_the_settings_screen() {
        Signed t;
        t.go("settings");
        FormDialog* d = t.open("add_enterprise");
        QVERIFY(d);
        type(d, "name", QStringLiteral("Dairy herd"));
        pick(box(d, "kind"), QStringLiteral("Livestock"));
        type(d, "unit", QStringLiteral("cow"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(core::q("SELECT name || '|' || kind || '|' || unit || '|' || active FROM enterprises").at(0)[0].str(),
                 std::string("Dairy herd|Livestock|cow|1"));
        auto* list = t.find<finance::ListView>(QStringLiteral("enterprise_list"));
        QCOMPARE(rows(list), QStringList{QStringLiteral("Dairy herd|Livestock|cow|Active")});

        list->setCurrentItem(list->topLevelItem(0));
        d = t.open("edit_enterprise");
        QVERIFY(d);
        QCOMPARE(typed(d, "name"), QStringLiteral("Dairy herd"));
        auto* active = qobject_cast<QCheckBox*>(d->input(QStringLiteral("active")));
        QVERIFY(active);
        active->setChecked(false);
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(core::q("SELECT active FROM enterprises").at(0)[0].i64(), 0);
        QCOMPARE(rows(list), QStringList{QStringLiteral("Dairy herd|Livestock|cow|Retired")});
        QVERIFY(!core::have_enterprises());
    }

    // Each dialog offers "Whole farm" and the active enterprises; the one chosen is on the income or
    // expense line of what it posts, and only there.
    void each_dialog_tags_the_posting_lines_data() {
        QTest::addColumn<int>("at");
        for (std::size_t i = 0; i < dialogs().size(); ++i) QTest::newRow(dialogs()[i].name) << static_cast<int>(i);
    }
    void each_dialog_tags_the_posting_lines() {
        QFETCH(int, at);
        const Dialog& c = dialogs()[static_cast<std::size_t>(at)];
        add_enterprises();
        Signed t;
        t.go(c.screen);
        FormDialog* d = c.open(t);
        QVERIFY(d);
        auto* chooser = d->findChild<QComboBox*>(finance::ENTERPRISE_KEY);
        QVERIFY(chooser);
        QStringList offered;
        for (int i = 0; i < chooser->count(); ++i) offered << chooser->itemText(i);
        QCOMPARE(offered, (QStringList{"Whole farm", "Maize", "Poultry"}));
        c.fill(d, QStringLiteral("Maize"));
        save(d);
        QVERIFY2(!t.dialog(), qPrintable(t.dialog() ? t.dialog()->error_line()->text() : QString()));
        QCOMPARE(c.stored(), c.tagged);
    }

    // A book without enterprises: no dialog has the choice, the history no "Enterprise…" and the staff
    // editor no shares; what is saved is untagged.
    void a_book_without_enterprises_shows_no_chooser_data() { each_dialog_tags_the_posting_lines_data(); }
    void a_book_without_enterprises_shows_no_chooser() {
        QFETCH(int, at);
        const Dialog& c = dialogs()[static_cast<std::size_t>(at)];
        Signed t;
        t.go(c.screen);
        FormDialog* d = c.open(t);
        QVERIFY(d);
        QVERIFY(!d->findChild<QComboBox*>(finance::ENTERPRISE_KEY));
        c.fill(d, QString());
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(c.stored(), QStringList());
        t.go("transactions");
        QVERIFY(!t.find<QWidget>(QStringLiteral("tag_enterprise")));
        t.go("payroll");
        d = t.open("add_staff");
        QVERIFY(d);
        QVERIFY(!d->findChild<finance::EnterpriseShares*>());
    }

    // A standing salary moved to an enterprise in its edit dialog: the change is audited and what posts
    // from then on carries it. One of a retired enterprise keeps it through an edit of something else.
    void an_edited_recurring_item_posts_for_its_enterprise() {
        add_enterprises();
        Signed t;
        t.go("transactions");
        FormDialog* d = edit_new_recurring(t);
        QVERIFY(d);
        QCOMPARE(box(d, "enterprise")->currentText(), QStringLiteral("Whole farm"));
        pick(box(d, "enterprise"), QStringLiteral("Maize"));
        save(d);
        QVERIFY2(!t.dialog(), qPrintable(t.dialog() ? t.dialog()->error_line()->text() : QString()));
        const auto audit = core::q1("SELECT action || ' | ' || details FROM audit_log ORDER BY id DESC LIMIT 1");
        QCOMPARE((*audit)[0].str(),
                 std::string("Changed recurring transaction | Recurring 1: enterprise Whole farm \u2192 Maize"));
        QCOMPARE(core::apply_recurring("admin"), 1);
        QCOMPARE(tagged_lines(), QStringList{QStringLiteral("5100=Maize")});

        const std::int64_t beans = (*core::q1("SELECT id FROM enterprises WHERE name = 'Beans'"))[0].i64();
        core::ex("UPDATE recurring SET enterprise_id = ?", {beans});
        auto* w = t.window<finance::RecurringWindow>();
        QVERIFY(w);
        w->list->setCurrentItem(w->list->topLevelItem(0));
        d = t.open("edit_recurring", w);
        QVERIFY(d);
        QCOMPARE(box(d, "enterprise")->currentText(), QStringLiteral("Beans"));
        type(d, "amount", QStringLiteral("175,000"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(kept_in("recurring")(), QStringList{QStringLiteral("1=Beans")});
        QCOMPARE(core::list_recurring().at(0).amount, 175000.0);
    }

    // The journal viewer names each income and expense line's enterprise ("Whole farm" untagged) in books
    // with enterprises, or when the entry carries a retired one's tag; without, it is as it always was.
    void the_journal_viewer_shows_enterprises_data() {
        QTest::addColumn<QString>("enterprises");
        QTest::addColumn<QStringList>("lines");
        const QStringList plain{"5010 Farm Inputs (seed, fertilizer)|50,000|", "5300 Transport & Fuel|20,000|",
                                "1000 Cash on Hand||70,000"};
        const QStringList tagged{"5010 Farm Inputs (seed, fertilizer)|Maize|50,000|",
                                 "5300 Transport & Fuel|Whole farm|20,000|", "1000 Cash on Hand|||70,000"};
        QTest::newRow("none") << QString() << plain;
        QTest::newRow("active") << QStringLiteral("active") << tagged;
        QTest::newRow("only retired ones") << QStringLiteral("retired") << tagged;
    }
    void the_journal_viewer_shows_enterprises() {
        QFETCH(QString, enterprises);
        QFETCH(QStringList, lines);
        std::optional<std::int64_t> maize;
        if (!enterprises.isEmpty()) {
            add_enterprises();
            maize = maize_;
        }
        const std::int64_t entry = core::post_journal("2026-03-10", "Seed and fuel",
                           {{core::account_by_code("5010")->id, 50000.0, {}, "", maize},
                            {core::account_by_code("5300")->id, 20000.0, {}, ""},
                            {core::account_by_code("1000")->id, {}, 70000.0, ""}});
        if (enterprises == QLatin1String("retired"))
            for (core::Enterprise e : core::enterprises()) {
                e.active = 0;
                core::update_enterprise(e, ADMIN);
            }
        Signed t;
        t.go("transactions");
        auto* history = t.find<finance::HistoryView>(QStringLiteral("txns"));
        QVERIFY(history);
        for (int row = 0; row < history->history()->rowCount(); ++row)
            if (history->history()->id_at(row) == entry) history->setCurrentIndex(history->model()->index(row, 0));
        QTest::keyClick(history, Qt::Key_Return);
        auto* v = t.window<finance::JournalViewer>();
        QVERIFY(v);
        QCOMPARE(rows(v->lines), lines);
        QStringList heads;
        for (int c = 0; c < v->lines->columnCount(); ++c) heads << v->lines->headerItem()->text(c);
        QCOMPARE(heads.contains(QStringLiteral("Enterprise")), !enterprises.isEmpty());
        QCOMPARE(v->width(), enterprises.isEmpty() ? 520 : 640);
    }

    // Shares of 60 and 40 typed in the staff editor are stored, and the payroll run's salary expense is
    // split by them, the parts adding up to the whole.
    void staff_shares_split_the_payroll() {
        add_enterprises();
        Signed t;
        t.go("payroll");
        FormDialog* d = t.open("add_staff");
        QVERIFY(d);
        type(d, "name", QStringLiteral("Okello James"));
        type(d, "gross", QStringLiteral("1,000,001"));
        auto* shares = d->findChild<finance::EnterpriseShares*>();
        QVERIFY(shares);
        QTest::keyClicks(shares->entry(QStringLiteral("Maize")), QStringLiteral("60"));
        QTest::keyClicks(shares->entry(QStringLiteral("Poultry")), QStringLiteral("40"));
        save(d);
        QVERIFY2(!t.dialog(), qPrintable(t.dialog() ? t.dialog()->error_line()->text() : QString()));
        QStringList stored;
        for (const auto& r : core::q("SELECT e.name, s.share FROM employee_enterprises s JOIN enterprises e ON "
                                     "e.id = s.enterprise_id ORDER BY e.name"))
            stored << QStringLiteral("%1 %2").arg(s(r[0])).arg(r[1].num());
        QCOMPARE(stored, (QStringList{"Maize 60", "Poultry 40"}));

        core::run_payroll("2026-03", "admin");
        QStringList salary;
        for (const auto& r : core::q("SELECT a.code || ' ' || COALESCE(e.name, 'Whole farm'), l.debit FROM journal_lines l "
                                     "JOIN accounts a ON a.id = l.account_id AND a.type = 'Expense' "
                                     "LEFT JOIN enterprises e ON e.id = l.enterprise_id ORDER BY l.id"))
            salary << QStringLiteral("%1 %2").arg(s(r[0]), QString::number(r[1].num(), 'f', 2));
        // The pay and the employer's NSSF: 1,100,001.10 shared 60/40.
        QCOMPARE(salary, (QStringList{"5100 Maize 660000.66", "5100 Poultry 440000.44"}));
    }

    // Two entries selected in the history are tagged at once; in a closed period the refusal is shown in
    // the dialog and nothing changes.
    void two_entries_tagged_from_the_history() {
        add_enterprises();
        const auto cash = core::account_by_code("1000")->id;
        const std::int64_t seed =
            core::record_expense("2026-03-02", 50000, core::account_by_code("5010")->id, cash, "Seed");
        const std::int64_t fuel =
            core::record_expense("2026-03-03", 20000, core::account_by_code("5300")->id, cash, "Fuel");
        const std::int64_t old =
            core::record_expense("2026-01-20", 10000, core::account_by_code("5300")->id, cash, "Old fuel");
        Signed t;
        t.go("transactions");
        auto* history = t.find<finance::HistoryView>(QStringLiteral("txns"));
        QVERIFY(history);
        // Selects the history's rows of those entries, as Ctrl+click does.
        auto select = [history](std::initializer_list<std::int64_t> ids) {
            history->selectionModel()->clearSelection();
            for (int row = 0; row < history->history()->rowCount(); ++row)
                if (std::find(ids.begin(), ids.end(), history->history()->id_at(row)) != ids.end())
                    history->selectionModel()->select(history->model()->index(row, 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        select({seed, fuel});
        FormDialog* d = t.open("tag_enterprise");
        QVERIFY(d);
        pick(box(d, "enterprise"), QStringLiteral("Poultry"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(tagged_lines(), (QStringList{"5010=Poultry", "5300=Poultry"}));

        core::set_books_closed_up_to("2026-02-28", ADMIN);
        select({old});
        d = t.open("tag_enterprise");
        QVERIFY(d);
        pick(box(d, "enterprise"), QStringLiteral("Maize"));
        save(d);
        QVERIFY(t.dialog());
        QVERIFY2(d->error_line()->text().startsWith(QLatin1String("The books are closed up to 2026-02-28.")),
                 qPrintable(d->error_line()->text()));
        QCOMPARE(tagged_lines(), (QStringList{"5010=Poultry", "5300=Poultry"}));
    }
};

QTEST_MAIN(EnterprisesTest)
#include "enterprises_test.moc"
