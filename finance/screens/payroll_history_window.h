#pragma once
// The payroll history: one row per staff member paid in each run, newest period first. A read-only window
// of its own in front of the main window, not modal.
#include <QDialog>

namespace finance {

class App;
class ListView;

class PayrollHistoryWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PayrollHistoryWindow(App& app);

    // Reads the history again.
    void refresh();

    ListView* _history_tv = nullptr;
};

}  // namespace finance
