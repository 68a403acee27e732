// Start-up, sign-in, PIN unlock, the demo switch and signing out, on real widgets over a fresh book.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <unistd.h>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"
#include "tests/support/book_fixture.h"

using namespace qtsupport;
using finance::FormDialog;

namespace {
// The build's default administrator password, taken from the build macro, shared by all tests
// below.
const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

// Returns "(absent)" when no label has that object name, so a test row can expect absence as
// ordinary text, as the hint test does.
QString text_of(TestApp& t, const char* name) {
    auto* l = t.find<QLabel>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("(absent)");
}

// Copies the audit rows in reverse order, so index 0 is the earliest entry and back() the latest.
std::vector<core::AuditEntry> audit() {
    auto rows = core::audit_log(10);
    return {rows.rbegin(), rows.rend()};  // oldest first
}
}  // namespace

// Each test runs on its own temporary book; first_start swaps it for books whose admin still has
// the installation password.
class SigninTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

    // The test's book file in use, whatever the run's own books are, prepared with the build's
    // administrator password.
    void use_the_file() {
        // The environment variable must point at the file before init_db runs; use_books({}) drops
        // any server books chosen earlier.
        setenv("TAVELO_FIN_DB", book_->book().toLocal8Bit().constData(), 1);
        core::use_books({});
        // The installation password variable is unset only while this scope lasts, so init_db
        // prepares the file with the build's default.
        testsupport::ScopedEnv installed("TAVELO_ADMIN_PASSWORD", nullptr);
        core::init_db();
    }

  private slots:
    void init() { book_ = std::make_unique<TempBook>(); }
    void cleanup() { book_.reset(); }
    // Books whose "admin" still has the installation's password, as at the very first start.
    void first_start() {
        // The old book is destroyed before the new one is made, so two temporary books never exist
        // at once.
        book_.reset();
        book_ = std::make_unique<TempBook>(PINNED_NOW, TempBook::Admin::Initial);
    }

    void first_start_asks_for_a_new_password_then_opens_setup() {
        first_start();
        TestApp t;
        QCOMPARE(t.app.windowTitle(), QStringLiteral("Tavelo Finance Manager"));
        // The sign-in window has a fixed title and size of 1180 by 740 before anyone signs in.
        QCOMPARE(t.app.size(), QSize(1180, 740));
        QCOMPARE(t.find<QLineEdit>(QStringLiteral("username"))->text(), QStringLiteral("admin"));
        QCOMPARE(text_of(t, "tagline"), QStringLiteral("Double-entry accounting for SMEs"));
        QCOMPARE(text_of(t, "first_login_hint"), QStringLiteral("First-time login:  admin"));
        // No user has a PIN yet, so no PIN button is offered.
        QVERIFY(!t.find<QWidget>(QStringLiteral("pin_unlock")));
        QVERIFY(!t.app.user);

        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        // Nothing opens before the new password: not the shell, not the setup.
        auto* d = t.window<FormDialog>();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Choose a new password"));
        QVERIFY(d->isModal());
        QVERIFY(t.app.login_screen());
        QVERIFY(!t.app.user);
        // The wait gives any delayed opening of setup time to happen, so its absence afterwards
        // means something.
        QTest::qWait(300);
        QVERIFY(!t.window<finance::FirstRunSetup>());

        const QString fresh = QStringLiteral("Nakato 2026!");
        type(d, "password", fresh);
        type(d, "again", fresh);
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        // QTRY_COMPARE is used because the sign-in finishes only after the dialog's save is
        // handled.
        QTRY_COMPARE(t.app.user.value_or(QString()), QStringLiteral("admin"));
        QCOMPARE(t.app.user_role, QStringLiteral("Admin"));
        QVERIFY(t.app.content);
        // The content area exists but stays empty both before and after setup opens, and no screen
        // is current.
        QVERIFY(t.app.content->findChildren<QWidget*>().isEmpty());
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
        QVERIFY(t.app.content->findChildren<QWidget*>().isEmpty());
        QVERIFY(!t.app._cur);

        // In the book file: the new password's hash, the change recorded before the sign-in.
        core::close_db();
        QVERIFY(core::_check_pw(fresh.toStdString(), core::get_user("admin")->password_hash));
        auto log = audit();
        // Exactly two entries, in this order: the admin's edit, then the sign-in.
        QCOMPARE(log.size(), size_t(2));
        QCOMPARE(log[0].action, std::string("Edited user"));
        QCOMPARE(log[0].details, std::string("admin"));
        QCOMPARE(log[1].action, std::string("Signed in"));

        // Signed out, the hint is gone; the old password no longer opens the books, the new one does.
        t.window<finance::FirstRunSetup>()->reject();
        t.app._sign_out();
        QVERIFY(!t.find<QLabel>(QStringLiteral("first_login_hint")));
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(!t.app.user);
        QCOMPARE(text_of(t, "login_error"), QStringLiteral("Wrong username or password."));
        t.sign_in(QStringLiteral("admin"), fresh);
        QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("admin"));
        // Signing in with the chosen password does not ask for a new one again.
        QVERIFY(!t.window<FormDialog>());
    }

    // The rows with blanks show that the input is trimmed before any rule is applied: " Nakato7 "
    // is nine characters as typed but seven after trimming, so the length rule refuses it, and the
    // padded installation password still counts as that password.
    void new_password_refusals_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << "" << "Enter a new password.";
        QTest::newRow("mismatch") << "Nakato 2026!" << "Nakato 2026" << "The two passwords do not match.";
        QTest::newRow("the installation's own")
            << ADMIN_PW << ADMIN_PW << "Choose a new password, not the one this program was installed with.";
        QTest::newRow("the installation's own, blanks around")
            << " " + ADMIN_PW + " "
            << " " + ADMIN_PW + " "
            << "Choose a new password, not the one this program was installed with.";
        QTest::newRow("seven characters") << " Nakato7 "
                                          << " Nakato7 "
                                          << "Use at least 8 characters.";
    }
    void new_password_refusals() {
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, error);
        first_start();
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        auto* d = t.window<FormDialog>();
        QVERIFY(d);
        type(d, "password", password);
        type(d, "again", again);
        press(d->findChild<QWidget*>(QStringLiteral("save")));
        // A refusal keeps the dialog open with the message, nobody is signed in even after a wait,
        // and the stored hash still matches the installation password.
        QCOMPARE(d->error_line()->text(), error);
        QVERIFY(d->isVisible());
        QTest::qWait(200);
        QVERIFY(!t.app.user);
        QVERIFY(core::_check_pw(ADMIN_PW.toStdString(), core::get_user("admin")->password_hash));
    }

    void cancelling_the_new_password_returns_to_sign_in() {
        first_start();
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        auto* d = t.window<FormDialog>();
        QVERIFY(d);
        type(d, "password", QStringLiteral("half typed"));
        press(d->findChild<QWidget*>(QStringLiteral("cancel")));
        // QTRY_VERIFY waits for the dialog to close after cancel.
        QTRY_VERIFY(!t.window<FormDialog>());
        QTest::qWait(200);
        QVERIFY(!t.app.user);
        QVERIFY(t.app.login_screen());
        // The password box is emptied while the first-time hint stays, as at the very first start.
        QVERIFY(t.find<QLineEdit>(QStringLiteral("password"))->text().isEmpty());
        QCOMPARE(text_of(t, "first_login_hint"), QStringLiteral("First-time login:  admin"));
        // The audit log is empty: cancelling records neither an edit nor a sign-in.
        QVERIFY(audit().empty());
        core::close_db();
        QVERIFY(core::_check_pw(ADMIN_PW.toStdString(), core::get_user("admin")->password_hash));
    }

    // Being asked depends on the role, not the name: any Admin signing in with the installation
    // password is asked, an Accountant with it is not, and neither is the demo's admin.
    void who_is_asked_for_a_new_password_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("asked");
        QTest::newRow("the first administrator") << "admin" << "Admin" << false << true;
        QTest::newRow("another Admin") << "grace" << "Admin" << false << true;
        QTest::newRow("an Accountant") << "grace" << "Accountant" << false << false;
        QTest::newRow("in the demo's sandbox") << "admin" << "Admin" << true << false;
    }
    void who_is_asked_for_a_new_password() {
        QFETCH(QString, username);
        QFETCH(QString, role);
        QFETCH(bool, demo);
        QFETCH(bool, asked);
        first_start();
        // A user from before new passwords had a length rule, with the installation's password.
        core::ex("INSERT INTO users(username, full_name, password_hash, role, active) VALUES(?, ?, ?, ?, 1)",
                 {"grace", "Grace", core::hash_pw(ADMIN_PW.toStdString()), role.toStdString()});
        core::set_setting("company_name", "Kato Farm");
        TestApp t;
        // The demo is opened before signing in, so the row checks the demo's admin instead of the
        // real one.
        if (demo) press(t.find<QWidget>(QStringLiteral("open_demo")));
        t.sign_in(username, ADMIN_PW);
        // Whether the dialog is shown and whether nobody is signed in both follow the row's flag;
        // without the question, sign-in goes straight to the dashboard.
        QCOMPARE(t.window<FormDialog>() != nullptr, asked);
        QCOMPARE(!t.app.user, asked);
        if (!asked) QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
    }

    // When the variable is set, only its value counts as the installation password and the build's
    // default no longer does.
    void installation_password_data() {
        QTest::addColumn<QString>("variable");  // TAVELO_ADMIN_PASSWORD; empty when unset
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("initial");
        QTest::newRow("the build's default") << "" << ADMIN_PW << true;
        QTest::newRow("another password") << "" << "x" + ADMIN_PW << false;
        QTest::newRow("the variable's") << "Kampala-42" << "Kampala-42" << true;
        QTest::newRow("the build's, when the variable is set") << "Kampala-42" << ADMIN_PW << false;
    }
    void installation_password() {
        QFETCH(QString, variable);
        QFETCH(QString, password);
        QFETCH(bool, initial);
        // An empty variable is unset rather than set to empty, so a row never inherits the value
        // left by the previous row.
        if (variable.isEmpty())
            unsetenv("TAVELO_ADMIN_PASSWORD");
        else
            setenv("TAVELO_ADMIN_PASSWORD", variable.toUtf8().constData(), 1);
        QCOMPARE(core::is_initial_admin_password(password.toStdString()), initial);
    }

    // The username starts filled with "admin" and selected, so typing replaces it: keying "irene"
    // leaves "irene", not "adminirene".
    void username_starts_selected() {
        TestApp t;
        // Focus is checked only after the window is really active, since an inactive window gives
        // no widget focus.
        t.app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.app));
        auto* u = t.find<QLineEdit>(QStringLiteral("username"));
        QTRY_VERIFY(u->hasFocus());
        QCOMPARE(u->selectedText(), QStringLiteral("admin"));
        QTest::keyClicks(u, QStringLiteral("irene"));
        QCOMPARE(u->text(), QStringLiteral("irene"));
    }

    void wrong_password_is_selected_and_typing_clears_the_error_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("typing in the password") << "password";
        QTest::newRow("typing in the username") << "username";
    }
    void wrong_password_is_selected_and_typing_clears_the_error() {
        QFETCH(QString, field);
        TestApp t;
        t.app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.app));
        auto* p = t.find<QLineEdit>(QStringLiteral("password"));
        t.sign_in(QStringLiteral("admin"), QStringLiteral("wrong"));
        QCOMPARE(text_of(t, "login_error"), QStringLiteral("Wrong username or password."));
        // After a refusal the password box takes focus with its text selected, so the next
        // keystroke replaces the wrong password.
        QTRY_VERIFY(p->hasFocus());
        QCOMPARE(p->selectedText(), QStringLiteral("wrong"));
        QTest::keyClicks(p, QStringLiteral("r"));
        QCOMPARE(p->text(), QStringLiteral("r"));  // the typing replaced the wrong password
        QCOMPARE(text_of(t, "login_error"), QString());

        t.sign_in(QStringLiteral("admin"), QStringLiteral("wrong again"));
        QCOMPARE(text_of(t, "login_error"), QStringLiteral("Wrong username or password."));
        // Run for both boxes: a key that only moves the cursor keeps the error, and typing a
        // character in either box clears it.
        QTest::keyClick(t.find<QLineEdit>(field), Qt::Key_End);  // moving is not typing
        QCOMPARE(text_of(t, "login_error"), QStringLiteral("Wrong username or password."));
        QTest::keyClicks(t.find<QLineEdit>(field), QStringLiteral("x"));
        QCOMPARE(text_of(t, "login_error"), QString());
    }

    // The rows show that both entries are trimmed at their ends before the check, while blanks
    // inside the password and capital letters in the username still count.
    void password_check_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signs_in");
        QTest::newRow("exact") << "clerk" << "pass word" << true;
        QTest::newRow("blanks around the username") << "  clerk \t" << "pass word" << true;
        QTest::newRow("blanks around the password, trimmed as stored") << "clerk"
                                                                       << " pass word\t" << true;
        QTest::newRow("a blank inside the password counts") << "clerk"
                                                            << "password" << false;
        QTest::newRow("password trimmed") << "clerk" << "pass" << false;
        QTest::newRow("capitals count") << "Clerk" << "pass word" << false;
        QTest::newRow("wrong password") << "clerk" << "wrong" << false;
        QTest::newRow("unknown user") << "nobody" << "pass word" << false;
        QTest::newRow("inactive user") << "gone" << "pass word" << false;
        QTest::newRow("empty") << "" << "" << false;
    }
    void password_check() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, signs_in);
        // Users are added before TestApp is built; "gone" is made inactive right away, so only its
        // active flag separates it from "clerk".
        core::add_user("clerk", "pass word", "", "Accountant");
        auto gone = core::add_user("gone", "pass word");
        core::update_user(gone, {.active = false});
        TestApp t;
        t.sign_in(username, password);
        if (signs_in) {
            QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("clerk"));
            QVERIFY(t.app.side);
        } else {
            QVERIFY(!t.app.user);
            QCOMPARE(text_of(t, "login_error"), QStringLiteral("Wrong username or password."));
            // The entries keep what was typed.
            QCOMPARE(t.find<QLineEdit>(QStringLiteral("username"))->text(), username);
            QCOMPARE(t.find<QLineEdit>(QStringLiteral("password"))->text(), password);
        }
    }

    void show_password_unmasks_and_masks_again() {
        TestApp t;
        auto* pw = t.find<QLineEdit>(QStringLiteral("password"));
        auto* show = t.find<QCheckBox>(QStringLiteral("show_password"));
        QCOMPARE(pw->echoMode(), QLineEdit::Password);
        QCOMPARE(pw->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pw), 0x2022);  // "•"
        // Ticking and unticking the box switches the echo mode each time.
        show->setChecked(true);
        QCOMPARE(pw->echoMode(), QLineEdit::Normal);
        show->setChecked(false);
        QCOMPARE(pw->echoMode(), QLineEdit::Password);
    }

    void enter_moves_to_password_then_signs_in() {
        TestApp t;
        t.app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&t.app));
        auto* u = t.find<QLineEdit>(QStringLiteral("username"));
        auto* p = t.find<QLineEdit>(QStringLiteral("password"));
        QTRY_VERIFY(u->hasFocus());
        // Return in the username box moves focus to the password box; Return there signs in.
        QTest::keyClick(u, Qt::Key_Return);
        QVERIFY(p->hasFocus());
        QTest::keyClicks(p, ADMIN_PW);
        QTest::keyClick(p, Qt::Key_Return);
        QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("admin"));
    }

    void pin_button_only_for_an_active_user_with_a_pin() {
        auto id = core::add_user("ann", "pw-12345", "Ann", "Accountant", "4321");
        // Ann has a PIN but is inactive, so the first TestApp, scoped to the block, offers no PIN
        // button.
        core::update_user(id, {.active = false});
        {
            TestApp t;
            QVERIFY(!t.find<QWidget>(QStringLiteral("pin_unlock")));
        }
        // After reactivation a second TestApp is built, and that one offers the button.
        core::update_user(id, {.active = true});
        TestApp t;
        QVERIFY(t.find<QWidget>(QStringLiteral("pin_unlock")));
    }

    // An invalid QVariant stands for a cancelled prompt and an empty string for an empty answer;
    // neither signs anyone in or shows a warning.
    void pin_unlock_data() {
        QTest::addColumn<QVariant>("answer");  // a string, or invalid for a cancelled prompt
        QTest::addColumn<QString>("signed_in");
        QTest::addColumn<QString>("warning");
        QTest::newRow("right PIN") << QVariant(QStringLiteral("4321")) << "ann" << "";
        QTest::newRow("wrong PIN") << QVariant(QStringLiteral("1111")) << "" << "PIN not recognised.";
        QTest::newRow("empty PIN") << QVariant(QString()) << "" << "";
        QTest::newRow("cancelled") << QVariant() << "" << "";
    }
    void pin_unlock() {
        QFETCH(QVariant, answer);
        QFETCH(QString, signed_in);
        QFETCH(QString, warning);
        core::add_user("ann", "pw-12345", "Ann", "Viewer", "4321");
        TestApp t;
        // t.texts queues the answer for the next text prompt, and t.shown records the prompts and
        // messages in the order they appear.
        t.texts.push_back(answer.isValid() ? std::optional(answer.toString()) : std::nullopt);
        press(t.find<QWidget>(QStringLiteral("pin_unlock")));
        QCOMPARE(t.shown.front().kind, QStringLiteral("ask_text"));
        QCOMPARE(t.shown.front().text, QStringLiteral("Enter your PIN"));
        QCOMPARE(t.app.user.value_or(QString()), signed_in);
        if (warning.isEmpty()) {
            // With no warning expected, the PIN prompt must be the only thing shown.
            QCOMPARE(t.shown.size(), size_t(1));
        } else {
            QCOMPARE(t.shown.back().kind, QStringLiteral("warning"));
            QCOMPARE(t.shown.back().text, warning);
            // After a wrong PIN the button remains, so the user can try again.
            QVERIFY(t.find<QWidget>(QStringLiteral("pin_unlock")));
        }
        if (!signed_in.isEmpty()) QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
    }

    // Books from before salted hashes: their unsalted SHA-256 hashes sign in, and are salted from then on.
    void an_older_books_password_and_pin_sign_in() {
        // Both hashes are written directly as plain hex without the pbkdf2 prefix, as such books
        // would hold them.
        core::ex(
            "INSERT INTO users(username, full_name, password_hash, pin_hash, role, active) "
            "VALUES(?, ?, ?, ?, ?, 1)",
            {"ann", "Ann", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",  // "abc"
             "a1fb4e703a9ef1fa4936801721ff285a97ac85330856674412e054892afe6972",                // "2468"
             "Accountant"});
        TestApp t;
        t.texts.push_back(QStringLiteral("2468"));
        press(t.find<QWidget>(QStringLiteral("pin_unlock")));
        QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("ann"));
        t.app._sign_out();
        t.sign_in(QStringLiteral("ann"), QStringLiteral("abc"));
        QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("ann"));
        auto u = core::get_user("ann");
        // The PIN sign-in and then the password sign-in each rewrite their own hash with the
        // "pbkdf2-sha256$" prefix.
        QVERIFY(u->password_hash.starts_with("pbkdf2-sha256$"));
        QVERIFY(u->pin_hash->starts_with("pbkdf2-sha256$"));
    }

    void demo_banner_and_back() {
        TestApp t;
        QVERIFY(t.find<QWidget>(QStringLiteral("open_demo")));
        QVERIFY(!t.find<QWidget>(QStringLiteral("demo_banner")));
        press(t.find<QWidget>(QStringLiteral("open_demo")));
        // Opening the demo replaces the open button with a leave button, shows the banner and
        // changes the tagline to the demo business.
        QVERIFY(core::in_demo());
        QCOMPARE(text_of(t, "demo_banner"), QStringLiteral("🎭  DEMO COMPANY — your real records are untouched"));
        QVERIFY(t.find<QWidget>(QStringLiteral("leave_demo")));
        QVERIFY(!t.find<QWidget>(QStringLiteral("open_demo")));
        QCOMPARE(text_of(t, "tagline"), QStringLiteral("Demo — Green Valley Agribusiness Ltd"));

        // The demo has a business name: straight to the dashboard, with the demo label in the bar.
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
        QVERIFY(t.app.side->findChild<QLabel*>(QStringLiteral("demo_label")));
        t.app._sign_out();

        press(t.find<QWidget>(QStringLiteral("leave_demo")));
        QVERIFY(!core::in_demo());
        QVERIFY(!t.find<QWidget>(QStringLiteral("demo_banner")));
        QCOMPARE(text_of(t, "tagline"), QStringLiteral("Double-entry accounting for SMEs"));
        // The real books never saw the sample business.
        QCOMPARE((*core::q1("SELECT count(*) FROM journal"))[0].i64(), 0);
        QVERIFY(!core::get_setting("company_name"));
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(!t.app.side->findChild<QLabel*>(QStringLiteral("demo_label")));
        QTRY_VERIFY(t.window<finance::FirstRunSetup>());
    }

    // Each row combines the starting books, the installation variable, the demo and a changed demo
    // password, and gives the hint label's expected text.
    void the_sign_in_hint_gives_the_real_sign_in_data() {
        QTest::addColumn<bool>("initial");       // the books as at the very first start
        QTest::addColumn<QString>("installed");  // TAVELO_ADMIN_PASSWORD when the demo is first made
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("changed");  // the demo's admin has chosen a password of their own
        QTest::addColumn<QString>("hint");
        const QString named =
            QStringLiteral("Demo sign-in:  admin, with the password this program was installed with");
        // Only the published default is ever shown; a build's own default is as secret as any.
        const QString given =
            ADMIN_PW == QLatin1String("admin") ? QStringLiteral("Demo sign-in:  admin / admin") : named;
        QTest::newRow("first start") << true << "" << false << false << "First-time login:  admin";
        QTest::newRow("first start, the demo") << true << "" << true << false << given;
        QTest::newRow("books in use, the demo") << false << "" << true << false << given;
        QTest::newRow("the demo, an installation's own password")
            << true << "Kampala-2026" << true << false << named;
        // Once the demo's admin has a password of their own, no hint label is shown, which text_of
        // reports as "(absent)".
        QTest::newRow("the demo, its password changed") << true << "" << true << true << "(absent)";
    }
    void the_sign_in_hint_gives_the_real_sign_in() {
        QFETCH(bool, initial);
        QFETCH(QString, installed);
        QFETCH(bool, demo);
        QFETCH(bool, changed);
        QFETCH(QString, hint);
        if (initial) first_start();
        // The variable is set before TestApp is built, so the demo made afterwards uses it.
        if (!installed.isEmpty()) setenv("TAVELO_ADMIN_PASSWORD", installed.toUtf8().constData(), 1);
        const QString password = installed.isEmpty() ? ADMIN_PW : installed;
        TestApp t;
        if (demo) press(t.find<QWidget>(QStringLiteral("open_demo")));
        QVERIFY(core::in_demo() == demo);
        // The demo's admin password is changed, then the demo is left and reopened so the sign-in
        // screen shows the hint for the changed password.
        if (changed) {
            core::update_user(core::get_user("admin")->id, {.password = "Green-Valley-1"});
            press(t.find<QWidget>(QStringLiteral("leave_demo")));
            press(t.find<QWidget>(QStringLiteral("open_demo")));
        }
        QCOMPARE(text_of(t, "first_login_hint"), hint);
        // Only rows where the hint names a usable password go on to prove that password signs in.
        if (!demo || changed) return;
        // What the demo's hint says is what signs in.
        t.sign_in(QStringLiteral("admin"), password);
        QCOMPARE(t.app.user.value_or(QString()), QStringLiteral("admin"));
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
    }

    // Viewer and Accountant get the same entries; only Admin also gets "users", placed before
    // "settings".
    void navigation_by_role_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("keys");
        const QStringList base{"dashboard", "transactions", "invoices", "accounts", "reports", "taxes",
                               "efris",     "stock",        "payroll",  "contacts"};
        QTest::newRow("Viewer") << "Viewer" << (base + QStringList{"settings"});
        QTest::newRow("Accountant") << "Accountant" << (base + QStringList{"settings"});
        QTest::newRow("Admin") << "Admin" << (base + QStringList{"users", "settings"});
    }
    void navigation_by_role() {
        QFETCH(QString, role);
        QFETCH(QStringList, keys);
        core::set_setting("company_name", "Kato Farm");
        // company_name is set so each role's sign-in lands on the dashboard rather than in setup.
        core::add_user("u", "pw-12345", "", role.toStdString());
        TestApp t;
        t.sign_in(QStringLiteral("u"), QStringLiteral("pw-12345"));
        QCOMPARE(t.nav_keys(), keys);
        QCOMPARE(t.app.side->findChild<QLabel*>(QStringLiteral("user_line"))->text(),
                 QStringLiteral("   👤 u · %1").arg(role));
        // Every screen of the role opens with nothing to complain about, on a file and on a server.
        for (const QString& key : keys) {
            press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_") + key));
            QCOMPARE(t.app._cur.value_or(QString()), key);
            // t.said() collects what the app has said to the user; it must stay empty after every
            // screen opens.
            QCOMPARE(t.said().join(QLatin1Char('\n')), QString());
        }
    }

    void sign_out_and_in_as_another_user_rebuilds_navigation() {
        core::set_setting("company_name", "Kato Farm");
        core::add_user("vera", "pw-12345", "", "Viewer");
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(t.nav_keys().contains(QStringLiteral("users")));
        press(t.app.side->findChild<QWidget*>(QStringLiteral("sign_out")));
        QVERIFY(!t.app.user);
        // After sign-out the side bar no longer exists; it is built again at the next sign-in for
        // the new user's role.
        QVERIFY(!t.app.side);
        QVERIFY(t.find<QLineEdit>(QStringLiteral("username")));
        QCOMPARE(audit().back().action, std::string("Signed out"));
        QCOMPARE(audit().back().username, std::string("admin"));

        t.sign_in(QStringLiteral("vera"), QStringLiteral("pw-12345"));
        QVERIFY(!t.nav_keys().contains(QStringLiteral("users")));
        QCOMPARE(t.app.user_role, QStringLiteral("Viewer"));
        // A way in other than the bar does not open the users screen either.
        t.app._go(QStringLiteral("users"));
        // As a Viewer, asking for the users screen directly leaves the dashboard open.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
    }

    void recurring_postings_at_sign_in_data() {
        QTest::addColumn<int>("due");
        QTest::addColumn<QString>("closed");  // the books closed up to this date; empty: open
        QTest::addColumn<int>("posted");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << 0 << QString() << 0 << QString();
        QTest::newRow("two") << 2 << QString() << 2
                             << QStringLiteral("2 recurring transaction(s) were posted automatically.");
        QTest::newRow("one waits for closed books")
            << 1 << QStringLiteral("2026-03-31") << 0
            << QStringLiteral("1 standing item waits: the books are closed up to 2026-03-31.");
    }
    void recurring_postings_at_sign_in() {
        QFETCH(int, due);
        QFETCH(QString, closed);
        QFETCH(int, posted);
        QFETCH(QString, message);
        core::set_setting("company_name", "Kato Farm");
        auto rent = core::account_by_code("5200")->id;
        auto cash = core::account_by_code("1000")->id;
        // due recurring rent items, each of 100,000 from cash, are added before the app starts so
        // they come due at sign-in.
        for (int i = 0; i < due; ++i) core::add_recurring("Expense", "Rent", 100000, rent, cash, 1);
        // Books closed up to the row's date keep the single item from posting, so nothing is
        // posted and the message explains why.
        if (!closed.isEmpty()) core::set_books_closed_up_to(closed.toStdString(), {"admin", "", "Admin"});
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("dashboard"));
        // Right after sign-in nothing has been shown; the message is deferred until after the
        // dashboard.
        QVERIFY(t.shown.empty());  // the message comes later than the dashboard
        if (message.isEmpty()) {
            // With nothing due the test waits 900 ms to make sure no late message appears.
            QTest::qWait(900);
            QVERIFY(t.shown.empty());
        } else {
            // The message may take a while, so the wait allows up to ten seconds.
            QTRY_COMPARE_WITH_TIMEOUT(t.shown.size(), size_t(1), 10000);
            QCOMPARE(t.shown[0].kind, QStringLiteral("info"));
            QCOMPARE(t.shown[0].text, message);
        }
        // Counts only journals created by admin, which after sign-in are the automatic postings.
        QCOMPARE((*core::q1("SELECT count(*) FROM journal WHERE created_by = 'admin'"))[0].i64(), posted);
    }

    void shared_books_on_a_server() {
        if (testsupport::test_server().empty()) QSKIP("no test server (TAVELO_TEST_PG): run inside with-postgres.sh");
        // A credential namespace tied to the process id keeps saved server passwords from clashing
        // with other runs.
        core::_set_credential_namespace("tavelo-finance-test-" + std::to_string(::getpid()));
        use_the_file();
        // The shared books, prepared beforehand with the build's administrator password, as another
        // clerk's program would have.
        const std::string name = test_database_name("shared");
        // The shared books are prepared with the installation variable unset and a company name
        // set, then use_books({}) returns to the file before the app starts.
        const std::string uri = testsupport::make_test_database(name);
        {
            testsupport::ScopedEnv installed("TAVELO_ADMIN_PASSWORD", nullptr);
            core::use_books(uri);
            core::init_db();
            core::set_setting("company_name", "Kato Farm");
            core::use_books({});
        }
        // The test server's address is read from the "host" query item of its URI.
        const QString socket = QUrlQuery(QUrl(QString::fromStdString(testsupport::test_server()))).queryItemValue(
            QStringLiteral("host"));
        {
            TestApp t;
            press(t.find<QWidget>(QStringLiteral("shared_books")));
            auto* d = t.window<FormDialog>();
            QVERIFY(d);
            // The first attempt names a database that does not exist, to check the failure path.
            for (auto [key, value] : {std::pair{"host", socket}, {"port", QStringLiteral("5432")},
                                      {"database", QStringLiteral("no_such_books")}, {"user", QStringLiteral("tavelo")},
                                      {"password", QStringLiteral("clerk-pw")}})
                type(d, key, value);
            save(d);
            // The engine's words; everything typed stays, and the books on this computer stay open.
            QVERIFY2(d->error_line()->text().contains(QStringLiteral("Cannot open the books on the server")),
                     qPrintable(d->error_line()->text()));
            QVERIFY(d->isVisible());
            QCOMPARE(typed(d, "database"), QStringLiteral("no_such_books"));
            QCOMPARE(typed(d, "password"), QStringLiteral("clerk-pw"));
            QVERIFY(!core::on_server());
            QVERIFY(core::q1("SELECT 1 FROM settings"));  // the file still answers

            // Only the database name is retyped; the other fields keep what was typed earlier.
            type(d, "database", QString::fromStdString(name));
            save(d);
            QTRY_VERIFY(!t.window<FormDialog>());
            QTRY_VERIFY(t.find<QLabel>(QStringLiteral("books_label")));
            QVERIFY(core::on_server());
            QCOMPARE(text_of(t, "books_label"),
                     QStringLiteral("Shared books: tavelo@%1:5432/%2").arg(socket, QString::fromStdString(name)));
            // The saved password is checked only when a keyring is available to the test run.
            if (qEnvironmentVariableIsSet("TAVELO_TEST_KEYRING"))
                QCOMPARE(core::load_server_password(QStringLiteral("tavelo@%1:5432/%2")
                                                        .arg(socket, QString::fromStdString(name))
                                                        .toStdString()),
                         std::optional<std::string>("clerk-pw"));

            t.sign_in(QStringLiteral("admin"), ADMIN_PW);
            press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_transactions")));
            press(t.find<QWidget>(QStringLiteral("income")));
            auto* money_in = t.window<FormDialog>();
            QVERIFY(money_in);
            // The amount is typed with comma grouping; the read-back below expects it stored as
            // 1250000.
            type(money_in, "amount", QStringLiteral("1,250,000"));
            type(money_in, "memo", QStringLiteral("Maize at the counter"));
            save(money_in);
            QCOMPARE(money_in->error_line()->text(), QString());
            QTRY_VERIFY(!t.window<FormDialog>());
        }
        // What the server holds, read over a connection of its own.
        core::use_books(uri);
        auto row = core::q1("SELECT j.created_by, l.debit FROM journal j JOIN journal_lines l ON l.journal_id = j.id "
                            "WHERE j.memo = ? AND l.debit > 0",
                            {std::string("Maize at the counter")});
        QVERIFY(row);
        QCOMPARE((*row)[0].str(), std::string("admin"));
        QCOMPARE((*row)[1].num(), 1250000.0);

        // The next start opens the remembered shared books; the way back is one press.
        core::use_books({});
        {
            TestApp t;
            QVERIFY(core::on_server());
            QVERIFY(text_of(t, "books_label").endsWith(QString::fromStdString(name)));
            // Pressing local_books returns to the test's own file.
            press(t.find<QWidget>(QStringLiteral("local_books")));
            QVERIFY(!core::on_server());
            QCOMPARE(QString::fromStdString(core::db_path()), book_->book());
            QVERIFY(t.find<QWidget>(QStringLiteral("shared_books")));
        }
        {
            // A third start stays on the file, so the server is no longer remembered.
            TestApp t;
            QVERIFY(!core::on_server());
        }
        // The connection is closed before the test database is dropped.
        core::close_db();
        testsupport::drop_test_database(name);
    }

    void remembered_shared_books_that_do_not_open_leave_the_file_open() {
        use_the_file();
        // The remembered server points at a socket folder that does not exist, so opening it at
        // start fails.
        QSettings s(QStringLiteral("Tavelo"), QString::fromUtf8(finance::APP_NAME));
        s.setValue(QStringLiteral("server/host"), QStringLiteral("/nonexistent-socket-folder"));
        s.setValue(QStringLiteral("server/port"), 5432);
        s.setValue(QStringLiteral("server/database"), QStringLiteral("gone"));
        s.setValue(QStringLiteral("server/user"), QStringLiteral("clerk"));
        s.sync();
        TestApp t;
        QVERIFY(!core::on_server());
        // The failure is reported on the sign-in screen, and the file is used instead.
        QVERIFY2(text_of(t, "login_error").contains(QStringLiteral("The books on this computer are open instead.")),
                 qPrintable(text_of(t, "login_error")));
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(t.app.user);
    }

    void the_open_screen_redraws_when_the_window_is_active_again_on_a_server_only() {
        core::set_setting("company_name", "Kato Farm");
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_contacts")));
        QLabel* before = t.app.content->findChild<QLabel*>(QStringLiteral("page_title"));
        QVERIFY(before);
        QEvent activate(QEvent::WindowActivate);
        // The activation event is sent directly; a new title widget afterwards shows that the
        // screen was rebuilt, which happens only on server books.
        QApplication::sendEvent(&t.app, &activate);
        QLabel* after = t.app.content->findChild<QLabel*>(QStringLiteral("page_title"));
        QCOMPARE(after != before, core::on_server());
        // Whether rebuilt or not, the same screen stays current.
        QCOMPARE(t.app._cur.value_or(QString()), QStringLiteral("contacts"));
    }

    void setup_of_a_session_already_ended_does_not_open() {
        TestApp t;
        // company_name is unset, so this sign-in would lead to setup; signing out at once, then
        // waiting 300 ms, checks that the setup of the ended session never opens.
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        t.app._sign_out();
        QTest::qWait(300);
        QVERIFY(!t.window<finance::FirstRunSetup>());
    }
};

QTEST_MAIN(SigninTest)
#include "signin_test.moc"
