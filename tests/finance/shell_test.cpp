// The shell: every navigation entry opens its screen with its header and marks itself current; the windows
// over it go with the session.
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;

// Each test function, and each data row, runs on a fresh temporary book: init builds it and
// cleanup destroys it, so a company_name or journal written in one run never reaches the next.
class ShellTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    // Qt Test calls init before every test function and before every data row, so each row of a
    // data-driven test starts with empty books.
    void init() { book_ = std::make_unique<TempBook>(); }
    void cleanup() { book_.reset(); }

    // Each row pairs the key in a nav_ object name with the exact page_title text; the dashboard
    // row expects the company name that the test writes before the app is built.
    void each_entry_shows_its_screen_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("dashboard") << "dashboard"
                                   << "📊  Kato Farm";
        QTest::newRow("transactions") << "transactions"
                                      << "💵  Record a transaction";
        QTest::newRow("invoices") << "invoices"
                                  << "🧾  Invoices & Bills";
        QTest::newRow("accounts") << "accounts"
                                  << "📒  Chart of Accounts";
        QTest::newRow("reports") << "reports"
                                 << "📈  Financial Reports";
        QTest::newRow("taxes") << "taxes"
                               << "🧮  Taxes";
        QTest::newRow("efris") << "efris"
                               << "🧾  EFRIS e-Invoicing (URA)";
        QTest::newRow("stock") << "stock"
                               << "📦  Items & Stock";
        QTest::newRow("payroll") << "payroll"
                                 << "\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1  Staff & Payroll";
        QTest::newRow("contacts") << "contacts"
                                  << "👥  Customers & Suppliers";
        QTest::newRow("users") << "users"
                               << "🔑  Users";
        QTest::newRow("settings") << "settings"
                                  << "⚙  Settings";
    }
    // The company name is set before TestApp is constructed and signed in, so the dashboard title
    // can show it and sign-in lands in the shell rather than in first-run setup.
    void each_entry_shows_its_screen() {
        QFETCH(QString, key);
        QFETCH(QString, title);
        core::set_setting("company_name", "Kato Farm");
        TestApp t;
        t.sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
        press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_") + key));
        // _cur is optional; value_or(QString()) turns "no screen open" into an empty string, which
        // cannot equal any key, so that case fails too.
        QCOMPARE(t.app._cur.value_or(QString()), key);
        auto titles = t.app.content->findChildren<QLabel*>(QStringLiteral("page_title"));
        // findChildren also counts hidden widgets, so exactly one title shows that the previous
        // screen's widgets were removed, not merely hidden.
        QCOMPARE(titles.size(), 1);  // the previous screen is gone
        QCOMPARE(titles[0]->text(), title);
        // Every entry in _nav is checked, not just the pressed one: only the pressed key may
        // report is_current, so the mark moves instead of piling up.
        for (auto& [k, entry] : t.app._nav) QCOMPARE(entry->is_current(), k == key);
    }

    void entry_texts_and_bar_lines() {
        core::set_setting("company_name", "Kato Farm");
        TestApp t;
        t.sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
        QCOMPARE(t.app._nav.at(QStringLiteral("invoices"))->text(),
                 QStringLiteral("   🧾  Invoices & Bills"));
        // The bar's width is fixed at 248 pixels; the entry text starts with three spaces before
        // the icon.
        QCOMPARE(t.app.side->width(), 248);
        QCOMPARE(t.app.side->findChild<QLabel*>(QStringLiteral("version_line"))->text(),
                 QStringLiteral("v1.0 · double-entry accounting"));
        QCOMPARE(t.app.side->findChild<QLabel*>(QStringLiteral("sign_out"))->text(),
                 QStringLiteral("   🚪  Sign out"));
        // Outside the demo the bar has no demo_label; the sign-in tests check that it appears
        // inside the demo.
        QVERIFY(!t.app.side->findChild<QLabel*>(QStringLiteral("demo_label")));
    }

    void pdf_output_loads_in_this_build() {
        // The build links the PDF library: print buttons must be on offer.
        QVERIFY(finance::load_pdf_output());
        QVERIFY(finance::HAS_PDF);
    }

    void the_window_carries_the_programs_icon_at_every_size() {
        TestApp t;
        const QIcon icon = t.app.windowIcon();
        QVERIFY(!icon.isNull());
        // Each requested size must come back exactly, with no smaller image scaled up; the sample
        // point scales with it: at 16 it is pixel (2, 8), at 256 it is (32, 128).
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QImage drawn = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(drawn.size(), QSize(size, size));
            // The program's teal at the middle of the left edge, not a blank or generic picture.
            QCOMPARE(drawn.pixelColor(size / 8, size / 2).name(), QStringLiteral("#10657a"));
        }
    }

    // Every kind of window over the main one goes with the session: nothing of it stays for the next person
    // at the sign-in screen, nor a stale list over restored books.
    void every_window_closes_with_the_session_data() {
        // The rows are the three ways a session ends, each handled by a different App method
        // below.
        QTest::addColumn<QString>("end");
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("local restore") << "local restore";
        QTest::newRow("cloud restore") << "cloud restore";
    }
    void every_window_closes_with_the_session() {
        QFETCH(QString, end);
        core::set_setting("company_name", "Kato Farm");
        // A capital journal is recorded before the app starts so JournalViewer gets a real journal
        // to show; account code "1000" must exist in a fresh book's chart.
        const auto journal = core::record_capital("2026-03-01", 500000, core::account_by_code("1000")->id);
        TestApp t;
        t.sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
        finance::App& app = t.app;
        // Reports must be open first, because the last tool comes from the ReportsScreen found in
        // content.
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_reports")));
        const QList<QWidget*> tools{new finance::JournalViewer(app, journal), new finance::RecurringWindow(app),
                                    new finance::AssetsWindow(app), new finance::ReconcileWindow(app),
                                    new finance::TaxRegisterWindow(app), new finance::PayrollHistoryWindow(app),
                                    app.content->findChild<finance::ReportsScreen*>()->_rep_gl()};
        // All seven tools are shown before the session ends; the count check below relies on each
        // of them being a visible top-level window.
        for (QWidget* w : tools) w->show();
        QVERIFY(app._erase_data());
        // A one-field form with a date input, created only so that a date picker can be opened
        // over it.
        auto* form = app._form(QStringLiteral("F"), {finance::Field::date(QStringLiteral("d"), QStringLiteral("D"))},
                               [](const finance::FormValues&) { return std::optional<QString>(); });
        app._date_picker(qobject_cast<QLineEdit*>(form->input(QStringLiteral("d"))));
        // Lists the class names of every visible top-level window except the main one, sorted so
        // the final comparison does not depend on stacking order.
        auto open_windows = [&app] {
            QStringList out;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != &app && w->isVisible()) out << QLatin1String(w->metaObject()->className());
            out.sort();
            return out;
        };
        // The seven tools plus three more windows from the steps between must all be open;
        // otherwise the empty list at the end would prove nothing.
        QCOMPARE(open_windows().size(), tools.size() + 3);
        if (end == QLatin1String("sign-out"))
            app._sign_out();
        else if (end == QLatin1String("local restore"))
            app._books_restored(QStringLiteral("Restored."));
        else
            app._restart_required(QStringLiteral("Restored from cloud. Please restart."));
        // Comparing with an empty list makes a failure print the class name of every window still
        // open.
        QCOMPARE(open_windows(), QStringList());
    }

    void company_falls_back_to_your_business() {
        TestApp t;
        // The fallback holds both with no setting at all and with an empty company name.
        QCOMPARE(t.app._company(), QStringLiteral("Your business"));
        core::set_setting("company_name", "");
        QCOMPARE(t.app._company(), QStringLiteral("Your business"));
        core::set_setting("company_name", "Kato Farm");
        QCOMPARE(t.app._company(), QStringLiteral("Kato Farm"));
    }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
