#pragma once
// "⬇ Export CSV" for a list: what the list shows (the rows a search left, in the order shown) goes to a
// CSV file with the list's headings, through the same save-file chooser the reports use. Cells of the
// right-aligned columns (amounts, counts) that read as numbers are written as plain numbers, without
// thousands commas or currency code; the rest as shown.
#include <QWidget>
#include <string>
#include <vector>

#include "core/value.h"

class QTreeView;

namespace finance {

class Prompts;
class SearchField;

// An amount as a CSV cell: a whole number without decimals, else to the cent.
core::Value plain_amount(double amount);

// The headings and the shown rows of a ListView or TableView, as they go to the file.
std::vector<std::string> shown_columns(const QTreeView* list);
std::vector<std::vector<core::Value>> shown_rows(const QTreeView* list);

// Asks where to save (suggesting `title` with "_" for blanks, ".csv" added to a name typed without an
// extension) and writes those rows under those headings; says "Saved:" and where, or why it failed.
void export_rows(Prompts& prompts, const QString& title, const std::vector<std::string>& columns,
                 const std::vector<std::vector<core::Value>>& rows);

// The same for what a list shows, as it is shown.
void export_shown(Prompts& prompts, const QTreeView* list, const QString& title);

// The row above a list: its search field (when `search`), and the export button ("export_csv") at the
// right, which exports under `title`.
class ListTools : public QWidget {
    Q_OBJECT
  public:
    ListTools(QWidget* parent, QTreeView* list, const QString& title, bool search = true);
    SearchField* search() const { return search_; }

  private:
    SearchField* search_ = nullptr;
};

}  // namespace finance
