/*
 * Shows what a statement import did and turns the rows it left over into entries. The constructor
 * asks core once for each distinct description for a proposed kind, category and contact. It keeps
 * a proposal only if the proposal fits the row's direction and does not name the statement's own
 * account, and it holds each row's choices in rows_. The table reads rows_ lazily by position: the
 * drop-downs write to every selected row and then repaint, and showing_ stops their own change
 * signals from writing back while they are being filled. Posting sends the selected rows to core,
 * erases them from rows_, checks the closing balance again and redraws the counts, balance, rows
 * and choices.
 */
#include "finance/screens/statement_rows_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "core/documents.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/accounts.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"
#include "finance/widgets/table_view.h"

namespace finance {
namespace {

// Kinds are compared as text everywhere: combo text, Pending::kind and proposals. A proposed kind
// spelled any other way fails fits and is dropped.
const QString MONEY_IN = QStringLiteral("Money in"), MONEY_OUT = QStringLiteral("Money out"),
              TRANSFER = QStringLiteral("Transfer");
// The bad-rows list is built for this many rows and then capped at its size hint.
constexpr int BAD_ROWS_SHOWN = 3;

QString money_text(double amount) {
    return QString::fromStdString(core::money(amount, false));
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The kind a row is when nothing else is known: by the direction of its money.
QString kind_of(const core::BankRow& row) {
    // A row whose movement is exactly zero counts as money in.
    return core::bank_row_movement(row) >= 0 ? MONEY_IN : MONEY_OUT;
}

// Whether a kind can be the row's: money in must come in, money out go out; a transfer goes either way.
bool fits(const QString& kind, const core::BankRow& row) {
    return kind == TRANSFER || kind == kind_of(row);
}

// What the entry of a row adds up to: the larger of what the category gets and what the account moves.
double entry_total(const core::BankRow& row) {
    // For example, an amount of -100.00 with a movement of -102.50 adds 102.50 to the total the
    // user confirms.
    return std::max(std::abs(row.amount), std::abs(core::bank_row_movement(row)));
}

}  // namespace

QString import_counts(const core::ImportedStatement& result, int bad, int posted) {
    QStringList out{QStringLiteral("Rows read: %1").arg(result.rows),
                    QStringLiteral("Matched and reconciled: %1").arg(result.matched),
                    QStringLiteral("Skipped as imported before: %1").arg(result.duplicates),
                    QStringLiteral("Left over: %1").arg(static_cast<qsizetype>(result.unmatched.size()) - posted)};
    if (posted > 0) out << QStringLiteral("Posted: %1").arg(posted);
    if (bad > 0) out << QStringLiteral("Could not be read: %1").arg(bad);
    return out.join(QStringLiteral("   ·   "));
}

QString balance_text(const core::BalanceCheck& check) {
    if (check.reconciled) return QStringLiteral("Reconciled");
    // The difference is statement minus books, so a statement closing at 1000 against books at 950
    // shows a difference of 50, as money_text formats it.
    return QStringLiteral("Difference %1: the statement closes at %2 on %3, the reconciled lines come to %4.")
        .arg(money_text(check.statement - check.books), money_text(check.statement), qs(check.date),
             money_text(check.books));
}

StatementRowsDialog::StatementRowsDialog(App& app, QWidget* parent, std::int64_t account_id,
                                         core::ImportedStatement result, std::vector<core::BadRow> bad)
    : QDialog(parent), app_(app), account_id_(account_id), result_(std::move(result)), bad_(std::move(bad)) {
    // The dialog deletes itself when closed, so an owner must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("statement_rows"));
    setWindowTitle(QStringLiteral("Statement import"));
    dialog_frame(this);
    fill(this, WHITE);
    // Wide enough for the nine columns, but never wider than the screen it opens on.
    QSize size(1080, 600);
    // With 1024x600 available the bound is 984x540, so the dialog opens at 984x540; on any screen
    // with at least 1120x660 available it stays 1080x600.
    if (QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size() - QSize(40, 60));
    resize(size);

    // The choices proposed, asked once for each description however many rows share it.
    std::map<std::string, std::optional<core::RowProposal>> proposals;
    // emplace leaves a description that is already present untouched, so repeated descriptions
    // collapse into one question, kept in the map's sorted order.
    for (const auto& row : result_.unmatched) proposals.emplace(row.description, std::nullopt);
    std::vector<std::string> descriptions;
    descriptions.reserve(proposals.size());
    for (const auto& [description, none] : proposals) descriptions.push_back(description);
    // The answers are read back by position, one for each description in that sorted order.
    std::vector<std::optional<core::RowProposal>> found = core::propose_row_entries(descriptions);
    for (size_t i = 0; i < descriptions.size(); ++i) proposals[descriptions[i]] = std::move(found[i]);

    rows_.reserve(result_.unmatched.size());
    for (const auto& row : result_.unmatched) {
        // Every row starts as its direction's kind, with no category (0) and no contact.
        Pending p{row, kind_of(row), 0, std::nullopt};
        // A proposal against the row's direction, or a transfer to the statement's own account, is none.
        if (const auto& proposal = proposals[row.description];
            proposal && fits(qs(proposal->kind), row) && proposal->account_id != account_id_) {
            p.kind = qs(proposal->kind);
            p.account_id = proposal->account_id;
            p.contact_id = proposal->contact_id;
        }
        rows_.push_back(std::move(p));
    }

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(8);
    box->addWidget(label(QStringLiteral("Statement import"), 13, true, INK));

    _counts = label(QString(), 11, false, INK);
    _counts->setObjectName(QStringLiteral("counts"));
    _counts->setWordWrap(true);
    box->addWidget(_counts);

    _balance = label(QString(), 11, true, GREEN);
    _balance->setObjectName(QStringLiteral("balance"));
    _balance->setWordWrap(true);
    box->addWidget(_balance);

    if (!bad_.empty()) {
        box->addWidget(label(QStringLiteral("Rows that could not be read (nothing was posted from them):"), 10,
                             false, MUT));
        _bad_tv = new ListView(this,
                               {{QStringLiteral("Line"), 50, Qt::AlignRight},
                                {QStringLiteral("Reason"), 420},
                                {QStringLiteral("Row as written"), 320}},
                               BAD_ROWS_SHOWN);
        _bad_tv->setObjectName(QStringLiteral("bad_rows"));
        for (const auto& b : bad_) _bad_tv->add_row({QString::number(b.line), qs(b.reason), qs(b.text)});
        // Capping the height at the size hint keeps the bad-rows list from taking space from the
        // rows table, which gets the stretch.
        _bad_tv->setMaximumHeight(_bad_tv->sizeHint().height());
        box->addWidget(_bad_tv);
    }

    box->addWidget(label(QStringLiteral("Rows left over: choose what each becomes, select them and post."), 10,
                         false, MUT));
    _rows_tv = new TableView(this,
                             {{QStringLiteral("Date"), 100},
                              {QStringLiteral("Description"), 230},
                              {QStringLiteral("Reference"), 100},
                              {QStringLiteral("Amount"), 95, Qt::AlignRight},
                              {QStringLiteral("Fee"), 60, Qt::AlignRight},
                              {QStringLiteral("Tax"), 55, Qt::AlignRight},
                              {QStringLiteral("Kind"), 85},
                              {QStringLiteral("Category"), 150},
                              {QStringLiteral("Contact"), 100}},
                             10);
    _rows_tv->setObjectName(QStringLiteral("rows"));
    // Extended selection lets one choice of kind, category or contact apply to many rows at once.
    _rows_tv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    box->addWidget(new ListTools(this, _rows_tv, QStringLiteral("Statement rows")));
    box->addWidget(_rows_tv, 1);

    // A Viewer gets no drop-downs and no post button, so _kind, _category and _contact stay null,
    // which show_choice checks first.
    if (app.user_role != QLatin1String("Viewer")) {
        auto* bar = new QHBoxLayout;
        bar->setSpacing(8);
        auto combo = [this](const char* name) {
            auto* c = new QComboBox(this);
            c->setObjectName(QLatin1String(name));
            c->setEditable(false);
            c->setFont(ui_font(11));
            return c;
        };
        _kind = combo("kind");
        _kind->addItems({MONEY_IN, MONEY_OUT, TRANSFER});
        _category = combo("category");
        _category->setMinimumContentsLength(24);
        _contact = combo("contact");
        _contact->addItem(QStringLiteral("(no contact)"));
        // contact_ids_ runs parallel to the contact drop-down. Position 0 is "(no contact)" and
        // holds 0, which contact_chosen turns back into no contact.
        contact_ids_.push_back(0);
        for (const auto& c : core::contacts()) {
            _contact->addItem(qs(c.name));
            contact_ids_.push_back(c.id);
        }
        bar->addWidget(label(QStringLiteral("Kind"), 10, false, INK));
        bar->addWidget(_kind);
        bar->addWidget(label(QStringLiteral("Category"), 10, false, INK));
        bar->addWidget(_category, 1);
        bar->addWidget(label(QStringLiteral("Contact"), 10, false, INK));
        bar->addWidget(_contact);
        auto* post = app._flat(this, QStringLiteral("✓ Post selected"), [this] { _post_selected(); },
                               {.bg = GREEN, .points = 10});
        post->setObjectName(QStringLiteral("post_selected"));
        bar->addWidget(post);
        box->addLayout(bar);

        // Each change of a drop-down or of the selection runs its handler through guarded.
        connect(_kind, &QComboBox::currentIndexChanged, this, [this] { guarded(this, [this] { kind_chosen(); }); });
        connect(_category, &QComboBox::currentIndexChanged, this,
                [this] { guarded(this, [this] { category_chosen(); }); });
        connect(_contact, &QComboBox::currentIndexChanged, this,
                [this] { guarded(this, [this] { contact_chosen(); }); });
        connect(_rows_tv->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { guarded(this, [this] { show_choice(); }); });
    }

    show_counts();
    show_balance();
    show_rows();
    // The list opens on its first row before the drop-downs are filled from the selection below.
    if (!rows_.empty()) _rows_tv->setCurrentIndex(_rows_tv->table()->index(0, 0));
    show_choice();
}

// The list reads rows_ as it lays itself out, which the dialog's own destructor makes it do: it is emptied
// first.
StatementRowsDialog::~StatementRowsDialog() {
    _rows_tv->table()->reset(0, [](int, int) { return QString(); }, [](int) { return QVariant(); });
}

void StatementRowsDialog::show_counts() {
    _counts->setText(import_counts(result_, static_cast<int>(bad_.size()), posted_));
}

void StatementRowsDialog::show_balance() {
    // The label is hidden when the import found no closing balance; otherwise it is painted green
    // when reconciled and red when not.
    _balance->setVisible(result_.balance.has_value());
    if (!result_.balance) return;
    _balance->setText(balance_text(*result_.balance));
    paint(_balance, result_.balance->reconciled ? GREEN : RED);
}

void StatementRowsDialog::show_rows() {
    // Names for the category and contact columns, read afresh each time the list is filled.
    std::map<std::int64_t, QString> accounts, contacts;
    // The names are moved into the cell lambda, so each cell is a map lookup rather than a read
    // from core, and they change only when show_rows runs again.
    for (const auto& a : core::accounts(false)) accounts[a.id] = qs(a.code + "  " + a.name);
    for (const auto& c : core::contacts(std::nullopt, false)) contacts[c.id] = qs(c.name);
    _rows_tv->table()->reset(
        static_cast<int>(rows_.size()),
        [this, accounts = std::move(accounts), contacts = std::move(contacts)](int at, int column) -> QString {
            const Pending& p = rows_[static_cast<size_t>(at)];
            switch (column) {
                case 0:
                    return qs(p.row.date);
                case 1:
                    return qs(p.row.description);
                case 2:
                    return qs(p.row.reference);
                case 3:
                    return money_text(p.row.amount);
                case 4:
                    return p.row.fee ? money_text(p.row.fee) : QString();
                case 5:
                    return p.row.tax ? money_text(p.row.tax) : QString();
                case 6:
                    return p.kind;
                case 7: {
                    auto it = accounts.find(p.account_id);
                    // An account id of 0, or one not among these accounts, shows a blank category.
                    return it == accounts.end() ? QString() : it->second;
                }
                default: {
                    auto it = p.contact_id ? contacts.find(*p.contact_id) : contacts.end();
                    return it == contacts.end() ? QString() : it->second;
                }
            }
        },
        [](int at) { return QVariant::fromValue<qlonglong>(at); });
}

std::vector<size_t> StatementRowsDialog::selected() const {
    std::vector<size_t> out;
    for (const QVariant& id : _rows_tv->selected_ids()) out.push_back(static_cast<size_t>(id.toLongLong()));
    return out;
}

std::vector<core::Account> StatementRowsDialog::categories(const QString& kind) const {
    if (kind == TRANSFER) {
        std::vector<core::Account> cash = acc_choices({}, true).rows;
        // For a transfer the other side can be any of these accounts except the statement's own.
        std::erase_if(cash, [this](const core::Account& a) { return a.id == account_id_; });
        return cash;
    }
    // Money in picks from Income accounts, money out from Expense accounts.
    return acc_choices({kind == MONEY_IN ? "Income" : "Expense"}).rows;
}

void StatementRowsDialog::fill_categories(const QString& kind, std::int64_t current) {
    // showing_ stays set while the drop-down is cleared and refilled, so its change signals do not
    // write a category into the selected rows.
    showing_ = true;
    _category->clear();
    // category_ids_ is reset to the single 0 behind the placeholder, keeping it parallel to the
    // drop-down.
    category_ids_.assign(1, 0);
    _category->addItem(QStringLiteral("(choose a category)"));
    for (const auto& a : categories(kind)) {
        _category->addItem(qs(a.code + "  " + a.name));
        category_ids_.push_back(a.id);
    }
    auto at = std::find(category_ids_.begin(), category_ids_.end(), current);
    // A current category not offered for this kind, and 0 itself, both land on the placeholder.
    _category->setCurrentIndex(at == category_ids_.end() ? 0 : static_cast<int>(at - category_ids_.begin()));
    showing_ = false;
}

void StatementRowsDialog::show_choice() {
    if (!_kind) return;
    std::vector<size_t> chosen = selected();
    // With nothing selected, the drop-downs show Money in, no contact and the placeholder
    // category.
    const Pending* first = chosen.empty() ? nullptr : &rows_[chosen.front()];
    showing_ = true;
    _kind->setCurrentText(first ? first->kind : MONEY_IN);
    auto contact = first && first->contact_id
                       ? std::find(contact_ids_.begin(), contact_ids_.end(), *first->contact_id)
                       : contact_ids_.end();
    _contact->setCurrentIndex(contact == contact_ids_.end() ? 0 : static_cast<int>(contact - contact_ids_.begin()));
    // showing_ is cleared here because fill_categories sets and clears it itself.
    showing_ = false;
    fill_categories(_kind->currentText(), first ? first->account_id : 0);
}

void StatementRowsDialog::kind_chosen() {
    if (showing_) return;
    const QString kind = _kind->currentText();
    // The allowed categories are read once for the new kind and checked against every selected
    // row.
    std::vector<core::Account> allowed = categories(kind);
    for (size_t at : selected()) {
        Pending& p = rows_[at];
        p.kind = kind;
        // A category of the other kind cannot stay.
        if (std::none_of(allowed.begin(), allowed.end(), [&](const core::Account& a) { return a.id == p.account_id; }))
            p.account_id = 0;
    }
    std::vector<size_t> chosen = selected();
    // The category drop-down is refilled for the new kind, showing the first selected row's
    // category if that category survived.
    fill_categories(kind, chosen.empty() ? 0 : rows_[chosen.front()].account_id);
    // The table reads rows_ only when it paints, so the viewport is repainted to show the new
    // choices.
    _rows_tv->viewport()->update();
}

void StatementRowsDialog::category_chosen() {
    if (showing_ || _category->currentIndex() < 0) return;
    std::int64_t id = category_ids_[static_cast<size_t>(_category->currentIndex())];
    for (size_t at : selected()) {
        // Choosing a category also gives each selected row the kind now shown, so a mixed
        // selection ends up as one kind. Choosing the placeholder sets the category back to 0.
        rows_[at].kind = _kind->currentText();
        rows_[at].account_id = id;
    }
    _rows_tv->viewport()->update();
}

void StatementRowsDialog::contact_chosen() {
    if (showing_ || _contact->currentIndex() < 0) return;
    std::int64_t id = contact_ids_[static_cast<size_t>(_contact->currentIndex())];
    // Position 0, "(no contact)", clears the contact.
    for (size_t at : selected()) rows_[at].contact_id = id ? std::optional<std::int64_t>(id) : std::nullopt;
    _rows_tv->viewport()->update();
}

void StatementRowsDialog::_post_selected() {
    std::vector<size_t> chosen = selected();
    if (chosen.empty()) {
        app_.prompts().info(QStringLiteral("Select the rows to post first."));
        return;
    }
    std::vector<core::RowEntry> entries;
    double total = 0;
    for (size_t at : chosen) {
        const Pending& p = rows_[at];
        // A single row without a category stops the whole post before anything is asked or sent.
        if (p.account_id == 0) {
            app_.prompts().info(QStringLiteral("Choose a category for every selected row."));
            return;
        }
        entries.push_back({p.row, p.kind.toStdString(), p.account_id, p.contact_id});
        total += entry_total(p.row);
    }
    const int n = static_cast<int>(entries.size());
    if (!app_.prompts().ask(QStringLiteral("Post %1 %2, %3 in all?")
                                .arg(n)
                                .arg(n == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                                .arg(money_text(total))))
        return;
    try {
        // The current user's name goes with the post, or an empty name when there is no user.
        core::post_statement_rows(account_id_, entries, app_.user.value_or(QString()).toStdString());
    } catch (const std::exception& e) {
        // On failure the message is shown, and rows_, the counts and the balance stay as they
        // were.
        app_.prompts().error(QString::fromUtf8(e.what()));
        return;
    }
    // Erased from the back, so the positions still to erase stay where they were.
    std::sort(chosen.begin(), chosen.end(), std::greater<>());
    for (size_t at : chosen) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
    posted_ += n;
    if (result_.balance)
        result_.balance = core::check_statement_balance(account_id_, result_.balance->date, result_.balance->statement);
    show_counts();
    show_balance();
    // The list is refilled so its ids match the shifted positions before show_choice reads the
    // selection.
    show_rows();
    show_choice();
    // The signal goes out only after the dialog has redrawn itself from the new state.
    emit posted();
}

}  // namespace finance
