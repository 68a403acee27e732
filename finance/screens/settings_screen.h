#pragma once
// The settings screen: the business settings that documents and the books use, the online settings with
// the dashboard push, cloud backup and restore and the update check, an Admin's danger zone (the erase of
// recorded data), the local backups and where the book file lives. A Viewer reads the fields, sees the
// backups and checks for updates only; only an Admin restores a backup, names a second folder or sets
// the date the books are closed up to.
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/backups.h"
#include "core/enterprises.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace finance {

class App;
class DateEntry;
class ListView;

class SettingsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsScreen(App& app);

    // Stores the business settings and shows the dashboard. An emptied currency, financial-year start or
    // invoice prefix keeps the stored value; a financial-year start that is not a real YYYY-MM-DD date is
    // refused with a warning and nothing is stored. An Admin's "Books closed up to" is stored (and
    // audited) with them when it changed; a date that cannot be read is refused the same way.
    void save();
    // Stores the online settings (the token in the protected credential storage); the screen stays.
    void save_online();

    enum class Online { Push, Backup, Restore };
    // Runs an online service beside the window (it reads the stored settings, not the fields) and
    // reports its message. After a successful restore the window asks for a restart and offers nothing
    // else.
    void _do(Online action);
    // Asks the service for the latest version and says whether an update is available.
    void _check_update();

    // The local backups: the list (newest first) with the last backup's problem, if any; a backup now
    // (the window shows the band while it is written); restoring the selected one after a question; the
    // second folder chosen or removed.
    void _refresh_backups();
    void _back_up_now();
    void _restore_backup();
    void _choose_second_folder();
    void _remove_second_folder();

    // The enterprises (all of them, retired ones too): an Admin or an Accountant adds one, or edits the
    // selected one (its name, kind, unit and whether it is still active: a retired one leaves the choosers).
    void _refresh_enterprises();
    void _add_enterprise();
    void _edit_enterprise();

    // The business fields and the online fields by setting key.
    std::map<QString, QLineEdit*> _fields;
    std::map<QString, QLineEdit*> _online;
    DateEntry* _closed = nullptr;  // "Books closed up to": an Admin's only
    QCheckBox* _enabled = nullptr;
    QCheckBox* _stock_kept = nullptr;  // "Keep stock value in the books"
    QScrollArea* _scroll = nullptr;
    ListView* _backup_list = nullptr;            // null in demo mode
    QLabel* _backup_problem = nullptr;           // the last backup's problem, hidden when none
    QLabel* _no_backups = nullptr;               // shown while the list is empty
    QLabel* _second_folder = nullptr;            // Admin only
    QWidget* _remove_folder = nullptr;           // Admin only, shown while a folder is named
    std::vector<core::BackupInfo> _backup_rows;  // in the list's order
    ListView* _enterprise_list = nullptr;
    std::vector<core::Enterprise> _enterprise_rows;  // in the list's order

  private:
    void backups_group(QWidget* body, QVBoxLayout* box, bool viewer, bool admin);
    void enterprises_group(QWidget* body, QVBoxLayout* box, bool viewer);

    App& app_;
};

// The settings screen on show, or null.
SettingsScreen* settings_screen(App& app);

}  // namespace finance
