// The items and stock screen: the list with its low-stock flags and total, adding an item, the three
// stock movement dialogs and the production report, on a real book file.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {

// The admin password the book is made with, taken from the build's default, so OnStock can sign in
// without arguments.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// A user signed in on the stock screen.
struct OnStock : TestApp {
    // Fake prompts are installed before sign-in, so any message the app shows is recorded in shown
    // and texts, where said() reads it. Pressing the side bar's stock entry then puts every test
    // on the stock screen.
    explicit OnStock(const QString& username = QStringLiteral("admin"), const QString& password = ADMIN_PW) {
        app.set_prompts(std::make_unique<FakePrompts>(&shown, &texts));
        sign_in(username, password);
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_stock")));
    }
    // Looked up afresh on each call rather than kept, so it always gives the stock screen that the
    // content area holds at that moment.
    finance::StockScreen* screen() const { return app.content->findChild<finance::StockScreen*>(); }
    // Null when the signed-in role has no such button; the viewer test relies on that.
    QWidget* button(const char* name) const { return app.content->findChild<QWidget*>(QLatin1String(name)); }
    // Null once a save has closed the dialog. Tests compare it with the dialog they opened: the
    // same pointer means the save was refused, null means it was accepted.
    FormDialog* dialog() const { return window<FormDialog>(); }
    // Presses a button of the screen and returns the dialog it opened, or null.
    FormDialog* open(const char* name) {
        // press() fails the test if the button is missing. The result is null when the app shows a
        // message instead of a dialog, as with "Add an item first.".
        press(button(name));
        return dialog();
    }
    QStringList rows() const {
        // Each row is one string with cells joined by '|': name, unit, in stock, cost, value and
        // flag. An item with no flag ends in '|', e.g. "Maize|kg|12.5|1,250.50|15,631.25|".
        return qtsupport::rows(screen()->_stock_tv);
    }
    // The full label text, prefix and currency included.
    QString total() const { return app.content->findChild<QLabel*>(QStringLiteral("total"))->text(); }
};

QComboBox* item_box(FormDialog* d) {
    return qobject_cast<QComboBox*>(d->input(QStringLiteral("item")));
}

// The item chooser's texts in the order it lists them.
QStringList choices(FormDialog* d) {
    QStringList out;
    auto* box = item_box(d);
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Reads the first column of the first row as an integer. It is meant for COUNT(*) queries, which
// always return one row.
std::int64_t count(const char* sql) {
    return (*core::q1(sql))[0].i64();
}

// An item's quantity and average cost as the book holds them, "qty@cost".
QString held(std::int64_t id) {
    // 'g' with 12 digits prints no thousands commas and drops trailing zeros, so an average of
    // 1750 reads "1750" and 1722.2222 reads in full.
    auto r = *core::q1("SELECT qty, cost_price FROM items WHERE id = ?", {id});
    return QStringLiteral("%1@%2").arg(r[0].num()).arg(r[1].num(), 0, 'g', 12);
}

// Every movement in the book, oldest first, "item_id kind qty cost date note".
QStringList moves() {
    QStringList out;
    // ORDER BY id gives the order of recording. Quantities print with the default format and costs
    // with 12 significant digits, so expected strings can be written as plain numbers.
    for (const auto& r : core::q("SELECT item_id, kind, qty, unit_cost, move_date, note FROM stock_moves ORDER BY id"))
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(r[0].i64())
                   .arg(QString::fromStdString(r[1].str()))
                   .arg(r[2].num())
                   .arg(r[3].num(), 0, 'g', 12)
                   .arg(QString::fromStdString(r[4].str()), QString::fromStdString(r[5].str()));
    return out;
}

// The rows of a production batch's form, "used" or "made".
finance::BatchRows* rows_of(FormDialog* d, const char* side) {
    // The two sides of the batch form are found by object name, "used" or "made".
    return d->findChild<finance::BatchRows*>(QLatin1String(side));
}

// Types one row of a batch: the item by its text, the quantity and (for what was made) the share.
void fill(finance::BatchRows* rows, int row, const QString& item, const QString& qty, const QString& share = {}) {
    while (rows->count() <= row) press(rows->findChild<QWidget*>(rows->objectName() + QStringLiteral("_add")));
    // Adds rows through the side's own "<side>_add" button until the index exists, e.g. asking for
    // row 2 on a two-row "made" side presses "made_add" once.
    rows->item(row)->setCurrentText(item);
    // Guards that the row now shows the named item before its quantity is typed.
    QCOMPARE(rows->item(row)->currentText(), item);
    rows->qty(row)->setText(qty);
    // Only rows that have a share field take the share; an empty share leaves that field blank.
    if (rows->share(row)) rows->share(row)->setText(share);
}

// Milling's three items: 6,000 kg of grain at 1,000, no flour or bran yet.
struct Mill {
    // The grain is worth 6,000 × 1,000 = 6,000,000, the cost a full batch shares among its
    // outputs.
    std::int64_t maize = core::add_item("Maize grain", "kg", 1000, 0, 6000, 0);
    std::int64_t flour = core::add_item("Maize flour", "kg", 0, 0, 0, 0);
    std::int64_t bran = core::add_item("Bran", "kg", 0, 0, 0, 0);
};

}  // namespace

class StockTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // A fresh TempBook for every test function, so no items or moves carry over from one test to
    // the next.
    void init() {
        book_ = std::make_unique<TempBook>();
        core::set_setting("company_name", "Kato Farm");
    }
    // Destroying the book restores the environment and drops any server database before the next
    // init().
    void cleanup() { book_.reset(); }

    void large_quantities_show_with_thousands_commas() {
        // 1,250,000 kg at a cost of 2 is worth 2,500,000. Quantity and value both show grouped
        // thousands, and the whole-number cost shows without decimals.
        core::add_item("Flour", "kg", 2, 0, 1250000, 0);
        OnStock t;
        QCOMPARE(t.rows(), QStringList{"Flour|kg|1,250,000|2|2,500,000|"});
    }

    void lists_active_items_in_name_order_with_flags_and_the_total() {
        // By the rows below, the arguments read as name, unit, cost, price, quantity and alert
        // level.
        core::add_item("Maize", "kg", 1250.5, 1500, 12.5, 0);
        core::add_item("Beans", "bag", 90000, 120000, 300.0, 20);
        core::add_item("Fertiliser", "bag", 0, 0, 5, 5);  // at its alert level
        core::add_item("Seed", "kg", 3000, 0, 2, 10);     // below it
        // This item is retired at once, so it must not appear in the rows or count toward the
        // total.
        auto gone = core::add_item("Old stock", "kg", 10, 0, 1, 0);
        core::ex("UPDATE items SET active = 0 WHERE id = ?", {gone});

        OnStock t;
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("stock"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("📦  Items & Stock"));
        // Values are quantity × cost: Beans 300 × 90,000 = 27,000,000, Maize 12.5 × 1,250.5 =
        // 15,631.25, Seed 2 × 3,000 = 6,000, and Fertiliser 0. A flag shows when the quantity is
        // at or below the alert level.
        QCOMPARE(t.rows(), (QStringList{
                               "Beans|bag|300|90,000|27,000,000|",
                               "Fertiliser|bag|5|0|0|🔴 low",
                               "Maize|kg|12.5|1,250.50|15,631.25|",
                               "Seed|kg|2|3,000|6,000|🔴 low",
                           }));
        // 27,000,000 + 15,631.25 + 6,000 + 0 = 27,021,631.25.
        QCOMPARE(t.total(), QStringLiteral("Total stock value:  UGX 27,021,631.25"));
        auto* list = t.screen()->_stock_tv;
        QCOMPARE(list->headerItem()->text(2), QStringLiteral("In stock"));
        // The flag column has no heading.
        QVERIFY(list->headerItem()->text(5).isEmpty());
    }

    void no_items_no_rows_and_a_zero_total() {
        OnStock t;
        QCOMPARE(t.rows(), QStringList());
        QCOMPARE(t.total(), QStringLiteral("Total stock value:  UGX 0"));
    }

    // The same refusal is checked for each of the three buttons that open a movement dialog on a
    // single item.
    void a_movement_with_no_items_asks_for_an_item_first_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("purchase") << "purchase";
        QTest::newRow("production") << "production";
        QTest::newRow("sale") << "sale";
    }
    void a_movement_with_no_items_asks_for_an_item_first() {
        QFETCH(QString, button);
        // An item that is no longer active does not count.
        auto gone = core::add_item("Old stock", "kg", 10, 0, 1, 0);
        core::ex("UPDATE items SET active = 0 WHERE id = ?", {gone});
        OnStock t;
        // No dialog opens; the message below is shown instead.
        QVERIFY(!t.open(button.toLatin1().constData()));
        QCOMPARE(t.said(), QStringList{"info: Add an item first."});
    }

    void adding_an_item_stores_it_with_its_opening_stock() {
        OnStock t;
        // The add dialog opens with a default unit and zeros in every number field.
        FormDialog* d = t.open("add_item");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Add item"));
        QCOMPARE(typed(d, "unit"), QStringLiteral("kg"));
        for (const char* key : {"cost", "price", "qty", "alert"}) QCOMPARE(typed(d, key), QStringLiteral("0"));

        // Refused: everything typed stays, nothing is stored.
        type(d, "name", QStringLiteral("   "));
        type(d, "unit", QStringLiteral("bag"));
        type(d, "cost", QStringLiteral("85,000"));
        // A name of spaces only counts as empty.
        save(d);
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter a name."));
        QCOMPARE(typed(d, "unit"), QStringLiteral("bag"));
        QCOMPARE(typed(d, "cost"), QStringLiteral("85,000"));
        QCOMPARE(count("SELECT COUNT(*) FROM items"), 0);

        // Leading and trailing spaces are trimmed before storing, as the stored name below shows.
        type(d, "name", QStringLiteral(" Groundnuts "));
        type(d, "price", QStringLiteral("110000"));
        type(d, "qty", QStringLiteral("40"));
        type(d, "alert", QStringLiteral("40"));
        save(d);
        QVERIFY(!t.dialog());
        auto r = *core::q1("SELECT id, name, unit, cost_price, selling_price, qty, reorder_level FROM items");
        QCOMPARE(QString::fromStdString(r[1].str()), QStringLiteral("Groundnuts"));
        QCOMPARE(QString::fromStdString(r[2].str()), QStringLiteral("bag"));
        // "85,000", typed with a comma, is stored as 85000.
        QCOMPARE(r[3].num(), 85000.0);
        QCOMPARE(r[4].num(), 110000.0);
        QCOMPARE(r[5].num(), 40.0);
        QCOMPARE(r[6].num(), 40.0);
        // The opening quantity is recorded as a Purchase move at the item's cost and dated today
        // by the pinned clock.
        QCOMPARE(moves(), QStringList{QStringLiteral("%1 Purchase 40 85000 2026-03-15 Opening stock").arg(r[0].i64())});
        // The screen is drawn anew: the new item, at its alert level.
        QCOMPARE(t.rows(), QStringList{"Groundnuts|bag|40|85,000|3,400,000|🔴 low"});
    }

    // after is the item's "qty@cost" in the book once the save is done, and row is the screen row
    // that follows. An error of "*" means the error text is only checked for being non-empty.
    void movement_dialogs_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");  // empty: the dialog has no cost field
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("after");  // qty@cost in the book
        QTest::addColumn<QString>("row");

        // Maize starts with 10 kg at 1,000.
        QTest::newRow("purchase moves the average cost")
            << "purchase" << "Purchase / stock in" << "30" << "2,000" << "" << "40@1750"
            << "Maize|kg|40|1,750|70,000|";
        // A zero-cost purchase leaves the average at 1,000 rather than 10,000 / 12.5 = 800.
        QTest::newRow("purchase at no cost keeps the average")
            << "purchase" << "Purchase / stock in" << "2.5" << "0" << "" << "12.5@1000" << "Maize|kg|12.5|1,000|12,500|";
        // Production has no cost field, so 10 + 290 = 300 kg stays at 1,000.
        QTest::newRow("production adds")
            << "production" << "Record production" << "290" << "" << "" << "300@1000" << "Maize|kg|300|1,000|300,000|";
        // 10 − 7 = 3, which equals the alert level of 3, so the row is flagged.
        QTest::newRow("sale takes away, down to the alert level")
            << "sale" << "Sale / stock out" << "7" << "" << "" << "3@1000" << "Maize|kg|3|1,000|3,000|🔴 low";
        QTest::newRow("sale of everything") << "sale" << "Sale / stock out" << "10" << "" << "" << "0@1000"
                                            << "Maize|kg|0|1,000|0|🔴 low";
        // 10.5 kg exceeds the 10 on hand, so the save is refused and the quantity stays 10.
        QTest::newRow("sale above the stock")
            << "sale" << "Sale / stock out" << "10.5" << "" << "Only 10 kg in stock." << "10@1000" << "";
        QTest::newRow("no quantity") << "purchase" << "Purchase / stock in" << "" << "500" << "Enter a quantity."
                                     << "10@1000" << "";
        QTest::newRow("a negative quantity")
            << "production" << "Record production" << "-5" << "" << "Enter a quantity." << "10@1000" << "";
        // 30/02/2026 is neither a real date nor in the yyyy-mm-dd form the dialog starts with.
        QTest::newRow("a date that is not one")
            << "sale" << "Sale / stock out" << "1" << "" << "*" << "10@1000" << "";
    }
    void movement_dialogs() {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(QString, error);
        QFETCH(QString, after);
        QFETCH(QString, row);
        // Every row starts from 10 kg at 1,000, with price 1,200 and alert level 3.
        auto maize = core::add_item("Maize", "kg", 1000, 1200, 10, 3);
        OnStock t;
        FormDialog* d = t.open(button.toLatin1().constData());
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), title);
        QCOMPARE(choices(d), QStringList{"Maize"});
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-15"));
        // Only the purchase dialog has a cost field.
        QCOMPARE(d->input(QStringLiteral("cost")) != nullptr, !cost.isEmpty());
        type(d, "qty", qty);
        if (!cost.isEmpty()) type(d, "cost", cost);
        type(d, "note", QStringLiteral("Lorry 3"));
        const bool bad_date = error == QLatin1String("*");
        if (bad_date) type(d, "date", QStringLiteral("30/02/2026"));
        save(d);
        // Checked before branching, so refused rows also prove the stock was left as it was.
        QCOMPARE(held(maize), after);
        if (error.isEmpty()) {
            QVERIFY(!t.dialog());
            QCOMPARE(t.rows(), QStringList{row});
            const QString kind = button == QLatin1String("purchase")     ? QStringLiteral("Purchase")
                                 : button == QLatin1String("production") ? QStringLiteral("Production")
                                                                         : QStringLiteral("Sale");
            // Moves without a cost field record 0 as their cost. parse_amount turns "2,000" into
            // 2000, so the expected string matches the way moves() prints.
            QCOMPARE(moves().last(), QStringLiteral("%1 %2 %3 %4 2026-03-15 Lorry 3")
                                         .arg(maize)
                                         .arg(kind)
                                         .arg(core::parse_amount(qty.toStdString()).value())
                                         .arg(cost.isEmpty() ? 0.0 : core::parse_amount(cost.toStdString()).value()));
            return;
        }
        // Refused: the dialog stays with the reason and everything as typed; nothing is stored.
        QCOMPARE(t.dialog(), d);
        if (bad_date)
            QVERIFY(!d->error_line()->text().isEmpty());
        else
            QCOMPARE(d->error_line()->text(), error);
        QCOMPARE(typed(d, "qty"), qty);
        QCOMPARE(typed(d, "note"), QStringLiteral("Lorry 3"));
        // The only move is the opening stock that add_item recorded.
        QCOMPARE(moves().size(), 1);  // the opening stock only
    }

    void with_stock_value_kept_a_purchase_says_what_paid_for_it() {
        auto maize = core::add_item("Maize", "kg", 1000, 1200, 10, 3);
        // Turning this on makes stock purchases post to the accounts.
        core::set_stock_value_kept(true, core::SignedInUser{"admin", "Administrator", "Admin"});
        OnStock t;
        // Kept in quantities only, the sale asks nothing of money.
        FormDialog* d = t.open("sale");
        QVERIFY(d);
        // Sales do not ask where money came from, even with stock value kept.
        QVERIFY(!d->input(QStringLiteral("paid_from")));
        d->cancel();

        const struct {
            const char* account;
            const char* qty;
            const char* cost;
            double amount;
        } cases[] = {{"1020  Mobile Money", "30", "2,000", 60000}, {"2000  Accounts Payable", "5", "1,500", 7500}};
        for (const auto& c : cases) {
            d = t.open("purchase");
            QVERIFY(d);
            QCOMPARE(qtsupport::choices(d, "paid_from"),
                     (QStringList{"1000  Cash on Hand", "1010  Bank Account", "1020  Mobile Money",
                                  "2000  Accounts Payable"}));
            type(d, "qty", QString::fromLatin1(c.qty));
            type(d, "cost", QString::fromLatin1(c.cost));
            box(d, "paid_from")->setCurrentText(QString::fromLatin1(c.account));
            save(d);
            QVERIFY2(!t.dialog(), c.account);
            // The lines of the most recent journal entry, in line order.
            auto lines = core::q(
                "SELECT a.code, l.debit, l.credit, j.source FROM journal_lines l JOIN accounts a ON a.id = "
                "l.account_id JOIN journal j ON j.id = l.journal_id WHERE j.id = (SELECT max(id) FROM journal) "
                "ORDER BY l.id");
            QCOMPARE(lines.size(), std::size_t(2));
            // Inventory account 1200 is debited with the amount, and the chosen account, whose
            // code is the label's first four characters, is credited with the same amount.
            QCOMPARE(lines[0][0].str(), std::string("1200"));
            QCOMPARE(lines[0][1].num(), c.amount);
            QCOMPARE(lines[1][0].str(), std::string(c.account).substr(0, 4));
            QCOMPARE(lines[1][2].num(), c.amount);
            QCOMPARE(lines[0][3].str(), std::string("Stock"));
        }
        // Inventory is what the screen shows: 10 at 1,000, 30 at 2,000 and 5 at 1,500.
        QCOMPARE(held(maize), QStringLiteral("45@1722.2222"));
        // The 1200 balance equals the whole stock value, the opening 10,000 included, not just the
        // 67,500 of the two purchases.
        QCOMPARE(core::account_balance(core::account_by_code("1200")->id), 77500.0);
        QCOMPARE(core::stock_valuation().total, 77500.0);
    }

    void items_of_the_same_name_are_told_apart_and_moved_each_on_its_own() {
        auto a = core::add_item("Maize", "kg", 1000, 0, 50, 0);
        auto b = core::add_item("Maize", "bag", 90000, 0, 4, 0);
        // The first and third items share name, unit and quantity, so the chooser labels must tell
        // them apart by something more.
        auto c = core::add_item("Maize", "kg", 0, 0, 50, 0);  // same unit and quantity as the first
        core::add_item("Beans", "kg", 0, 0, 1, 0);
        OnStock t;
        FormDialog* d = t.open("sale");
        QVERIFY(d);
        const QStringList shown = choices(d);
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.first(), QStringLiteral("Beans"));
        // Four distinct labels for four items; one is told apart by its quantity and unit.
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), 4);
        for (const QString& s : shown.mid(1)) QVERIFY(s.startsWith(QStringLiteral("Maize")));
        QVERIFY(shown.contains(QStringLiteral("Maize (4 bag on hand)")));
        d->close();

        // Each one, chosen, is the one that moves.
        const std::pair<std::int64_t, double> picks[] = {{b, 1}, {c, 2}, {a, 3}};
        for (const auto& [id, qty] : picks) {
            d = t.open("sale");
            QVERIFY(d);
            auto* box = item_box(d);
            // The index is found by the item's position in core::items(), which relies on the
            // chooser listing items in that same order. at stays −1 if the id is not found.
            const auto all = core::items();
            int at = -1;
            for (int i = 0; i < static_cast<int>(all.size()); ++i)
                if (all[static_cast<size_t>(i)].id == id) at = i;
            box->setCurrentIndex(at);
            type(d, "qty", QString::number(qty));
            save(d);
            QVERIFY(!t.dialog());
            // Only the first three fields, id, kind and quantity, are compared.
            QCOMPARE(moves().last().section(QLatin1Char(' '), 0, 2), QStringLiteral("%1 Sale %2").arg(id).arg(qty));
        }
        // Each item lost only its own sale: 50 − 3, 4 − 1 and 50 − 2. Sales leave the costs as
        // they were.
        QCOMPARE(held(a), QStringLiteral("47@1000"));
        QCOMPARE(held(b), QStringLiteral("3@90000"));
        QCOMPARE(held(c), QStringLiteral("48@0"));
    }

    void production_report_of_the_financial_year() {
        auto maize = core::add_item("Maize", "kg", 0, 0, 0, 0);
        auto flour = core::add_item("Flour", "kg", 0, 0, 0, 0);
        core::record_stock_move(maize, "Production", 100, 0.0, "", "2025-12-31");  // the year before
        core::record_stock_move(maize, "Production", 12.5, 0.0, "", "2026-01-01");
        core::record_stock_move(maize, "Production", 300, 0.0, "", "2026-03-15");
        core::record_stock_move(flour, "Production", 40, 0.0, "", "2026-02-01");
        core::record_stock_move(flour, "Production", 5, 0.0, "", "2026-03-16");  // after today
        OnStock t;
        press(t.button("production_report"));
        // The default year runs from 2026-01-01 to today. Maize is 12.5 + 300 = 312.5 over 2
        // moves. The 100 from the year before and the flour dated after today are left out.
        QCOMPARE(t.said(), QStringList{"info: Production · 2026-01-01 to 2026-03-15\n\n"
                                       "  Maize — 312.5 produced (2 batches)\n"
                                       "  Flour — 40 produced (1 batches)"});

        // A financial year set to start in July.
        core::set_setting("fy_start", "2025-07-01");
        // With the year starting 2025-07-01 the 100 is counted too: 412.5 over 3.
        press(t.button("production_report"));
        QCOMPARE(t.said(), QStringList{"info: Production · 2025-07-01 to 2026-03-15\n\n"
                                       "  Maize — 412.5 produced (3 batches)\n"
                                       "  Flour — 40 produced (1 batches)"});
    }

    void production_report_with_none() {
        core::add_item("Maize", "kg", 0, 0, 10, 0);
        OnStock t;
        press(t.button("production_report"));
        // The period heading is still shown when there is no production.
        QCOMPARE(t.said(), QStringList{"info: Production · 2026-01-01 to 2026-03-15\n\nNo production recorded yet."});
    }

    void editing_and_retiring_an_item() {
        auto beans = core::add_item("Beans", "kg", 2500, 0, 0, 10);
        auto maize = core::add_item("Maize", "kg", 1000, 0, 40, 5);
        OnStock t;
        // Rows are sorted by name, so index 1 is Maize.
        t.screen()->_stock_tv->setCurrentItem(t.screen()->_stock_tv->topLevelItem(1));
        FormDialog* d = t.open("edit_item");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit item"));
        // The dialog opens on the item selected in the list.
        QCOMPARE(item_box(d)->currentText(), QStringLiteral("Maize"));
        QCOMPARE(typed(d, "name"), QStringLiteral("Maize"));
        QCOMPARE(typed(d, "alert"), QStringLiteral("5"));
        // Another item brings its own values in.
        item_box(d)->setCurrentIndex(0);
        // Choosing another item reloads the fields with that item's stored values.
        QCOMPARE(typed(d, "name"), QStringLiteral("Beans"));
        QCOMPARE(typed(d, "alert"), QStringLiteral("10"));
        type(d, "name", QStringLiteral("Beans (nambale)"));
        type(d, "unit", QStringLiteral("bag"));
        type(d, "alert", QStringLiteral("2"));
        qobject_cast<QCheckBox*>(d->input(QStringLiteral("active")))->setChecked(false);
        save(d);
        QVERIFY(!t.dialog());
        auto stored = *core::q1("SELECT name, unit, reorder_level, active, qty FROM items WHERE id = ?", {beans});
        QCOMPARE(stored["name"].str(), std::string("Beans (nambale)"));
        QCOMPARE(stored["unit"].str(), std::string("bag"));
        QCOMPARE(stored["reorder_level"].num(), 2.0);
        QCOMPARE(stored["active"].i64(), 0);
        // The retired Beans leave the list.
        QCOMPARE(t.rows(), QStringList{"Maize|kg|40|1,000|40,000|"});

        // Gone from the movements' choosers; an item still in stock is not retired.
        d = t.open("sale");
        QCOMPARE(choices(d), QStringList{"Maize"});
        d->cancel();
        d = t.open("edit_item");
        // The edit chooser still lists the retired item, marked "(inactive)", and Maize sits at
        // index 1.
        QCOMPARE(item_box(d)->currentText(), QStringLiteral("Beans (nambale) (inactive)"));
        item_box(d)->setCurrentIndex(1);
        qobject_cast<QCheckBox*>(d->input(QStringLiteral("active")))->setChecked(false);
        save(d);
        // Maize still has 40 kg, so retiring it is refused.
        QCOMPARE(d->error_line()->text(),
                 QStringLiteral("Maize still has 40 kg in stock; sell or adjust it to 0 before retiring it."));
        QCOMPARE((*core::q1("SELECT active FROM items WHERE id = ?", {maize}))[0].i64(), 1);
    }

    void a_production_batch_data() {
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("flour_share");
        QTest::addColumn<QString>("bran_share");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("flour");  // qty@cost in the book afterwards
        QTest::addColumn<QString>("bran");

        // 6,000,000 shared by quantity over 4,500 + 1,200 = 5,700 kg is 1,052.6316 per kg for both
        // outputs.
        QTest::newRow("cost shared by quantity")
            << "6,000" << "" << "" << "" << "4500@1052.6316" << "1200@1052.6316";
        // Flour gets 80 %, 4,800,000 / 4,500 = 1,066.6667 per kg. Bran gets 20 %, 1,200,000 /
        // 1,200 = 1,000.
        QTest::newRow("cost shared by the shares given")
            << "6,000" << "80" << "20" << "" << "4500@1066.6667" << "1200@1000";
        // 6,000.5 kg of grain exceeds the 6,000 held.
        QTest::newRow("more grain than in stock")
            << "6,000.5" << "" << "" << "Only 6,000 kg in stock." << "0@0" << "0@0";
        QTest::newRow("a share on one output only") << "6,000" << "80" << "" << "Give every output a share, or none "
                                                    "to share the cost by quantity." << "0@0" << "0@0";
        // 80 + 10 = 90.
        QTest::newRow("shares short of 100")
            << "6,000" << "80" << "10" << "The shares must add up to 100 %." << "0@0" << "0@0";
    }
    void a_production_batch() {
        QFETCH(QString, used);
        QFETCH(QString, flour_share);
        QFETCH(QString, bran_share);
        QFETCH(QString, error);
        QFETCH(QString, flour);
        QFETCH(QString, bran);
        Mill m;
        OnStock t;
        FormDialog* d = t.open("batch");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Production batch"));
        fill(rows_of(d, "used"), 0, QStringLiteral("Maize grain"), used);
        fill(rows_of(d, "made"), 0, QStringLiteral("Maize flour"), QStringLiteral("4,500"), flour_share);
        fill(rows_of(d, "made"), 1, QStringLiteral("Bran"), QStringLiteral("1,200"), bran_share);
        type(d, "date", QStringLiteral("2026-03-10"));
        type(d, "note", QStringLiteral("Mill run 1"));
        save(d);
        // Checked before branching. A refused batch leaves both outputs at "0@0".
        QCOMPARE(held(m.flour), flour);
        QCOMPARE(held(m.bran), bran);
        if (!error.isEmpty()) {
            QCOMPARE(t.dialog(), d);
            QCOMPARE(d->error_line()->text(), error);
            // The quantity is kept exactly as typed, comma included.
            QCOMPARE(rows_of(d, "used")->qty(0)->text(), used);
            QCOMPARE(held(m.maize), QStringLiteral("6000@1000"));
            QCOMPARE(moves().size(), 1);  // the grain's opening stock only
            QCOMPARE(count("SELECT COUNT(*) FROM production_batches"), 0);
            return;
        }
        QVERIFY(!t.dialog());
        // All the grain is used up; the cost of an item at 0 kg stays at 1,000.
        QCOMPARE(held(m.maize), QStringLiteral("0@1000"));
        // Grain goes out as one Production input move at its own cost, and each output comes in as
        // a Production move at its cost per kg from the data row, the part of "qty@cost" after
        // '@'.
        QCOMPARE(moves().mid(1), (QStringList{
                                     QStringLiteral("%1 Production input 6000 1000 2026-03-10 Mill run 1").arg(m.maize),
                                     QStringLiteral("%1 Production 4500 %2 2026-03-10 Mill run 1")
                                         .arg(m.flour)
                                         .arg(flour.section(QLatin1Char('@'), 1)),
                                     QStringLiteral("%1 Production 1200 %2 2026-03-10 Mill run 1")
                                         .arg(m.bran)
                                         .arg(bran.section(QLatin1Char('@'), 1)),
                                 }));
        // The batch's total cost is the grain's 6,000,000. No recipe name was typed, so no recipe
        // is linked or made.
        QCOMPARE(count("SELECT COUNT(*) FROM production_batches WHERE total_cost = 6000000 AND recipe_id IS NULL"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM recipes"), 0);
        // Bran sorts first. Its expected cost and value are formatted with core::money, and the
        // value 1,200 × cost is rounded to two places first.
        QCOMPARE(t.rows().first(), QStringLiteral("Bran|kg|1,200|%1|%2|")
                                       .arg(QString::fromStdString(core::money(bran.section(QLatin1Char('@'), 1).toDouble(), false)))
                                       .arg(QString::fromStdString(core::money(
                                           core::round2(1200 * bran.section(QLatin1Char('@'), 1).toDouble()), false))));
    }

    void a_batch_row_without_its_item_is_refused() {
        Mill m;
        OnStock t;
        FormDialog* d = t.open("batch");
        fill(rows_of(d, "used"), 0, QStringLiteral("Maize grain"), QStringLiteral("100"));
        // Asking for row 2 adds a third "made" row and leaves its item blank.
        fill(rows_of(d, "made"), 2, QString(), QStringLiteral("80"));  // a third row, added
        QCOMPARE(rows_of(d, "made")->count(), 3);
        save(d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Choose the item of each row."));
        // Still only the grain's opening stock.
        QCOMPARE(moves().size(), 1);
    }

    void a_batch_saved_as_a_recipe_runs_again_with_one_quantity() {
        Mill m;
        OnStock t;
        // Running a recipe is refused while none exists.
        QVERIFY(!t.open("run_recipe"));
        QCOMPARE(t.said(), QStringList{"info: Save a production batch as a recipe first."});

        FormDialog* d = t.open("batch");
        fill(rows_of(d, "used"), 0, QStringLiteral("Maize grain"), QStringLiteral("4,000"));
        fill(rows_of(d, "made"), 0, QStringLiteral("Maize flour"), QStringLiteral("3,000"));
        fill(rows_of(d, "made"), 1, QStringLiteral("Bran"), QStringLiteral("800"));
        // Typing a recipe name saves the batch as a recipe as well.
        type(d, "recipe", QStringLiteral("Maize milling"));
        save(d);
        QVERIFY(!t.dialog());
        // One line for the input and one for each of the two outputs.
        QCOMPARE(count("SELECT COUNT(*) FROM recipe_lines WHERE recipe_id = (SELECT id FROM recipes WHERE name = "
                       "'Maize milling')"),
                 3);

        d = t.open("run_recipe");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Run a recipe"));
        // Each recipe is listed per unit of its input.
        QCOMPARE(choices(d, "recipe"), QStringList{"Maize milling (per kg of Maize grain)"});
        type(d, "qty", QStringLiteral("2,500"));
        save(d);
        // The first batch left 6,000 − 4,000 = 2,000 kg, so 2,500 is refused.
        QCOMPARE(d->error_line()->text(), QStringLiteral("Only 2,000 kg in stock."));
        type(d, "qty", QStringLiteral("2,000"));
        type(d, "note", QStringLiteral("Second run"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(held(m.maize), QStringLiteral("0@1000"));
        // The recipe scales per kg of grain: flour 3,000 + 2,000 × 3,000 / 4,000 = 4,500, and bran
        // 800 + 2,000 × 800 / 4,000 = 1,200.
        QCOMPARE(held(m.flour).section(QLatin1Char('@'), 0, 0), QStringLiteral("4500"));
        QCOMPARE(held(m.bran).section(QLatin1Char('@'), 0, 0), QStringLiteral("1200"));
        QCOMPARE(count("SELECT COUNT(*) FROM production_batches WHERE note = 'Second run' AND recipe_id = "
                       "(SELECT id FROM recipes WHERE name = 'Maize milling')"),
                 1);
    }

    void production_report_shows_each_batch_with_its_yield() {
        Mill m;
        core::record_stock_move(m.flour, "Production", 40, 0.0, "", "2026-02-01");
        // One grain input and two outputs, with no recipe and no note.
        core::record_production_batch({{m.maize, 6000, {}}}, {{m.flour, 4500, {}}, {m.bran, 1200, {}}}, "",
                                      "2026-03-10");
        OnStock t;
        press(t.button("production_report"));
        // Flour is 40 + 4,500 = 4,540 over 2 entries, the plain production move counted as one.
        // Yield is (4,500 + 1,200) / 6,000 = 95 %.
        QCOMPARE(t.said(), QStringList{"info: Production · 2026-01-01 to 2026-03-15\n\n"
                                       "  Maize flour — 4,540 produced (2 batches)\n"
                                       "  Bran — 1,200 produced (1 batches)\n\n"
                                       "Batches\n"
                                       "  2026-03-10 — used 6,000 kg Maize grain; made 4,500 kg Maize flour, "
                                       "1,200 kg Bran; yield 95 %; cost UGX 6,000,000"});
    }

    void a_viewer_sees_the_list_the_total_and_the_report_only() {
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        core::add_item("Maize", "kg", 1000, 0, 4, 5);
        OnStock t(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        // None of the buttons that change stock or items exist for a viewer.
        for (const char* name : {"add_item", "edit_item", "purchase", "production", "batch", "run_recipe", "sale"})
            QVERIFY2(!t.button(name), name);
        // Even called directly, the edit dialog does not open for this role.
        QVERIFY(!t.screen()->_dlg_edit_item());
        QVERIFY(t.button("production_report"));
        QCOMPARE(t.rows(), QStringList{"Maize|kg|4|1,000|4,000|🔴 low"});
        QCOMPARE(t.total(), QStringLiteral("Total stock value:  UGX 4,000"));
        press(t.button("production_report"));
        // The report is shown as a single message, as it is for the admin.
        QCOMPARE(t.said().size(), 1);
    }
};

QTEST_MAIN(StockTest)
#include "stock_test.moc"
