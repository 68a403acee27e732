#pragma once
// The settings screen: the business settings that documents and the books use, the online settings with
// the dashboard push, cloud backup and restore and the update check, an Admin's danger zone (the erase of
// recorded data) and where the book file lives. A Viewer reads the fields and checks for updates only.
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace finance {

class App;

class SettingsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsScreen(App& app);

    // Stores the business settings and shows the dashboard. An emptied currency, financial-year start or
    // invoice prefix keeps the stored value; a financial-year start that is not a real YYYY-MM-DD date is
    // refused with a warning and nothing is stored.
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

    // The business fields and the online fields by setting key.
    std::map<QString, QLineEdit*> _fields;
    std::map<QString, QLineEdit*> _online;
    QCheckBox* _enabled = nullptr;
    QScrollArea* _scroll = nullptr;

  private:
    App& app_;
};

// The settings screen on show, or null.
SettingsScreen* settings_screen(App& app);

}  // namespace finance
