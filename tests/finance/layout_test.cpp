// The window on a small screen: it starts maximised where the default size does not fit, remembers its
// size and place, and no content (a long business name, large figures, the demo books) makes it wider
// than the screen or cuts a list column or a figure. Also the type and symbols of labels, and the frame and
// width of dialogs and message boxes.
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;

namespace {

const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);
const char* const LONG_NAME = "Kato Family Farm and Produce Traders of the Greater Masaka and Kalungu Districts";
constexpr double HUGE_FIGURE = 999999999999.0;

// The books of a case, prepared before the window opens.
void prepare(const QString& books, TestApp*& t, std::unique_ptr<TestApp>& holder) {
    if (books == QLatin1String("demo")) {
        holder = std::make_unique<TestApp>();
        t = holder.get();
        t->app._open_demo();
        return;
    }
    if (books == QLatin1String("long name")) {
        core::set_setting("company_name", LONG_NAME);
    } else if (books == QLatin1String("one large figure")) {
        core::set_setting("company_name", "Kato Farm");
        core::record_capital("2026-01-02", HUGE_FIGURE, core::account_by_code("1000")->id);
    } else {
        core::set_setting("company_name", "Kato Farm");
        auto cash = core::account_by_code("1000")->id;
        core::record_capital("2026-01-02", HUGE_FIGURE, cash);
        core::record_income("2026-01-03", HUGE_FIGURE, core::account_by_code("4000")->id, cash,
                            "A sale described at such length that no column could hold all of it at once");
        core::record_expense("2026-01-04", HUGE_FIGURE, core::account_by_code("5200")->id, cash, "Rent");
        // Documents with a name longer than its column and totals as large as the books hold.
        auto who = core::add_contact(LONG_NAME, "Both");
        core::create_quote("2026-01-05", who, HUGE_FIGURE, 0, "Q-2026-000001");
        auto invoice = core::create_invoice("2026-01-05", who, HUGE_FIGURE, core::account_by_code("4000")->id, 0, "",
                                            "INV-2026-000001");
        core::pay_document(invoice, HUGE_FIGURE, cash, "2026-01-06");
        core::create_bill("2026-01-05", who, HUGE_FIGURE, core::account_by_code("5200")->id, 0, "", "B-2026-000001");
        core::add_employee("Nakimuli Christine Namubiru Ssempijja", "Agronomist and extension officer",
                           HUGE_FIGURE, 12.5, "+256 772 100 200 / 0701 222 333");
    }
    holder = std::make_unique<TestApp>();
    t = holder.get();
}

// Every visible widget lies inside the window; every list shows all its columns in its width.
void check_fits(finance::App& app, const QString& where) {
    const QRect window = app.rect();
    for (QWidget* w : app.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow()) continue;
        QRect r(w->mapTo(&app, QPoint(0, 0)), w->size());
        // What a scroll area holds shows only through its viewport: only that part must fit.
        for (QWidget* p = w->parentWidget(); p && p != &app; p = p->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
                r &= QRect(p->mapTo(&app, QPoint(0, 0)), p->size());
        if (r.isEmpty()) continue;
        if (!window.contains(r))
            QFAIL(qPrintable(QStringLiteral("%1: %2 (%3) at %4,%5 %6x%7 leaves the %8x%9 window")
                                 .arg(where, w->objectName(), QLatin1String(w->metaObject()->className()))
                                 .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                 .arg(window.width()).arg(window.height())));
    }
    // Lists of widget items (ListView) and lists over a model (TableView) alike.
    for (auto* list : app.findChildren<QTreeView*>()) {
        if (!list->isVisible()) continue;
        // No column behind a scroll bar, and no grey stub after the last one.
        QVERIFY2(!list->horizontalScrollBar()->isVisible(), qPrintable(where));
        QCOMPARE(list->header()->length(), list->viewport()->width());
        for (int c = 0; c < list->header()->count(); ++c) QVERIFY2(list->columnWidth(c) >= 60, qPrintable(where));
    }
    // A figure is never cut: it shrinks into its tile.
    for (auto* value : app.findChildren<QLabel*>(QStringLiteral("value"))) {
        if (!value->isVisible()) continue;
        QVERIFY2(QFontMetrics(value->font()).horizontalAdvance(value->text()) <= value->contentsRect().width(),
                 qPrintable(where + QStringLiteral(": ") + value->text()));
    }
    // A title too long for the window is cut with an ellipsis, the whole of it in a tooltip.
    for (auto* title : app.findChildren<QLabel*>(QStringLiteral("page_title"))) {
        if (!title->isVisible()) continue;
        if (QFontMetrics(title->font()).horizontalAdvance(title->text()) > title->contentsRect().width()) {
            title->grab();  // painting decides the ellipsis
            QCOMPARE(title->toolTip(), title->text());
        }
    }
}

// A label's rendering with two text colours: symbols from the colour font ignore the pen.
QImage render(const QString& text, const char* colour) {
    finance::install_label_painter();
    auto* l = finance::label(text, 20, false, colour);
    finance::fill(l, "#ffffff");
    l->setAutoFillBackground(true);
    l->adjustSize();
    QImage image = l->grab().toImage();
    delete l;
    return image;
}

bool blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return false;
    return true;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    void init() { book_ = std::make_unique<TempBook>("2026-03-31T12:00:00"); }
    void cleanup() { book_.reset(); }

    void starts_maximised_where_the_default_size_does_not_fit() {
        // The tests' screen is a laptop's or smaller: 1180 x 740 and a title bar do not fit on it.
        TestApp t;
        QVERIFY(QTest::qWaitForWindowExposed(&t.app));
        QVERIFY(t.app.isMaximized());
        QCOMPARE(t.app.size(), t.app.screen()->availableSize());
    }

    void nothing_is_wider_than_the_window_data() {
        QTest::addColumn<QString>("books");
        QTest::addColumn<QSize>("size");
        for (const char* books : {"demo", "long name", "huge figures"})
            for (QSize size : {QSize(1366, 768), QSize(1024, 600)})
                QTest::addRow("%s %dx%d", books, size.width(), size.height()) << QString::fromLatin1(books) << size;
    }
    void nothing_is_wider_than_the_window() {
        QFETCH(QString, books);
        QFETCH(QSize, size);
        TestApp* t = nullptr;
        std::unique_ptr<TestApp> holder;
        prepare(books, t, holder);
        t->app.showNormal();
        t->app.resize(size);
        t->sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(QTest::qWaitForWindowExposed(&t->app));
        QVERIFY(t->figures_drawn());
        QCOMPARE(t->app.size(), size);  // no content holds the window wider or taller
        check_fits(t->app, QStringLiteral("dashboard"));
        for (const QString& key : t->nav_keys()) {
            t->app._go(key);
            QVERIFY(t->figures_drawn());
            QCOMPARE(t->app.size(), size);
            check_fits(t->app, key);
            // Each tab of a tabbed screen in turn.
            for (auto* tabs : t->app.content->findChildren<QTabWidget*>()) {
                for (int i = 1; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    QApplication::processEvents();
                    QCOMPARE(t->app.size(), size);
                    check_fits(t->app, key + QStringLiteral(" tab ") + tabs->tabText(i).trimmed());
                }
            }
        }
    }

    // Every view of the reports screen, on the demo books and on huge figures.
    void every_report_view_fits_data() {
        QTest::addColumn<QString>("books");
        QTest::addColumn<QSize>("size");
        for (const char* books : {"demo", "huge figures"})
            for (QSize size : {QSize(1366, 768), QSize(1024, 600)})
                QTest::addRow("%s %dx%d", books, size.width(), size.height()) << QString::fromLatin1(books) << size;
    }
    void every_report_view_fits() {
        QFETCH(QString, books);
        QFETCH(QSize, size);
        TestApp* t = nullptr;
        std::unique_ptr<TestApp> holder;
        prepare(books, t, holder);
        t->app.showNormal();
        t->app.resize(size);
        t->sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(QTest::qWaitForWindowExposed(&t->app));
        t->app._go(QStringLiteral("reports"));
        auto* screen = t->app.content->findChild<finance::ReportsScreen*>();
        QVERIFY(screen);
        using View = void (finance::ReportsScreen::*)();
        const std::pair<const char*, View> views[] = {
            {"income statement", &finance::ReportsScreen::_rep_pl}, {"balance sheet", &finance::ReportsScreen::_rep_bs},
            {"cash flow", &finance::ReportsScreen::_rep_cf},        {"trial balance", &finance::ReportsScreen::_rep_tb},
            {"budget", &finance::ReportsScreen::_rep_budget},       {"aged debtors", &finance::ReportsScreen::_rep_aged},
            {"ratios", &finance::ReportsScreen::_rep_ratios}};
        for (const auto& [name, draw] : views) {
            (screen->*draw)();
            QVERIFY(t->figures_drawn());
            QApplication::processEvents();
            QCOMPARE(t->app.size(), size);
            check_fits(t->app, QLatin1String(name));
        }
        screen->_rep_gl_of(*core::account_by_code("1000"));
        QVERIFY(t->figures_drawn());
        QApplication::processEvents();
        QCOMPARE(t->app.size(), size);
        check_fits(t->app, QStringLiteral("general ledger"));
        // The ledger's list shows all its columns in its width.
        QVERIFY(!screen->_gl_tv->horizontalScrollBar()->isVisible());
        QCOMPARE(screen->_gl_tv->header()->length(), screen->_gl_tv->viewport()->width());
    }

    void the_three_tile_columns_are_equal_data() {
        QTest::addColumn<QString>("books");
        QTest::newRow("demo") << "demo";
        QTest::newRow("huge figures") << "huge figures";
        QTest::newRow("one large figure") << "one large figure";  // only the first column's tile is wide
    }
    void the_three_tile_columns_are_equal() {
        QFETCH(QString, books);
        TestApp* t = nullptr;
        std::unique_ptr<TestApp> holder;
        prepare(books, t, holder);
        t->app.showNormal();
        t->app.resize(1180, 740);
        t->sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(QTest::qWaitForWindowExposed(&t->app));
        QVERIFY(t->figures_drawn());
        auto width = [&](const char* key) {
            return t->app.content->findChild<QWidget*>(QStringLiteral("tile_%1").arg(QLatin1String(key)))->width();
        };
        // The grid shares its width out whole pixels at a time.
        QVERIFY(std::abs(width("cash") - width("income")) <= 1);
        QVERIFY(std::abs(width("income") - width("expense")) <= 1);
        QCOMPARE(width("profit"), width("cash"));
    }

    void size_place_and_maximised_state_are_remembered_data() {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void size_place_and_maximised_state_are_remembered() {
        QFETCH(bool, maximised);
        const QRect placed(40, 30, 900, 520);
        {
            TestApp first;
            first.app.showNormal();
            first.app.setGeometry(placed);
            if (maximised) first.app.showMaximized();
            QTest::qWait(20);
            first.app.close();
        }
        TestApp second;
        QVERIFY(QTest::qWaitForWindowExposed(&second.app));
        QCOMPARE(second.app.isMaximized(), maximised);
        // (The offscreen platform keeps no separate normal size for a maximised window, so only the state of
        // a maximised one can be compared here.)
        if (!maximised) QCOMPARE(second.app.geometry(), placed);
    }

    // A window remembered on a larger screen, or partly off this one, comes back whole on this one.
    void a_remembered_window_is_moved_onto_the_screen_data() {
        QTest::addColumn<QRect>("placed");
        QTest::newRow("past the right and bottom edges") << QRect(700, 300, 900, 520);
        QTest::newRow("above and left of the screen") << QRect(-400, -200, 900, 520);
        QTest::newRow("larger than the screen") << QRect(0, 0, 1600, 1000);
    }
    void a_remembered_window_is_moved_onto_the_screen() {
        QFETCH(QRect, placed);
        {
            TestApp first;
            first.app.showNormal();
            first.app.setGeometry(placed);
            QTest::qWait(20);
            first.app.close();
        }
        TestApp second;
        QVERIFY(QTest::qWaitForWindowExposed(&second.app));
        const QRect free = second.app.screen()->availableGeometry();
        QVERIFY2(free.contains(second.app.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(second.app.frameGeometry().x())
                                .arg(second.app.frameGeometry().y()).arg(second.app.frameGeometry().width())
                                .arg(second.app.frameGeometry().height())));
    }

    // On a netbook's screen in demo mode the entries do not all fit: the bar shows that it scrolls, and every
    // entry, "Settings" the last, can be scrolled into full view.
    void the_navigation_scrolls_to_every_entry() {
        TestApp* t = nullptr;
        std::unique_ptr<TestApp> holder;
        prepare(QStringLiteral("demo"), t, holder);
        t->sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(QTest::qWaitForWindowExposed(&t->app));
        auto* area = t->app.side->findChild<QScrollArea*>(QStringLiteral("entries_area"));
        QVERIFY(area);
        QTRY_VERIFY(t->app.side->findChild<QWidget*>(QStringLiteral("nav_settings"))->isVisible() &&
                    area->viewport()->height() > 0);
        const bool fits = area->widget()->minimumSizeHint().height() <= area->viewport()->height();
        QTRY_COMPARE(area->verticalScrollBar()->isVisible(), !fits);
        for (const QString& key : t->nav_keys()) {
            QWidget* entry = t->app.side->findChild<QWidget*>(QStringLiteral("nav_") + key);
            area->ensureWidgetVisible(entry, 0, 0);
            const int top = entry->mapTo(area->viewport(), QPoint(0, 0)).y();
            QVERIFY2(top >= 0 && top + entry->height() <= area->viewport()->height(), qPrintable(key));
        }
    }

    void symbols_come_from_the_colour_font_data() {
        QTest::addColumn<QString>("symbol");
        // Every symbol of the navigation, the sign-in screen, the buttons and the message boxes.
        for (const char* s : {"📊", "💵", "🧾", "📒", "📈", "🧮", "📦", "\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1",
                              "👥", "🔑", "⚙", "🚪", "👤", "🎭", "🔢", "🔙", "➕", "✔", "📅", "💬", "⚠", "⛔", "❓",
                              "💸", "🖨"})
            QTest::newRow(s) << QString::fromUtf8(s);
    }
    void symbols_come_from_the_colour_font() {
        QFETCH(QString, symbol);
        QImage black = render(symbol, "#000000"), red = render(symbol, "#ff0000");
        // The symbol is drawn (not blank) and its pixels do not follow the pen, as a glyph of a text font
        // (or the box for a missing one) would.
        QVERIFY(!blank(black));
        QCOMPARE(black, red);
        QVERIFY(render(QStringLiteral("Settings"), "#000000") != render(QStringLiteral("Settings"), "#ff0000"));
    }

    // Labels with symbols share what a text measures and how it is laid out: a label that changes its font
    // or its padding must still be sized as Qt sizes it, and drawn at its new size.
    void symbol_labels_follow_their_font_and_padding() {
        finance::install_label_painter();
        const QString text = QStringLiteral("💵  Record");
        std::unique_ptr<QLabel> l(finance::label(text, 12, false, "#000000"));
        finance::FlatButton button(nullptr, text, [] {});
        for (QLabel* w : {l.get(), static_cast<QLabel*>(&button)}) {
            const QSize small = w->sizeHint();
            QCOMPARE(small, w->QLabel::sizeHint());
            w->setFont(finance::ui_font(24));
            QCOMPARE(w->sizeHint(), w->QLabel::sizeHint());
            QCOMPARE(w->minimumSizeHint(), w->QLabel::minimumSizeHint());
            QVERIFY(w->sizeHint().height() > small.height());
            finance::paint(w, "#000000", nullptr, 20, 20);
            QCOMPARE(w->sizeHint(), w->QLabel::sizeHint());
        }

        // The same text drawn at 12 and then at 24 points: the second picture is the larger one.
        auto inked_height = [&](int points) {
            std::unique_ptr<QLabel> drawn(finance::label(text, points, false, "#000000"));
            finance::fill(drawn.get(), "#ffffff");
            drawn->adjustSize();
            const QImage image = drawn->grab().toImage();
            int top = image.height(), bottom = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) != QColor(Qt::white)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            return bottom - top + 1;
        };
        const int at12 = inked_height(12), at24 = inked_height(24);
        QVERIFY2(at24 > at12 * 3 / 2, qPrintable(QStringLiteral("%1 then %2 pixels").arg(at12).arg(at24)));
    }

    void the_label_font_is_the_desktops() {
        const QFont f = finance::ui_font(12, true);
        QCOMPARE(f.families().value(0), QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
        QCOMPARE(f.families().value(1), QStringLiteral("Noto Color Emoji"));
        QCOMPARE(f.pointSize(), 12);
        QCOMPARE(QFontInfo(finance::fixed_font(10)).fixedPitch(), true);
    }

    void dialogs_have_no_minimise_or_maximise_and_choice_lists_match_the_entries() {
        TestApp t;
        auto* d = t.app._form(QStringLiteral("Add user"),
                              {finance::Field::text(QStringLiteral("name"), QStringLiteral("Name")),
                               finance::Field::combo(QStringLiteral("role"), QStringLiteral("Role"),
                                                     {QStringLiteral("Admin"), QStringLiteral("Viewer")}),
                               finance::Field::account(QStringLiteral("acc"), QStringLiteral("Account"),
                                                       t.app._acc_choices())},
                              [](const finance::FormValues&) -> std::optional<QString> { return std::nullopt; });
        const Qt::WindowFlags flags = d->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        const int entry_points = qobject_cast<QLineEdit*>(d->input(QStringLiteral("name")))->font().pointSize();
        QCOMPARE(qobject_cast<QComboBox*>(d->input(QStringLiteral("role")))->font().pointSize(), entry_points);
        QCOMPARE(qobject_cast<QComboBox*>(d->input(QStringLiteral("acc")))->font().pointSize(), entry_points);
        d->close();
    }

    void message_boxes_show_their_whole_title_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("info") << int(finance::MessageDialog::Kind::Info);
        QTest::newRow("question") << int(finance::MessageDialog::Kind::Question);
        QTest::newRow("pin prompt") << int(finance::MessageDialog::Kind::Text);
    }
    void message_boxes_show_their_whole_title() {
        QFETCH(int, kind);
        TestApp t;
        finance::MessageDialog box(&t.app, finance::MessageDialog::Kind(kind), QStringLiteral("PIN not recognised."));
        box.show();
        QCOMPARE(box.windowTitle(), QStringLiteral("Tavelo Finance Manager"));
        QFont bold = box.font();
        bold.setBold(true);
        QVERIFY(box.width() >= QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 100);
        QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // The application's buttons: flat buttons, the first answers yes.
        auto buttons = box.findChildren<finance::FlatButton*>();
        QVERIFY(!buttons.isEmpty());
        press(buttons.front());
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    void the_pin_prompt_masks_and_cancels() {
        TestApp t;
        finance::MessageDialog box(&t.app, finance::MessageDialog::Kind::Text, QStringLiteral("Enter your PIN"), true);
        box.show();
        QCOMPARE(box.entry()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(box.entry(), QStringLiteral("1234"));
        QTest::keyClick(&box, Qt::Key_Escape);
        QCOMPARE(box.result(), int(QDialog::Rejected));
        QCOMPARE(box.findChild<finance::FlatButton*>(QStringLiteral("cancel"))->text(), QStringLiteral("Cancel"));
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
