/*
 * Implements the shared measuring helpers. FreshBook makes a temporary folder, points
 * TAVELO_FIN_DB at a book file inside it, pins the clock and initialises the book; its destructor
 * closes the database and deletes the folder. sign_in and time_screen drive the App, and each
 * waits on paint events through wait_drawn, which runs the event loop until a filter sees a Paint.
 * time_screen keeps wall time, CPU time and build time for each change of screen.
 */
#include "bench/desk_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "core/core.h"
#include "finance/finance.h"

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

FreshBook::FreshBook(const char* tag) {
    dir_ =
        (std::filesystem::temp_directory_path() / (std::string("tavelo-desk-") + tag + "-XXXXXX")).string();
    // mkdtemp rewrites the trailing six X's in dir_'s own buffer, so dir_ then holds the real
    // folder name.
    if (!mkdtemp(dir_.data())) throw std::runtime_error("cannot make a temporary folder");
    // Set before init_db so that the book is created inside the new folder.
    setenv("TAVELO_FIN_DB", (dir_ + "/finance.db").c_str(), 1);
    core::pin_clock("2026-06-30T12:00:00");
    core::init_db();
    core::set_setting("company_name", "Generated Farm");
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure-pw")});
}

FreshBook::~FreshBook() {
    core::close_db();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void sign_in(finance::App& app) {
    app.resize(1366, 768);
    app.show();
    wait_drawn(app.login_screen());
    app.login_screen()->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("measure-pw"));
    app.login_screen()->sign_in();
    wait_drawn(app.content);
}

std::optional<ScreenRuns> time_screen(finance::App& app, const QString& key, int runs,
                                      const std::function<QWidget*()>& drawn,
                                      const std::function<void()>& after, const QString& from) {
    ScreenRuns out;
    // The loop makes runs + 1 passes: with runs = 7 there are 8 drawings and 7 are kept.
    for (int r = 0; r <= runs; ++r) {
        app._go(from);
        wait_drawn(app.content);
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpu_ms();
        app._go(key);
        // Taken before drawn() and the wait, so it covers only the building done inside _go.
        const double built_ms = timer.nsecsElapsed() / 1e6;
        QWidget* w = drawn();
        // An early return drops the runs already kept.
        if (!w) return std::nullopt;
        wait_drawn(w);
        if (r == 0) continue;  // the first drawing warms the caches
        out.wall.push_back(timer.nsecsElapsed() / 1e6);
        out.cpu.push_back(cpu_ms() - cpu0);
        out.built.push_back(built_ms);
        if (after) after();
    }
    return out;
}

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
    // For {5,1,3,2}, sorting gives {1,2,3,5} and the result is (2+3)/2 = 2.5; an empty vector
    // gives 0.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace bench
