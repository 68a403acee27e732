#pragma once
// The "Enterprise" choice of the entry dialogs, documents, stock and staff: "Whole farm" first, then the
// active enterprises by name. Books without enterprises get no choice at all, so their dialogs stay as
// they always were.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/enterprises.h"
#include "finance/widgets/form_dialog.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace finance {

inline const QString ENTERPRISE_KEY = QStringLiteral("enterprise");

// "Whole farm", then the active enterprises' names.
QStringList enterprise_names();
// The enterprise a chosen name stands for; none for "Whole farm" or a name no active enterprise has.
std::optional<std::int64_t> enterprise_named(const QString& name);
// Appends the "Enterprise" drop-down to a form's fields when the books have enterprises, starting at
// `current` (none: "Whole farm"); a retired current enterprise is offered too, so editing keeps it.
void add_enterprise_field(std::vector<Field>& fields, std::optional<std::int64_t> current = std::nullopt);
// What a form's "Enterprise" drop-down holds; none when it has none or "Whole farm" is chosen.
std::optional<std::int64_t> chosen_enterprise(const FormValues& v);
// What an edit form's drop-down changes the item's enterprise to: absent when the form has none or the
// item's own (`current`) is still chosen, else the one chosen (none: "Whole farm").
std::optional<std::optional<std::int64_t>> changed_enterprise(const FormValues& v,
                                                              std::optional<std::int64_t> current);
// A drop-down of its own (a document line's, say), starting at `current` (none: "Whole farm").
QComboBox* enterprise_box(QWidget* parent, std::optional<std::int64_t> current = std::nullopt);
// What such a drop-down holds.
std::optional<std::int64_t> enterprise_in(const QComboBox* box);

// A staff member's shares: a percent entry per active enterprise, all empty for the whole farm. It goes
// into a form as a block field.
class EnterpriseShares : public QWidget {
    Q_OBJECT
  public:
    explicit EnterpriseShares(const std::vector<core::EnterpriseShare>& current);
    // The entry of an enterprise's share, by the enterprise's name; null when there is none.
    QLineEdit* entry(const QString& enterprise) const;
    // The shares typed, those left empty or at 0 left out; text that is not a number goes as
    // not-a-number, so the engine refuses it.
    std::vector<core::EnterpriseShare> shares() const;

  private:
    std::vector<std::pair<std::int64_t, QLineEdit*>> entries_;
};

}  // namespace finance
