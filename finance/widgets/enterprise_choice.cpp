/*
 * Builds the enterprise choices from core::enterprises() in two shapes: a form Field whose chosen
 * name is read back by chosen_enterprise() and changed_enterprise() from FormValues::texts_ under
 * ENTERPRISE_KEY, and a standalone QComboBox whose item data carries each id. Names are what tie
 * the form field to ids; the combo box holds ids directly. EnterpriseShares keeps one line edit
 * per active enterprise, paired with its id.
 */
#include "finance/widgets/enterprise_choice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <limits>

#include "core/numbers.h"

#include "core/enterprises.h"

namespace finance {

QStringList enterprise_names() {
    // "Whole farm" comes first and maps to no id, so enterprise_named() returns none for it.
    QStringList names{QString::fromUtf8(core::WHOLE_FARM)};
    for (const auto& e : core::enterprises()) names << QString::fromStdString(e.name);
    return names;
}

std::optional<std::int64_t> enterprise_named(const QString& name) {
    // The first enterprise with that name wins; retired ones are not searched, so a retired name
    // yields none.
    const std::string wanted = name.toStdString();
    for (const auto& e : core::enterprises())
        if (e.name == wanted) return e.id;
    return std::nullopt;
}

namespace {

// The name of any enterprise, retired or not; empty for none or one the books do not have.
QString name_of(std::optional<std::int64_t> id) {
    // Passing false takes retired enterprises too, unlike the lists offered for choosing.
    if (id)
        for (const auto& e : core::enterprises(false))
            if (e.id == *id) return QString::fromStdString(e.name);
    return {};
}

}  // namespace

void add_enterprise_field(std::vector<Field>& fields, std::optional<std::int64_t> current) {
    // Without enterprises no field is added, and chosen_enterprise() then finds no key and returns
    // none.
    if (!core::have_enterprises()) return;
    QStringList names = enterprise_names();
    const QString own = name_of(current);
    // A retired current enterprise is appended last so the form can start on it.
    if (!own.isEmpty() && !names.contains(own)) names << own;
    fields.push_back(Field::combo(ENTERPRISE_KEY, QStringLiteral("Enterprise"), names, own));
}

std::optional<std::int64_t> chosen_enterprise(const FormValues& v) {
    auto it = v.texts_.find(ENTERPRISE_KEY);
    // A missing key and an unknown name both give none, the same as "Whole farm".
    return it == v.texts_.end() ? std::nullopt : enterprise_named(it->second);
}

std::optional<std::optional<std::int64_t>> changed_enterprise(const FormValues& v,
                                                              std::optional<std::int64_t> current) {
    auto it = v.texts_.find(ENTERPRISE_KEY);
    if (it == v.texts_.end()) return std::nullopt;
    const QString own = name_of(current);
    // An empty outer value means leave as is; an outer value holding none means move to Whole
    // farm. With current 7 named "Dairy": "Dairy" still chosen gives no change, "Whole farm" gives
    // {none}. A retired current that stays chosen is caught here, before enterprise_named() would
    // read its name as none.
    if (!own.isEmpty() && it->second == own) return std::nullopt;
    return chosen_enterprise(v);
}

QComboBox* enterprise_box(QWidget* parent, std::optional<std::int64_t> current) {
    auto* box = new QComboBox(parent);
    box->setObjectName(ENTERPRISE_KEY);
    box->setAccessibleName(QStringLiteral("Enterprise"));
    // The Whole farm item's empty QVariant reads as none in enterprise_in(); a current id not
    // among the active enterprises leaves this first item selected.
    box->addItem(QString::fromUtf8(core::WHOLE_FARM), QVariant());
    for (const auto& e : core::enterprises()) {
        box->addItem(QString::fromStdString(e.name), QVariant::fromValue<qlonglong>(e.id));
        if (current && *current == e.id) box->setCurrentIndex(box->count() - 1);
    }
    return box;
}

std::optional<std::int64_t> enterprise_in(const QComboBox* box) {
    const QVariant id = box ? box->currentData() : QVariant();
    // A null box reads as none too.
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

EnterpriseShares::EnterpriseShares(const std::vector<core::EnterpriseShare>& current) {
    setObjectName(QStringLiteral("enterprise_shares"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    for (const auto& e : core::enterprises()) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("share"));
        edit->setAccessibleName(QString::fromStdString(e.name));
        edit->setPlaceholderText(QStringLiteral("%"));
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(80);
        for (const auto& s : current)
            if (s.enterprise_id == e.id) edit->setText(QString::fromStdString(core::fmt_g(s.share)));
        form->addRow(QStringLiteral("%1 (%)").arg(QString::fromStdString(e.name)), edit);
        // entries_ pairs each id with its edit, in the order core::enterprises() gives them.
        entries_.emplace_back(e.id, edit);
    }
}

QLineEdit* EnterpriseShares::entry(const QString& enterprise) const {
    // Looks up by accessible name, which holds the enterprise's name; the first match wins.
    for (const auto& [id, edit] : entries_)
        if (edit->accessibleName() == enterprise) return edit;
    return nullptr;
}

std::vector<core::EnterpriseShare> EnterpriseShares::shares() const {
    std::vector<core::EnterpriseShare> out;
    for (const auto& [id, edit] : entries_) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty()) continue;
        const double share =
            core::parse_amount(text.toStdString()).value_or(std::numeric_limits<double>::quiet_NaN());
        // Text that does not parse becomes NaN, which is not equal to 0 and so is kept; an entry
        // of exactly 0 is dropped like an empty one.
        if (share == 0) continue;
        out.push_back({id, share});
    }
    return out;
}

}  // namespace finance
