#include "bench/desk_support.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <ctime>

namespace bench {
namespace {

// Sets `drawn` once the watched widget has had a paint event.
class PaintWatch : public QObject {
  public:
    bool drawn = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) drawn = true;
        return false;
    }
};

}  // namespace

void wait_drawn(QWidget* w) {
    PaintWatch watch;
    w->installEventFilter(&watch);
    while (!watch.drawn) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The paint event has been delivered; let its flush to the backing store finish.
    QApplication::processEvents();
    w->removeEventFilter(&watch);
}

double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace bench
