// Invoices, bills and quotations with lines, typed into the real forms: "Add lines…" from the quick form,
// lines of items and accounts at mixed VAT rates with the totals following the typing, a sale beyond stock
// refused with nothing stored, and goods sent back through the credit note's "Returned goods…", each
// checked in the book file.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "core/core.h"
#include "core/document_lines.h"
#include "finance/finance.h"
#include "finance/screens/itemised_dialog.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;
using finance::LineRows;

namespace {

// Tab positions on the invoices screen's tab bar; INVOICES is passed to tabRect to find where to
// click.
enum Tab { QUOTES = 0, INVOICES = 1, BILLS = 2 };

// Fixture that signs in as admin and opens the invoices screen. The fake prompts, which record
// into shown and texts, are installed before signing in so that any prompt from then on goes to
// them. Pressing the side bar's nav_invoices entry is what puts InvoicesScreen into the content
// area that screen() and open() search.
struct OnInvoices : TestApp {
    OnInvoices() {
        app.set_prompts(std::make_unique<FakePrompts>(&shown, &texts));
        sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_invoices")));
    }
    // Looked up afresh on each call, so it gives null if the content area holds no invoices
    // screen.
    finance::InvoicesScreen* screen() const { return app.content->findChild<finance::InvoicesScreen*>(); }
    FormDialog* dialog() const { return window<FormDialog>(); }
    // Presses a button found by object name anywhere in the content area and returns whatever form
    // is then showing.
    FormDialog* open(const QString& name) {
        press(app.content->findChild<QWidget*>(name));
        return dialog();
    }
    // Presses one of the form's own buttons and returns the form it opened, or null.
    FormDialog* press_in(FormDialog* d, const char* name) {
        press(d->findChild<QWidget*>(QString::fromLatin1(name)));
        // Deferred deletes are flushed so that a form closed with deleteLater is really destroyed
        // before dialog() looks; otherwise the old form could still be found instead of the one
        // just opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog();
    }
};

// Null-tolerant, so a failed open can be passed straight in; a form without a line grid also gives
// null.
LineRows* rows_of(FormDialog* d) {
    return d ? d->findChild<LineRows*>() : nullptr;
}

// Picks the drop-down's entry of that text.
void pick(QComboBox* box, const QString& text) {
    // QVERIFY in a void helper only returns from the helper; the failure is still recorded against
    // the running test.
    QVERIFY(box);
    const int at = box->findText(text);
    // findText matches the whole text exactly and gives -1 when absent; the wanted text is printed
    // with the failure.
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

// Types a line: the item or account, then the description, quantity, unit price and VAT rate given.
void type_line(LineRows* r, int row, const QString& what, const QString& description, const QString& qty,
               const QString& price, const QString& vat) {
    while (r->count() <= row) press(r->findChild<QWidget*>(QStringLiteral("add_line")));
    // Rows are added through the grid's add_line button until the row exists. The item or account
    // is picked first because choosing an item fills its price and unit, which typed values then
    // overwrite. An empty argument leaves that field as the form filled it, so an item's offered
    // price or the default rate can be kept.
    pick(r->what(row), what);
    if (!description.isEmpty()) QTest::keyClicks(r->description(row), description);
    if (!qty.isEmpty()) {
        // keyClicks appends to the existing text, so the quantity filled in by the form is cleared
        // first.
        r->qty(row)->clear();
        QTest::keyClicks(r->qty(row), qty);
    }
    if (!price.isEmpty()) {
        r->price(row)->clear();
        QTest::keyClicks(r->price(row), price);
    }
    if (!vat.isEmpty()) pick(r->vat(row), vat);
}

// The three summary labels in the order net, VAT, total, as shown on screen, e.g. "Net 100,000".
QStringList totals(LineRows* r) {
    return {r->net()->text(), r->vat_total()->text(), r->total()->text()};
}

// Two decimals with a trailing ".00" dropped, so stored numbers compare as plain text: 5805000
// gives "5805000", 0.5 gives "0.50".
QString n(double v) {
    QString text = QString::number(v, 'f', 2);
    return text.endsWith(QLatin1String(".00")) ? text.chopped(3) : text;
}

QString s(const core::Value& v) {
    return QString::fromStdString(v.str());
}

// Every document, "type number total vat status memo".
QStringList documents() {
    // Fields are joined by single spaces, so an empty memo leaves a trailing space, as in "Open "
    // in the expectations.
    QStringList out;
    for (const auto& r :
         core::q("SELECT doctype, number, total, vat, status, memo FROM documents ORDER BY id"))
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(s(r[0]), s(r[1]), n(r[2].num()), n(r[3].num()), s(r[4]), s(r[5]));
    return out;
}

// Every stored line, "document line: item-or-account description qty × price rate net vat".
QStringList stored_lines() {
    // COALESCE shows the item's name for item lines and the account code for account lines; both
    // joins are LEFT so either kind of line appears. Two arg calls are used: the second fills %8
    // and %9, the lowest markers left after the first.
    QStringList out;
    for (const auto& r :
         core::q("SELECT d.number, l.line_no, COALESCE(i.name, a.code), l.description, l.qty, l.unit_price, "
                 "l.vat_code, "
                 "l.net, l.vat FROM document_lines l JOIN documents d ON d.id = l.document_id "
                 "LEFT JOIN items i ON i.id = l.item_id LEFT JOIN accounts a ON a.id = l.account_id "
                 "ORDER BY l.document_id, l.line_no"))
        out << QStringLiteral("%1 %2: %3 %4 %5 × %6 %7 %8 %9")
                   .arg(s(r[0]), s(r[1]), s(r[2]), s(r[3]), n(r[4].num()), n(r[5].num()), s(r[6]))
                   .arg(n(r[7].num()), n(r[8].num()));
    return out;
}

// Every stock move that belongs to a document, "kind qty number".
QStringList document_moves() {
    // The inner join keeps only moves tied to a document, and ordering by move id gives the order
    // in which they were posted.
    QStringList out;
    for (const auto& r : core::q("SELECT m.kind, m.qty, d.number FROM stock_moves m JOIN documents d ON "
                                 "d.id = m.document_id ORDER BY m.id"))
        out << QStringLiteral("%1 %2 %3").arg(s(r[0]), n(r[1].num()), s(r[2]));
    return out;
}

// The item's running stock figure, which sales lower and purchases and returns raise in the tests
// below.
double on_hand(std::int64_t item) {
    return (*core::q1("SELECT qty FROM items WHERE id = ?", {item}))[0].num();
}

// A table name cannot be bound as a parameter, so it is formatted into the query text.
std::int64_t count(const char* table) {
    return (*core::q1(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)).toStdString()))[0]
        .i64();
}

}  // namespace

// A fresh book is built by init before each test function and dropped by cleanup after it, so no
// test sees another's documents or stock.
class ItemisedTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;
    // Ids of the contacts and item seeded in init, used when building documents directly through
    // core.
    std::int64_t customer_ = 0, supplier_ = 0, flour_ = 0;

  private slots:
    void init() {
        // The book must exist before the settings, contacts and item below are written into it.
        book_ = std::make_unique<TempBook>();
        core::set_setting("company_name", "Kato Farm");  // no first-run setup over the screen
        customer_ = core::add_contact("Mukasa Traders", "Customer");
        supplier_ = core::add_contact("Agro Inputs Ltd", "Supplier");
        // Going by the checks below, 80000 is the price offered on bills, 95000 the price offered
        // on invoices and quotes, and 100 bags are the opening stock.
        flour_ = core::add_item("Maize flour", "bag", 80000, 95000, 100);
    }
    void cleanup() { book_.reset(); }

    // The quick form's entries come along; an amount typed there without VAT is a zero-rated first line.
    // Then an item line and an exempt account line, the totals following each, and Save.
    void an_invoice_of_three_lines_at_mixed_rates() {
        OnInvoices t;
        FormDialog* quick = t.open(QStringLiteral("new_invoice"));
        QVERIFY(quick);
        pick(box(quick, "contact"), QStringLiteral("Mukasa Traders"));
        type(quick, "amount", QStringLiteral("100,000"));
        type(quick, "vat", QStringLiteral("0"));
        pick(box(quick, "account"), QStringLiteral("4010  Produce Sales"));
        type(quick, "memo", QStringLiteral("Mill sale"));
        FormDialog* d = t.press_in(quick, "add_lines");
        QVERIFY(d && d != quick);
        QCOMPARE(d->windowTitle(), QStringLiteral("New invoice with lines"));
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-15"));
        QCOMPARE(typed(d, "number"), QStringLiteral("(auto)"));
        QCOMPARE(box(d, "contact")->currentText(), QStringLiteral("Mukasa Traders"));
        QCOMPARE(typed(d, "memo"), QStringLiteral("Mill sale"));
        LineRows* r = rows_of(d);
        QVERIFY(r);
        QCOMPARE(r->what(0)->currentText(), QStringLiteral("4010  Produce Sales"));
        QCOMPARE(r->vat(0)->currentText(), QStringLiteral("Zero rated"));
        QStringList rates;
        for (int i = 0; i < r->vat(0)->count(); ++i) rates << r->vat(0)->itemText(i);
        QCOMPARE(rates, (QStringList{"18 %", "Zero rated", "Exempt"}));
        QCOMPARE(r->amount(0)->text(), QStringLiteral("100,000"));
        QCOMPARE(totals(r), (QStringList{"Net 100,000", "VAT 0", "Total 100,000"}));

        // Choosing the item brings its selling price and unit; only the quantity is typed.
        pick(r->what(1), QStringLiteral("Maize flour"));
        QCOMPARE(r->price(1)->text(), QStringLiteral("95,000"));
        QCOMPARE(r->unit(1)->text(), QStringLiteral("bag"));
        QCOMPARE(r->vat(1)->currentText(), QStringLiteral("Zero rated"));  // as the quick form suggested
        pick(r->vat(1), QStringLiteral("18 %"));
        r->qty(1)->clear();
        QTest::keyClicks(r->qty(1), QStringLiteral("50"));
        QCOMPARE(r->amount(1)->text(), QStringLiteral("4,750,000"));
        // 50 × 95,000 = 4,750,000, and 18 % of that is 855,000; net 100,000 + 4,750,000 =
        // 4,850,000, total 5,705,000.
        QCOMPARE(totals(r), (QStringList{"Net 4,850,000", "VAT 855,000", "Total 5,705,000"}));
        type_line(r, 2, QStringLiteral("4000  Sales Revenue"), QStringLiteral("Transport"),
                  QStringLiteral("1"), QStringLiteral("100,000"), QStringLiteral("Exempt"));
        // The exempt 100,000 adds to net and total but not to VAT: 4,950,000 and 5,805,000.
        QCOMPARE(totals(r), (QStringList{"Net 4,950,000", "VAT 855,000", "Total 5,805,000"}));
        // A line added and removed again changes nothing.
        type_line(r, 3, QStringLiteral("Maize flour"), {}, QStringLiteral("7"), {}, {});
        // 7 × 95,000 = 665,000 is added to net, giving 5,615,000; the rate was left as offered,
        // and VAT stays at 855,000.
        QCOMPARE(totals(r), (QStringList{"Net 5,615,000", "VAT 855,000", "Total 6,470,000"}));
        // Remove buttons are named by row index, so line_remove_3 drops the fourth row.
        press(r->findChild<QWidget*>(QStringLiteral("line_remove_3")));
        QCOMPARE(r->count(), 3);
        QCOMPARE(totals(r), (QStringList{"Net 4,950,000", "VAT 855,000", "Total 5,805,000"}));

        save(d);
        QCOMPARE(d->error_line()->text(), QString());
        QVERIFY(!t.dialog());
        QCOMPARE(documents(), QStringList{"Invoice INV-0001 5805000 855000 Open Mill sale"});
        // Rates are stored by code (Zero, Standard, Exempt) rather than by their labels, and an
        // item line with no typed description takes the item's name.
        QCOMPARE(stored_lines(),
                 (QStringList{"INV-0001 1: 4010 Produce Sales 1 × 100000 Zero 100000 0",
                              "INV-0001 2: Maize flour Maize flour 50 × 95000 Standard 4750000 855000",
                              "INV-0001 3: 4000 Transport 1 × 100000 Exempt 100000 0"}));
        // Only the item line moves stock: one Sale of 50, so 100 − 50 = 50 remain.
        QCOMPARE(document_moves(), QStringList{"Sale 50 INV-0001"});
        QCOMPARE(on_hand(flour_), 50.0);
        // The list is drawn again from the books, as after the quick form's save.
        QCOMPARE(rows(t.screen()->_invoices_tv).size(), 1);
        QVERIFY(rows(t.screen()->_invoices_tv).front().startsWith(QLatin1String("INV-0001|Mukasa Traders|")));
    }

    void a_sale_beyond_stock_is_refused_and_nothing_is_lost() {
        OnInvoices t;
        FormDialog* d = t.press_in(t.open(QStringLiteral("new_invoice")), "add_lines");
        QVERIFY(d);
        pick(box(d, "contact"), QStringLiteral("Mukasa Traders"));
        LineRows* r = rows_of(d);
        // 140 bags against the 100 in stock.
        type_line(r, 0, QStringLiteral("Maize flour"), {}, QStringLiteral("140"), {}, QStringLiteral("18 %"));
        type_line(r, 1, QStringLiteral("4000  Sales Revenue"), QStringLiteral("Transport"),
                  QStringLiteral("1"), QStringLiteral("100,000"), {});
        save(d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Only 100 bag in stock."));
        // The form stays open with everything typed still in place.
        QCOMPARE(t.dialog(), d);
        QCOMPARE(r->qty(0)->text(), QStringLiteral("140"));
        QCOMPARE(r->description(1)->text(), QStringLiteral("Transport"));
        QCOMPARE(typed(d, "number"), QStringLiteral("(auto)"));
        // The refusal leaves no document, line or journal row, no stock move, and the invoice
        // counter is not advanced.
        for (const char* table : {"documents", "document_lines", "journal"}) QCOMPARE(count(table), 0);
        QCOMPARE(document_moves(), QStringList());
        QCOMPARE(on_hand(flour_), 100.0);
        QCOMPARE(QString::fromStdString(core::get_setting("next_invoice_no", "1")), QStringLiteral("1"));

        // Mended in the same form, it saves; Enter walks on from the quantity to the price.
        QVERIFY(QTest::qWaitForWindowActive(d));
        r->qty(0)->setFocus();
        r->qty(0)->clear();
        QTest::keyClicks(r->qty(0), QStringLiteral("40"));
        QTest::keyClick(r->qty(0), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("none"),
                 QStringLiteral("line_price_0"));
        QVERIFY(t.dialog());
        save(d);
        QVERIFY(!t.dialog());
        // 40 × 95,000 = 3,800,000 plus VAT 684,000; transport 100,000 at the rate left as offered
        // adds VAT 18,000. That gives VAT 702,000 and a total of 4,602,000, with an empty memo.
        QCOMPARE(documents(), QStringList{"Invoice INV-0001 4602000 702000 Open "});
        QCOMPARE(on_hand(flour_), 60.0);
    }

    // Quote: 10 × 95,000 + 100,000 = 1,050,000, plus 18 % VAT of 189,000. Bill: the typed 85,000
    // replaces the offered 80,000, so 10 × 85,000 + 100,000 = 950,000, plus VAT 171,000. Only the
    // bill moves stock, 100 + 10 = 110; the quote leaves it at 100.
    void a_quotation_and_a_bill_with_lines_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("price");  // what choosing the item offers
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<double>("left");
        QTest::newRow("quotation: nothing moves")
            << "new_quote"
            << "95,000"
            << QStringList{"Quote Q-0001 1239000 189000 Open ",
                           "Q-0001 1: Maize flour Maize flour 10 × 95000 "
                           "Standard 950000 171000",
                           "Q-0001 2: 4000 Delivery 1 × 100000 Standard 100000 18000"}
            << QStringList() << 100.0;
        QTest::newRow("bill: the goods come in")
            << "new_bill"
            << "80,000"
            << QStringList{"Bill B-7 1121000 171000 Open ",
                           "B-7 1: Maize flour Maize flour 10 × 85000 "
                           "Standard 850000 153000",
                           "B-7 2: 5000 Delivery 1 × 100000 Standard 100000 18000"}
            << QStringList{"Purchase 10 B-7"} << 110.0;
    }
    void a_quotation_and_a_bill_with_lines() {
        QFETCH(QString, button);
        QFETCH(QString, price);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, moves);
        QFETCH(double, left);
        const bool bill = button == QLatin1String("new_bill");
        OnInvoices t;
        FormDialog* quick = t.open(button);
        QVERIFY(quick);
        // The bill's number is typed on the quick form and carried into the lines form, where it
        // is stored as B-7.
        if (bill) type(quick, "number", QStringLiteral("B-7"));
        FormDialog* d = t.press_in(quick, "add_lines");
        QVERIFY(d);
        pick(box(d, "contact"), bill ? QStringLiteral("Agro Inputs Ltd") : QStringLiteral("Mukasa Traders"));
        LineRows* r = rows_of(d);
        // Picked here only to check the offered price; type_line picks the item again before
        // typing.
        pick(r->what(0), QStringLiteral("Maize flour"));
        QCOMPARE(r->price(0)->text(), price);
        type_line(r, 0, QStringLiteral("Maize flour"), {}, QStringLiteral("10"),
                  bill ? QStringLiteral("85,000") : QString(), {});
        type_line(r, 1,
                  bill ? QStringLiteral("5000  Cost of Goods Sold") : QStringLiteral("4000  Sales Revenue"),
                  QStringLiteral("Delivery"), QStringLiteral("1"), QStringLiteral("100,000"), {});
        save(d);
        QCOMPARE(d->error_line()->text(), QString());
        QVERIFY(!t.dialog());
        QStringList all = documents();
        // Documents and their lines are compared as one list, the document row first.
        all += stored_lines();
        QCOMPARE(all, stored);
        QCOMPARE(document_moves(), moves);
        QCOMPARE(on_hand(flour_), left);
        // The saved document appears in the list for its own kind.
        QCOMPARE(rows(bill ? t.screen()->_bills_tv : t.screen()->_quotes_tv).size(), 1);
    }

    // Goods sent back: the credit note's form offers "Returned goods…" for an invoice whose lines moved
    // stock, and the bags come back.
    void returned_goods_come_back_into_stock() {
        // The invoice is made directly through core: 30 bags at 95,000, leaving 100 − 30 = 70.
        std::vector<core::DocumentLine> lines(1);
        lines[0].item_id = flour_;
        lines[0].qty = 30;
        lines[0].unit_price = 95000;
        core::create_itemised_invoice("2026-03-10", customer_, lines, "", "INV-0050");
        QCOMPARE(on_hand(flour_), 70.0);

        OnInvoices t;
        QTabBar* bar = t.screen()->_tabs->tabBar();
        // Clicking the middle of the tab shows the invoices list, and clicking its first row
        // selects the invoice that the credit note button acts on.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(INVOICES).center());
        auto* list = t.screen()->_invoices_tv;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->table()->index(0, 0)).center());
        FormDialog* note = t.open(QStringLiteral("note_invoices"));
        QVERIFY(note);
        FormDialog* d = t.press_in(note, "returned_goods");
        QVERIFY(d && d != note);
        QCOMPARE(d->windowTitle(), QStringLiteral("Returned goods on INV-0050"));
        // Each invoice line has its own returned-quantity field, named by row index.
        auto* qty = d->findChild<QLineEdit*>(QStringLiteral("returned_0"));
        QVERIFY(qty);
        QTest::keyClicks(qty, QStringLiteral("40"));
        type(d, "reason", QStringLiteral("Damp bags"));
        save(d);
        // 40 is more than the 30 sold, so the save is refused and the credit note is not stored.
        QCOMPARE(d->error_line()->text(), QStringLiteral("Only 30 of line 1 can come back."));
        QCOMPARE(count("documents"), 1);
        qty->clear();
        QTest::keyClicks(qty, QStringLiteral("5"));
        save(d);
        QVERIFY(!t.dialog());
        // 70 + 5 = 75 bags on hand.
        QCOMPARE(on_hand(flour_), 75.0);
        QCOMPARE(document_moves(),
                 (QStringList{"Sale 30 INV-0050", "Return 5 " + documents().last().section(' ', 1, 1)}));
        QVERIFY(documents().last().startsWith(QLatin1String("CreditNote ")));
        // 5 × 95,000 = 475,000 plus 18 % VAT of 85,500 gives 560,500.
        QVERIFY(documents().last().contains(QLatin1String(" 560500 85500 ")));
    }

    // A one-amount invoice keeps the plain credit note: nothing to send back.
    void a_one_amount_invoice_offers_no_returned_goods() {
        // A single-amount invoice on account 4000 with VAT 0, so it has no item lines that moved
        // stock.
        core::create_invoice("2026-03-10", customer_, 100000, core::account_by_code("4000")->id, 0, "",
                             "INV-0051");
        OnInvoices t;
        QTabBar* bar = t.screen()->_tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(INVOICES).center());
        auto* list = t.screen()->_invoices_tv;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->table()->index(0, 0)).center());
        FormDialog* note = t.open(QStringLiteral("note_invoices"));
        QVERIFY(note);
        QVERIFY(!note->findChild<QWidget*>(QStringLiteral("returned_goods")));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(ItemisedTest)
#include "itemised_test.moc"
