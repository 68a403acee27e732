/*
 * Shows the fixed asset register in its own window and runs its actions. The constructor builds
 * the list, adds the add, depreciation and dispose buttons for roles other than Viewer, then fills
 * the list through refresh. Every action calls refresh again after writing to core. The add and
 * dispose forms are FormDialogs reparented onto this window and opened without blocking. After a
 * disposal or a depreciation run, the accounts screen is also redrawn when it is the one showing,
 * so its balances follow the books.
 */
#include "finance/screens/assets_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/assets.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/enterprise_choice.h"
#include "finance/widgets/form_dialog.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QString money_text(double amount) {
    return QString::fromStdString(core::money(amount, false));
}

}  // namespace

// Parented to App directly, which lets the accounts screen's raise_open find an open one.
// WA_DeleteOnClose deletes the window when it closes, so a closed window is never raised again.
AssetsWindow::AssetsWindow(App& app) : QDialog(&app), app_(app) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("assets_window"));
    setWindowTitle(QStringLiteral("Fixed assets"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(680, 430);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);
    auto* caption = label(QStringLiteral("Fixed assets & depreciation"), 13, true, INK);
    caption->setObjectName(QStringLiteral("caption"));
    box->addWidget(caption);

    _assets_tv = new ListView(this,
                              {{QStringLiteral("Asset"), 170},
                               // Wide enough for a whole date in the list's type.
                               {QStringLiteral("Acquired"), 100},
                               {QStringLiteral("Cost"), 110, Qt::AlignRight},
                               {QStringLiteral("Life (yrs)"), 70, Qt::AlignRight},
                               {QStringLiteral("Depreciated"), 110, Qt::AlignRight},
                               {QStringLiteral("Book value"), 110, Qt::AlignRight}},
                              10);
    _assets_tv->setObjectName(QStringLiteral("assets"));
    box->addWidget(new ListTools(this, _assets_tv, QStringLiteral("Fixed assets")));
    box->addWidget(_assets_tv, 1);

    // A Viewer gets no button row at all, only the list and its tools.
    if (app.user_role != QLatin1String("Viewer")) {
        auto* bar = new QHBoxLayout;
        bar->setSpacing(8);
        auto* add = app._flat(this, QStringLiteral("＋ Add asset"), [this] { _dlg_add_asset(); },
                              {.bg = GREEN, .points = 10});
        add->setObjectName(QStringLiteral("add_asset"));
        auto* run = app._flat(this, QStringLiteral("▶ Run monthly depreciation"),
                              [this] { _run_depreciation(); }, {.bg = TEAL, .points = 10});
        run->setObjectName(QStringLiteral("run_depreciation"));
        auto* dispose = app._flat(this, QStringLiteral("Dispose…"), [this] { _dlg_dispose(); },
                                  {.bg = DARK, .points = 10});
        dispose->setObjectName(QStringLiteral("dispose_asset"));
        bar->addWidget(add);
        bar->addWidget(run);
        bar->addWidget(dispose);
        bar->addStretch(1);
        box->addLayout(bar);
    }
    refresh();
}

void AssetsWindow::refresh() {
    _assets_tv->clear();
    // Each row carries the asset's id. A disposed asset stays listed, with its disposal date
    // appended to its name.
    for (const auto& a : core::assets_list(false)) {
        QString name = QString::fromStdString(a.name);
        if (a.disposed_on) name += QStringLiteral(" (disposed %1)").arg(QString::fromStdString(*a.disposed_on));
        // A missing acquisition date shows as an empty cell. The book value is taken from the
        // asset itself.
        _assets_tv->add_row({name, QString::fromStdString(a.acquired.value_or("")),
                             money_text(a.cost), QString::fromStdString(core::fmt_g(a.life_years)),
                             money_text(a.accum_dep), money_text(a.book_value())},
                            QVariant::fromValue<qlonglong>(a.id));
    }
}

FormDialog* AssetsWindow::_dlg_add_asset() {
    std::vector<Field> fields{
        Field::text(QStringLiteral("name"), QStringLiteral("Asset name")),
        Field::date(QStringLiteral("acquired"), QStringLiteral("Date acquired")),
        Field::num(QStringLiteral("cost"), QStringLiteral("Cost")),
        Field::num(QStringLiteral("life"), QStringLiteral("Useful life (years)"), QStringLiteral("5")),
        Field::num(QStringLiteral("salvage"), QStringLiteral("Salvage value"), QStringLiteral("0"))};
    // Its depreciation is the enterprise's cost.
    add_enterprise_field(fields);
    auto* dialog = new FormDialog(
        app_, QStringLiteral("Add fixed asset"), std::move(fields),
        [this](const FormValues& v) -> std::optional<QString> {
            // !(cost > 0) turns away a zero, negative or NaN cost alike. Life and salvage start at
            // 5 and 0 in their fields and are not checked.
            if (v.text(QStringLiteral("name")).isEmpty() || !(v.num(QStringLiteral("cost")) > 0))
                return QStringLiteral("Enter name and cost.");
            // chosen_enterprise reads the field that add_enterprise_field appended to the list
            // above.
            core::add_asset(v.str(QStringLiteral("name")), v.str(QStringLiteral("acquired")),
                            v.num(QStringLiteral("cost")), v.num(QStringLiteral("life")),
                            v.num(QStringLiteral("salvage")), chosen_enterprise(v));
            refresh();
            return std::nullopt;
        });
    // Over this window, so that it holds this window too while it is open.
    dialog->setParent(this, dialog->windowFlags());
    // open() shows the form window-modal and returns at once, so the pointer is returned while the
    // form is still up.
    dialog->open();
    return dialog;
}

FormDialog* AssetsWindow::_dlg_dispose() {
    App& app = app_;
    // The role is checked here as well, because the method can be called without its button.
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    auto* row = _assets_tv->currentItem();
    if (!row || !row->isSelected()) {
        app.prompts().info(QStringLiteral("Select an asset first."));
        return nullptr;
    }
    const std::int64_t id = ListView::id_of(row).toLongLong();
    // The register is read again and searched by id, so a row whose asset has gone opens nothing.
    const auto all = core::assets_list(false);
    auto it = std::find_if(all.begin(), all.end(), [id](const core::FixedAsset& a) { return a.id == id; });
    if (it == all.end()) return nullptr;
    // An asset that was already disposed of gets a message with its name and date instead of a
    // form.
    if (it->disposed_on) {
        app.prompts().info(QStringLiteral("%1 was already disposed of on %2.")
                               .arg(QString::fromStdString(it->name), QString::fromStdString(*it->disposed_on)));
        return nullptr;
    }
    // The field keys are copied into the callback so that it reads the same fields the form was
    // built with.
    const QString date = QStringLiteral("date"), proceeds = QStringLiteral("proceeds"),
                  cash = QStringLiteral("cash"), cost = QStringLiteral("cost");
    AccChoices fixed = acc_choices({"Asset"});
    auto* dialog = new FormDialog(
        app, QStringLiteral("Dispose of %1").arg(QString::fromStdString(it->name)),
        {Field::date(date, QStringLiteral("Date disposed")), Field::num(proceeds, QStringLiteral("Proceeds"), QStringLiteral("0")),
         Field::account(cash, QStringLiteral("Received into"), acc_choices({}, true)),
         Field::account(cost, QStringLiteral("Cost account"), fixed)},
        [this, &app, id, date, proceeds, cash, cost](const FormValues& v) -> std::optional<QString> {
            // v.id has no value for an account that was not chosen, so both accounts must be set
            // before dispose_asset runs.
            if (!v.id(cash) || !v.id(cost)) return QStringLiteral("Choose both accounts.");
            core::dispose_asset(id, v.str(date), v.num(proceeds), *v.id(cash), *v.id(cost), app.signed_in());
            refresh();
            // _cur names the screen on show; the accounts screen is redrawn only when it is that
            // screen.
            if (app._cur == QStringLiteral("accounts")) app.show_accounts();
            return std::nullopt;
        });
    // Most fixed assets are held in 1500 Equipment & Machinery: it is the first choice.
    for (size_t i = 0; i < fixed.rows.size(); ++i)
        if (fixed.rows[i].code == "1500")
            static_cast<QComboBox*>(dialog->input(cost))->setCurrentIndex(static_cast<int>(i));
    dialog->setParent(this, dialog->windowFlags());
    dialog->open();
    return dialog;
}

void AssetsWindow::_run_depreciation() {
    App& app = app_;
    if (!app.prompts().ask(QStringLiteral("Post this month's depreciation for all assets?"))) return;
    core::DepreciationRun run;
    QString failure;
    // An exception from the run is kept as text, so the list and the accounts screen are still
    // redrawn before the error is shown.
    try {
        run = core::run_depreciation("", app.user.value_or(QString()).toStdString());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The list, and the chart's balances behind, show what the books now hold.
    refresh();
    // The accounts screen is redrawn when something was posted or the run failed, but only when it
    // is the screen showing.
    if ((run.count > 0 || !failure.isEmpty()) && app._cur == QStringLiteral("accounts")) app.show_accounts();
    // A failure is reported first. With no failure, zero assets posted gives the nothing-to-post
    // note. Otherwise, three assets give "Depreciation posted for 3 asset(s):" followed by the
    // total as money text.
    if (!failure.isEmpty())
        app.prompts().error(failure);
    else if (run.count == 0)
        app.prompts().info(QStringLiteral("Nothing to post (already run this month or fully depreciated)."));
    else
        app.prompts().info(QStringLiteral("Depreciation posted for %1 asset(s): %2.")
                               .arg(run.count)
                               .arg(QString::fromStdString(core::money(run.total))));
}

}  // namespace finance
