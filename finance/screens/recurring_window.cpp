/*
 * Manages the list of recurring monthly income and expense rows in a dialog of its own. refresh
 * rebuilds the list from core::list_recurring and stores each row's id as its item data. _dlg_add,
 * _dlg_edit and remove_selected read or collect input, call the matching core function and then
 * call refresh, which is why each one ends with a reload. The add and edit forms turn the typed
 * day into an int with day_of. The edit form reads the row afresh from the engine rather than from
 * the list's cells.
 */
#include "finance/screens/recurring_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/numbers.h"
#include "core/recurring.h"
#include "finance/app.h"
#include "finance/widgets/enterprise_choice.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

// The day as typed, truncated toward zero; 0 is the 1st. Days past the month are the engine's to handle,
// so only what an int cannot hold is cut.
int day_of(double typed) {
    // Truncation toward zero makes 15.7 give 15 and -2.9 give -2; -0.5 truncates to -0, which
    // equals 0 and so also gives the 1st.
    double day = std::trunc(typed);
    if (day == 0) return 1;
    // int's limits fit exactly in a double, so the clamp is exact: a typed 1e12 becomes the
    // largest int rather than overflowing the cast.
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(day < lo ? lo : day > hi ? hi : day);
}

}  // namespace

RecurringWindow::RecurringWindow(App& app) : QDialog(&app), app_(app) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("recurring_window"));
    setWindowTitle(QStringLiteral("Recurring transactions"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(680, 420);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 14, 16, 14);
    box->setSpacing(8);
    box->addWidget(shrinkable(label(QStringLiteral("Recurring transactions (posted automatically each month)"), 13,
                                    true, INK)));
    // The last argument is passed to ListView along with the column list; ids are attached per row
    // in refresh.
    list = new ListView(this,
                        {{QStringLiteral("Type"), 80},
                         {QStringLiteral("Description"), 180},
                         {QStringLiteral("Amount"), 110, Qt::AlignRight},
                         {QStringLiteral("Account"), 150},
                         {QStringLiteral("Day"), 50, Qt::AlignRight},
                         {QStringLiteral("Last posted"), 90}},
                        10);
    list->setObjectName(QStringLiteral("recurring"));
    // The last heading is wider in bold type than its column.
    list->setColumnWidth(5, std::max(90, list->header()->sectionSizeHint(5)));
    box->addWidget(new ListTools(this, list, QStringLiteral("Recurring transactions")));
    box->addWidget(list, 1);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto* expense = app._flat(this, QStringLiteral("＋ Expense"), [this] { _dlg_add(QStringLiteral("Expense")); },
                              {.bg = RED, .points = 10});
    expense->setObjectName(QStringLiteral("add_expense"));
    auto* income = app._flat(this, QStringLiteral("＋ Income"), [this] { _dlg_add(QStringLiteral("Income")); },
                             {.bg = GREEN, .points = 10});
    income->setObjectName(QStringLiteral("add_income"));
    // Remove is added for every role, while Edit below is added only when the role is not Viewer.
    auto* remove = app._flat(this, QStringLiteral("Remove"), [this] { remove_selected(); }, {.bg = RED, .points = 10});
    remove->setObjectName(QStringLiteral("remove"));
    std::vector<QWidget*> buttons{expense, income, remove};
    if (app.user_role != QLatin1String("Viewer")) {
        auto* change = app._flat(this, QStringLiteral("✎ Edit…"), [this] { _dlg_edit(); }, {.bg = TEAL, .points = 10});
        change->setObjectName(QStringLiteral("edit_recurring"));
        // Inserted at index 2, so the order is Expense, Income, Edit, Remove.
        buttons.insert(buttons.begin() + 2, change);
    }
    // One height for them all, whether or not the label has a symbol.
    for (QWidget* b : buttons) {
        // A fixed horizontal policy keeps each button at its own width, and the stretch added
        // after them takes the rest of the bar.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        bar->addWidget(b);
    }
    bar->addStretch(1);
    box->addLayout(bar);

    // Filled once here; later changes reach the list through the refresh calls in the form
    // callbacks and in remove_selected.
    refresh();
}

void RecurringWindow::refresh() {
    // The list is rebuilt from scratch, so a removed or changed row cannot linger.
    list->clear();
    for (const auto& r : core::list_recurring()) {
        // An absent last_applied and an empty one both show as a dash.
        const std::string last = r.last_applied.value_or("");
        list->add_row({QString::fromStdString(r.kind), QString::fromStdString(r.memo),
                       QString::fromStdString(core::money(r.amount, false)), QString::fromStdString(r.acc_name),
                       r.day_of_month ? QString::number(*r.day_of_month) : QString(),
                       last.empty() ? QStringLiteral("—") : QString::fromStdString(last)},
                      QVariant::fromValue<qlonglong>(r.id));
    }
}

FormDialog* RecurringWindow::_dlg_add(const QString& kind) {
    App& app = app_;
    // Any kind other than "Income" is treated as an expense when choosing the category accounts.
    const bool income = kind == QLatin1String("Income");
    // The field keys are named once and captured by value, so the form and its callback use the
    // same keys.
    const QString memo = QStringLiteral("memo"), amount = QStringLiteral("amount"), category = QStringLiteral("category"),
                  cash = QStringLiteral("cash"), day = QStringLiteral("day");
    // The form can outlive the window, so the callback refreshes only if the window still exists.
    QPointer<RecurringWindow> self(this);
    std::vector<Field> fields{
        Field::text(memo, QStringLiteral("Description (e.g. Office rent)")), Field::num(amount, QStringLiteral("Amount")),
        Field::account(category, QStringLiteral("Category"), app._acc_choices({income ? "Income" : "Expense"})),
        Field::account(cash, QStringLiteral("Cash/bank account"), app._acc_choices({}, true)),
        Field::num(day, QStringLiteral("Day of month"), QStringLiteral("1"))};
    // Appends the enterprise choice; chosen_enterprise reads it back in the callback.
    add_enterprise_field(fields);
    return app._form(
        QStringLiteral("Add recurring %1").arg(kind.toLower()), std::move(fields),
        [self, kind, memo, amount, category, cash, day](const FormValues& v) -> std::optional<QString> {
            // !(x > 0) refuses zero, negative and NaN amounts alike; a returned text is the
            // refusal, while nullopt accepts the form.
            if (!(v.num(amount) > 0) || v.text(memo).isEmpty()) return QStringLiteral("Enter description and amount.");
            // A row without its accounts could never post, and would hold back every row after it.
            if (!v.id(category) || !v.id(cash)) return QStringLiteral("Pick a category and a cash/bank account.");
            // Both ids were checked just above, so dereferencing them is defined here.
            core::add_recurring(kind.toStdString(), v.str(memo), v.num(amount), *v.id(category), *v.id(cash),
                                day_of(v.num(day)), chosen_enterprise(v));
            if (self) self->refresh();
            return std::nullopt;
        });
}

FormDialog* RecurringWindow::_dlg_edit() {
    App& app = app_;
    // A Viewer has no Edit button; returning null here also stops a call made some other way.
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    QTreeWidgetItem* row = list->currentItem();
    // currentItem can be set while nothing is selected, so the selection is checked as well.
    if (!row || !row->isSelected()) return nullptr;
    const std::int64_t id = ListView::id_of(row).toLongLong();
    // The row is read again from the engine, so the form starts from stored values, not from the
    // formatted list cells.
    const auto all = core::list_recurring();
    auto it = std::find_if(all.begin(), all.end(), [id](const core::RecurringTransaction& r) { return r.id == id; });
    // A row deleted since the list was drawn gives null, and nothing opens.
    if (it == all.end()) return nullptr;
    const QString memo = QStringLiteral("memo"), amount = QStringLiteral("amount"), day = QStringLiteral("day");
    // Kept so changed_enterprise can compare the submitted choice with what was stored.
    const std::optional<std::int64_t> enterprise = it->enterprise_id;
    QPointer<RecurringWindow> self(this);
    std::vector<Field> fields{
        Field::text(memo, QStringLiteral("Description (e.g. Office rent)"), QString::fromStdString(it->memo)),
        Field::num(amount, QStringLiteral("Amount"), QString::fromStdString(core::money(it->amount, false))),
        Field::num(day, QStringLiteral("Day of month"), QString::number(it->day_of_month.value_or(1)))};
    add_enterprise_field(fields, enterprise);
    return app._form(
        QStringLiteral("Edit recurring %1").arg(QString::fromStdString(it->kind).toLower()),
        std::move(fields),
        [&app, self, id, memo, amount, day, enterprise](const FormValues& v) -> std::optional<QString> {
            // Only amount, day, description and enterprise go to update_recurring; kind and
            // accounts cannot be changed from this form.
            core::update_recurring(id, v.num(amount), day_of(v.num(day)), v.str(memo), app.signed_in(),
                                   changed_enterprise(v, enterprise));
            if (self) self->refresh();
            return std::nullopt;
        });
}

void RecurringWindow::remove_selected() {
    QTreeWidgetItem* row = list->currentItem();
    if (!row || !row->isSelected()) return;
    // The id is read before the question, so it refers to the row that was selected when Remove
    // was pressed.
    const qlonglong id = ListView::id_of(row).toLongLong();
    if (!app_.prompts().ask(QStringLiteral("Remove this recurring transaction?"))) return;
    core::delete_recurring(id);
    // Reloaded so the deleted row leaves the list.
    refresh();
}

}  // namespace finance
