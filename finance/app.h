#pragma once
// The main window: sign-in, the shell (navigation bar and content area) and the screens drawn into it.
// App owns the signed-in user, the navigation and the current screen; dialogs and the date picker are
// short-lived windows over it.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/users.h"
#include "core/version.h"
#include "finance/book_lock.h"
#include "finance/prompts.h"
#include "finance/widgets/accounts.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/form_dialog.h"
#include "finance/widgets/nav_bar.h"
#include "finance/widgets/style.h"

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

class QIcon;

namespace finance {

inline constexpr const char* APP_NAME = core::APP_NAME;
inline constexpr const char* APP_TITLE = core::APP_NAME;
inline constexpr const char* APP_VERSION = core::APP_VERSION;

// Whether PDF output loaded at start; screens offer print and PDF buttons only when it did.
extern bool HAS_PDF;
// Loads the PDF output when the build has it; sets and returns HAS_PDF.
bool load_pdf_output();
// The folder printed documents are written into: "Tavelo Finance" in the user's documents folder, or the
// data folder when there is no documents folder.
QString pdf_folder();
// The program's icon at every size it is drawn in, for the window and the task bar.
QIcon app_icon();
// The name of the desktop entry that starts the program, for desktops that match windows to it.
inline constexpr const char* DESKTOP_ID = "ug.tavelo.finance";

#ifdef Q_OS_WIN
inline constexpr bool ON_WIN = true;
#else
inline constexpr bool ON_WIN = false;
#endif

class AutoBackup;
class EraseWindow;
class LoginScreen;

class App : public QMainWindow {
    Q_OBJECT
  public:
    // Locks and prepares the book file and shows the sign-in screen; prompts default to the desktop's own
    // boxes. Throws BooksInUse when another window has the book open.
    explicit App(std::unique_ptr<Prompts> prompts = nullptr);
    ~App() override;

    // The App that a widget (or a dialog over the window) belongs to, or null.
    static App* of(QWidget* w);

    Prompts& prompts() { return *prompts_; }
    void set_prompts(std::unique_ptr<Prompts> prompts);

    // The signed-in username, or nothing while the sign-in screen shows; and that user's role.
    std::optional<QString> user;
    QString user_role = QStringLiteral("Viewer");

    // Start-up and sign-in.
    void _show_login();
    void _pin_unlock();
    void _start_app(const core::SignedInUser& u);
    // Asks an Admin who signed in with the installation's password for a new one, then starts the
    // application; cancelling returns to the sign-in screen.
    FormDialog* _dlg_new_password(const core::SignedInUser& u);
    void _sign_out();
    // The signed-in user as the engine's access checks take it.
    core::SignedInUser signed_in() const;
    void _open_demo();
    void _leave_demo();
    // The dialog of "Open shared books on a server…"; and the way back to the books on this computer.
    FormDialog* _open_shared_books();
    void _use_local_books();
    LoginScreen* login_screen() const { return login_; }

    // The shell and the rules every screen follows.
    void _style();
    FlatButton* _flat(QWidget* parent, const QString& text, std::function<void()> command,
                      const FlatStyle& style = {});
    void _build_shell();
    void _go(const QString& key);
    void _clear();
    void _mark(const QString& key);
    QWidget* _header(const QString& title, const QString& subtitle = {});
    QString _company() const;
    void _date_picker(QLineEdit* entry);
    // Opens a written PDF in the desktop's viewer; when none starts, says where the file was saved.
    void _show_pdf(const std::string& path);
    // Writes a PDF with `make` and opens it: its path, or nothing when writing it failed (the failure is
    // shown) or the program has no PDF output.
    std::optional<QString> _print_pdf(const std::function<std::string()>& make);
    FlatButton* _cal_btn(QWidget* parent, QLineEdit* entry);
    AccChoices _acc_choices(const std::vector<std::string>& types = {}, bool cash_only = false);
    FormDialog* _form(const QString& title, std::vector<Field> fields, SaveRule rule);
    // One line of a statement on white: the label at the left, indented four blanks a level, the value at
    // the right. The reports and the taxes screens draw their figures with it.
    QWidget* _line(QWidget* parent, const QString& label, const QString& value, bool bold = false,
                   const char* color = INK, int indent = 0, int size = 12);

    NavBar* side = nullptr;
    QWidget* content = nullptr;
    std::map<QString, NavEntry*> _nav;
    std::optional<QString> _cur;
    // Where screens lay out their widgets, under the header.
    QVBoxLayout* content_layout() const;

    // The screens of the navigation.
    void show_dashboard();
    void show_transactions();
    void _refresh_txns();
    void show_invoices();
    void show_accounts();
    void show_reports();
    void show_taxes();
    void show_efris();
    void show_stock();
    void show_payroll();
    void show_contacts();
    void show_users();
    void show_settings();
    void _first_run_setup();
    // The confirmation window of the erase of recorded data (an Admin's, from the settings screen).
    EraseWindow* _erase_data();
    // The book file under the window was replaced (a cloud restore): the window signs out and shows only
    // `message` and a button that closes the program, so nothing writes into the books until it restarts.
    void _restart_required(const QString& message);
    // A local backup has replaced the books and the engine has reopened them: everyone signs in again
    // (the restored books may have other users), then `message` is shown.
    void _books_restored(const QString& message);

    // The automatic backups: after a sign-out, on close and at most hourly (see _backup_tick).
    AutoBackup* _backups = nullptr;
    // Starts a backup when someone is signed in, nothing else is running and the last automatic backup
    // is an hour old or more (a backup of unchanged books is not written). A timer calls it every minute.
    void _backup_tick();

    // The navigation entries in order, the Users entry only for an Admin.
    std::vector<NavItem> nav_items() const;

  protected:
    // On books on a server others write too: the open screen is drawn anew when the window is active again.
    bool event(QEvent* event) override;
    // Remembers the window's size, place and maximised state for the next start.
    void closeEvent(QCloseEvent* event) override;

  private:
    // The size and place of the last run, or the default size (maximised on a screen too small for it).
    void restore_geometry();
    // Moves (and if need be shrinks) the window so that all of it lies on the screen it is on.
    void keep_on_screen();
    // Closes every other top-level window of the program, as the session ends (sign-out, a restore, the
    // demo switch).
    void _close_session_windows();
    // Takes a widget out of the window; it is deleted once the event that retired it has finished.
    void retire(QWidget* w);
    // A screen that has only its page header so far.
    void header_only(const QString& key, const QString& title, const QString& subtitle = {});
    // Clears the content area and builds Screen in it (defined and used in app.cpp only).
    template <typename Screen>
    void show_screen(const QString& key);

    // Opens the shared books remembered from the last run; when they cannot be opened the books on this
    // computer are used and the sign-in screen says why.
    void open_remembered_server();
    // Draws the open screen again with what the books hold now, keeping what is typed into a form.
    void redraw_current();

    std::unique_ptr<Prompts> prompts_;
    // Why the remembered shared books did not open, said on the next sign-in screen.
    QString books_notice_;
    // The book file, held for the window's life, and the demo file while demo mode is on.
    BookLock books_lock_, demo_lock_;
    LoginScreen* login_ = nullptr;
    // Counts sign-ins and sign-outs, so that a delayed action of an ended session does nothing.
    int session_ = 0;
    // Set once a cloud restore has replaced the books under the window: nothing reads them any more.
    bool restart_required_ = false;
    bool closing_windows_ = false;
};

}  // namespace finance
