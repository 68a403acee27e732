#include "core/tax.h"

#include "core/db.h"

namespace core {

void seed_taxes() {
    tx([] {
        for (const SeedTax& t : _SEED_TAXES) {
            ex("INSERT INTO taxes(name, rate, basis, authority, active) VALUES(?, ?, ?, ?, 1)",
               {t.name, t.rate, t.basis, t.authority});
        }
    });
}

}  // namespace core
