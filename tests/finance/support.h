#pragma once
// What the screen tests share: a fresh book in a temporary folder with the clock pinned, prompts that
// record what they were shown and answer from a script, and the way a person signs in.
#include <QApplication>
#include <QComboBox>
#include <QString>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "finance/app.h"
#include "finance/widgets/table_view.h"

namespace qtsupport {

inline constexpr const char* PINNED_NOW = "2026-03-15T09:30:00";

// A fresh book file named by TAVELO_FIN_DB, prepared as a program start would, outside demo mode; the
// window's settings kept in the same folder. When TAVELO_TEST_PG names a test server (as for the tests
// labelled finance-pg) the books are a fresh database of their own on it, the data folder the default one
// in this folder.
class TempBook {
  public:
    // Whether the installation's administrator password is still the one of the books' "admin".
    enum class Admin {
        // As if the books came from an earlier installation: "admin" (of the books and of the demo file)
        // has the build's default password, TAVELO_ADMIN_PASSWORD names another. Sign-ins go straight on.
        Changed,
        // The very first start: "admin" has the installation's password and is asked for a new one.
        Initial,
    };
    explicit TempBook(const char* now = PINNED_NOW, Admin admin = Admin::Changed);
    ~TempBook();
    TempBook(const TempBook&) = delete;
    TempBook& operator=(const TempBook&) = delete;
    QString dir() const { return dir_.path(); }
    QString book() const { return dir_.filePath(QStringLiteral("finance.db")); }
    // The URI of the books' database on the test server, or empty for a book file.
    const std::string& server_books() const { return server_books_; }
    // Where the program writes its PDFs: the documents folder of the desktop is pinned to this folder's
    // "Documents", never the real one of whoever runs the tests.
    QString pdfs() const { return dir_.filePath(QStringLiteral("Documents/Tavelo Finance")); }

  private:
    QTemporaryDir dir_;
    QByteArray config_home_, home_;
    std::string database_, server_books_;
};

class FakePrompts : public finance::Prompts {
  public:
    struct Shown {
        QString kind, text;
    };
    // Every box and question in order; the kinds are "info", "warning", "error", "ask", "ask_text",
    // "choose_folder".
    std::vector<Shown>* shown;
    // Answers for ask_text, taken from the front; nothing (cancel) when empty.
    std::deque<std::optional<QString>>* texts;
    bool answer = true;
    // What choose_folder answers (empty: cancelled).
    QString folder;

    FakePrompts(std::vector<Shown>* log, std::deque<std::optional<QString>>* answers)
        : shown(log), texts(answers) {}
    void info(const QString& t) override { shown->push_back({QStringLiteral("info"), t}); }
    void warning(const QString& t) override { shown->push_back({QStringLiteral("warning"), t}); }
    void error(const QString& t) override { shown->push_back({QStringLiteral("error"), t}); }
    bool ask(const QString& q) override {
        shown->push_back({QStringLiteral("ask"), q});
        return answer;
    }
    std::optional<QString> ask_text(const QString& q, bool) override {
        shown->push_back({QStringLiteral("ask_text"), q});
        if (texts->empty()) return std::nullopt;
        // Taken apart rather than copied whole: GCC 12 at -O3 misreads the copy of an empty optional.
        bool cancel = !texts->front();
        QString a = cancel ? QString() : *texts->front();
        texts->pop_front();
        if (cancel) return std::nullopt;
        return a;
    }
    QString open_file(const QString&, const QString&) override { return {}; }
    QString save_file(const QString&, const QString&, const QString&) override { return {}; }
    QString choose_folder(const QString& caption) override {
        shown->push_back({QStringLiteral("choose_folder"), caption});
        return folder;
    }
};

// An App whose prompts are recorded in `shown` and answered from `texts`.
struct TestApp {
    std::vector<FakePrompts::Shown> shown;
    std::deque<std::optional<QString>> texts;
    finance::App app;

    TestApp();
    // Types into the sign-in screen and presses "Sign in".
    void sign_in(const QString& username, const QString& password);
    // The widget of that type and name under the window's current content, or null.
    template <class T>
    T* find(const QString& name) const {
        QWidget* root = app.centralWidget();
        return root ? root->findChild<T*>(name) : nullptr;
    }
    // The visible top-level window of that type over the main window, or null.
    template <class T>
    T* window() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
        return nullptr;
    }
    // The navigation keys in the order shown.
    QStringList nav_keys() const;
    // Every box and question shown since the last call, as "kind: text"; the record starts again empty.
    QStringList said();
    // Lets the window run until the figures its screens are working out have arrived and been drawn
    // (false when they have not within a while).
    [[nodiscard]] bool figures_drawn();
};

// A name for a database on the test server that no other test process uses.
std::string test_database_name(const char* what);

// Presses a flat button (or any widget) with the left mouse button.
void press(QWidget* w);

// A form dialog's fields by key: typing into an entry, what an entry holds, a drop-down and its choices,
// and pressing its "save" button.
void type(finance::FormDialog* d, const char* key, const QString& text);
QString typed(finance::FormDialog* d, const char* key);
QComboBox* box(finance::FormDialog* d, const char* key);
QStringList choices(finance::FormDialog* d, const char* key);
void save(finance::FormDialog* d);

// A list's rows as text: the cells of each row, every column, joined with "|".
QStringList rows(const QTreeWidget* list);
QStringList rows(const finance::TableView* list);

// The reconciled flags of an account's lines (by its code), in posting order, as "memo=flag".
QStringList reconciled(const char* code);

}  // namespace qtsupport
