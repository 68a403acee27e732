#pragma once
// Network work (a submission, a push, a backup, an update check) may take up to its time-out. It runs on a
// worker thread while the window shows a band naming the action over everything, keeps painting, and takes
// no other command (no click, key or close reaches any window of the program) until the work has ended.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QLabel;

namespace finance {

class BusyOverlay : public QWidget {
    Q_OBJECT
  public:
    // Covers `window` (or any widget: a screen's figures) and names the work. A quiet band shows from its
    // first step on, so work that ends sooner never flashes it.
    BusyOverlay(QWidget* window, const QString& what, bool quiet = false);
    QLabel* text() const { return text_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* text_ = nullptr;
};

// Runs `work` on a worker thread and returns when it has ended, rethrowing what it threw. `what` names
// the action ("Submitting invoices to EFRIS…"). While one action runs, another call waits for nothing and
// runs its work at once on the calling thread: the program's own commands cannot start one then.
void run_busy(QWidget* window, const QString& what, const std::function<void()>& work);

// True while an action is running (the overlay is up).
bool busy();

// The same for work that returns a value.
template <typename F>
auto run_busy(QWidget* window, const QString& what, F&& work) -> std::invoke_result_t<F>
requires(!std::is_void_v<std::invoke_result_t<F>>) {
    std::optional<std::invoke_result_t<F>> result;
    run_busy(window, what, std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}

}  // namespace finance
