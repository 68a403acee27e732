#include "finance/widgets/list_view.h"

#include <QHeaderView>

namespace finance {

ListView::ListView(QWidget* parent, std::vector<Column> columns, int rows)
    : QTreeWidget(parent), columns_(std::move(columns)), rows_(rows) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setColumnCount(static_cast<int>(columns_.size()));
    QStringList headings;
    for (const auto& c : columns_) headings << c.heading;
    setHeaderLabels(headings);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        setColumnWidth(i, columns_[i].width);
        headerItem()->setTextAlignment(i, columns_[i].align | Qt::AlignVCenter);
    }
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
    int width = 2 * frameWidth();
    for (const auto& c : columns_) width += c.width;
    int height = header()->sizeHint().height() + rows_ * ROW_HEIGHT + 2 * frameWidth();
    return {width, height};
}

}  // namespace finance
