/*
 * A `QLineEdit` that hides the top-level rows of a tree view that fail `ListView::matches` against
 * its text. A `ListView` is handed the text through `set_filter` and keeps the filter itself. For
 * any other view, the field filters the model's rows on each edit, on newly inserted top-level
 * rows and on a model reset. Down, Return and Enter pass the focus to the list and make a visible
 * row current.
 */
#include "finance/widgets/search_field.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QTreeView>

#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {

SearchField::SearchField(QWidget* parent, QTreeView* list) : QLineEdit(parent), list_(list) {
    setObjectName(QStringLiteral("search"));
    setPlaceholderText(QStringLiteral("Search"));
    setClearButtonEnabled(true);
    setFont(ui_font(11));
    // Parented to `parent`, not to the field.
    auto* find = new QShortcut(QKeySequence::Find, parent);
    find->setContext(Qt::WindowShortcut);  // from the navigation bar too
    connect(find, &QShortcut::activated, this, [this] {
        setFocus(Qt::ShortcutFocusReason);
        selectAll();
    });
    if (auto* rows = qobject_cast<ListView*>(list)) {
        // The list keeps the search itself, so that its refills meet it too.
        connect(this, &QLineEdit::textChanged, rows, &ListView::set_filter);
        // Returning here means a `ListView` never gets the model connections below.
        return;
    }
    // On an empty model, `last` is -1 and nothing is filtered.
    connect(this, &QLineEdit::textChanged, this, [this] { filter(0, list_->model()->rowCount() - 1); });
    // A list over a model is filled again at once: the new rows meet the search as they come.
    QAbstractItemModel* model = list_->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent_index, int first, int last) {
                // Only top-level insertions are filtered; child rows are ignored.
                if (!parent_index.isValid()) filter(first, last);
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { filter(0, list_->model()->rowCount() - 1); });
}

void SearchField::filter(int first, int last) {
    const QAbstractItemModel* model = list_->model();
    const int columns = model->columnCount();
    for (int row = first; row <= last; ++row) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) cells << model->index(row, c).data().toString();
        // Each call reads the current text, and empty text shows the row.
        list_->setRowHidden(row, QModelIndex(), !ListView::matches(cells, text()));
    }
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        list_->setFocus(Qt::TabFocusReason);
        // A current row that is still visible stays current. Otherwise the first visible row
        // becomes current; if none is visible, none is set.
        if (!list_->currentIndex().isValid() || list_->isRowHidden(list_->currentIndex().row(), QModelIndex())) {
            for (int row = 0; row < list_->model()->rowCount(); ++row)
                if (!list_->isRowHidden(row, QModelIndex())) {
                    list_->setCurrentIndex(list_->model()->index(row, 0));
                    break;
                }
        }
        // These keys never reach `QLineEdit`.
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace finance
