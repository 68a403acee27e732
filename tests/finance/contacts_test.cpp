// The customers and suppliers screen: the list from the book, adding a contact through the dialog, and
// what a Viewer is offered, on a real book file.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {

// Password for the built-in admin, taken from a build-time macro; the default user of OnContacts.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// A user signed in on the contacts screen.
struct OnContacts : TestApp {
    // FakePrompts is installed before sign-in. It records every message and question into shown
    // and texts, and answers questions with its `answer` field. The side bar's entry then opens
    // the contacts screen.
    explicit OnContacts(const QString& username = QStringLiteral("admin"),
                        const QString& password = ADMIN_PW) {
        app.set_prompts(std::make_unique<FakePrompts>(&shown, &texts));
        sign_in(username, password);
        press(app.side->findChild<QWidget*>(QStringLiteral("nav_contacts")));
    }
    // These return null when the screen is not shown or a button is not offered; the Viewer test
    // relies on that.
    finance::ContactsScreen* screen() const { return app.content->findChild<finance::ContactsScreen*>(); }
    QWidget* add_button() const { return app.content->findChild<QWidget*>(QStringLiteral("add_contact")); }
    QWidget* edit_button() const { return app.content->findChild<QWidget*>(QStringLiteral("edit_contact")); }
    // Selects the row whose name cell starts with `name`.
    void select(const QString& name) const {
        // The match is by prefix, so "Mukasa & Sons" also finds "Mukasa & Sons (inactive)". The
        // last match becomes current, and with no match the selection is left as it was.
        auto* list = screen()->_contacts_tv;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0).startsWith(name)) list->setCurrentItem(list->topLevelItem(i));
    }
    // The open FormDialog, or null once it has closed. Tests compare it with a saved pointer to
    // see that a refused save keeps the same dialog open.
    FormDialog* dialog() const { return window<FormDialog>(); }
    QStringList rows() const {
        // qtsupport::rows gives one string per row, its cells joined with '|', as in the expected
        // lists below.
        return qtsupport::rows(screen()->_contacts_tv);
    }
};

QComboBox* kind_box(FormDialog* d) {
    // Null when the "kind" input is not a combo box.
    return qobject_cast<QComboBox*>(d->input(QStringLiteral("kind")));
}

// Every contact in the book, "name|kind|phone|email|tin|address|active", by id.
QStringList stored() {
    // Read straight from the table, bypassing the screen. A contact stored with only a name and
    // kind reads "Mukasa|Customer|||||1".
    QStringList out;
    for (const auto& r :
         core::q("SELECT name, kind, phone, email, tin, address, active FROM contacts ORDER BY id")) {
        QStringList cells;
        for (int c = 0; c < 6; ++c) cells << QString::fromStdString(r[c].str());
        cells << QString::number(r[6].i64());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace

class ContactsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    void init() {
        book_ = std::make_unique<TempBook>();
        // Set per test, since each test gets a fresh book.
        core::set_setting("company_name", "Kato Farm");
    }
    void cleanup() { book_.reset(); }

    void lists_active_contacts_in_name_order() {
        core::add_contact("Nakato Traders", "Supplier", "0772 100200", "n@example.ug", "1000123456", "Owino");
        core::add_contact("Agro Inputs Ltd", "Both", "", "", "1000999999");
        core::add_contact("Mukasa", "Customer", "0701 555000");
        auto gone = core::add_contact("Closed Shop", "Customer", "0700 000000");
        // Retiring a contact sets active to 0, so Closed Shop must not be listed.
        core::ex("UPDATE contacts SET active = 0 WHERE id = ?", {gone});
        // A contact written without phone or TIN at all.
        core::ex(
            "INSERT INTO contacts(name, kind, phone, tin, active) VALUES('Bosco', 'Customer', NULL, NULL, "
            "1)");

        OnContacts t;
        // _cur holds the key of the screen on show.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("contacts"));
        QCOMPARE(t.app.content->findChild<QLabel*>(QStringLiteral("page_title"))->text(),
                 QStringLiteral("👥  Customers & Suppliers"));
        // Active contacts only, in name order. A missing phone or TIN, including Bosco's NULLs,
        // shows as an empty cell.
        QCOMPARE(t.rows(), (QStringList{
                               "Agro Inputs Ltd|Both||1000999999",
                               "Bosco|Customer||",
                               "Mukasa|Customer|0701 555000|",
                               "Nakato Traders|Supplier|0772 100200|1000123456",
                           }));
        auto* list = t.screen()->_contacts_tv;
        // Four columns: email and address are stored but not listed.
        QCOMPARE(list->columnCount(), 4);
        QStringList heads;
        for (int c = 0; c < 4; ++c) heads << list->headerItem()->text(c);
        QCOMPARE(heads, (QStringList{"Name", "Type", "Phone", "TIN"}));
    }

    void adding_a_contact_stores_it_trimmed_and_lists_it() {
        core::add_contact("Mukasa", "Customer");
        OnContacts t;
        press(t.add_button());
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Add customer / supplier"));
        QStringList kinds;
        for (int i = 0; i < kind_box(d)->count(); ++i) kinds << kind_box(d)->itemText(i);
        QCOMPARE(kinds, (QStringList{"Customer", "Supplier", "Both"}));
        // A new contact starts as Customer.
        QCOMPARE(kind_box(d)->currentText(), QStringLiteral("Customer"));

        // The blanks around the name, phone, email, TIN and address are dropped on save, as the
        // stored values below show.
        type(d, "name", QStringLiteral("  Nakato Traders "));
        // Index 1 is "Supplier", in the order checked above.
        kind_box(d)->setCurrentIndex(1);
        type(d, "phone", QStringLiteral(" 0772 100200 "));
        type(d, "email", QStringLiteral("n@example.ug "));
        type(d, "tin", QStringLiteral(" 1000123456"));
        type(d, "address", QStringLiteral(" Plot 4, Owino "));
        save(d);
        // A successful save closes the dialog.
        QVERIFY(!t.dialog());
        QCOMPARE(
            stored(),
            (QStringList{"Mukasa|Customer|||||1",
                         "Nakato Traders|Supplier|0772 100200|n@example.ug|1000123456|Plot 4, Owino|1"}));
        // The screen is drawn anew from the book.
        QCOMPARE(t.rows(),
                 (QStringList{"Mukasa|Customer||", "Nakato Traders|Supplier|0772 100200|1000123456"}));
    }

    void a_refused_contact_keeps_its_fields_and_stores_nothing_data() {
        // Both rows give a name that trims to nothing.
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks only") << "   ";
    }
    void a_refused_contact_keeps_its_fields_and_stores_nothing() {
        QFETCH(QString, name);
        OnContacts t;
        press(t.add_button());
        FormDialog* d = t.dialog();
        QVERIFY(d);
        type(d, "name", name);
        // Index 2 is "Both".
        kind_box(d)->setCurrentIndex(2);
        type(d, "phone", QStringLiteral("0772 100200"));
        type(d, "tin", QStringLiteral("1000123456"));
        save(d);
        // The same dialog stays open with its error, and every field keeps what was typed, blanks
        // included.
        QCOMPARE(t.dialog(), d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter a name."));
        QCOMPARE(typed(d, "name"), name);
        QCOMPARE(kind_box(d)->currentText(), QStringLiteral("Both"));
        QCOMPARE(typed(d, "phone"), QStringLiteral("0772 100200"));
        QCOMPARE(typed(d, "tin"), QStringLiteral("1000123456"));
        QCOMPARE(stored(), QStringList());

        // Mended, the same dialog saves.
        type(d, "name", QStringLiteral("Agro Inputs Ltd"));
        save(d);
        QVERIFY(!t.dialog());
        // Email and address were left empty.
        QCOMPARE(stored(), QStringList{"Agro Inputs Ltd|Both|0772 100200||1000123456||1"});
    }

    void a_contact_already_there_is_asked_about_first_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tin");
        // The name is matched regardless of case and surrounding blanks. The TIN is compared
        // trimmed, and a retired contact's name counts too. "neither" gives a new name and an
        // unknown TIN, so no question is expected.
        QTest::addColumn<QString>("question");  // empty: none asked
        QTest::newRow("same name, other case and blanks")
            << "  nakato TRADERS "
            << ""
            << "A contact named \"Nakato Traders\" is already there. Add \"nakato TRADERS\" all the same?";
        QTest::newRow("same TIN")
            << "Nakato Foods"
            << " 1000123456 "
            << "Nakato Traders already has the TIN 1000123456. Add \"Nakato Foods\" all the same?";
        QTest::newRow("a hidden contact's name") << "Closed Shop"
                                                 << ""
                                                 << "A contact named \"Closed Shop\" is already there. Add "
                                                    "\"Closed Shop\" all the same?";
        QTest::newRow("neither") << "Nakato Foods"
                                 << "1000999999"
                                 << "";
    }
    void a_contact_already_there_is_asked_about_first() {
        QFETCH(QString, name);
        QFETCH(QString, tin);
        QFETCH(QString, question);
        core::add_contact("Nakato Traders", "Supplier", "", "", "1000123456");
        auto gone = core::add_contact("Closed Shop", "Customer");
        core::ex("UPDATE contacts SET active = 0 WHERE id = ?", {gone});
        const auto before = stored();
        OnContacts t;
        // The first pass answers no and the second yes. The "neither" row adds its contact on the
        // first save, so the loop stops there.
        for (bool yes : {false, true}) {
            static_cast<FakePrompts&>(t.app.prompts()).answer = yes;
            press(t.add_button());
            FormDialog* d = t.dialog();
            QVERIFY(d);
            type(d, "name", name);
            type(d, "tin", tin);
            save(d);
            if (question.isEmpty()) {
                QCOMPARE(t.said(), QStringList());
                QVERIFY(!t.dialog());
                break;
            }
            QCOMPARE(t.said(), QStringList{"ask: " + question});
            if (!yes) {
                // "No": nothing stored, the dialog stays with everything as typed.
                QCOMPARE(t.dialog(), d);
                QCOMPARE(d->error_line()->text(),
                         QStringLiteral("Not added: that contact is already there."));
                QCOMPARE(typed(d, "name"), name);
                QCOMPARE(stored(), before);
                // Closing this dialog lets the next pass open a fresh one.
                d->cancel();
            } else {
                QVERIFY(!t.dialog());
            }
        }
        // One contact added over both passes, stored under the name as typed but trimmed. "nakato
        // TRADERS", for example, does not take the existing spelling.
        QCOMPARE(stored().size(), before.size() + 1);
        QCOMPARE(stored().last().section(QLatin1Char('|'), 0, 0), name.trimmed());
    }

    void editing_and_retiring_a_contact_keeps_its_invoices() {
        auto mukasa = core::add_contact("Mukasa", "Customer", "0701 555000", "", "", "Jinja");
        core::add_contact("Nakato Traders", "Supplier", "0772 100200");
        // An open invoice for Mukasa, so retiring the contact can be checked against it.
        core::create_invoice("2026-03-02", mukasa, 500000, core::account_by_code("4010")->id);
        OnContacts t;
        // With no row selected, edit shows a note and opens no dialog.
        press(t.edit_button());  // nothing selected
        QVERIFY(!t.dialog());
        QCOMPARE(t.said(), QStringList{"info: Select a contact first."});

        t.select(QStringLiteral("Mukasa"));
        press(t.edit_button());
        FormDialog* d = t.dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Edit customer / supplier"));
        QCOMPARE(typed(d, "name"), QStringLiteral("Mukasa"));
        QCOMPARE(typed(d, "phone"), QStringLiteral("0701 555000"));
        QCOMPARE(typed(d, "address"), QStringLiteral("Jinja"));
        auto* active = qobject_cast<QCheckBox*>(d->input(QStringLiteral("active")));
        QVERIFY(active && active->isChecked());

        // An empty name is refused in the dialog and nothing is stored.
        const QStringList before = stored();
        type(d, "name", QString());
        save(d);
        QCOMPARE(d->error_line()->text(), QStringLiteral("Enter a name."));
        QCOMPARE(stored(), before);

        type(d, "name", QStringLiteral("Mukasa & Sons"));
        kind_box(d)->setCurrentIndex(2);
        type(d, "phone", QStringLiteral("0772 999000"));
        active->setChecked(false);
        save(d);
        QVERIFY(!t.dialog());
        QCOMPARE(stored(), (QStringList{"Mukasa & Sons|Both|0772 999000|||Jinja|0",
                                        "Nakato Traders|Supplier|0772 100200||||1"}));
        // The newest audit entry names the contact's id and each changed field as "old → new":
        // name, kind, phone and active, in that order. The unchanged address is not mentioned.
        QCOMPARE(QString::fromStdString((*core::q1("SELECT details FROM audit_log ORDER BY id DESC"))[0].str()),
                 QStringLiteral("Contact %1: name Mukasa → Mukasa & Sons; kind Customer → Both; phone "
                                "0701 555000 → 0772 999000; active 1 → 0")
                     .arg(mukasa));

        // Gone from the list and the choosers, kept with its invoice; shown again on demand.
        QCOMPARE(t.rows(), QStringList{"Nakato Traders|Supplier|0772 100200|"});
        // The invoice keeps the contact and shows its new name.
        QCOMPARE(core::open_documents("Invoice").at(0).contact_name, "Mukasa & Sons");
        // Ticking the box brings retired contacts back into the list, marked "(inactive)".
        t.screen()->_show_inactive->setChecked(true);
        QCOMPARE(t.rows(), (QStringList{"Mukasa & Sons (inactive)|Both|0772 999000|",
                                        "Nakato Traders|Supplier|0772 100200|"}));

        // And made active again the same way.
        t.select(QStringLiteral("Mukasa & Sons"));
        press(t.edit_button());
        d = t.dialog();
        QVERIFY(d);
        qobject_cast<QCheckBox*>(d->input(QStringLiteral("active")))->setChecked(true);
        save(d);
        // The first row by id is Mukasa's, now active again with its other fields as edited.
        QCOMPARE(stored().first(), QStringLiteral("Mukasa & Sons|Both|0772 999000|||Jinja|1"));
    }

    void a_viewer_sees_the_list_only() {
        core::add_user("vera", "pw-12345", "Vera", "Viewer", "");
        core::add_contact("Mukasa", "Customer", "0701 555000");
        OnContacts t(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        // The user table stores the role given when the user was added.
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        QVERIFY(t.screen());
        QVERIFY(!t.add_button());
        QVERIFY(!t.edit_button());
        // For a Viewer the screen gives no edit dialog at all, not just no button.
        QVERIFY(!t.screen()->_dlg_edit_contact());
        QCOMPARE(t.rows(), QStringList{"Mukasa|Customer|0701 555000|"});
    }
};

// QTEST_MAIN creates the application and runs each private slot, including the data rows of the
// two data-driven tests.
QTEST_MAIN(ContactsTest)
#include "contacts_test.moc"
