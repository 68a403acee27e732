/*
 * Lays out items left to right and wraps them onto a new row when the next one would pass the
 * available width, giving each row the height of its tallest item. arrange is the one pass behind
 * both setGeometry, which places the items, and heightForWidth, which only measures. Because of
 * that, the height reported for a width always matches the placement. ButtonBar builds on it: it
 * adds coloured flat buttons to a FlowLayout and forces them all to one height with same_height.
 */
#include "finance/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace finance {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    // No margins by default, so a bar sits flush in its parent; every size calculation still
    // honours contentsMargins if they are set later.
    setContentsMargins(0, 0, 0, 0);
}

// takeAt hands back each item, so deleting them here frees them; the loop ends when takeAt(0)
// returns null on the emptied list.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const {
    // All in one row.
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        QSize s = item->sizeHint();
        width += (width ? gap_ : 0) + s.width();
        height = std::max(height, s.height());
    }
    QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
    // The widest single item: anything wider wraps.
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
    QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    // One row at a time: as many items as fit, all of them as tall as its tallest, so buttons line up.
    QList<QLayoutItem*> row;
    int row_width = 0, row_height = 0;
    auto place_row = [&] {
        if (row.isEmpty()) return;
        int x = area.x();
        for (QLayoutItem* item : row) {
            int w = item->sizeHint().width();
            if (apply) item->setGeometry(QRect(x, y, w, row_height));
            x += w + gap_;
        }
        y += row_height + gap_;
        row.clear();
        row_width = row_height = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        QSize s = item->sizeHint();
        // A row breaks only when it already holds an item, so an item wider than the area still
        // gets a row of its own. Example: width 200, gap 8, items 80 wide: after two items the row
        // is 168, and 168+8+80=256 breaks before the third.
        if (!row.isEmpty() && row_width + gap_ + s.width() > area.width()) place_row();
        row_width += (row.isEmpty() ? 0 : gap_) + s.width();
        row_height = std::max(row_height, s.height());
        row << item;
    }
    place_row();
    // y has had a gap added after every row, so the last one is taken back. With no visible items
    // y never moved and the height is 0. Two rows of 30 with gap 8 leave y at 76, so 68 is used.
    const int used = y > area.y() ? y - gap_ - area.y() : 0;
    return used + contentsMargins().top() + contentsMargins().bottom();
}

ButtonBar::ButtonBar(QWidget* parent, const FlatStyle& style)
    : QWidget(parent), style_(style), flow_(new FlowLayout(this)) {}

FlatButton* ButtonBar::add(const char* name, const QString& text, const char* colour,
                           std::function<void()> command) {
    FlatStyle style = style_;
    style.bg = colour;
    auto* b = new FlatButton(this, text, std::move(command), style);
    b->setObjectName(QLatin1String(name));
    flow_->addWidget(b);
    buttons_.push_back(b);
    // Rerun over every button each time one is added, so a taller label added later raises all
    // earlier buttons too.
    same_height(buttons_);
    return b;
}

void same_height(const std::vector<QWidget*>& widgets) {
    int tallest = 0;
    for (QWidget* w : widgets) tallest = std::max(tallest, w->sizeHint().height());
    for (QWidget* w : widgets) w->setFixedHeight(tallest);
}

}  // namespace finance
