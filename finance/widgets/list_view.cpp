#include "finance/widgets/list_view.h"

#include <QHeaderView>
#include <algorithm>

#include "finance/widgets/style.h"

namespace finance {

namespace {

// A column is never narrower than its heading (the style sheet's 6-pixel padding each side and the
// border), so that no heading is cut.
int column_width(const QTreeView* view, const Column& c) {
    return std::max(c.width, QFontMetrics(view->header()->font()).horizontalAdvance(c.heading) + 14);
}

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
}

QTreeWidgetItem* ListView::add_row(const QStringList& values, const QVariant& id) {
    auto* item = new QTreeWidgetItem(this, values);
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
        item->setTextAlignment(i, columns_[i].align | Qt::AlignVCenter);
    item->setData(0, Qt::UserRole, id);
    return item;
}

QVariant ListView::id_of(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole) : QVariant();
}

QSize ListView::sizeHint() const {
    return list_size_hint(this, columns_, rows_);
}

}  // namespace finance
