// The first sign-in with the installation's administrator password: that password came with the program,
// so it is replaced before the books open.
#include "core/users.h"
#include "finance/app.h"

namespace finance {

FormDialog* App::_dlg_new_password(const core::SignedInUser& u) {
    auto* dialog = _form(
        QStringLiteral("Choose a new password"),
        {Field::secret(QStringLiteral("password"), QStringLiteral("New password")),
         Field::secret(QStringLiteral("again"), QStringLiteral("New password again"))},
        [u](const FormValues& v) -> std::optional<QString> {
            std::string password = v.str(QStringLiteral("password"));
            // The users screen's rule: a password cannot be empty (an empty one keeps the old).
            if (password.empty()) return QStringLiteral("Enter a new password.");
            if (password != v.str(QStringLiteral("again"))) return QStringLiteral("The two passwords do not match.");
            // Compared trimmed too, as the password would be stored; the length rule is the engine's.
            if (core::is_initial_admin_password(password) ||
                core::is_initial_admin_password(v.text(QStringLiteral("password")).trimmed().toStdString()))
                return QStringLiteral("Choose a new password, not the one this program was installed with.");
            auto row = core::get_user(u.username);
            if (!row) return QStringLiteral("User not found");
            core::update_user(row->id, {.password = password});
            core::log_audit(u.username, "Edited user", u.username);
            return std::nullopt;
        });
    // After the dialog has closed: the start builds a new window content.
    connect(dialog, &QDialog::accepted, this, [this, u] { guarded(this, [this, &u] { _start_app(u); }); },
            Qt::QueuedConnection);
    connect(dialog, &QDialog::rejected, this, [this] { _show_login(); });
    return dialog;
}

}  // namespace finance
