// Renders the main screens of the desktop program to PNG files, so that anyone can look at them:
// the sign-in screen, the first-run setup, the demo company's dashboard, the users screen, a dialog and the
// date picker. Runs on Qt's offscreen platform with a fresh book and "today" pinned.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "finance/finance.h"
#include "tests/finance/support.h"

namespace {

QString g_out;

bool save(QWidget* w, const char* name) {
    if (!w) {
        std::fprintf(stderr, "nothing to render for %s\n", name);
        return false;
    }
    QApplication::processEvents();
    QString path = QDir(g_out).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setFont(finance::ui_font(10));
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TAVELO_SCREENSHOTS_DIR);
    QDir().mkpath(g_out);

    bool ok = true;
    qtsupport::TempBook book("2026-03-31T12:00:00");  // after the last of the demo's sample business
    qtsupport::TestApp t;
    finance::App& app = t.app;
    ok &= save(&app, "signin");

    t.sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
    QTest::qWait(300);
    auto* setup = t.window<finance::FirstRunSetup>();
    if (setup) setup->entry(QStringLiteral("company_name"))->setText(QStringLiteral("Kato Family Farm"));
    ok &= save(setup, "first_run");
    if (setup) setup->close();

    app._sign_out();
    app._open_demo();
    ok &= save(&app, "signin_demo");
    t.sign_in(QStringLiteral("admin"), QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT));
    QTest::qWait(700);  // the recurring-postings message, if any, has passed
    ok &= save(&app, "dashboard_demo");

    app.show_users();
    ok &= save(&app, "users");

    auto* users = app.content->findChild<finance::UsersScreen*>();
    finance::FormDialog* add = users ? users->_dlg_add_user() : nullptr;
    if (add) {
        static_cast<QLineEdit*>(add->input(QStringLiteral("username")))->setText(QStringLiteral("irene"));
        static_cast<QLineEdit*>(add->input(QStringLiteral("full_name")))->setText(QStringLiteral("Irene Kato"));
        add->save();  // refused: no password yet
        ok &= save(add, "dialog_add_user");
        add->close();
    }
    auto* dialog = app._form(QStringLiteral("Money in (income received)"),
                             {finance::Field::date(QStringLiteral("date"), QStringLiteral("Date")),
                              finance::Field::num(QStringLiteral("amount"), QStringLiteral("Amount received")),
                              finance::Field::account(QStringLiteral("income"), QStringLiteral("Income type"),
                                                      app._acc_choices({"Income"})),
                              finance::Field::account(QStringLiteral("into"), QStringLiteral("Received into"),
                                                      app._acc_choices({}, true)),
                              finance::Field::contact(QStringLiteral("contact"), QStringLiteral("Customer (optional)")),
                              finance::Field::text(QStringLiteral("memo"), QStringLiteral("Description"))},
                             [](const finance::FormValues& v) -> std::optional<QString> {
                                 if (v.num(QStringLiteral("amount")) <= 0) return QStringLiteral("Enter an amount.");
                                 return std::nullopt;
                             });
    dialog->save();
    ok &= save(dialog, "dialog");

    auto* date = static_cast<QLineEdit*>(dialog->input(QStringLiteral("date")));
    app._date_picker(date);
    ok &= save(t.window<finance::DatePicker>(), "date_picker");

    return ok ? 0 : 1;
}
