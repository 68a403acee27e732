#pragma once
// The users screen (Admins only): every login with its role, PIN and active flag; add and edit dialogs.
#include <QWidget>

namespace finance {

class App;
class FormDialog;
class ListView;

class UsersScreen : public QWidget {
    Q_OBJECT
  public:
    explicit UsersScreen(App& app);

    FormDialog* _dlg_add_user();
    // Nothing happens (null) when no row is selected.
    FormDialog* _dlg_edit_user();

    ListView* _users_tv = nullptr;

  private:
    App& app_;
};

}  // namespace finance
