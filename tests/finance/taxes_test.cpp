// The taxes screen: the computed taxes and their total for a period, the tax register window with adding,
// editing and removing, the VAT payment, the WHT and PAYE calculators, the printed tax summary read back
// with pdftotext, a Viewer's screen and the failures of the computation and of the printout, on real book
// files.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;
using finance::TaxRegisterWindow;

namespace {

// The build's default password, which "admin" keeps in a TempBook made with Admin::Changed, so
// signing in with it goes straight to the main window without being asked for a new one.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// The five seeded taxes as the screen shows them on a book without activity.
const QStringList SEEDED_ZERO = {
    "VAT  (VAT-net)|URA     0",
    "Income Tax (Corporation)  (Profit)|URA     0",
    "Withholding Tax (WHT)  (Manual)|URA     use calculator",
    "Local Service Tax (LST)  (Fixed)|Local Government     0",
    "PAYE  (Manual)|URA     use calculator",
};

// Turns an account code into its id for the posting calls below; the lookup is dereferenced
// unchecked, so the code must exist in the book's chart.
std::int64_t code(const char* c) {
    return core::account_by_code(c)->id;
}

// This year so far: sales of 1,000,000 with 180,000 VAT, purchases of 400,000 with 72,000 VAT and rent
// of 100,000, so VAT of 108,000 and a profit of 500,000 (income tax 150,000); and a sale of last year.
void trade() {
    // Dated last year, so it only counts in periods that reach back into 2025: there it adds
    // 90,000 of VAT and 500,000 of sales.
    core::create_invoice("2025-12-20", std::nullopt, 500000, code("4000"), 90000);
    // This year's only sale: its 180,000 VAT less the bill's 72,000 input VAT leaves the 108,000
    // net VAT the screen shows.
    core::create_invoice("2026-01-15", std::nullopt, 1000000, code("4000"), 180000);
    // The 400,000 is a cost against profit and the 72,000 is input VAT that reduces what is owed.
    core::create_bill("2026-02-10", std::nullopt, 400000, code("5020"), 72000);
    // Paid from account 1000 with no VAT, so it only lowers profit: 1,000,000 − 400,000 − 100,000
    // = 500,000, and 30% of that is 150,000. In March alone it is the only activity.
    core::record_expense("2026-03-01", 100000, code("5200"), code("1000"), "Store rent");
}

// For queries that return exactly one row, such as a COUNT; the row is dereferenced unchecked and
// its first column is read as an integer.
std::int64_t count(const char* sql) {
    return (*core::q1(sql))[0].i64();
}

// A user signed in on the taxes screen.
struct OnTaxes : TestApp {
    // The prompts are replaced before signing in, so any box shown during sign-in or the first
    // draw is recorded in shown instead of opening on the desktop. The constructor returns only
    // once the first figures are drawn or the wait has failed.
    explicit OnTaxes(const QString& username = QStringLiteral("admin"), const QString& password = ADMIN_PW) {
        app.set_prompts(std::make_unique<FakePrompts>(&shown, &texts));
        sign_in(username, password);
        // The side bar's taxes entry is found by object name and pressed, as a user would open the
        // screen.
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_taxes")));
        QVERIFY(figures_drawn());
    }
    // taxes_screen takes a non-const App, so this const accessor casts constness away to call it.
    finance::TaxesScreen* screen() const { return finance::taxes_screen(const_cast<finance::App&>(app)); }
    // A button of the screen once the taxes (with their print and export buttons) are drawn.
    QWidget* button(const char* name) {
        // Waiting first matters because the print and export buttons only appear with the figures.
        // Null means the wait failed or the signed-in role has no such button, and the Viewer
        // tests rely on the second case.
        if (!figures_drawn()) return nullptr;
        // findChild searches every descendant of the content, so buttons nested inside the
        // screen's body are found too.
        return app.content->findChild<QWidget*>(QLatin1String(name));
    }
    // The period fields. "from" is a finance::DateEntry, which the date test casts it to so it can
    // reach the field's note.
    QLineEdit* entry(const char* name) const {
        return app.content->findChild<QLineEdit*>(QLatin1String(name));
    }
    // Searches top-level widgets, so dialogs opened from the register window are found as well as
    // those from the screen. It returns null once the dialog has closed, which is how tests tell
    // an accepted save from a refused one.
    FormDialog* dialog() const { return window<FormDialog>(); }
    // Presses a screen button and returns whatever form dialog is then visible, or null if the
    // press opened none.
    FormDialog* open(const char* name) {
        press(button(name));
        return dialog();
    }
    // The register window is a separate top-level widget, so it is found through window() rather
    // than under the content.
    TaxRegisterWindow* manage() {
        press(button("manage_taxes"));
        return window<TaxRegisterWindow>();
    }
    // The rows once the worker's taxes are drawn.
    QList<QWidget*> row_widgets() {
        // When the figures never arrive the result is empty, the same as for a screen that drew no
        // taxes.
        if (!figures_drawn()) return {};
        // Only direct children of the body count, so deeper widgets that share the name are not
        // taken as rows. The order is the body's child order, which the tests expect to follow the
        // register.
        return screen()->_body->findChildren<QWidget*>(QStringLiteral("tax_row"), Qt::FindDirectChildrenOnly);
    }
    // The computed taxes, "left|right".
    QStringList rows() {
        // Each row has a "left" label with name and basis and a "right" one with authority and
        // amount, joined with "|" as in SEEDED_ZERO.
        QStringList out;
        for (QWidget* row : row_widgets())
            out << row->findChild<QLabel*>(QStringLiteral("left"))->text() + QLatin1Char('|') +
                       row->findChild<QLabel*>(QStringLiteral("right"))->text();
        return out;
    }
    QString caption() const {
        // The caption names the period the figures were computed for, not what the fields hold
        // now; tests use it to tell an edited field from a new computation.
        return screen()->_body->findChild<QLabel*>(QStringLiteral("tax_caption"))->text();
    }
    // The total's value, or nothing when the screen has no total.
    QString total() {
        // A marker rather than empty, so a wait that timed out cannot pass a test that expects no
        // total.
        if (!figures_drawn()) return QStringLiteral("(not drawn)");
        auto* line = screen()->_body->findChild<QWidget*>(QStringLiteral("tax_total"));
        // Without a tax_total widget the computation drew no figures and the result is empty;
        // otherwise it is the value as displayed, with thousands commas.
        return line ? line->findChild<QLabel*>(QStringLiteral("line_value"))->text() : QString();
    }
    // How the next question is answered.
    void answer(bool yes) { static_cast<FakePrompts&>(app.prompts()).answer = yes; }
    void compute(const QString& from, const QString& to) {
        // Setting text alone computes nothing; only the press afterwards redraws, and button()
        // waits for any earlier draw first.
        entry("from")->setText(from);
        entry("to")->setText(to);
        press(button("compute"));
    }
};

QStringList register_rows(TaxRegisterWindow* w) {
    // The register list's rows with every column joined by "|", through the shared rows helper.
    return rows(w->_taxes_tv);
}

void select(TaxRegisterWindow* w, const QString& name) {
    auto* list = w->_taxes_tv;
    // Compares column 0, the name as displayed, so an inactive tax must be given with its "
    // (off)" suffix; if several rows match, the last one stays current.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name) list->setCurrentItem(list->topLevelItem(i));
    // Fails the calling test, naming the tax, when no row matched.
    QVERIFY2(list->currentItem() && list->currentItem()->text(0) == name, qPrintable(name));
}

// The register as the book holds it, "name|rate|basis|authority|active", in id order.
QStringList held_taxes() {
    QStringList out;
    // The rate goes through arg(double) in its default format, so 0.01 reads "0.01" and 50000
    // "50000", and the active flag comes out as 1 or 0, as the expected strings show.
    for (const auto& t : core::list_taxes())
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(QString::fromStdString(t.name))
                   .arg(t.rate)
                   .arg(QString::fromStdString(t.basis), QString::fromStdString(t.authority))
                   .arg(t.active);
    return out;
}

std::int64_t add_inactive(const char* name, double rate, const char* basis) {
    // add_tax makes the tax active; the update then switches it off and keeps its name, rate,
    // basis and "URA".
    auto id = core::add_tax(name, rate, basis, "URA");
    core::update_tax(id, name, rate, basis, "URA", false);
    return id;
}

// The amount at the end of a row's right-hand text ("URA     108,000" gives 108,000).
QString amount_of(const QString& right) {
    // Takes the text after the last space, so runs of padding do not matter; a manual row's "URA
    // use calculator" gives "calculator".
    return right.section(QLatin1Char(' '), -1);
}

// The last word of the line of the text that holds `label`.
QString figure_after(const QString& text, const QString& label) {
    // The layout output pads columns with spaces. simplified collapses them so that the last
    // space-separated word is the figure, and the first line containing the label wins.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(label)) return line.simplified().section(QLatin1Char(' '), -1);
    // The message names the label, so a failed QCOMPARE shows which line was missing instead of an
    // empty string.
    return QStringLiteral("(no line with %1)").arg(label);
}

QString pdf_text(const QString& path) {
    QProcess p;
    // -layout keeps each label on the same line as its figure, and "-" sends the text to standard
    // output instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits up to 30 seconds. A timeout, or a pdftotext that could not be started, gives empty
    // text, which fails the contains checks that follow.
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// QTest runs the private slots in the order they are declared. A fresh book is made before each
// test and dropped after it, while the viewer folder lasts for the whole run.
class TaxesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;
    // A stand-in for the desktop's PDF viewer, first on PATH: it notes the files it is asked to open.
    QTemporaryDir viewer_dir_;

    // The file the viewer script appends to, one line for each file it was asked to open.
    QString opened_record() const { return viewer_dir_.filePath(QStringLiteral("opened")); }
    QStringList opened() const {
        QFile f(opened_record());
        // Before anything is opened the file does not exist, which gives an empty list;
        // SkipEmptyParts drops the empty piece after the final newline.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

  private slots:
    void initTestCase() {
        // Runs once before all tests. It writes a script named xdg-open that appends its first
        // argument to the record, so opening a PDF leaves its path there and launches nothing.
        QVERIFY(viewer_dir_.isValid());
        const QString viewer = viewer_dir_.filePath(QStringLiteral("xdg-open"));
        QFile script(viewer);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(opened_record()).toUtf8());
        script.close();
        // The script must be executable by its owner, or it could not be run in place of the real
        // opener.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // Prepended with ':' so this folder is searched before any other xdg-open; the changed
        // PATH lasts for the rest of the process.
        qputenv("PATH", QDir::toNativeSeparators(viewer_dir_.path()).toLocal8Bit() + ':' + path);
    }

    void init() {
        // Each test starts from an empty book with the clock pinned to 2026-03-15. That is why the
        // period defaults to 2026-01-01 to 2026-03-15.
        book_ = std::make_unique<TempBook>();
        core::set_setting("company_name", "Kato Farm");
        // Print buttons exist only with PDF output. Starting from false keeps print_taxes off the
        // screen unless a test calls load_pdf_output itself.
        finance::HAS_PDF = false;
        // Removing the record makes opened() count only the files opened by the current test.
        QFile::remove(opened_record());
    }
    void cleanup() {
        // Destroying the book removes its temporary folder. HAS_PDF is cleared again so that a
        // test which loaded PDF output does not pass it on.
        book_.reset();
        finance::HAS_PDF = false;
    }

    void the_seeded_register_on_a_year_of_trade() {
        trade();
        OnTaxes t;
        // _cur holds the key of the screen shown; an empty optional compares as an empty string.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("taxes"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("🧮  Taxes"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
                 QStringLiteral("Indicative Ugandan taxes computed from your own records — for planning and "
                                "provisioning."));
        // The financial year so far.
        QCOMPARE(t.entry("from")->text(), QStringLiteral("2026-01-01"));
        // The period runs from the start of the financial year to the pinned day.
        QCOMPARE(t.entry("to")->text(), QStringLiteral("2026-03-15"));
        // Each name is checked on its own, so a failure names the button that is missing.
        for (const char* name : {"compute", "manage_taxes", "wht", "vat_payment", "paye"})
            QVERIFY2(t.button(name), name);

        QCOMPARE(t.caption(), QStringLiteral("Taxes for this business · 2026-01-01 to 2026-03-15"));
        auto* heading = t.screen()->_body->findChild<QWidget*>(QStringLiteral("tax_heading"));
        QCOMPARE(heading->findChild<QLabel*>(QStringLiteral("left"))->text(), QStringLiteral("Tax"));
        QCOMPARE(heading->findChild<QLabel*>(QStringLiteral("right"))->text(),
                 QStringLiteral("Authority        Amount"));
        // From trade(): VAT 180,000 − 72,000 = 108,000 and income tax 30% of 500,000 = 150,000.
        // LST is a fixed 0, and the Manual taxes say "use calculator" instead of giving an amount.
        QCOMPARE(t.rows(), (QStringList{
                               "VAT  (VAT-net)|URA     108,000",
                               "Income Tax (Corporation)  (Profit)|URA     150,000",
                               "Withholding Tax (WHT)  (Manual)|URA     use calculator",
                               "Local Service Tax (LST)  (Fixed)|Local Government     0",
                               "PAYE  (Manual)|URA     use calculator",
                           }));
        // The manual taxes in the muted colour, the others in ink; they stay out of the total.
        const auto rows = t.row_widgets();
        // Indices 2 and 4 are WHT and PAYE, the two Manual taxes in the seeded order.
        for (int i = 0; i < rows.size(); ++i) {
            const QString sheet = rows[i]->findChild<QLabel*>(QStringLiteral("right"))->styleSheet();
            QVERIFY2(sheet.contains(QLatin1String(i == 2 || i == 4 ? finance::MUT : finance::INK)),
                     qPrintable(sheet));
        }
        // 108,000 + 150,000 + LST's 0; the Manual rows add nothing.
        QCOMPARE(t.total(), QStringLiteral("258,000"));
        auto* total = t.screen()->_body->findChild<QWidget*>(QStringLiteral("tax_total"));
        QCOMPARE(total->findChild<QLabel*>(QStringLiteral("line_label"))->text(),
                 QStringLiteral("Total indicative tax (auto-computed)"));
        QVERIFY(total->findChild<QLabel*>(QStringLiteral("line_value"))
                    ->styleSheet()
                    .contains(QLatin1String(finance::RED)));
        QCOMPARE(t.screen()->_body->findChild<QLabel*>(QStringLiteral("tax_note"))->text(),
                 QStringLiteral(
                     "Indicative, from your own records — confirm final liabilities with your accountant / "
                     "URA. Add or remove taxes with “Manage taxes”."));
        // Without PDF output there is nothing to print.
        QVERIFY(!t.button("print_taxes"));
        // said() also empties the record; nothing was shown during sign-in or drawing.
        QCOMPARE(t.said(), QStringList());
    }

    void the_total_adds_every_tax_but_the_manual_ones_data() {
        // Each row adds one tax, under a local authority, on top of the seeded five and trade().
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("from");  // empty: the period the screen starts with
        QTest::addColumn<QString>("row");   // empty: not on the screen
        QTest::addColumn<QString>("total");

        // Without the extra tax the year's total is VAT 108,000 and income tax 150,000.
        QTest::newRow("a fixed amount") << "Market dues" << 50000.0 << "Fixed" << true << ""
                                        << "Market dues  (Fixed)|Kampala Capital City Authority     50,000"
                                        << "308,000";
        // From 2030 on there is no trade, so every seeded tax comes to 0 and the fixed 50,000 is
        // the whole total.
        QTest::newRow("a fixed amount in a period without trade")
            << "Market dues" << 50000.0 << "Fixed" << true << "2030-01-01"
            << "Market dues  (Fixed)|Kampala Capital City Authority     50,000"
            << "50,000";
        // 1% of this year's 1,000,000 sales is 10,000, and 258,000 + 10,000 = 268,000.
        QTest::newRow("a share of sales") << "Produce cess" << 0.01 << "Sales" << true << ""
                                          << "Produce cess  (Sales)|Kampala Capital City Authority     10,000"
                                          << "268,000";
        // 25% of the 500,000 profit is 125,000, computed beside the seeded 30%: 258,000 + 125,000
        // = 383,000.
        QTest::newRow("a second profit tax at its own rate")
            << "Farm income tax" << 0.25 << "Profit" << true << ""
            << "Farm income tax  (Profit)|Kampala Capital City Authority     125,000"
            << "383,000";
        // Shown with "use calculator" and left out of the sum, so the total stays 258,000.
        QTest::newRow("a manual tax")
            << "Presumptive tax" << 0.05 << "Manual" << true << ""
            << "Presumptive tax  (Manual)|Kampala Capital City Authority     use calculator"
            << "258,000";
        // Not drawn at all: five rows, and the total unchanged.
        QTest::newRow("an inactive tax") << "Old levy" << 0.175 << "Sales" << false << ""
                                         << ""
                                         << "258,000";
    }
    void the_total_adds_every_tax_but_the_manual_ones() {
        QFETCH(QString, name);
        QFETCH(double, rate);
        QFETCH(QString, basis);
        QFETCH(bool, active);
        QFETCH(QString, from);
        QFETCH(QString, row);
        QFETCH(QString, total);
        trade();
        auto id =
            core::add_tax(name.toStdString(), rate, basis.toStdString(), "Kampala Capital City Authority");
        // add_tax always stores an active tax, so switching it off takes a second call.
        if (!active)
            core::update_tax(id, name.toStdString(), rate, basis.toStdString(),
                             "Kampala Capital City Authority", false);
        OnTaxes t;
        // Only rows with a start date recompute, from that date to the end of 2030; the others
        // keep the year to date the screen opened with.
        if (!from.isEmpty()) t.compute(from, QStringLiteral("2030-12-31"));
        QStringList rows = t.rows();
        // The seeded five, plus one when the extra tax is active.
        QCOMPARE(rows.size(), row.isEmpty() ? 5 : 6);
        if (!row.isEmpty()) QCOMPARE(rows.last(), row);  // after the seeded five, in register order
        QCOMPARE(t.total(), total);
        QCOMPARE(t.said(), QStringList());
    }

    void the_figures_follow_the_dates_when_compute_is_pressed() {
        trade();
        OnTaxes t;
        // The spaces around the date are accepted on computing, and the caption afterwards shows
        // the trimmed date.
        t.entry("from")->setText(QStringLiteral(" 2026-03-01 "));
        t.entry("to")->setText(QStringLiteral("2026-03-31"));
        // Edited, not computed: the figures keep their period.
        QCOMPARE(t.caption(), QStringLiteral("Taxes for this business · 2026-01-01 to 2026-03-15"));
        QCOMPARE(t.total(), QStringLiteral("258,000"));
        press(t.button("compute"));
        QCOMPARE(t.caption(), QStringLiteral("Taxes for this business · 2026-03-01 to 2026-03-31"));
        // March holds only the 100,000 rent: a loss, so income tax is 0, and with no sales or
        // bills the VAT is 0.
        QCOMPARE(t.rows(), SEEDED_ZERO);  // March has only the rent: a loss, and no VAT
        QCOMPARE(t.total(), QStringLiteral("0"));

        // The whole of both years, typed day first; then a date that is not one, refused beside its field
        // with the figures left as they were.
        t.compute(QStringLiteral("1/1/25"), QStringLiteral("31 Dec 2026"));
        // "1/1/25" is read day first with a two-digit year, and the field is rewritten in ISO
        // form.
        QCOMPARE(t.caption(), QStringLiteral("Taxes for this business · 2025-01-01 to 2026-12-31"));
        QCOMPARE(t.entry("from")->text(), QStringLiteral("2025-01-01"));
        // Both years: VAT 90,000 + 180,000 − 72,000 = 198,000; profit 1,500,000 − 500,000 =
        // 1,000,000, at 30% 300,000; 498,000 in all.
        QCOMPARE(amount_of(t.rows()[0]), QStringLiteral("198,000"));
        QCOMPARE(amount_of(t.rows()[1]), QStringLiteral("300,000"));
        QCOMPARE(t.total(), QStringLiteral("498,000"));
        QCOMPARE(t.said(), QStringList());
        // A word instead of a date gives one error box and the same message under the field, and
        // the figures computed last stay as they were.
        t.compute(QStringLiteral("March"), QStringLiteral("2026-12-31"));
        QCOMPARE(t.said(), QStringList{QStringLiteral("error: From: enter a date such as 05/07/2026.")});
        // The cast relies on the from field being a DateEntry.
        QLabel* note = static_cast<finance::DateEntry*>(t.entry("from"))->note();
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(), QStringLiteral("From: enter a date such as 05/07/2026."));
        QCOMPARE(t.caption(), QStringLiteral("Taxes for this business · 2025-01-01 to 2026-12-31"));
        QCOMPARE(t.total(), QStringLiteral("498,000"));
        // Enter in a period field computes, as the button does.
        t.entry("from")->setText(QStringLiteral("01/03/2026"));
        t.entry("to")->setText(QStringLiteral("31/03/2026"));
        // Return in the "to" field computes with both fields as they were typed.
        QTest::keyClick(t.entry("to"), Qt::Key_Return);
        QCOMPARE(t.caption(), QStringLiteral("Taxes for this business · 2026-03-01 to 2026-03-31"));
        QCOMPARE(t.rows(), SEEDED_ZERO);
        QCOMPARE(t.said(), QStringList());
    }

    void the_register_window_lists_every_tax_with_its_rate() {
        // Inactive taxes are listed in the register window but not on the screen.
        add_inactive("Old levy", 0.175, "Sales");
        core::add_tax("Market dues", 50000, "Fixed", "Kampala Capital City Authority");
        // A rate with many digits, shown rounded to six significant digits as 12.3457%.
        core::add_tax("Odd rate", 0.123456789, "Profit", "URA");
        OnTaxes t;
        TaxRegisterWindow* w = t.manage();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Manage taxes"));
        QCOMPARE(w->size(), QSize(640, 420));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("caption"))->text(),
                 QStringLiteral("Taxes this business is subject to"));
        auto* header = w->_taxes_tv->headerItem();
        QCOMPARE((QStringList{header->text(0), header->text(1), header->text(2), header->text(3)}),
                 (QStringList{"Tax", "Rate", "Basis", "Authority"}));
        // Rates show as percentages except for Fixed taxes, whose rate is an amount: 50000 reads
        // "50,000" and LST's zero reads "0", not "0%". Inactive taxes get "  (off)" after the
        // name.
        QCOMPARE(register_rows(w), (QStringList{
                                       "VAT|18%|VAT-net|URA",
                                       "Income Tax (Corporation)|30%|Profit|URA",
                                       "Withholding Tax (WHT)|6%|Manual|URA",
                                       "Local Service Tax (LST)|0|Fixed|Local Government",
                                       "PAYE|0%|Manual|URA",
                                       "Old levy  (off)|17.5%|Sales|URA",
                                       "Market dues|50,000|Fixed|Kampala Capital City Authority",
                                       "Odd rate|12.3457%|Profit|URA",
                                   }));
        // The inactive tax is not on the screen.
        QCOMPARE(t.rows().size(), 7);
        // Seven rows on screen, the eight in the register less the inactive levy, and none of them
        // is that levy.
        for (const QString& row : t.rows())
            QVERIFY2(!row.startsWith(QStringLiteral("Old levy")), qPrintable(row));
        // A second press brings the same window forward.
        QCOMPARE(t.manage(), w);
        // Counting the app's children shows that the second press made no new window.
        QCOMPARE(t.app.findChildren<TaxRegisterWindow*>().size(), 1);
    }

    void a_new_tax_keeps_vat_net_unless_another_basis_is_chosen() {
        trade();
        OnTaxes t;
        TaxRegisterWindow* w = t.manage();
        QVERIFY(w);
        // add_tax is a button in the register window, not on the screen.
        press(w->findChild<QWidget*>(QStringLiteral("add_tax")));
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("New tax"));
        QCOMPARE(typed(d, "name"), QString());
        // The rate opens at "0" and the basis at the first choice, VAT-net.
        QCOMPARE(typed(d, "rate"), QStringLiteral("0"));
        QCOMPARE(choices(d, "basis"),
                 (QStringList{"VAT-net", "Profit", "Sales", "Payroll", "Fixed", "Manual"}));
        QCOMPARE(box(d, "basis")->currentText(), QStringLiteral("VAT-net"));
        QCOMPARE(typed(d, "authority"), QStringLiteral("URA"));

        // Refused without a name: everything typed stays, nothing is stored.
        type(d, "name", QStringLiteral("  "));
        type(d, "rate", QStringLiteral("0.01"));
        save(d);
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter a name."));
        QCOMPARE(typed(d, "rate"), QStringLiteral("0.01"));
        // Still the five seeded taxes: the refused save stored nothing.
        QCOMPARE(count("SELECT COUNT(*) FROM taxes"), 5);

        // The surrounding spaces are trimmed before the name is stored.
        type(d, "name", QStringLiteral(" Produce cess "));
        save(d);
        QVERIFY(!t.dialog());
        // The basis was never changed, so the tax is stored as VAT-net with its rate of 0.01, and
        // the screen then computes it exactly like VAT.
        QCOMPARE(held_taxes().last(), QStringLiteral("Produce cess|0.01|VAT-net|URA|1"));
        QCOMPARE(register_rows(w).last(), QStringLiteral("Produce cess|1%|VAT-net|URA"));
        // The screen is drawn anew: the new tax is the net VAT once more.
        QCOMPARE(t.rows().last(), QStringLiteral("Produce cess  (VAT-net)|URA     108,000"));
        // 258,000 + the new row's 108,000 = 366,000.
        QCOMPARE(t.total(), QStringLiteral("366,000"));

        // Another basis, chosen, and an amount with thousands commas.
        press(w->findChild<QWidget*>(QStringLiteral("add_tax")));
        d = t.dialog();
        QVERIFY(d);
        type(d, "name", QStringLiteral("Market dues"));
        // The comma is accepted, and the rate is stored as 50000.
        type(d, "rate", QStringLiteral("50,000"));
        box(d, "basis")->setCurrentText(QStringLiteral("Fixed"));
        type(d, "authority", QStringLiteral("KCCA"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(held_taxes().last(), QStringLiteral("Market dues|50000|Fixed|KCCA|1"));
        QCOMPARE(register_rows(w).last(), QStringLiteral("Market dues|50,000|Fixed|KCCA"));
        // 366,000 + the fixed 50,000 = 416,000.
        QCOMPARE(t.total(), QStringLiteral("416,000"));
    }

    void editing_a_tax_keeps_its_active_flag_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");  // the name in the window
        QTest::addColumn<QString>("rate");   // the rate field as the dialog opens
        QTest::addColumn<QString>("basis");
        QTest::addColumn<int>("active");
        QTest::newRow("an active tax") << "VAT"
                                       << "VAT"
                                       << "0.18"
                                       << "VAT-net" << 1;
        QTest::newRow("an inactive tax") << "Old levy"
                                         << "Old levy  (off)"
                                         << "0.175"
                                         << "Sales" << 0;
        // A zero rate opens as an empty field, not as "0".
        QTest::newRow("a rate of 0 shows empty") << "PAYE"
                                                 << "PAYE"
                                                 << ""
                                                 << "Manual" << 1;
    }
    void editing_a_tax_keeps_its_active_flag() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, rate);
        QFETCH(QString, basis);
        QFETCH(int, active);
        trade();
        // The book now holds six taxes: the seeded five and this one.
        add_inactive("Old levy", 0.175, "Sales");
        OnTaxes t;
        TaxRegisterWindow* w = t.manage();
        QVERIFY(w);
        // Without a selected row nothing opens.
        press(w->findChild<QWidget*>(QStringLiteral("edit_tax")));
        QVERIFY(!t.dialog());

        select(w, shown);
        press(w->findChild<QWidget*>(QStringLiteral("edit_tax")));
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit tax"));
        QCOMPARE(typed(d, "name"), name);
        QCOMPARE(typed(d, "rate"), rate);
        QCOMPARE(box(d, "basis")->currentText(), basis);
        // Every field in the dialog is replaced. The active flag is not among them, so the stored
        // flag has to survive the save.
        type(d, "name", name + QStringLiteral(" (revised)"));
        type(d, "rate", QStringLiteral("0.2"));
        box(d, "basis")->setCurrentText(QStringLiteral("Manual"));
        type(d, "authority", QStringLiteral("Uganda Revenue Authority"));
        save(d);
        QVERIFY(!t.dialog());

        // Found by the new name; the row is dereferenced unchecked, so the rename must have been
        // stored.
        auto r = *core::q1("SELECT name, rate, basis, authority, active FROM taxes WHERE name = ?",
                           {(name + QStringLiteral(" (revised)")).toStdString()});
        QCOMPARE(r[1].num(), 0.2);
        QCOMPARE(QString::fromStdString(r[2].str()), QStringLiteral("Manual"));
        QCOMPARE(QString::fromStdString(r[3].str()), QStringLiteral("Uganda Revenue Authority"));
        QCOMPARE(r[4].i64(), active);
        // Still six: the edit updated the tax in place rather than adding one.
        QCOMPARE(count("SELECT COUNT(*) FROM taxes"), 6);
        // replace changes shown in place and keeps the "  (off)" suffix of the inactive tax, so
        // the expected row matches how the window lists it.
        QVERIFY(register_rows(w).contains(shown.replace(name, name + QStringLiteral(" (revised)")) +
                                          QStringLiteral("|20%|Manual|Uganda Revenue Authority")));
        // The screen is drawn anew: a tax now manual leaves the total.
        if (name == QLatin1String("VAT")) {
            // VAT is now Manual: its row says "use calculator" and the total drops to the income
            // tax's 150,000.
            QCOMPARE(t.rows().first(),
                     QStringLiteral("VAT (revised)  (Manual)|Uganda Revenue Authority     use calculator"));
            QCOMPARE(t.total(), QStringLiteral("150,000"));
        } else {
            // The other rows revise a tax that was inactive or already Manual, so the total stays
            // 258,000.
            QCOMPARE(t.total(), QStringLiteral("258,000"));
        }
    }

    void a_double_click_or_enter_edits_the_row() {
        OnTaxes t;
        TaxRegisterWindow* w = t.manage();
        QVERIFY(w);
        // The list's geometry is only valid once the window is shown, and the click positions
        // below depend on it.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* list = w->_taxes_tv;
        // A double click under the rows opens nothing.
        const QPoint below(10, list->viewport()->height() - 5);
        QVERIFY(!list->itemAt(below));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
        QVERIFY(!t.dialog());

        // Row 3 is the fourth seeded tax, Local Service Tax.
        const QPoint at = list->visualItemRect(list->topLevelItem(3)).center();
        // The click selects the row before the press and double click arrive at the same point.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(typed(d, "name"), QStringLiteral("Local Service Tax (LST)"));
        QCOMPARE(box(d, "basis")->currentText(), QStringLiteral("Fixed"));
        QCOMPARE(typed(d, "authority"), QStringLiteral("Local Government"));
        d->cancel();
        // QTRY_VERIFY keeps polling with the event loop running until the dialog has gone.
        QTRY_VERIFY(!t.dialog());

        // Row 1 is the income tax; Return on the list opens the current row for editing.
        list->setCurrentItem(list->topLevelItem(1));
        QTest::keyClick(list, Qt::Key_Return);
        d = t.dialog();
        QVERIFY(d);
        QCOMPARE(typed(d, "name"), QStringLiteral("Income Tax (Corporation)"));
        // The stored 0.3 is shown as a fraction, not as a percentage.
        QCOMPARE(typed(d, "rate"), QStringLiteral("0.3"));
    }

    void removing_a_tax_asks_first() {
        trade();
        add_inactive("Old levy", 0.175, "Sales");
        OnTaxes t;
        TaxRegisterWindow* w = t.manage();
        QVERIFY(w);
        press(w->findChild<QWidget*>(QStringLiteral("remove_tax")));
        // With nothing selected, no question is asked and nothing is removed.
        QCOMPARE(t.said(), QStringList());  // nothing selected: no question

        select(w, QStringLiteral("Income Tax (Corporation)"));
        // A "no" to the question keeps all six taxes.
        t.answer(false);
        press(w->findChild<QWidget*>(QStringLiteral("remove_tax")));
        QCOMPARE(t.said(), QStringList{"ask: Remove this tax?"});
        QCOMPARE(count("SELECT COUNT(*) FROM taxes"), 6);

        t.answer(true);
        press(w->findChild<QWidget*>(QStringLiteral("remove_tax")));
        // said() was emptied by the previous call, so only this second question is listed.
        QCOMPARE(t.said(), QStringList{"ask: Remove this tax?"});
        QCOMPARE(count("SELECT COUNT(*) FROM taxes WHERE name = 'Income Tax (Corporation)'"), 0);
        // Five rows are left in the register, the inactive levy among them.
        QCOMPARE(register_rows(w).size(), 5);
        QVERIFY(!register_rows(w).join(QLatin1Char('\n')).contains(QStringLiteral("Income Tax")));
        // Four rows on screen (VAT, WHT, LST, PAYE), and the total is the VAT's 108,000 alone.
        QCOMPARE(t.rows().size(), 4);
        QCOMPARE(t.total(), QStringLiteral("108,000"));
    }

    void a_vat_payment_is_posted_and_leaves_the_vat_row_as_it_was() {
        trade();
        OnTaxes t;
        FormDialog* d = t.open("vat_payment");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Record VAT payment to URA"));
        // The date opens at the pinned day, and the amount opens empty.
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-15"));
        QCOMPARE(typed(d, "amount"), QString());
        // Only cash accounts are offered; the next test turns that mark off everywhere and is left
        // with no choices.
        QCOMPARE(choices(d, "from"),
                 (QStringList{"1000  Cash on Hand", "1010  Bank Account", "1020  Mobile Money"}));

        const auto journals = count("SELECT COUNT(*) FROM journal");
        // Empty, zero, negative and non-numeric amounts all get the same message and leave the
        // dialog open.
        for (const char* amount : {"", "0", "-108000", "a lot"}) {
            type(d, "amount", QLatin1String(amount));
            save(d);
            QCOMPARE(t.dialog(), d);
            QCOMPARE(d->error_line()->text(), QStringLiteral("Enter the amount paid."));
        }
        // None of the refused saves posted a journal.
        QCOMPARE(count("SELECT COUNT(*) FROM journal"), journals);

        type(d, "amount", QStringLiteral("108,000"));
        // Index 1 is "1010  Bank Account".
        box(d, "from")->setCurrentIndex(1);
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(t.said(),
                 QStringList{"info: VAT payment recorded — it will not distort future VAT returns."});
        // The journal with the highest id is the payment just posted.
        auto j = *core::q1("SELECT id, entry_date, source, created_by FROM journal ORDER BY id DESC LIMIT 1");
        QCOMPARE(QString::fromStdString(j[1].str()), QStringLiteral("2026-03-15"));
        QCOMPARE(QString::fromStdString(j[2].str()), QStringLiteral("VAT Payment"));
        QCOMPARE(QString::fromStdString(j[3].str()), QStringLiteral("admin"));
        QStringList lines;
        for (const auto& r : core::q("SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN accounts a "
                                     "ON a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.id",
                                     {j[0].i64()}))
            lines << QStringLiteral("%1 %2 %3")
                         .arg(QString::fromStdString(r[0].str()))
                         .arg(r[1].num())
                         .arg(r[2].num());
        // Debit 2100 and credit the chosen account 1010, 108,000 each; num() prints whole amounts
        // without decimals.
        QCOMPARE(lines, (QStringList{"2100 108000 0", "1010 0 108000"}));
        // Remittances are left out of the VAT return.
        QCOMPARE(t.rows().first(), QStringLiteral("VAT  (VAT-net)|URA     108,000"));
        QCOMPARE(t.total(), QStringLiteral("258,000"));
    }

    void a_vat_payment_without_a_cash_account_is_refused() {
        // With no cash account anywhere, the payment has no account to come from.
        core::ex("UPDATE accounts SET is_cash = 0");
        OnTaxes t;
        FormDialog* d = t.open("vat_payment");
        QVERIFY(d);
        QCOMPARE(choices(d, "from"), QStringList());
        type(d, "amount", QStringLiteral("5000"));
        save(d);
        QCOMPARE(t.dialog(), d);
        // The wording is not pinned here; what matters is that the dialog stays open, keeps the
        // amount, posts nothing and opens no box.
        QVERIFY(!d->error_line()->text().isEmpty());
        QCOMPARE(typed(d, "amount"), QStringLiteral("5000"));
        QCOMPARE(count("SELECT COUNT(*) FROM journal"), 0);
        QCOMPARE(t.said(), QStringList());
    }

    void the_wht_calculator_data() {
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("rate");  // empty: as the dialog opens
        QTest::addColumn<QString>("said");  // empty: refused with "Enter an amount."
        // 6% of 1,000,000 is 60,000, which leaves 940,000 for the supplier.
        QTest::newRow("at the default 6%")
            << "1,000,000"
            << ""
            << "info: WHT to withhold: UGX 60,000\nNet to pay supplier: UGX 940,000";
        // 15% typed over the default of 6.
        QTest::newRow("at 15%") << "1000000"
                                << "15"
                                << "info: WHT to withhold: UGX 150,000\nNet to pay supplier: UGX 850,000";
        QTest::newRow("at 0%") << "500000"
                               << "0"
                               << "info: WHT to withhold: UGX 0\nNet to pay supplier: UGX 500,000";
        // 6% of 123,457 is 7,407.42, which leaves 116,049.58; cents appear only when the amount
        // has them.
        QTest::newRow("with cents")
            << "123,457"
            << ""
            << "info: WHT to withhold: UGX 7,407.42\nNet to pay supplier: UGX 116,049.58";
        // These last three rows are refused: no amount, words, and a negative amount.
        QTest::newRow("no amount") << ""
                                   << ""
                                   << "";
        QTest::newRow("words") << "a million"
                               << ""
                               << "";
        QTest::newRow("negative") << "-1000"
                                  << ""
                                  << "";
    }
    void the_wht_calculator() {
        QFETCH(QString, gross);
        QFETCH(QString, rate);
        QFETCH(QString, said);
        OnTaxes t;
        FormDialog* d = t.open("wht");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Withholding tax (WHT) calculator"));
        QCOMPARE(typed(d, "gross"), QString());
        // The rate field opens at 6, the default the rows without a rate rely on.
        QCOMPARE(typed(d, "rate"), QStringLiteral("6"));
        type(d, "gross", gross);
        // An empty rate in the data keeps the default of 6.
        if (!rate.isEmpty()) type(d, "rate", rate);
        save(d);
        if (said.isEmpty()) {
            QCOMPARE(t.dialog(), d);
            QCOMPARE(d->error_line()->text(), QStringLiteral("Enter an amount."));
            QCOMPARE(t.said(), QStringList());
        } else {
            QVERIFY(!t.dialog());
            QCOMPARE(t.said(), QStringList{said});
        }
        // The calculator only reports; it posts nothing.
        QCOMPARE(count("SELECT COUNT(*) FROM journal"), 0);  // nothing is posted
    }

    void the_paye_calculator_data() {
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("said");  // empty: refused with "Enter an amount."
        // Net pay is gross less PAYE: 1,000,000 − 202,000 = 798,000.
        QTest::newRow("1,000,000") << "1,000,000"
                                   << "info: PAYE (monthly): UGX 202,000\nNet pay: UGX 798,000";
        // At 235,000 there is no PAYE, so net pay equals gross.
        QTest::newRow("at the tax-free threshold") << "235000"
                                                   << "info: PAYE (monthly): UGX 0\nNet pay: UGX 235,000";
        // 12,000,000 − 3,702,000 = 8,298,000.
        QTest::newRow("above the surcharge threshold")
            << "12,000,000"
            << "info: PAYE (monthly): UGX 3,702,000\nNet pay: UGX 8,298,000";
        // A zero salary is refused, as words are.
        QTest::newRow("zero") << "0"
                              << "";
        QTest::newRow("words") << "salary"
                               << "";
    }
    void the_paye_calculator() {
        QFETCH(QString, gross);
        QFETCH(QString, said);
        OnTaxes t;
        FormDialog* d = t.open("paye");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("PAYE calculator (monthly)"));
        type(d, "gross", gross);
        save(d);
        if (said.isEmpty()) {
            QCOMPARE(t.dialog(), d);
            QCOMPARE(d->error_line()->text(), QStringLiteral("Enter an amount."));
            QCOMPARE(t.said(), QStringList());
        } else {
            QVERIFY(!t.dialog());
            QCOMPARE(t.said(), QStringList{said});
        }
        QCOMPARE(count("SELECT COUNT(*) FROM journal"), 0);
    }

    void a_viewer_gets_the_figures_the_calculators_and_the_printout() {
        // Loads PDF output for this test only, so print_taxes exists; cleanup clears HAS_PDF
        // again.
        QVERIFY(finance::load_pdf_output());
        trade();
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        // Signs in as the Viewer just added.
        OnTaxes t(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        // A Viewer gets neither the register nor the VAT payment, both of which change the book,
        // but keeps computing, the calculators and printing.
        for (const char* name : {"manage_taxes", "vat_payment"}) QVERIFY2(!t.button(name), name);
        for (const char* name : {"compute", "wht", "paye", "print_taxes"}) QVERIFY2(t.button(name), name);
        QCOMPARE(t.rows().size(), 5);
        // The same figures an administrator sees.
        QCOMPARE(t.total(), QStringLiteral("258,000"));
        FormDialog* d = t.open("paye");
        QVERIFY(d);
        type(d, "gross", QStringLiteral("1000000"));
        save(d);
        // The calculator answers with its single info box, as it does for any role.
        QCOMPARE(t.said().size(), 1);
    }

    void the_note_points_only_to_buttons_there_are_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("note");
        // The sentence every role sees; the pointer to Manage taxes is added only for roles that
        // have that button.
        const QString indicative = QStringLiteral(
            "Indicative, from your own records — confirm final liabilities with your accountant / URA.");
        QTest::newRow("Admin") << "Admin" << indicative + " Add or remove taxes with “Manage taxes”.";
        QTest::newRow("Accountant") << "Accountant"
                                    << indicative + " Add or remove taxes with “Manage taxes”.";
        QTest::newRow("Viewer") << "Viewer" << indicative;
    }
    void the_note_points_only_to_buttons_there_are() {
        QFETCH(QString, role);
        QFETCH(QString, note);
        // The role comes from the data row.
        core::add_user("amos", "amos-2026", "Amos", role.toStdString());
        OnTaxes t(QStringLiteral("amos"), QStringLiteral("amos-2026"));
        QCOMPARE(t.screen()->_body->findChild<QLabel*>(QStringLiteral("tax_note"))->text(), note);
        // The note mentions Manage taxes exactly when the button is there.
        QCOMPARE(t.button("manage_taxes") != nullptr, note.contains(QStringLiteral("Manage taxes")));
    }

    void a_failed_computation_shows_the_engines_message() {
        // The computation needs an account with code 2100, the one a VAT payment debits, so
        // renaming it makes the computation fail.
        core::ex("UPDATE accounts SET code = '2199' WHERE code = '2100'");
        OnTaxes t;
        // The engine's message appears as one error box during the first draw; it is recorded
        // because the prompts were set before signing in.
        QCOMPARE(t.said(), QStringList{"error: The chart of accounts has no account with code 2100."});
        // The screen is there, with its period and buttons, and no figures.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("taxes"));
        QVERIFY(t.screen());
        QCOMPARE(t.caption(), QStringLiteral("Taxes for this business · 2026-01-01 to 2026-03-15"));
        QCOMPARE(t.rows(), QStringList());
        // No total widget is drawn, so total() gives empty rather than "(not drawn)".
        QCOMPARE(t.total(), QString());

        // It stays usable: once the account is back, Compute draws the figures.
        core::ex("UPDATE accounts SET code = '2100' WHERE code = '2199'");
        // The code is restored on a book with no trade, so every seeded tax comes out at zero.
        press(t.button("compute"));
        QCOMPARE(t.rows(), SEEDED_ZERO);
        QCOMPARE(t.said(), QStringList());
    }

    void the_tax_summary_pdf_reads_back_to_the_figures_on_screen() {
        QVERIFY(finance::load_pdf_output());
        trade();
        OnTaxes t;
        const QStringList rows = t.rows();
        QCOMPARE(rows.size(), 5);
        // Edited after drawing, not computed: the printout is of the period on screen.
        t.entry("to")->setText(QStringLiteral("2025-12-31"));
        press(t.button("print_taxes"));
        QCOMPARE(t.said(), QStringList());
        // QTRY_COMPARE polls until the viewer script has recorded the one path the program asked
        // it to open.
        QTRY_COMPARE(opened().size(), 1);
        const QString path = opened().first();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Tax_Summary.pdf"));
        const QString text = pdf_text(path);
        QVERIFY2(text.contains(QStringLiteral("Tax Summary (indicative)")), qPrintable(text));
        // The printed period is the one on screen, not the "to" date typed afterwards.
        QVERIFY2(text.contains(QStringLiteral("2026-01-01 to 2026-03-15")), qPrintable(text));
        // The printout's VAT and income tax match the first two rows on screen, 108,000 and
        // 150,000.
        QCOMPARE(figure_after(text, QStringLiteral("Net VAT payable")), amount_of(rows[0]));
        QCOMPARE(figure_after(text, QStringLiteral("Estimated income tax")), amount_of(rows[1]));
        // With the seeded register the two totals agree.
        QCOMPARE(figure_after(text, QStringLiteral("Total indicative tax")), t.total());
        // With the seeded register the total is 108,000 + 150,000.
        QCOMPARE(t.total(), QStringLiteral("258,000"));
    }

    void a_failed_printout_shows_the_engines_message() {
        QVERIFY(finance::load_pdf_output());
        trade();
        // The printout's income tax takes its rate from the settings, the screen's from the register.
        core::set_setting("income_tax_rate", "thirty");
        // The screen still draws, since it takes its income tax rate from the register.
        OnTaxes t;
        const QStringList rows = t.rows();
        press(t.button("print_taxes"));
        // The bad setting fails only the printout, with a single error box carrying the engine's
        // message.
        QCOMPARE(t.said(), QStringList{"error: The setting income_tax_rate is not a number: \"thirty\""});
        // The figures stay as drawn, and the print button is still there to try again.
        QCOMPARE(t.rows(), rows);
        QVERIFY(t.button("print_taxes"));
    }
};

// QTEST_MAIN creates the application object and runs the slots; the moc include supplies the
// Q_OBJECT code for a class defined in this .cpp file.
QTEST_MAIN(TaxesTest)
#include "taxes_test.moc"
