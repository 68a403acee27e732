/*
 * Builds the chart-of-accounts screen and the actions behind its buttons. The constructor shows
 * the chart at once with an empty Balance column and places the screen in the main window's
 * content area. It then hands a FigureLoader the work of summing posting activity per account, and
 * refills the list with balances when that arrives. Editing buttons appear only for roles other
 * than Viewer. Each action opens a form or prompt through App, writes to core and redraws with
 * show_accounts. The asset and reconciliation tools are separate windows, raised rather than
 * opened twice.
 */
#include "finance/screens/accounts_screen.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <unordered_map>

#include "core/chart.h"
#include "core/csv.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/screens/assets_window.h"
#include "finance/screens/reconcile_window.h"
#include "finance/widgets/figure_loader.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/form_dialog.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

const QString CSV_FILTER = QStringLiteral("CSV (*.csv)");

// An open tool window of that kind over the main window, brought to the front; or null.
template <class W>
W* raise_open(App& app) {
    // Only direct children of App are searched, and hidden ones are skipped, so a tool window must
    // be parented to App itself to be found. The first visible one is raised, activated and
    // returned.
    for (auto* w : app.findChildren<W*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        w->raise();
        w->activateWindow();
        return w;
    }
    return nullptr;
}

}  // namespace

QString balance_text(double balance) {
    // The comparison is negated so that NaN also gives the dash. For example, 0.004 and -0.005
    // both give "—", while -12.5 gives its money text.
    if (!(std::fabs(balance) > 0.005)) return QStringLiteral("—");
    return QString::fromStdString(core::money(balance, false));
}

AccountsScreen::AccountsScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("accounts_screen"));
    app._header(QStringLiteral("📒  Chart of Accounts"),
                QStringLiteral("The categories every transaction is filed under."));

    // The chart is read once and used for both fills, so the later balance fill shows the same
    // rows as the first.
    auto accounts = core::accounts(false);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    // A Viewer gets no editing or import buttons. The asset, reconciliation and export tools are
    // there for every role.
    const bool viewer = app.user_role == QLatin1String("Viewer");
    auto* bar = new ButtonBar(this);
    if (!viewer) {
        bar->add("add_account", QStringLiteral("＋ Add account"), GREEN, [this] { _dlg_add_account(); });
        bar->add("edit_account", QStringLiteral("✎ Edit…"), TEAL, [this] { _dlg_edit_account(); });
        bar->add("import_accounts", QStringLiteral("⬆ Import accounts (CSV)"), TEAL,
                 [this] { _import_accounts(); });
    }
    bar->add("fixed_assets", QStringLiteral("🏭 Fixed assets"), DARK, [this] { _manage_assets(); });
    bar->add("reconcile", QStringLiteral("🏦 Reconcile bank"), DARK, [this] { _reconcile(); });
    bar->add("export_journal", QStringLiteral("⬇ Export journal"), MUT, [this] { _export_journal(); });
    box->addWidget(bar);

    _accounts_tv = new ListView(this,
                                {{QStringLiteral("Code"), 70},
                                 {QStringLiteral("Account"), 300},
                                 {QStringLiteral("Type"), 110},
                                 {QStringLiteral("Category"), 160},
                                 {QStringLiteral("Balance"), 140, Qt::AlignRight}},
                                18);
    _accounts_tv->setObjectName(QStringLiteral("accounts"));
    // The chart at once, its balances once the worker has read them.
    auto fill_rows = [this](const std::vector<core::Account>& chart,
                            const std::unordered_map<std::int64_t, core::Activity>* activity) {
        // The selected account's id is remembered across the refill and its row is made current
        // again, so the balance fill does not lose the user's selection.
        const QVariant current = ListView::id_of(_accounts_tv->currentItem());
        _accounts_tv->clear();
        for (const auto& a : chart) {
            QString balance;
            // With no activity map, as on the first fill, the Balance cell stays empty rather than
            // showing the dash.
            if (activity) {
                double amount = 0;
                // An account with no posting lines counts as zero. Normal-debit accounts show
                // debit minus credit, and the others show credit minus debit. For example, debits
                // of 500 and credits of 200 give 300 on a normal-debit account and -300 otherwise.
                if (auto it = activity->find(a.id); it != activity->end())
                    amount = core::is_normal_debit(a.type) ? it->second.debit - it->second.credit
                                                           : it->second.credit - it->second.debit;
                balance = balance_text(amount);
            }
            auto* row = _accounts_tv->add_row(
                {QString::fromStdString(a.code), QString::fromStdString(a.name),
                 QString::fromStdString(a.type), QString::fromStdString(a.subtype.value_or("")), balance},
                QVariant::fromValue<qlonglong>(a.id));
            if (current.isValid() && ListView::id_of(row) == current) _accounts_tv->setCurrentItem(row);
        }
    };
    // This fill must come before the loader below, whose capture moves `accounts` out.
    fill_rows(accounts, nullptr);
    box->addWidget(new ListTools(this, _accounts_tv, QStringLiteral("Chart of accounts")));
    box->addWidget(_accounts_tv, 1);

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);

    // Every balance from one pass over the posting lines.
    loader = new FigureLoader(_accounts_tv);
    // fill_rows is captured by copy and `accounts` is moved in, so the callback holds its own
    // chart and needs nothing from the constructor's scope.
    loader->load([] { return core::_activity_by_account(); },
                 [fill_rows, accounts = std::move(accounts)](const auto& activity) {
                     fill_rows(accounts, &activity);
                 });
}

FormDialog* AccountsScreen::_dlg_add_account() {
    App& app = app_;
    QStringList types;
    // Each type is built from its data pointer and size, so it is not read as a zero-terminated
    // string.
    for (auto t : core::ACCOUNT_TYPES) types << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    return app._form(
        QStringLiteral("Add account"),
        {Field::text(QStringLiteral("code"), QStringLiteral("Code (e.g. 5950)")),
         Field::text(QStringLiteral("name"), QStringLiteral("Account name")),
         Field::combo(QStringLiteral("type"), QStringLiteral("Type"), types),
         Field::text(QStringLiteral("category"), QStringLiteral("Category")),
         Field::text(QStringLiteral("cash"), QStringLiteral("Is this a cash/bank account? (yes/no)"),
                     QStringLiteral("no"))},
        [&app](const FormValues& v) -> std::optional<QString> {
            // Returns the message instead of saving when the code or the name is empty.
            if (v.text(QStringLiteral("code")).isEmpty() || v.text(QStringLiteral("name")).isEmpty())
                return QStringLiteral("Enter code and name.");
            // Any answer that begins with y or Y counts as yes. "Yes" and "y" mark a cash account;
            // "no" or an empty field does not.
            bool cash = v.text(QStringLiteral("cash")).startsWith(QLatin1Char('y'), Qt::CaseInsensitive);
            core::add_account(v.str(QStringLiteral("code")), v.str(QStringLiteral("name")),
                              v.str(QStringLiteral("type")), v.str(QStringLiteral("category")), cash);
            // The lambda captures the App, not this screen, and redraws the whole accounts screen
            // after the change.
            app.show_accounts();
            return std::nullopt;
        });
}

FormDialog* AccountsScreen::_dlg_edit_account() {
    App& app = app_;
    // The role is checked here too, because the method can be called without its button, and a
    // Viewer never gets that button.
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    auto* row = _accounts_tv->currentItem();
    // currentItem can be set while nothing is selected, so both conditions are required.
    if (!row || !row->isSelected()) {
        app.prompts().info(QStringLiteral("Select an account first."));
        return nullptr;
    }
    const std::int64_t id = ListView::id_of(row).toLongLong();
    const auto a = core::account(id);
    // Returns null, with nothing opened, when the account can no longer be found.
    if (!a) return nullptr;
    auto* dialog = app._form(
        QStringLiteral("Edit account"),
        {Field::text(QStringLiteral("code"), QStringLiteral("Code"), QString::fromStdString(a->code)),
         Field::text(QStringLiteral("name"), QStringLiteral("Account name"), QString::fromStdString(a->name)),
         Field::check(QStringLiteral("active"), QStringLiteral("Active (offered in the choosers)"), a->active != 0)},
        [&app, id](const FormValues& v) -> std::optional<QString> {
            // Only the name and the active flag are written, along with the signed-in user; the
            // text of the code field is not used.
            core::update_account(id, v.str(QStringLiteral("name")), v.on(QStringLiteral("active")),
                                 app.signed_in());
            app.show_accounts();
            return std::nullopt;
        });
    // The code never changes: shown for reference only.
    if (auto* code = qobject_cast<QLineEdit*>(dialog->input(QStringLiteral("code")))) {
        code->setReadOnly(true);
        code->setFocusPolicy(Qt::NoFocus);
    }
    dialog->input(QStringLiteral("name"))->setFocus();
    return dialog;
}

void AccountsScreen::_import_accounts() {
    App& app = app_;
    QString path = app.prompts().open_file(QStringLiteral("Import chart of accounts (CSV)"), CSV_FILTER);
    // An empty path means the chooser was cancelled.
    if (path.isEmpty()) return;
    int added = core::import_accounts_csv(path.toStdString());
    // The count is shown even when it is zero. The screen is then redrawn so any new accounts are
    // listed.
    app.prompts().info(QStringLiteral("Imported %1 account(s).").arg(added));
    app.show_accounts();
}

AssetsWindow* AccountsScreen::_manage_assets() {
    if (auto* open = raise_open<AssetsWindow>(app_)) return open;
    auto* w = new AssetsWindow(app_);
    w->show();
    return w;
}

ReconcileWindow* AccountsScreen::_reconcile() {
    if (auto* open = raise_open<ReconcileWindow>(app_)) return open;
    auto* w = new ReconcileWindow(app_);
    w->show();
    return w;
}

void AccountsScreen::_export_journal() {
    App& app = app_;
    QString path = app.prompts().save_file(QStringLiteral("Export journal (CSV)"),
                                           QStringLiteral("General_Journal.csv"), CSV_FILTER);
    if (path.isEmpty()) return;
    // The chooser's default extension: a name typed without one is a CSV file.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    core::export_journal_csv(path.toStdString());
    app.prompts().info(QStringLiteral("Full journal exported for your accountant:\n%1").arg(path));
}

}  // namespace finance
