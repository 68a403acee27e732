#include "finance/widgets/busy.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <thread>

#include "finance/widgets/style.h"

namespace finance {
namespace {

bool g_busy = false;

// Takes every command from the user while an action runs: clicks, keys, the wheel and closing a window.
// Painting, timers and the window system's own events still pass.
class InputBlocker : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::Drop:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return true;
            case QEvent::Close:
                event->ignore();
                return true;
            default:
                return false;
        }
    }
};

// One step of the moving bar a tenth of a second: the window visibly lives while the work waits.
constexpr int STEP_MS = 100;
constexpr int STEPS = 20;

}  // namespace

BusyOverlay::BusyOverlay(QWidget* window, const QString& what, bool quiet) : QWidget(window) {
    setObjectName(QStringLiteral("busy_overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* box = new QVBoxLayout(this);
    box->addStretch(1);
    text_ = label(QStringLiteral("⏳  ") + what, 13, true, INK, this);
    text_->setObjectName(QStringLiteral("busy_text"));
    text_->setAlignment(Qt::AlignCenter);
    box->addWidget(text_);
    box->addSpacing(40);
    box->addStretch(1);
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("busy_timer"));
    connect(timer, &QTimer::timeout, this, [this] {
        if (isHidden()) show();
        setProperty("step", (property("step").toInt() + 1) % STEPS);
        update();
    });
    timer->start(STEP_MS);
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
    setVisible(!quiet);
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor veil{QLatin1String(BG)};
    veil.setAlpha(215);
    p.fillRect(rect(), veil);
    // A short bar running along a track under the text, both on a card that stands out from the screen below.
    const int track_w = std::min(320, width() - 40), h = 6;
    const QRect track(width() / 2 - track_w / 2, text_->geometry().bottom() + 16, track_w, h);
    const int text_w = text_->sizeHint().width();
    const QRect card = QRect(width() / 2 - text_w / 2, text_->geometry().top(), text_w, 1)
                           .united(track)
                           .adjusted(-28, -20, 28, 24);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xdd, 0xe4, 0xe6));
    p.setBrush(QColor(QLatin1String(WHITE)));
    p.drawRoundedRect(card, 10, 10);
    p.setPen(Qt::NoPen);
    p.fillRect(track, QColor(0xdd, 0xe4, 0xe6));
    const int bar_w = track_w / 4, step = property("step").toInt();
    const int x = track.left() + (track_w - bar_w) * step / (STEPS - 1);
    p.fillRect(QRect(x, track.top(), bar_w, h), QColor(QLatin1String(TEAL)));
}

bool busy() {
    return g_busy;
}

void run_busy(QWidget* window, const QString& what, const std::function<void()>& work) {
    if (g_busy || !qApp) {
        work();
        return;
    }
    g_busy = true;
    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    QPointer<BusyOverlay> overlay = window ? new BusyOverlay(window, what) : nullptr;
    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Posted, so it also ends a loop that has not started yet.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    delete overlay.data();
    qApp->removeEventFilter(&blocker);
    g_busy = false;
    if (error) std::rethrow_exception(error);
}

}  // namespace finance
