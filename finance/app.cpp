#include "finance/app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/backups.h"
#include "core/books.h"
#include "core/credentials.h"
#include "core/db.h"
#include "core/demo.h"
#include "core/periods.h"
#include "core/recurring.h"
#include "finance/auto_backup.h"
#include "finance/shared_books.h"
#include "finance/screens/accounts_screen.h"
#include "finance/screens/contacts_screen.h"
#include "finance/screens/dashboard_screen.h"
#include "finance/screens/efris_screen.h"
#include "finance/screens/erase_window.h"
#include "finance/screens/first_run.h"
#include "finance/screens/invoices_screen.h"
#include "finance/screens/login_screen.h"
#include "finance/screens/payroll_screen.h"
#include "finance/screens/reports_screen.h"
#include "finance/screens/settings_screen.h"
#include "finance/screens/stock_screen.h"
#include "finance/screens/taxes_screen.h"
#include "finance/screens/transactions_screen.h"
#include "finance/screens/users_screen.h"
#include "finance/widgets/busy.h"
#include "finance/widgets/date_picker.h"
#include "finance/widgets/figure_loader.h"
#include "finance/widgets/keys.h"
#include "finance/widgets/style.h"

#ifdef TAVELO_WITH_PDFS
#include "pdfs/pdfs.h"
#endif

namespace finance {

bool HAS_PDF = false;

QIcon app_icon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1/tavelo-finance.png").arg(size), QSize(size, size));
    return icon;
}

QString pdf_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) return QString::fromStdString(core::data_dir());
    return QDir(documents).filePath(QStringLiteral("Tavelo Finance"));
}

bool load_pdf_output() {
#ifdef TAVELO_WITH_PDFS
    try {
        HAS_PDF = pdfs::available();
    } catch (...) {
        HAS_PDF = false;
    }
#else
    HAS_PDF = false;
#endif
    return HAS_PDF;
}

namespace {

struct Screen {
    const char* key;
    const char* label;
    const char* icon;
    void (App::*show)();
};

const Screen SCREENS[] = {
    {"dashboard", "Dashboard", "📊", &App::show_dashboard},
    {"transactions", "Transactions", "💵", &App::show_transactions},
    {"invoices", "Invoices & Bills", "🧾", &App::show_invoices},
    {"accounts", "Chart of Accounts", "📒", &App::show_accounts},
    {"reports", "Financial Reports", "📈", &App::show_reports},
    {"taxes", "Taxes", "🧮", &App::show_taxes},
    {"efris", "EFRIS e-Invoicing", "🧾", &App::show_efris},
    {"stock", "Items & Stock", "📦", &App::show_stock},
    {"payroll", "Staff & Payroll", "\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1", &App::show_payroll},
    {"contacts", "Customers & Suppliers", "👥", &App::show_contacts},
    {"users", "Users", "🔑", &App::show_users},
    {"settings", "Settings", "⚙", &App::show_settings},
};

// The list-view look, and the inner margins and mask of entries and drop-downs. The type is the list's
// own font (ListView), the desktop's.
constexpr const char* LIST_STYLE = R"(
QTreeView { background: #ffffff; color: #1c2a31; border: 1px solid #e2e8ea; }
QTreeView::item { height: 26px; }
QTreeView::item:selected { background: #10657a; color: #ffffff; }
QHeaderView::section { color: #1c2a31;
                       background: #eef3f4; border: none; border-right: 1px solid #e2e8ea;
                       border-bottom: 1px solid #e2e8ea; padding: 4px 6px; }
QLineEdit { padding: 4px; lineedit-password-character: 8226; }
QComboBox { padding: 4px; }
)";

// The automatic backup while someone works: at most one an hour, looked for every minute.
constexpr int BACKUP_EVERY_MINUTES = 60;
constexpr int BACKUP_CHECK_MS = 60 * 1000;

}  // namespace

App::App(std::unique_ptr<Prompts> prompts) : prompts_(std::move(prompts)) {
    if (!prompts_) prompts_ = std::make_unique<DialogPrompts>(this);
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    setWindowIcon(app_icon());
    fill(this, BG);
    install_label_painter();
    install_key_habits();
    restore_geometry();
    open_remembered_server();
    // Several programs share books on a server; only a file is one window's.
    if (!core::on_server() && !books_lock_.hold(QString::fromStdString(core::db_path()))) throw BooksInUse();
    core::init_db();
#ifdef TAVELO_WITH_PDFS
    // Printed documents outlive a reboot, which empties the temporary folder.
    pdfs::set_output_folder(pdf_folder().toStdString());
#endif
    _style();
    _backups = new AutoBackup(this);
    auto* hourly = new QTimer(this);
    hourly->setObjectName(QStringLiteral("backup_timer"));
    hourly->setInterval(BACKUP_CHECK_MS);
    connect(hourly, &QTimer::timeout, this, [this] { _backup_tick(); });
    hourly->start();
    _show_login();
}

App::~App() {
    // A screen's figures still being worked out read the books the window is leaving.
    wait_for_figure_workers();
}

// ---- window size and place ----

namespace {

constexpr int DEFAULT_WIDTH = 1180, DEFAULT_HEIGHT = 740;
// Room for the window manager's title bar, which the window's own size does not count.
constexpr int TITLE_BAR = 40;
constexpr const char* GEOMETRY_KEY = "window/geometry";

// The desktop's settings store for this program (not the book file: the window belongs to the computer).
QSettings window_settings() {
    return QSettings(QStringLiteral("Tavelo"), QString::fromUtf8(APP_NAME));
}

}  // namespace

void App::restore_geometry() {
    const QByteArray saved = window_settings().value(QLatin1String(GEOMETRY_KEY)).toByteArray();
    if (!saved.isEmpty() && restoreGeometry(saved)) {
        keep_on_screen();
        return;
    }
    resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    const QScreen* s = screen();
    const QSize free = s ? s->availableSize() : QSize();
    if (s && (ON_WIN || free.width() < DEFAULT_WIDTH || free.height() < DEFAULT_HEIGHT + TITLE_BAR))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void App::keep_on_screen() {
    // A size remembered on a larger screen, or a place on a screen no longer attached, would leave part of
    // the window, its title bar among it, where nobody can reach it.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QScreen* s = QGuiApplication::screenAt(frameGeometry().center());
    if (!s) s = screen();
    if (!s) return;
    const QRect free = s->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(size().boundedTo(free.size() - frame));
    const QRect outer = frameGeometry();
    move(std::clamp(outer.x(), free.left(), free.right() + 1 - outer.width()),
         std::clamp(outer.y(), free.top(), free.bottom() + 1 - outer.height()));
}

void App::closeEvent(QCloseEvent* event) {
    window_settings().setValue(QLatin1String(GEOMETRY_KEY), saveGeometry());
    // The last backup of the run is written before the window goes: the band says why it stays a moment
    // on a large book. After a cloud restore nothing touches the books until the program starts again.
    if (!restart_required_) {
        _backups->wait(this);
        if (_backups->start() == AutoBackup::Start::Started) _backups->wait(this);
    }
    QMainWindow::closeEvent(event);
}

bool App::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && core::on_server()) redraw_current();
    return QMainWindow::event(event);
}

void App::redraw_current() {
    if (!user || !_cur || !content || busy() || core::in_tx() || restart_required_) return;
    // Inside a dialog's own event loop the code that opened it still holds the screen's widgets.
    if (QThread::currentThread()->loopLevel() > 1) return;
    // Another window of the program (a dialog over the screen) still works on what is drawn.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) return;
    const QString key = *_cur;
    guarded(this, [this, &key] {
        // The transactions screen's form keeps what is being typed: only its list is read again. The
        // settings are a form as a whole.
        if (key == QLatin1String("transactions"))
            _refresh_txns();
        else if (key != QLatin1String("settings"))
            _go(key);
    });
}

App* App::of(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* app = qobject_cast<App*>(w)) return app;
    return nullptr;
}

void App::set_prompts(std::unique_ptr<Prompts> prompts) {
    prompts_ = std::move(prompts);
}

void App::_close_session_windows() {
    // Every window but this one belongs to the session that is ending: the tool windows, the dialogs and
    // the picker. Taken from the application's list, so a window added later cannot be left open.
    if (closing_windows_) return;  // a window's own close may end the session again (see new_password.cpp)
    closing_windows_ = true;
    QList<QPointer<QWidget>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible()) open << w;
    for (const auto& w : open)
        if (w) w->close();
    closing_windows_ = false;
}

void App::retire(QWidget* w) {
    if (!w) return;
    // Out of the content area at once (so nothing finds it there), deleted after the current event: the
    // event may be a press on one of its own buttons.
    w->hide();
    w->setParent(this);
    w->deleteLater();
}

// ---- start-up and sign-in ----

void App::_show_login() {
    _close_session_windows();
    retire(takeCentralWidget());
    side = nullptr;
    content = nullptr;
    _nav.clear();
    _cur.reset();
    login_ = new LoginScreen(*this);
    setCentralWidget(login_);
    if (!books_notice_.isEmpty()) login_->say(std::exchange(books_notice_, QString()));
    login_->focus_username();
}

void App::_pin_unlock() {
    auto pin = prompts().ask_text(QStringLiteral("Enter your PIN"), true);
    if (!pin || pin->isEmpty()) return;
    if (auto u = core::verify_pin(pin->toStdString()))
        _start_app(*u);
    else
        prompts().warning(QStringLiteral("PIN not recognised."));
}

void App::_start_app(const core::SignedInUser& u) {
    // A sign-in that cannot be recorded does not happen: the failure is shown on the sign-in screen.
    core::mark_signed_in(u.username);
    core::log_audit(u.username, "Signed in");
    user = QString::fromStdString(u.username);
    user_role = u.role.empty() ? QStringLiteral("Accountant") : QString::fromStdString(u.role);
    int session = ++session_;
    try {
        int waiting = 0;
        int posted = core::apply_recurring(u.username, &waiting);
        QStringList lines;
        if (posted > 0)
            lines << QStringLiteral("%1 recurring transaction(s) were posted automatically.").arg(posted);
        if (waiting > 0)
            lines << QStringLiteral("%1 standing item%2 wait%3: the books are closed up to %4.")
                         .arg(waiting)
                         .arg(waiting == 1 ? "" : "s")
                         .arg(waiting == 1 ? "s" : "")
                         .arg(QString::fromStdString(core::books_closed_up_to()));
        if (!lines.isEmpty()) {
            QTimer::singleShot(600, this,
                               [this, text = lines.join(QLatin1Char('\n'))] { prompts().info(text); });
        }
    } catch (...) {
        // Sign-in goes on; what was not posted is posted at a later sign-in.
    }
    _build_shell();
    if (core::get_setting("company_name", "").empty()) {
        QTimer::singleShot(150, this, [this, session] {
            if (session == session_ && user) guarded(this, [this] { _first_run_setup(); });
        });
    } else {
        show_dashboard();
    }
}

void App::_sign_out() {
    core::log_audit(user ? user->toStdString() : std::string(), "Signed out");
    core::mark_signed_in("");
    user.reset();
    ++session_;
    _show_login();
    _backups->start();
}

core::SignedInUser App::signed_in() const {
    return {user.value_or(QString()).toStdString(), {}, user_role.toStdString()};
}

void App::_backup_tick() {
    // Never beside network work: its worker thread uses the books' connection, which begin() reads.
    if (!user || restart_required_ || busy() || core::in_tx() || _backups->running()) return;
    try {
        if (!core::backup_due(BACKUP_EVERY_MINUTES)) return;
    } catch (...) {
        return;
    }
    _backups->start();
}

void App::_open_demo() {
    // The demo file beside the books is shared by every book in the folder.
    if (!demo_lock_.hold(QDir(QString::fromStdString(core::data_dir())).filePath(QStringLiteral("finance-demo.db")))) {
        prompts().warning(QString::fromUtf8(BOOKS_IN_USE));
        return;
    }
    core::set_demo(true);
    try {
        core::seed_demo_company();
    } catch (...) {
        // The sandbox still opens; it is only missing its sample business.
    }
    _show_login();
}

void App::_leave_demo() {
    core::set_demo(false);
    demo_lock_.release();
    _show_login();
}

void App::open_remembered_server() {
    auto address = remembered_server();
    if (!address) return;
    try {
        std::string password;
        try {
            password = core::load_server_password(address->key()).value_or("");
        } catch (const core::CredentialError&) {
            // Tried without one: a server that trusts this computer needs none, else its refusal is shown.
        }
        open_server_books(*address, password);
    } catch (const std::exception& e) {
        core::use_books({});
        books_notice_ = QStringLiteral("The shared books on the server could not be opened (%1). The books on this "
                                       "computer are open instead.")
                            .arg(QString::fromUtf8(e.what()));
    }
}

FormDialog* App::_open_shared_books() {
    ServerAddress last = remembered_server().value_or(ServerAddress{});
    std::vector<Field> fields{
        Field::text(QStringLiteral("host"), QStringLiteral("Server (host)"), last.host),
        Field::text(QStringLiteral("port"), QStringLiteral("Port"), QString::number(last.port)),
        Field::text(QStringLiteral("database"), QStringLiteral("Database"), last.database),
        Field::text(QStringLiteral("user"), QStringLiteral("User"), last.user),
        Field::secret(QStringLiteral("password"), QStringLiteral("Password")),
        Field::block(QStringLiteral("tls"), QString(),
                     label(QStringLiteral("A server on another computer is always reached over TLS, with its "
                                          "certificate checked."),
                           9, false, MUT)),
    };
    auto rule = [this](const FormValues& v) -> std::optional<QString> {
        ServerAddress a{v.text(QStringLiteral("host")).trimmed(), 0, v.text(QStringLiteral("database")).trimmed(),
                        v.text(QStringLiteral("user")).trimmed()};
        bool number = false;
        a.port = v.text(QStringLiteral("port")).trimmed().toInt(&number);
        if (!number || a.port < 1 || a.port > 65535) return QStringLiteral("The port is a number from 1 to 65535.");
        if (a.host.isEmpty() || a.database.isEmpty() || a.user.isEmpty())
            return QStringLiteral("Fill in the server, the database and the user.");
        std::string password = v.str(QStringLiteral("password"));
        std::optional<QString> failure;
        run_busy(this, QStringLiteral("Connecting to the server…"), [&] {
            try {
                open_server_books(a, password);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        });
        if (failure) {
            // Back to the books that were open, so that nothing half-chosen stays in use.
            core::use_books({});
            if (auto before = remembered_server()) {
                try {
                    open_server_books(*before, core::load_server_password(before->key()).value_or(""));
                } catch (const std::exception&) {
                    core::use_books({});
                }
            }
            if (!core::on_server() && !books_lock_.held())
                books_lock_.hold(QString::fromStdString(core::db_path()));
            return failure;
        }
        // The password lives in the secret service only; without one it is asked again at the next start.
        try {
            if (password.empty())
                core::delete_server_password(a.key());
            else
                core::store_server_password(a.key(), password);
        } catch (const core::CredentialError& e) {
            books_notice_ = QString::fromUtf8(e.what());
        }
        remember_server(a);
        books_lock_.release();
        QTimer::singleShot(0, this, [this] { _show_login(); });
        return std::nullopt;
    };
    auto* dialog = _form(QStringLiteral("Open shared books on a server"), std::move(fields), rule);
    if (auto* open = dialog->findChild<QLabel*>(QStringLiteral("save"))) open->setText(QStringLiteral("Open"));
    return dialog;
}

void App::_use_local_books() {
    remember_server(std::nullopt);
    core::use_books({});
    if (!books_lock_.hold(QString::fromStdString(core::db_path()))) {
        prompts().warning(QString::fromUtf8(BOOKS_IN_USE));
    } else {
        core::init_db();
    }
    _show_login();
}

// ---- the shell ----

void App::_style() {
    setStyleSheet(QString::fromLatin1(LIST_STYLE));
}

FlatButton* App::_flat(QWidget* parent, const QString& text, std::function<void()> command,
                       const FlatStyle& style) {
    return new FlatButton(parent, text, std::move(command), style);
}

std::vector<NavItem> App::nav_items() const {
    std::vector<NavItem> items;
    for (const auto& s : SCREENS) {
        if (QLatin1String(s.key) == QLatin1String("users") && user_role != QLatin1String("Admin")) continue;
        items.push_back({QString::fromUtf8(s.key), QString::fromUtf8(s.label), QString::fromUtf8(s.icon)});
    }
    return items;
}

void App::_build_shell() {
    retire(takeCentralWidget());
    login_ = nullptr;
    auto* shell = new QWidget(this);
    auto* row = new QHBoxLayout(shell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    QString who = QStringLiteral("   👤 %1 · %2").arg(user.value_or(QString()), user_role);
    side = new NavBar(shell, nav_items(), core::in_demo(), who, [this](const QString& key) { _go(key); },
                      [this] { _sign_out(); });
    row->addWidget(side);

    content = new QWidget(shell);
    content->setObjectName(QStringLiteral("content"));
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    row->addWidget(content, 1);

    _nav = side->entries();
    _cur.reset();
    setCentralWidget(shell);
    // The keyboard starts at the top of the navigation.
    if (!_nav.empty()) _nav.at(nav_items().front().key)->setFocus();
}

QVBoxLayout* App::content_layout() const {
    return content ? static_cast<QVBoxLayout*>(content->layout()) : nullptr;
}

void App::_go(const QString& key) {
    for (const auto& s : SCREENS) {
        if (key == QLatin1String(s.key)) {
            (this->*s.show)();
            return;
        }
    }
}

void App::_clear() {
    if (!content) return;
    auto* box = content_layout();
    while (QLayoutItem* item = box->takeAt(0)) delete item;  // widgets are retired below
    for (QWidget* w : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) retire(w);
}

void App::_mark(const QString& key) {
    for (auto& [k, entry] : _nav) entry->set_current(k == key);
    _cur = key;
}

QWidget* App::_header(const QString& title, const QString& subtitle) {
    auto* band = new QWidget(content);
    band->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(24, 18, 24, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = shrinkable(label(title, 20, true, INK));
    t->setObjectName(QStringLiteral("page_title"));
    texts->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* s = label(subtitle, 11, false, MUT);
        s->setObjectName(QStringLiteral("page_subtitle"));
        s->setWordWrap(true);
        texts->addWidget(s);
    }
    row->addLayout(texts, 1);
    content_layout()->addWidget(band);
    return band;
}

QWidget* App::_line(QWidget* parent, const QString& text, const QString& value, bool bold, const char* color,
                    int indent, int size) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("report_line"));
    fill(row, WHITE);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 3, 12, 3);
    auto* l = shrinkable(label(QString(4 * indent, QLatin1Char(' ')) + text, size, bold, color, row));
    l->setObjectName(QStringLiteral("line_label"));
    auto* v = label(value, size, bold, color, row);
    v->setObjectName(QStringLiteral("line_value"));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(l, 1);
    h->addWidget(v);
    return row;
}

QString App::_company() const {
    std::string name = core::get_setting("company_name", "");
    return name.empty() ? QStringLiteral("Your business") : QString::fromStdString(name);
}

void App::_show_pdf(const std::string& path) {
#ifdef TAVELO_WITH_PDFS
    if (pdfs::open_in_viewer(path)) return;
#endif
    prompts().info(QStringLiteral("Saved as %1").arg(QString::fromStdString(path)));
}

std::optional<QString> App::_print_pdf(const std::function<std::string()>& make) {
#ifdef TAVELO_WITH_PDFS
    try {
        const std::string path = make();
        _show_pdf(path);
        return QString::fromStdString(path);
    } catch (const std::exception& e) {
        prompts().error(QString::fromUtf8(e.what()));
    }
#else
    (void)make;
    prompts().error(QStringLiteral("PDF output is not available."));
#endif
    return std::nullopt;
}

void App::_date_picker(QLineEdit* entry) {
    // Window-modal over the entry's window (a dialog, or the main window): nothing under it reacts, and
    // closing it hands the input back to that window.
    auto* picker = new DatePicker(entry);
    picker->open();
}

FlatButton* App::_cal_btn(QWidget* parent, QLineEdit* entry) {
    QPointer<QLineEdit> target(entry);
    auto* button = _flat(parent, QStringLiteral("📅"), [this, target] { if (target) _date_picker(target); },
                         {.points = 10, .pad_x = 6, .pad_y = 2});
    button->setAccessibleName(QStringLiteral("Pick a date"));
    // Out of the Tab order: F4 or Alt+Down in the entry opens the calendar.
    button->setFocusPolicy(Qt::NoFocus);
    open_picker_on_keys(entry);
    return button;
}

AccChoices App::_acc_choices(const std::vector<std::string>& types, bool cash_only) {
    return acc_choices(types, cash_only);
}

FormDialog* App::_form(const QString& title, std::vector<Field> fields, SaveRule rule) {
    auto* dialog = new FormDialog(*this, title, std::move(fields), std::move(rule));
    dialog->open();
    return dialog;
}

// ---- screens ----

void App::header_only(const QString& key, const QString& title, const QString& subtitle) {
    _clear();
    _mark(key);
    _header(title, subtitle);
    content_layout()->addStretch(1);
}

// A screen that cannot read the books leaves its header and says why; the window goes on.
template <typename Screen>
void App::show_screen(const QString& key) {
    _clear();
    _mark(key);
    try {
        new Screen(*this);
    } catch (const std::exception& e) {
        content_layout()->addStretch(1);
        prompts().error(QString::fromUtf8(e.what()));
    }
}

void App::show_dashboard() {
    show_screen<DashboardScreen>(QStringLiteral("dashboard"));
}

void App::show_transactions() {
    show_screen<TransactionsScreen>(QStringLiteral("transactions"));
}

void App::_refresh_txns() {
    if (auto* screen = content ? content->findChild<TransactionsScreen*>() : nullptr)
        screen->_refresh_txns();
    else
        show_transactions();
}

void App::show_invoices() {
    show_screen<InvoicesScreen>(QStringLiteral("invoices"));
}

void App::show_accounts() {
    show_screen<AccountsScreen>(QStringLiteral("accounts"));
}

void App::show_reports() {
    show_screen<ReportsScreen>(QStringLiteral("reports"));
}

void App::show_taxes() {
    show_screen<TaxesScreen>(QStringLiteral("taxes"));
}

void App::show_efris() {
    show_screen<EfrisScreen>(QStringLiteral("efris"));
}

void App::show_stock() {
    show_screen<StockScreen>(QStringLiteral("stock"));
}

void App::show_payroll() {
    show_screen<PayrollScreen>(QStringLiteral("payroll"));
}

void App::show_contacts() {
    show_screen<ContactsScreen>(QStringLiteral("contacts"));
}

void App::show_users() {
    // Only an Admin has the entry; the check keeps any other way in shut as well.
    if (user_role != QLatin1String("Admin")) return;
    _clear();
    _mark(QStringLiteral("users"));
    new UsersScreen(*this);
}

void App::show_settings() {
    show_screen<SettingsScreen>(QStringLiteral("settings"));
}

EraseWindow* App::_erase_data() {
    // Only an Admin is offered the erase; the check keeps any other way in shut as well.
    if (user_role != QLatin1String("Admin")) return nullptr;
    auto* window = new EraseWindow(*this);
    window->open();
    return window;
}

void App::_books_restored(const QString& message) {
    user.reset();
    ++session_;
    _show_login();
    prompts().info(message);
}

void App::_restart_required(const QString& message) {
    // No audit entry and no other book access: the connection would open the restored file.
    restart_required_ = true;
    user.reset();
    ++session_;
    _close_session_windows();
    retire(takeCentralWidget());
    side = nullptr;
    content = nullptr;
    _nav.clear();
    _cur.reset();
    login_ = nullptr;
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("restart_page"));
    fill(page, BG);
    auto* box = new QVBoxLayout(page);
    box->addStretch(1);
    auto* text = label(message, 14, true, INK, page);
    text->setObjectName(QStringLiteral("restart_message"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    box->addWidget(text);
    auto* close_button =
        _flat(page, QStringLiteral("Close %1").arg(QString::fromUtf8(APP_NAME)), [this] { close(); });
    close_button->setObjectName(QStringLiteral("close_program"));
    box->addSpacing(12);
    box->addWidget(close_button, 0, Qt::AlignHCenter);
    box->addStretch(2);
    setCentralWidget(page);
    close_button->setFocus();
}

void App::_first_run_setup() {
    auto* setup = new FirstRunSetup(*this);
    setup->open();
}

}  // namespace finance
