/*
 * Shows the staff list with salaries and an estimated net pay, and opens the payroll dialogs.
 * Non-Viewers get the buttons; each button opens an App::_form dialog whose callback checks the
 * input, calls the payroll engine and then App::show_payroll. Returning nullopt accepts the form,
 * and returning text refuses it. Every dialog method checks the Viewer role again, because the
 * methods are public and callable without the buttons. Payment dialogs pick a month from a label
 * that begins with the period, and period_of cuts the period back out. The history opens as a
 * separate window that is reused while it is visible.
 */
#include "finance/screens/payroll_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "core/db.h"
#include "core/numbers.h"
#include "core/payroll.h"
#include "core/users.h"
#include "finance/app.h"
#include "finance/screens/payroll_history_window.h"
#include "finance/widgets/enterprise_choice.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/form_dialog.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString money_text(double amount) {
    return qs(core::money(amount, false));
}

// Field keys shared by staff_fields and the callbacks that read FormValues back; a key changed in
// one place alone would read an empty value.
const QString NAME = QStringLiteral("name"), ROLE = QStringLiteral("role"), GROSS = QStringLiteral("gross"),
              COMM = QStringLiteral("comm"), PHONE = QStringLiteral("phone"), TIN = QStringLiteral("tin"),
              NSSF = QStringLiteral("nssf"), BANK = QStringLiteral("bank"), ACTIVE = QStringLiteral("active");

// A number as the edit dialog shows it: exactly as stored, with nothing for 0.
QString number_text(double x) {
    // With 15 significant digits a salary keeps its stored form: 1250000.5 shows as "1250000.5",
    // where the default of six digits would give "1.25e+06".
    return x == 0 ? QString() : QString::number(x, 'g', 15);
}

// The eight fields of both staff dialogs, holding `e`'s values (the add dialog's defaults for a new one).
std::vector<Field> staff_fields(const core::Employee* e) {
    // For a new member the salary and commission start at "0" and every text field starts empty.
    return {Field::text(NAME, QStringLiteral("Full name"), e ? qs(e->name) : QString()),
            Field::text(ROLE, QStringLiteral("Role / title"), e ? qs(e->role) : QString()),
            Field::num(GROSS, QStringLiteral("Gross monthly salary"),
                       e ? number_text(e->gross_salary) : QStringLiteral("0")),
            Field::num(COMM, QStringLiteral("Commission %"),
                       e ? number_text(e->commission_pct) : QStringLiteral("0")),
            Field::text(PHONE, QStringLiteral("Phone"), e ? qs(e->phone) : QString()),
            Field::text(TIN, QStringLiteral("TIN"), e ? qs(e->tin) : QString()),
            Field::text(NSSF, QStringLiteral("NSSF number"), e ? qs(e->nssf_no) : QString()),
            Field::text(BANK, QStringLiteral("Bank / MoMo"), e ? qs(e->bank) : QString())};
}

// The staff member's enterprises with their shares, once the books have enterprises.
EnterpriseShares* shares_field(std::vector<Field>& fields, const std::vector<core::EnterpriseShare>& current) {
    // Null without enterprises, and no field is added; both staff dialogs test the pointer before
    // reading shares.
    if (!core::have_enterprises()) return nullptr;
    auto* shares = new EnterpriseShares(current);
    fields.push_back(Field::block(QStringLiteral("enterprises"),
                                  QStringLiteral("Enterprise (share of the pay, %; none: whole farm)"), shares));
    return shares;
}

// Enter on the selected row of the staff list does what a double click does.
class EnterEdits : public QObject {
  public:
    EnterEdits(QObject* parent, std::function<void()> edit) : QObject(parent), edit_(std::move(edit)) {}
    // Return and Enter are consumed, returning true, so the list does not handle them itself;
    // every other event passes on to QObject.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                edit_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> edit_;
};

}  // namespace

PayrollScreen* payroll_screen(App& app) {
    // Null when there is no content area or the payroll screen is not in it.
    return app.content ? app.content->findChild<PayrollScreen*>() : nullptr;
}

PayrollScreen::PayrollScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("payroll_screen"));
    app._header(
        QStringLiteral("\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1  Staff & Payroll"),
        QStringLiteral("Staff details, salaries and commissions — payroll posts straight to your accounts."));

    const auto staff = core::employees();
    // The role is compared as text; any role other than "Viewer" gets the recording buttons.
    const bool viewer = app.user_role == QLatin1String("Viewer");

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    auto* bar = new ButtonBar(this);
    // A Viewer records nothing: those buttons are not there at all.
    if (!viewer) {
        bar->add("add_staff", QStringLiteral("＋ Add staff"), GREEN, [this] { _dlg_add_emp(); });
        bar->add("run_payroll", QStringLiteral("▶ Run payroll…"), TEAL, [this] { _run_payroll(); });
        bar->add("pay_staff", QStringLiteral("💵 Pay staff"), GREEN, [this] { _dlg_pay_staff(); });
        bar->add("pay_statutory", QStringLiteral("🏛 Pay PAYE / NSSF"), DARK, [this] { _dlg_pay_statutory(); });
        bar->add("pay_commission", QStringLiteral("💸 Pay commission"), DARK, [this] { _dlg_commission(); });
        bar->add("reactivate_staff", QStringLiteral("↺ Reactivate"), MUT, [this] { _dlg_reactivate(); });
    }
    // The history is read-only, so every role gets this button.
    bar->add("payroll_history", QStringLiteral("🕒 Payroll history"), MUT, [this] { _payroll_history(); });
    box->addWidget(bar);

    _emp_tv = new ListView(this,
                           {{QStringLiteral("Name"), 180},
                            {QStringLiteral("Role"), 130},
                            {QStringLiteral("Gross salary"), 130, Qt::AlignRight},
                            {QStringLiteral("Comm %"), 80, Qt::AlignRight},
                            {QStringLiteral("Phone"), 130},
                            {QStringLiteral("Est. net pay"), 130, Qt::AlignRight}},
                           13);
    _emp_tv->setObjectName(QStringLiteral("staff"));
    // The estimated net comes from the gross salary alone; commission is not part of it. Each
    // row's id is what _dlg_edit_emp reads back through ListView::id_of.
    for (const auto& e : staff)
        _emp_tv->add_row(
            {qs(e.name), qs(e.role), money_text(e.gross_salary), qs(core::fmt_g(e.commission_pct)),
             qs(e.phone), money_text(core::compute_payslip(e.gross_salary).net)},
            QVariant::fromValue<qlonglong>(e.id));
    box->addWidget(new ListTools(this, _emp_tv, QStringLiteral("Employees")));
    box->addWidget(_emp_tv, 1);
    if (!viewer) {
        // A double click on a row edits it; the signal does not come for the empty part of the list.
        connect(_emp_tv, &QTreeWidget::itemDoubleClicked, this,
                [this] { guarded(this, [this] { _dlg_edit_emp(); }); });
        // The filter is parented to the screen and goes away with it.
        _emp_tv->installEventFilter(
            new EnterEdits(this, [this] { guarded(this, [this] { _dlg_edit_emp(); }); }));
    }

    auto* note =
        label(QStringLiteral("Double-click a staff member to edit. Running payroll computes PAYE + NSSF (5% "
                             "employee / 10% employer) and posts Salaries, statutory deductions and net pay "
                             "to the ledger."),
              9, false, MUT, this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    note->setMaximumWidth(820);
    box->addWidget(note);

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
}

FormDialog* PayrollScreen::_dlg_add_emp() {
    App& app = app_;
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    std::vector<Field> fields = staff_fields(nullptr);
    EnterpriseShares* shares = shares_field(fields, {});
    return app._form(QStringLiteral("Add staff member"), std::move(fields),
                     [&app, shares](const FormValues& v) -> std::optional<QString> {
                         // A name is checked only here; a name of spaces alone passes only if
                         // FormValues::text trims nothing.
                         if (v.text(NAME).isEmpty()) return QStringLiteral("Enter a name.");
                         // The staff member and their shares are stored together or not at all.
                         core::tx([&] {
                             const std::int64_t id =
                                 core::add_employee(v.str(NAME), v.str(ROLE), v.num(GROSS), v.num(COMM),
                                                    v.str(PHONE), v.str(TIN), v.str(NSSF), v.str(BANK));
                             // A new member gets shares only when some were entered; with none the
                             // employee is stored without them.
                             if (shares && !shares->shares().empty())
                                 core::set_employee_enterprises(id, shares->shares(), app.signed_in());
                         });
                         app.show_payroll();
                         return std::nullopt;
                     });
}

FormDialog* PayrollScreen::_dlg_edit_emp() {
    App& app = app_;
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    auto* row = _emp_tv->currentItem();
    // With no selected row nothing opens and the method returns null.
    if (!row || !row->isSelected()) return nullptr;
    const std::int64_t id = ListView::id_of(row).toLongLong();
    const auto all = core::employees(false);
    auto it = std::find_if(all.begin(), all.end(), [id](const core::Employee& e) { return e.id == id; });
    // A staff member gone since the list was built gives null, and no dialog opens.
    if (it == all.end()) return nullptr;
    std::vector<Field> fields = staff_fields(&*it);
    fields.push_back(Field::text(ACTIVE, QStringLiteral("Active (yes/no)"),
                                 it->active ? QStringLiteral("yes") : QStringLiteral("no")));
    EnterpriseShares* shares = shares_field(fields, core::employee_enterprises(id));
    return app._form(QStringLiteral("Edit staff member"), std::move(fields),
                     [&app, id, shares](const FormValues& v) -> std::optional<QString> {
                         // The name is stored as typed, even empty: only adding asks for one.
                         const QString active = v.text(ACTIVE);
                         // The employee and their shares are written in one transaction, so both
                         // are stored or neither is.
                         core::tx([&] {
                             core::update_employee(id, v.str(NAME), v.str(ROLE), v.num(GROSS), v.num(COMM),
                                                   v.str(PHONE), v.str(TIN), v.str(NSSF), v.str(BANK),
                                                   active.startsWith(QLatin1Char('y'), Qt::CaseInsensitive));
                             // Unlike adding, the shares are written even when the list is empty.
                             if (shares) core::set_employee_enterprises(id, shares->shares(), app.signed_in());
                         });
                         app.show_payroll();
                         return std::nullopt;
                     });
}

FormDialog* PayrollScreen::_dlg_reactivate() {
    App& app = app_;
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    std::vector<core::Employee> inactive;
    for (auto& e : core::employees(false))
        if (!e.active) inactive.push_back(std::move(e));
    if (inactive.empty()) {
        app.prompts().info(QStringLiteral("No staff member is inactive."));
        return nullptr;
    }
    // Names may repeat: each choice carries the role, and the number when even that repeats.
    QStringList names;
    for (const auto& e : inactive) {
        QString text = e.role.empty() ? qs(e.name) : QStringLiteral("%1 (%2)").arg(qs(e.name), qs(e.role));
        // Example: a second "Jane (Driver)" becomes "Jane (Driver) #12". Each text is checked only
        // against earlier entries, so the first keeps its plain text.
        if (names.contains(text)) text += QStringLiteral(" #%1").arg(e.id);
        names << text;
    }
    const QString who = QStringLiteral("staff");
    return app._form(QStringLiteral("Reactivate staff member"),
                     {Field::combo(who, QStringLiteral("Staff member"), names)},
                     [&app, inactive, names, who](const FormValues& v) -> std::optional<QString> {
                         // names and inactive are built in the same order, so a name's index is
                         // also that member's index in inactive.
                         const qsizetype at = names.indexOf(v.text(who));
                         if (at < 0) return QStringLiteral("Choose a staff member.");
                         core::reactivate_employee(inactive[static_cast<std::size_t>(at)].id, app.signed_in());
                         app.show_payroll();
                         return std::nullopt;
                     });
}

FormDialog* PayrollScreen::_run_payroll() {
    App& app = app_;
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    const QString month = QStringLiteral("month");
    // This month unless told otherwise: a bookkeeper catching up types an earlier one.
    return app._form(
        QStringLiteral("Run payroll"),
        {Field::text(month, QStringLiteral("Month (YYYY-MM)"), qs(core::today().substr(0, 7)))},
        [&app, month](const FormValues& v) -> std::optional<QString> {
            // The period is only trimmed here; whatever the user typed goes to the engine as the
            // period.
            const QString period = v.text(month).trimmed();
            if (!app.prompts().ask(
                    QStringLiteral("Run and post payroll for %1?\nThis records salaries, PAYE, NSSF and net "
                                   "pay in your accounts.")
                        .arg(period)))
                return QString();  // the dialog stays, as it was
            // With no signed-in user the engine and the audit log get an empty name.
            const std::string user = app.user.value_or(QString()).toStdString();
            const int paid = core::run_payroll(period.toStdString(), user);
            core::log_audit(user, "Ran payroll", period.toStdString());
            // The count is the number run_payroll returned for that period.
            app.prompts().info(QStringLiteral("Payroll posted for %1 staff (%2).").arg(paid).arg(period));
            app.show_payroll();
            return std::nullopt;
        });
}

namespace {

// "2026-02  (UGX 971,250)": a month with what it still owes; the month is the first seven characters.
QString owed_choice(const std::string& period, const QString& owed) {
    // A label built here always starts with the period, which is what lets period_of take the
    // first seven characters back out.
    return QStringLiteral("%1  (%2)").arg(qs(period), owed);
}

std::string period_of(const QString& choice) {
    return choice.left(7).toStdString();
}

}  // namespace

FormDialog* PayrollScreen::_dlg_pay_staff() {
    App& app = app_;
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    QStringList months;
    for (const auto& period : core::payroll_periods()) {
        double owed = 0;
        // Each row's debt is rounded and clamped at zero, so an overpaid row does not hide
        // another's debt. Example: net 500 with 600 paid counts 0, and net 300 with nothing paid
        // counts 300, which owes 300 in total, not 200.
        for (const auto& r : core::payroll_run_rows(period)) owed += std::max(0.0, core::round2(r.net - r.paid));
        // Only months whose rounded debt is above zero are offered.
        if (core::round2(owed) > 0) months << owed_choice(period, qs(core::money(owed)));
    }
    if (months.isEmpty()) {
        app.prompts().info(QStringLiteral("No wages are owed: run payroll first."));
        return nullptr;
    }
    const auto staff = core::employees(false);
    // "All staff" is always first; choosing it sends employee id 0 to pay_wages.
    QStringList names{QStringLiteral("All staff")};
    for (const auto& e : staff) names << qs(e.name);
    const QString month = QStringLiteral("month"), who = QStringLiteral("staff"), amount = QStringLiteral("amount"),
                  date = QStringLiteral("date"), from = QStringLiteral("from");
    return app._form(
        QStringLiteral("Pay staff"),
        {Field::combo(month, QStringLiteral("Payroll of"), months), Field::combo(who, QStringLiteral("Pay"), names),
         Field::num(amount, QStringLiteral("Amount (empty: all that is owed)")),
         Field::date(date, QStringLiteral("Date")),
         Field::account(from, QStringLiteral("Paid from"), app._acc_choices({}, true))},
        [&app, staff, month, who, amount, date, from](const FormValues& v) -> std::optional<QString> {
            std::int64_t employee = 0;
            if (v.text(who) != QLatin1String("All staff")) {
                // Names may repeat: the chooser carries names only, so a repeated one goes to the first.
                const std::string name = v.str(who);
                auto it = std::find_if(staff.begin(), staff.end(),
                                       [&](const core::Employee& e) { return e.name == name; });
                if (it == staff.end()) return QStringLiteral("Choose a staff member.");
                employee = it->id;
            }
            // Nothing (or 0) typed pays all that is owed; the engine refuses what does not fit.
            // No account chosen (none to choose) goes to the posting as an id no account has, so the
            // posting itself refuses it and writes nothing.
            core::pay_wages(period_of(v.text(month)), v.id(from).value_or(0), v.str(date), employee,
                            v.num(amount), "", app.user.value_or(QString()).toStdString());
            app.show_payroll();
            return std::nullopt;
        });
}

FormDialog* PayrollScreen::_dlg_pay_statutory() {
    App& app = app_;
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    QStringList months;
    for (const auto& period : core::payroll_periods()) {
        const auto owed = core::statutory_owed(period);
        // A month appears when either PAYE or NSSF is still owed.
        if (owed.paye > 0 || owed.nssf > 0)
            months << owed_choice(period, QStringLiteral("PAYE %1, NSSF %2")
                                              .arg(qs(core::money(owed.paye)), qs(core::money(owed.nssf))));
    }
    if (months.isEmpty()) {
        app.prompts().info(QStringLiteral("No PAYE or NSSF is owed: run payroll first."));
        return nullptr;
    }
    const QString month = QStringLiteral("month"), date = QStringLiteral("date"), from = QStringLiteral("from");
    return app._form(QStringLiteral("Pay PAYE / NSSF"),
                     {Field::combo(month, QStringLiteral("Payroll of"), months),
                      Field::date(date, QStringLiteral("Date")),
                      Field::account(from, QStringLiteral("Paid from"), app._acc_choices({}, true))},
                     [&app, month, date, from](const FormValues& v) -> std::optional<QString> {
                         // The month's whole statutory debt is remitted; the dialog has no amount
                         // field.
                         core::remit_statutory(period_of(v.text(month)), v.id(from).value_or(0), v.str(date),
                                               app.user.value_or(QString()).toStdString());
                         app.show_payroll();
                         return std::nullopt;
                     });
}

FormDialog* PayrollScreen::_dlg_commission() {
    App& app = app_;
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    // core::employees() with no argument, the same call that fills the staff table.
    const auto staff = core::employees();
    if (staff.empty()) {
        app.prompts().info(QStringLiteral("Add staff first."));
        return nullptr;
    }
    QStringList names;
    for (const auto& e : staff) names << qs(e.name);
    const QString date = QStringLiteral("date"), who = QStringLiteral("staff"),
                  amount = QStringLiteral("amount"), from = QStringLiteral("from"),
                  note = QStringLiteral("note");
    return app._form(
        QStringLiteral("Pay commission"),
        {Field::date(date, QStringLiteral("Date")), Field::combo(who, QStringLiteral("Staff"), names),
         Field::num(amount, QStringLiteral("Commission amount")),
         Field::account(from, QStringLiteral("Paid from"), app._acc_choices({}, true)),
         Field::text(note, QStringLiteral("Note"))},
        [&app, staff, date, who, amount, from, note](const FormValues& v) -> std::optional<QString> {
            const double paid = v.num(amount);
            // The negated test also refuses a NaN, which fails every comparison.
            if (!(paid > 0)) return QStringLiteral("Enter an amount.");
            // Names may repeat: the chooser carries names only, so a repeated one goes to the first of them.
            const std::string name = v.str(who);
            auto it = std::find_if(staff.begin(), staff.end(),
                                   [&](const core::Employee& e) { return e.name == name; });
            if (it == staff.end()) return QStringLiteral("Choose a staff member.");
            // No account chosen (none to choose) goes to the posting as an id no account has, so the posting
            // itself refuses it and writes nothing.
            core::record_commission(v.str(date), it->id, paid, v.id(from).value_or(0), v.str(note),
                                    app.user.value_or(QString()).toStdString());
            app.show_payroll();
            return std::nullopt;
        });
}

PayrollHistoryWindow* PayrollScreen::_payroll_history() {
    // Only the App window's direct children are searched, and hidden ones are skipped, so a
    // visible history window is refreshed and brought forward instead of a second one opening.
    for (auto* open : app_.findChildren<PayrollHistoryWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!open->isVisible()) continue;
        open->refresh();
        open->raise();
        open->activateWindow();
        return open;
    }
    // Parented to the App window, so the next call finds it among App's direct children.
    auto* w = new PayrollHistoryWindow(app_);
    w->show();
    return w;
}

}  // namespace finance
