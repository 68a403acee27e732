#include "finance/screens/dashboard_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/dashboard.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

QFrame* tile(QWidget* parent, const char* key, const QString& caption, double amount, const char* colour) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("tile_%1").arg(QLatin1String(key)));
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid #e2e8ea; }")
                            .arg(card->objectName(), QLatin1String(CARD)));
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(4);
    box->addWidget(label(caption, 11, false, MUT));
    auto* value = label(QString::fromStdString(core::money(amount)), 22, true, colour);
    value->setObjectName(QStringLiteral("value"));
    box->addWidget(value);
    card->setAccessibleName(caption + QStringLiteral(": ") + value->text());
    return card;
}

}  // namespace

DashboardScreen::DashboardScreen(App& app) : QWidget(nullptr) {
    setObjectName(QStringLiteral("dashboard_screen"));
    app._header(QStringLiteral("📊  %1").arg(app._company()),
                QStringLiteral("Financial position · year to date (from %1)").arg(QString::fromStdString(core::fy_start())));

    const core::DashboardFigures d = core::dashboard();
    auto recent_rows = core::recent_journals(40);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 10, 24, 16);
    box->setSpacing(8);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    struct Tile {
        const char* key;
        const char* caption;
        double amount;
        const char* colour;
    };
    const Tile tiles[] = {
        {"cash", "Cash & bank", d.cash, TEAL},          {"income", "Income (YTD)", d.income, GREEN},
        {"expense", "Expenses (YTD)", d.expense, RED},  {"profit", "Net profit (YTD)", d.profit, DARK},
        {"receivable", "Owed to you", d.receivable, TEAL}, {"payable", "You owe", d.payable, RED},
    };
    for (int i = 0; i < 6; ++i)
        grid->addWidget(tile(this, tiles[i].key, QString::fromUtf8(tiles[i].caption), tiles[i].amount,
                             tiles[i].colour),
                        i / 3, i % 3);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    box->addLayout(grid);

    box->addSpacing(10);
    box->addWidget(label(QStringLiteral("Recent transactions"), 13, true, INK));

    recent = new ListView(this,
                          {{QStringLiteral("Date"), 100},
                           {QStringLiteral("Description"), 380},
                           {QStringLiteral("Type"), 120},
                           {QStringLiteral("Amount"), 140, Qt::AlignRight}},
                          11);
    recent->setObjectName(QStringLiteral("recent"));
    recent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const auto& j : recent_rows)
        recent->add_row({QString::fromStdString(j.entry_date), QString::fromStdString(j.memo.value_or("")),
                         QString::fromStdString(j.source), QString::fromStdString(core::money(j.amount, false))},
                        QVariant::fromValue<qlonglong>(j.id));
    box->addWidget(recent, 1);

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);
}

}  // namespace finance
