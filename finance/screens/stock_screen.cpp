/*
 * Runs the items and stock screen. The constructor lists each item's quantity, unit cost and value
 * with a total, and adds buttons that open forms for adding or editing items, recording purchases,
 * production and sales, entering a production batch or running a saved recipe, plus a plain-text
 * production report. The forms list items through item_choices, whose texts stay distinct, and map
 * the chosen text back to an item id on submit. BatchRows is the grid of item and quantity rows
 * used twice in the batch form, and it is turned into core::BatchLine values only on submit. After
 * a successful submission each form calls app.show_stock().
 */
#include "finance/screens/stock_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <vector>

#include "core/chart.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "core/stock.h"
#include "finance/app.h"
#include "finance/widgets/enterprise_choice.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/list_export.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Quantities go through core::quantity_text so that the list, the drop-downs and the report all
// show them alike.
QString qty_text(double qty) {
    return qs(core::quantity_text(qty));
}

// The drop-down's text of each item, in name order. Names repeat, so a repeated name carries its unit
// and quantity on hand, and its number as well when even those are the same.
std::vector<QString> item_choices(const std::vector<core::Item>& items) {
    // The first pass counts each name, the second builds the texts and counts those, and the third
    // adds the id only where a text still repeats. Two "Maize" items in kg with the same quantity
    // Q on hand become "Maize (Q kg on hand) #3" and "Maize (Q kg on hand) #7", while a lone
    // "Beans" stays "Beans". The result is index-aligned with items, and callers rely on this to
    // map a position back to an id.
    std::map<QString, int> by_name, by_detail;
    std::vector<QString> details;
    // Names are trimmed before they are counted, so "Maize" and "Maize " count as the same name.
    for (const auto& it : items) ++by_name[qs(it.name).trimmed()];
    for (const auto& it : items) {
        QString name = qs(it.name).trimmed();
        QString text = by_name[name] > 1
                           ? QStringLiteral("%1 (%2 %3 on hand)").arg(name, qty_text(it.qty), qs(it.unit).trimmed())
                           : name;
        ++by_detail[text];
        details.push_back(text);
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        if (by_detail[details[i]] > 1) details[i] += QStringLiteral(" #%1").arg(items[i].id);
    return details;
}

// Row 0 of the grid holds the headings and the item column takes the spare width. The share column
// appears only when shares is set, and rows empty rows are added at once. Each object name starts
// with side, so the "used" and "made" grids in one form can be told apart.
BatchRows::BatchRows(const QString& side, QStringList items, std::vector<std::int64_t> ids, bool shares, int rows)
    : side_(side), names_(std::move(items)), ids_(std::move(ids)), with_shares_(shares) {
    setObjectName(side);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    grid_ = new QGridLayout;
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(4);
    grid_->setColumnStretch(0, 1);
    grid_->addWidget(label(QStringLiteral("Item"), 10, false, MUT), 0, 0);
    grid_->addWidget(label(QStringLiteral("Quantity"), 10, false, MUT), 0, 1);
    if (with_shares_) grid_->addWidget(label(QStringLiteral("Share of cost %"), 10, false, MUT), 0, 2);
    box->addLayout(grid_);
    // Each press adds one more empty row at the bottom of the grid.
    auto* more = new FlatButton(this, QStringLiteral("＋ Row"), [this] { add_row(); }, {.bg = MUT});
    more->setObjectName(side + QStringLiteral("_add"));
    box->addWidget(more, 0, Qt::AlignLeft);
    for (int i = 0; i < rows; ++i) add_row();
}

void BatchRows::add_row() {
    // The new row's number is the count before it is added, and it goes on grid row at+1 because
    // row 0 holds the headings.
    const int at = count();
    auto* item = new QComboBox(this);
    item->setObjectName(QStringLiteral("%1_item_%2").arg(side_).arg(at));
    item->setFont(ui_font(12));
    // Index 0 is the blank choice, so combo index i stands for names_[i-1] and ids_[i-1]; lines()
    // relies on that offset.
    item->addItem(QString());  // a row not used
    item->addItems(names_);
    auto* qty = new QLineEdit(this);
    qty->setObjectName(QStringLiteral("%1_qty_%2").arg(side_).arg(at));
    qty->setFont(ui_font(12));
    chars_wide(qty, 10);
    grid_->addWidget(item, at + 1, 0);
    grid_->addWidget(qty, at + 1, 1);
    items_.push_back(item);
    qtys_.push_back(qty);
    if (with_shares_) {
        auto* share = new QLineEdit(this);
        share->setObjectName(QStringLiteral("%1_share_%2").arg(side_).arg(at));
        share->setFont(ui_font(12));
        // A blank share reaches lines() as no share at all; the placeholder shows that it then
        // goes by quantity.
        share->setPlaceholderText(QStringLiteral("by quantity"));
        chars_wide(share, 10);
        grid_->addWidget(share, at + 1, 2);
        shares_.push_back(share);
    }
}

std::vector<core::BatchLine> BatchRows::lines() const {
    std::vector<core::BatchLine> out;
    for (int i = 0; i < count(); ++i) {
        const int at = item(i)->currentIndex();
        const QString qty_typed = qty(i)->text().trimmed();
        const QString share_typed = share(i) ? share(i)->text().trimmed() : QString();
        // A row with no item, no quantity and no share is skipped, so spare rows cost nothing. A
        // row with anything typed but no item throws core::Error, and an index of -1 counts the
        // same as the blank choice.
        if (at <= 0 && qty_typed.isEmpty() && share_typed.isEmpty()) continue;
        if (at <= 0) throw core::Error("Choose the item of each row.");
        // Quantity starts at 0 and share at none, so a blank quantity stays 0 and a blank share
        // stays none.
        core::BatchLine line{ids_[static_cast<std::size_t>(at - 1)], 0, std::nullopt};
        if (!qty_typed.isEmpty()) {
            // A text that core::parse_amount refuses throws instead of being skipped, so one bad
            // cell stops the whole submission.
            auto n = core::parse_amount(qty_typed.toStdString());
            if (!n) throw core::Error("The quantity is not a valid number.");
            line.qty = *n;
        }
        if (!share_typed.isEmpty()) {
            auto n = core::parse_amount(share_typed.toStdString());
            if (!n) throw core::Error("The shares must add up to 100 %.");
            line.share = *n;
        }
        out.push_back(line);
    }
    return out;
}

StockScreen::StockScreen(App& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("stock_screen"));
    app._header(QStringLiteral("📦  Items & Stock"),
                QStringLiteral("Produce, inputs and merchandise — purchases, production and sales quantities."));

    // Read once, so the list and the total show the stock as it was when the screen was built.
    const auto valuation = core::stock_valuation();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 6, 24, 16);
    box->setSpacing(8);

    auto* bar = new ButtonBar(this);
    // A Viewer records nothing: those buttons are not there at all.
    if (app.user_role != QLatin1String("Viewer")) {
        bar->add("add_item", QStringLiteral("＋ Add item"), GREEN, [this] { _dlg_add_item(); });
        bar->add("edit_item", QStringLiteral("✎ Edit item…"), TEAL, [this] { _dlg_edit_item(); });
        bar->add("purchase", QStringLiteral("📥 Purchase / stock in"), TEAL,
                 [this] { _dlg_move(QStringLiteral("Purchase")); });
        bar->add("production", QStringLiteral("🏭 Record production"), TEAL,
                 [this] { _dlg_move(QStringLiteral("Production")); });
        bar->add("batch", QStringLiteral("🏭 Production batch…"), TEAL, [this] { _dlg_batch(); });
        bar->add("run_recipe", QStringLiteral("📋 Run a recipe…"), TEAL, [this] { _dlg_run_recipe(); });
        bar->add("sale", QStringLiteral("📤 Sale / stock out"), DARK, [this] { _dlg_move(QStringLiteral("Sale")); });
    }
    bar->add("production_report", QStringLiteral("🧾 Production report"), MUT, [this] { _production_report(); });
    box->addWidget(bar);

    // The last column has no heading and carries the low-stock flag, filled only for rows marked
    // low.
    _stock_tv = new ListView(this,
                             {{QStringLiteral("Item"), 220},
                              {QStringLiteral("Unit"), 70},
                              {QStringLiteral("In stock"), 100, Qt::AlignRight},
                              {QStringLiteral("Unit cost"), 110, Qt::AlignRight},
                              {QStringLiteral("Stock value"), 130, Qt::AlignRight},
                              {QString(), 60}},
                             14);
    _stock_tv->setObjectName(QStringLiteral("stock"));
    for (const auto& r : valuation.rows)
        _stock_tv->add_row({qs(r.name), qs(r.unit), qty_text(r.qty), qs(core::money(r.cost, false)),
                            qs(core::money(r.value, false)), r.low ? QStringLiteral("🔴 low") : QString()});
    box->addWidget(new ListTools(this, _stock_tv, QStringLiteral("Stock")));
    box->addWidget(_stock_tv, 1);

    auto* total = label(QStringLiteral("Total stock value:  %1").arg(qs(core::money(valuation.total))), 13, true,
                        TEAL, this);
    total->setObjectName(QStringLiteral("total"));
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->addWidget(total);
    _total = total;

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
}

FormDialog* StockScreen::_dlg_add_item() {
    App& app = app_;
    return app._form(
        QStringLiteral("Add item"),
        {Field::text(QStringLiteral("name"), QStringLiteral("Item name")),
         Field::text(QStringLiteral("unit"), QStringLiteral("Unit (kg, bag, litre…)"), QStringLiteral("kg")),
         Field::num(QStringLiteral("cost"), QStringLiteral("Cost per unit"), QStringLiteral("0")),
         Field::num(QStringLiteral("price"), QStringLiteral("Selling price per unit"), QStringLiteral("0")),
         Field::num(QStringLiteral("qty"), QStringLiteral("Opening quantity"), QStringLiteral("0")),
         Field::num(QStringLiteral("alert"), QStringLiteral("Low-stock alert level"), QStringLiteral("0"))},
        [&app](const FormValues& v) -> std::optional<QString> {
            // Only the name is required; the other fields come with their defaults, and an empty
            // name returns the message instead of adding an item.
            if (v.text(QStringLiteral("name")).isEmpty()) return QStringLiteral("Enter a name.");
            core::add_item(v.str(QStringLiteral("name")), v.str(QStringLiteral("unit")), v.num(QStringLiteral("cost")),
                           v.num(QStringLiteral("price")), v.num(QStringLiteral("qty")),
                           v.num(QStringLiteral("alert")));
            app.show_stock();
            return std::nullopt;
        });
}

FormDialog* StockScreen::_dlg_edit_item() {
    App& app = app_;
    // A Viewer gets nothing, even when this is reached other than through the hidden button.
    if (app.user_role == QLatin1String("Viewer")) return nullptr;
    // The list read here can include inactive items, which get " (inactive)" after their label.
    const auto all = core::items(false);
    if (all.empty()) {
        app.prompts().info(QStringLiteral("Add an item first."));
        return nullptr;
    }
    QStringList names;
    const std::vector<QString> labels = item_choices(all);
    for (std::size_t i = 0; i < all.size(); ++i)
        names << (all[i].active ? labels[i] : labels[i] + QStringLiteral(" (inactive)"));
    // The list shows the active items in the same name order: its selected row is where to start.
    std::size_t start = 0;
    // Example: with items A (active), B (inactive) and C (active) and the second list row
    // selected, at is 1. Counting active items only, A is 0 and C is 1, so start is 2 and the form
    // opens on C. With no selection start stays 0.
    if (auto* row = _stock_tv->currentItem(); row && row->isSelected()) {
        int at = _stock_tv->indexOfTopLevelItem(row);
        for (std::size_t i = 0, active = 0; i < all.size(); ++i) {
            if (!all[i].active) continue;
            if (static_cast<int>(active++) == at) start = i;
        }
    }
    const QString item = QStringLiteral("item"), name = QStringLiteral("name"), unit = QStringLiteral("unit"),
                  alert = QStringLiteral("alert"), active = QStringLiteral("active");
    const core::Item& first = all[start];
    auto* dialog = app._form(
        QStringLiteral("Edit item"),
        {Field::combo(item, QStringLiteral("Item"), names, names[static_cast<qsizetype>(start)]),
         Field::text(name, QStringLiteral("Item name"), qs(first.name)),
         Field::text(unit, QStringLiteral("Unit (kg, bag, litre…)"), qs(first.unit)),
         Field::num(alert, QStringLiteral("Low-stock alert level"), qty_text(first.reorder_level)),
         Field::check(active, QStringLiteral("Active"), first.active != 0)},
        [&app, all, names, item, name, unit, alert, active](const FormValues& v) -> std::optional<QString> {
            // The texts are distinct and parallel to all, so the position of the chosen text is
            // the item's position in all.
            const qsizetype at = names.indexOf(v.text(item));
            if (at < 0) return QStringLiteral("Item not found");
            // The edit is passed on together with app.signed_in().
            core::update_item(all[static_cast<std::size_t>(at)].id, v.str(name), v.str(unit), v.num(alert),
                              v.on(active), app.signed_in());
            app.show_stock();
            return std::nullopt;
        });
    // Choosing another item brings its values in.
    auto* chooser = static_cast<QComboBox*>(dialog->input(item));
    // The lambda holds copies of all and of the field keys, so it still works after this method
    // returns. The combo index is used directly as a position in all, and an index outside all is
    // ignored.
    QObject::connect(chooser, &QComboBox::currentIndexChanged, dialog, [dialog, all, name, unit, alert, active](int i) {
        if (i < 0 || i >= static_cast<int>(all.size())) return;
        const core::Item& it = all[static_cast<std::size_t>(i)];
        static_cast<QLineEdit*>(dialog->input(name))->setText(qs(it.name));
        static_cast<QLineEdit*>(dialog->input(unit))->setText(qs(it.unit));
        static_cast<QLineEdit*>(dialog->input(alert))->setText(qty_text(it.reorder_level));
        static_cast<QCheckBox*>(dialog->input(active))->setChecked(it.active != 0);
    });
    return dialog;
}

FormDialog* StockScreen::_dlg_move(const QString& kind) {
    App& app = app_;
    const auto items = core::items();
    if (items.empty()) {
        app.prompts().info(QStringLiteral("Add an item first."));
        return nullptr;
    }
    const std::vector<QString> choices = item_choices(items);
    // Maps each drop-down text back to its item id; item_choices makes the texts distinct, so no
    // entry overwrites another.
    std::map<QString, std::int64_t> id_of;
    QStringList names;
    for (std::size_t i = 0; i < items.size(); ++i) {
        id_of[choices[i]] = items[i].id;
        names << choices[i];
    }

    const bool purchase = kind == QLatin1String("Purchase");
    // Any kind other than "Purchase" or "Production" gets the sale title.
    QString title = purchase                                ? QStringLiteral("Purchase / stock in")
                    : kind == QLatin1String("Production") ? QStringLiteral("Record production")
                                                            : QStringLiteral("Sale / stock out");
    std::vector<Field> fields{Field::combo(QStringLiteral("item"), QStringLiteral("Item"), names),
                              Field::num(QStringLiteral("qty"), QStringLiteral("Quantity")),
                              Field::date(QStringLiteral("date"), QStringLiteral("Date"))};
    if (purchase)
        fields.push_back(
            Field::num(QStringLiteral("cost"), QStringLiteral("Unit cost (updates average cost)"), QStringLiteral("0")));
    // With the stock's value in the books a purchase is paid for: from a cash account, or owed to the
    // supplier when bought on credit.
    const bool paid = purchase && core::stock_value_kept();
    // The paid-from choices are those that _acc_choices gives, plus the account with code "2000"
    // when one exists.
    if (paid) {
        AccChoices from = app._acc_choices({}, true);
        if (auto payable = core::account_by_code("2000")) {
            from.labels << QString::fromStdString(payable->code + "  " + payable->name);
            from.rows.push_back(*payable);
        }
        fields.push_back(Field::account(QStringLiteral("paid_from"), QStringLiteral("Paid from"), std::move(from)));
    }
    fields.push_back(Field::text(QStringLiteral("note"), QStringLiteral("Note")));
    add_enterprise_field(fields);

    return app._form(title, std::move(fields),
                     [&app, kind, purchase, paid, id_of](const FormValues& v) -> std::optional<QString> {
                         const double qty = v.num(QStringLiteral("qty"));
                         // The test !(qty > 0) refuses zero, negative values and a value that is
                         // not a number alike.
                         if (!(qty > 0)) return QStringLiteral("Enter a quantity.");
                         auto it = id_of.find(v.text(QStringLiteral("item")));
                         if (it == id_of.end()) return QStringLiteral("Item not found");
                         // paid_from stays empty unless the purchase must be paid for, and in that
                         // case an account is required.
                         std::optional<std::int64_t> paid_from;
                         if (paid) {
                             paid_from = v.id(QStringLiteral("paid_from"));
                             if (!paid_from) return QStringLiteral("Choose the account it was paid from.");
                         }
                         // The kind text goes to core::record_stock_move as given; only a purchase
                         // passes its unit cost, and the other kinds pass 0.
                         core::record_stock_move(it->second, kind.toStdString(), qty,
                                                 purchase ? v.num(QStringLiteral("cost")) : 0.0,
                                                 v.str(QStringLiteral("note")), v.str(QStringLiteral("date")),
                                                 paid_from, chosen_enterprise(v));
                         app.show_stock();
                         return std::nullopt;
                     });
}

FormDialog* StockScreen::_dlg_batch() {
    App& app = app_;
    const auto items = core::items();
    if (items.empty()) {
        app.prompts().info(QStringLiteral("Add an item first."));
        return nullptr;
    }
    const std::vector<QString> choices = item_choices(items);
    QStringList names(choices.begin(), choices.end());
    std::vector<std::int64_t> ids;
    for (const auto& it : items) ids.push_back(it.id);
    // The inputs have no share column and the outputs do. Each grid starts with two rows, and both
    // get the same item texts with their ids in the same order.
    auto* used = new BatchRows(QStringLiteral("used"), names, ids, false, 2);
    auto* made = new BatchRows(QStringLiteral("made"), names, ids, true, 2);
    std::vector<Field> fields{Field::block(QStringLiteral("used"), QStringLiteral("Used"), used),
                              Field::block(QStringLiteral("made"), QStringLiteral("Made"), made),
                              Field::date(QStringLiteral("date"), QStringLiteral("Date")),
                              Field::text(QStringLiteral("note"), QStringLiteral("Note")),
                              Field::text(QStringLiteral("recipe"), QStringLiteral("Save as recipe (name, optional)"))};
    add_enterprise_field(fields);
    // Both grids are read only on submit through lines(), which throws core::Error on a row
    // without an item or on a number it cannot read. The recipe name is passed on with the batch,
    // empty or not.
    return app._form(QStringLiteral("Production batch"), std::move(fields),
                     [&app, used, made](const FormValues& v) -> std::optional<QString> {
                         core::record_production_batch(used->lines(), made->lines(), v.str(QStringLiteral("note")),
                                                       v.str(QStringLiteral("date")), v.str(QStringLiteral("recipe")),
                                                       chosen_enterprise(v));
                         app.show_stock();
                         return std::nullopt;
                     });
}

FormDialog* StockScreen::_dlg_run_recipe() {
    App& app = app_;
    const auto saved = core::recipes();
    if (saved.empty()) {
        app.prompts().info(QStringLiteral("Save a production batch as a recipe first."));
        return nullptr;
    }
    std::map<std::int64_t, core::Item> by_id;
    // Each recipe's main item is looked up by id. An id not found yields a default Item through
    // operator[], so the label then has an empty name and unit.
    for (const auto& it : core::items(false)) by_id[it.id] = it;
    QStringList names;
    std::map<QString, std::int64_t> id_of;
    for (const auto& r : saved) {
        const core::Item& main = by_id[r.main_item_id];
        // For example, a recipe "Flour run" whose main item is "Maize" in kg reads "Flour run (per
        // kg of Maize)".
        QString text = QStringLiteral("%1 (per %2 of %3)").arg(qs(r.name), qs(main.unit), qs(main.name));
        names << text;
        id_of[text] = r.id;
    }
    return app._form(QStringLiteral("Run a recipe"),
                     {Field::combo(QStringLiteral("recipe"), QStringLiteral("Recipe"), names),
                      Field::num(QStringLiteral("qty"), QStringLiteral("Quantity of the main input")),
                      Field::date(QStringLiteral("date"), QStringLiteral("Date")),
                      Field::text(QStringLiteral("note"), QStringLiteral("Note"))},
                     [&app, id_of](const FormValues& v) -> std::optional<QString> {
                         auto it = id_of.find(v.text(QStringLiteral("recipe")));
                         if (it == id_of.end()) return QStringLiteral("Recipe not found");
                         core::run_recipe(it->second, v.num(QStringLiteral("qty")), v.str(QStringLiteral("note")),
                                          v.str(QStringLiteral("date")));
                         app.show_stock();
                         return std::nullopt;
                     });
}

void StockScreen::_production_report() {
    const std::string from = core::fy_start(), to = core::today();
    const auto rows = core::production_report(from, to);
    QString text = QStringLiteral("Production · %1 to %2\n\n").arg(qs(from), qs(to));
    // With no production rows the note is added, and the join below adds nothing.
    if (rows.empty()) text += QStringLiteral("No production recorded yet.");
    QStringList lines;
    for (const auto& r : rows)
        lines << QStringLiteral("  %1 — %2 produced (%3 batches)").arg(qs(r.item_name), qty_text(r.produced))
                     .arg(r.batches);
    text += lines.join(QLatin1Char('\n'));
    // Each batch with what went in and came out, and how much of it came out.
    const auto batches = core::production_batches(from, to);
    // The Batches heading appears only when there is at least one batch.
    if (!batches.empty()) text += QStringLiteral("\n\nBatches");
    // Each move is written as quantity, unit and item name, and the moves of one side are joined
    // with commas.
    auto moved = [](const std::vector<core::BatchMove>& moves) {
        QStringList out;
        for (const auto& m : moves) out << QStringLiteral("%1 %2 %3").arg(qty_text(m.qty), qs(m.unit), qs(m.item_name));
        return out.join(QStringLiteral(", "));
    };
    for (const auto& b : batches)
        text += QStringLiteral("\n  %1 — used %2; made %3; yield %4 %; cost %5")
                    .arg(qs(b.batch_date), moved(b.inputs), moved(b.outputs),
                         qty_text(core::round_to(b.yield * 100, 1)), qs(core::money(b.total_cost)));
    // The whole report is shown as a single information message.
    app_.prompts().info(text);
}

}  // namespace finance
