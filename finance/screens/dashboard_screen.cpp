#include "finance/screens/dashboard_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <vector>

#include "core/dashboard.h"
#include "core/ledger.h"
#include "core/numbers.h"
#include "finance/app.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

constexpr int VALUE_POINTS = 22, LEAST_POINTS = 9;

// A tile's figure: 22-point bold while it fits its tile, smaller type when the tile is narrow, so that a
// figure is never cut. Its height stays that of the 22-point line, so the tiles do not jump.
class Figure : public QLabel {
  public:
    Figure(const QString& text, const char* colour) : QLabel(text) {
        setFont(ui_font(VALUE_POINTS, true));
        paint(this, colour);
        full_ = QLabel::sizeHint();
    }
    QSize sizeHint() const override { return full_; }
    QSize minimumSizeHint() const override { return {1, full_.height()}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const int room = contentsRect().width();
        int points = VALUE_POINTS;
        while (points > LEAST_POINTS && QFontMetrics(ui_font(points, true)).horizontalAdvance(text()) > room)
            --points;
        if (font().pointSize() != points) setFont(ui_font(points, true));
    }

  private:
    QSize full_;
};

QFrame* tile(QWidget* parent, const char* key, const QString& caption, double amount, const char* colour) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("tile_%1").arg(QLatin1String(key)));
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid #e2e8ea; }")
                            .arg(card->objectName(), QLatin1String(CARD)));
    // No tile's content widens its column: the three columns share the width equally.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(4);
    box->addWidget(shrinkable(label(caption, 11, false, MUT)));
    auto* value = new Figure(QString::fromStdString(core::money(amount)), colour);
    value->setObjectName(QStringLiteral("value"));
    box->addWidget(value);
    card->setAccessibleName(caption + QStringLiteral(": ") + value->text());
    return card;
}

// The year's gross margin of each enterprise as small cards that wrap onto more rows when there are many.
void add_margins(QWidget* parent, QVBoxLayout* box, const std::vector<core::GrossMargin>& margins) {
    box->addSpacing(4);
    box->addWidget(label(QStringLiteral("Gross margin by enterprise (YTD)"), 13, true, INK));
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("margins"));
    auto* flow = new FlowLayout(holder);
    for (const auto& g : margins) {
        auto* card = new QFrame(holder);
        card->setObjectName(QStringLiteral("margin"));
        card->setStyleSheet(QStringLiteral("QFrame#margin { background: %1; border: 1px solid #e2e8ea; }")
                                .arg(QLatin1String(CARD)));
        card->setMinimumWidth(170);
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(12, 8, 12, 8);
        c->setSpacing(2);
        auto* name = label(QString::fromStdString(g.name), 10, false, MUT, card);
        name->setObjectName(QStringLiteral("name"));
        c->addWidget(name);
        auto* value =
            label(QString::fromStdString(core::money(g.margin)), 14, true, g.margin >= 0 ? GREEN : RED, card);
        value->setObjectName(QStringLiteral("value"));
        c->addWidget(value);
        QString text = QString::fromStdString(core::money(g.margin));
        if (g.margin_per_unit) {
            auto* per = label(QStringLiteral("%1 per %2")
                                  .arg(QString::fromStdString(core::money(*g.margin_per_unit, false)),
                                       QString::fromStdString(g.unit)),
                              9, false, MUT, card);
            per->setObjectName(QStringLiteral("per_unit"));
            c->addWidget(per);
            text += QStringLiteral(", ") + per->text();
        }
        card->setAccessibleName(name->text() + QStringLiteral(": ") + text);
        flow->addWidget(card);
    }
    box->addWidget(holder);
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
    if (!d.margins.empty()) add_margins(this, box, d.margins);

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
