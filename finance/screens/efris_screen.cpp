/*
 * Shows the EFRIS fiscalisation queue and its settings. The constructor reads the queue rows and
 * the config from core once and fills a ListView with one row per queued invoice, storing each
 * row's queue id as row data. It also builds a settings grid whose four line edits are kept in
 * _settings by setting key. Non-Viewers get export, submit and mark buttons plus Save; the first
 * three end by calling app.show_efris, which rebuilds the screen so the queue matches the books
 * again, while Save leaves the widgets as they are.
 */
#include "finance/screens/efris_screen.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/credentials.h"
#include "core/efris.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/busy.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The settings in their places: two rows of two, each a label and its field.
struct SettingField {
    // Setting key: it is looked up in the values map, used as the line edit's object name and used
    // as its key in _settings, so all three must spell it the same way.
    const char* key;
    QString label;
    // Grid cell of the caption; its field goes one column to the right, so the device number at
    // (0, 2) has its caption in column 2 and its field in column 3.
    int row, column;
};

}  // namespace

EfrisScreen::EfrisScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("efris_screen"));
    app._header(QStringLiteral("🧾  EFRIS e-Invoicing (URA)"),
                QStringLiteral("Every invoice is queued automatically in URA-EFRIS format — export for your "
                               "integrator, or plug in API credentials and submit directly."));

    // Read once here, so the list and fields show the books as of construction; the actions
    // rebuild the whole screen rather than update these rows.
    const auto rows = core::efris_queue_rows();
    const core::EfrisConfig cfg = core::efris_config();
    // Exact role-name match; for a Viewer the button bar and Save are never created and every
    // settings field is read-only.
    const bool viewer = app.user_role == QLatin1String("Viewer");

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    // A Viewer records nothing: the action buttons are not there at all.
    if (!viewer) {
        auto* bar = new ButtonBar(this);
        bar->add("export", QStringLiteral("⬇ Export batch for EFRIS (JSON)"), GREEN,
                 [this] { _efris_export(); });
        bar->add("submit", QStringLiteral("⬆ Submit via API"), TEAL, [this] { _efris_submit(); });
        bar->add("mark", QStringLiteral("✓ Mark fiscalised…"), DARK, [this] { _efris_mark(); });
        box->addWidget(bar);
    }

    _queue = new ListView(this,
                          {{QStringLiteral("Invoice"), 100},
                           {QStringLiteral("Date"), 95},
                           {QStringLiteral("Buyer"), 200},
                           {QStringLiteral("Total"), 110, Qt::AlignRight},
                           {QStringLiteral("EFRIS status"), 100},
                           {QStringLiteral("Fiscal no."), 130}},
                          12);
    _queue->setObjectName(QStringLiteral("queue"));
    _queue->setAccessibleName(QStringLiteral("EFRIS queue"));
    // Each row carries its queue id as row data, which _efris_mark reads back; a missing or empty
    // fiscal number shows as a dash.
    for (const auto& r : rows)
        _queue->add_row(
            {qs(r.invoice_no), qs(r.doc_date), qs(r.buyer), qs(core::money(r.total, false)), qs(r.status),
             r.fiscal_no && !r.fiscal_no->empty() ? qs(*r.fiscal_no) : QStringLiteral("—")},
            QVariant::fromValue<qlonglong>(r.id));
    box->addWidget(new ListTools(this, _queue, QStringLiteral("EFRIS queue")));
    box->addWidget(_queue, 1);

    auto* group = new QGroupBox(QStringLiteral("  EFRIS settings  "), this);
    group->setObjectName(QStringLiteral("efris_settings"));
    group->setFont(ui_font(10, true));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(12, 8, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const SettingField fields[] = {
        {"efris_tin", QStringLiteral("Seller TIN"), 0, 0},
        {"efris_device_no", QStringLiteral("EFRIS device no."), 0, 2},
        {"efris_api_url", QStringLiteral("Integration API URL (optional)"), 1, 0},
        {"efris_api_token", QStringLiteral("API token (optional)"), 1, 2},
    };
    // values.at below throws for a key absent here, so this map and the fields array must list the
    // same four keys.
    const std::map<QString, std::string> values{{QStringLiteral("efris_tin"), cfg.tin},
                                                {QStringLiteral("efris_device_no"), cfg.device_no},
                                                {QStringLiteral("efris_api_url"), cfg.api_url},
                                                {QStringLiteral("efris_api_token"), cfg.api_token}};
    for (const auto& f : fields) {
        const QString key = QLatin1String(f.key);
        // The captions keep their whole text; the fields give way on a small screen.
        auto* caption = label(f.label, 11, false, INK, group);
        caption->setMinimumWidth(caption->sizeHint().width());
        grid->addWidget(caption, f.row, f.column);
        auto* entry = new QLineEdit(qs(values.at(key)), group);
        entry->setObjectName(key);
        entry->setAccessibleName(f.label);
        entry->setFont(ui_font(11));
        // 28 characters wide where there is room; narrower rather than widening a small window.
        const int chars = entry->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        entry->setMaximumWidth(chars * 28 + 16);
        entry->setMinimumWidth(chars * 8 + 16);
        entry->setCursorPosition(0);  // a long address shows its start
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Only the token is masked; the other three settings show in the clear.
        if (key == QLatin1String("efris_api_token")) entry->setEchoMode(QLineEdit::Password);
        entry->setReadOnly(viewer);
        // Ties the caption to its field, so activating the caption moves focus into the field.
        caption->setBuddy(entry);
        grid->addWidget(entry, f.row, f.column + 1);
        // _efris_save reads the four values back through these keys.
        _settings[key] = entry;
    }
    // The fields take what room there is up to their width; what is left stays at the right.
    grid->setColumnStretch(1, 100);
    grid->setColumnStretch(3, 100);
    grid->setColumnStretch(4, 1);
    if (!viewer) {
        auto* save_row = new QHBoxLayout;
        save_row->addStretch(1);
        auto* save = app._flat(group, QStringLiteral("Save"), [this] { _efris_save(); },
                               {.bg = TEAL, .points = 10, .pad_y = 6});
        save->setObjectName(QStringLiteral("save_settings"));
        save_row->addWidget(save);
        // Row 2, spanning all four columns; the stretch pushes Save to the right edge.
        grid->addLayout(save_row, 2, 0, 1, 4);
    }
    box->addWidget(group);

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
}

// efris_export_json returns an optional file path with its message. The path is appended only when
// a file was written, and the screen is then rebuilt so that changed statuses show.
void EfrisScreen::_efris_export() {
    App& app = app_;
    const auto [file, message] = core::efris_export_json();
    QString text = qs(message);
    if (file) text += QStringLiteral("\n\nFile:\n") + qs(*file);
    app.prompts().info(text);
    app.show_efris();
}

void EfrisScreen::_efris_submit() {
    App& app = app_;
    // The engine reads the settings and the queue itself and never throws; nothing here touches a widget.
    const auto [ok, message] = run_busy(&app, QStringLiteral("Submitting invoices to EFRIS…"),
                                        [] { return core::efris_submit_api(core::EFRIS_TIMEOUT_S); });
    // ok only chooses between an information box and a warning for the same message; either way
    // the screen is rebuilt afterwards.
    if (ok)
        app.prompts().info(qs(message));
    else
        app.prompts().warning(qs(message));
    app.show_efris();
}

// Reads the first selected row's queue id before opening the form. Its callback refuses an empty
// fiscal number but accepts an empty verification code, records both against that id and rebuilds
// the screen.
FormDialog* EfrisScreen::_efris_mark() {
    App& app = app_;
    auto selected = _queue->selectedItems();
    if (selected.isEmpty()) {
        app.prompts().info(QStringLiteral("Select an invoice in the queue first."));
        return nullptr;
    }
    // The row selected now, whatever happens to the selection while the dialog is open.
    const std::int64_t qid = ListView::id_of(selected.front()).toLongLong();
    return app._form(QStringLiteral("Mark fiscalised (from EFRIS/EFD)"),
                     {Field::text(QStringLiteral("fiscal"), QStringLiteral("Fiscal document number")),
                      Field::text(QStringLiteral("code"), QStringLiteral("Verification code"))},
                     [&app, qid](const FormValues& v) -> std::optional<QString> {
                         if (v.text(QStringLiteral("fiscal")).isEmpty())
                             return QStringLiteral("Enter the fiscal number.");
                         core::efris_mark_fiscalised(qid, v.str(QStringLiteral("fiscal")),
                                                     v.str(QStringLiteral("code")));
                         app.show_efris();
                         return std::nullopt;
                     });
}

// Each field's text is trimmed before it is stored; at() throws for a key missing from _settings,
// so these keys must match the ones the constructor registered.
void EfrisScreen::_efris_save() {
    auto text = [this](const char* key) {
        return _settings.at(QLatin1String(key))->text().trimmed().toStdString();
    };
    // A credential error ends the save with a warning and no success message; any other exception
    // is not caught here.
    try {
        core::set_efris_config(text("efris_tin"), text("efris_device_no"), text("efris_api_url"),
                               text("efris_api_token"));
    } catch (const core::CredentialError& e) {
        // The other three are stored all the same; the token is kept nowhere in the clear.
        app_.prompts().warning(
            QStringLiteral("The Seller TIN, device number and API URL are saved, but the API "
                           "token is not.\n\n") +
            QString::fromUtf8(e.what()));
        return;
    }
    app_.prompts().info(QStringLiteral("EFRIS settings saved."));
}

}  // namespace finance
