/*
 * Enters credit notes against invoices and debit notes against bills, and later uses or pays back
 * the credit they hold. One private routine, create_note, does the work for both kinds, steered by
 * a NoteKind table; the public create functions only choose the table. In one transaction it
 * checks the document, subtracts what earlier notes that are not void already took, posts the
 * reversing entry, numbers and stores the note, and settles as much of the document's balance as
 * the note covers. A note's `paid` column counts the credit already used or refunded, and the
 * corrected document's `credited` column counts what notes took off it; _settled_status turns
 * those amounts into status words.
 */
#include "core/credit_notes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/documents.h"
#include "core/efris.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/sum.h"
#include "core/text.h"

namespace core {
namespace {

// What differs between a customer's credit note and a supplier's debit note.
struct NoteKind {
    const char* doctype;       // the note's doctype
    const char* base_doctype;  // the document it corrects
    const char* note_word;     // "credit note"
    const char* base_word;     // "invoice"
    const char* contact_word;  // "customer"
    // The settings key, the fallback prefix, the counter key and the too_high message are all
    // handed to _take_number together.
    const char* prefix_key;
    const char* default_prefix;
    const char* counter_key;
    const char* too_high;
    const char* control_code;  // the contact's control account
    // The message require_editor throws for this kind of note.
    const char* viewer_refusal;
};

// These two objects are told apart by address (&kind == &CREDIT) in create_note and refund_credit,
// so a copy of this table would be posted as a debit note.
constexpr NoteKind CREDIT{.doctype = "CreditNote",
                          .base_doctype = "Invoice",
                          .note_word = "credit note",
                          .base_word = "invoice",
                          .contact_word = "customer",
                          .prefix_key = "credit_note_prefix",
                          .default_prefix = "CN-",
                          .counter_key = "next_credit_note_no",
                          .too_high = "The credit note counter cannot go any higher.",
                          .control_code = "1100",
                          .viewer_refusal = "A Viewer cannot raise credit notes."};
constexpr NoteKind DEBIT{.doctype = "DebitNote",
                         .base_doctype = "Bill",
                         .note_word = "debit note",
                         .base_word = "bill",
                         .contact_word = "supplier",
                         .prefix_key = "debit_note_prefix",
                         .default_prefix = "DN-",
                         .counter_key = "next_debit_note_no",
                         .too_high = "The debit note counter cannot go any higher.",
                         .control_code = "2000",
                         .viewer_refusal = "A Viewer cannot enter debit notes."};

// Maps a stored note's doctype back to its table; any other doctype is refused with the same
// not-found message for both kinds.
const NoteKind& kind_of_note(const std::string& doctype) {
    if (doctype == CREDIT.doctype) return CREDIT;
    if (doctype == DEBIT.doctype) return DEBIT;
    throw Error("Credit note not found.");
}

void require_editor(const SignedInUser& user, const char* refusal) {
    // The role is compared exactly, so any other string, an empty one included, is refused.
    if (user.role != "Admin" && user.role != "Accountant") throw Error(refusal);
}

void require_amount(double amount) {
    // NaN and infinities are caught first, so the sign check only sees real numbers; zero is
    // refused along with negatives.
    if (!std::isfinite(amount)) throw Error("The amount is not a valid number.");
    if (amount <= 0) throw Error("Enter an amount above 0.");
}

// "invoice INV-0007", or "an invoice" when it has no number.
std::string named(const char* word, const std::string& number) {
    if (!number.empty()) return std::string(word) + " " + number;
    // The article depends only on the first letter: "invoice" gives "an invoice", "bill" gives "a
    // bill".
    const bool vowel = std::string_view("aeiou").find(word[0]) != std::string_view::npos;
    return std::string(vowel ? "an " : "a ") + word;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The account the document's entry put the sale (the purchase) on: its line that is neither the control
// account nor VAT, the largest when there are several; with the enterprise that line carried.
NoteNet posted_account(const Row& doc, const NoteKind& kind, double net) {
    // Leaves out the control account and VAT (2100), then takes the line with the largest absolute
    // debit minus credit, with the lowest line id winning a tie. The amount returned is the note's
    // net, not that line's amount.
    auto found =
        q1("SELECT l.account_id, l.enterprise_id FROM journal_lines l JOIN accounts a ON a.id = l.account_id "
           "WHERE l.journal_id = ? AND a.code NOT IN (?, '2100') "
           "ORDER BY ABS(COALESCE(l.debit, 0) - COALESCE(l.credit, 0)) DESC, l.id LIMIT 1",
           {doc["journal_id"], kind.control_code});
    // Reached when the document's entry has no line other than control and VAT, or there is no
    // entry to join.
    if (!found)
        throw Error(capitalised(named(kind.base_word, doc["number"].str())) + " has no entry to reverse.");
    return {(*found)[0].i64(), net, (*found)[1].opt_i64()};
}

void set_taken(std::int64_t doc_id, const char* column, double taken, double total) {
    // The column name goes into the SQL text, so callers pass only the literals "credited" and
    // "paid". The stored amount is rounded, while the status is worked out from the unrounded one.
    std::string sql = strf("UPDATE documents SET %s = ?, status = ? WHERE id = ?", column);
    ex(sql, {round2(taken), _settled_status(total, taken), doc_id});
}

// split: the net per account to reverse, in place of the document's largest line (a return of goods from
// an itemised invoice); with_note: what the caller stores with the note before it is queued for EFRIS.
std::int64_t create_note(const NoteKind& kind, std::int64_t doc_id, std::string_view doc_date, double net,
                         double vat, std::string_view reason, const SignedInUser& user,
                         const std::vector<NoteNet>* split = nullptr,
                         const std::function<void(std::int64_t)>& with_note = {}) {
    // Every check on the arguments runs before the transaction opens. The parts are rounded first
    // and the total is made from the rounded parts: net 100.004 and VAT 18.004 give 100.00 + 18.00
    // = 118.00.
    require_editor(user, kind.viewer_refusal);
    std::string why = trim(reason);
    if (why.empty()) throw Error(strf("Give the reason for the %s.", kind.note_word));
    require_iso_date(doc_date);
    if (!std::isfinite(net) || !std::isfinite(vat)) throw Error("The amount is not a valid number.");
    if (net <= 0) throw Error(strf("The net amount of the %s must be above 0.", kind.note_word));
    if (vat < 0) throw Error(strf("The VAT of the %s cannot be below 0.", kind.note_word));
    net = round2(net);
    vat = round2(vat);
    const double total = round2(net + vat);

    // The entry, the note, what it takes off the document and the audit line commit together.
    return tx([&] {
        auto found = q1("SELECT * FROM documents WHERE id = ?", {doc_id});
        if (!found) throw Error(capitalised(kind.base_word) + std::string(" not found."));
        const Row& doc = *found;
        const std::string doctype = doc["doctype"].str(), number = doc["number"].str();
        // A quotation gets its own message before the general doctype check.
        if (doctype == "Quote")
            throw Error(strf("A %s is raised against an invoice, not a quotation.", kind.note_word));
        if (doctype != kind.base_doctype)
            throw Error(
                strf("A %s is raised against %s.", kind.note_word, named(kind.base_word, "").c_str()));
        if (doc["status"].str() == "Void")
            throw Error(capitalised(named(kind.base_word, number)) +
                        " is void; there is nothing to correct.");

        const double doc_total = doc["total"].num(), doc_vat = doc["vat"].num();
        // IS DISTINCT FROM also counts notes whose status is null. Example: an invoice of 1180
        // with VAT 180 and one earlier note of net 400, VAT 72 leaves net 600 and VAT 108; net and
        // VAT are limited separately, each with half a cent of slack.
        auto earlier =
            q1("SELECT COALESCE(SUM(total - vat), 0), COALESCE(SUM(vat), 0) FROM documents "
               "WHERE doctype = ? AND ref_doc_id = ? AND status IS DISTINCT FROM 'Void'",
               {kind.doctype, doc_id});
        const double net_left = round2(doc_total - doc_vat - (*earlier)[0].num());
        const double vat_left = round2(doc_vat - (*earlier)[1].num());
        if (net > net_left + 0.005 || vat > vat_left + 0.005)
            throw Error(strf("The %s is larger than what is left of %s (net %s, VAT %s).", kind.note_word,
                             named(kind.base_word, number).c_str(), money(std::max(net_left, 0.0)).c_str(),
                             money(std::max(vat_left, 0.0)).c_str()));

        // Without a split, the whole net goes to the single account posted_account finds.
        const std::vector<NoteNet> nets = split ? *split : std::vector<NoteNet>{posted_account(doc, kind, net)};
        const std::int64_t control = _required_account(kind.control_code);
        const bool credit = &kind == &CREDIT;
        std::vector<PostingLine> lines;
        std::string text = capitalised(kind.note_word) + " for " + named(kind.base_word, number) + ": " + why;
        // A credit note debits the sale accounts and VAT and credits the customer's control
        // account with the total, reversing the invoice. A debit note mirrors this on the
        // supplier's side. Zero nets and a zero VAT add no line.
        if (credit) {
            for (const NoteNet& n : nets)
                if (n.net != 0) lines.push_back({n.account_id, n.net, 0.0, text, n.enterprise_id});
            if (vat != 0) lines.push_back({_required_account("2100"), vat, 0.0, "VAT"});
            lines.push_back({control, 0.0, total, text});
        } else {
            lines.push_back({control, total, 0.0, text});
            for (const NoteNet& n : nets)
                if (n.net != 0) lines.push_back({n.account_id, 0.0, n.net, text, n.enterprise_id});
            if (vat != 0) lines.push_back({_required_account("2100"), 0.0, vat, "VAT"});
        }

        // The number is taken inside the transaction, only after every check has passed.
        const std::string note_no =
            _take_number(kind.doctype, kind.prefix_key, kind.default_prefix, kind.counter_key, kind.too_high);
        const auto contact = doc["contact_id"].opt_i64();
        const std::int64_t journal_id =
            post_journal(doc_date, text, lines, note_no, kind.doctype, contact, user.username);
        // The note starts Open with nothing paid or credited, and ref_doc_id points back to the
        // corrected document; that link is what the earlier-notes sum above reads.
        const std::int64_t note_id =
            ex("INSERT INTO documents(doctype, number, contact_id, doc_date, due_date, total, vat, paid, "
               "credited, status, memo, journal_id, created_at, ref_doc_id) "
               "VALUES(?, ?, ?, ?, '', ?, ?, 0, 0, 'Open', ?, ?, ?, ?)",
               {kind.doctype, note_no, contact, doc_date, total, vat, why, journal_id, now(), doc_id});
        // Needs note_id, so it can only follow the insert.
        ex("UPDATE journal SET document_id = ? WHERE id = ?", {note_id, journal_id});

        // Whatever the document still owes is settled by the note first; the rest is the contact's credit.
        const double paid = doc["paid"].num(), credited = doc["credited"].num();
        // The smaller of the note's total and what the document still owes, floored at 0. Example:
        // invoice 1180 with 1000 paid owes 180; a note of 236 uses 180, the invoice becomes Paid,
        // and the note becomes Part with 56 left as credit.
        const double used = std::min(total, std::max(round2(doc_total - paid - credited), 0.0));
        if (used > 0.005) {
            // The document is measured against total minus paid, so `credited` settles only the
            // part not paid in money.
            set_taken(doc_id, "credited", credited + used, doc_total - paid);
            set_taken(note_id, "paid", used, total);
        }
        log_audit(user.username, credit ? "Credit note" : "Debit note",
                  strf("%s for %s: net %s, VAT %s, %s used on it; %s", note_no.c_str(),
                       named(kind.base_word, number).c_str(), money(net).c_str(), money(vat).c_str(),
                       money(used).c_str(), why.c_str()));

        // Runs inside the transaction, so anything it throws undoes the note and its entry.
        if (with_note) with_note(note_id);
        // As for an invoice: the note stands even when it cannot be queued for fiscalisation.
        if (credit) {
            // Only credit notes are queued; debit notes never reach EFRIS here.
            _efris_enqueue_with(note_id);
        }
        return note_id;
    });
}

Row read_note(std::int64_t note_id) {
    // Either kind is accepted, and a void note is refused.
    auto note =
        q1("SELECT * FROM documents WHERE id = ? AND doctype IN ('CreditNote', 'DebitNote')", {note_id});
    if (!note) throw Error("Credit note not found.");
    if ((*note)["status"].str() == "Void") throw Error("This note is void.");
    return *note;
}

void require_credit_left(const Row& note, const NoteKind& kind, double amount) {
    // `paid` on a note counts both credit used on documents and refunds, so what is left is total
    // minus paid, with half a cent of slack.
    const double left = round2(note["total"].num() - note["paid"].num());
    if (amount > left + 0.005)
        throw Error(strf("%s has only %s of credit left.",
                         capitalised(named(kind.note_word, note["number"].str())).c_str(),
                         money(left).c_str()));
}

}  // namespace

const char* _settled_status(double total, double taken) {
    // The half-cent margins absorb rounding. For a total of 100: taken 99.996 is Paid, 0.004 is
    // Open, 50 is Part. A zero total with nothing taken is Paid.
    if (taken >= total - 0.005) return "Paid";
    return taken > 0.005 ? "Part" : "Open";
}

std::int64_t create_credit_note(std::int64_t invoice_id, std::string_view doc_date, double net, double vat,
                                std::string_view reason, const SignedInUser& user) {
    return create_note(CREDIT, invoice_id, doc_date, net, vat, reason, user);
}

// Goes through the same steps as a credit note, but the result is not queued for EFRIS.
std::int64_t create_debit_note(std::int64_t bill_id, std::string_view doc_date, double net, double vat,
                               std::string_view reason, const SignedInUser& user) {
    return create_note(DEBIT, bill_id, doc_date, net, vat, reason, user);
}

std::int64_t _create_split_credit_note(std::int64_t invoice_id, std::string_view doc_date,
                                      const std::vector<NoteNet>& nets, double vat,
                                      std::string_view reason, const SignedInUser& user,
                                      const std::function<void(std::int64_t)>& with_note) {
    // The given nets are added and rounded to cents, and that sum is what create_note checks
    // against what is left of the invoice; the nets themselves become the posting lines.
    Sum net;
    for (const NoteNet& n : nets) net += n.net;
    return create_note(CREDIT, invoice_id, doc_date, round2(net.value()), vat, reason, user, &nets, with_note);
}

double credit_left(std::int64_t contact_id, std::string_view doctype) {
    // The aggregate always returns one row, so the dereference is sound; the result is 0 for a
    // contact with no notes. Nothing here limits doctype to the two note kinds.
    auto r =
        q1("SELECT COALESCE(SUM(total - paid), 0) FROM documents WHERE contact_id = ? AND doctype = ? "
           "AND status IS DISTINCT FROM 'Void'",
           {contact_id, doctype});
    return round2((*r)[0].num());
}

void apply_credit(std::int64_t note_id, std::int64_t doc_id, double amount, const SignedInUser& user) {
    require_editor(user, "A Viewer cannot use credit.");
    require_amount(amount);
    amount = round2(amount);
    tx([&] {
        const Row note = read_note(note_id);
        const NoteKind& kind = kind_of_note(note["doctype"].str());
        // Credit is used only on the note's own base doctype: a credit note on an invoice, a debit
        // note on a bill.
        auto found = q1("SELECT * FROM documents WHERE id = ? AND doctype = ?", {doc_id, kind.base_doctype});
        if (!found) throw Error(capitalised(kind.base_word) + std::string(" not found."));
        const Row& doc = *found;
        const std::string number = doc["number"].str();
        if (doc["status"].str() == "Void")
            throw Error(capitalised(named(kind.base_word, number)) + " is void.");
        // Two missing contacts compare equal, so the second test is what refuses a note that has
        // no contact.
        if (doc["contact_id"].opt_i64() != note["contact_id"].opt_i64() || !note["contact_id"].opt_i64())
            throw Error(strf("The %s belongs to another %s.", kind.note_word, kind.contact_word));
        require_credit_left(note, kind, amount);
        const double total = doc["total"].num(), paid = doc["paid"].num(), credited = doc["credited"].num();
        // What the document still owes after money paid and earlier credits, e.g. 1180 − 1000 −
        // 100 = 80.
        const double owed = round2(total - paid - credited);
        if (amount > owed + 0.005)
            throw Error(strf("%s owes only %s.", capitalised(named(kind.base_word, number)).c_str(),
                             money(std::max(owed, 0.0)).c_str()));

        // Both sides move by the same rounded amount, so the note's used credit and the document's
        // credited total stay equal.
        set_taken(note_id, "paid", note["paid"].num() + amount, note["total"].num());
        set_taken(doc_id, "credited", credited + amount, total - paid);
        log_audit(
            user.username, "Used credit",
            strf("%s of %s on %s", money(amount).c_str(), named(kind.note_word, note["number"].str()).c_str(),
                 named(kind.base_word, number).c_str()));
    });
}

std::int64_t refund_credit(std::int64_t note_id, double amount, std::int64_t cash_account_id,
                           std::string_view date, const SignedInUser& user) {
    require_editor(user, "A Viewer cannot refund credit.");
    require_amount(amount);
    require_iso_date(date);
    amount = round2(amount);
    return tx([&] {
        const Row note = read_note(note_id);
        const NoteKind& kind = kind_of_note(note["doctype"].str());
        require_credit_left(note, kind, amount);
        const std::string number = note["number"].str();
        const std::int64_t control = _required_account(kind.control_code);
        const std::string memo = "Refund of " + named(kind.note_word, number);
        // Money goes out to a customer; a supplier pays it back in.
        std::vector<PostingLine> lines =
            &kind == &CREDIT
                ? std::vector<PostingLine>{{control, amount, 0.0, memo}, {cash_account_id, 0.0, amount, memo}}
                : std::vector<PostingLine>{{cash_account_id, amount, 0.0, memo},
                                           {control, 0.0, amount, memo}};
        const std::int64_t journal_id =
            post_journal(date, memo, lines, number, "Refund", note["contact_id"].opt_i64(), user.username);
        ex("UPDATE journal SET document_id = ? WHERE id = ?", {note_id, journal_id});
        // Counting the refund in the note's `paid` lowers what credit_left and require_credit_left
        // see afterwards.
        set_taken(note_id, "paid", note["paid"].num() + amount, note["total"].num());
        log_audit(user.username, "Refund", strf("%s: %s", memo.c_str(), money(amount).c_str()));
        return journal_id;
    });
}

}  // namespace core
