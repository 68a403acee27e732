#include "core/contact_statement.h"

#include <algorithm>
#include <string>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/chart.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/error.h"
#include "core/numbers.h"

namespace core {
namespace {

// What the statement needs of one of the contact's documents.
struct DocInfo {
    std::int64_t id = 0;
    std::string doctype, number, due_date;
    std::optional<std::int64_t> ref_doc_id;
};

// The document a line is settled against: a note, and the refund of a note, belong to the invoice (bill)
// they correct.
std::int64_t settled_against(const DocInfo& d) { return d.ref_doc_id ? *d.ref_doc_id : d.id; }

std::string description_of(const std::string& source, const std::string& memo, const DocInfo* doc) {
    // An invoice's or bill's entry carries its memo only; the statement names the kind of document too.
    if (source == "Sale" || source == "Bill") {
        std::string kind = source == "Sale" ? "Invoice" : "Bill";
        if (doc && doc->doctype == "Bill") kind = "Bill";
        return memo.empty() || memo == kind ? kind : kind + ": " + memo;
    }
    return memo;
}

void add_to_bucket(StatementAgeing& a, long days_overdue, double amount) {
    if (days_overdue <= 0) a.current += amount;
    else if (days_overdue <= 30) a.d1_30 += amount;
    else if (days_overdue <= 60) a.d31_60 += amount;
    else if (days_overdue <= 90) a.d61_90 += amount;
    else a.d90p += amount;
}

}  // namespace

ContactStatement contact_statement(std::int64_t contact_id, std::string_view date_from, std::string_view date_to,
                                   std::string_view side) {
    require_period(date_from, date_to);
    auto contact = q1("SELECT name, kind FROM contacts WHERE id = ?", {contact_id});
    if (!contact) throw Error("Contact not found.");

    ContactStatement st;
    st.contact_id = contact_id;
    st.contact_name = (*contact)["name"].str();
    st.contact_kind = (*contact)["kind"].str();
    if (side.empty()) side = st.contact_kind == "Supplier" ? "Supplier" : "Customer";
    if (side != "Customer" && side != "Supplier") throw Error("A statement is for a customer or a supplier.");
    st.side = std::string(side);
    st.date_from = std::string(date_from);
    st.date_to = date_to.empty() ? today() : std::string(date_to);
    const bool customer = st.side == "Customer";
    const std::int64_t control = _required_account(customer ? "1100" : "2000");

    // The contact's documents, by their own id and by the entry that posted them: a payment names its
    // document, an invoice's entry is named by its document.
    std::unordered_map<std::int64_t, DocInfo> by_id, by_entry;
    std::unordered_map<std::string, std::int64_t> by_number;  // for payments named in their memo only
    each("SELECT id, journal_id, doctype, COALESCE(number, ''), COALESCE(due_date, ''), ref_doc_id "
         "FROM documents WHERE contact_id = ? ORDER BY id",
         {contact_id}, [&](const Cursor& c) {
             DocInfo d{c.i64(0), std::string(c.text(2)), std::string(c.text(3)), std::string(c.text(4)),
                       c.is_null(5) ? std::nullopt : std::optional<std::int64_t>(c.i64(5))};
             if (!c.is_null(1)) by_entry.emplace(c.i64(1), d);
             if (!d.number.empty() && (d.doctype == "Invoice" || d.doctype == "Bill"))
                 by_number.emplace(d.number, d.id);
             by_id.emplace(c.i64(0), std::move(d));
         });

    // What is owed moves only through the control account, so each entry's line there is the statement
    // line; charges are kept (newest last) for the ageing.
    // For the ageing, each line is kept with the document it settles (or is settled by); a line that
    // names none stands alone.
    struct Charge {
        std::string due;
        double amount;
    };
    struct Item {
        std::vector<Charge> charges;  // oldest first
        double settled = 0;
    };
    std::map<std::int64_t, Item> items;
    double balance = 0;
    each("SELECT j.id, j.entry_date, COALESCE(j.source, ''), COALESCE(j.memo, ''), COALESCE(j.reference, ''), "
         "j.document_id, total(l.debit) - total(l.credit) FROM journal j "
         "JOIN journal_lines l ON l.journal_id = j.id AND l.account_id = ? "
         "WHERE j.contact_id = ? AND COALESCE(j.voided, 0) = 0 AND j.entry_date <= ? "
         "GROUP BY j.id ORDER BY j.entry_date, j.id",
         {control, contact_id, st.date_to}, [&](const Cursor& c) {
             const double net = customer ? c.num(6) : -c.num(6);
             if (net > -0.005 && net < 0.005) return;
             const std::string date(c.text(1));
             const std::int64_t journal_id = c.i64(0);
             const DocInfo* doc = nullptr;
             if (auto it = by_entry.find(journal_id); it != by_entry.end()) doc = &it->second;
             else if (!c.is_null(5))
                 if (auto jt = by_id.find(c.i64(5)); jt != by_id.end()) doc = &jt->second;
             const std::string memo(c.text(3));
             if (!doc && memo.rfind("Payment for ", 0) == 0)
                 if (auto nt = by_number.find(memo.substr(12)); nt != by_number.end()) doc = &by_id[nt->second];
             Item& item = items[doc ? settled_against(*doc) : -journal_id];
             if (net > 0) item.charges.push_back({doc && !doc->due_date.empty() ? doc->due_date : date, net});
             else item.settled -= net;
             balance += net;
             if (date < st.date_from) {
                 st.opening += net;
                 return;
             }
             StatementEntry e;
             e.journal_id = journal_id;
             e.date = date;
             e.source = std::string(c.text(2));
             e.reference = std::string(c.text(4));
             if (e.reference.empty() && doc) e.reference = doc->number;
             // Payments from before entries named their document carry its number in the memo only.
             if (e.reference.empty() && memo.rfind("Payment for ", 0) == 0) e.reference = memo.substr(12);
             e.description = description_of(e.source, memo, doc);
             (net > 0 ? e.charge : e.payment) = round2(net > 0 ? net : -net);
             e.balance = round2(balance);
             st.total_charges += e.charge;
             st.total_payments += e.payment;
             st.lines.push_back(std::move(e));
         });
    st.opening = round2(st.opening);
    st.closing = round2(balance);
    st.total_charges = round2(st.total_charges);
    st.total_payments = round2(st.total_payments);

    // A payment or note settles its own document first; what is left over of them (or names no document)
    // settles the charges that are oldest due. Whatever credit still remains is the contact's, current.
    std::vector<Charge> open;
    double pool = 0;
    for (auto& [key, item] : items) {
        double settled = item.settled;
        for (const Charge& ch : item.charges) {
            const double part = std::min(settled, ch.amount);
            settled -= part;
            if (ch.amount - part > 0.005) open.push_back({ch.due, ch.amount - part});
        }
        pool += settled;
    }
    std::stable_sort(open.begin(), open.end(), [](const Charge& a, const Charge& b) { return a.due < b.due; });
    for (const Charge& ch : open) {
        const double part = std::min(pool, ch.amount);
        pool -= part;
        if (ch.amount - part > 0.005)
            add_to_bucket(st.ageing, days_between(ch.due, st.date_to).value_or(0), ch.amount - part);
    }
    if (pool > 0.005) st.ageing.current -= pool;
    StatementAgeing& a = st.ageing;
    a.current = round2(a.current);
    a.d1_30 = round2(a.d1_30);
    a.d31_60 = round2(a.d31_60);
    a.d61_90 = round2(a.d61_90);
    a.d90p = round2(a.d90p);
    return st;
}

}  // namespace core
