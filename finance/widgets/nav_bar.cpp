/*
 * Builds the dark navigation bar from a list of items. Each `NavEntry` is a label acting as a
 * button: a left press and release inside it, or an activating key, runs its command through
 * `guarded`. `set_current` recolours an entry through a style sheet, but `NavBar` never calls it;
 * the current entry is marked from outside through `entries()`. `NavBar` stacks the brand, the
 * optional demo tag, a scrolling column of entries keyed by item key (object name "nav_" plus key)
 * with their shortcuts, then the user line, a sign-out entry and the version. Choosing an entry
 * calls `go` with that key.
 */
#include "finance/widgets/nav_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

#include "core/version.h"
#include "finance/widgets/flat_button.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {
// Text colour of the entries that are not current, also used for their focus ring.
constexpr const char* ENTRY_TEXT = "#dfeaee";
}

NavEntry::NavEntry(QWidget* parent, const QString& text, std::function<void()> command)
    : SymbolLabel(text, parent), command_(std::move(command)) {
    setFont(ui_font(12));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // The application-wide label painter skips labels with this property, so `paintEvent` below
    // draws the text once and the ring after it.
    setProperty(PAINTS_OWN_TEXT, true);  // its focus ring is drawn over the text
    setAccessibleName(spoken(text));
    // Applies the non-current colours from the start.
    set_current(false);
}

void NavEntry::set_current(bool current) {
    current_ = current;
    // The current row keeps its highlight under the pointer; the others turn TEAL there.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 7px 8px; }"
                                 " QLabel:hover { background: %3; }")
                      .arg(QLatin1String(current ? WHITE : ENTRY_TEXT), QLatin1String(current ? TEAL : DARK),
                           QLatin1String(TEAL)));
}

void NavEntry::activate() {
    auto command = command_;  // the command rebuilds the bar when it signs out
    guarded(this, command);
}

void NavEntry::mousePressEvent(QMouseEvent* event) {
    // Other buttons get the plain label behaviour.
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    event->accept();
    // Remembers that the press began on this entry.
    pressed_ = true;
}

void NavEntry::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    event->accept();
    bool inside = rect().contains(event->position().toPoint());
    // `pressed_` is cleared whatever happens. A press that starts elsewhere, or a release outside
    // the entry, runs nothing.
    if (std::exchange(pressed_, false) && inside) activate();
}

void NavEntry::keyPressEvent(QKeyEvent* event) {
    if (!activates(event)) return QLabel::keyPressEvent(event);
    event->accept();
    // Holding the key down runs the command once, not on every auto-repeat.
    if (!event->isAutoRepeat()) activate();
}

void NavEntry::paintEvent(QPaintEvent* event) {
    // `draw_label_text` declines empty, wrapped and rich text; `QLabel` paints those.
    if (!draw_label_text(this)) QLabel::paintEvent(event);
    // The ring takes the text colour: white on the current entry, `ENTRY_TEXT` on the others.
    if (hasFocus()) paint_focus_ring(this, QColor(QLatin1String(current_ ? WHITE : ENTRY_TEXT)));
}

NavBar::NavBar(QWidget* parent, const std::vector<NavItem>& items, bool demo, const QString& user_line,
               std::function<void(const QString&)> go, std::function<void()> sign_out)
    : QFrame(parent) {
    setObjectName(QStringLiteral("side"));
    setFixedWidth(248);
    fill(this, DARK);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(1);

    auto* brand = label(QStringLiteral("  Tavelo"), 16, true, WHITE);
    brand->setContentsMargins(12, 16, 0, 0);
    box->addWidget(brand);
    auto* sub = label(QStringLiteral("  Finance Manager"), 10, false, "#9fc4cf");
    sub->setContentsMargins(12, 0, 0, 8);
    box->addWidget(sub);

    if (demo) {
        auto* tag = label(QStringLiteral(" 🎭 DEMO — sandbox data "), 9, true, WHITE);
        tag->setObjectName(QStringLiteral("demo_label"));
        // Gives the tag its colours and 4 by 3 pixels of padding.
        paint(tag, WHITE, "#a05a00", 4, 3);
        auto* holder = new QWidget(this);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(8, 6, 8, 6);
        row->addWidget(tag);
        box->addWidget(holder);
    }

    box->addSpacing(10);
    // The entries scroll (by the wheel, the bar, or as the focus moves) when the window is too short for them
    // all, so that the bar never sets the window's minimum height. A slim bar appears then, so that an entry
    // cut at the bottom (Settings on a netbook in demo mode) is seen to be reachable.
    auto* list = new QWidget;
    fill(list, DARK);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    for (const auto& item : items) {
        QString key = item.key;
        // The key is copied so that each lambda holds its own `QString`. The entry reads three
        // spaces, the icon, two spaces, then the label.
        auto* e = new NavEntry(list, QStringLiteral("   %1  %2").arg(item.icon, item.label), [go, key] { go(key); });
        e->setObjectName(QStringLiteral("nav_") + key);
        rows->addWidget(e);
        entries_[key] = e;
        // Users and Settings, past the digits, take their initial, whichever entries come before them.
        QKeySequence keys;
        // `n` is the map's size after this entry went in. Example: the first entry gets Ctrl+1,
        // the ninth Ctrl+9, and the tenth 10 % 10 = 0, so Ctrl+0. "users" or "settings" among the
        // first ten get a digit, not Alt+U or Alt+S.
        if (int n = static_cast<int>(entries_.size()); n <= 10)
            keys = QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n % 10));
        else if (key == QLatin1String("users"))
            keys = QKeySequence(Qt::ALT | Qt::Key_U);
        else if (key == QLatin1String("settings"))
            keys = QKeySequence(Qt::ALT | Qt::Key_S);
        if (!keys.isEmpty()) {
            // Owned by the bar, and works anywhere in its window, which is `QShortcut`'s default
            // context.
            auto* shortcut = new QShortcut(keys, this);
            connect(shortcut, &QShortcut::activated, e, [e] {
                // Focus moves before the command runs, so the entry already holds it when the
                // command starts.
                e->setFocus(Qt::ShortcutFocusReason);
                e->activate();
            });
        }
    }
    // Keeps the entries at the top when the area is taller than they are.
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("entries_area"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The area itself takes no focus, so Tab goes straight to the entries.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The bar's width is fixed, so only vertical scrolling is needed.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 8px; background: %1; margin: 0; border: none; }"
                       " QScrollBar::handle:vertical { background: #4f7f8d; min-height: 24px; border-radius: 4px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(QLatin1String(DARK)));
    // The list widget takes the viewport's width and at least its height.
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    // The viewport gets the same dark fill as the list.
    fill(scroll->viewport(), DARK);
    // The area takes all spare height, which keeps the user line, sign-out and version at the
    // bottom.
    box->addWidget(scroll, 1);

    auto* who = label(user_line, 9, false, "#9fc4cf");
    who->setObjectName(QStringLiteral("user_line"));
    who->setContentsMargins(0, 6, 0, 0);
    box->addWidget(who);
    // Sign-out is left out of `entries_` and gets no shortcut.
    auto* out = new NavEntry(this, QStringLiteral("   🚪  Sign out"), std::move(sign_out));
    out->setObjectName(QStringLiteral("sign_out"));
    out->setFont(ui_font(11));
    paint(out, ENTRY_TEXT, DARK, 8, 8);
    box->addWidget(out);
    auto* version = label(QStringLiteral("v%1 · double-entry accounting").arg(QLatin1String(core::APP_VERSION)),
                          8, false, "#5f8a97");
    version->setObjectName(QStringLiteral("version_line"));
    version->setContentsMargins(12, 4, 0, 10);
    box->addWidget(version);
}

}  // namespace finance
