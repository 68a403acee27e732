#pragma once
// The customers and suppliers screen: every active contact in name order (the inactive ones too on
// demand), and the dialogs that add one and change one. A Viewer gets the list only.
#include <QWidget>

class QCheckBox;

namespace finance {

class App;
class FormDialog;
class ListView;
class StatementWindow;

class ContactsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ContactsScreen(App& app);

    FormDialog* _dlg_contact();
    // The selected contact with its values, read afresh; null (nothing opens) with no row selected.
    FormDialog* _dlg_edit_contact();
    // The statement of account of the selected contact, in a window of its own; null (with a message)
    // when no row is selected.
    StatementWindow* _statement();
    // Fills the list again from the books, the inactive contacts too when "Show inactive" is ticked.
    void _fill();

    // The contacts; each row's id is the contact's.
    ListView* _contacts_tv = nullptr;
    QCheckBox* _show_inactive = nullptr;

  private:
    App& app_;
};

}  // namespace finance
