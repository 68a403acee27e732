#include "finance/auto_backup.h"

#include <chrono>
#include <exception>

#include "finance/widgets/busy.h"

namespace finance {

AutoBackup::AutoBackup(QObject* parent) : QObject(parent) {}

AutoBackup::~AutoBackup() {
    if (worker_.joinable()) worker_.join();
}

AutoBackup::Start AutoBackup::start(bool manual) {
    if (running()) return Start::NothingToDo;
    std::unique_ptr<core::BookBackup> job;
    try {
        job = core::BookBackup::begin(manual);
    } catch (const std::exception& e) {
        problem_ = QString::fromUtf8(e.what());
        last_path_.clear();
        emit finished();
        return Start::Failed;
    }
    if (!job) return Start::NothingToDo;
    result_.reset();
    error_.reset();
    std::promise<void> ended;
    ended_ = ended.get_future();
    worker_ = std::thread([this, job = std::move(job), ended = std::move(ended)]() mutable {
        try {
            // Each step holds the books for reading only briefly, so the window's own writes go on.
            while (!job->step(core::BookBackup::STEP_PAGES)) {
            }
            result_ = job->finish();
        } catch (const std::exception& e) {
            error_ = e.what();
        }
        ended.set_value();
        // Discarded by Qt when this object is gone; the destructor has joined the thread then. By the
        // time it arrives, wait() may have taken this outcome and another backup may be running: only
        // a worker that has ended is joined.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (running() && ended_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                    done();
            },
            Qt::QueuedConnection);
    });
    return Start::Started;
}

void AutoBackup::wait(QWidget* window) {
    if (!running()) return;
    // The band's own loop may deliver done() meanwhile; it joins on this thread, as below.
    if (window) run_busy(window, QStringLiteral("Saving a backup of the books…"), [this] { ended_.wait(); });
    done();
}

void AutoBackup::done() {
    if (!worker_.joinable()) return;  // wait() has taken the outcome already
    worker_.join();
    if (error_) {
        problem_ = QString::fromStdString(*error_);
        last_path_.clear();
    } else if (result_) {
        last_path_ = QString::fromStdString(result_->path);
        problem_.reset();
        if (result_->second_folder_problem)
            problem_ = QString::fromStdString(*result_->second_folder_problem);
    }
    emit finished();
}

}  // namespace finance
