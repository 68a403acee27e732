/*
 * Shows one journal entry in a dialog: its memo, date and source, its lines with debit, credit
 * and, where relevant, enterprise, and a line saying whether and why it was voided. Anyone but a
 * Viewer gets a Void button when the entry exists. It opens void_entry_dialog, whose completion
 * callback rereads the entry, hides the button and emits voided. void_entry_dialog and void_mark
 * are free functions.
 */
#include "finance/screens/journal_viewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/chart.h"
#include "core/corrections.h"
#include "core/enterprises.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/form_dialog.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

// Money text, or nothing for a side the line does not use.
QString amount_text(double amount) {
    // Zero shows blank, so each line shows a figure only on the side it uses.
    return amount == 0 ? QString() : QString::fromStdString(core::money(amount, false));
}

const QString REASON = QStringLiteral("reason");

// The enterprise of an income or expense line, "Whole farm" when untagged; nothing for a balance-sheet
// line, which never carries one.
QString enterprise_text(const core::JournalDetailLine& l) {
    // A tag always wins, so a tagged line shows its enterprise whatever its type.
    if (l.enterprise_id) return QString::fromStdString(l.enterprise);
    if (l.type == core::INCOME || l.type == core::EXPENSE) return QString::fromUtf8(core::WHOLE_FARM);
    return {};
}

}  // namespace

// Asks for a reason and voids the entry under the signed-in user. done runs only after void_entry
// returns and may be empty.
FormDialog* void_entry_dialog(App& app, std::int64_t journal_id, std::function<void()> done) {
    return app._form(QStringLiteral("Void this entry"), {Field::text(REASON, QStringLiteral("Reason"))},
                     [&app, journal_id, done](const FormValues& v) -> std::optional<QString> {
                         core::void_entry(journal_id, v.str(REASON), app.signed_in());
                         if (done) done();
                         return std::nullopt;
                     });
}

QString void_mark(const std::optional<std::string>& reason) {
    // "duplicate" gives "VOID: duplicate"; no reason gives "VOID".
    return reason ? QStringLiteral("VOID: ") + QString::fromStdString(*reason) : QStringLiteral("VOID");
}

JournalViewer::JournalViewer(App& app, std::int64_t journal_id)
    : QDialog(&app), app_(app), journal_id_(journal_id) {
    // Deleted when closed, which is why _void guards with a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("journal_viewer"));
    setWindowTitle(QStringLiteral("Journal entry"));
    dialog_frame(this);
    fill(this, WHITE);
    resize(520, 360);

    const core::JournalDetail detail = core::journal_detail(journal_id);
    // A missing entry reads as a default entry, so the title falls back to "Journal" and no Void
    // button is offered.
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
    void_line = shrinkable(label(QString(), 10, true, RED));
    void_line->setObjectName(QStringLiteral("void_mark"));
    void_line->setWordWrap(true);
    box->addWidget(void_line);

    // The enterprise column only in books that have enterprises (or where this entry still carries a tag
    // of a retired one); without, the window stays as it always was.
    const bool with_enterprises =
        core::have_enterprises() || std::any_of(detail.lines.begin(), detail.lines.end(),
                                                [](const auto& l) { return l.enterprise_id.has_value(); });
    if (with_enterprises) resize(640, 360);
    std::vector<Column> columns{{QStringLiteral("Account"), 260},
                                {QStringLiteral("Debit"), 110, Qt::AlignRight},
                                {QStringLiteral("Credit"), 110, Qt::AlignRight}};
    // Enterprise becomes the second column, matching the cell inserted at position 1 for each
    // line.
    if (with_enterprises) columns.insert(columns.begin() + 1, {QStringLiteral("Enterprise"), 120});
    lines = new ListView(this, columns, 8);
    lines->setObjectName(QStringLiteral("lines"));
    lines->setSelectionMode(QAbstractItemView::NoSelection);
    for (const auto& l : detail.lines) {
        QStringList cells{QString::fromStdString(l.code + " " + l.name), amount_text(l.debit),
                          amount_text(l.credit)};
        if (with_enterprises) cells.insert(1, enterprise_text(l));
        // Each row carries its journal line's id as data.
        lines->add_row(cells, QVariant::fromValue<qlonglong>(l.id));
    }
    box->addWidget(lines, 1);

    // A Viewer corrects nothing: the button is not there at all.
    if (detail.entry && app.user_role != QLatin1String("Viewer")) {
        // The button needs the entry to exist as well as a role other than Viewer.
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        void_button_ = app._flat(this, QStringLiteral("Void…"), [this] { _void(); }, {.bg = RED});
        void_button_->setObjectName(QStringLiteral("void"));
        row->addWidget(void_button_);
        box->addLayout(row);
    }
    // Sets the mark and the button from the books as the window opens.
    show_void_state();
}

FormDialog* JournalViewer::_void() {
    // Nothing opens without a button, or once the entry is void and the button is hidden.
    if (!void_button_ || void_button_->isHidden()) return nullptr;
    // The viewer may be closed while the reason is asked for.
    QPointer<JournalViewer> self(this);
    // The QPointer turns null if the viewer was deleted while the reason was asked for, and the
    // callback then does nothing.
    return void_entry_dialog(app_, journal_id_, [self] {
        if (!self) return;
        self->show_void_state();
        emit self->voided();
    });
}

void JournalViewer::show_void_state() {
    // Rereads the entry from the books rather than keeping local state, so it reflects the void
    // just made.
    const auto entry = core::journal_detail(journal_id_).entry;
    const bool is_void = entry && entry->voided;
    if (is_void) {
        QString text = void_mark(entry->void_reason);
        if (entry->voided_by)
            text += QStringLiteral(" (%1, %2)").arg(QString::fromStdString(*entry->voided_by),
                                                     QString::fromStdString(entry->voided_at.value_or("")));
        void_line->setText(text);
    }
    // The mark shows only for a void entry, and the button only for one that is not.
    void_line->setVisible(is_void);
    if (void_button_) void_button_->setVisible(!is_void);
}

}  // namespace finance
