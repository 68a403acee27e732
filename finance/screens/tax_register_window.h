#pragma once
// The tax register: every tax the business is subject to, active or not, with adding, editing and
// removing. A window of its own in front of the main window, not modal; each change redraws the taxes
// screen's figures when that screen is showing.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace finance {

class App;
class FormDialog;
class ListView;

class TaxRegisterWindow : public QDialog {
    Q_OBJECT
  public:
    explicit TaxRegisterWindow(App& app);

    FormDialog* _dlg_add_tax();
    // Null (nothing opens) when no row is selected.
    FormDialog* _dlg_edit_tax();
    // Asks first; removes nothing on no or without a selected row.
    void _remove_tax();
    // Reads the register again.
    void refresh();

    ListView* _taxes_tv = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The dialog for a new tax (no id) or for the tax of that id.
    FormDialog* tax_dialog(std::optional<std::int64_t> id);
    // The list and the taxes screen, after a change to the register.
    void changed();

    App& app_;
};

// The rate as the register shows it: money text for a Fixed tax, else a percentage ("18%", "17.5%").
QString rate_text(double rate, const std::string& basis);

}  // namespace finance
