#include "finance/widgets/list_view.h"

#include <QDate>
#include <QHeaderView>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "finance/widgets/style.h"

namespace finance {

namespace {

// A column is never narrower than its heading (the style sheet's 6-pixel padding each side and the
// border), so that no heading is cut.
int column_width(const QTreeView* view, const Column& c) {
    return std::max(c.width, QFontMetrics(view->header()->font()).horizontalAdvance(c.heading) + 14);
}

constexpr int SORT_ROLE = Qt::UserRole + 1;

// An empty cell (or a dash for nothing) comes before every figure, date and text.
int kind(const QVariant& key) {
    if (!key.isValid()) return -1;
    switch (key.typeId()) {
        case QMetaType::Double: return 0;
        case QMetaType::QDate: return 1;
        default: return 2;
    }
}

// Rows by their cells' sort keys in one column, so that "10" comes after "9", dates go by date and text
// without regard to case.
bool less(const QTreeWidgetItem& l, const QTreeWidgetItem& r, int column) {
    const QVariant a = l.data(column, SORT_ROLE), b = r.data(column, SORT_ROLE);
    const int ka = kind(a), kb = kind(b);
    if (ka != kb) return ka < kb;
    if (ka == 0) return a.toDouble() < b.toDouble();
    if (ka == 1) return a.toDate() < b.toDate();
    return a.toString() < b.toString();
}

class SortedItem : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        return less(*this, other, treeWidget() ? treeWidget()->sortColumn() : 0);
    }
};

}  // namespace

int apply_columns(QTreeView* view, const std::vector<Column>& columns) {
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setItemsExpandable(false);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFont(ui_font(11));
    QHeaderView* header = view->header();
    header->setFont(ui_font(10, true));
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // The widest text column takes the room the others leave, so that the list fills its width and the
    // last column stays in view however narrow the window.
    int stretch = -1;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const Column& c = columns[i];
        if (!(c.align & (Qt::AlignRight | Qt::AlignHCenter)) && (stretch < 0 || c.width > columns[stretch].width))
            stretch = i;
    }
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        view->setColumnWidth(i, column_width(view, columns[i]));
        header->setSectionResizeMode(i, i == stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    if (stretch < 0) header->setStretchLastSection(true);
    return stretch;
}

QSize list_size_hint(const QTreeView* view, const std::vector<Column>& columns, int rows) {
    int width = 2 * view->frameWidth();
    for (const auto& c : columns) width += column_width(view, c);
    int height = view->header()->sizeHint().height() + rows * ROW_HEIGHT + 2 * view->frameWidth();
    return {width, height};
}

ListView::ListView(QWidget* parent, std::vector<Column> columns, int rows)
    : QTreeWidget(parent), columns_(std::move(columns)), rows_(rows) {
    setColumnCount(static_cast<int>(columns_.size()));
    QStringList headings;
    for (const auto& c : columns_) headings << c.heading;
    setHeaderLabels(headings);
    stretch_ = apply_columns(this, columns_);
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
        headerItem()->setTextAlignment(i, columns_[i].align | Qt::AlignVCenter);
    // In the order the screen adds its rows until a heading is clicked.
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &ListView::sort_by);
}

void ListView::sort_by(int column) {
    sort_order_ = sort_column_ == column && sort_order_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                               : Qt::AscendingOrder;
    sort_column_ = column;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, sort_order_);
    sortItems(column, sort_order_);
    if (QTreeWidgetItem* current = currentItem()) scrollToItem(current);
}

void ListView::set_filter(const QString& text) {
    filter_ = text.trimmed();
    const int columns = columnCount();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < columns; ++c) cells << item->text(c);
        item->setHidden(!matches(cells, filter_));
    }
}

bool ListView::matches(const QStringList& cells, const QString& text) {
    const QString needle = text.trimmed();
    if (needle.isEmpty()) return true;
    const QString folded = needle.toCaseFolded();
    const auto amount = core::parse_amount(needle.toStdString());
    for (const QString& cell : cells) {
        if (cell.toCaseFolded().contains(folded)) return true;
        if (amount) {
            const QVariant key = sort_key(cell);
            // Money out shows negative in some lists; the amount typed finds it all the same.
            if (key.typeId() == QMetaType::Double &&
                core::round2(std::fabs(key.toDouble())) == core::round2(std::fabs(*amount)))
                return true;
        }
    }
    return false;
}

QVariant ListView::sort_key(const QString& text) {
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // An amount or count as the lists write them: a currency code before it and a percent sign after it
    // are allowed, thousands commas too.
    static const QRegularExpression number(QStringLiteral("^(?:[A-Z]{3} )?(-?[0-9][0-9,]*(?:\\.[0-9]+)?)%?$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QStringLiteral("—") || t == QStringLiteral("-")) return {};
    if (date.match(t).hasMatch()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid()) return d;
    }
    if (const auto m = number.match(t); m.hasMatch()) {
        if (const auto v = core::parse_amount(m.captured(1).toStdString())) return *v;
    }
    return t.toCaseFolded();
}

QTreeWidgetItem* ListView::add_row(const QStringList& values, const QVariant& id) {
    auto* item = new SortedItem(values);
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        item->setTextAlignment(i, columns_[i].align | Qt::AlignVCenter);
        item->setData(i, SORT_ROLE, sort_key(values.value(i)));
    }
    item->setData(0, Qt::UserRole, id);
    // A sorted list places the row where it belongs (after its equals, so a refill keeps the order the
    // screen gave them); the tree itself never sorts behind the rows' back.
    int lo = topLevelItemCount();
    if (sort_column_ >= 0) {
        int hi = lo;
        lo = 0;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const QTreeWidgetItem& other = *topLevelItem(mid);
            const bool before = sort_order_ == Qt::AscendingOrder ? less(*item, other, sort_column_)
                                                                  : less(other, *item, sort_column_);
            if (before) hi = mid;
            else lo = mid + 1;
        }
    }
    insertTopLevelItem(lo, item);
    if (!filter_.isEmpty() && !matches(values, filter_)) item->setHidden(true);
    return item;
}

QVariant ListView::id_of(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole) : QVariant();
}

QSize ListView::sizeHint() const {
    return list_size_hint(this, columns_, rows_);
}

}  // namespace finance
