// Times the settings screen of the desktop program on Qt's offscreen platform, and watches the window
// during a cloud backup of a large book to a real HTTPS server on 127.0.0.1:
//   desk_settings [LINES] [RUNS]   a generated book of LINES posting lines (default 530000, about 50 MB);
//                                  from the navigation press until the screen is drawn, RUNS times (default
//                                  7) after a first unmeasured drawing, with the median; then one backup
//                                  from the screen's button, counting the window's paint events while it
//                                  runs and the longest wait between two of them; then signs out and
//                                  watches the window while the automatic local backup is written
//                                  beside it. The backups folder holds 40 earlier backups (links to
//                                  the book), which the screen lists.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/desk_support.h"
#include "core/core.h"
#include "finance/auto_backup.h"
#include "finance/finance.h"
#include "finance/widgets/busy.h"
#include "tests/support/https_peer.h"

using bench::cpu_ms;
using bench::median;
using bench::wait_drawn;

namespace {

// Paint events of the busy band, and the longest time between two of them.
class PaintGaps : public QObject {
  public:
    int paints = 0;
    double longest_ms = 0;
    QElapsedTimer since;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        if (paints > 0) longest_ms = std::max(longest_ms, since.nsecsElapsed() / 1e6);
        since.restart();
        ++paints;
        return false;
    }
};

// Messages are counted, never shown: a box would wait for a person.
class Quiet : public finance::Prompts {
  public:
    std::string last;
    void info(const QString& t) override { last = "info: " + t.toStdString(); }
    void warning(const QString& t) override { last = "warning: " + t.toStdString(); }
    void error(const QString& t) override { last = "error: " + t.toStdString(); }
    bool ask(const QString&) override { return true; }
    std::optional<QString> ask_text(const QString&, bool) override { return std::nullopt; }
    QString open_file(const QString&, const QString&) override { return {}; }
    QString save_file(const QString&, const QString&, const QString&) override { return {}; }
    QString choose_folder(const QString&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t lines = argc > 1 ? std::atoll(argv[1]) : 530'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    bench::WorkingBook book(lines);
    // Never the user's real keyring: the token stays in the books for this run.
    testsupport::isolate_credentials();
    testsupport::HttpsPeer peer;
    peer.reply_json("POST", "/api/backup", R"({"ok": true})");
    core::pin_clock("2026-06-30T12:00:00");
    core::set_setting("company_name", "Generated Farm");
    core::set_setting("online_server", peer.url());
    core::set_setting("online_shop", "SME-bench");
    core::set_setting("online_token", "bench-token");
    core::online_config();
    core::update_user(core::get_user("admin")->id, {.password = std::string("measure-pw")});
    const double mb = static_cast<double>(std::filesystem::file_size(book.path())) / 1e6;
    // Forty days of earlier backups, as a book in daily use has: links to the book, so they cost no disk.
    const std::filesystem::path backups = core::backups_dir();
    std::filesystem::create_directories(backups);
    for (int day = 1; day <= 40; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "backup-2026%02d%02d-180000.db", 5 + (day - 1) / 30,
                      1 + (day - 1) % 30);
        std::filesystem::create_hard_link(book.path(), backups / name);
    }
    core::close_db();

    int rc = 0;
    {
        QApplication qapp(argc, argv);
        QApplication::setFont(finance::ui_font(10));
        auto quiet = std::make_unique<Quiet>();
        Quiet* said = quiet.get();
        finance::App app(std::move(quiet));
        bench::sign_in(app);

        auto times = bench::time_screen(app, QStringLiteral("settings"), runs, [&]() -> QWidget* {
            auto* screen = finance::settings_screen(app);
            return screen ? screen->_scroll->widget() : nullptr;  // it covers the viewport
        });
        if (!times) rc = 1;

        // The backup, pressed on the screen: the band must keep painting while the file goes out.
        PaintGaps gaps;
        QElapsedTimer backup_timer;
        QObject hook;
        bool watching = false;
        std::function<void()> attach = [&] {
            if (auto* band = app.findChild<finance::BusyOverlay*>()) {
                band->installEventFilter(&gaps);
                gaps.since.start();
                watching = true;
                return;
            }
            QTimer::singleShot(1, &hook, attach);
        };
        QTimer::singleShot(0, &hook, attach);
        backup_timer.start();
        if (auto* screen = finance::settings_screen(app))
            screen->_do(finance::SettingsScreen::Online::Backup);
        const double backup_ms = backup_timer.nsecsElapsed() / 1e6;
        if (!watching || said->last != "info: Backed up to cloud.") rc = 1;

        // The automatic backup after a sign-out: the sign-in screen shows at once, and the window keeps
        // answering (a timer asks every 5 ms) while the copy is written beside it.
        QElapsedTimer local_timer;
        local_timer.start();
        app._sign_out();
        const double sign_out_ms = local_timer.nsecsElapsed() / 1e6;
        if (!app._backups->running()) rc = 1;
        double longest_tick_ms = 0;
        int ticks = 0;
        QElapsedTimer since;
        since.start();
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest_tick_ms = std::max(longest_tick_ms, since.nsecsElapsed() / 1e6);
            since.restart();
            ++ticks;
        });
        tick.start();
        QEventLoop until_written;
        QObject::connect(app._backups, &finance::AutoBackup::finished, &until_written, &QEventLoop::quit);
        if (app._backups->running()) until_written.exec();
        tick.stop();
        const double local_ms = local_timer.nsecsElapsed() / 1e6;
        if (app._backups->last_path().isEmpty()) rc = 1;

        if (rc == 0)
            std::printf(
                "settings_screen_ms %.1f\ncpu_ms %.1f\nruns %d\nbook_mb %.1f\nbackup_ms %.0f\n"
                "backup_paints %d\nlongest_paint_gap_ms %.0f\nsign_out_ms %.1f\nlocal_backup_ms %.0f\n"
                "local_backup_ticks %d\nlongest_tick_gap_ms %.1f\n",
                median(times->wall), median(times->cpu), runs, mb, backup_ms, gaps.paints, gaps.longest_ms,
                sign_out_ms, local_ms, ticks, longest_tick_ms);
        else
            std::fprintf(stderr, "failed: %s\n", said->last.c_str());
        core::close_db();
    }
    return rc;
}
