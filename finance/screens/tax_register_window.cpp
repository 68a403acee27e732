/*
 * Builds the tax register window: a list of every tax from core::list_taxes, buttons to add, edit
 * and remove, and one form dialog that serves both adding and editing. Editing starts from the
 * list's selected row, by the button, a double click or Enter (caught by the event filter). The
 * dialog reloads the tax by its id, so a row whose tax has gone only refreshes the list. Each
 * change runs through changed(), which rereads the list and recomputes the taxes screen when one
 * is found.
 */
#include "finance/screens/tax_register_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/numbers.h"
#include "core/tax.h"
#include "finance/app.h"
#include "finance/screens/taxes_screen.h"
#include "finance/widgets/form_dialog.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

const QString NAME = QStringLiteral("name"), RATE = QStringLiteral("rate"), BASIS = QStringLiteral("basis"),
              AUTHORITY = QStringLiteral("authority");

}  // namespace

// A Fixed basis holds an amount, shown as money; any other basis holds a fraction, multiplied by
// 100 for display, so 0.18 gives 18 and is shown as "18%".
QString rate_text(double rate, const std::string& basis) {
    if (basis == "Fixed") return qs(core::money(rate, false));
    return qs(core::fmt_g(rate * 100)) + QLatin1Char('%');
}

TaxRegisterWindow::TaxRegisterWindow(App& app) : QDialog(&app), app_(app) {
    // Closing frees the window. The dialogs it opens reach it only through a QPointer, checked
    // before they call back.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("tax_register"));
    setWindowTitle(QStringLiteral("Manage taxes"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(640, 420);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);
    auto* caption = shrinkable(label(QStringLiteral("Taxes this business is subject to"), 14, true, INK));
    caption->setObjectName(QStringLiteral("caption"));
    box->addWidget(caption);

    _taxes_tv = new ListView(this,
                             {{QStringLiteral("Tax"), 220},
                              {QStringLiteral("Rate"), 90, Qt::AlignRight},
                              {QStringLiteral("Basis"), 110},
                              {QStringLiteral("Authority"), 150}},
                             10);
    _taxes_tv->setObjectName(QStringLiteral("taxes"));
    box->addWidget(new ListTools(this, _taxes_tv, QStringLiteral("Tax register")));
    box->addWidget(_taxes_tv, 1);
    // A double click on a row edits it; the signal does not come for the empty part of the list.
    connect(_taxes_tv, &QTreeWidget::itemDoubleClicked, this,
            [this] { guarded(this, [this] { _dlg_edit_tax(); }); });
    // From the keyboard, Enter on the selected row does what a double click does.
    _taxes_tv->installEventFilter(this);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto button = [&](const char* name, const QString& text, const char* colour,
                      std::function<void()> command) {
        auto* b = app._flat(this, text, std::move(command), {.bg = colour, .points = 10});
        b->setObjectName(QLatin1String(name));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);  // one height for all three
        bar->addWidget(b);
    };
    button("add_tax", QStringLiteral("＋ Add tax"), GREEN, [this] { _dlg_add_tax(); });
    button("edit_tax", QStringLiteral("Edit selected"), TEAL, [this] { _dlg_edit_tax(); });
    button("remove_tax", QStringLiteral("Remove"), RED, [this] { _remove_tax(); });
    bar->addStretch(1);
    box->addLayout(bar);

    // The first fill comes last, once the list and every button exist.
    refresh();
}

// Clears the list and fills it again from the register. Inactive taxes stay listed, marked
// "(off)". Each row carries its tax's id, which edit and remove read back with ListView::id_of.
void TaxRegisterWindow::refresh() {
    _taxes_tv->clear();
    for (const auto& t : core::list_taxes()) {
        _taxes_tv->add_row({qs(t.name) + (t.active ? QString() : QStringLiteral("  (off)")),
                            rate_text(t.rate, t.basis), qs(t.basis), qs(t.authority)},
                           QVariant::fromValue<qlonglong>(t.id));
    }
}

void TaxRegisterWindow::changed() {
    refresh();
    // taxes_screen looks among the content area's children, so while another screen is showing,
    // only this list is redrawn.
    if (TaxesScreen* screen = taxes_screen(app_)) screen->_compute_taxes();
}

FormDialog* TaxRegisterWindow::_dlg_add_tax() {
    return tax_dialog(std::nullopt);
}

FormDialog* TaxRegisterWindow::_dlg_edit_tax() {
    QTreeWidgetItem* row = _taxes_tv->currentItem();
    // A row can stay current after its selection is cleared, so the row must be both current and
    // selected before anything is edited.
    if (!row || !row->isSelected()) return nullptr;
    return tax_dialog(ListView::id_of(row).toLongLong());
}

FormDialog* TaxRegisterWindow::tax_dialog(std::optional<std::int64_t> id) {
    // A new tax starts on the first entry of core::TAX_BASES with "URA" as its authority. For an
    // edit, the stored tax overwrites all of this.
    core::Tax tax;
    tax.basis = std::string(core::TAX_BASES.front());
    tax.authority = "URA";
    if (id) {
        bool found = false;
        // The tax is looked up by id in a fresh read of the register rather than taken from the
        // row, whose texts hold the formatted rate and the "(off)" mark.
        for (const auto& t : core::list_taxes())
            if (t.id == *id) {
                tax = t;
                found = true;
            }
        // A row whose tax is gone: the list catches up instead.
        if (!found) {
            refresh();
            return nullptr;
        }
    }
    QStringList bases;
    for (auto b : core::TAX_BASES) bases << QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    // A new tax offers 0. An edited tax with rate 0 gets an empty field; any other rate is shown
    // through real_text.
    const QString rate = !id             ? QStringLiteral("0")
                         : tax.rate == 0 ? QString()
                                         : qs(core::real_text(tax.rate));

    // The save callback may run after this window has gone, so it calls changed() only while the
    // QPointer still points at the window.
    QPointer<TaxRegisterWindow> self(this);
    // The form has no field for active. The value read here is passed back unchanged, so an edit
    // keeps a tax on or off as it was.
    const bool active = tax.active != 0;
    auto* dialog = new FormDialog(
        app_, id ? QStringLiteral("Edit tax") : QStringLiteral("New tax"),
        {Field::text(NAME, QStringLiteral("Tax name"), qs(tax.name)),
         Field::num(RATE, QStringLiteral("Rate (e.g. 0.18 for 18%, or amount if Fixed)"), rate),
         Field::combo(BASIS, QStringLiteral("Basis"), bases, qs(tax.basis)),
         Field::text(AUTHORITY, QStringLiteral("Authority"), qs(tax.authority))},
        [self, id, active](const FormValues& v) -> std::optional<QString> {
            // A blank name returns a message and nothing is saved. Otherwise the tax is updated by
            // id or added, and the register and taxes screen are redrawn.
            if (v.text(NAME).isEmpty()) return QStringLiteral("Enter a name.");
            if (id)
                core::update_tax(*id, v.str(NAME), v.num(RATE), v.str(BASIS), v.str(AUTHORITY), active);
            else
                core::add_tax(v.str(NAME), v.num(RATE), v.str(BASIS), v.str(AUTHORITY));
            if (self) self->changed();
            return std::nullopt;
        });
    // Over this window, so that it holds this window too while it is open.
    dialog->setParent(this, dialog->windowFlags());
    dialog->open();
    return dialog;
}

void TaxRegisterWindow::_remove_tax() {
    QTreeWidgetItem* row = _taxes_tv->currentItem();
    if (!row || !row->isSelected()) return;
    const qlonglong id = ListView::id_of(row).toLongLong();
    // The id is read before the question, so the tax removed is the one selected when Remove was
    // pressed.
    if (!app_.prompts().ask(QStringLiteral("Remove this tax?"))) return;
    core::delete_tax(id);
    changed();
}

bool TaxRegisterWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the list are handled here. Return and keypad Enter are consumed, so
    // neither the list nor the dialog acts on them as well. Every other event goes on to QDialog.
    if (watched == _taxes_tv && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded(this, [this] { _dlg_edit_tax(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace finance
