#pragma once
// The taxes screen: every active tax of the register with its basis, authority and amount for a period,
// their total and the printed tax summary; the tax register window, the VAT payment to URA and the WHT
// and PAYE calculators. A Viewer gets the figures, the calculators and the printout only.
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "core/tax.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace finance {

class App;
class DateEntry;
class FigureLoader;
class FormDialog;
class TaxRegisterWindow;

class TaxesScreen : public QWidget {
    Q_OBJECT
  public:
    explicit TaxesScreen(App& app);

    // Draws the taxes for the dates in the fields anew (Enter in either field does too): the caption of the
    // period at once, the taxes when the worker has computed them. A date that cannot be read is refused
    // beside its field and nothing is drawn; a failure of the computation is shown in an error box, the
    // screen staying as it is with the caption of the period asked for.
    void _compute_taxes();
    // The tax register window, brought to the front when it is open already.
    TaxRegisterWindow* _manage_taxes();
    FormDialog* _vat_pay();
    FormDialog* _wht_calc();
    FormDialog* _paye_calc();
    // Builds the tax summary PDF of the period and opens it; a failure is shown in an error box.
    void _print_taxes(const std::string& from, const std::string& to);

    DateEntry* _from = nullptr;
    DateEntry* _to = nullptr;
    // The white area of the computed taxes, and what is drawn in it (replaced at each drawing).
    QWidget* _area = nullptr;
    QWidget* _body = nullptr;
    // Works out the taxes of the period asked for last; pending until they are drawn.
    FigureLoader* loader = nullptr;

  private:
    void draw_taxes(QWidget* body, QVBoxLayout* box, const std::vector<core::ApplicableTax>& taxes,
                    const std::string& from, const std::string& to);

    App& app_;
    QScrollArea* scroll_ = nullptr;
};

// The taxes screen on show, or null.
TaxesScreen* taxes_screen(App& app);

}  // namespace finance
