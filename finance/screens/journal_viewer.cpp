#include "finance/screens/journal_viewer.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/ledger.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

// Money text, or nothing for a side the line does not use.
QString amount_text(double amount) {
    return amount == 0 ? QString() : QString::fromStdString(core::money(amount, false));
}

}  // namespace

JournalViewer::JournalViewer(App& app, std::int64_t journal_id) : QDialog(&app) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("journal_viewer"));
    setWindowTitle(QStringLiteral("Journal entry"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(520, 360);

    const core::JournalDetail detail = core::journal_detail(journal_id);
    const core::JournalEntry entry = detail.entry.value_or(core::JournalEntry{});
    const std::string memo = entry.memo.value_or("");

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 14, 16, 14);
    box->setSpacing(6);
    auto* title = shrinkable(label(memo.empty() ? QStringLiteral("Journal") : QString::fromStdString(memo), 14, true, INK));
    title->setObjectName(QStringLiteral("memo"));
    box->addWidget(title);
    auto* when = label(QString::fromStdString(entry.entry_date + " · " + entry.source), 10, false, MUT);
    when->setObjectName(QStringLiteral("date_source"));
    box->addWidget(when);

    lines = new ListView(this,
                         {{QStringLiteral("Account"), 260},
                          {QStringLiteral("Debit"), 110, Qt::AlignRight},
                          {QStringLiteral("Credit"), 110, Qt::AlignRight}},
                         8);
    lines->setObjectName(QStringLiteral("lines"));
    lines->setSelectionMode(QAbstractItemView::NoSelection);
    for (const auto& l : detail.lines)
        lines->add_row({QString::fromStdString(l.code + " " + l.name), amount_text(l.debit), amount_text(l.credit)},
                       QVariant::fromValue<qlonglong>(l.id));
    box->addWidget(lines, 1);
}

}  // namespace finance
