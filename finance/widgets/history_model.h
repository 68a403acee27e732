#pragma once
// The transaction history over the whole of the books: a model that reads the entries a filter finds a
// page at a time, as the view scrolls to them, so opening the history or changing its filter costs the
// rows shown, not the size of the books. Void entries are marked with their reason and greyed.
#include <QAbstractTableModel>
#include <QTreeView>
#include <cstdint>
#include <vector>

#include "core/search.h"
#include "finance/widgets/list_view.h"

namespace finance {

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Entries read at a time.
    static constexpr int PAGE = 200;

    explicit HistoryModel(QObject* parent);

    // Starts again from the first page of what the filter finds.
    void set_filter(const core::JournalFilter& filter);
    const core::JournalFilter& filter() const { return filter_; }
    std::int64_t id_at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    core::JournalFilter filter_;
    std::vector<core::RecentJournal> rows_;  // the pages read so far
    bool more_ = false;
};

// The list of the history in the look of every list.
class HistoryView : public QTreeView {
    Q_OBJECT
  public:
    HistoryView(QWidget* parent, int rows);
    HistoryModel* history() const { return model_; }
    // The id of the selected entry, or 0 when none is selected.
    std::int64_t selected_id() const;
    // The ids of every selected entry, top to bottom.
    std::vector<std::int64_t> selected_ids() const;
    QSize sizeHint() const override;

  private:
    std::vector<Column> columns_;
    int rows_;
    HistoryModel* model_;
};

}  // namespace finance
