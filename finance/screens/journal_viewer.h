#pragma once
// A window with one journal entry: its memo, date and kind, its lines with debits and credits, and, for a
// void entry, who voided it, when and why. An Admin or Accountant can void the entry from here.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace finance {

class App;
class FormDialog;
class ListView;

// Asks for the reason and voids the entry with it; `done` runs after a void that went through. The
// engine's refusal (no reason, an entry that an invoice or a payroll run owns) stays in the dialog.
FormDialog* void_entry_dialog(App& app, std::int64_t journal_id, std::function<void()> done);

// How a void entry reads in a list: "VOID: <reason>", or "VOID" for one voided before reasons were kept.
QString void_mark(const std::optional<std::string>& reason);

class JournalViewer : public QDialog {
    Q_OBJECT
  public:
    // Reads the entry from the books; an entry that is not there shows as an empty one.
    JournalViewer(App& app, std::int64_t journal_id);

    // Asks for the reason and voids the entry; null when it is not offered (a Viewer, a void entry).
    FormDialog* _void();

    ListView* lines = nullptr;
    QLabel* void_line = nullptr;  // the mark of a void entry, hidden otherwise

  signals:
    // The entry was voided from here.
    void voided();

  private:
    // Shows the entry's void mark, and the button while it can still be voided.
    void show_void_state();

    App& app_;
    std::int64_t journal_id_;
    QWidget* void_button_ = nullptr;
};

}  // namespace finance
