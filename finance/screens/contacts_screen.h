#pragma once
// The customers and suppliers screen: every active contact in name order, and the dialog that adds one.
// A Viewer gets the list only.
#include <QWidget>

namespace finance {

class App;
class FormDialog;
class ListView;

class ContactsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ContactsScreen(App& app);

    FormDialog* _dlg_contact();

    ListView* _contacts_tv = nullptr;

  private:
    App& app_;
};

}  // namespace finance
