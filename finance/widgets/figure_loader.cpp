#include "finance/widgets/figure_loader.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QWidget>
#include <exception>

#include "core/db.h"
#include "finance/app.h"
#include "finance/widgets/busy.h"

namespace finance {
namespace {

// The figure workers' own threads: two, so that a replaced load that is still reading does not hold up
// the one that replaced it.
QThreadPool& pool() {
    static QThreadPool* workers = [] {
        auto* p = new QThreadPool(qApp);
        p->setObjectName(QStringLiteral("figure_workers"));
        p->setMaxThreadCount(2);
        return p;
    }();
    return *workers;
}

}  // namespace

FigureLoader::FigureLoader(QWidget* area, QString what)
    : QObject(area), area_(area), what_(std::move(what)), latest_(std::make_shared<std::atomic<int>>(0)) {}

FigureLoader::~FigureLoader() {
    // A worker still reading finds its load replaced and its result goes nowhere.
    ++*latest_;
}

void FigureLoader::start(std::function<std::shared_ptr<void>()> work, std::function<void(void*)> done) {
    const int generation = ++*latest_;
    pending_ = generation;
    done_ = std::move(done);
    if (area_) {
        if (!band_) band_ = new BusyOverlay(area_, what_, true);
        band_->raise();  // over whatever the screen has drawn into the area since
    }
    QPointer<FigureLoader> self(this);
    pool().start([self, latest = latest_, generation, work = std::move(work)] {
        std::shared_ptr<void> result;
        QString failure;
        if (latest->load() == generation) {
            try {
                core::OwnConnection own;
                result = work();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            } catch (...) {
                failure = QStringLiteral("The figures could not be worked out.");
            }
        }
        // Handed to the window's thread through the application, which outlives every screen.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, result, failure] {
                if (self) self->arrive(generation, result, failure);
            },
            Qt::QueuedConnection);
    });
}

void FigureLoader::arrive(int generation, const std::shared_ptr<void>& result, const QString& failure) {
    if (generation != pending_) return;  // replaced, or already drawn
    pending_ = 0;
    delete band_.data();
    auto done = std::exchange(done_, {});
    if (!failure.isEmpty()) {
        if (App* app = App::of(area_)) app->prompts().error(failure);
        return;
    }
    if (result) guarded(area_, [&] { done(result.get()); });
}

void wait_for_figure_workers() {
    pool().waitForDone();
}

}  // namespace finance
