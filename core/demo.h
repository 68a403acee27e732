#pragma once
// The demo company: a realistic sample agribusiness written into the demo book file, so that anyone can
// explore the system without touching the real books.

namespace core {

// Fills the demo books with the sample business, once: books that already hold any business of their
// own (entries, documents, contacts, staff, items, stock moves or assets) are left alone. All of it is
// written in one transaction, so a failure leaves the books empty and the next call seeds again.
// Fails with "The sample business can only be written into the demo company." when demo mode is off,
// writing nothing.
void seed_demo_company();

}  // namespace core
