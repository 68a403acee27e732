/*
 * A date line edit: read() parses the trimmed text through core::read_date, tidy() rewrites the
 * text in the form read or shows the red refusal label, and take() hands callers the value or
 * throws. The label starts as a sibling of the entry and is placed by boxed() or by the caller.
 */
#include "finance/widgets/date_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/dates.h"
#include "core/error.h"
#include "finance/widgets/style.h"

namespace finance {

DateEntry::DateEntry(const QString& name, const QString& text, QWidget* parent)
    : QLineEdit(text, parent), name_(name) {
    setAccessibleName(name);
    note_ = label(QString(), 9, false, RED, parent);
    note_->setObjectName(QStringLiteral("date_refusal"));
    note_->setWordWrap(true);
    note_->hide();
    // Leaving the field (Tab, a click elsewhere, Enter) shows what was read; new text (typed, or written by
    // the calendar) clears a refusal until it is read again.
    connect(this, &QLineEdit::editingFinished, this, [this] { tidy(); });
    connect(this, &QLineEdit::textChanged, this, [this] { note_->hide(); });
}

std::optional<std::string> DateEntry::read() const {
    const QString typed = text().trimmed();
    // Empty text reads as an empty string, not a refusal, so an optional field passes both tidy()
    // and take().
    if (typed.isEmpty()) return std::string();
    return core::read_date(typed.toStdString());
}

bool DateEntry::tidy() {
    const auto date = read();
    if (!date) {
        note_->setText(refusal());
        note_->show();
        return false;
    }
    note_->hide();
    const QString shown = QString::fromStdString(*date);
    // Rewriting only when the text differs leaves text already in that form alone; the note was
    // hidden first, and the textChanged of a rewrite hides it again.
    if (text() != shown) setText(shown);
    return true;
}

std::string DateEntry::take() {
    if (!tidy()) throw core::Error(refusal().toStdString());
    // tidy() succeeded and wrote the text it read, so this second read yields a value.
    return *read();
}

QString DateEntry::refusal() const {
    return QStringLiteral("%1: enter a date such as 05/07/2026.").arg(name_);
}

QWidget* DateEntry::boxed(QWidget* beside) {
    // The holder takes the entry's current parent, which must be read here before setParent below
    // moves the entry into the holder.
    auto* holder = new QWidget(parentWidget());
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    setParent(holder);
    row->addWidget(this, 1);
    if (beside) {
        beside->setParent(holder);
        row->addWidget(beside);
    }
    column->addLayout(row);
    note_->setParent(holder);
    column->addWidget(note_);
    return holder;
}

}  // namespace finance
