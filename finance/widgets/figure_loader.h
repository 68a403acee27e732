#pragma once
// Figures that grow with the book (balances, statements, taxes) are worked out on a worker thread, on a
// read-only connection of its own, so the window goes on painting and taking commands meanwhile. The
// screen draws its frame at once; the part that holds the figures carries the busy band until they
// arrive and are drawn on the window's thread. A newer request replaces an older one, whose result is
// dropped unseen.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QWidget;

namespace finance {

class BusyOverlay;

class FigureLoader : public QObject {
    Q_OBJECT
  public:
    // `area`: the part of the screen that the figures fill (the loader belongs to it). `what` names the
    // work on the band.
    explicit FigureLoader(QWidget* area, QString what = QStringLiteral("Working out the figures…"));
    ~FigureLoader() override;

    // Runs `work` on a worker thread and hands what it returns to `done` on the window's thread, unless a
    // newer load came meanwhile or the area is gone. What `work` throws is shown in words in the window's
    // error box. `work` must own what it reads (values, not the screen's widgets) and only read the books.
    template <class Work, class Done>
    void load(Work work, Done done) {
        using T = std::invoke_result_t<Work&>;
        start([work = std::move(work)]() -> std::shared_ptr<void> { return std::make_shared<T>(work()); },
              [done = std::move(done)](void* result) { done(*static_cast<T*>(result)); });
    }

    // Whether the figures of the latest load are still being worked out.
    bool pending() const { return pending_ != 0; }

  private:
    void start(std::function<std::shared_ptr<void>()> work, std::function<void(void*)> done);
    // On the window's thread: the result (or the failure) of load `generation`.
    void arrive(int generation, const std::shared_ptr<void>& result, const QString& failure);

    QPointer<QWidget> area_;
    QString what_;
    QPointer<BusyOverlay> band_;
    // The latest load, read by its worker too: a worker whose load was replaced before it began does nothing.
    std::shared_ptr<std::atomic<int>> latest_;
    int pending_ = 0;
    std::function<void(void*)> done_;
};

// Waits until every figure worker has ended: before the window goes, and before the books it read go.
void wait_for_figure_workers();

}  // namespace finance
