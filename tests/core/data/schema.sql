CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY, code TEXT UNIQUE, name TEXT NOT NULL, type TEXT NOT NULL, subtype TEXT,
    is_cash INTEGER DEFAULT 0, active INTEGER DEFAULT 1, notes TEXT);
CREATE TABLE journal (
    id INTEGER PRIMARY KEY, entry_date TEXT NOT NULL, reference TEXT, memo TEXT, source TEXT,
    contact_id INTEGER, created_at TEXT, created_by TEXT, voided INTEGER DEFAULT 0, currency TEXT, fx_rate REAL DEFAULT 1, void_reason TEXT, voided_by TEXT, voided_at TEXT, document_id INTEGER, amount REAL);
CREATE TABLE journal_lines (
    id INTEGER PRIMARY KEY, journal_id INTEGER NOT NULL REFERENCES journal(id),
    account_id INTEGER NOT NULL REFERENCES accounts(id), debit REAL DEFAULT 0, credit REAL DEFAULT 0,
    description TEXT, reconciled INTEGER DEFAULT 0, enterprise_id INTEGER);
CREATE TABLE contacts (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT DEFAULT 'Customer', phone TEXT, email TEXT,
    tin TEXT, address TEXT, active INTEGER DEFAULT 1);
CREATE TABLE documents (
    id INTEGER PRIMARY KEY, doctype TEXT NOT NULL, number TEXT, contact_id INTEGER REFERENCES contacts(id),
    doc_date TEXT, due_date TEXT, total REAL DEFAULT 0, vat REAL DEFAULT 0, paid REAL DEFAULT 0,
    status TEXT DEFAULT 'Open', memo TEXT, journal_id INTEGER REFERENCES journal(id), created_at TEXT, credited REAL DEFAULT 0, ref_doc_id INTEGER);
CREATE TABLE users (
    id INTEGER PRIMARY KEY, username TEXT UNIQUE NOT NULL, full_name TEXT, password_hash TEXT, pin_hash TEXT,
    role TEXT DEFAULT 'Accountant', active INTEGER DEFAULT 1);
CREATE TABLE audit_log (
    id INTEGER PRIMARY KEY, ts TEXT, username TEXT, action TEXT, details TEXT);
CREATE TABLE taxes (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, rate REAL DEFAULT 0, basis TEXT DEFAULT 'Profit',
    authority TEXT DEFAULT 'URA', active INTEGER DEFAULT 1);
CREATE TABLE employees (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, role TEXT, gross_salary REAL DEFAULT 0,
    commission_pct REAL DEFAULT 0, phone TEXT, tin TEXT, nssf_no TEXT, bank TEXT, active INTEGER DEFAULT 1);
CREATE TABLE payroll (
    id INTEGER PRIMARY KEY, employee_id INTEGER, employee_name TEXT, period TEXT, gross REAL, paye REAL,
    nssf_employee REAL, nssf_employer REAL, lst REAL, commission REAL DEFAULT 0, net REAL, journal_id INTEGER,
    created_at TEXT);
CREATE TABLE efris_queue (
    id INTEGER PRIMARY KEY, doc_id INTEGER, invoice_no TEXT, doc_date TEXT, buyer TEXT, buyer_tin TEXT,
    net REAL, vat REAL, total REAL, status TEXT DEFAULT 'Pending', fiscal_no TEXT, verification_code TEXT,
    created_at TEXT, kind TEXT DEFAULT 'Invoice', original_doc_id INTEGER, original_no TEXT);
CREATE TABLE budgets (
    id INTEGER PRIMARY KEY, account_id INTEGER, year TEXT, amount REAL, UNIQUE(account_id, year));
CREATE TABLE recurring (
    id INTEGER PRIMARY KEY, kind TEXT, memo TEXT, amount REAL, account_id INTEGER, cash_account_id INTEGER,
    day_of_month INTEGER DEFAULT 1, last_applied TEXT, active INTEGER DEFAULT 1, enterprise_id INTEGER);
CREATE TABLE items (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, unit TEXT DEFAULT 'kg', cost_price REAL DEFAULT 0,
    selling_price REAL DEFAULT 0, qty REAL DEFAULT 0, reorder_level REAL DEFAULT 0, active INTEGER DEFAULT 1);
CREATE TABLE stock_moves (
    id INTEGER PRIMARY KEY, item_id INTEGER, item_name TEXT, move_date TEXT, kind TEXT, qty REAL,
    unit_cost REAL DEFAULT 0, note TEXT, created_at TEXT, batch_id INTEGER, value REAL, document_id INTEGER);
CREATE TABLE production_batches (
    id INTEGER PRIMARY KEY, batch_date TEXT NOT NULL, note TEXT, recipe_id INTEGER, total_cost REAL DEFAULT 0,
    created_at TEXT);
CREATE TABLE recipes (
    id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, main_item_id INTEGER, created_at TEXT);
CREATE TABLE recipe_lines (
    id INTEGER PRIMARY KEY, recipe_id INTEGER NOT NULL REFERENCES recipes(id), role TEXT NOT NULL,
    item_id INTEGER, per_unit REAL, share REAL);
CREATE TABLE assets (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, acquired TEXT, cost REAL, life_years REAL DEFAULT 5,
    salvage REAL DEFAULT 0, accum_dep REAL DEFAULT 0, last_dep_period TEXT, active INTEGER DEFAULT 1, disposed_on TEXT, proceeds REAL, enterprise_id INTEGER);
CREATE TABLE statement_mappings (account_id INTEGER PRIMARY KEY, mapping TEXT NOT NULL);
CREATE TABLE statement_rules (
    id INTEGER PRIMARY KEY, pattern TEXT UNIQUE NOT NULL, kind TEXT, account_id INTEGER, contact_id INTEGER,
    used_at TEXT);
CREATE TABLE statement_rows (
    id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, row_date TEXT NOT NULL, amount REAL NOT NULL,
    reference TEXT, description TEXT, line_id INTEGER, imported_at TEXT);
CREATE TABLE payroll_payments (
    id INTEGER PRIMARY KEY, payroll_id INTEGER NOT NULL, kind TEXT NOT NULL, amount REAL NOT NULL,
    journal_id INTEGER NOT NULL, paid_on TEXT NOT NULL);
CREATE TABLE document_lines (
    id INTEGER PRIMARY KEY, document_id INTEGER NOT NULL REFERENCES documents(id), line_no INTEGER NOT NULL,
    item_id INTEGER, account_id INTEGER, description TEXT, qty REAL NOT NULL, unit_price REAL NOT NULL,
    vat_code TEXT NOT NULL, net REAL NOT NULL, vat REAL NOT NULL, cost REAL DEFAULT 0, enterprise_id INTEGER);
CREATE TABLE enterprises (
    id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, kind TEXT NOT NULL, unit TEXT, active INTEGER DEFAULT 1);
CREATE TABLE enterprise_years (
    enterprise_id INTEGER NOT NULL, year TEXT NOT NULL, budget REAL, quantity REAL,
    PRIMARY KEY(enterprise_id, year));
CREATE TABLE employee_enterprises (
    employee_id INTEGER NOT NULL, enterprise_id INTEGER NOT NULL, share REAL NOT NULL, line_no INTEGER,
    PRIMARY KEY(employee_id, enterprise_id));
CREATE TABLE monthly_balances (
    account_id INTEGER NOT NULL, month TEXT NOT NULL, enterprise_id INTEGER NOT NULL, kind INTEGER NOT NULL,
    slot INTEGER NOT NULL DEFAULT 0, debit_cents INTEGER NOT NULL, credit_cents INTEGER NOT NULL,
    debit_rest REAL NOT NULL, credit_rest REAL NOT NULL, lines INTEGER NOT NULL,
    PRIMARY KEY(account_id, month, enterprise_id, kind, slot));
CREATE TABLE monthly_cash_flow (
    month TEXT NOT NULL, account_id INTEGER NOT NULL, inflow INTEGER NOT NULL, slot INTEGER NOT NULL DEFAULT 0,
    cents INTEGER NOT NULL, rest REAL NOT NULL, lines INTEGER NOT NULL,
    PRIMARY KEY(month, account_id, inflow, slot));
CREATE INDEX ix_lines_journal ON journal_lines(journal_id);
CREATE INDEX ix_lines_account ON journal_lines(account_id);
CREATE INDEX ix_journal_date ON journal(entry_date);
CREATE INDEX ix_lines_account_entry ON journal_lines(account_id, journal_id, debit, credit);
CREATE INDEX ix_journal_voided ON journal(id) WHERE voided IS NOT 0;
CREATE INDEX ix_journal_source ON journal(source, entry_date);
CREATE INDEX ix_lines_entry_debit ON journal_lines(journal_id, id, debit);
CREATE INDEX ix_statement_rows ON statement_rows(account_id, row_date, amount);
CREATE INDEX ix_payroll_payments ON payroll_payments(payroll_id, kind);
CREATE VIRTUAL TABLE journal_text USING fts5(memo, reference, tokenize = 'trigram')
/* journal_text(memo,reference) */;
CREATE TABLE IF NOT EXISTS 'journal_text_data'(id INTEGER PRIMARY KEY, block BLOB);
CREATE TABLE IF NOT EXISTS 'journal_text_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS 'journal_text_content'(id INTEGER PRIMARY KEY, c0, c1);
CREATE TABLE IF NOT EXISTS 'journal_text_docsize'(id INTEGER PRIMARY KEY, sz BLOB);
CREATE TABLE IF NOT EXISTS 'journal_text_config'(k PRIMARY KEY, v) WITHOUT ROWID;
CREATE INDEX ix_journal_contact ON journal(contact_id) WHERE contact_id IS NOT NULL;
CREATE INDEX ix_document_lines ON document_lines(document_id, line_no);
CREATE INDEX ix_journal_amount ON journal(amount);
CREATE UNIQUE INDEX ux_documents_number ON documents(doctype, number) WHERE doctype IN ('Invoice', 'Quote') AND number <> '';
