#pragma once
// A read-only window with one journal entry: its memo, date and kind, and its lines with debits and credits.
#include <QDialog>
#include <cstdint>

namespace finance {

class App;
class ListView;

class JournalViewer : public QDialog {
    Q_OBJECT
  public:
    // Reads the entry from the books; an entry that is not there shows as an empty one.
    JournalViewer(App& app, std::int64_t journal_id);

    ListView* lines = nullptr;
};

}  // namespace finance
