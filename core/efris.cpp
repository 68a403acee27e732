#include "core/efris.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>

#include "core/clock.h"
#include "core/credentials.h"
#include "core/db.h"
#include "core/document_lines.h"
#include "core/error.h"
#include "core/files.h"
#include "core/http.h"
#include "core/numbers.h"
#include "core/savepoint.h"
#include "core/sum.h"
#include "core/tax.h"
#include "core/text.h"

namespace core {
namespace fs = std::filesystem;

namespace {

constexpr const char* TOKEN_KEY = "efris_api_token";

#ifdef _WIN32
constexpr const char* TEXT_EOL = "\r\n";
#else
constexpr const char* TEXT_EOL = "\n";
#endif

// The token lives in the desktop's credential storage; older books may still hold it in settings.
std::string read_token() {
    return read_credential(TOKEN_KEY);
}

// What every record of one batch shares, read once when the batch is built.
struct PayloadContext {
    std::string seller_tin, legal_name, address, device_no, currency;
    double vat_rate = 0;
};

PayloadContext payload_context() {
    EfrisConfig cfg = efris_config();
    return {cfg.tin,
            get_setting("company_name", ""),
            get_setting("address", ""),
            cfg.device_no,
            get_setting("currency", "UGX"),
            core::vat_rate()};
}

// An itemised document's goods, one per line, read when the record is built as the settings are; nothing
// for a one-amount document. Lines that do not add up to the queued figures, or that carry a rate this
// version does not know, would make a record that contradicts itself: the single line goes instead.
std::optional<Json> goods_of_lines(const EfrisQueueRow& row, const PayloadContext& ctx) {
    const std::vector<DocumentLine> lines = document_lines(row.doc_id);
    if (lines.empty()) return std::nullopt;
    Json goods = Json::array();
    Sum net, vat;
    for (const DocumentLine& l : lines) {
        const VatRateKind* kind = nullptr;
        for (const VatRateKind& k : VAT_RATE_KINDS)
            if (l.vat_code == k.code) kind = &k;
        if (!kind) return std::nullopt;
        const bool standard = l.vat_code == VAT_STANDARD && ctx.vat_rate != 0;
        Json g = Json::object();
        g["item"] = l.description;
        // A whole quantity is written as the whole number, as the single line's qty 1 is.
        if (std::trunc(l.qty) == l.qty && std::fabs(l.qty) < 1e15)
            g["qty"] = static_cast<std::int64_t>(l.qty);
        else
            g["qty"] = l.qty;
        g["unitPrice"] = l.unit_price;
        g["total"] = l.net;
        g["taxRate"] = standard ? Json(ctx.vat_rate) : Json(0);
        g["tax"] = l.vat;
        g["taxCategory"] = kind->efris_category;
        goods.push_back(std::move(g));
        net += l.net;
        vat += l.vat;
    }
    if (round2(net.value()) != round2(row.net) || round2(vat.value()) != round2(row.vat)) return std::nullopt;
    return goods;
}

Json payload(const EfrisQueueRow& row, const PayloadContext& ctx) {
    const bool has_vat = row.vat != 0;
    // A zero rate is the whole number 0, the VAT rate a decimal (0.18).
    Json rate = has_vat && ctx.vat_rate != 0 ? Json(ctx.vat_rate) : Json(0);

    Json seller = Json::object();
    seller["tin"] = ctx.seller_tin;
    seller["legalName"] = ctx.legal_name;
    seller["address"] = ctx.address;
    seller["deviceNo"] = ctx.device_no;

    Json buyer = Json::object();
    buyer["buyerTin"] = row.buyer_tin;
    buyer["buyerLegalName"] = row.buyer;
    buyer["buyerType"] = row.buyer_tin.empty() ? "1" : "0";

    Json basic = Json::object();
    basic["invoiceNo"] = row.invoice_no;
    basic["issuedDate"] = row.doc_date;
    basic["currency"] = ctx.currency;
    basic["invoiceType"] = "1";
    basic["invoiceKind"] = "1";
    // A credit note keeps the invoice record's shape; these tell it apart and name what it corrects.
    if (row.kind == "CreditNote") {
        basic["documentKind"] = row.kind;
        basic["originalInvoiceNo"] = row.original_no;
        basic["originalFiscalNo"] = row.original_fiscal_no;
    }

    std::optional<Json> goods = goods_of_lines(row, ctx);
    if (!goods) {
        Json single = Json::object();
        single["item"] = "Goods/Services";
        single["qty"] = 1;
        single["unitPrice"] = row.net;
        single["total"] = row.net;
        single["taxRate"] = rate;
        single["tax"] = row.vat;
        goods = Json::array({std::move(single)});
    }

    Json tax = Json::object();
    tax["taxCategory"] = has_vat ? "Standard" : "Zero";
    tax["netAmount"] = row.net;
    tax["taxRate"] = rate;
    tax["taxAmount"] = row.vat;
    tax["grossAmount"] = row.total;

    Json summary = Json::object();
    summary["netAmount"] = row.net;
    summary["taxAmount"] = row.vat;
    summary["grossAmount"] = row.total;
    summary["itemCount"] = goods->size();

    Json record = Json::object();
    record["sellerDetails"] = std::move(seller);
    record["buyerDetails"] = std::move(buyer);
    record["basicInformation"] = std::move(basic);
    record["goodsDetails"] = std::move(*goods);
    record["taxDetails"] = Json::array({std::move(tax)});
    record["summary"] = std::move(summary);
    return record;
}

// A failed export never leaves a cut-off batch, nor destroys the earlier one of the day.
void write_whole_file(const std::string& path, const std::string& text, ReplacingFile::Target kind) {
    ReplacingFile out(path, kind, strf("Cannot write \"%s\"", path.c_str()));
    out.write(text);
    out.commit();
}

// A reply member as text: a string as it is, a number in its plain form; nothing for anything else.
std::string reply_text(const Json& reply, const char* member) {
    auto it = reply.find(member);
    if (it == reply.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
    if (it->is_number_float()) return real_text(it->get<double>());
    return "";
}

// Failure texts come from the network and the database; the token must never reach the screen.
std::string without_secret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
    return text;
}

}  // namespace

EfrisConfig efris_config() {
    EfrisConfig cfg;
    // Saving the settings with an empty seller TIN keeps it empty; the business TIN fills in only
    // while the key has never been stored.
    if (auto tin = get_setting("efris_tin"))
        cfg.tin = *tin;
    else
        cfg.tin = get_setting("tin", "");
    cfg.device_no = get_setting("efris_device_no", "");
    cfg.api_url = get_setting("efris_api_url", "");
    cfg.api_token = read_token();
    return cfg;
}

void set_efris_config(std::string_view tin, std::string_view device_no, std::string_view api_url,
                      std::string_view api_token) {
    // The other fields do not depend on the token: they are kept even when the credential storage is
    // not there to take it.
    tx([&] {
        set_setting("efris_tin", trim(tin));
        set_setting("efris_device_no", trim(device_no));
        set_setting("efris_api_url", trim(api_url));
    });
    try {
        save_credential(TOKEN_KEY, trim(api_token));
    } catch (const CredentialError& e) {
        throw CredentialError(strf("The other EFRIS settings were saved. %s", e.what()));
    }
}

void _efris_enqueue_with(std::int64_t doc_id) {
    try {
        savepoint([&] { efris_enqueue(doc_id); });
    } catch (const TransactionLost&) {
        throw;
    } catch (...) {
    }
}

std::optional<std::int64_t> efris_enqueue(std::int64_t doc_id) {
    auto found =
        q1("SELECT d.doctype, d.number, d.doc_date, d.total, d.vat, d.ref_doc_id, o.number AS original_no, "
           "c.name AS buyer, c.tin AS buyer_tin FROM documents d LEFT JOIN contacts c ON c.id = d.contact_id "
           "LEFT JOIN documents o ON o.id = d.ref_doc_id WHERE d.id = ?",
           {doc_id});
    if (!found) return std::nullopt;
    const std::string doctype = (*found)["doctype"].str();
    if (doctype != "Invoice" && doctype != "CreditNote") return std::nullopt;
    const Row& doc = *found;
    // A copy taken now: later changes to the invoice or its contact do not reach the queue.
    std::string buyer = doc["buyer"].str();
    if (buyer.empty()) buyer = "Walk-in";
    double total = doc["total"].num();
    double vat = doc["vat"].num();
    return ex(
        "INSERT INTO efris_queue(doc_id, invoice_no, doc_date, buyer, buyer_tin, net, vat, total, status, "
        "created_at, kind, original_doc_id, original_no) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 'Pending', ?, ?, ?, "
        "?)",
        {doc_id, doc["number"].str(), doc["doc_date"], buyer, doc["buyer_tin"].str(), round2(total - vat),
         vat, total, now(), doctype, doc["ref_doc_id"], doc["original_no"].str()});
}

namespace {

// A credit note's original fiscal number is read when the record is built: EFRIS may issue it after the
// credit note was queued.
constexpr const char* ORIGINAL_FISCAL_NO =
    "COALESCE((SELECT o.fiscal_no FROM efris_queue o WHERE o.doc_id = efris_queue.original_doc_id "
    "AND o.fiscal_no IS NOT NULL AND o.fiscal_no <> '' ORDER BY o.id DESC LIMIT 1), '')";

}  // namespace

std::vector<EfrisQueueRow> efris_queue_rows(const std::optional<std::string>& status, int limit) {
    std::string sql =
        std::string("SELECT id, doc_id, invoice_no, doc_date, buyer, buyer_tin, net, vat, total, status, fiscal_no, "
                    "verification_code, created_at, COALESCE(kind, 'Invoice'), COALESCE(original_no, ''), ") +
        ORIGINAL_FISCAL_NO + " FROM efris_queue";
    Params params;
    if (status) {
        sql += " WHERE status = ?";
        params.emplace_back(*status);
    }
    // SQLite reads a negative limit as "no limit".
    sql += " ORDER BY id DESC LIMIT ?";
    params.emplace_back(limit < 0 ? 0 : limit);

    std::vector<EfrisQueueRow> out;
    for (const Row& r : q(sql, params)) {
        EfrisQueueRow row;
        row.id = r[0].i64();
        row.doc_id = r[1].i64();
        row.invoice_no = r[2].str();
        row.doc_date = r[3].str();
        row.buyer = r[4].str();
        row.buyer_tin = r[5].str();
        row.net = r[6].num();
        row.vat = r[7].num();
        row.total = r[8].num();
        row.status = r[9].str();
        row.fiscal_no = r[10].opt_str();
        row.verification_code = r[11].opt_str();
        row.created_at = r[12].str();
        row.kind = r[13].str();
        row.original_no = r[14].str();
        row.original_fiscal_no = r[15].str();
        out.push_back(std::move(row));
    }
    return out;
}

Json _efris_payload(const EfrisQueueRow& row) {
    return payload(row, payload_context());
}

std::pair<std::optional<std::string>, std::string> efris_export_json(const std::optional<std::string>& path) {
    std::vector<EfrisQueueRow> listed = efris_queue_rows("Pending", EFRIS_QUEUE_LIMIT);
    // Rows that another program on the same books is sending or exporting stay out of this batch, and the
    // rest are held until they are marked, then read again: one may have gone out since the list was read.
    std::vector<std::unique_ptr<RowClaim>> claims;
    std::vector<EfrisQueueRow> rows;
    int elsewhere = 0;
    for (EfrisQueueRow& row : listed) {
        auto claim = std::make_unique<RowClaim>(RowClaim::Kind::EfrisQueue, row.id);
        if (!claim->held()) {
            ++elsewhere;
            continue;
        }
        auto status = q1("SELECT status FROM efris_queue WHERE id = ?", {row.id});
        if (!status || (*status)[0].str() != "Pending") continue;
        claims.push_back(std::move(claim));
        rows.push_back(std::move(row));
    }
    const std::string others =
        elsewhere > 0 ? strf(" %d invoice(s) are being sent by another user.", elsewhere) : std::string();
    if (rows.empty())
        return {std::nullopt, "Nothing pending — every invoice is already exported/submitted." + others};

    PayloadContext ctx = payload_context();
    Json batch = Json::array();
    for (const EfrisQueueRow& row : rows) batch.push_back(payload(row, ctx));

    const bool chosen = path && !path->empty();
    std::string file = chosen ? *path : (fs::path(data_dir()) / ("EFRIS_batch_" + today() + ".json")).string();
    // The file first: rows become Exported only once the batch holding them is safely written. The batch
    // in the data folder is ours, readable by the owner only; a file the user chose keeps its own rules.
    write_whole_file(file, json_indented(batch, 2, TEXT_EOL),
                     chosen ? ReplacingFile::Target::Chosen : ReplacingFile::Target::Own);

    tx([&] {
        for (const EfrisQueueRow& row : rows)
            ex("UPDATE efris_queue SET status = 'Exported' WHERE id = ? AND status = 'Pending'", {row.id});
    });
    return {file, strf("Exported %d invoice(s) for EFRIS.", static_cast<int>(rows.size())) + others};
}

std::pair<bool, std::string> efris_submit_api(int timeout_s) {
    int submitted = 0;
    std::string token;
    try {
        EfrisConfig cfg = efris_config();
        token = cfg.api_token;
        if (cfg.api_url.empty() || cfg.api_token.empty())
            return {false,
                    "EFRIS API not configured. Enter your URA integration URL and token in Settings, or use "
                    "'Export for EFRIS' with a licensed integrator."};

        std::vector<EfrisQueueRow> rows = efris_queue_rows("Pending", EFRIS_QUEUE_LIMIT);
        std::vector<EfrisQueueRow> exported = efris_queue_rows("Exported", EFRIS_QUEUE_LIMIT);
        rows.insert(rows.end(), exported.begin(), exported.end());
        if (rows.empty()) return {true, "Queue is clear — nothing to submit."};

        std::string url = cfg.api_url;
        while (!url.empty() && url.back() == '/') url.pop_back();
        url += "/invoice";

        // A credit note names its invoice's fiscal number: the invoices of a run go first, and a note whose
        // invoice has none yet waits for a later run rather than go out without it.
        std::stable_partition(rows.begin(), rows.end(), [](const EfrisQueueRow& r) { return r.kind != "CreditNote"; });
        int waiting = 0, elsewhere = 0;
        PayloadContext ctx = payload_context();
        for (EfrisQueueRow& row : rows) {
            // Another program on the same books may be sending this row, or may have sent it since the
            // queue was read: the row is held until its status is written, and read again once held.
            RowClaim claim(RowClaim::Kind::EfrisQueue, row.id);
            if (!claim.held()) {
                ++elsewhere;
                continue;
            }
            auto now_status = q1("SELECT status FROM efris_queue WHERE id = ?", {row.id});
            if (!now_status || ((*now_status)[0].str() != "Pending" && (*now_status)[0].str() != "Exported"))
                continue;
            if (row.kind == "CreditNote") {
                row.original_fiscal_no =
                    (*q1(std::string("SELECT ") + ORIGINAL_FISCAL_NO + " FROM efris_queue WHERE id = ?", {row.id}))[0]
                        .str();
                if (row.original_fiscal_no.empty()) {
                    ++waiting;
                    continue;
                }
            }
            Json body = Json::object();
            body["token"] = cfg.api_token;
            body["invoice"] = payload(row, ctx);
            Json reply = _http_post(url, body, timeout_s);
            if (!reply.is_object()) throw Error("The EFRIS endpoint's reply is not a JSON object.");

            bool accepted = json_truthy(reply, "ok");
            if (!accepted) {
                auto state = reply.find("returnStateInfo");
                if (state != reply.end()) {
                    if (!state->is_object())
                        throw Error("The EFRIS endpoint's reply has a returnStateInfo that is not an object.");
                    auto code = state->find("returnCode");
                    accepted = code != state->end() && code->is_string() && code->get<std::string>() == "00";
                }
            }
            if (!accepted) continue;

            std::string fiscal_no = reply_text(reply, "fiscal_no");
            if (fiscal_no.empty()) fiscal_no = reply_text(reply, "invoiceNo");
            ex("UPDATE efris_queue SET status = 'Submitted', fiscal_no = ?, verification_code = ? WHERE id = ?",
               {fiscal_no, reply_text(reply, "verification_code"), row.id});
            ++submitted;
        }
        std::string message = strf("Submitted %d invoice(s) to EFRIS.", submitted);
        if (waiting > 0)
            message += strf(" %d credit note(s) wait for their invoice's fiscal number.", waiting);
        if (elsewhere > 0) message += strf(" %d invoice(s) are being sent by another user.", elsewhere);
        return {true, message};
    } catch (const std::exception& e) {
        return {false, strf("Submitted %d, then failed: %s", submitted, without_secret(e.what(), token).c_str())};
    } catch (...) {
        return {false, strf("Submitted %d, then failed: %s", submitted, "unknown error")};
    }
}

void efris_mark_fiscalised(std::int64_t qid, std::string_view fiscal_no, std::string_view code) {
    if (auto row = q1("SELECT status FROM efris_queue WHERE id = ?", {qid}); row && (*row)[0].str() == "Withdrawn")
        throw Error("This invoice was voided and withdrawn from EFRIS; it cannot be marked fiscalised.");
    ex("UPDATE efris_queue SET status = 'Fiscalised', fiscal_no = ?, verification_code = ? WHERE id = ?",
       {trim(fiscal_no), trim(code), qid});
}

}  // namespace core
