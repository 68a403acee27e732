/*
 * Collects the business details in a dialog. The six setup entries are line edits kept in entries_
 * by setting key; the financial-year start is a DateEntry with a calendar button. A stock-value
 * check box sits below them. start(), reached from the button or Enter, checks name, currency and
 * date in that order, stores every entry and the stock choice in one transaction and opens the
 * dashboard. Rejecting the dialog also opens the dashboard but stores nothing.
 */
#include "finance/screens/first_run.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "core/db.h"
#include "core/ledger.h"
#include "core/stock.h"
#include "finance/app.h"
#include "finance/widgets/date_entry.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

struct SetupField {
    const char* key;
    const char* label;
};

// Sets the order of the form rows and of the stored settings; each key is the setting name, the
// entry's object name and its key in entries_.
const SetupField FIELDS[] = {
    {"company_name", "Business name *"}, {"currency", "Currency"}, {"fy_start", "Financial year starts"},
    {"tin", "TIN (optional)"},           {"phone", "Phone"},       {"address", "Address"},
};

}  // namespace

FirstRunSetup::FirstRunSetup(App& app) : QDialog(&app), app_(app) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("first_run"));
    setWindowTitle(QStringLiteral("Welcome — set up your business"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(500, 560);
    setMinimumSize(460, 500);
    // Centred across the main window and 50 pixels below its top.
    move(app.x() + std::max(0, (app.width() - 500) / 2), app.y() + 50);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto* title = label(QStringLiteral("Welcome to Tavelo Finance Manager"), 15, true, INK);
    title->setContentsMargins(18, 16, 18, 2);
    box->addWidget(title);
    auto* sub = label(QStringLiteral("A few details to set up your accounts."), 10, false, MUT);
    sub->setContentsMargins(18, 0, 18, 0);
    box->addWidget(sub);

    auto* form = new QFormLayout;
    form->setContentsMargins(18, 10, 18, 10);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only the currency and the financial-year start are prefilled; the other entries start empty.
    const std::map<QString, QString> initial{
        {QStringLiteral("currency"), QStringLiteral("UGX")},
        {QStringLiteral("fy_start"), QString::fromStdString(core::fy_start())},
    };
    for (const auto& f : FIELDS) {
        QString key = QString::fromLatin1(f.key);
        const bool is_date = key == QLatin1String("fy_start");
        // A DateEntry stands in for a QLineEdit because entries_ holds line edits, and start()
        // casts the fy_start entry back.
        auto* e = is_date ? new DateEntry(QString::fromUtf8(f.label), QString(), this) : new QLineEdit(this);
        e->setObjectName(key);
        e->setFont(ui_font(12));
        chars_wide(e, 28);
        if (auto it = initial.find(key); it != initial.end()) e->setText(it->second);
        entries_[key] = e;
        QWidget* input = e;
        if (key == QLatin1String("fy_start")) {
            // A date field as in every dialog: the calendar button beside it.
            auto* cal = app._cal_btn(this, e);
            cal->setObjectName(QStringLiteral("fy_start_cal"));
            // The boxed date field with its button goes into the form in place of the bare entry.
            input = static_cast<DateEntry*>(e)->boxed(cal);
        }
        form->addRow(label(QString::fromUtf8(f.label), 11, false, INK), input);
    }
    // Off unless chosen: a business that keeps stock in quantities only posts nothing for it.
    stock_kept_ = new QCheckBox(QStringLiteral("Keep stock value in the books"), this);
    stock_kept_->setObjectName(QStringLiteral("stock_in_books"));
    stock_kept_->setFont(ui_font(11));
    form->addRow(QString(), stock_kept_);
    box->addLayout(form);
    box->addStretch(1);

    error_ = label(QString(), 10, false, RED);
    error_->setObjectName(QStringLiteral("setup_error"));
    error_->setContentsMargins(18, 0, 18, 0);
    box->addWidget(error_);

    auto* bar = new QWidget(this);
    auto* bar_box = new QVBoxLayout(bar);
    bar_box->setContentsMargins(18, 6, 18, 14);
    auto* go = app._flat(bar, QStringLiteral("✔  Start using Tavelo"), [this] { start(); }, {.bg = GREEN});
    go->setObjectName(QStringLiteral("start"));
    bar_box->addWidget(go, 0, Qt::AlignHCenter);
    box->addWidget(bar);

    entries_.at(QStringLiteral("company_name"))->setFocus();
    // Leaving the setup without storing it still leaves a screen to work from; it is offered again at the
    // next sign-in.
    connect(this, &QDialog::rejected, &app, [&app] { guarded(&app, [&app] { app.show_dashboard(); }); });
}

// Each failed check writes its message to the error line and returns with the dialog still open,
// so only the first failing check shows.
void FirstRunSetup::start() {
    if (entries_.at(QStringLiteral("company_name"))->text().trimmed().isEmpty()) {
        error_->setText(QStringLiteral("Please enter a business name."));
        return;
    }
    // The figures of every screen carry the currency code, so it cannot be left out.
    if (entries_.at(QStringLiteral("currency"))->text().trimmed().isEmpty()) {
        error_->setText(QStringLiteral("Please enter a currency."));
        return;
    }
    // Read as YYYY-MM-DD and shown so, or refused beside the field; it cannot be left empty.
    auto* fy = static_cast<DateEntry*>(entries_.at(QStringLiteral("fy_start")));
    // A date that does not read fails tidy; an empty field is refused separately, with the same
    // refusal text.
    if (!fy->tidy() || fy->text().isEmpty()) {
        error_->setText(fy->refusal());
        return;
    }
    try {
        // All or none: a half-stored setup would not be offered again.
        core::tx([this] {
            for (const auto& f : FIELDS)
                core::set_setting(f.key, entries_.at(QString::fromLatin1(f.key))->text().trimmed().toStdString());
            // An unchecked box writes nothing about stock value.
            if (stock_kept_->isChecked()) core::set_stock_value_kept(true, app_.signed_in());
        });
    } catch (const std::exception& e) {
        // A failure leaves its message in the error line and keeps the dialog open for another
        // try.
        error_->setText(QString::fromUtf8(e.what()));
        return;
    }
    // App is held locally because accept() closes the dialog, which WA_DeleteOnClose lets Qt
    // delete.
    App& app = app_;
    accept();
    guarded(&app, [&app] { app.show_dashboard(); });
}

void FirstRunSetup::keyPressEvent(QKeyEvent* event) {
    // Return and keypad Enter both submit through start() instead of reaching the base handler.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        start();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape closes, storing nothing
}

}  // namespace finance
