/*
 * Builds the dashboard: the header, a 2×3 grid of figure tiles, room for per-enterprise margin
 * cards and a list of recent journal entries. The constructor lays everything out empty, joins the
 * app's content area and then has a FigureLoader read core::dashboard and the 40 latest journals
 * together on its worker. The completion callback fills each tile from the shared tile table
 * through member pointers. It adds margin cards only when there are enterprises and appends one
 * list row per entry. Figure labels shrink their type to fit narrow tiles while keeping their
 * height.
 */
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
#include "finance/widgets/figure_loader.h"
#include "finance/widgets/flow_layout.h"
#include "finance/widgets/list_view.h"
#include "finance/widgets/style.h"

namespace finance {
namespace {

// The figure's full size in points, and the smallest size fit() will shrink it to.
constexpr int VALUE_POINTS = 22, LEAST_POINTS = 9;

// A tile's figure: 22-point bold while it fits its tile, smaller type when the tile is narrow, so that a
// figure is never cut. Its height stays that of the 22-point line, so the tiles do not jump.
// Empty until the figures arrive from their worker.
class Figure : public QLabel {
  public:
    explicit Figure(const char* colour) {
        setFont(ui_font(VALUE_POINTS, true));
        paint(this, colour);
        // Until a figure arrives, the size hint is the empty label's width and one 22-point line's
        // height, so the tile already reserves its final height.
        full_ = {QLabel::sizeHint().width(), QFontMetrics(font()).height()};
    }
    void show_figure(const QString& text) {
        // Resets to full size before measuring, so the size hint records the 22-point width of the
        // new text rather than a shrunken one.
        setFont(ui_font(VALUE_POINTS, true));
        setText(text);
        full_ = QLabel::sizeHint();
        updateGeometry();
        fit();
    }
    // Always reports the full-size hint, even after shrinking, so the layout does not move as the
    // type changes.
    QSize sizeHint() const override { return full_; }
    // A minimum width of 1 lets the layout squeeze the label below its text; fit() then shrinks
    // the type to match.
    QSize minimumSizeHint() const override { return {1, full_.height()}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Each resize refits the text to the new width.
        fit();
    }

  private:
    // Steps down one point at a time from 22 until the text fits or 9 is reached; at 9 a long
    // figure can still be wider than the room.
    void fit() {
        const int room = contentsRect().width();
        int points = VALUE_POINTS;
        while (points > LEAST_POINTS && QFontMetrics(ui_font(points, true)).horizontalAdvance(text()) > room)
            --points;
        // Sets the font only when the size actually changed.
        if (font().pointSize() != points) setFont(ui_font(points, true));
    }

    QSize full_;
};

QFrame* tile(QWidget* parent, const char* key, const QString& caption, const char* colour) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("tile_%1").arg(QLatin1String(key)));
    // The rule is scoped by object name because QLabel is itself a QFrame, so a bare QFrame rule
    // would also box the caption and figure.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid #e2e8ea; }")
                            .arg(card->objectName(), QLatin1String(CARD)));
    // No tile's content widens its column: the three columns share the width equally.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(4);
    box->addWidget(shrinkable(label(caption, 11, false, MUT)));
    auto* value = new Figure(colour);
    // show_amount finds the figure by this name.
    value->setObjectName(QStringLiteral("value"));
    box->addWidget(value);
    card->setAccessibleName(caption);
    return card;
}

void show_amount(QFrame* card, const QString& caption, double amount) {
    // The static_cast holds because tile() made this child a Figure.
    auto* value = static_cast<Figure*>(card->findChild<QLabel*>(QStringLiteral("value")));
    value->show_figure(QString::fromStdString(core::money(amount)));
    // Screen readers get the caption and the amount together, e.g. "Cash & bank: " then the money
    // text.
    card->setAccessibleName(caption + QStringLiteral(": ") + value->text());
}

// What the dashboard shows of the books, worked out together on the worker.
struct Figures {
    // Both are read in the same worker call, so the tiles and the list come from one reading of
    // the books.
    core::DashboardFigures d;
    std::vector<core::RecentJournal> recent;
};

// The year's gross margin of each enterprise as small cards that wrap onto more rows when there are many.
void add_margins(QWidget* parent, QBoxLayout* box, const std::vector<core::GrossMargin>& margins) {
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
        // A floor on card width, so FlowLayout wraps cards onto new rows rather than crushing
        // them.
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
        // The per-unit line appears only for enterprises that have a margin per unit.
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

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(24, 10, 24, 16);
    box->setSpacing(8);

    // The figures' part of the screen: the tiles, the enterprises' margins and the recent entries, under
    // the busy band until they arrive.
    auto* figures = new QWidget(this);
    figures->setObjectName(QStringLiteral("dashboard_figures"));
    auto* inner = new QVBoxLayout(figures);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    // The figures part takes the spare height below the header.
    box->addWidget(figures, 1);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    struct Tile {
        const char* key;
        const char* caption;
        // A pointer to the DashboardFigures field the tile shows; the callback reads it with
        // f.d.*amount.
        double core::DashboardFigures::*amount;
        const char* colour;
    };
    // Static, so the loader's callback can use the table without capturing it.
    static constexpr Tile tiles[] = {
        {"cash", "Cash & bank", &core::DashboardFigures::cash, TEAL},
        {"income", "Income (YTD)", &core::DashboardFigures::income, GREEN},
        {"expense", "Expenses (YTD)", &core::DashboardFigures::expense, RED},
        {"profit", "Net profit (YTD)", &core::DashboardFigures::profit, DARK},
        {"receivable", "Owed to you", &core::DashboardFigures::receivable, TEAL},
        {"payable", "You owe", &core::DashboardFigures::payable, RED},
    };
    std::vector<QFrame*> cards;
    // i / 3 and i % 3 place the six tiles on two rows of three, e.g. i = 4 ("Owed to you") goes to
    // row 1, column 1.
    for (int i = 0; i < 6; ++i) {
        cards.push_back(tile(figures, tiles[i].key, QString::fromUtf8(tiles[i].caption), tiles[i].colour));
        grid->addWidget(cards.back(), i / 3, i % 3);
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    inner->addLayout(grid);
    // The margins go here once the figures say there are enterprises.
    auto* margins = new QVBoxLayout;
    margins->setSpacing(8);
    inner->addLayout(margins);

    inner->addSpacing(10);
    inner->addWidget(label(QStringLiteral("Recent transactions"), 13, true, INK));

    recent = new ListView(figures,
                          {{QStringLiteral("Date"), 100},
                           {QStringLiteral("Description"), 380},
                           {QStringLiteral("Type"), 120},
                           {QStringLiteral("Amount"), 140, Qt::AlignRight}},
                          11);
    recent->setObjectName(QStringLiteral("recent"));
    // No scroll bar; the list takes the height the layout gives it.
    recent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inner->addWidget(recent, 1);

    // Only a complete screen joins the content area.
    setParent(app.content);
    app.content_layout()->addWidget(this, 1);

    // Parented to the figures widget, so the loader goes when that widget goes.
    loader = new FigureLoader(figures);
    loader->load(
        [] {
            // Runs on the worker: the headline figures and the 40 most recent journal entries.
            return Figures{core::dashboard(), core::recent_journals(40)};
        },
        [this, figures, cards, margins](const Figures& f) {
            for (int i = 0; i < 6; ++i)
                show_amount(cards[static_cast<size_t>(i)], QString::fromUtf8(tiles[i].caption),
                            f.d.*tiles[i].amount);
            if (!f.d.margins.empty()) add_margins(figures, margins, f.d.margins);
            for (const auto& j : f.recent)
                recent->add_row(
                    {QString::fromStdString(j.entry_date), QString::fromStdString(j.memo.value_or("")),
                     QString::fromStdString(j.source), QString::fromStdString(core::money(j.amount, false))},
                    QVariant::fromValue<qlonglong>(j.id));
        });
}

}  // namespace finance
