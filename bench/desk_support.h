#pragma once
// What the desktop measuring tools share: a fresh book to fill, the sign-in, the timed change of screen,
// waiting until a widget is drawn, the process's CPU time and the median of a few runs.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace finance {
class App;
}

namespace bench {

// A fresh book file in a new temporary folder (named by TAVELO_FIN_DB) with "today" pinned to
// 2026-06-30 12:00, a business name and the Admin's password "measure"; the folder goes with the object.
class FreshBook {
  public:
    // `tag` names the folder ("tavelo-desk-<tag>-XXXXXX"). Throws std::runtime_error when none can be made.
    explicit FreshBook(const char* tag);
    ~FreshBook();
    FreshBook(const FreshBook&) = delete;
    FreshBook& operator=(const FreshBook&) = delete;

  private:
    std::string dir_;
};

// Shows the window at a laptop's size and signs in as the Admin with "measure"; returns once the dashboard
// is drawn.
void sign_in(finance::App& app);

// Each kept change of screen: from the press until drawn (wall and CPU), and until the screen was built.
struct ScreenRuns {
    std::vector<double> wall, cpu, built;
};

// Goes from the screen of `from` to the screen of `key`, `runs` + 1 times; the first run warms the caches
// and is not kept. `drawn` gives the widget whose drawing ends each run, or null when the screen is not as
// expected: then nothing more runs and the answer is nothing. `after` (optional) runs after each kept run,
// outside the measure, for timings of the engine alone.
std::optional<ScreenRuns> time_screen(finance::App& app, const QString& key, int runs,
                                      const std::function<QWidget*()>& drawn,
                                      const std::function<void()>& after = {},
                                      const QString& from = QStringLiteral("dashboard"));

// Returns once the widget has finished a paint event and its flush to the backing store.
void wait_drawn(QWidget* w);
// CPU time of this process, in ms: on a shared machine it says what the wall time would be alone.
double cpu_ms();
double median(std::vector<double> v);

}  // namespace bench
