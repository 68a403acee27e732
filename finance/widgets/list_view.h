#pragma once
// The one look of every tabular list: rows 26 pixels high, 11-point text on white, bold 10-point headings
// (the style sheet that App::_style applies). Columns keep their widths and alignment, but for the widest
// text column, which fills what the others leave. A click on a heading sorts a ListView by that column
// (again: the other way), and the order holds through every refill while the list lives.
#include <QTreeWidget>
#include <vector>

namespace finance {

inline constexpr int ROW_HEIGHT = 26;

struct Column {
    QString heading;
    int width = 100;
    Qt::Alignment align = Qt::AlignLeft;
};

// Gives a list (ListView, or a view over a model) the look and column widths; returns the column that
// stretches, or -1 when every column is numeric (the last one stretches then).
int apply_columns(QTreeView* view, const std::vector<Column>& columns);
// The size a list asks for: its columns side by side, `rows` rows high.
QSize list_size_hint(const QTreeView* view, const std::vector<Column>& columns, int rows);

class ListView : public QTreeWidget {
    Q_OBJECT
  public:
    // `rows` is the height the list asks for, in rows; it may grow with its layout.
    ListView(QWidget* parent, std::vector<Column> columns, int rows);

    // Appends a row; `id` identifies it (read back with id_of).
    QTreeWidgetItem* add_row(const QStringList& values, const QVariant& id = {});
    static QVariant id_of(const QTreeWidgetItem* item);
    // What a cell sorts by: a number for an amount or count ("1,250,000", "UGX 500", "-3.5"), a date for
    // "yyyy-MM-dd", else the text case-folded. Kinds sort numbers, then dates, then text.
    static QVariant sort_key(const QString& text);

    // Sorts by a column as a click on its heading does: ascending first, the other way on the next.
    void sort_by(int column);
    // Shows only the rows that match a search text (see matches); rows added later meet it too.
    void set_filter(const QString& text);
    // Whether a row's cells match a search text: a cell holds the text without regard to case or, when
    // the text reads as an amount ("250,000", "250000.50"), a cell is that amount, either sign. Empty
    // text: every row.
    static bool matches(const QStringList& cells, const QString& text);

    QSize sizeHint() const override;
    // The column that stretches, or -1 when every column is numeric.
    int stretch_column() const { return stretch_; }

  private:
    std::vector<Column> columns_;
    int rows_;
    int stretch_ = -1;
    int sort_column_ = -1;  // -1: in the order the rows were added
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    QString filter_;
};

}  // namespace finance
