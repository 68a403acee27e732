/*
 * Builds a modal entry dialog from a list of Field descriptions. Each field kind gets its own
 * input widget, recorded by key in inputs_, and drop-downs also record the id behind each position
 * in ids_. values() walks the same fields again to read those widgets into FormValues. save()
 * checks the date fields, passes the values to the save rule, and then either shows the rule's
 * error or accepts the dialog and refreshes the app's current screen. Enter walks the fields
 * through focused_field and next_field, and the event filter opens the date picker from a date
 * entry.
 */
#include "finance/widgets/form_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <exception>

#include "core/clock.h"
#include "core/documents.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/date_picker.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/style.h"

namespace finance {

Field Field::text(QString key, QString label, QString default_text) {
    Field f;
    f.key = std::move(key);
    f.label = std::move(label);
    f.default_text = std::move(default_text);
    return f;
}

Field Field::secret(QString key, QString label) {
    // Built on text() like every other factory, which sets only key, label and default text; each
    // factory then changes the kind and its own member.
    Field f = text(std::move(key), std::move(label));
    f.masked = true;
    return f;
}

Field Field::num(QString key, QString label, QString default_text) {
    Field f = text(std::move(key), std::move(label), std::move(default_text));
    f.kind = Kind::Num;
    return f;
}

Field Field::date(QString key, QString label, QString default_text) {
    Field f = text(std::move(key), std::move(label), std::move(default_text));
    f.kind = Kind::Date;
    return f;
}

Field Field::account(QString key, QString label, AccChoices choices) {
    Field f = text(std::move(key), std::move(label));
    f.kind = Kind::Account;
    f.accounts = std::move(choices);
    return f;
}

Field Field::contact(QString key, QString label) {
    Field f = text(std::move(key), std::move(label));
    f.kind = Kind::Contact;
    return f;
}

Field Field::combo(QString key, QString label, QStringList values, QString current) {
    Field f = text(std::move(key), std::move(label), std::move(current));
    f.kind = Kind::Combo;
    f.values = std::move(values);
    return f;
}

Field Field::check(QString key, QString label, bool checked) {
    // The tick state travels as the default text "1" or "0", which make_input reads back when it
    // builds the check box.
    Field f = text(std::move(key), std::move(label), checked ? QStringLiteral("1") : QStringLiteral("0"));
    f.kind = Kind::Check;
    return f;
}

Field Field::block(QString key, QString label, QWidget* widget) {
    Field f = text(std::move(key), std::move(label));
    f.kind = Kind::Block;
    f.widget = widget;
    return f;
}

FormDialog::FormDialog(App& app, const QString& title, std::vector<Field> fields, SaveRule rule)
    : QDialog(&app), app_(app), fields_(std::move(fields)), rule_(std::move(rule)) {
    // The dialog deletes itself once closed; save() keeps its own reference to the app for that
    // reason.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setObjectName(QStringLiteral("form"));
    dialog_frame(this);
    fill(this, WHITE);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 14, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);

    auto* heading = label(title, 15, true, INK);
    grid->addWidget(heading, 0, 0, 1, 2);
    grid->setRowMinimumHeight(0, heading->sizeHint().height() + 4);

    // Row 0 holds the heading, so fields start at row 1; the error line and then the button row
    // follow them.
    int row = 1;
    for (const auto& f : fields_) {
        auto* name = label(f.label, 11, false, INK);
        QWidget* in = make_input(f);
        // The buddy is the recorded input, not the returned widget: for a date field make_input
        // returns a box around the entry and its calendar button, and the label must point at the
        // entry.
        name->setBuddy(inputs_[f.key]);
        grid->addWidget(name, row, 0,
                        Qt::AlignLeft | (f.kind == Field::Kind::Block ? Qt::AlignTop : Qt::AlignVCenter));
        grid->addWidget(in, row, 1);
        ++row;
    }

    error_ = label(QString(), 10, false, RED);
    error_->setObjectName(QStringLiteral("form_error"));
    error_->setWordWrap(true);
    grid->addWidget(error_, row++, 0, 1, 2);

    auto* cancel_btn = new FlatButton(this, tr("Cancel"), [this] { cancel(); }, {.bg = MUT});
    cancel_btn->setObjectName(QStringLiteral("cancel"));
    auto* save_btn = new FlatButton(this, tr("Save"), [this] { save(); }, {.bg = GREEN});
    save_btn->setObjectName(QStringLiteral("save"));
    grid->addWidget(cancel_btn, row, 0, Qt::AlignLeft);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    actions_->addStretch(1);
    actions_->addWidget(save_btn);
    grid->addLayout(actions_, row, 1);

    // The first field's input takes the focus; with no fields nothing is focused.
    if (!fields_.empty()) inputs_[fields_.front().key]->setFocus();
}

QWidget* FormDialog::make_input(const Field& f) {
    using Kind = Field::Kind;
    if (f.kind == Kind::Block) {
        f.widget->setParent(this);
        inputs_[f.key] = f.widget;
        return f.widget;
    }
    if (f.kind == Kind::Account || f.kind == Kind::Contact || f.kind == Kind::Combo) {
        auto* box = new QComboBox(this);
        box->setEditable(false);
        box->setObjectName(f.key);
        // The type of the text entries beside it, in the box and in its open list.
        box->setFont(ui_font(12));
        box->view()->setFont(ui_font(12));
        // Created for every drop-down kind, Combo included, which leaves it empty; positions in
        // the box line up with positions in this list.
        auto& ids = ids_[f.key];
        if (f.kind == Kind::Account) {
            box->addItems(f.accounts.labels);
            for (const auto& a : f.accounts.rows) ids.push_back(a.id);
            box->setMinimumContentsLength(32);
            // With no accounts the box starts with nothing chosen, which values() reads as no id.
            box->setCurrentIndex(f.accounts.labels.isEmpty() ? -1 : 0);
        } else if (f.kind == Kind::Contact) {
            box->addItem(QStringLiteral("(none)"));
            // The "(none)" entry gets a placeholder id so that contact positions still match ids;
            // values() treats position 0 as no contact.
            ids.push_back(0);
            for (const auto& c : core::contacts()) {
                box->addItem(QString::fromStdString(c.name));
                ids.push_back(c.id);
            }
            box->setCurrentIndex(0);
        } else {
            box->addItems(f.values);
            qsizetype at = f.values.indexOf(f.default_text);
            // Example: values Cash and Card with default Card start at 1; a default not in the
            // list starts at 0; an empty list starts at -1.
            box->setCurrentIndex(f.values.isEmpty() ? -1 : static_cast<int>(at < 0 ? 0 : at));
        }
        inputs_[f.key] = box;
        return box;
    }

    if (f.kind == Kind::Check) {
        auto* tick = new QCheckBox(this);
        tick->setObjectName(f.key);
        tick->setChecked(f.default_text == QLatin1String("1"));
        inputs_[f.key] = tick;
        return tick;
    }

    if (f.kind == Kind::Date) {
        auto* edit = new DateEntry(f.label, f.default_text.isEmpty() ? QString::fromStdString(core::today())
                                                                     : f.default_text,
                                   this);
        edit->setObjectName(f.key);
        edit->setFont(ui_font(12));
        chars_wide(edit, 27);
        // The entry is recorded, not the boxed widget returned below: values(), save() and the
        // Enter walk all read the entry.
        inputs_[f.key] = edit;
        // A click into the entry opens the picker as the button does; tabbing into it does not.
        edit->installEventFilter(this);
        auto* cal = new FlatButton(this, QStringLiteral("📅"), [this, edit] { app_._date_picker(edit); },
                                   {.points = 11, .pad_x = 8, .pad_y = 2});
        cal->setObjectName(f.key + QStringLiteral("_cal"));
        cal->setAccessibleName(QStringLiteral("Pick a date"));
        cal->setFocusPolicy(Qt::NoFocus);  // F4 or Alt+Down in the entry opens it
        return edit->boxed(cal);
    }

    auto* edit = new QLineEdit(this);
    edit->setObjectName(f.key);
    edit->setFont(ui_font(12));
    if (f.masked) edit->setEchoMode(QLineEdit::Password);
    inputs_[f.key] = edit;
    chars_wide(edit, 34);
    edit->setText(f.default_text);
    return edit;
}

QWidget* FormDialog::input(const QString& key) const {
    auto it = inputs_.find(key);
    return it == inputs_.end() ? nullptr : it->second;
}

FormValues FormDialog::values() const {
    using Kind = Field::Kind;
    FormValues v;
    for (const auto& f : fields_) {
        // Looked up before the Block check, so every field key must have an input; make_input
        // records one for each kind.
        QWidget* in = inputs_.at(f.key);
        if (f.kind == Kind::Block) continue;
        if (f.kind == Kind::Account || f.kind == Kind::Contact) {
            auto* box = static_cast<QComboBox*>(in);
            const auto& ids = ids_.at(f.key);
            int at = box->currentIndex();
            std::optional<std::int64_t> id;
            // Position 0 of a contact list is "(none)".
            bool none = at < 0 || at >= static_cast<int>(ids.size()) || (f.kind == Kind::Contact && at == 0);
            // A position past the ids list, or -1 for an empty box, also gives no id.
            if (!none) id = ids[static_cast<size_t>(at)];
            v.ids_[f.key] = id;
        } else if (f.kind == Kind::Combo) {
            v.texts_[f.key] = static_cast<QComboBox*>(in)->currentText().trimmed();
        } else if (f.kind == Kind::Check) {
            v.texts_[f.key] = static_cast<QCheckBox*>(in)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        } else {
            QString text = static_cast<QLineEdit*>(in)->text();
            if (f.kind == Kind::Num)
                v.nums_[f.key] = core::parse_amount(text.toStdString()).value_or(0.0);
            else if (f.kind == Kind::Date)  // as YYYY-MM-DD; save() refuses what is not a date first
                v.texts_[f.key] = QString::fromStdString(
                    static_cast<DateEntry*>(in)->read().value_or(text.trimmed().toStdString()));
            else
                v.texts_[f.key] = f.masked ? text : text.trimmed();
        }
    }
    return v;
}

void FormDialog::save() {
    // A date that cannot be read is refused beside its field, and nothing is stored with it.
    for (const auto& f : fields_) {
        if (f.kind != Field::Kind::Date) continue;
        // Every date must pass tidy() before the rule runs, so the rule never gets a date that
        // could not be read; the first failing field takes the focus.
        auto* date = static_cast<DateEntry*>(inputs_.at(f.key));
        if (!date->tidy()) {
            error_->setText(date->refusal());
            date->setFocus();
            return;
        }
    }
    std::optional<QString> failure;
    try {
        // A returned error and a thrown exception both stay in the dialog with the inputs
        // untouched, so the user can correct them and save again.
        failure = rule_(values());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        error_->setText(*failure);
        return;
    }
    // Copied before accept() because the dialog deletes itself once closed; the refresh lambda
    // captures the app, not this.
    App& app = app_;
    accept();  // closes and, later, deletes the dialog
    guarded(&app, [&app] {
        // Only the transactions and dashboard screens are refreshed; on any other screen nothing
        // is redrawn.
        if (app._cur == QStringLiteral("transactions"))
            app._refresh_txns();
        else if (app._cur == QStringLiteral("dashboard"))
            app.show_dashboard();
    });
}

void FormDialog::cancel() {
    reject();
}

FlatButton* FormDialog::add_action(const QString& name, const QString& text, std::function<void()> command) {
    auto* button = new FlatButton(this, text, std::move(command), {.bg = TEAL});
    button->setObjectName(name);
    // Inserted just before Save, which is always the layout's last item: [stretch, Save] becomes
    // [stretch, new, Save], and a second action goes between the first one and Save.
    actions_->insertWidget(actions_->count() - 1, button);
    return button;
}

void FormDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Ctrl+Enter saves from anywhere; Enter walks on to the next field and saves on the last one,
            // so an Enter after the amount no longer posts a half-filled entry.
            if (event->modifiers() & Qt::ControlModifier) {
                save();
            } else if (QWidget* next = next_field()) {
                next->setFocus(Qt::TabFocusReason);
            } else if (on_last_field()) {
                save();
            }
            return;
        case Qt::Key_Escape:
            cancel();
            return;
        default:
            // Other keys, Tab included, keep QDialog's handling.
            QDialog::keyPressEvent(event);
    }
}

int FormDialog::focused_field() const {
    QWidget* focus = focusWidget();
    for (size_t i = 0; i < fields_.size(); ++i)
        if (inputs_.at(fields_[i].key) == focus) return static_cast<int>(i);
    return -1;
}

QWidget* FormDialog::next_field() const {
    const int at = focused_field();
    if (at < 0) return nullptr;
    for (size_t i = static_cast<size_t>(at) + 1; i < fields_.size(); ++i) {
        QWidget* in = inputs_.at(fields_[i].key);
        // Disabled or hidden inputs are passed over, so the last field that takes input counts as
        // the last field.
        if (in->isEnabled() && in->isVisible()) return in;
    }
    return nullptr;
}

bool FormDialog::on_last_field() const {
    return focused_field() >= 0 && !next_field();
}

bool FormDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // A click opens the picker, but the press still goes on to the entry.
    if (edit && event->type() == QEvent::MouseButtonPress) guarded(this, [&] { app_._date_picker(edit); });
    // The calendar's keys, as a drop-down opens its list: F4 or Alt+Down.
    if (edit && event->type() == QEvent::KeyPress && opens_picker(static_cast<QKeyEvent*>(event))) {
        guarded(this, [&] { app_._date_picker(edit); });
        // Consumed, so the entry never sees the key.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace finance
