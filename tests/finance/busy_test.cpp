// Network work in the window: a request that waits for its time-out on a real HTTPS peer, while the window
// names the action, keeps painting and takes no command.
#include "finance/widgets/busy.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "core/core.h"
#include "finance/finance.h"
#include "tests/finance/support.h"
#include "tests/support/https_peer.h"

using namespace qtsupport;

namespace {

const QString ADMIN_PW = QStringLiteral(TAVELO_ADMIN_PASSWORD_DEFAULT);

struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace

class BusyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TempBook> book_;

  private slots:
    void init() { book_ = std::make_unique<TempBook>(); }
    void cleanup() { book_.reset(); }

    void a_stalled_request_shows_the_action_and_takes_no_command() {
        core::set_setting("company_name", "Kato Farm");
        TestApp t;
        t.sign_in(QStringLiteral("admin"), ADMIN_PW);
        QVERIFY(t.app.content->findChild<finance::DashboardScreen*>());
        testsupport::HttpsPeer peer;
        peer.on("POST", "/slow", [](const testsupport::Request&) { return testsupport::Reply::stalled(); });

        // What the window looked like, and did, while the request waited.
        QString shown;
        bool closed = false, overlay_seen = false;
        Paints paints;
        int paints_at_check = 0;
        QTimer::singleShot(300, [&] {
            auto* overlay = t.app.findChild<finance::BusyOverlay*>();
            overlay_seen = overlay && overlay->isVisible() && overlay->geometry() == t.app.rect();
            if (!overlay) return;
            shown = overlay->text()->text();
            overlay->installEventFilter(&paints);
            // A click on a navigation entry, a key on it and closing the window all come to nothing.
            auto* nav = t.app.side->findChild<QWidget*>(QStringLiteral("nav_transactions"));
            press(nav);
            nav->setFocus();
            QTest::keyClick(nav, Qt::Key_Return);
            QCloseEvent close;
            QApplication::sendEvent(&t.app, &close);
            closed = close.isAccepted();
        });
        QTimer::singleShot(800, [&] { paints_at_check = paints.count; });

        std::string error;
        try {
            finance::run_busy(&t.app, QStringLiteral("Sending the figures…"),
                              [&] { core::_http_post(peer.url() + "/slow", core::Json::object(), 1); });
        } catch (const std::exception& e) {
            error = e.what();
        }

        QVERIFY(overlay_seen);
        QCOMPARE(shown, QStringLiteral("⏳  Sending the figures…"));
        QVERIFY2(paints_at_check >= 3, qPrintable(QString::number(paints_at_check)));
        QVERIFY(!closed);
        QVERIFY(t.app.isVisible());
        // The request's own failure reaches the caller, and the window is as it was, taking commands again.
        QVERIFY(!error.empty());
        QVERIFY(!finance::busy());
        QVERIFY(!t.app.findChild<finance::BusyOverlay*>());
        QVERIFY(t.app.content->findChild<finance::DashboardScreen*>());
        press(t.app.side->findChild<QWidget*>(QStringLiteral("nav_transactions")));
        QVERIFY(t.app.content->findChild<finance::TransactionsScreen*>());
    }

    void work_that_gives_a_value_returns_it() {
        TestApp t;
        int got = finance::run_busy(&t.app, QStringLiteral("Counting…"),
                                    [] { return static_cast<int>(core::accounts(false).size()); });
        QCOMPARE(got, static_cast<int>(core::accounts(false).size()));
        QVERIFY(got > 0);
    }
};

QTEST_MAIN(BusyTest)
#include "busy_test.moc"
