#include "finance/widgets/keys.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <map>

namespace finance {
namespace {

class KeyHabits : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                // A bookkeeper types a space between words; in a drop-down it would open the list.
                auto* box = qobject_cast<QComboBox*>(watched);
                auto* key = static_cast<QKeyEvent*>(event);
                return box && !box->isEditable() && key->key() == Qt::Key_Space &&
                       !(key->modifiers() & ~Qt::KeypadModifier);
            }
            case QEvent::Show:
                if (auto* dialog = modal_window(watched)) remember(dialog);
                return false;
            case QEvent::Hide:
                if (auto* dialog = modal_window(watched)) give_back(dialog);
                return false;
            default:
                return false;
        }
    }

  private:
    struct Opener {
        QPointer<QWidget> widget;
        QPointer<QWidget> window;
        QString name;
    };

    static QDialog* modal_window(QObject* o) {
        auto* dialog = qobject_cast<QDialog*>(o);
        return dialog && dialog->isWindow() && dialog->isModal() ? dialog : nullptr;
    }

    void remember(QDialog* dialog) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || dialog->isAncestorOf(focus)) return;
        openers_[dialog] = {focus, focus->window(), focus->objectName()};
        connect(dialog, &QObject::destroyed, this, [this, dialog] { openers_.erase(dialog); });
    }

    void give_back(QDialog* dialog) {
        auto it = openers_.find(dialog);
        if (it == openers_.end()) return;
        Opener opener = it->second;
        openers_.erase(it);
        // After the event that closed it: a save may redraw the screen first.
        QTimer::singleShot(0, this, [opener] {
            QWidget* target = opener.widget;
            if ((!target || !target->isVisible()) && opener.window && !opener.name.isEmpty()) {
                target = nullptr;
                for (auto* w : opener.window->findChildren<QWidget*>(opener.name))
                    if (w->isVisible()) target = w;
            }
            if (!target || !target->isVisible() || !target->isEnabled()) return;
            // Only into the window that is in use again, not past another modal window.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && !modal->isAncestorOf(target)) return;
            // A message box belongs to the main window, which the desktop activates when the box closes,
            // even when it was asked over a tool window: the keys go back to the window they were in.
            if (!target->window()->isActiveWindow()) target->window()->activateWindow();
            target->setFocus(Qt::OtherFocusReason);
        });
    }

    std::map<QObject*, Opener> openers_;
};

}  // namespace

void install_key_habits() {
    static QPointer<KeyHabits> habits;
    if (habits || !qApp) return;
    habits = new KeyHabits(qApp);
    qApp->installEventFilter(habits);
}

}  // namespace finance
