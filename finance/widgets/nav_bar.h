#pragma once
// The dark navigation bar at the left of the main window: the product name, the demo label, one entry per
// screen, and at the bottom the signed-in user, sign-out and the version.
#include <QFrame>
#include <QLabel>
#include <functional>
#include <map>
#include <vector>

#include "finance/widgets/style.h"

namespace finance {

struct NavItem {
    QString key, label, icon;
};

// One navigation row: acts as a flat button does (on release over it, or Enter or Space with the focus),
// turns TEAL under the pointer unless it is the current screen's.
class NavEntry : public SymbolLabel {
    Q_OBJECT
  public:
    NavEntry(QWidget* parent, const QString& text, std::function<void()> command);
    void set_current(bool current);
    bool is_current() const { return current_; }
    // Runs the entry's command, as a click does.
    void activate();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> command_;
    bool current_ = false;
    bool pressed_ = false;
};

// Ctrl+1 to Ctrl+9 and Ctrl+0 open the first ten entries, in order, Alt+U "Users" and Alt+S "Settings",
// and give that entry the focus.
class NavBar : public QFrame {
    Q_OBJECT
  public:
    NavBar(QWidget* parent, const std::vector<NavItem>& items, bool demo, const QString& user_line,
           std::function<void(const QString&)> go, std::function<void()> sign_out);

    const std::map<QString, NavEntry*>& entries() const { return entries_; }

  private:
    std::map<QString, NavEntry*> entries_;
};

}  // namespace finance
