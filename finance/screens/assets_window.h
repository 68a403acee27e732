#pragma once
// The fixed asset register: every asset with its cost, life and depreciation so far, adding an asset,
// disposing of one and the monthly depreciation run. A window of its own in front of the main window, not modal.
#include <QDialog>

namespace finance {

class App;
class FormDialog;
class ListView;

class AssetsWindow : public QDialog {
    Q_OBJECT
  public:
    explicit AssetsWindow(App& app);

    FormDialog* _dlg_add_asset();
    // Disposes of the selected asset: date, proceeds, the account they went into and the account holding
    // its cost. Null (nothing opens) with no row selected or for an asset already disposed of.
    FormDialog* _dlg_dispose();
    // Asks first; posts nothing on no.
    void _run_depreciation();
    // Reads the register again.
    void refresh();

    ListView* _assets_tv = nullptr;

  private:
    App& app_;
};

}  // namespace finance
