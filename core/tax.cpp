#include "core/tax.h"

#include "core/db.h"
#include "core/numbers.h"

namespace core {

double compute_paye(double gross) {
    const PayeBand* band = &PAYE_BANDS.front();
    for (const PayeBand& b : PAYE_BANDS)
        if (b.lower < gross) band = &b;
    double tax = band->base_tax + band->rate * (gross - band->lower);
    if (gross > PAYE_SURCHARGE_THRESHOLD) tax += PAYE_SURCHARGE_RATE * (gross - PAYE_SURCHARGE_THRESHOLD);
    return round2(tax);
}

void seed_taxes() {
    tx([] {
        for (const SeedTax& t : _SEED_TAXES) {
            ex("INSERT INTO taxes(name, rate, basis, authority, active) VALUES(?, ?, ?, ?, 1)",
               {t.name, t.rate, t.basis, t.authority});
        }
    });
}

}  // namespace core
