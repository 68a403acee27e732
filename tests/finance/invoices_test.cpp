// The invoices and bills screen: its three lists from the book, raising invoices, bills and quotations
// (with the invoice counter), converting a quotation, recording payments, printing the selected document
// (read back with pdftotext, the desktop's viewer replaced by a recorder on PATH) and what a Viewer is
// offered, on a real book file.
#include <QComboBox>
#include <QDir>
#include <QColor>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;
using finance::TableView;

namespace {

// The default admin password, used wherever a test signs in as the admin.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);
// Tab positions in the order the screen shows them. list() and show() rely on these values
// matching the tab widget's indices.
enum Tab { QUOTES = 0, INVOICES = 1, BILLS = 2, NOTES = 3 };

// A user signed in on the invoices screen.
struct OnInvoices : TestApp {
    // Installs recording prompts before signing in, so every message the screen would show lands
    // in shown and texts instead of blocking. It then clicks the side-bar entry as a user would,
    // so the invoices screen is reached through the normal navigation.
    explicit OnInvoices(const QString& username = QStringLiteral("admin"),
                        const QString& password = ADMIN_PW) {
        app.set_prompts(std::make_unique<FakePrompts>(&shown, &texts));
        sign_in(username, password);
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_invoices")));
    }
    // Looked up again on each call instead of being kept, so a test always sees the screen the
    // content area holds at that moment.
    finance::InvoicesScreen* screen() const { return app.content->findChild<finance::InvoicesScreen*>(); }
    QWidget* button(const QString& name) const { return app.content->findChild<QWidget*>(name); }
    FormDialog* dialog() const { return window<FormDialog>(); }
    // Any value other than QUOTES, INVOICES or BILLS falls through to the notes list.
    TableView* list(Tab tab) const {
        auto* s = screen();
        return tab == QUOTES     ? s->_quotes_tv
               : tab == INVOICES ? s->_invoices_tv
               : tab == BILLS    ? s->_bills_tv
                                 : s->_notes_tv;
    }
    // Clicks the tab as a person does.
    void show(Tab tab) const {
        // Clicks the centre of the tab's rectangle so the tab bar changes the page through its own
        // signals, then checks that the switch took.
        QTabBar* bar = screen()->_tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QCOMPARE(screen()->_tabs->currentIndex(), int(tab));
    }
    // Shows the tab and clicks the row.
    void pick(Tab tab, int row) const {
        show(tab);
        TableView* l = list(tab);
        // Clicks the centre of the row's first cell in viewport coordinates. Exactly one selected
        // id afterwards proves this click selected the row, rather than an earlier selection.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                          l->visualRect(l->table()->index(row, 0)).center());
        QCOMPARE(l->selected_ids().size(), 1);
    }
    // Presses a button of the screen and returns the dialog it opened, or null.
    FormDialog* open(const QString& name) {
        // Returns null when the press showed a message instead of opening a dialog. The tests use
        // this to check each refusal that needs a selection or a payment.
        press(button(name));
        return dialog();
    }
    QStringList rows(Tab tab) const {
        return qtsupport::rows(list(tab));
    }
};

// Selects by visible text. When the text is missing, it records a failure naming that text and
// returns before changing the selection.
void choose(FormDialog* d, const char* key, const QString& text) {
    const int at = box(d, key)->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box(d, key)->setCurrentIndex(at);
}

// The label beside a form's field.
QString label_of(FormDialog* d, const char* key) {
    // Searches every label for the one whose buddy is the field's input. It returns empty when
    // there is none, so a missing label fails the compare instead of crashing.
    for (auto* l : d->findChildren<QLabel*>())
        if (l->buddy() == d->input(QString::fromLatin1(key))) return l->text();
    return {};
}

// The first cell of the query's result as an integer. The query must always return a row, which
// COUNT and COALESCE(MAX) do.
std::int64_t count(const char* sql) {
    return (*core::q1(sql))[0].i64();
}

// An amount as the tests write it: whole numbers without decimals.
QString n(double v) {
    // Formats with two decimals, then drops a trailing ".00". 590000 gives "590000", while
    // 1250000.5 keeps "1250000.50", so fractions stay visible in expected strings.
    QString text = QString::number(v, 'f', 2);
    return text.endsWith(QLatin1String(".00")) ? text.chopped(3) : text;
}

std::int64_t account(const char* code) {
    return core::account_by_code(code)->id;
}

QString counter() {
    // Reads "1" when the setting was never written, which is the state of a fresh book.
    return QString::fromStdString(core::get_setting("next_invoice_no", "1"));
}

// Every document in the book, "type number contact total vat paid status date due journal?", by id.
QStringList documents() {
    // Fields are joined by single spaces. An empty contact name or due date therefore leaves two
    // spaces together, which the expected strings spell out. The journal link is turned into
    // posted or unposted, and money goes through n.
    QStringList out;
    for (const auto& r :
         core::q("SELECT d.doctype, d.number, COALESCE(c.name, ''), d.total, d.vat, d.paid, d.status, "
                 "d.doc_date, d.due_date, d.journal_id IS NOT NULL, d.memo FROM documents d "
                 "LEFT JOIN contacts c ON c.id = d.contact_id ORDER BY d.id"))
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                   .arg(QString::fromStdString(r[0].str()), QString::fromStdString(r[1].str()),
                        QString::fromStdString(r[2].str()))
                   .arg(n(r[3].num()), n(r[4].num()), n(r[5].num()))
                   .arg(QString::fromStdString(r[6].str()), QString::fromStdString(r[7].str()),
                        QString::fromStdString(r[8].str()))
                   .arg(r[9].i64() ? QStringLiteral("posted") : QStringLiteral("unposted"),
                        QString::fromStdString(r[10].str()));
    return out;
}

// The lines of an entry, "code debit credit", in line order.
QStringList lines_of(std::int64_t journal_id) {
    // Lines are ordered by their id, so they appear in the order the entry wrote them. Debit and
    // credit both go through n, so "1100 3540000 0" is one line.
    QStringList out;
    for (const auto& r : core::q("SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN accounts a ON "
                                 "a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.id",
                                 {journal_id}))
        out << QStringLiteral("%1 %2 %3")
                   .arg(QString::fromStdString(r[0].str()), n(r[1].num()), n(r[2].num()));
    return out;
}

std::int64_t last_journal() {
    // The highest journal id, or 0 when the journal is empty. Tests compare it before and after a
    // save to see whether an entry was posted, and the receipt file is named after it.
    return count("SELECT COALESCE(MAX(id), 0) FROM journal");
}

QString pdf_text(const QString& path) {
    QProcess p;
    // Runs pdftotext with -layout and writes the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A timeout or a non-zero exit gives a marker string. The contains checks that follow then
    // fail and show the marker, instead of the test hanging.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return QStringLiteral("(pdftotext failed)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The numbers of a list's rows, top to bottom.
QStringList numbers(const TableView* list) {
    QStringList out;
    // Uses the first column's text as the list shows it, so the order reflects any sorting or
    // filtering applied on screen.
    for (int r = 0; r < list->row_count(); ++r) out << list->text(r, 0);
    return out;
}

// Clicks a list's heading as a person does.
void click_heading(TableView* list, const QString& heading) {
    // Finds the column by its heading text. It then clicks the middle of that section in header
    // viewport coordinates, so column widths and scrolling do not move the click off target.
    QHeaderView* h = list->header();
    int column = -1;
    for (int c = 0; c < list->table()->columnCount(); ++c)
        if (list->table()->headerData(c, Qt::Horizontal).toString() == heading) column = c;
    QVERIFY2(column >= 0, qPrintable(heading));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
}

// Picks the drop-down's entry of that text.
void pick_entry(QComboBox* box, const QString& text) {
    // Unlike choose, it takes the box itself, for the screen's filter boxes that are not form
    // fields. A null box fails first.
    QVERIFY(box);
    const int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

// Prompts whose save chooser answers with `path`.
struct SavingPrompts : FakePrompts {
    QString path;
    SavingPrompts(TestApp& t, QString to) : FakePrompts(&t.shown, &t.texts), path(std::move(to)) {}
    // Every save chooser answers with the fixed path, whatever caption, folder or filter it is
    // given.
    QString save_file(const QString&, const QString&, const QString&) override { return path; }
};

}  // namespace

class InvoicesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;
    // PATH and TMPDIR as they were before init changed them. cleanup puts them back.
    QByteArray path_, tmpdir_;
    // Ids of the customer and the supplier that init adds to each new book.
    std::int64_t customer_ = 0, supplier_ = 0;

    // Where the recording viewer writes the paths it was asked to open.
    QString viewer_log() const { return QDir(book_->dir()).filePath(QStringLiteral("viewer.log")); }
    // Polls for the log up to 500 times, 10 ms apart, which is about five seconds. It returns
    // empty when the viewer never ran, so a compare against the expected path then fails.
    QString opened() const {
        // The viewer runs on its own: give it a moment to write.
        for (int i = 0; i < 500 && !QFile::exists(viewer_log()); ++i) QTest::qWait(10);
        QFile f(viewer_log());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll());
    }
    QString pdf_folder() const { return book_->pdfs(); }

  private slots:
    // Fails the whole run at once when PDF output cannot be loaded, since the printing and receipt
    // tests depend on it.
    void initTestCase() { QVERIFY(finance::load_pdf_output()); }

    void init() {
        book_ = std::make_unique<TempBook>();
        // Each test starts with the business name set and one customer and one supplier, so every
        // dialog's contact list has something to choose.
        core::set_setting("company_name", "Kato Farm");
        customer_ = core::add_contact("Mukasa Traders", "Customer");
        supplier_ = core::add_contact("Agro Inputs Ltd", "Supplier");
        // PDFs go to the test's own documents folder, and the desktop's viewer is a script that records its
        // argument: no real viewer ever starts.
        QDir(book_->dir()).mkpath(QStringLiteral("tmp"));
        QDir(book_->dir()).mkpath(QStringLiteral("bin"));
        const QString viewer = QDir(book_->dir()).filePath(QStringLiteral("bin/xdg-open"));
        QFile script(viewer);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script prints each argument on its own line into a .part file, then renames that
        // file over the log. opened() therefore never reads a log that is still being written.
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && /bin/mv '%1.part' '%1'\n")
                .arg(viewer_log())
                .toUtf8());
        script.close();
        // The owner-only execute bit is enough for the shell to run the script through PATH.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        path_ = qgetenv("PATH");
        tmpdir_ = qgetenv("TMPDIR");
        // The script's folder goes first on PATH, so it is found before any installed xdg-open.
        qputenv("PATH", QDir(book_->dir()).filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + path_);
        // Temporary files also go under the book's folder, and are removed together with it.
        qputenv("TMPDIR", QDir(book_->dir()).filePath(QStringLiteral("tmp")).toLocal8Bit());
    }
    void cleanup() {
        qputenv("PATH", path_);
        // qgetenv gave a null array when TMPDIR was not set. In that case it is unset again
        // instead of being set to an empty value.
        if (tmpdir_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir_);
        // A test may set HAS_PDF to false. Loading PDF output again restores the real value before
        // the next test builds its screen.
        finance::HAS_PDF = finance::load_pdf_output();
        book_.reset();
    }

    void lists_each_tab_newest_first() {
        // The accounts are looked up by code in the fresh book: sales income, the bank and an
        // expense.
        const auto sales = account("4000"), bank = account("1010"), inputs = account("5000");
        core::create_quote("2026-03-01", customer_, 100000, 0, "Q-1", "Maize");
        auto gone = core::create_quote("2026-03-02", customer_, 200000, 0, "Q-2");
        core::convert_quote(gone, sales);  // becomes INV-0001 dated today, 2026-03-15
        // No contact and no number leave empty cells in the row. The list shows the gross, so
        // 50,000 plus 9,000 appears as 59,000.
        core::create_quote("2026-03-03", std::nullopt, 50000, 9000, "", "No customer yet");
        auto paid = core::create_invoice("2026-02-10", customer_, 500000, sales, 90000, "", "INV-0100");
        core::pay_document(paid, 590000, bank, "2026-02-20");
        // A fractional total is listed with two decimals (1,250,000.50), while whole totals show
        // none.
        auto part = core::create_invoice("2026-02-10", supplier_, 1250000.5, sales, 0, "", "INV-0101");
        core::pay_document(part, 250000, bank, "2026-02-21");
        auto voided = core::create_invoice("2026-03-10", customer_, 70000, sales);
        // The status is changed straight in the table. The list must show the row as Void without
        // any voiding logic having run.
        core::ex("UPDATE documents SET status = 'Void' WHERE id = ?", {voided});
        core::create_bill("2026-01-05", supplier_, 800000, inputs, 0, "", "B-101", "Fertiliser");
        core::create_bill("2026-03-05", std::nullopt, 30000, inputs);

        OnInvoices t;
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("invoices"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("🧾  Invoices & Bills"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
                 QStringLiteral("Track what customers owe you (AR) and what you owe suppliers (AP)."));
        QTabWidget* tabs = t.screen()->_tabs;
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i) labels << tabs->tabText(i);
        // The labels carry two spaces on each side, and the compare needs them exactly.
        QCOMPARE(labels, (QStringList{"  Quotations  ", "  Invoices (money owed to you)  ",
                                      "  Bills (money you owe)  ", "  Credit notes  "}));
        QCOMPARE(tabs->currentIndex(), int(QUOTES));

        auto headings = [&](Tab tab) {
            QStringList out;
            auto* model = t.list(tab)->table();
            for (int c = 0; c < model->columnCount(); ++c)
                out << model->headerData(c, Qt::Horizontal).toString();
            return out;
        };
        QCOMPARE(headings(QUOTES), (QStringList{"Number", "Customer", "Date", "Total", "Status"}));
        QCOMPARE(headings(INVOICES), (QStringList{"Number", "Name", "Date", "Total", "Paid", "Status"}));
        QCOMPARE(headings(BILLS), headings(INVOICES));

        // Only open quotations; paid invoices stay; the voided one stays too, marked.
        QCOMPARE(t.rows(QUOTES),
                 (QStringList{"||2026-03-03|59,000|Open", "Q-1|Mukasa Traders|2026-03-01|100,000|Open"}));
        // Invoices are listed newest date first. For equal dates, the later-created one comes
        // first. Paid and voided invoices stay listed with their status, and the part-paid one
        // shows what it has received.
        QCOMPARE(t.rows(INVOICES), (QStringList{
                                       "INV-0001|Mukasa Traders|2026-03-15|200,000|0|Open",
                                       "|Mukasa Traders|2026-03-10|70,000|0|Void",
                                       "INV-0101|Agro Inputs Ltd|2026-02-10|1,250,000.50|250,000|Part",
                                       "INV-0100|Mukasa Traders|2026-02-10|590,000|590,000|Paid",
                                   }));
        // Bills follow the same order and columns as invoices. A bill with no contact and no
        // number still lists, with empty cells.
        QCOMPARE(t.rows(BILLS), (QStringList{"||2026-03-05|30,000|0|Open",
                                             "B-101|Agro Inputs Ltd|2026-01-05|800,000|0|Open"}));
    }

    void a_new_invoice_takes_the_counter_only_when_automatic_data() {
        // The counter moves only when the number is left to it. Both "(auto)" and an emptied field
        // take INV-0001 and advance the counter to 2. A typed number is stored trimmed, and the
        // counter stays at 1.
        QTest::addColumn<QString>("number");  // as typed; "(auto)" is the field's own start
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("next");  // the counter afterwards
        QTest::newRow("left at (auto)") << "(auto)"
                                        << "INV-0001"
                                        << "2";
        QTest::newRow("emptied") << ""
                                 << "INV-0001"
                                 << "2";
        QTest::newRow("typed") << "INV-0100"
                               << "INV-0100"
                               << "1";
        QTest::newRow("typed, with blanks") << "  2026/7 "
                                            << "2026/7"
                                            << "1";
    }
    void a_new_invoice_takes_the_counter_only_when_automatic() {
        QFETCH(QString, number);
        QFETCH(QString, stored);
        QFETCH(QString, next);
        OnInvoices t;
        FormDialog* d = t.open(QStringLiteral("new_invoice"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("New invoice"));
        // A new invoice starts on today, "(auto)", zero VAT, no contact and the sales revenue
        // account.
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-15"));
        QCOMPARE(typed(d, "number"), QStringLiteral("(auto)"));
        QCOMPARE(typed(d, "vat"), QStringLiteral("0"));
        QCOMPARE(box(d, "contact")->currentText(), QStringLiteral("(none)"));
        QCOMPARE(box(d, "account")->currentText(), QStringLiteral("4000  Sales Revenue"));
        if (number != QLatin1String("(auto)")) type(d, "number", number);
        choose(d, "contact", QStringLiteral("Mukasa Traders"));
        type(d, "amount", QStringLiteral("3,000,000"));
        // Typing over the VAT gives a gross of 3,000,000 + 540,000 = 3,540,000.
        type(d, "vat", QStringLiteral("540,000"));
        choose(d, "account", QStringLiteral("4010  Produce Sales"));
        type(d, "memo", QStringLiteral("Maize, 10 t"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(documents(),
                 QStringList{QStringLiteral("Invoice %1 Mukasa Traders 3540000 540000 0 Open 2026-03-15  "
                                            "posted Maize, 10 t")
                                 .arg(stored)});
        QCOMPARE(counter(), next);
        auto journal = (*core::q1("SELECT journal_id FROM documents"))[0].i64();
        // The receivable 1100 is debited with the gross. The chosen income account is credited
        // with the net and 2100 with the VAT, so debits and credits both come to 3,540,000.
        QCOMPARE(lines_of(journal), (QStringList{"1100 3540000 0", "4010 0 3000000", "2100 0 540000"}));
        // The entry records the signed-in user's name.
        QCOMPARE(QString::fromStdString(
                     (*core::q1("SELECT created_by FROM journal WHERE id = ?", {journal}))[0].str()),
                 QStringLiteral("admin"));
        // The screen is drawn anew from the book, on its first tab.
        QCOMPARE(t.screen()->_tabs->currentIndex(), int(QUOTES));
        QCOMPARE(t.rows(INVOICES),
                 QStringList{stored + QStringLiteral("|Mukasa Traders|2026-03-15|3,540,000|0|Open")});
    }

    // A typed number that another document already uses is refused. The dialog stays open, the
    // book keeps only the first invoice and its entry, and the counter does not move.
    void a_number_already_used_is_refused() {
        core::create_invoice("2026-03-01", customer_, 500000, account("4000"), 0, "", "INV-0100");
        OnInvoices t;
        FormDialog* d = t.open(QStringLiteral("new_invoice"));
        QVERIFY(d);
        type(d, "number", QStringLiteral("INV-0100"));
        choose(d, "contact", QStringLiteral("Mukasa Traders"));
        type(d, "amount", QStringLiteral("1,000"));
        save(d);
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("The number INV-0100 is already used; choose another."));
        QCOMPARE(count("SELECT COUNT(*) FROM documents"), 1);
        // The single entry is the first invoice's own, so the refused save posted nothing.
        QCOMPARE(count("SELECT COUNT(*) FROM journal"), 1);
        QCOMPARE(counter(), QStringLiteral("1"));
    }

    void an_invoice_not_saved_leaves_the_counter_data() {
        // Each way a new invoice can end unsaved. An empty error means the dialog was closed, and
        // "*" accepts any message from the books.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");  // empty: the dialog is cancelled
        QTest::newRow("cancelled") << "cancel"
                                   << "";
        QTest::newRow("closed by Escape") << "escape"
                                          << "";
        QTest::newRow("no customer") << "no customer"
                                     << "Pick a customer.";
        QTest::newRow("no amount") << "no amount"
                                   << "Enter an amount.";
        QTest::newRow("refused by the books") << "bad date"
                                              << "*";
    }
    void an_invoice_not_saved_leaves_the_counter() {
        QFETCH(QString, how);
        QFETCH(QString, error);
        // The counter starts at 7, so any advance would show.
        core::set_setting("next_invoice_no", "7");
        OnInvoices t;
        FormDialog* d = t.open(QStringLiteral("new_invoice"));
        QVERIFY(d);
        if (how != QLatin1String("no customer")) choose(d, "contact", QStringLiteral("Mukasa Traders"));
        type(d, "amount", how == QLatin1String("no amount") ? QStringLiteral("0") : QStringLiteral("1000"));
        // The 31st of February cannot be a date, so the save is refused. Only the presence of a
        // message is checked, not its wording.
        if (how == QLatin1String("bad date")) type(d, "date", QStringLiteral("31/02/2026"));
        if (how == QLatin1String("cancel")) {
            press(d->findChild<QWidget*>(QStringLiteral("cancel")));
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else {
            save(d);
            QCOMPARE(t.dialog(), d);
            if (error == QLatin1String("*"))
                QVERIFY(!d->error_line()->text().isEmpty());
            else
                QCOMPARE(d->error_line()->text(), error);
            // The number field still reads "(auto)", so a refused save did not put a counter
            // number into the form.
            QCOMPARE(typed(d, "number"), QStringLiteral("(auto)"));
            QCOMPARE(typed(d, "amount"),
                     how == QLatin1String("no amount") ? QStringLiteral("0") : QStringLiteral("1000"));
        }
        // Only a cancel or Escape must leave no dialog. For refusals, the dialog was checked as
        // still open above.
        if (error.isEmpty()) QVERIFY(!t.dialog());
        QCOMPARE(counter(), QStringLiteral("7"));
        QCOMPARE(count("SELECT COUNT(*) FROM documents"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM journal"), 0);
    }

    void refused_documents_keep_their_fields_and_store_nothing_data() {
        // Every new-document button meets the same refusals. A bill asks for a supplier, while
        // invoices and quotations ask for a customer. An empty, negative or wordy amount reads as
        // 0 or less, so each one asks for an amount.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("error");
        for (const char* b : {"new_invoice", "new_bill", "new_quote"}) {
            const bool bill = QLatin1String(b) == QLatin1String("new_bill");
            QTest::addRow("%s, no contact", b) << b << "(none)"
                                               << "1000" << (bill ? "Pick a supplier." : "Pick a customer.");
            QTest::addRow("%s, no amount", b) << b << "Agro Inputs Ltd"
                                              << ""
                                              << "Enter an amount.";
            QTest::addRow("%s, a negative amount", b) << b << "Agro Inputs Ltd"
                                                      << "-5"
                                                      << "Enter an amount.";
            QTest::addRow("%s, words for the amount", b) << b << "Agro Inputs Ltd"
                                                         << "lots"
                                                         << "Enter an amount.";
        }
    }
    void refused_documents_keep_their_fields_and_store_nothing() {
        QFETCH(QString, button);
        QFETCH(QString, contact);
        QFETCH(QString, amount);
        QFETCH(QString, error);
        OnInvoices t;
        FormDialog* d = t.open(button);
        QVERIFY(d);
        choose(d, "contact", contact);
        type(d, "amount", amount);
        type(d, "memo", QStringLiteral("Seed"));
        save(d);
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), error);
        QCOMPARE(typed(d, "amount"), amount);
        QCOMPARE(typed(d, "memo"), QStringLiteral("Seed"));
        QCOMPARE(box(d, "contact")->currentText(), contact);
        QCOMPARE(documents(), QStringList());
        // The counter stays at 1 for the refused invoice as well.
        QCOMPARE(counter(), QStringLiteral("1"));
    }

    void a_bill_and_a_quotation_are_stored() {
        OnInvoices t;
        FormDialog* bill = t.open(QStringLiteral("new_bill"));
        QVERIFY(bill);
        QCOMPARE(bill->windowTitle(), QStringLiteral("New bill"));
        // A bill starts with an empty number instead of "(auto)". Its default account is the 5000
        // expense.
        QCOMPARE(typed(bill, "number"), QString());
        QCOMPARE(box(bill, "account")->currentText().left(4), QStringLiteral("5000"));
        type(bill, "number", QStringLiteral("B-7"));
        choose(bill, "contact", QStringLiteral("Agro Inputs Ltd"));
        type(bill, "amount", QStringLiteral("800000"));
        // The gross is 800,000 + 144,000 = 944,000.
        type(bill, "vat", QStringLiteral("144,000"));
        save(bill);
        QVERIFY(!t.dialog());

        FormDialog* quote = t.open(QStringLiteral("new_quote"));
        QVERIFY(quote);
        QCOMPARE(quote->windowTitle(), QStringLiteral("New quotation"));
        QVERIFY(!quote->input(QStringLiteral("account")));  // a quotation posts nothing
        QCOMPARE(typed(quote, "number"), QStringLiteral("(auto)"));
        choose(quote, "contact", QStringLiteral("Mukasa Traders"));
        // The VAT is left as offered: 18% of 250,000 is 45,000, so the quotation totals 295,000.
        type(quote, "amount", QStringLiteral("250000"));
        save(quote);
        QVERIFY(!t.dialog());

        QCOMPARE(documents(),
                 (QStringList{"Bill B-7 Agro Inputs Ltd 944000 144000 0 Open 2026-03-15  posted ",
                              "Quote Q-0001 Mukasa Traders 295000 45000 0 Open 2026-03-15  unposted "}));
        auto journal = (*core::q1("SELECT journal_id FROM documents WHERE doctype = 'Bill'"))[0].i64();
        // The bill debits the expense with the net and 2100 with the VAT, and credits 2000 with
        // the gross. Only the bill posts an entry.
        QCOMPARE(lines_of(journal), (QStringList{"5000 800000 0", "2100 144000 0", "2000 0 944000"}));
        QCOMPARE(count("SELECT COUNT(*) FROM journal"), 1);
        QCOMPARE(counter(), QStringLiteral("1"));  // neither took an invoice number
        QCOMPARE(core::get_setting("next_quote_no", ""), std::string("2"));  // the quotation its own
        QCOMPARE(t.rows(BILLS), QStringList{"B-7|Agro Inputs Ltd|2026-03-15|944,000|0|Open"});
        QCOMPARE(t.rows(QUOTES), QStringList{"Q-0001|Mukasa Traders|2026-03-15|295,000|Open"});
    }

    void the_vat_follows_the_amount_until_typed_data() {
        // The rate is written to every VAT-net tax before the screen opens. A negative rate keeps
        // the tax's own rate but marks it inactive, so no VAT is offered.
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("rate");  // of the register's VAT; below 0: no VAT in the register
        QTest::addColumn<QString>("offered");
        QTest::newRow("invoice") << "new_invoice" << 0.18 << "180,000";
        QTest::newRow("bill, at the register's own rate") << "new_bill" << 0.16 << "160,000";
        QTest::newRow("quotation") << "new_quote" << 0.18 << "180,000";
        QTest::newRow("invoice, the business charges no VAT") << "new_invoice" << -1.0 << "0";
    }
    void the_vat_follows_the_amount_until_typed() {
        QFETCH(QString, button);
        QFETCH(double, rate);
        QFETCH(QString, offered);
        // The last argument turns the tax on for rates of 0 or more and off otherwise.
        for (const auto& tax : core::list_taxes())
            if (tax.basis == "VAT-net")
                core::update_tax(tax.id, tax.name, rate < 0 ? tax.rate : rate, tax.basis, tax.authority,
                                 rate >= 0);
        OnInvoices t;
        FormDialog* d = t.open(button);
        QVERIFY(d);
        auto* amount = qobject_cast<QLineEdit*>(d->input(QStringLiteral("amount")));
        auto* vat = qobject_cast<QLineEdit*>(d->input(QStringLiteral("vat")));
        choose(d, "contact", QStringLiteral("Agro Inputs Ltd"));
        // Typing the amount key by key keeps the VAT at amount times rate, for example 1,000,000 ×
        // 0.18 = 180,000.
        QTest::keyClicks(amount, QStringLiteral("1,000,000"));
        QCOMPARE(vat->text(), offered);
        // An exempt sale: the user's 0 stays when the amount is typed anew.
        vat->selectAll();
        QTest::keyClicks(vat, QStringLiteral("0"));
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("1,200,000"));
        // Once the VAT has been typed into, it is no longer recomputed from the amount. The saved
        // total is then the net alone.
        QCOMPARE(vat->text(), QStringLiteral("0"));
        save(d);
        QVERIFY(!t.dialog());
        const auto stored = *core::q1("SELECT total, vat FROM documents");
        QCOMPARE(stored[0].num(), 1200000.0);
        QCOMPARE(stored[1].num(), 0.0);
    }

    // An invoice's contact list holds every active contact, in name order, whatever its kind:
    // customers, suppliers and those of both kinds. The deactivated contact is left out.
    void a_supplier_can_be_the_customer_of_an_invoice() {
        core::add_contact("Both Ways Co", "Both");
        auto gone = core::add_contact("Closed Shop", "Customer");
        core::ex("UPDATE contacts SET active = 0 WHERE id = ?", {gone});
        OnInvoices t;
        FormDialog* d = t.open(QStringLiteral("new_invoice"));
        QVERIFY(d);
        QCOMPARE(choices(d, "contact"),
                 (QStringList{"(none)", "Agro Inputs Ltd", "Both Ways Co", "Mukasa Traders"}));
        choose(d, "contact", QStringLiteral("Agro Inputs Ltd"));
        type(d, "amount", QStringLiteral("120000"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE((*core::q1("SELECT contact_id FROM documents"))[0].i64(), supplier_);
        // 120,000 with the default 18% VAT lists as 141,600.
        QCOMPARE(t.rows(INVOICES), QStringList{"INV-0001|Agro Inputs Ltd|2026-03-15|141,600|0|Open"});
    }

    void converting_a_quotation_data() {
        // The date drop-down offers today first and the quotation's own date second. One Down key
        // moves from the first to the second.
        QTest::addColumn<bool>("down");  // one Down key in the date drop-down
        QTest::addColumn<QString>("date");
        QTest::newRow("today, as offered") << false << "2026-03-15";
        QTest::newRow("the quotation's date") << true << "2026-03-01";
    }
    void converting_a_quotation() {
        QFETCH(bool, down);
        QFETCH(QString, date);
        core::create_quote("2026-03-01", customer_, 500000, 90000, "Q-1", "Maize");
        core::create_quote("2026-03-02", customer_, 80000, 0, "Q-2");
        // With the counter at 12, the conversion takes INV-0012 and leaves the counter at 13.
        core::set_setting("next_invoice_no", "12");
        OnInvoices t;
        // Nothing selected: a message, no dialog.
        QVERIFY(!t.open(QStringLiteral("convert_quote")));
        QCOMPARE(t.said(), QStringList{"info: Select a quotation first."});

        t.pick(QUOTES, 1);  // Q-1, the older one
        FormDialog* d = t.open(QStringLiteral("convert_quote"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Convert quotation to invoice"));
        QCOMPARE(choices(d, "date"),
                 (QStringList{"2026-03-15 (today)", "2026-03-01 (the quotation's date)"}));
        QCOMPARE(box(d, "date")->currentIndex(), 0);
        QCOMPARE(d->focusWidget(), static_cast<QWidget*>(box(d, "date")));  // the first field
        if (down) QTest::keyClick(box(d, "date"), Qt::Key_Down);
        QCOMPARE(box(d, "account")->currentText(), QStringLiteral("4000  Sales Revenue"));
        choose(d, "account", QStringLiteral("4010  Produce Sales"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(t.rows(QUOTES), QStringList{"Q-2|Mukasa Traders|2026-03-02|80,000|Open"});
        QCOMPARE(t.rows(INVOICES), QStringList{"INV-0012|Mukasa Traders|" + date + "|590,000|0|Open"});
        // The invoice copies the quotation's total, VAT and memo. The quotation stays in the book,
        // marked Converted and unposted, and only the invoice is posted.
        QCOMPARE(
            documents(),
            (QStringList{"Quote Q-1 Mukasa Traders 590000 90000 0 Converted 2026-03-01  unposted Maize",
                         "Quote Q-2 Mukasa Traders 80000 0 0 Open 2026-03-02  unposted ",
                         "Invoice INV-0012 Mukasa Traders 590000 90000 0 Open " + date + "  posted Maize"}));
        auto journal = (*core::q1("SELECT journal_id FROM documents WHERE doctype = 'Invoice'"))[0].i64();
        // Receivable 590,000 is debited, the chosen income account is credited with 500,000 and
        // VAT 90,000, and the entry is dated as chosen.
        QCOMPARE(lines_of(journal), (QStringList{"1100 590000 0", "4010 0 500000", "2100 0 90000"}));
        QCOMPARE(QString::fromStdString(
                     (*core::q1("SELECT entry_date FROM journal WHERE id = ?", {journal}))[0].str()),
                 date);
        QCOMPARE(counter(), QStringLiteral("13"));
    }

    void a_conversion_the_books_refuse_stays_in_the_dialog() {
        // The quotation is converted between opening the dialog and saving it. The save must then
        // be refused by the books and change nothing.
        auto q = core::create_quote("2026-03-01", customer_, 500000, 0, "Q-1");
        OnInvoices t;
        t.pick(QUOTES, 0);
        FormDialog* d = t.open(QStringLiteral("convert_quote"));
        QVERIFY(d);
        core::convert_quote(q, account("4000"));  // converted meanwhile, behind the screen's back
        const auto before = documents();
        save(d);
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("This quotation was already converted."));
        QCOMPARE(documents(), before);
        // The conversion made outside the dialog took INV-0001, so the counter reads 2, and the
        // refused save took no number.
        QCOMPARE(counter(), QStringLiteral("2"));
    }

    void recording_a_payment_data() {
        // Paying the whole 490,000 marks the document Paid and keeps it listed. One cent more is
        // refused, with both sums in the message. An amount of 0 asks for an amount. A null amount
        // keeps the offered 490,000.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("row");        // the document's row afterwards
        QTest::addColumn<QStringList>("lines");  // of the payment's entry
        // Each document totals 590,000, with 100,000 paid already.
        QTest::newRow("invoice, part") << int(INVOICES) << "200,000"
                                       << ""
                                       << "INV-0001|Mukasa Traders|2026-03-01|590,000|300,000|Part"
                                       << QStringList{"1010 200000 0", "1100 0 200000"};
        QTest::newRow("invoice, the rest: paid, still listed")
            << int(INVOICES) << "490000"
            << ""
            << "INV-0001|Mukasa Traders|2026-03-01|590,000|590,000|Paid"
            << QStringList{"1010 490000 0", "1100 0 490000"};
        QTest::newRow("invoice, above what is owed")
            << int(INVOICES) << "490,000.01"
            << "Payment (UGX 490,000.01) exceeds the balance owed (UGX 490,000)."
            << "INV-0001|Mukasa Traders|2026-03-01|590,000|100,000|Part" << QStringList();
        QTest::newRow("invoice, nothing")
            << int(INVOICES) << "0"
            << "Enter an amount."
            << "INV-0001|Mukasa Traders|2026-03-01|590,000|100,000|Part" << QStringList();
        QTest::newRow("invoice, what is owed as offered")
            << int(INVOICES) << QString() << ""
            << "INV-0001|Mukasa Traders|2026-03-01|590,000|590,000|Paid"
            << QStringList{"1010 490000 0", "1100 0 490000"};
        // A bill's payment runs the other way: payables 2000 is debited and the chosen bank is
        // credited.
        QTest::newRow("bill, the rest") << int(BILLS) << "490,000"
                                        << ""
                                        << "B-1|Agro Inputs Ltd|2026-03-02|590,000|590,000|Paid"
                                        << QStringList{"2000 490000 0", "1010 0 490000"};
        QTest::newRow("bill, above what is owed")
            << int(BILLS) << "600000"
            << "Payment (UGX 600,000) exceeds the balance owed (UGX 490,000)."
            << "B-1|Agro Inputs Ltd|2026-03-02|590,000|100,000|Part" << QStringList();
    }
    void recording_a_payment() {
        QFETCH(int, tab);
        QFETCH(QString, amount);
        QFETCH(QString, error);
        QFETCH(QString, row);
        QFETCH(QStringList, lines);
        const auto bank = account("1010");
        auto inv =
            core::create_invoice("2026-03-01", customer_, 500000, account("4000"), 90000, "", "INV-0001");
        auto bill = core::create_bill("2026-03-02", supplier_, 500000, account("5000"), 90000, "", "B-1");
        core::pay_document(inv, 100000, bank, "2026-03-05");
        core::pay_document(bill, 100000, bank, "2026-03-05");
        const QString button = tab == INVOICES ? QStringLiteral("pay_invoices") : QStringLiteral("pay_bills");

        OnInvoices t;
        // Nothing selected on that tab: a message, no dialog.
        t.show(Tab(tab));
        QVERIFY(!t.open(button));
        QCOMPARE(t.said(), QStringList{"info: Select a document first."});

        t.pick(Tab(tab), 0);
        FormDialog* d = t.open(button);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), tab == INVOICES
                                       ? QStringLiteral("Payment for INV-0001 from Mukasa Traders")
                                       : QStringLiteral("Payment of B-1 to Agro Inputs Ltd"));
        // The label shows what is still owed, and the amount field starts on it. The date starts
        // on today, and the cash account is offered first.
        QCOMPARE(label_of(d, "amount"), QStringLiteral("Amount (still owed: UGX 490,000)"));
        QCOMPARE(typed(d, "amount"), QStringLiteral("490,000"));
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-15"));
        QCOMPARE(choices(d, "account").first(), QStringLiteral("1000  Cash on Hand"));
        choose(d, "account", QStringLiteral("1010  Bank Account"));
        // A null amount leaves the offered balance in the field.
        if (!amount.isNull()) type(d, "amount", amount);
        const auto journal_before = last_journal();
        save(d);
        if (error.isEmpty()) {
            QVERIFY(!t.dialog());
            QCOMPARE(last_journal(), journal_before + 1);
            QCOMPARE(lines_of(last_journal()), lines);
            QCOMPARE(
                QString::fromStdString(
                    (*core::q1("SELECT entry_date FROM journal WHERE id = ?", {last_journal()}))[0].str()),
                QStringLiteral("2026-03-15"));
        } else {
            QCOMPARE(t.dialog(), d);
            QCOMPARE(d->error_line()->text(), error);
            // The typed amount survives the refusal, and no entry is posted.
            QCOMPARE(typed(d, "amount"), amount);
            QCOMPARE(last_journal(), journal_before);  // nothing posted
        }
        // The row is read again from the book after either outcome. A refused payment leaves the
        // paid column at 100,000.
        QCOMPARE(t.rows(Tab(tab)), QStringList{row});
    }

    void the_payment_offers_what_the_books_say_is_owed() {
        // Created with no contact and no number, so the dialog's title must fall back to plain
        // words.
        auto inv = core::create_invoice("2026-03-01", std::nullopt, 500000, account("4000"), 0, "", "");
        OnInvoices t;
        t.pick(INVOICES, 0);
        core::pay_document(inv, 120000, account("1010"), "2026-03-05");  // in another window, after the list
        FormDialog* d = t.open(QStringLiteral("pay_invoices"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Payment for the invoice"));  // no number, no customer
        // The balance is read from the book when the dialog opens, not from the list shown before
        // the payment: 500,000 − 120,000 = 380,000.
        QCOMPARE(label_of(d, "amount"), QStringLiteral("Amount (still owed: UGX 380,000)"));
        QCOMPARE(typed(d, "amount"), QStringLiteral("380,000"));
    }

    void printing_the_selected_document_data() {
        // The file name joins the document kind and its number. The part-paid invoice prints as a
        // Tax Invoice with a balance due.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("text");
        QTest::newRow("quotation") << int(QUOTES) << "print_quotes"
                                   << "Quotation_Q-9.pdf"
                                   << QStringList{"Quotation Q-9", "Mukasa Traders", "UGX 118,000"};
        QTest::newRow("invoice") << int(INVOICES) << "print_invoices"
                                 << "Invoice_INV-0001.pdf"
                                 << QStringList{"Tax Invoice INV-0001", "Mukasa Traders", "UGX 3,540,000",
                                                "Balance due"};
        QTest::newRow("bill") << int(BILLS) << "print_bills"
                              << "Bill_B-101.pdf"
                              << QStringList{"Bill B-101", "Agro Inputs Ltd", "UGX 800,000"};
    }
    void printing_the_selected_document() {
        QFETCH(int, tab);
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QStringList, text);
        // The quotation's gross is 100,000 + 18,000 = 118,000, which is the sum its PDF must show.
        core::create_quote("2026-03-01", customer_, 100000, 18000, "Q-9");
        auto inv =
            core::create_invoice("2026-03-01", customer_, 3000000, account("4000"), 540000, "", "INV-0001");
        core::pay_document(inv, 2000000, account("1010"), "2026-03-05");
        core::create_bill("2026-03-02", supplier_, 800000, account("5000"), 0, "", "B-101");
        OnInvoices t;
        t.show(Tab(tab));
        press(t.button(button));
        // With nothing selected, printing only shows a message: no file is written and the viewer
        // is not started.
        QCOMPARE(t.said(), QStringList{"info: Select a document first."});
        QVERIFY(!QFile::exists(viewer_log()));

        t.pick(Tab(tab), 0);
        press(t.button(button));
        QCOMPARE(t.said(), QStringList());
        const QString path = QDir(pdf_folder()).filePath(file);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // The viewer is given exactly one argument, the PDF's path.
        QCOMPARE(opened(), path + QLatin1Char('\n'));
        // simplified() collapses the layout's runs of blanks and line breaks, so a phrase matches
        // even when the layout splits it.
        const QString read = pdf_text(path).simplified();
        for (const QString& s : text)
            QVERIFY2(read.contains(s), qPrintable(s + QStringLiteral(" in: ") + read));
    }

    // A payment recorded through the dialog, then its receipt: who paid, for which invoice, the amount and
    // what is left to pay.
    void a_receipt_for_the_payment_just_recorded() {
        core::create_invoice("2026-03-01", customer_, 500000, account("4000"), 90000, "", "INV-0001");
        OnInvoices t;
        t.pick(INVOICES, 0);
        press(t.button(QStringLiteral("receipt_invoices")));
        // Before any payment exists there is nothing to print a receipt for. A warning is shown
        // and no viewer starts.
        QCOMPARE(t.said(), QStringList{"warning: No payment is recorded on this invoice."});
        QVERIFY(!QFile::exists(viewer_log()));

        FormDialog* d = t.open(QStringLiteral("pay_invoices"));
        QVERIFY(d);
        choose(d, "account", QStringLiteral("1020  Mobile Money"));
        type(d, "amount", QStringLiteral("200,000"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(t.rows(INVOICES), QStringList{"INV-0001|Mukasa Traders|2026-03-01|590,000|200,000|Part"});

        t.pick(INVOICES, 0);
        press(t.button(QStringLiteral("receipt_invoices")));
        QCOMPARE(t.said(), QStringList());
        // The receipt number is the payment's journal id padded to five digits, so entry 3 gives
        // Receipt_R-00003.pdf.
        const QString path = QDir(pdf_folder()).filePath(QStringLiteral("Receipt_R-%1.pdf")
                                                             .arg(last_journal(), 5, 10, QLatin1Char('0')));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(opened(), path + QLatin1Char('\n'));
        const QString read = pdf_text(path).simplified();
        // The balance left is the gross minus this payment: 590,000 − 200,000 = 390,000.
        for (const char* piece : {"Payment Receipt R-", "Date: 2026-03-15", "Received from Mukasa Traders",
                                  "For INV-0001", "Method Mobile Money", "Amount: UGX 200,000",
                                  "Balance left: UGX 390,000"})
            QVERIFY2(read.contains(QLatin1String(piece)), qPrintable(QString::fromLatin1(piece) + " in: " + read));
    }

    void a_print_failure_is_shown_and_the_screen_stays() {
        core::create_invoice("2026-03-01", customer_, 3000000, account("4000"), 0, "", "INV-0001");
        OnInvoices t;
        t.pick(INVOICES, 0);
        // A folder where the file should go: the PDF cannot take its place.
        const QString path = QDir(pdf_folder()).filePath(QStringLiteral("Invoice_INV-0001.pdf"));
        // A folder with a child inside stands at the PDF's path, so the file cannot be written
        // there.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        auto* screen = t.screen();
        press(t.button(QStringLiteral("print_invoices")));
        // The error message names the path and the system's reason.
        QCOMPARE(t.said(),
                 QStringList{QStringLiteral("error: Could not write %1: Is a directory").arg(path)});
        QVERIFY(!QFile::exists(viewer_log()));

        // The same screen, its selection kept, goes on working.
        QCOMPARE(t.screen(), screen);
        QCOMPARE(t.list(INVOICES)->selected_ids().size(), 1);
        // With the folder removed, the same press now writes the PDF and opens it.
        QVERIFY(QDir(path).removeRecursively());
        press(t.button(QStringLiteral("print_invoices")));
        QCOMPARE(t.said(), QStringList());
        QCOMPARE(opened(), path + QLatin1Char('\n'));
        QVERIFY(t.open(QStringLiteral("pay_invoices")));
    }

    void without_pdf_output_there_are_no_print_buttons() {
        // Set before the screen is built, this hides only the print and receipt buttons, while
        // every editing button is still offered.
        finance::HAS_PDF = false;
        OnInvoices t;
        for (const char* name : {"print_quotes", "print_invoices", "print_bills", "receipt_invoices"})
            QVERIFY2(!t.button(QLatin1String(name)), name);
        for (const char* name : {"new_invoice", "convert_quote", "pay_invoices", "pay_bills"})
            QVERIFY2(t.button(QLatin1String(name)), name);
    }

    void voiding_a_document_data() {
        // A voided invoice or bill stays listed, marked Void. A voided quotation leaves its list,
        // which holds only open quotations.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("row");  // the document's row afterwards; empty: gone from the list
        QTest::newRow("invoice, admin") << int(INVOICES) << "admin" << "Void invoice INV-0001"
                                        << "INV-0001|Mukasa Traders|2026-03-01|354,000|0|Void";
        QTest::newRow("bill, accountant") << int(BILLS) << "akello" << "Void bill B-1"
                                          << "B-1|Agro Inputs Ltd|2026-03-02|800,000|0|Void";
        QTest::newRow("quotation, admin") << int(QUOTES) << "admin" << "Void quotation Q-1" << QString();
    }
    void voiding_a_document() {
        QFETCH(int, tab);
        QFETCH(QString, user);
        QFETCH(QString, title);
        QFETCH(QString, row);
        // An accountant user, so that voiding is shown to work for a role other than admin.
        core::add_user("akello", "pw-12345", "Akello", "Accountant", "");
        const std::int64_t id =
            tab == INVOICES ? core::create_invoice("2026-03-01", customer_, 300000, account("4000"), 54000, "",
                                                   "INV-0001")
            : tab == BILLS  ? core::create_bill("2026-03-02", supplier_, 800000, account("5000"), 0, "", "B-1")
                            : core::create_quote("2026-03-01", customer_, 100000, 0, "Q-1");
        const QString kind = tab == INVOICES ? QStringLiteral("invoices")
                             : tab == BILLS  ? QStringLiteral("bills")
                                             : QStringLiteral("quotes");
        auto status = [id] {
            return QString::fromStdString((*core::q1("SELECT status FROM documents WHERE id = ?", {id}))[0].str());
        };

        OnInvoices t(user, user == QLatin1String("admin") ? ADMIN_PW : QStringLiteral("pw-12345"));
        t.show(Tab(tab));
        QVERIFY(!t.open(QStringLiteral("void_") + kind));  // nothing selected
        // With nothing selected there is exactly one message and no dialog. The wording differs by
        // tab.
        QCOMPARE(t.said().size(), 1);
        t.pick(Tab(tab), 0);
        FormDialog* d = t.open(QStringLiteral("void_") + kind);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), title);
        save(d);  // no reason
        QCOMPARE(t.dialog(), d);
        // A save without a reason is refused, and the document stays Open.
        QCOMPARE(d->error_line()->text(), QStringLiteral("Give the reason for voiding this document."));
        QCOMPARE(status(), QStringLiteral("Open"));

        type(d, "reason", QStringLiteral("Entered twice"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(status(), QStringLiteral("Void"));
        if (tab != QUOTES) {
            // For invoices and bills, the linked journal entry is marked voided with the reason
            // and the user who voided it. A quotation posts no entry, so it is skipped.
            auto j = *core::q1("SELECT j.voided, j.void_reason, j.voided_by FROM journal j JOIN documents d ON "
                               "d.journal_id = j.id WHERE d.id = ?",
                               {id});
            QCOMPARE(j[0].i64(), 1);
            QCOMPARE(QString::fromStdString(j[1].str()), QStringLiteral("Entered twice"));
            QCOMPARE(QString::fromStdString(j[2].str()), user);
        }
        QCOMPARE(t.rows(Tab(tab)), row.isEmpty() ? QStringList() : QStringList{row});
    }

    void a_paid_invoice_is_not_voided() {
        // An invoice with a payment on it cannot be voided until that payment is reversed. The
        // refusal leaves every document as it was.
        auto inv = core::create_invoice("2026-03-01", customer_, 300000, account("4000"), 0, "", "INV-0001");
        core::pay_document(inv, 100000, account("1010"), "2026-03-05");
        const QStringList before = documents();
        OnInvoices t;
        t.pick(INVOICES, 0);
        FormDialog* d = t.open(QStringLiteral("void_invoices"));
        QVERIFY(d);
        type(d, "reason", QStringLiteral("Wrong customer"));
        save(d);
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Invoice INV-0001 has payments; reverse them first."));
        QCOMPARE(documents(), before);
    }

    void reversing_a_payment_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("row");
        QTest::newRow("invoice") << int(INVOICES) << "INV-0001|Mukasa Traders|2026-03-01|300,000|100,000|Part";
        QTest::newRow("bill") << int(BILLS) << "B-1|Agro Inputs Ltd|2026-03-01|300,000|100,000|Part";
    }
    void reversing_a_payment() {
        QFETCH(int, tab);
        QFETCH(QString, row);
        const auto bank = account("1010");
        const std::int64_t id =
            tab == INVOICES
                ? core::create_invoice("2026-03-01", customer_, 300000, account("4000"), 0, "", "INV-0001")
                : core::create_bill("2026-03-01", supplier_, 300000, account("5000"), 0, "", "B-1");
        const QString kind = tab == INVOICES ? QStringLiteral("invoices") : QStringLiteral("bills");
        OnInvoices t;
        // No payment yet: a message, no dialog.
        t.pick(Tab(tab), 0);
        QVERIFY(!t.open(QStringLiteral("reverse_") + kind));
        QCOMPARE(t.said(), QStringList{tab == INVOICES
                                           ? QStringLiteral("info: There is no payment on invoice INV-0001 to reverse.")
                                           : QStringLiteral("info: There is no payment on bill B-1 to reverse.")});

        // Two payments are made. The first entry is kept, and the second one is the entry to be
        // reversed.
        core::pay_document(id, 100000, bank, "2026-03-05");
        const std::int64_t kept = last_journal();
        core::pay_document(id, 200000, bank, "2026-03-06");
        const std::int64_t wrong = last_journal();
        t.pick(Tab(tab), 0);
        FormDialog* d = t.open(QStringLiteral("reverse_") + kind);
        QVERIFY(d);
        // Each choice shows the payment's date, amount and entry id, in entry order.
        QCOMPARE(choices(d, "payment"),
                 (QStringList{QStringLiteral("2026-03-05  UGX 100,000  (entry %1)").arg(kept),
                              QStringLiteral("2026-03-06  UGX 200,000  (entry %1)").arg(wrong)}));
        choose(d, "payment", choices(d, "payment").at(1));
        type(d, "reason", QStringLiteral("Cheque bounced"));
        save(d);
        QVERIFY(!t.dialog());

        auto doc = *core::q1("SELECT paid, status FROM documents WHERE id = ?", {id});
        // Reversing the 200,000 payment brings the paid sum back to 100,000 of 300,000, which is
        // Part.
        QCOMPARE(doc[0].num(), 100000.0);
        QCOMPARE(QString::fromStdString(doc[1].str()), QStringLiteral("Part"));
        auto j = *core::q1("SELECT voided, void_reason FROM journal WHERE id = ?", {wrong});
        QCOMPARE(j[0].i64(), 1);
        QCOMPARE(QString::fromStdString(j[1].str()), QStringLiteral("Cheque bounced"));
        QCOMPARE((*core::q1("SELECT voided FROM journal WHERE id = ?", {kept}))[0].i64(), 0);
        // Only the kept payment remains in the bank: 100,000 received for the invoice, or 100,000
        // paid out for the bill, which shows as minus.
        QCOMPARE(core::account_balance(bank), tab == INVOICES ? 100000.0 : -100000.0);
        QCOMPARE(t.rows(Tab(tab)), QStringList{row});
    }

    void editing_an_open_quotation() {
        // Editing an open quotation starts from its stored values, date, contact, amount, VAT and
        // memo. The saved total is the new gross: 150,000 + 27,000 = 177,000.
        core::create_quote("2026-03-01", customer_, 100000, 18000, "Q-1", "Maize");
        const auto buyer = core::add_contact("Zawadi Millers", "Customer");
        OnInvoices t;
        t.pick(QUOTES, 0);
        FormDialog* d = t.open(QStringLiteral("edit_quote"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit quotation Q-1"));
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-01"));
        QCOMPARE(box(d, "contact")->currentText(), QStringLiteral("Mukasa Traders"));
        QCOMPARE(typed(d, "amount"), QStringLiteral("100,000"));
        QCOMPARE(typed(d, "vat"), QStringLiteral("18,000"));
        QCOMPARE(typed(d, "memo"), QStringLiteral("Maize"));
        choose(d, "contact", QStringLiteral("Zawadi Millers"));
        type(d, "amount", QStringLiteral("150,000"));
        type(d, "vat", QStringLiteral("27,000"));
        save(d);
        QVERIFY(!t.dialog());
        auto q = *core::q1("SELECT contact_id, total, vat, memo, status FROM documents WHERE number = 'Q-1'");
        QCOMPARE(q[0].i64(), buyer);
        QCOMPARE(q[1].num(), 177000.0);
        QCOMPARE(q[2].num(), 27000.0);
        // The memo was not touched, so it is stored unchanged.
        QCOMPARE(QString::fromStdString(q[3].str()), QStringLiteral("Maize"));
        QCOMPARE(t.rows(QUOTES), QStringList{"Q-1|Zawadi Millers|2026-03-01|177,000|Open"});
    }

    void a_note_from_the_selected_document_data() {
        // The offered VAT is the invoice's share: 100,000 of a 500,000 net carries 100,000 ×
        // 90,000 / 500,000 = 18,000. A credit note debits income and VAT and credits the
        // receivable. A debit note debits payables and credits expense and VAT. Each note is
        // stored as fully paid. Asking for more than the document's net is refused with the net
        // and VAT left.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("vat");  // typed over the offered VAT when not null
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");  // the note as the book holds it
        QTest::addColumn<QStringList>("lines");
        // Each document is 500,000 and VAT 90,000, with 100,000 paid.
        QTest::newRow("credit note, VAT at the invoice's share")
            << int(INVOICES) << "100,000" << QString() << "18,000"
            << ""
            << "CreditNote CN-0001 Mukasa Traders 118000 18000 118000 Paid 2026-03-15  posted Maize returned"
            << QStringList{"4000 100000 0", "2100 18000 0", "1100 0 118000"};
        QTest::newRow("credit note, VAT typed")
            << int(INVOICES) << "100000"
            << "0"
            << "18,000"
            << ""
            << "CreditNote CN-0001 Mukasa Traders 100000 0 100000 Paid 2026-03-15  posted Maize returned"
            << QStringList{"4000 100000 0", "1100 0 100000"};
        QTest::newRow("credit note, more than the invoice")
            << int(INVOICES) << "500,000.01" << QString() << "90,000"
            << "The credit note is larger than what is left of invoice INV-0001 (net UGX 500,000, VAT UGX "
               "90,000)."
            << "" << QStringList();
        QTest::newRow("debit note")
            << int(BILLS) << "50,000" << QString() << "9,000"
            << ""
            << "DebitNote DN-0001 Agro Inputs Ltd 59000 9000 59000 Paid 2026-03-15  posted "
               "Maize returned"
            << QStringList{"2000 59000 0", "5000 0 50000", "2100 0 9000"};
    }
    void a_note_from_the_selected_document() {
        QFETCH(int, tab);
        QFETCH(QString, amount);
        QFETCH(QString, vat);
        QFETCH(QString, offered);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        QFETCH(QStringList, lines);
        auto inv =
            core::create_invoice("2026-03-01", customer_, 500000, account("4000"), 90000, "", "INV-0001");
        auto bill = core::create_bill("2026-03-02", supplier_, 500000, account("5000"), 90000, "", "B-1");
        core::pay_document(inv, 100000, account("1010"), "2026-03-05");
        core::pay_document(bill, 100000, account("1010"), "2026-03-05");
        const QString button =
            tab == INVOICES ? QStringLiteral("note_invoices") : QStringLiteral("note_bills");

        OnInvoices t;
        t.show(Tab(tab));
        QVERIFY(!t.open(button));
        QCOMPARE(t.said(), QStringList{"info: Select a document first."});
        t.pick(Tab(tab), 0);
        FormDialog* d = t.open(button);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), tab == INVOICES ? QStringLiteral("Credit note for INV-0001")
                                                   : QStringLiteral("Debit note for B-1"));
        QCOMPARE(typed(d, "date"), QStringLiteral("2026-03-15"));
        type(d, "amount", amount);
        // The offered VAT is recomputed from the typed amount before any VAT is typed over it.
        QCOMPARE(typed(d, "vat"), offered);
        if (!vat.isNull()) type(d, "vat", vat);
        type(d, "reason", QStringLiteral("Maize returned"));
        const QStringList before = documents();
        const auto journal_before = last_journal();
        save(d);
        if (!error.isEmpty()) {
            QCOMPARE(t.dialog(), d);
            QCOMPARE(d->error_line()->text(), error);
            QCOMPARE(documents(), before);
            QCOMPARE(last_journal(), journal_before);
            return;
        }
        QVERIFY(!t.dialog());
        QCOMPARE(documents().size(), before.size() + 1);
        QCOMPARE(documents().last(), stored);
        QCOMPARE(last_journal(), journal_before + 1);
        QCOMPARE(lines_of(last_journal()), lines);
        QCOMPARE(t.rows(NOTES).size(), 1);
        // The new note appears on the notes tab as Paid.
        QVERIFY(t.rows(NOTES).first().endsWith(QLatin1String("|Paid")));
    }

    void credit_left_is_used_on_the_next_invoice_and_refunded() {
        auto first =
            core::create_invoice("2026-03-01", customer_, 100000, account("4000"), 18000, "", "INV-0001");
        // The first invoice is paid in full before being credited, so the whole 118,000 note
        // becomes credit left for that customer.
        core::pay_document(first, 118000, account("1010"), "2026-03-05");
        core::create_credit_note(first, "2026-03-06", 100000, 18000, "Returned",
                                 core::SignedInUser{"admin", "", "Admin"});
        auto next = core::create_invoice("2026-03-10", customer_, 200000, account("4000"), 0, "", "INV-0002");
        auto other = core::create_invoice("2026-03-11", supplier_, 5000, account("4000"), 0, "", "INV-0003");

        OnInvoices t;
        t.pick(INVOICES, 0);  // INV-0003: that contact has no credit
        QVERIFY(!t.open(QStringLiteral("use_credit_invoices")));
        QCOMPARE(t.said(), QStringList{"info: This customer has no credit left."});

        t.pick(INVOICES, 1);
        FormDialog* d = t.open(QStringLiteral("use_credit_invoices"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Use credit on INV-0002"));
        QCOMPARE(choices(d, "note"), QStringList{"CN-0001  (UGX 118,000 left)"});
        QCOMPARE(typed(d, "amount"), QStringLiteral("118,000"));
        // Only part of the credit is used: 100,000 of 118,000, leaving 18,000.
        type(d, "amount", QStringLiteral("100,000"));
        const auto journal_before = last_journal();
        save(d);
        QVERIFY(!t.dialog());
        // Using credit posts no journal entry. It only raises the invoice's credited sum, and the
        // 200,000 invoice becomes Part.
        QCOMPARE(last_journal(), journal_before);
        auto row = *core::q1("SELECT credited, status FROM documents WHERE id = ?", {next});
        QCOMPARE(row[0].num(), 100000.0);
        QCOMPARE(QString::fromStdString(row[1].str()), QStringLiteral("Part"));
        QCOMPARE(core::credit_left(customer_), 18000.0);

        t.pick(NOTES, 0);
        // A note is corrected through its document: its tab offers no void or reversal.
        QVERIFY(!t.button(QStringLiteral("void_notes")));
        QVERIFY(!t.button(QStringLiteral("reverse_notes")));
        d = t.open(QStringLiteral("refund_note"));
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Refund of CN-0001"));
        // The refund offers the credit left, 18,000. It debits the receivable and credits the
        // chosen bank.
        QCOMPARE(typed(d, "amount"), QStringLiteral("18,000"));
        choose(d, "account", QStringLiteral("1010  Bank Account"));
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(lines_of(last_journal()), (QStringList{"1100 18000 0", "1010 0 18000"}));
        QCOMPARE(core::credit_left(customer_), 0.0);
        QCOMPARE(t.rows(NOTES), QStringList{"CN-0001|Mukasa Traders|2026-03-06|118,000|118,000|Paid"});
        Q_UNUSED(other);
    }


    // Four invoices of three customers, one of each standing; the clock reads 2026-03-15.
    void documents_to_find() {
        const auto sales = account("4000"), bank = account("1010");
        // A lower-case name lets the sort by name show case-blind ordering.
        const auto akello = core::add_contact("akello farm"), bwino = core::add_contact("Bwino Co");
        // Due by the default terms on 2026-02-04: overdue.
        core::create_invoice("2026-01-05", customer_, 9000, sales, 0, "", "INV-1", "50% deposit");
        // The underscore in the memo lets the search show that "_" is matched as typed.
        const auto part = core::create_invoice("2026-03-01", akello, 1250000.5, sales, 0, "", "INV-2", "Maize_bags");
        core::pay_document(part, 250000, bank, "2026-03-02");
        const auto paid = core::create_invoice("2026-02-20", bwino, 10000, sales, 0, "", "INV-3", "Beans");
        core::pay_document(paid, 10000, bank, "2026-02-21");
        // The voided invoice stays listed, but it adds nothing to the figures under the list.
        const auto voided = core::create_invoice("2026-02-10", customer_, 70000, sales, 0, "", "INV-4", "Twice");
        core::void_document(voided, "Raised twice", {"admin", "Administrator", "Admin"});
    }

    void narrowing_the_invoices_data() {
        // The filters combine. The search matches numbers without regard to case, memos and
        // amounts as typed, with "%" and "_" taken literally. Dates are read day first or with
        // month names. A search that matches only a part-paid invoice finds nothing under Paid.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("shown");
        const QString any = QStringLiteral("Any status"), every = QStringLiteral("Every customer");
        QTest::newRow("everything") << "" << any << every << "" << "" << QStringList{"INV-2", "INV-3", "INV-4", "INV-1"};
        QTest::newRow("open") << "" << "Open" << every << "" << "" << QStringList{"INV-2", "INV-1"};
        QTest::newRow("overdue") << "" << "Overdue" << every << "" << "" << QStringList{"INV-1"};
        QTest::newRow("part-paid") << "" << "Part-paid" << every << "" << "" << QStringList{"INV-2"};
        QTest::newRow("paid") << "" << "Paid" << every << "" << "" << QStringList{"INV-3"};
        QTest::newRow("void") << "" << "Void" << every << "" << "" << QStringList{"INV-4"};
        QTest::newRow("customer") << "" << any << "Mukasa Traders" << "" << "" << QStringList{"INV-4", "INV-1"};
        QTest::newRow("dates as typed") << "" << any << every << "01/02/2026" << "28 Feb 2026"
                                        << QStringList{"INV-3", "INV-4"};
        QTest::newRow("number without case") << "inv-3" << any << every << "" << "" << QStringList{"INV-3"};
        QTest::newRow("percent as typed") << "%" << any << every << "" << "" << QStringList{"INV-1"};
        QTest::newRow("underscore as typed") << "_" << any << every << "" << "" << QStringList{"INV-2"};
        QTest::newRow("amount") << "1,250,000.50" << any << every << "" << "" << QStringList{"INV-2"};
        QTest::newRow("all at once") << "deposit" << "Overdue" << "Mukasa Traders" << "2026-01-01" << "2026-01-31"
                                     << QStringList{"INV-1"};
        QTest::newRow("nothing") << "maize" << "Paid" << every << "" << "" << QStringList{};
    }
    void narrowing_the_invoices() {
        QFETCH(QString, search);
        QFETCH(QString, status);
        QFETCH(QString, contact);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, shown);
        documents_to_find();
        OnInvoices t;
        t.show(INVOICES);
        pick_entry(t.find<QComboBox>(QStringLiteral("status_invoices")), status);
        pick_entry(t.find<QComboBox>(QStringLiteral("contact_invoices")), contact);
        // Return after each date makes the field read its text before the next filter is set.
        for (const auto& [name, text] : {std::pair{"from_invoices", from}, std::pair{"to_invoices", to}}) {
            auto* e = t.find<QLineEdit>(QLatin1String(name));
            QVERIFY(e);
            QTest::keyClicks(e, text);
            QTest::keyClick(e, Qt::Key_Return);
        }
        QTest::keyClicks(t.find<QLineEdit>(QStringLiteral("search_invoices")), search);
        TableView* list = t.list(INVOICES);
        QCOMPARE(numbers(list), shown);

        // The line under the list, from the book: what the shown documents total and still owe, the void
        // ones counting for nothing; the overdue rows alone in red.
        double total = 0, owed = 0;
        for (int r = 0; r < list->row_count(); ++r) {
            const auto d = core::q1("SELECT total, paid, credited, status FROM documents WHERE id = ?",
                                    {list->table()->index(r, 0).data(Qt::UserRole).toLongLong()});
            QVERIFY(d);
            const bool overdue = list->text(r, 0) == QLatin1String("INV-1");
            // Only the overdue row's Total cell is coloured red.
            QCOMPARE(list->table()->index(r, 3).data(Qt::ForegroundRole).value<QColor>() == QColor(finance::RED),
                     overdue);
            if ((*d)[3].str() == "Void") continue;
            total += (*d)[0].num();
            owed += (*d)[0].num() - (*d)[1].num() - (*d)[2].num();
        }
        // The count text counts every shown row, voided ones included.
        const QString count = shown.size() == 1 ? QStringLiteral("1 shown") : QStringLiteral("%1 shown").arg(shown.size());
        QCOMPARE(t.find<QLabel>(QStringLiteral("summary_invoices"))->text(),
                 count + QStringLiteral("  ·  Total %1  ·  Still owed %2")
                             .arg(QString::fromStdString(core::money(total)), QString::fromStdString(core::money(owed))));
    }

    void the_figures_under_a_list_data() {
        // Void rows count as shown but add nothing. Total is 9,000 + 1,250,000.50 + 10,000 =
        // 1,269,000.50. Still owed is 9,000 + 1,000,000.50 + 0 = 1,009,000.50.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("summary");
        QTest::newRow("everything") << "Any status" << "4 shown  ·  Total UGX 1,269,000.50  ·  Still owed UGX 1,009,000.50";
        QTest::newRow("paid") << "Paid" << "1 shown  ·  Total UGX 10,000  ·  Still owed UGX 0";
        QTest::newRow("void") << "Void" << "1 shown  ·  Total UGX 0  ·  Still owed UGX 0";
    }
    void the_figures_under_a_list() {
        QFETCH(QString, status);
        QFETCH(QString, summary);
        documents_to_find();
        OnInvoices t;
        pick_entry(t.find<QComboBox>(QStringLiteral("status_invoices")), status);
        QCOMPARE(t.find<QLabel>(QStringLiteral("summary_invoices"))->text(), summary);
    }

    void a_click_on_a_heading_sorts_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("order");
        // As dates, as numbers (as text 1,250,000.50 would come before 9,000), without case (as bytes
        // "akello" would come last); equal cells keep the list's own order.
        QTest::newRow("date") << "Date" << 1 << QStringList{"INV-1", "INV-4", "INV-3", "INV-2"};
        QTest::newRow("date again") << "Date" << 2 << QStringList{"INV-2", "INV-3", "INV-4", "INV-1"};
        QTest::newRow("total") << "Total" << 1 << QStringList{"INV-1", "INV-3", "INV-4", "INV-2"};
        QTest::newRow("paid again") << "Paid" << 2 << QStringList{"INV-2", "INV-3", "INV-4", "INV-1"};
        QTest::newRow("name") << "Name" << 1 << QStringList{"INV-2", "INV-3", "INV-4", "INV-1"};
        QTest::newRow("status") << "Status" << 1 << QStringList{"INV-1", "INV-3", "INV-2", "INV-4"};
    }
    void a_click_on_a_heading_sorts() {
        QFETCH(QString, heading);
        QFETCH(int, clicks);
        QFETCH(QStringList, order);
        documents_to_find();
        OnInvoices t;
        t.show(INVOICES);
        TableView* list = t.list(INVOICES);
        // Unsorted, the list is newest date first.
        QCOMPARE(numbers(list), (QStringList{"INV-2", "INV-3", "INV-4", "INV-1"}));
        for (int i = 0; i < clicks; ++i) click_heading(list, heading);
        QCOMPARE(numbers(list), order);
        // The order holds while the list is narrowed and widened again.
        QTest::keyClicks(t.find<QLineEdit>(QStringLiteral("search_invoices")), QStringLiteral("inv"));
        QCOMPARE(numbers(list), order);
        // The row picked is the row shown: its document is the one paid.
        t.pick(INVOICES, 0);
        // After sorting, the selected id is that of the row shown at the top. The view's rows and
        // the documents therefore stay paired.
        QCOMPARE(list->selected_ids().value(0).toLongLong(),
                 (*core::q1("SELECT id FROM documents WHERE number = ?", {order[0].toStdString()}))[0].i64());
    }

    void the_export_writes_what_is_shown() {
        documents_to_find();
        OnInvoices t;
        QTemporaryDir out;
        // The exporter appends .csv to a path with no extension, and the saved message names the
        // final file.
        const QString path = out.filePath(QStringLiteral("open"));  // no extension: a CSV file
        t.app.set_prompts(std::make_unique<SavingPrompts>(t, path));
        t.show(INVOICES);
        pick_entry(t.find<QComboBox>(QStringLiteral("status_invoices")), QStringLiteral("Open"));
        click_heading(t.list(INVOICES), QStringLiteral("Total"));
        press(t.button(QStringLiteral("export_invoices")));
        QCOMPARE(t.said(), QStringList{QStringLiteral("info: Saved:\n") + path + QStringLiteral(".csv")});
        std::vector<std::vector<std::string>> records;
        core::_read_csv((path + QStringLiteral(".csv")).toStdString(),
                        [&](std::vector<std::string>& cells) { records.push_back(cells); });
        // Only the shown rows are written, Open ones in the order of the Total sort. Money is
        // written as plain numbers with a decimal point, such as 9000.0.
        const std::vector<std::vector<std::string>> want{
            {"Number", "Name", "Date", "Total", "Paid", "Status"},
            {"INV-1", "Mukasa Traders", "2026-01-05", "9000.0", "0.0", "Open"},
            {"INV-2", "akello farm", "2026-03-01", "1250000.5", "250000.0", "Part"}};
        QCOMPARE(records, want);
    }

    void a_save_stays_on_its_tab_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("invoices") << int(INVOICES);
        QTest::newRow("bills") << int(BILLS);
    }
    void a_save_stays_on_its_tab() {
        QFETCH(int, tab);
        core::create_invoice("2026-03-01", customer_, 500000, account("4000"), 0, "", "INV-0001");
        core::create_invoice("2026-03-02", customer_, 90000, account("4000"), 0, "", "INV-0002");
        core::create_bill("2026-03-02", supplier_, 500000, account("5000"), 0, "", "B-1");
        core::create_bill("2026-03-03", supplier_, 90000, account("5000"), 0, "", "B-2");
        OnInvoices t;
        t.show(Tab(tab));
        click_heading(t.list(Tab(tab)), QStringLiteral("Total"));
        // With Total sorted ascending, row 0 is the 90,000 document.
        t.pick(Tab(tab), 0);  // the smaller one
        FormDialog* d = t.open(tab == INVOICES ? QStringLiteral("pay_invoices") : QStringLiteral("pay_bills"));
        QVERIFY(d);
        type(d, "amount", QStringLiteral("40,000"));
        save(d);
        QVERIFY(!t.dialog());
        // After the save the screen stays on the tab it was on, instead of returning to the first
        // tab.
        QCOMPARE(t.screen()->_tabs->currentIndex(), tab);
        const char* paid = tab == INVOICES ? "INV-0002" : "B-2";
        QCOMPARE((*core::q1("SELECT paid FROM documents WHERE number = ?", {std::string(paid)}))[0].num(), 40000.0);
        // In the order it was left in, too.
        QCOMPARE(numbers(t.list(Tab(tab))).value(0), QString::fromLatin1(paid));
    }

    void a_viewer_sees_the_lists_and_printing_only() {
        // A Viewer user, who sees every list and may print but is offered no editing button.
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        core::create_quote("2026-03-01", customer_, 100000, 0, "Q-1");
        core::create_invoice("2026-03-01", customer_, 300000, account("4000"), 0, "", "INV-0001");
        core::create_bill("2026-03-02", supplier_, 800000, account("5000"), 0, "", "B-101");
        OnInvoices t(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        for (const char* name :
             {"new_invoice", "new_bill", "new_quote", "convert_quote", "pay_invoices", "pay_bills", "edit_quote",
              "void_quotes", "void_invoices", "void_bills", "reverse_invoices", "reverse_bills", "note_invoices",
              "note_bills", "use_credit_invoices", "use_credit_bills", "refund_note"})
            QVERIFY2(!t.button(QLatin1String(name)), name);
        QCOMPARE(t.rows(QUOTES), QStringList{"Q-1|Mukasa Traders|2026-03-01|100,000|Open"});
        QCOMPARE(t.rows(INVOICES), QStringList{"INV-0001|Mukasa Traders|2026-03-01|300,000|0|Open"});
        QCOMPARE(t.rows(BILLS), QStringList{"B-101|Agro Inputs Ltd|2026-03-02|800,000|0|Open"});
        t.pick(BILLS, 0);
        press(t.button(QStringLiteral("print_bills")));
        QCOMPARE(t.said(), QStringList());
        QCOMPARE(opened(), QDir(pdf_folder()).filePath(QStringLiteral("Bill_B-101.pdf")) + QLatin1Char('\n'));
    }
};

QTEST_MAIN(InvoicesTest)
#include "invoices_test.moc"
