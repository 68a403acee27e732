// The lists of the program: a search field that leaves only the matching rows, a click on a heading
// that sorts by that column (numbers as numbers, dates as dates, text without regard to case) and keeps
// the order through a refill, and "⬇ Export CSV" writing what the list shows, read back from the file.
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "core/core.h"
#include "finance/finance.h"
#include "finance/widgets/list_view.h"
#include "tests/finance/support.h"

using namespace qtsupport;

namespace {

const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// Prompts whose save-file chooser answers one path.
class SavePrompts : public FakePrompts {
  public:
    QString path;
    SavePrompts(TestApp& t, QString to) : FakePrompts(&t.shown, &t.texts), path(std::move(to)) {}
    QString save_file(const QString&, const QString&, const QString&) override { return path; }
};

struct Signed : TestApp {
    QString csv;
    explicit Signed(const TempBook& book) : csv(book.dir() + QStringLiteral("/shown.csv")) {
        app.set_prompts(std::make_unique<SavePrompts>(*this, csv));
        sign_in(QStringLiteral("admin"), ADMIN_PW);
    }
    void nav(const char* key) { press(app.side->findChild<QWidget*>(QLatin1String(key))); }
};

// A column's cells of the rows shown, top to bottom.
QStringList shown(const QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (!list->topLevelItem(i)->isHidden()) out << list->topLevelItem(i)->text(column);
    return out;
}

void click_heading(QTreeWidget* list, int column) {
    QHeaderView* h = list->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
}

// The file's records, the header first.
std::vector<std::vector<std::string>> read_back(const QString& path) {
    std::vector<std::vector<std::string>> out;
    core::_read_csv(path.toStdString(), [&](std::vector<std::string>& cells) { out.push_back(cells); });
    return out;
}

struct ListCase {
    const char* name;
    std::function<void()> seed;
    std::function<finance::ListView*(Signed&)> open;
    QString search;
    QStringList found;  // column 0 of the rows the search leaves, in the screen's order
    int column;         // the heading clicked
    QStringList ascending;  // that column after one click; a second click reverses it
    std::vector<std::string> heading;  // the CSV's header
    std::vector<std::string> exported;  // the clicked column in the CSV after the second click
};

void seed_contacts() {
    core::add_contact("Zebra Traders", "Customer", "0772 100100");
    core::add_contact("apple farm", "Customer");
    core::add_contact("Mango Mill", "Customer");
    core::add_contact("Okello Stores", "Supplier");
}

void seed_staff() {
    core::add_employee("Amina", "Miller", 9);
    core::add_employee("Brian", "Driver", 10);
    core::add_employee("Carol", "Clerk", 100000);
    core::add_employee("Dan", "Guard", 2500000);
}

void seed_assets() {
    core::add_asset("Tractor", "2025-01-10", 9000000);
    core::add_asset("Mill", "2024-11-02", 10000000);
    core::add_asset("Dryer", "2026-02-01", 950000);
}

void seed_recurring() {
    const auto acc = [](const char* code) { return core::account_by_code(code)->id; };
    const auto cash = acc("1000");
    core::add_recurring("Expense", "Rent", 300000, acc("5200"), cash);
    const auto guard = core::add_recurring("Expense", "Guard", 90000, acc("5200"), cash);
    const auto hire = core::add_recurring("Income", "Hire", 50000, acc("4000"), cash);
    core::ex("UPDATE recurring SET last_applied = '2026-02' WHERE id = ?", {guard});
    core::ex("UPDATE recurring SET last_applied = '2026-01' WHERE id = ?", {hire});
}

finance::ListView* recurring(Signed& s) {
    s.nav("nav_transactions");
    press(s.app.content->findChild<QWidget*>(QStringLiteral("recurring")));
    auto* w = s.window<finance::RecurringWindow>();
    return w ? w->findChild<finance::ListView*>(QStringLiteral("recurring")) : nullptr;
}

finance::ListView* contacts(Signed& s) {
    s.nav("nav_contacts");
    return s.find<finance::ListView>(QStringLiteral("contacts"));
}
finance::ListView* staff(Signed& s) {
    s.nav("nav_payroll");
    return s.find<finance::ListView>(QStringLiteral("staff"));
}
finance::ListView* assets(Signed& s) {
    s.nav("nav_accounts");
    press(s.app.content->findChild<QWidget*>(QStringLiteral("fixed_assets")));
    auto* w = s.window<finance::AssetsWindow>();
    return w ? w->findChild<finance::ListView*>(QStringLiteral("assets")) : nullptr;
}

const std::vector<std::string> STAFF_HEADING = {"Name", "Role", "Gross salary", "Comm %", "Phone", "Est. net pay"};
const std::vector<std::string> ASSET_HEADING = {"Asset", "Acquired", "Cost", "Life (yrs)", "Depreciated",
                                                "Book value"};

const std::vector<ListCase> CASES = {
    // Text without regard to case: "apple farm" before "Mango Mill"; the search too ignores case.
    {"contacts by name", seed_contacts, contacts, QStringLiteral("CUSTOMER"),
     {"Mango Mill", "Zebra Traders", "apple farm"}, 0,
     {"apple farm", "Mango Mill", "Zebra Traders"}, {"Name", "Type", "Phone", "TIN"},
     {"Zebra Traders", "Mango Mill", "apple farm"}},
    // Amounts as numbers: 10 after 9, 100,000 after 10; exported without commas.
    {"staff by salary", seed_staff, staff, QString(), {"Amina", "Brian", "Carol", "Dan"}, 2,
     {"9", "10", "100,000", "2,500,000"}, STAFF_HEADING, {"2500000", "100000", "10", "9"}},
    // An amount typed without commas finds the salary shown with them.
    {"staff found by amount", seed_staff, staff, QStringLiteral("100000"), {"Carol"}, 0, {"Carol"},
     STAFF_HEADING, {"Carol"}},
    {"assets by date acquired", seed_assets, assets, QStringLiteral("r"), {"Dryer", "Tractor"}, 1,
     {"2025-01-10", "2026-02-01"}, ASSET_HEADING, {"2026-02-01", "2025-01-10"}},
    {"assets by cost", seed_assets, assets, QString(), {"Dryer", "Mill", "Tractor"}, 2,
     {"950,000", "9,000,000", "10,000,000"}, ASSET_HEADING, {"10000000", "9000000", "950000"}},
    // A dash for "never" is nothing: before every month.
    {"recurring by last posted", seed_recurring, recurring, QString(), {"Expense", "Expense", "Income"}, 5,
     {"—", "2026-01", "2026-02"}, {"Type", "Description", "Amount", "Account", "Day", "Last posted"},
     {"2026-02", "2026-01", "—"}},
};

}  // namespace

class ListsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    void init() {
        book_ = std::make_unique<TempBook>();
        core::set_setting("company_name", "Kato Mill");
    }
    void cleanup() { book_.reset(); }

    void search_sort_and_export_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < static_cast<int>(CASES.size()); ++i) QTest::newRow(CASES[i].name) << i;
    }
    void search_sort_and_export() {
        QFETCH(int, index);
        const ListCase& c = CASES[index];
        Signed s(*book_);
        c.seed();
        finance::ListView* list = c.open(s);
        QVERIFY(list);
        auto* search = list->parentWidget()->findChild<QLineEdit*>(QStringLiteral("search"));
        QVERIFY(search);
        QTest::keyClicks(search, c.search);
        QCOMPARE(shown(list, 0), c.found);

        click_heading(list, c.column);
        QCOMPARE(shown(list, c.column), c.ascending);
        click_heading(list, c.column);
        QStringList descending(c.ascending.rbegin(), c.ascending.rend());
        QCOMPARE(shown(list, c.column), descending);

        press(list->parentWidget()->findChild<QWidget*>(QStringLiteral("export_csv")));
        QCOMPARE(s.said(), QStringList{QStringLiteral("info: Saved:\n") + s.csv});
        const auto records = read_back(s.csv);
        QVERIFY(!records.empty());
        QCOMPARE(records[0], c.heading);
        std::vector<std::string> column;
        for (std::size_t i = 1; i < records.size(); ++i) column.push_back(records[i][c.column]);
        QCOMPARE(column, c.exported);
    }

    // The reconciliation's lines: the search leaves the matching lines, the file holds them with the
    // amounts as plain numbers.
    void reconciliation_lines_search_and_export() {
        Signed s(*book_);
        auto acc = [](const char* code) { return core::account_by_code(std::string_view(code))->id; };
        core::record_income("2026-03-03", 500000, acc("4000"), acc("1000"), "Maize sale");
        core::record_expense("2026-03-01", 120000.75, acc("5200"), acc("1000"), "Fuel for the mill");
        core::record_expense("2026-03-05", 800, acc("5200"), acc("1000"), "Airtime");
        s.nav("nav_accounts");
        press(s.app.content->findChild<QWidget*>(QStringLiteral("reconcile")));
        auto* w = s.window<finance::ReconcileWindow>();
        QVERIFY(w);
        QVERIFY(s.figures_drawn());
        auto* search = w->findChild<QLineEdit*>(QStringLiteral("search"));
        QVERIFY(search);
        QTest::keyClicks(search, QStringLiteral("120000.75"));
        QCOMPARE(w->_lines_tv->isRowHidden(0, {}), false);
        QCOMPARE(w->_lines_tv->isRowHidden(1, {}), true);
        search->clear();
        QTest::keyClicks(search, QStringLiteral("I"));  // "Fuel for the mill", "Maize sale", "Airtime"
        QTest::keyClicks(search, QStringLiteral("ll"));
        press(w->findChild<QWidget*>(QStringLiteral("export_csv")));
        QCOMPARE(s.said(), QStringList{QStringLiteral("info: Saved:\n") + s.csv});
        QCOMPARE(read_back(s.csv), (std::vector<std::vector<std::string>>{
                                       {"Date", "Description", "Amount"}, {"2026-03-01", "Fuel for the mill", "-120000.75"}}));
    }

    // The taxes screen's summary goes to the file as drawn: a row per tax, then the total.
    void tax_summary_exports_what_it_shows() {
        Signed s(*book_);
        auto acc = [](const char* code) { return core::account_by_code(std::string_view(code))->id; };
        core::record_income("2026-02-03", 12500000, acc("4000"), acc("1000"), "Maize sale");
        core::record_expense("2026-02-05", 1250000.5, acc("5200"), acc("1000"), "Fuel");
        s.nav("nav_taxes");
        QVERIFY(s.figures_drawn());
        press(s.app.content->findChild<QWidget*>(QStringLiteral("export_taxes")));
        QCOMPARE(s.said(), QStringList{QStringLiteral("info: Saved:\n") + s.csv});
        std::vector<std::vector<std::string>> expected = {{"Tax", "Authority", "Amount"}};
        double total = 0;
        for (const auto& t : core::applicable_taxes(core::fy_start(), core::today())) {
            expected.push_back({t.name + "  (" + t.basis + ")", t.authority,
                                t.manual ? "use calculator" : core::real_text(core::round2(t.amount))});
            if (!t.manual) total += t.amount;
        }
        expected.push_back({"Total indicative tax (auto-computed)", "", core::real_text(core::round2(total))});
        QVERIFY(expected.size() > 3);
        auto plain = [](std::vector<std::vector<std::string>> rows) {
            for (auto& r : rows)  // whole amounts are written without ".0"
                if (r.size() == 3 && r[2].size() > 2 && r[2].ends_with(".0")) r[2].resize(r[2].size() - 2);
            return rows;
        };
        QCOMPARE(read_back(s.csv), plain(expected));
    }

    // The order and the search hold when the screen fills its list again; Ctrl+F finds the field.
    void order_and_search_kept_through_a_refill() {
        Signed s(*book_);
        seed_contacts();
        for (auto contact : core::contacts(std::nullopt, false))
            if (contact.name == "Okello Stores") {
                contact.active = 0;
                core::update_contact(contact, s.app.signed_in());
            }
        finance::ListView* list = contacts(s);
        QVERIFY(list);
        auto* screen = s.app.content->findChild<finance::ContactsScreen*>();
        auto* search = screen->findChild<QLineEdit*>(QStringLiteral("search"));
        s.app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.app));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), search);
        QTest::keyClicks(search, QStringLiteral("LL"));
        click_heading(list, 0);
        click_heading(list, 0);
        QCOMPARE(shown(list, 0), QStringList{QStringLiteral("Mango Mill")});
        screen->_show_inactive->setChecked(true);
        QCOMPARE(shown(list, 0), (QStringList{"Okello Stores (inactive)", "Mango Mill"}));
        // Enter in the field goes on to the first row shown, and the arrow keys walk the rows shown.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("Okello Stores (inactive)"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("Mango Mill"));
    }
};

QTEST_MAIN(ListsTest)
#include "lists_test.moc"
