#pragma once
// A row of buttons that wraps onto further rows when the room is too narrow for all of them, so that a
// screen's action bar never makes the window wider than a small screen.
#include <QLayout>
#include <QList>
#include <QWidget>
#include <functional>
#include <vector>

#include "finance/widgets/flat_button.h"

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

// A screen's action bar: flat buttons in a flowing row, all as high as the tallest.
class ButtonBar : public QWidget {
  public:
    // `style` is every button's look but its colour, which each button names.
    explicit ButtonBar(QWidget* parent, const FlatStyle& style = {});
    // Adds a button named `name` (its object name) in `colour`.
    FlatButton* add(const char* name, const QString& text, const char* colour, std::function<void()> command);

  private:
    FlatStyle style_;
    FlowLayout* flow_;
    std::vector<QWidget*> buttons_;
};

}  // namespace finance
