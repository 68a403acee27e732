/*
 * Builds the sign-in screen and signs a user in. The constructor fills a single box with the
 * title, the company name or a stock tagline, the username and password entries, an error line,
 * the sign-in button and, by the books' state, a PIN button, demo or shared-books buttons and a
 * first-login hint. The box is not in a layout of this widget: place_box sizes it and moves it by
 * hand, and resizeEvent calls place_box again. sign_in checks the typed pair with the engine and
 * hands the user to App, either to replace the installation password or to start the program.
 */
#include "finance/screens/login_screen.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/db.h"
#include "core/users.h"
#include "finance/app.h"
#include "finance/widgets/style.h"

namespace finance {

// The screen's parent is the App window; box_ is a plain child whose position is set only by
// place_box.
LoginScreen::LoginScreen(App& app) : QWidget(&app), app_(app) {
    setObjectName(QStringLiteral("login"));
    fill(this, BG);

    box_ = new QWidget(this);
    auto* box = new QVBoxLayout(box_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto* title = label(QString::fromUtf8(APP_TITLE), 24, true, INK);
    title->setAlignment(Qt::AlignCenter);
    box->addWidget(title);
    // An empty company_name setting, or none at all, falls back to the stock tagline.
    std::string company = core::get_setting("company_name", "");
    auto* tagline = label(company.empty() ? QStringLiteral("Double-entry accounting for SMEs")
                                          : QString::fromStdString(company),
                          12, false, MUT);
    tagline->setObjectName(QStringLiteral("tagline"));
    tagline->setAlignment(Qt::AlignCenter);
    box->addSpacing(2);
    box->addWidget(tagline);
    box->addSpacing(18);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    auto* user_label = label(QStringLiteral("Username"), 11, false, INK);
    auto* pass_label = label(QStringLiteral("Password"), 11, false, INK);
    // The username starts as "admin"; focus_username selects it so typing replaces it.
    username_ = new QLineEdit(QStringLiteral("admin"), box_);
    username_->setObjectName(QStringLiteral("username"));
    password_ = new QLineEdit(box_);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {username_, password_}) {
        e->setFont(ui_font(12));
        chars_wide(e, 26);
    }
    user_label->setBuddy(username_);
    pass_label->setBuddy(password_);
    auto* show = new QCheckBox(QStringLiteral("Show password"), box_);
    show->setObjectName(QStringLiteral("show_password"));
    paint(show, INK);
    // Each toggle switches the echo mode, so the password shows only while the box is ticked.
    connect(show, &QCheckBox::toggled, this,
            [this](bool on) { password_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    form->addWidget(user_label, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    form->addWidget(username_, 0, 1);
    form->addWidget(pass_label, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    form->addWidget(password_, 1, 1);
    form->addWidget(show, 2, 1);
    box->addLayout(form);

    error_ = label(QString(), 10, false, RED);
    error_->setObjectName(QStringLiteral("login_error"));
    error_->setAlignment(Qt::AlignCenter);
    box->addSpacing(4);
    box->addWidget(error_);

    auto* sign_in_btn = app._flat(box_, QStringLiteral("Sign in"), [this] { sign_in(); });
    sign_in_btn->setObjectName(QStringLiteral("sign_in"));
    box->addSpacing(10);
    box->addWidget(sign_in_btn, 0, Qt::AlignHCenter);
    box->addSpacing(10);

    // The PIN button appears only when core::quick_unlock_user() yields a user; its press goes
    // straight to App, not through sign_in.
    if (core::quick_unlock_user()) {
        auto* pin = app._flat(box_, QStringLiteral("🔢  Unlock with PIN"), [&app] { app._pin_unlock(); },
                              {.bg = DARK, .points = 11});
        pin->setObjectName(QStringLiteral("pin_unlock"));
        box->addWidget(pin, 0, Qt::AlignHCenter);
    }

    // A shared small style that each branch below copies and recolours, so the branches never
    // change one another's look.
    const FlatStyle small{.points = 10, .pad_x = 10, .pad_y = 6};
    // The three cases exclude each other and demo is tested first: demo books on a server still
    // show the demo banner, not the shared-books line.
    if (core::in_demo()) {
        auto* banner = label(QStringLiteral("🎭  DEMO COMPANY — your real records are untouched"), 10, true, "#a05a00");
        banner->setObjectName(QStringLiteral("demo_banner"));
        paint(banner, "#a05a00", "#fdf0e0", 10, 6);
        box->addSpacing(12);
        box->addWidget(banner, 0, Qt::AlignHCenter);
        FlatStyle leave_style = small;
        leave_style.bg = MUT;
        auto* leave = app._flat(box_, QStringLiteral("🔙  Leave demo (back to my business)"),
                                [&app] { app._leave_demo(); }, leave_style);
        leave->setObjectName(QStringLiteral("leave_demo"));
        box->addSpacing(6);
        box->addWidget(leave, 0, Qt::AlignHCenter);
    } else if (core::on_server()) {
        auto* where = label(QStringLiteral("Shared books: %1").arg(QString::fromStdString(core::books_label())), 10,
                            false, MUT);
        where->setObjectName(QStringLiteral("books_label"));
        where->setAlignment(Qt::AlignCenter);
        box->addSpacing(12);
        box->addWidget(where);
        FlatStyle local_style = small;
        local_style.bg = MUT;
        auto* local = app._flat(box_, QStringLiteral("Use the books on this computer"), [&app] { app._use_local_books(); },
                                local_style);
        local->setObjectName(QStringLiteral("local_books"));
        box->addSpacing(6);
        box->addWidget(local, 0, Qt::AlignHCenter);
    } else {
        FlatStyle open_style = small;
        open_style.bg = DARK;
        auto* open = app._flat(box_, QStringLiteral("🎭  Open demo company (sandbox — real data untouched)"),
                               [&app] { app._open_demo(); }, open_style);
        open->setObjectName(QStringLiteral("open_demo"));
        box->addSpacing(12);
        box->addWidget(open, 0, Qt::AlignHCenter);
        auto* shared = app._flat(box_, QStringLiteral("Open shared books on a server…"),
                                 [&app] { app._open_shared_books(); }, open_style);
        shared->setObjectName(QStringLiteral("shared_books"));
        box->addSpacing(6);
        box->addWidget(shared, 0, Qt::AlignHCenter);
    }

    // Named only while the administrator still has the password the books were made with. The demo's
    // sandbox holds nothing to protect: its sign-in is given whole when its password is the published
    // default; an installation's own password is never shown.
    QString hint;
    // For a demo, a known demo password is shown in full; otherwise, if the admin password is
    // unchanged, only a pointer to it is shown. Outside a demo only the username is ever named.
    // With a changed password and no demo password, hint stays empty and no line is added.
    if (core::in_demo()) {
        if (auto password = core::demo_admin_password())
            hint = QStringLiteral("Demo sign-in:  admin / %1").arg(QString::fromStdString(*password));
        else if (core::admin_password_unchanged())
            hint = QStringLiteral("Demo sign-in:  admin, with the password this program was installed with");
    } else if (core::admin_password_unchanged()) {
        hint = QStringLiteral("First-time login:  admin");
    }
    if (!hint.isEmpty()) {
        auto* line = label(hint, 9, false, MUT);
        line->setObjectName(QStringLiteral("first_login_hint"));
        line->setAlignment(Qt::AlignCenter);
        box->addSpacing(12);
        box->addWidget(line);
    }

    // Enter in the username moves on to the password; Enter in the password signs in, so a user
    // can sign in without the mouse.
    connect(username_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { guarded(this, [this] { sign_in(); }); });
    // A refusal stays in view until the user types again.
    for (QLineEdit* e : {username_, password_}) connect(e, &QLineEdit::textEdited, error_, &QLabel::clear);
    // The show-password box follows the password in the tab order, after the two entries.
    setTabOrder(username_, password_);
    setTabOrder(password_, show);
    // Placed last, once every widget is in the box, so adjustSize in place_box measures the
    // finished box.
    place_box();
}

void LoginScreen::focus_username() {
    // Selected, so that a user who types their own name replaces the suggested one.
    username_->setFocus();
    username_->selectAll();
}

void LoginScreen::say(const QString& text) {
    error_->setText(text);
    // Wrapping is switched on here so that a long message, such as why the books did not open,
    // stays inside the box.
    error_->setWordWrap(true);
}

void LoginScreen::sign_in() {
    // Only the username is trimmed; the password goes to the engine exactly as typed, spaces
    // included.
    QString name = username_->text().trimmed();
    std::string password = password_->text().toStdString();
    if (auto u = core::verify_login(name.toStdString(), password)) {
        // The installation's password is known to whoever installed the program: an Admin replaces it
        // before anything else opens. The demo's sandbox holds nothing to protect.
        if (u->role == "Admin" && !core::in_demo() && core::is_initial_admin_password(password))
            app_._dlg_new_password(*u);
        else
            app_._start_app(*u);
        return;
    }
    // The message does not say which of the two was wrong. The password is selected so that
    // retyping replaces it, and the username is kept.
    error_->setText(QStringLiteral("Wrong username or password."));
    password_->setFocus();
    password_->selectAll();
}

void LoginScreen::place_box() {
    box_->adjustSize();
    QSize s = box_->size();
    // Example: a 800×600 window and a 300×200 box give x = 250 and y = 252 − 100 = 152. A window
    // smaller than the box clamps both to 0, so the box's top-left corner stays in view.
    int x = std::max(0, (width() - s.width()) / 2);
    // The box's centre sits at 42 % of the window's height.
    int y = std::max(0, static_cast<int>(height() * 0.42) - s.height() / 2);
    box_->move(x, y);
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_box();
}

}  // namespace finance
