#pragma once
// The search field over a list: as it is typed, the list shows only the rows with a cell that holds the
// text (without regard to case) or, when the text reads as an amount ("250,000", "250000.50"), a cell of
// that amount. Ctrl+F anywhere in its window puts the cursor in it; Enter or the down arrow
// goes on to the list. Rows added later (a refill) are filtered as they come.
#include <QLineEdit>

class QTreeView;

namespace finance {

class SearchField : public QLineEdit {
    Q_OBJECT
  public:
    // `list` is a ListView or a TableView; the field's Ctrl+F works within `parent`.
    SearchField(QWidget* parent, QTreeView* list);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void filter(int first, int last);
    QTreeView* list_;
};

}  // namespace finance
