/*
 * Builds the settings page as one scrolling column: the business form, the online settings and
 * services, the local backups, the enterprises and, for an Admin, the danger zone. The signed-in
 * role decides what can be edited: a Viewer gets read-only fields and no action buttons, and only
 * an Admin gets the books-closed date, restores and the second backup folder. Every stored value
 * is read before any widget exists, and the screen joins the content area only once it is
 * complete. "Save settings" writes the business form in one transaction and the online fields are
 * saved separately. The backup and enterprise lists are refilled from core after each action, and
 * their items carry a file path or an index back into `_backup_rows` and `_enterprise_rows`.
 */
#include "finance/screens/settings_screen.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/credentials.h"
#include "core/db.h"
#include "core/enterprises.h"
#include "core/ledger.h"
#include "core/online.h"
#include "core/periods.h"
#include "core/stock.h"
#include "finance/app.h"
#include "finance/auto_backup.h"
#include "finance/screens/erase_window.h"
#include "finance/widgets/busy.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/form_dialog.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

// QString::fromStdString reads the bytes as UTF-8, so names with accents or symbols survive the
// conversion.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// One row of the business form: `key` is at once the stored setting's name, the field's object
// name and its key in `_fields`. A null `fallback` marks the one field that is read through
// core::fy_start() instead of get_setting.
struct BusinessField {
    const char* key;
    const char* label;
    const char* fallback;  // shown while the setting is absent
};

// The order here is the order of the form's rows, and the constructor's `values` vector is filled
// in the same order, so index i pairs a field with its value.
const BusinessField BUSINESS[] = {
    {"company_name", "Business name", ""},
    {"currency", "Currency", "UGX"},
    {"fy_start", "Financial year start (YYYY-MM-DD)", nullptr},  // the books' own financial-year start
    {"tin", "TIN", ""},
    {"phone", "Phone", ""},
    {"address", "Address", ""},
    {"invoice_prefix", "Invoice number prefix", "INV-"},
    {"credit_note_prefix", "Credit note prefix", "CN-"},
    {"debit_note_prefix", "Debit note prefix", "DN-"},
    {"bank_name", "Bank name (shown on invoices)", ""},
    {"bank_account", "Bank / MoMo account", ""},
    {"payment_terms", "Payment terms", ""},
    {"invoice_footer", "Invoice / receipt footer", "Thank you for your business."},
};

// Settings that every document and figure needs: emptying the field keeps what is stored.
bool kept_when_empty(const QString& key) {
    // Only these five keys are skipped when empty. Every other field is stored as typed: clearing
    // "Payment terms" stores an empty text, while clearing "Currency" leaves the stored currency
    // as it was.
    return key == QLatin1String("currency") || key == QLatin1String("fy_start") ||
           key == QLatin1String("invoice_prefix") || key == QLatin1String("credit_note_prefix") ||
           key == QLatin1String("debit_note_prefix");
}

// An entry that is at most `chars` characters of its font wide but gives way on a narrow window, so the
// screen never sets the window's minimum width.
void sized_entry(QLineEdit* e, const QString& key, int points, int chars) {
    // The width cap is the font's average character width times `chars`, plus 16 for the frame.
    // With a 7-pixel average and 40 characters that is 296 pixels. The 120-pixel floor keeps the
    // field usable when the window is narrow.
    e->setObjectName(key);
    e->setFont(ui_font(points));
    e->setMaximumWidth(e->fontMetrics().averageCharWidth() * chars + 16);
    e->setMinimumWidth(120);
}

// The line edit is owned by `parent` and sized by sized_entry, so every plain field of the screen
// shares one width rule.
QLineEdit* entry(QWidget* parent, const QString& key, const QString& text, int points, int chars) {
    auto* e = new QLineEdit(text, parent);
    sized_entry(e, key, points, chars);
    return e;
}

// ExpandingFieldsGrow lets each field widen up to the maximum that sized_entry gave it.
// DontWrapRows keeps every label beside its field instead of above it.
QFormLayout* form_layout(int spacing) {
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(spacing);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

// The style sheet selects `QGroupBox#name`, so it reaches only this box and not other group boxes
// inside it. The 14-pixel top margin leaves room for the title, which is drawn in that margin 10
// pixels from the left.
QGroupBox* group(QWidget* parent, const char* name, const QString& caption, const char* colour) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    g->setFont(ui_font(11, true));
    g->setStyleSheet(QStringLiteral("QGroupBox#%1 { background: #ffffff; border: 1px solid #e2e8ea; "
                                    "margin-top: 14px; padding-top: 10px; color: %2; }"
                                    "QGroupBox#%1::title { subcontrol-origin: margin; left: 10px; "
                                    "padding: 0 2px; }")
                         .arg(QLatin1String(name), QLatin1String(colour)));
    return g;
}

// Every kind the switch names has its own text. A value outside these four falls through to the
// empty string.
QString kind_text(core::BackupKind kind) {
    switch (kind) {
        case core::BackupKind::Automatic:
            return QStringLiteral("Automatic");
        case core::BackupKind::Manual:
            return QStringLiteral("Manual");
        case core::BackupKind::EraseSafetyCopy:
            return QStringLiteral("Before erase");
        case core::BackupKind::BeforeRestore:
            return QStringLiteral("Before restore");
    }
    return {};
}

// "2026-03-15T09:30:00" as "2026-03-15 09:30".
QString when_text(const std::string& when) {
    // Text shorter than 16 characters holds no time, so only its first 10 characters (the date)
    // are shown: "2026-03-15" stays "2026-03-15". The time is taken from position 11 onward, which
    // skips the "T" between date and time.
    const QString w = qs(when);
    return w.size() >= 16 ? w.left(10) + QLatin1Char(' ') + w.mid(11, 5) : w.left(10);
}

// An empty folder is the stored form of "no second folder"; _remove_second_folder stores exactly
// that.
QString second_folder_text(const std::string& folder) {
    return folder.empty() ? QStringLiteral("Second folder:  none (the backups stay on this computer only)")
                          : QStringLiteral("Second folder:  %1").arg(qs(folder));
}

}  // namespace

// In the demo books the group holds only a note. It returns before the list is built, the signal
// is connected or the first refresh runs, so _refresh_backups finds no list there and does
// nothing.
void SettingsScreen::backups_group(QWidget* body, QVBoxLayout* box, bool viewer, bool admin) {
    App& app = app_;
    auto* g = group(body, "backups_group", QStringLiteral("  💾  Local backups  "), INK);
    auto* inner = new QVBoxLayout(g);
    inner->setContentsMargins(16, 8, 16, 12);
    inner->setSpacing(6);
    // Each note is a small, wrapped, muted label added under the previous one. The 700-pixel cap
    // keeps long sentences readable on a wide window. The label is returned so that the caller can
    // keep the ones it updates later.
    auto note = [&](const QString& text, const char* name, const char* colour = MUT) {
        auto* l = new QLabel(text, g);
        l->setObjectName(QLatin1String(name));
        l->setFont(ui_font(9));
        l->setWordWrap(true);
        l->setMaximumWidth(700);
        paint(l, colour);
        inner->addWidget(l);
        return l;
    };
    if (core::in_demo()) {
        note(QStringLiteral("The demo books are never backed up. Your own books' backups are listed here "
                            "once you leave the demo."),
             "backups_note");
        box->addWidget(g);
        return;
    }
    // Books on a server are not copied automatically, so the note there points to "Back up now"
    // instead of describing the automatic schedule.
    const bool server = core::on_server();
    if (server)
        note(QStringLiteral("Automatic backups are made only of books in a file. Use \"Back up now\" for a "
                            "copy of the server's books."),
             "backups_note");
    else
        note(QStringLiteral("The books are copied automatically after each sign-out, when the program closes "
                            "and every hour while you work. The 10 newest copies are kept, and one a day for "
                            "30 days and one a month for 12 months."),
             "backups_note");
    // The folder path can be selected with the mouse, so it can be copied into a file manager.
    auto* where =
        note(QStringLiteral("Backups are kept in:  %1").arg(qs(core::backups_dir())), "backups_dir");
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Starts empty; _refresh_backups fills it with the last backup's problem and shows it only
    // while there is one.
    _backup_problem = note(QString(), "backup_problem", RED);

    // Each row's id is the backup's file path (see _refresh_backups). Restoring and keeping the
    // selection across a refresh both find the file by that path.
    auto* list = new ListView(g,
                              {{QStringLiteral("Taken"), 150},
                               {QStringLiteral("Kind"), 110},
                               {QStringLiteral("Size"), 80, Qt::AlignRight},
                               {QStringLiteral("Business"), 160},
                               {QStringLiteral("Latest entry"), 110}},
                              6);
    list->setObjectName(QStringLiteral("backup_list"));
    list->setAccessibleName(QStringLiteral("Backups"));
    _backup_list = list;
    inner->addWidget(list);
    // The wording depends on where the books are, since the first automatic copy is made on
    // sign-out only for books in a file. _refresh_backups shows this note only when the list is
    // empty.
    _no_backups = note(server ? QStringLiteral("No backups yet.")
                              : QStringLiteral("No backups yet: the first is made when you sign out."),
                       "no_backups");

    // `_second_folder` and `_remove_folder` are both created only for an Admin. When
    // _refresh_backups finds the first, it can therefore use the second.
    if (admin) {
        _second_folder = note(QString(), "second_folder");
        _second_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // A Viewer gets no buttons at all. Any other role can back up now, and only an Admin can
    // restore or choose where the second copy goes.
    if (!viewer) {
        auto* bar = new ButtonBar(g, {.points = 10});
        bar->add("back_up_now", QStringLiteral("💾 Back up now"), TEAL, [this] { _back_up_now(); });
        if (admin) {
            bar->add("restore_backup", QStringLiteral("⟲ Restore selected…"), DARK,
                     [this] { _restore_backup(); });
            bar->add("choose_second_folder", QStringLiteral("📁 Second folder…"), MUT,
                     [this] { _choose_second_folder(); });
            _remove_folder = bar->add("remove_second_folder", QStringLiteral("Stop copying there"), MUT,
                                      [this] { _remove_second_folder(); });
        }
        inner->addWidget(bar);
    }
    box->addWidget(g);
    // The list follows every backup that ends while the screen shows, the hourly one too.
    connect(app._backups, &AutoBackup::finished, this, &SettingsScreen::_refresh_backups);
    _refresh_backups();
}

// The list's items carry their index in `_enterprise_rows`, and editing reads the enterprise back
// through that index.
void SettingsScreen::enterprises_group(QWidget* body, QVBoxLayout* box, bool viewer) {
    App& app = app_;
    auto* g = group(body, "enterprises_group", QStringLiteral("  🌾  Enterprises  "), INK);
    auto* inner = new QVBoxLayout(g);
    inner->setContentsMargins(16, 8, 16, 12);
    inner->setSpacing(6);
    auto* note = new QLabel(QStringLiteral("The crops, herds and lines of business whose gross margins you "
                                           "want to see. Entries can then name the enterprise they belong "
                                           "to; the rest belongs to the whole farm."),
                            g);
    note->setObjectName(QStringLiteral("enterprises_note"));
    note->setFont(ui_font(9));
    note->setWordWrap(true);
    note->setMaximumWidth(700);
    paint(note, MUT);
    inner->addWidget(note);
    _enterprise_list = new ListView(g,
                                    {{QStringLiteral("Enterprise"), 180},
                                     {QStringLiteral("Kind"), 110},
                                     {QStringLiteral("Unit"), 90},
                                     {QStringLiteral("Status"), 90}},
                                    4);
    _enterprise_list->setObjectName(QStringLiteral("enterprise_list"));
    _enterprise_list->setAccessibleName(QStringLiteral("Enterprises"));
    inner->addWidget(_enterprise_list);
    if (!viewer) {
        auto* bar = new ButtonBar(g, {.points = 10});
        bar->add("add_enterprise", QStringLiteral("＋ Add enterprise…"), TEAL, [this] { _add_enterprise(); });
        bar->add("edit_enterprise", QStringLiteral("✎ Edit selected…"), DARK, [this] { _edit_enterprise(); });
        inner->addWidget(bar);
    }
    box->addWidget(g);
    (void)app;
    _refresh_enterprises();
}

// Returns at once when the group was never built, which happens for a Viewer whose books have no
// enterprises. `_enterprise_rows` must stay as loaded here while the list shows, because each
// item's id is its position in it.
void SettingsScreen::_refresh_enterprises() {
    if (!_enterprise_list) return;
    _enterprise_rows = core::enterprises(false);
    _enterprise_list->clear();
    for (std::size_t i = 0; i < _enterprise_rows.size(); ++i) {
        const auto& e = _enterprise_rows[i];
        _enterprise_list->add_row({qs(e.name), qs(e.kind), qs(e.unit),
                                   e.active ? QStringLiteral("Active") : QStringLiteral("Retired")},
                                  static_cast<qlonglong>(i));
    }
}

namespace {

// The kinds offered in both the add and edit dialogs come from core::ENTERPRISE_KINDS in their
// stored order, read as Latin-1 text.
QStringList kinds() {
    QStringList k;
    for (const char* kind : core::ENTERPRISE_KINDS) k << QString::fromLatin1(kind);
    return k;
}

}  // namespace

// The field keys are captured by value and `app` by reference, so the callback depends on none of
// this function's locals when the form calls it later. The list is refilled only when the dialog
// is accepted.
void SettingsScreen::_add_enterprise() {
    App& app = app_;
    const QString name = QStringLiteral("name"), kind = QStringLiteral("kind"), unit = QStringLiteral("unit");
    auto* d = app._form(QStringLiteral("Add an enterprise"),
                        {Field::text(name, QStringLiteral("Name")), Field::combo(kind, QStringLiteral("Kind"), kinds()),
                         Field::text(unit, QStringLiteral("Margin counted per (acre, bird, tonne; optional)"))},
                        [&app, name, kind, unit](const FormValues& v) {
                            core::add_enterprise(v.str(name), v.str(kind), v.str(unit), app.signed_in());
                            return std::optional<QString>();
                        });
    connect(d, &QDialog::accepted, this, &SettingsScreen::_refresh_enterprises);
}

void SettingsScreen::_edit_enterprise() {
    App& app = app_;
    // The list can be missing for a Viewer without enterprises, so a null list counts the same as
    // no selection.
    QTreeWidgetItem* item = _enterprise_list ? _enterprise_list->currentItem() : nullptr;
    if (!item) {
        app.prompts().info(QStringLiteral("Select an enterprise first."));
        return;
    }
    // `at` throws if the item's index no longer matches `_enterprise_rows`. The copy keeps every
    // other field of the enterprise, its id included, for the update.
    const core::Enterprise old = _enterprise_rows.at(ListView::id_of(item).toULongLong());
    const QString name = QStringLiteral("name"), kind = QStringLiteral("kind"), unit = QStringLiteral("unit"),
                  active = QStringLiteral("active");
    auto* d = app._form(QStringLiteral("Edit an enterprise"),
                        {Field::text(name, QStringLiteral("Name"), qs(old.name)),
                         Field::combo(kind, QStringLiteral("Kind"), kinds(), qs(old.kind)),
                         Field::text(unit, QStringLiteral("Margin counted per (acre, bird, tonne; optional)"),
                                     qs(old.unit)),
                         Field::check(active, QStringLiteral("Active (untick to retire it)"), old.active != 0)},
                        [&app, old, name, kind, unit, active](const FormValues& v) {
                            // Starting from the old record means that only the four fields shown
                            // in the form change. The check box is stored as 1 or 0.
                            core::Enterprise e = old;
                            e.name = v.str(name);
                            e.kind = v.str(kind);
                            e.unit = v.str(unit);
                            e.active = v.on(active) ? 1 : 0;
                            core::update_enterprise(e, app.signed_in());
                            return std::optional<QString>();
                        });
    connect(d, &QDialog::accepted, this, &SettingsScreen::_refresh_enterprises);
}

// Finds the settings screen now in the content area, or null. After a call that waits, the
// handlers compare it with `this` to learn whether they are still on screen.
SettingsScreen* settings_screen(App& app) {
    return app.content ? app.content->findChild<SettingsScreen*>() : nullptr;
}

SettingsScreen::SettingsScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("settings_screen"));
    // The header is drawn first, so it stays shown if reading the books below throws.
    app._header(QStringLiteral("⚙  Settings"));
    // A role that is neither "Viewer" nor "Admin" gets the editable form without the Admin-only
    // parts.
    const bool viewer = app.user_role == QLatin1String("Viewer");
    const bool admin = app.user_role == QLatin1String("Admin");

    // Everything is read before a widget joins the window: a book that cannot be read leaves the header.
    std::vector<QString> values;
    for (const auto& f : BUSINESS)
        values.push_back(f.fallback ? qs(core::get_setting(f.key, f.fallback)) : qs(core::fy_start()));
    const core::OnlineConfig online = core::online_config();
    const QString book = qs(core::db_path());
    const bool stock_kept = core::stock_value_kept();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The screen is longer than a netbook's window: it scrolls as a whole.
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("settings_scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("settings_body"));
    fill(body, BG);
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(10);

    // The business settings.
    auto* panel = new QFrame(body);
    panel->setObjectName(QStringLiteral("business_panel"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#business_panel { background: #ffffff; border: 1px solid #e2e8ea; }"));
    auto* form = form_layout(8);
    form->setContentsMargins(16, 12, 16, 12);
    panel->setLayout(form);
    for (std::size_t i = 0; i < std::size(BUSINESS); ++i) {
        const QString key = QString::fromLatin1(BUSINESS[i].key);
        const QString text = QString::fromUtf8(BUSINESS[i].label);
        const bool is_date = key == QLatin1String("fy_start");
        // The ternary only compiles because DateEntry is a QLineEdit. It is made directly, not by
        // entry(), so sized_entry is applied to it afterwards.
        auto* e = is_date ? new DateEntry(QStringLiteral("Financial year start"), values[i], panel)
                          : entry(panel, key, values[i], 12, 40);
        if (is_date) sized_entry(e, key, 12, 40);
        e->setAccessibleName(text);
        // A Viewer's fields stay read-only, and save() is never reachable for a Viewer because the
        // Save button is not created.
        e->setReadOnly(viewer);
        _fields[key] = e;
        QWidget* input = e;
        // The calendar button is offered only to someone who may change the date. boxed() wraps
        // the field and the button into the one widget that the form row holds.
        if (is_date && !viewer) {
            auto* cal = app._cal_btn(panel, e);
            cal->setObjectName(QStringLiteral("fy_start_cal"));
            input = static_cast<DateEntry*>(e)->boxed(cal);
        }
        form->addRow(shrinkable(label(text, 11, false, INK, panel)), input);
    }
    // Closing the books is the owner's decision, so only an Admin is offered it.
    if (admin) {
        // `_closed` exists only for an Admin, and save() reads it only when it exists. Any other
        // role therefore never writes the books-closed date.
        _closed = new DateEntry(QStringLiteral("Books closed up to"), qs(core::books_closed_up_to()), panel);
        sized_entry(_closed, QStringLiteral("books_closed_up_to"), 12, 40);
        _closed->setAccessibleName(QStringLiteral("Books closed up to"));
        auto* cal = app._cal_btn(panel, _closed);
        cal->setObjectName(QStringLiteral("books_closed_up_to_cal"));
        form->addRow(shrinkable(label(QStringLiteral("Books closed up to"), 11, false, INK, panel)),
                     _closed->boxed(cal));
    }
    // How stock is kept is the books' own setting, saved with the rest of the form.
    _stock_kept = new QCheckBox(QStringLiteral("Keep stock value in the books"), panel);
    _stock_kept->setObjectName(QStringLiteral("stock_in_books"));
    _stock_kept->setFont(ui_font(11));
    _stock_kept->setChecked(stock_kept);
    // A Viewer sees the current choice but cannot change it.
    _stock_kept->setEnabled(!viewer);
    form->addRow(QString(), _stock_kept);
    box->addWidget(panel);
    if (!viewer) {
        auto* b = app._flat(body, QStringLiteral("Save settings"), [this] { save(); }, {.bg = GREEN});
        b->setObjectName(QStringLiteral("save_settings"));
        box->addWidget(b, 0, Qt::AlignLeft);
    }

    // The online settings and services.
    auto* cloud = group(body, "online_group", QStringLiteral("  ☁  Online dashboard && cloud backup  "), INK);
    auto* cloud_box = new QVBoxLayout(cloud);
    cloud_box->setContentsMargins(16, 8, 16, 12);
    auto* online_form = form_layout(6);
    const std::pair<const char*, const char*> online_fields[] = {
        {"online_server", "Server"}, {"online_shop", "Shop / SME ID"}, {"online_token", "Push token"}};
    const QString online_values[] = {qs(online.server), qs(online.shop), qs(online.token)};
    // The bound 3 matches the three entries of both `online_fields` and `online_values`, which are
    // paired by index.
    for (std::size_t i = 0; i < 3; ++i) {
        const QString key = QString::fromLatin1(online_fields[i].first);
        const QString text = QString::fromUtf8(online_fields[i].second);
        auto* e = entry(cloud, key, online_values[i], 11, 44);
        e->setAccessibleName(text);
        e->setReadOnly(viewer);
        e->setFont(ui_font(11, false));
        _online[key] = e;
        online_form->addRow(shrinkable(label(text, 11, false, INK, cloud)), e);
    }
    // The token is a secret: masked, and a masked field gives nothing to copy.
    _online.at(QStringLiteral("online_token"))->setEchoMode(QLineEdit::Password);
    cloud_box->addLayout(online_form);
    _enabled = new QCheckBox(QStringLiteral("Enable online sync"), cloud);
    _enabled->setObjectName(QStringLiteral("online_enabled"));
    _enabled->setFont(ui_font(11));
    _enabled->setChecked(online.enabled);
    _enabled->setEnabled(!viewer);
    cloud_box->addWidget(_enabled);

    // The bar is made for every role, because checking for updates changes nothing and a Viewer
    // keeps that one button.
    auto* bar = new ButtonBar(cloud, {.points = 10});
    if (!viewer) {
        bar->add("save_online", QStringLiteral("Save"), TEAL, [this] { save_online(); });
        bar->add("push_online", QStringLiteral("⬆ Update dashboard now"), GREEN,
                 [this] { _do(Online::Push); });
        bar->add("cloud_backup", QStringLiteral("☁ Back up to cloud"), DARK, [this] { _do(Online::Backup); });
        // The restore replaces all the books: an Admin's, as the local restore is.
        if (admin)
            bar->add("cloud_restore", QStringLiteral("⬇ Restore"), DARK, [this] { _do(Online::Restore); });
    }
    bar->add("check_update", QStringLiteral("🔄 Check for updates"), MUT, [this] { _check_update(); });
    cloud_box->addWidget(bar);
    box->addWidget(cloud);

    backups_group(body, box, viewer, admin);
    // A Viewer sees the list only once there is something in it.
    if (!viewer || !core::enterprises(false).empty()) enterprises_group(body, box, viewer);

    if (admin) {
        // The danger zone is framed in red, and its one button hands the erasing over to the App.
        auto* danger = group(body, "danger_zone", QStringLiteral("  ⚠  Danger zone  "), RED);
        auto* danger_box = new QVBoxLayout(danger);
        danger_box->setContentsMargins(16, 8, 16, 12);
        auto* note = new QLabel(
            QStringLiteral(
                "\"Erase recorded data\" clears test or demo entries so that you can go live. It keeps "
                "your settings, users, chart of accounts and taxes, and always saves a safety backup "
                "first."),
            danger);
        note->setFont(ui_font(9));
        note->setWordWrap(true);
        note->setMaximumWidth(700);
        paint(note, MUT);
        danger_box->addWidget(note);
        auto* erase = app._flat(danger, QStringLiteral("🗑  Erase recorded data…"),
                                [&app] { app._erase_data(); }, {.bg = RED, .points = 10, .bold = true});
        erase->setObjectName(QStringLiteral("erase_data"));
        danger_box->addWidget(erase, 0, Qt::AlignLeft);
        box->addWidget(danger);
    }

    // The path of the book file, selectable so it can be copied.
    auto* where =
        shrinkable(label(QStringLiteral("Data is stored locally at:  %1").arg(book), 9, false, MUT, body));
    where->setObjectName(QStringLiteral("data_path"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(where);
    box->addStretch(1);
    _scroll->setWidget(body);

    // Only a complete screen joins the content area.
    setParent(app.content);
    // The screen takes stretch 1, so it fills the space that the content layout leaves.
    app.content_layout()->addWidget(this, 1);
}

void SettingsScreen::save() {
    // Every year-to-date figure starts at this date: a date that cannot be read would skew them all.
    auto* fy_entry = static_cast<DateEntry*>(_fields.at(QStringLiteral("fy_start")));
    // tidy() must succeed before anything is written. The text is read from `_fields` after it, so
    // whatever tidy() leaves in the field is what is stored.
    if (!fy_entry->tidy()) {
        app_.prompts().warning(
            QStringLiteral("The financial year start must be a real date written as YYYY-MM-DD "
                           "(for example 2026-01-01). Nothing was saved."));
        fy_entry->setFocus();
        return;
    }
    // Stays empty for anyone but an Admin, and then the books-closed date is left untouched.
    std::optional<std::string> closed;
    if (_closed) {
        if (!_closed->tidy()) {
            app_.prompts().warning(_closed->refusal() + QStringLiteral(" Nothing was saved."));
            _closed->setFocus();
            return;
        }
        closed = _closed->read();
    }
    // Each value is trimmed, and the list is built before the transaction, so a refusal above
    // leaves the books unchanged.
    std::vector<std::pair<std::string, std::string>> store;
    for (const auto& f : BUSINESS) {
        const QString key = QString::fromLatin1(f.key);
        const QString value = _fields.at(key)->text().trimmed();
        // An emptied field whose setting every document needs is left out, keeping its stored
        // value.
        if (value.isEmpty() && kept_when_empty(key)) continue;
        store.emplace_back(f.key, value.toStdString());
    }
    // All or none: a half-saved form would not show what was typed.
    try {
        // All the writes run inside core::tx, so an exception from any of them is caught below and
        // reported with "Nothing was saved."
        core::tx([&] {
            for (const auto& [key, value] : store) core::set_setting(key, value);
            // Only a change is audited.
            if (closed && *closed != core::books_closed_up_to())
                core::set_books_closed_up_to(*closed, app_.signed_in());
            // Switching on posts the stock's opening value with the rest of what is saved.
            if (_stock_kept->isChecked() != core::stock_value_kept())
                core::set_stock_value_kept(_stock_kept->isChecked(), app_.signed_in());
        });
    } catch (const std::exception& e) {
        // The opening stock value cannot be dated in closed books, for one.
        app_.prompts().warning(QString::fromUtf8(e.what()) + QStringLiteral(" Nothing was saved."));
        return;
    }
    // On success the dashboard replaces this screen, so the figures there are read with the new
    // settings.
    App& app = app_;
    app.prompts().info(QStringLiteral("Settings saved."));
    app.show_dashboard();
}

void SettingsScreen::save_online() {
    // Takes the text as typed. Trimming is left to core, and the fields are rewritten below with
    // what it kept.
    auto text = [this](const char* key) { return _online.at(QLatin1String(key))->text().toStdString(); };
    try {
        // Only CredentialError is handled here. Any other exception goes on to the caller.
        core::set_online_config(text("online_server"), text("online_shop"), text("online_token"),
                                _enabled->isChecked());
    } catch (const core::CredentialError& e) {
        // The server, shop and switch were stored; only the token could not be kept safely.
        app_.prompts().warning(QString::fromUtf8(e.what()));
        return;
    }
    // The field shows what is stored now (the server without trailing "/", the values trimmed).
    const core::OnlineConfig saved = core::online_config();
    _online.at(QStringLiteral("online_server"))->setText(qs(saved.server));
    _online.at(QStringLiteral("online_shop"))->setText(qs(saved.shop));
    _online.at(QStringLiteral("online_token"))->setText(qs(saved.token));
    app_.prompts().info(QStringLiteral("Online settings saved."));
}

// Chooses the message and the core call for the action, runs it under the busy indicator, and
// shows the service's own message whether it succeeded or failed.
void SettingsScreen::_do(Online action) {
    QString what;
    std::function<std::pair<bool, std::string>()> service;
    switch (action) {
        case Online::Push:
            what = QStringLiteral("Updating the online dashboard…");
            service = [] { return core::push_online(); };
            break;
        case Online::Backup:
            what = QStringLiteral("Backing up to the cloud…");
            service = [] { return core::cloud_backup(); };
            break;
        case Online::Restore:
            // The role is checked again here, although the button is only created for an Admin,
            // and the restore also needs a confirmation first.
            if (app_.user_role != QLatin1String("Admin")) return;
            if (!app_.prompts().ask(
                    QStringLiteral("Replace all the books with the latest backup kept online?\n\nThe books in use "
                                   "now are kept as a copy beside them. The program must be started again "
                                   "afterwards.")))
                return;
            what = QStringLiteral("Restoring from the cloud…");
            service = [] { return core::cloud_restore(); };
            break;
    }
    App& app = app_;
    // The service is captured by reference. That holds because run_busy returns its result before
    // this function goes on.
    const auto [ok, message] = run_busy(&app, what, [&service] { return service(); });
    if (!ok) {
        app.prompts().warning(qs(message));
        return;
    }
    app.prompts().info(qs(message));
    // The book file under this window was replaced: nothing may write into it until the program starts
    // again on the restored one.
    if (action == Online::Restore) app._restart_required(qs(message));
}

void SettingsScreen::_check_update() {
    App& app = app_;
    const core::UpdateCheck check =
        run_busy(&app, QStringLiteral("Checking for updates…"), [] { return core::check_update(); });
    // An error only counts when its text is not empty. An empty error falls through to the update
    // check.
    if (check.error && !check.error->empty()) {
        app.prompts().warning(QStringLiteral("Could not check: %1").arg(qs(*check.error)));
    } else if (check.update) {
        app.prompts().info(
            QStringLiteral("Update available: v%1 (you have v%2).\n%3")
                .arg(qs(check.latest), qs(check.current), qs(check.notes.value_or(std::string()))));
    } else {
        app.prompts().info(QStringLiteral("You're on the latest version (v%1).").arg(qs(check.current)));
    }
}

void SettingsScreen::_refresh_backups() {
    if (!_backup_list) return;
    // The problem is the automatic backup's last one, shown in red above the list until a later
    // backup reports none.
    const std::optional<QString>& problem = app_._backups->problem();
    _backup_problem->setText(problem ? QStringLiteral("The last backup: %1").arg(*problem) : QString());
    _backup_problem->setVisible(problem.has_value());
    if (_second_folder) {
        const std::string folder = core::backup_second_folder();
        _second_folder->setText(second_folder_text(folder));
        _remove_folder->setVisible(!folder.empty());
    }

    // The selection stays on the same file across a refresh.
    QString selected;
    // The selected item's id is its file path. That path is matched again below, after the list is
    // refilled.
    if (auto* item = _backup_list->currentItem()) selected = ListView::id_of(item).toString();
    _backup_rows = core::backups();
    _backup_list->clear();
    // The traditional format uses powers of 1024 with one decimal: a file of 1536 bytes shows as
    // "1.5 KB".
    const QLocale locale;
    for (const auto& b : _backup_rows) {
        // A backup that cannot be read says so in its last column. One that can be read but holds
        // no entries shows a dash.
        QString latest = b.problem ? QStringLiteral("Cannot be read")
                                   : (b.latest_entry.empty() ? QStringLiteral("—") : qs(b.latest_entry));
        auto* item =
            _backup_list->add_row({when_text(b.when), kind_text(b.kind),
                                   locale.formattedDataSize(b.size, 1, QLocale::DataSizeTraditionalFormat),
                                   qs(b.business_name), latest},
                                  qs(b.path));
        // Every column has the same tip, so hovering anywhere on the row shows the full path and
        // any reason it cannot be read.
        const QString tip = b.problem ? qs(*b.problem) + QStringLiteral("\n") + qs(b.path) : qs(b.path);
        for (int c = 0; c < 5; ++c) item->setToolTip(c, tip);
        if (qs(b.path) == selected) _backup_list->setCurrentItem(item);
    }
    _no_backups->setVisible(_backup_rows.empty());
}

void SettingsScreen::_back_up_now() {
    App& app = app_;
    AutoBackup& backups = *app._backups;
    // A second wait follows the start, and the report after it comes from AutoBackup's last path
    // and problem.
    backups.wait(&app);  // one already being written ends first
    switch (backups.start(true)) {
        case AutoBackup::Start::Started:
            break;
        case AutoBackup::Start::Failed:
            app.prompts().warning(QStringLiteral("The backup could not be made: %1")
                                      .arg(backups.problem().value_or(QString())));
            return;
        // A backup already holds the books as they are now, so no new copy is made.
        case AutoBackup::Start::NothingToDo:
            app.prompts().info(
                QStringLiteral("The books have not changed since the last backup, which "
                               "already holds them."));
            return;
    }
    backups.wait(&app);
    // The wait lets the user leave the screen, so nothing is refreshed or reported when this
    // screen is no longer the one shown.
    if (settings_screen(app) != this) return;
    _refresh_backups();
    // An empty last path means no copy was written. A path together with a problem means the copy
    // exists but something else in the backup failed.
    if (backups.last_path().isEmpty())
        app.prompts().warning(
            QStringLiteral("The backup could not be made: %1").arg(backups.problem().value_or(QString())));
    else if (backups.problem())
        app.prompts().warning(
            QStringLiteral("Backup saved at:\n%1\n\n%2").arg(backups.last_path(), *backups.problem()));
    else
        app.prompts().info(QStringLiteral("Backup saved at:\n%1").arg(backups.last_path()));
}

void SettingsScreen::_restore_backup() {
    App& app = app_;
    // The role is checked again here, although only an Admin gets the button.
    if (app.user_role != QLatin1String("Admin")) return;
    auto* item = _backup_list ? _backup_list->currentItem() : nullptr;
    if (!item) {
        app.prompts().warning(QStringLiteral("Select a backup to restore first."));
        return;
    }
    const QString path = ListView::id_of(item).toString();
    // The backup is looked up by path in `_backup_rows`. When the list and the rows are out of
    // step, nothing happens.
    auto row = std::find_if(_backup_rows.begin(), _backup_rows.end(),
                            [&](const core::BackupInfo& b) { return qs(b.path) == path; });
    if (row == _backup_rows.end()) return;
    const QString taken = when_text(row->when);
    QString holds;
    // The confirmation describes what is about to be restored: why it cannot be read, or whose
    // books it holds and how far their entries go.
    if (row->problem) {
        holds = QStringLiteral("It cannot be read: %1").arg(qs(*row->problem));
    } else {
        holds = row->business_name.empty()
                    ? QStringLiteral("It holds books")
                    : QStringLiteral("It holds the books of \"%1\"").arg(qs(row->business_name));
        holds += row->latest_entry.empty()
                     ? QStringLiteral(" with no entries yet.")
                     : QStringLiteral(" with entries up to %1.").arg(qs(row->latest_entry));
    }
    if (!app.prompts().ask(
            QStringLiteral("Replace the books with the backup taken %1?\n\n%2\n\nThe books in use now are "
                           "kept as a copy that appears in this list. Everyone signs in again afterwards.")
                .arg(taken, holds)))
        return;
    // Any backup still being written ends before the book file is replaced.
    app._backups->wait(&app);
    try {
        // The signed-in user is read before the busy call, and the lambda passes it to the
        // restore.
        const core::SignedInUser who = app.signed_in();
        run_busy(&app, QStringLiteral("Restoring the backup…"),
                 [&] { core::restore_backup(path.toStdString(), who); });
    } catch (const std::exception& e) {
        app.prompts().warning(QString::fromUtf8(e.what()));
        // The list is refilled only while this screen still shows, so that it matches what is on
        // disk after the failure.
        if (settings_screen(app) == this) _refresh_backups();
        return;
    }
    // On success the App takes over: as the message says, everyone signs in again.
    app._books_restored(QStringLiteral("The backup taken %1 has been restored. The books in use before are "
                                       "kept as a copy in the list of backups.\n\nPlease sign in again.")
                            .arg(taken));
}

void SettingsScreen::_choose_second_folder() {
    App& app = app_;
    const QString folder =
        app.prompts().choose_folder(QStringLiteral("Choose a second folder for the backups (a USB stick, a "
                                                   "synchronised folder)"));
    // An empty folder means the choice was cancelled, and nothing is stored.
    if (folder.isEmpty()) return;
    try {
        core::set_backup_second_folder(folder.toStdString(), app.signed_in());
    } catch (const std::exception& e) {
        app.prompts().warning(QString::fromUtf8(e.what()));
        return;
    }
    _refresh_backups();
    // The list is refilled first, so the second-folder line and the "Stop copying there" button
    // match the new folder.
    app.prompts().info(QStringLiteral("Each backup is now also copied to:\n%1").arg(folder));
}

void SettingsScreen::_remove_second_folder() {
    App& app = app_;
    const std::string folder = core::backup_second_folder();
    // With no second folder stored there is nothing to stop, so no question is asked.
    if (folder.empty()) return;
    if (!app.prompts().ask(
            QStringLiteral("Stop copying the backups to %1? The copies already there stay.").arg(qs(folder))))
        return;
    try {
        // An empty folder is how "none" is stored: second_folder_text and the hidden "Stop copying
        // there" button both read it so.
        core::set_backup_second_folder("", app.signed_in());
    } catch (const std::exception& e) {
        app.prompts().warning(QString::fromUtf8(e.what()));
        return;
    }
    _refresh_backups();
}

}  // namespace finance
