#pragma once
// A row of buttons that wraps onto further rows when the room is too narrow for all of them, so that a
// screen's action bar never makes the window wider than a small screen.
#include <QLayout>
#include <QList>
#include <vector>

namespace finance {

class FlowLayout : public QLayout {
  public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items in `rect` (only measures when `apply` is false) and returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int gap_;
};

// Symbols make some labels a little taller than others: every widget of a bar takes the tallest height.
void same_height(const std::vector<QWidget*>& widgets);

}  // namespace finance
