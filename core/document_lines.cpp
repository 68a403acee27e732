#include "core/document_lines.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/chart.h"
#include "core/clock.h"
#include "core/credit_notes.h"
#include "core/dates.h"
#include "core/db.h"
#include "core/documents.h"
#include "core/efris.h"
#include "core/error.h"
#include "core/journal.h"
#include "core/numbers.h"
#include "core/stock.h"
#include "core/sum.h"
#include "core/tax.h"
#include "core/text.h"

namespace core {

double line_vat_rate(std::string_view code) {
    if (code == VAT_STANDARD) return vat_rate();
    if (code == VAT_ZERO || code == VAT_EXEMPT) return 0;
    throw Error("Choose a VAT rate.");
}

std::string vat_rate_label(std::string_view code) {
    if (code == VAT_STANDARD) return fmt_g(round_to(vat_rate() * 100, 2)) + " %";
    if (code == VAT_ZERO) return "Zero rated";
    if (code == VAT_EXEMPT) return "Exempt";
    // A code stored by a later version still prints as itself.
    return std::string(code);
}

LineTotals work_out_lines(std::vector<DocumentLine>& lines) {
    if (lines.empty()) throw Error("Enter at least one line.");
    Sum net, vat;
    int no = 0;
    for (DocumentLine& l : lines) {
        ++no;
        if (!l.item_id && !l.account_id) throw Error(strf("Choose an item or an account on line %d.", no));
        if (!std::isfinite(l.qty) || !(l.qty > 0)) throw Error(strf("Enter a quantity on line %d.", no));
        if (!std::isfinite(l.unit_price) || l.unit_price < 0)
            throw Error(strf("Enter a unit price on line %d.", no));
        const double rate = line_vat_rate(l.vat_code);
        // Each line is rounded on its own, as it is printed; the document's figures are the sums of what
        // the lines show, so the lines always add up to the total.
        l.net = round2(l.qty * l.unit_price);
        l.vat = round2(l.net * rate);
        if (!std::isfinite(l.net) || !std::isfinite(l.vat)) throw Error("The amount is not a valid number.");
        net += l.net;
        vat += l.vat;
    }
    LineTotals t;
    t.net = round2(net.value());
    t.vat = round2(vat.value());
    t.total = round2(t.net + t.vat);
    if (!std::isfinite(t.total)) throw Error("The amount is not a valid number.");
    return t;
}

namespace {

enum class Side { Sale, Purchase, Quote };

// The account a line posts to: its own, else the one its side gives an item.
std::optional<std::int64_t> line_account(const DocumentLine& l, Side side) {
    if (l.account_id || side == Side::Quote) return l.account_id;
    if (side == Side::Sale) return _required_account("4000");
    return _required_account(stock_value_kept() ? "1200" : "5020");
}

// Checks what the lines name and fills in the descriptions left empty; read inside the writing scope.
void name_lines(std::vector<DocumentLine>& lines) {
    int no = 0;
    for (DocumentLine& l : lines) {
        ++no;
        std::string name;
        if (l.item_id) {
            auto it = q1("SELECT name FROM items WHERE id = ?", {*l.item_id});
            if (!it) throw Error("Item not found");
            name = (*it)["name"].str();
        }
        if (l.account_id) {
            auto a = q1("SELECT name FROM accounts WHERE id = ?", {*l.account_id});
            if (!a) throw Error("Account not found.");
            if (name.empty()) name = (*a)["name"].str();
        }
        l.description = trim(l.description);
        if (l.description.empty()) l.description = name;
    }
}

void insert_line(std::int64_t doc_id, int line_no, const DocumentLine& l) {
    ex("INSERT INTO document_lines(document_id, line_no, item_id, account_id, description, qty, unit_price, "
       "vat_code, net, vat, cost, enterprise_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
       {doc_id, line_no, l.item_id, l.account_id, l.description, l.qty, l.unit_price, l.vat_code, l.net,
        l.vat, l.cost, l.enterprise_id});
}

// One line of the entry: an account and the enterprise its income or cost belongs to.
struct NetLine {
    std::int64_t account_id;
    std::optional<std::int64_t> enterprise_id;
    double net;
};

// The lines' nets per account and enterprise, in the order they first appear: one entry line each. The
// enterprise stays only on an income or expense account.
std::vector<NetLine> nets_by_account(const std::vector<DocumentLine>& lines) {
    std::vector<std::pair<NetLine, Sum>> sums;
    for (const DocumentLine& l : lines) {
        const std::optional<std::int64_t> enterprise = _line_enterprise(*l.account_id, l.enterprise_id);
        auto found = sums.begin();
        while (found != sums.end() &&
               (found->first.account_id != *l.account_id || found->first.enterprise_id != enterprise))
            ++found;
        if (found == sums.end()) found = sums.insert(sums.end(), {NetLine{*l.account_id, enterprise, 0.0}, Sum()});
        found->second += l.net;
    }
    std::vector<NetLine> out;
    for (const auto& [line, sum] : sums) out.push_back({line.account_id, line.enterprise_id, round2(sum.value())});
    return out;
}

std::string doc_note(std::string_view number, const char* doctype) {
    return number.empty() ? std::string(doctype) : std::string(number);
}

// The stock move of a document's item line, dated and noted as the document.
StockMove line_move(const DocumentLine& l, const char* kind, std::string note, std::string_view date,
                    std::int64_t doc_id, std::string_view created_by) {
    StockMove move;
    move.item_id = *l.item_id;
    move.kind = kind;
    move.qty = l.qty;
    move.note = std::move(note);
    move.move_date = date;
    move.document_id = doc_id;
    move.created_by = created_by;
    move.enterprise_id = l.enterprise_id;
    return move;
}

}  // namespace

std::int64_t create_itemised_invoice(std::string_view doc_date, std::optional<std::int64_t> contact_id,
                                     std::vector<DocumentLine> lines, std::string_view due_date,
                                     std::string_view number, std::string_view memo,
                                     std::string_view created_by) {
    require_iso_date(doc_date);
    require_iso_date(due_date, true);
    const LineTotals totals = work_out_lines(lines);
    _require_contact(contact_id);
    const std::string text = memo.empty() ? "Invoice" : std::string(memo);

    // The entry, the document, its lines, the stock they take and its place in the fiscalisation queue
    // commit together: an invoice half stored would leave goods sold and still on the shelf, or the reverse.
    return tx([&] {
        _require_free_number("Invoice", number);
        name_lines(lines);
        for (DocumentLine& l : lines) l.account_id = line_account(l, Side::Sale);
        std::vector<PostingLine> entry = {{_required_account("1100"), totals.total, 0.0, text}};
        for (const NetLine& n : nets_by_account(lines))
            if (n.net != 0) entry.push_back({n.account_id, 0.0, n.net, text, n.enterprise_id});
        if (totals.vat != 0) entry.push_back({_required_account("2100"), 0.0, totals.vat, "VAT"});
        std::int64_t journal_id = post_journal(doc_date, text, entry, number, "Sale", contact_id, created_by);
        std::int64_t id = _insert_document("Invoice", number, contact_id, doc_date, due_date, totals.total,
                                           totals.vat, memo, journal_id);
        int no = 0;
        for (DocumentLine& l : lines) {
            if (l.item_id)
                l.cost = _move_stock(
                             line_move(l, STOCK_SALE, doc_note(number, "Invoice"), doc_date, id, created_by))
                             .value;
            insert_line(id, ++no, l);
        }
        _efris_enqueue_with(id);
        return id;
    });
}

std::int64_t create_itemised_bill(std::string_view doc_date, std::optional<std::int64_t> contact_id,
                                  std::vector<DocumentLine> lines, std::string_view due_date,
                                  std::string_view number, std::string_view memo,
                                  std::string_view created_by) {
    require_iso_date(doc_date);
    require_iso_date(due_date, true);
    const LineTotals totals = work_out_lines(lines);
    _require_contact(contact_id);
    const std::string text = memo.empty() ? "Bill" : std::string(memo);

    return tx([&] {
        name_lines(lines);
        for (DocumentLine& l : lines) l.account_id = line_account(l, Side::Purchase);
        std::vector<PostingLine> entry;
        for (const NetLine& n : nets_by_account(lines))
            if (n.net != 0) entry.push_back({n.account_id, n.net, 0.0, text, n.enterprise_id});
        // Input VAT goes to the same account as output VAT, which then holds the net position.
        if (totals.vat != 0) entry.push_back({_required_account("2100"), totals.vat, 0.0, "VAT"});
        entry.push_back({_required_account("2000"), 0.0, totals.total, text});
        std::int64_t journal_id = post_journal(doc_date, text, entry, number, "Bill", contact_id, created_by);
        std::int64_t id = _insert_document("Bill", number, contact_id, doc_date, due_date, totals.total,
                                           totals.vat, memo, journal_id);
        const std::int64_t inventory = _required_account("1200");
        int no = 0;
        for (DocumentLine& l : lines) {
            if (l.item_id) {
                StockMove move =
                    line_move(l, STOCK_PURCHASE, doc_note(number, "Bill"), doc_date, id, created_by);
                move.unit_cost = l.unit_price;
                // A line debited to Inventory has put the goods' value there already; any other account
                // holds what the stock's value now takes over.
                if (*l.account_id == inventory)
                    move.value_in_entry = l.net;
                else
                    move.counter_account = *l.account_id;
                l.cost = _move_stock(move).value;
            }
            insert_line(id, ++no, l);
        }
        return id;
    });
}

std::int64_t create_itemised_quote(std::string_view doc_date, std::optional<std::int64_t> contact_id,
                                   std::vector<DocumentLine> lines, std::string_view number,
                                   std::string_view memo, std::string_view valid_until) {
    require_iso_date(doc_date);
    require_iso_date(valid_until, true);
    const LineTotals totals = work_out_lines(lines);
    _require_contact(contact_id);
    return tx([&] {
        _require_free_number("Quote", number);
        name_lines(lines);
        std::int64_t id = _insert_document("Quote", number, contact_id, doc_date, valid_until, totals.total,
                                           totals.vat, memo, std::nullopt);
        int no = 0;
        for (DocumentLine& l : lines) {
            l.cost = 0;  // nothing moves until the quotation becomes an invoice
            insert_line(id, ++no, l);
        }
        return id;
    });
}

void _undo_document_stock(std::int64_t doc_id, std::string_view created_by) {
    tx([&] {
        auto found = q1("SELECT * FROM documents WHERE id = ?", {doc_id});
        if (!found) return;
        const std::string doctype = (*found)["doctype"].str();
        const bool invoice = doctype == "Invoice";
        if (!invoice && doctype != "Bill") return;
        const std::string note =
            "Void of " + doc_note((*found)["number"].str(), invoice ? "Invoice" : "Bill");
        const std::int64_t inventory = _required_account("1200");
        for (const DocumentLine& l : document_lines(doc_id)) {
            if (!l.item_id) continue;
            StockMove move;
            move.item_id = *l.item_id;
            move.note = note;
            // Dated as the document: its entry is voided as of that date too.
            move.move_date = (*found)["doc_date"].str();
            move.document_id = doc_id;
            move.created_by = created_by;
            move.enterprise_id = l.enterprise_id;
            if (invoice) {
                move.kind = STOCK_RETURN;
                move.qty = l.qty;
                move.unit_cost = l.cost / l.qty;
            } else {
                // The goods leave at the average cost; what the bill put into Inventory goes with its entry.
                move.kind = STOCK_ADJUSTMENT;
                move.qty = -l.qty;
                if (l.account_id == inventory)
                    move.value_in_entry = -l.net;
                else
                    move.counter_account = l.account_id;
            }
            _move_stock(move);
        }
    });
}

std::vector<DocumentLine> document_lines(std::int64_t doc_id) {
    std::vector<DocumentLine> out;
    for (const Row& r :
         q("SELECT l.*, coalesce(i.name, '') AS item_name, coalesce(a.name, '') AS account_name "
           "FROM document_lines l LEFT JOIN items i ON i.id = l.item_id "
           "LEFT JOIN accounts a ON a.id = l.account_id "
           "WHERE l.document_id = ? ORDER BY l.line_no, l.id",
           {doc_id})) {
        DocumentLine l;
        l.id = r["id"].i64();
        l.item_id = r["item_id"].opt_i64();
        l.account_id = r["account_id"].opt_i64();
        l.description = r["description"].str();
        if (l.description.empty()) l.description = l.item_id ? r["item_name"].str() : r["account_name"].str();
        l.qty = r["qty"].num();
        l.unit_price = r["unit_price"].num();
        l.vat_code = r["vat_code"].str();
        l.net = r["net"].num();
        l.vat = r["vat"].num();
        l.cost = r["cost"].num();
        l.enterprise_id = r["enterprise_id"].opt_i64();
        out.push_back(std::move(l));
    }
    return out;
}

std::int64_t create_return_credit_note(std::int64_t invoice_id, std::string_view doc_date,
                                       const std::vector<ReturnedLine>& returned, std::string_view reason,
                                       const SignedInUser& user) {
    if (returned.empty()) throw Error("Enter what came back.");
    for (const ReturnedLine& r : returned)
        if (!std::isfinite(r.qty) || !(r.qty > 0)) throw Error("Enter a quantity.");

    // The note, its entry, its lines and the goods coming back commit together.
    return tx([&] {
        auto invoice = q1("SELECT * FROM documents WHERE id = ?", {invoice_id});
        if (!invoice || (*invoice)["doctype"].str() != "Invoice") throw Error("Invoice not found.");
        const std::string number = (*invoice)["number"].str();
        // A return note's line carries the number of the invoice line it gives back, so that later returns
        // know what is left of it.
        struct Back {
            DocumentLine line;
            int line_no = 0;
        };
        std::vector<Back> backs;
        std::vector<NoteNet> nets;
        Sum vat;
        for (const ReturnedLine& r : returned) {
            auto found =
                q1("SELECT * FROM document_lines WHERE id = ? AND document_id = ?", {r.line_id, invoice_id});
            if (!found) throw Error("That line is not on this invoice.");
            const Row& sold = *found;
            const int line_no = static_cast<int>(sold["line_no"].i64());
            auto earlier = *q1(
                "SELECT total(l.qty) AS qty, total(l.net) AS net, total(l.vat) AS vat, total(l.cost) AS cost "
                "FROM document_lines l JOIN documents n ON n.id = l.document_id WHERE n.doctype = "
                "'CreditNote' "
                "AND n.ref_doc_id = ? AND n.status IS DISTINCT FROM 'Void' AND l.line_no = ?",
                {invoice_id, line_no});
            double back_before = earlier["qty"].num(), net_before = earlier["net"].num(),
                   vat_before = earlier["vat"].num(), cost_before = earlier["cost"].num();
            for (const Back& b : backs)
                if (b.line_no == line_no) {
                    back_before += b.line.qty;
                    net_before += b.line.net;
                    vat_before += b.line.vat;
                    cost_before += b.line.cost;
                }
            const double sold_qty = sold["qty"].num(), left = sold_qty - back_before;
            if (r.qty > left + 1e-9)
                throw Error(strf("Only %s of line %d can come back.",
                                 quantity_text(std::max(left, 0.0)).c_str(), line_no));
            DocumentLine l;
            l.item_id = sold["item_id"].opt_i64();
            l.account_id = sold["account_id"].opt_i64();
            l.description = sold["description"].str();
            l.qty = r.qty;
            l.unit_price = sold["unit_price"].num();
            l.vat_code = sold["vat_code"].str();
            // The returned share of the line; the last of it takes what earlier shares left, so the returns
            // of a whole line add up to the line.
            const bool rest = r.qty >= left - 1e-9;
            const double share = r.qty / sold_qty;
            l.net = rest ? round2(sold["net"].num() - net_before) : round2(sold["net"].num() * share);
            l.vat = rest ? round2(sold["vat"].num() - vat_before) : round2(sold["vat"].num() * share);
            l.cost = rest ? round2(sold["cost"].num() - cost_before) : round2(sold["cost"].num() * share);
            if (!l.account_id) throw Error("That line is not on this invoice.");
            // A returned line is reversed with the enterprise it was sold for.
            l.enterprise_id = sold["enterprise_id"].opt_i64();
            const std::optional<std::int64_t> enterprise = _line_enterprise(*l.account_id, l.enterprise_id);
            auto at = nets.begin();
            while (at != nets.end() && (at->account_id != *l.account_id || at->enterprise_id != enterprise)) ++at;
            if (at == nets.end())
                nets.push_back({*l.account_id, l.net, enterprise});
            else
                at->net = round2(at->net + l.net);
            vat += l.vat;
            backs.push_back({std::move(l), line_no});
        }
        return _create_split_credit_note(
            invoice_id, doc_date, nets, round2(vat.value()), reason, user, [&](std::int64_t note_id) {
                const std::string note_no =
                    (*q1("SELECT number FROM documents WHERE id = ?", {note_id}))[0].str();
                for (Back& b : backs) {
                    if (b.line.item_id) {
                        StockMove move;
                        move.item_id = *b.line.item_id;
                        move.kind = STOCK_RETURN;
                        move.qty = b.line.qty;
                        // Back at what it left at, so the stock's value is what it was before the sale.
                        move.unit_cost = b.line.cost / b.line.qty;
                        move.note = note_no + " (" + doc_note(number, "Invoice") + ")";
                        move.move_date = doc_date;
                        move.document_id = note_id;
                        move.created_by = user.username;
                        move.enterprise_id = b.line.enterprise_id;
                        _move_stock(move);
                    }
                    insert_line(note_id, b.line_no, b.line);
                }
            });
    });
}

}  // namespace core
