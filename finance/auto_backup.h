#pragma once
// The automatic local backups of the window: after a sign-out, when the program closes and at most once an
// hour while someone works. The copy is started on the window's thread (a moment: it opens the books and
// compares them with the last backup) and written on a worker thread, so the window never waits for it.
#include <QObject>
#include <QString>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "core/backups.h"

class QWidget;

namespace finance {

class AutoBackup : public QObject {
    Q_OBJECT
  public:
    explicit AutoBackup(QObject* parent = nullptr);
    // Waits for a copy still being written: the program never ends with half a backup behind it.
    ~AutoBackup() override;

    enum class Start {
        Started,
        NothingToDo,  // one is being written, the demo books are in use, or nothing changed since the last
        Failed,       // the books or the folder could not be opened: problem() says why
    };
    // Starts a backup in the background; `manual` when someone pressed "Back up now".
    Start start(bool manual = false);
    bool running() const { return worker_.joinable(); }
    // Returns once the backup being written (if any) has ended and its outcome is recorded. With a
    // window, the window shows the busy band meanwhile and keeps painting.
    void wait(QWidget* window = nullptr);

    // What went wrong with the last backup that was started (it failed, or the second folder was missing),
    // or nothing when it went well.
    const std::optional<QString>& problem() const { return problem_; }
    // The file the last backup wrote, or empty.
    const QString& last_path() const { return last_path_; }

  signals:
    // A backup has ended, well or not.
    void finished();

  private:
    // Joins the worker (if not yet) and records its outcome. Only the window's thread joins.
    void done();

    std::thread worker_;
    // Ready once the worker has written the outcome below.
    std::future<void> ended_;
    // Written by the worker, read on the window's thread after it has been joined.
    std::optional<core::BackupResult> result_;
    std::optional<std::string> error_;
    std::optional<QString> problem_;
    QString last_path_;
};

}  // namespace finance
