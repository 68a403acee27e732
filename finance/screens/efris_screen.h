#pragma once
// The EFRIS screen: the queue of invoices for fiscalisation with their status and fiscal number, the batch
// export for an integrator, submission to the integration endpoint, fiscal numbers entered by hand, and the
// four EFRIS settings. A Viewer reads the queue and the settings only.
#include <QString>
#include <QWidget>
#include <map>

class QLineEdit;

namespace finance {

class App;
class FormDialog;
class ListView;

class EfrisScreen : public QWidget {
    Q_OBJECT
  public:
    explicit EfrisScreen(App& app);

    // Writes the pending invoices to the day's batch file in the data folder and says where.
    void _efris_export();
    // Sends the pending and exported invoices to the integration endpoint while the window shows that it
    // is busy; the outcome is shown once the work has ended.
    void _efris_submit();
    // The dialog that records a fiscal number on the selected row; null (a message instead) when no row
    // is selected.
    FormDialog* _efris_mark();
    // Stores the four settings as typed, trimmed; the screen stays as it is.
    void _efris_save();

    // The queue, each row keyed by its queue row id.
    ListView* _queue = nullptr;
    // The settings fields, keyed by setting key.
    std::map<QString, QLineEdit*> _settings;

  private:
    App& app_;
};

}  // namespace finance
