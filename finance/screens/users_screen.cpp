/*
 * Builds the Admin's users screen and its add and edit dialogs. The constructor lists every user
 * from core::list_users as one row keyed by the user's id, and a double click opens the edit
 * dialog for the selected row. Each dialog's submit callback saves through core (add_user or
 * update_user), writes an audit entry under the signed-in user, and then calls app.show_users() so
 * the list reflects the change.
 */
#include "finance/screens/users_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/users.h"
#include "finance/app.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

// The role choices for the combo, in the order core::ROLES holds them.
QStringList role_list() {
    QStringList roles;
    // Each role is copied with its explicit length, so the conversion never relies on a
    // terminating null.
    for (auto r : core::ROLES) roles << QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size()));
    return roles;
}

}  // namespace

// The screen is created inside the app's content area and added to its layout with stretch 1,
// below the header set just before.
UsersScreen::UsersScreen(App& app) : QWidget(app.content), app_(app) {
    setObjectName(QStringLiteral("users_screen"));
    app._header(QStringLiteral("🔑  Users"),
                QStringLiteral("Give each team member their own login — good practice and required for capacity "
                               "building."));
    app.content_layout()->addWidget(this, 1);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 12);
    box->setSpacing(6);

    auto* bar = new QHBoxLayout;
    auto* add = app._flat(this, QStringLiteral("➕ Add user"), [this] { _dlg_add_user(); }, {.bg = GREEN});
    add->setObjectName(QStringLiteral("add_user"));
    bar->addWidget(add);
    bar->addStretch(1);
    box->addLayout(bar);

    _users_tv = new ListView(this,
                             {{QStringLiteral("Username"), 160},
                              {QStringLiteral("Full name"), 220},
                              {QStringLiteral("Role"), 120},
                              {QStringLiteral("PIN"), 70},
                              {QStringLiteral("Active"), 80}},
                             14);
    _users_tv->setObjectName(QStringLiteral("users"));
    // Each row stores the user's id as its data; _dlg_edit_user reads it back with
    // ListView::id_of.
    for (const auto& u : core::list_users()) {
        // The PIN column only says whether a PIN is set: a PIN hash that is present and not empty
        // shows ✓, anything else shows —.
        bool has_pin = u.pin_hash && !u.pin_hash->empty();
        _users_tv->add_row({QString::fromStdString(u.username), QString::fromStdString(u.full_name),
                            QString::fromStdString(u.role), has_pin ? QStringLiteral("✓") : QStringLiteral("—"),
                            u.active ? QStringLiteral("Yes") : QStringLiteral("No")},
                           QVariant::fromValue<qlonglong>(u.id));
    }
    box->addWidget(new ListTools(this, _users_tv, QStringLiteral("Users"), false));
    box->addWidget(_users_tv, 1);
    // The edit dialog runs inside guarded, which receives the core::Error that _dlg_edit_user
    // throws when the row's user cannot be found.
    connect(_users_tv, &QTreeWidget::itemDoubleClicked, this,
            [this] { guarded(this, [this] { _dlg_edit_user(); }); });

    auto* note = label(QStringLiteral("Double-click a user to edit. Roles: Admin (full), Accountant (record + report), "
                                      "Viewer (reports only)."),
                       9, false, MUT);
    note->setContentsMargins(2, 0, 0, 0);
    box->addWidget(note);
}

FormDialog* UsersScreen::_dlg_add_user() {
    App& app = app_;
    return app._form(
        QStringLiteral("Add user"),
        {Field::text(QStringLiteral("username"), QStringLiteral("Username")),
         Field::text(QStringLiteral("full_name"), QStringLiteral("Full name")),
         Field::secret(QStringLiteral("password"), QStringLiteral("Password")),
         Field::combo(QStringLiteral("role"), QStringLiteral("Role"), role_list()),
         Field::secret(QStringLiteral("pin"), QStringLiteral("PIN (optional, for quick unlock)"))},
        [&app](const FormValues& v) -> std::optional<QString> {
            // A blank username or password returns this message and adds nothing. Full name and
            // PIN may stay blank.
            if (v.text(QStringLiteral("username")).isEmpty() || v.text(QStringLiteral("password")).isEmpty())
                return QStringLiteral("Enter username and password.");
            core::add_user(v.str(QStringLiteral("username")), v.str(QStringLiteral("password")),
                           v.str(QStringLiteral("full_name")), v.str(QStringLiteral("role")),
                           v.str(QStringLiteral("pin")));
            // The audit entry names the signed-in user, or an empty name when app.user holds none.
            core::log_audit(app.user.value_or(QString()).toStdString(), "Added user",
                            v.str(QStringLiteral("username")));
            app.show_users();
            return std::nullopt;
        });
}

FormDialog* UsersScreen::_dlg_edit_user() {
    QTreeWidgetItem* row = _users_tv->currentItem();
    // A current item that is not selected opens nothing, the same as having no row at all.
    if (!row || !row->isSelected()) return nullptr;
    std::int64_t id = ListView::id_of(row).toLongLong();
    // The dialog is filled by looking the user up through the Username column, while the save
    // below goes by the stored id. This lets the username itself be changed.
    auto u = core::get_user(row->text(0).toStdString());
    if (!u) throw core::Error("User not found");
    App& app = app_;
    return app._form(
        QStringLiteral("Edit user"),
        {Field::text(QStringLiteral("username"), QStringLiteral("Username"), QString::fromStdString(u->username)),
         Field::text(QStringLiteral("full_name"), QStringLiteral("Full name"), QString::fromStdString(u->full_name)),
         Field::secret(QStringLiteral("password"), QStringLiteral("New password (blank = keep)")),
         Field::combo(QStringLiteral("role"), QStringLiteral("Role"), role_list(), QString::fromStdString(u->role)),
         Field::secret(QStringLiteral("pin"), QStringLiteral("New PIN (blank = keep)")),
         Field::text(QStringLiteral("active"), QStringLiteral("Active (yes/no)"),
                     u->active ? QStringLiteral("yes") : QStringLiteral("no"))},
        [&app, id](const FormValues& v) -> std::optional<QString> {
            core::UserChanges c;
            c.username = v.str(QStringLiteral("username"));
            c.full_name = v.str(QStringLiteral("full_name"));
            // A blank password or PIN leaves that part of UserChanges unset, which keeps the
            // stored one.
            if (!v.text(QStringLiteral("password")).isEmpty()) c.password = v.str(QStringLiteral("password"));
            if (!v.text(QStringLiteral("pin")).isEmpty()) c.pin = v.str(QStringLiteral("pin"));
            c.role = v.str(QStringLiteral("role"));
            // Any answer that starts with y in any case counts as active: "Yes" or "y" gives true,
            // while "no", "n" or a blank field gives false.
            c.active = v.text(QStringLiteral("active")).toLower().startsWith(QLatin1Char('y'));
            core::update_user(id, c);
            core::log_audit(app.user.value_or(QString()).toStdString(), "Edited user",
                            v.str(QStringLiteral("username")));
            app.show_users();
            return std::nullopt;
        });
}

}  // namespace finance
