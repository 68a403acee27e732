/*
 * Turns what a tree view shows into CSV headings and rows, and writes them through the save-file
 * chooser of `Prompts`. `shown_columns` and `shown_rows` read straight from the view's model.
 * `shown_rows` skips hidden rows and converts numeric-looking cells in right-aligned columns with
 * `plain_amount`. `export_rows` asks for a path, writes the file and reports the outcome.
 * `ListTools` lays out an optional `SearchField` and the export button, which looks up the `App`
 * only when it is clicked.
 */
#include "finance/widgets/list_export.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QTreeView>
#include <QTreeWidget>
#include <cmath>

#include "core/csv.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/search_field.h"

namespace finance {

namespace {

// Example: "UGX 1,250,000" in a numeric column gives a sort key of 1250000.0, which is written as
// the integer 1250000. A date, a dash or plain text in such a column gets a non-Double key and
// keeps its shown text.
core::Value cell_value(const QString& text, bool numeric) {
    if (numeric) {
        const QVariant key = ListView::sort_key(text);
        if (key.typeId() == QMetaType::Double) return plain_amount(key.toDouble());
    }
    return text.toStdString();
}

bool right_aligned(const QTreeView* list, int column) {
    // A tree widget's heading holds its alignment as a number, a model's heading as the flags.
    const QVariant a = list->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    // The heading may hold `Qt::Alignment` flags or a plain int, so the meta type decides how it
    // is read.
    const Qt::Alignment align =
        a.metaType() == QMetaType::fromType<Qt::Alignment>() ? a.value<Qt::Alignment>() : Qt::Alignment(a.toInt());
    // Only the right bit counts, so a centred column keeps its cells as text.
    return align & Qt::AlignRight;
}

}  // namespace

core::Value plain_amount(double amount) {
    const double v = core::round2(amount);
    // Example: 12.004 rounds to 12.00 and is written as int64 12, while 12.5 stays a double. Below
    // 9e15 a double holds every whole number exactly, so the cast loses nothing.
    if (v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<std::int64_t>(v);
    return v;
}

std::vector<std::string> shown_columns(const QTreeView* list) {
    std::vector<std::string> columns;
    const QAbstractItemModel* model = list->model();
    // Every column the model has, in model order, whether or not the view hides it.
    for (int c = 0; c < model->columnCount(); ++c)
        columns.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
    return columns;
}

std::vector<std::vector<core::Value>> shown_rows(const QTreeView* list) {
    std::vector<std::vector<core::Value>> rows;
    const QAbstractItemModel* model = list->model();
    const int columns = model->columnCount();
    std::vector<bool> numeric;
    // Alignment is looked up once per column, not once per cell.
    for (int c = 0; c < columns; ++c) numeric.push_back(right_aligned(list, c));
    for (int r = 0; r < model->rowCount(); ++r) {
        // Rows hidden by a search are left out. Only top-level rows are read.
        if (list->isRowHidden(r, QModelIndex())) continue;
        std::vector<core::Value> row;
        for (int c = 0; c < columns; ++c) row.push_back(cell_value(model->index(r, c).data().toString(), numeric[c]));
        rows.push_back(std::move(row));
    }
    return rows;
}

void export_shown(Prompts& prompts, const QTreeView* list, const QString& title) {
    // Taken before the chooser opens: the file holds what was shown when the button was pressed.
    export_rows(prompts, title, shown_columns(list), shown_rows(list));
}

void export_rows(Prompts& prompts, const QString& title, const std::vector<std::string>& columns,
                 const std::vector<std::vector<core::Value>>& rows) {
    QString suggested = title;
    // Example: "Cash Book" is suggested as "Cash_Book.csv".
    suggested.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString path = prompts.save_file(QStringLiteral("Export CSV"), suggested + QStringLiteral(".csv"),
                                     QStringLiteral("CSV (*.csv)"));
    // An empty path writes nothing and shows no message.
    if (path.isEmpty()) return;
    // "report" becomes "report.csv", while "report.txt" is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    try {
        core::export_csv(path.toStdString(), columns, rows);
    } catch (const std::exception& err) {
        // On failure only the exception's text is shown, with no "Saved" message.
        prompts.error(QString::fromUtf8(err.what()));
        return;
    }
    prompts.info(QStringLiteral("Saved:\n%1").arg(path));
}

ListTools::ListTools(QWidget* parent, QTreeView* list, const QString& title, bool search) : QWidget(parent) {
    setObjectName(QStringLiteral("list_tools"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    if (search) {
        // Built with `parent` so that its Find shortcut is created on `parent`, then moved into
        // this row's layout.
        search_ = new SearchField(parent, list);
        search_->setParent(this);
        search_->setMaximumWidth(320);
        h->addWidget(search_, 1);
    }
    h->addStretch(1);
    auto* exp = new FlatButton(
        this, QStringLiteral("⬇ Export CSV"),
        [this, list, title] {
            // The `App` is looked up at click time. Without one, the click does nothing.
            if (App* app = App::of(this)) export_shown(app->prompts(), list, title);
        },
        {.bg = DARK, .points = 10, .pad_x = 12, .pad_y = 7});
    exp->setObjectName(QStringLiteral("export_csv"));
    h->addWidget(exp);
}

}  // namespace finance
