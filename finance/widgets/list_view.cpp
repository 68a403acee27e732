#include "finance/widgets/list_view.h"

#include <QHeaderView>

#include "finance/widgets/style.h"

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
    setFont(ui_font(11));
    header()->setFont(ui_font(10, true));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // The widest text column takes the room the others leave, so that the list fills its width and the
    // last column stays in view however narrow the window.
    int stretch = -1;
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        const Column& c = columns_[i];
        if (!(c.align & (Qt::AlignRight | Qt::AlignHCenter)) && (stretch < 0 || c.width > columns_[stretch].width))
            stretch = i;
    }
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        setColumnWidth(i, columns_[i].width);
        header()->setSectionResizeMode(i, i == stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
        headerItem()->setTextAlignment(i, columns_[i].align | Qt::AlignVCenter);
    }
    stretch_ = stretch;
    if (stretch < 0) header()->setStretchLastSection(true);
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
