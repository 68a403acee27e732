#include "finance/widgets/style.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <vector>

namespace finance {
namespace {

// The family the desktop's font resolves to: a name such as "Sans Serif" is an alias, and in a list of
// families only real ones count.
QString resolved(QFontDatabase::SystemFont which) {
    return QFontInfo(QFontDatabase::systemFont(which)).family();
}

const QString& ui_family() {
    static const QString family = resolved(QFontDatabase::GeneralFont);
    return family;
}

const QString& fixed_family() {
    static const QString family = resolved(QFontDatabase::FixedFont);
    return family;
}

char32_t code_point(const QString& s, qsizetype i, int* units) {
    if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
    }
    *units = 1;
    return s.at(i).unicode();
}

bool is_symbol(char32_t cp) {
    // Pictographs and dingbats; the Latin-1 signs (©, °) stay with the text.
    return cp >= 0x2000 && QChar::category(cp) == QChar::Symbol_Other;
}

// What joins or modifies the symbol before it: the variation selectors, skin tones and keycap.
bool is_modifier(char32_t cp) {
    return cp == 0xFE0E || cp == 0xFE0F || cp == 0x20E3 || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0020 && cp <= 0xE007F);
}

struct Run {
    int start, length;
};

// The runs of symbols in a text, each with its joiners, so that a sequence such as "people holding hands"
// stays in one font and shapes to one glyph.
std::vector<Run> symbol_runs(const QString& s) {
    std::vector<Run> runs;
    int units = 0;
    for (qsizetype i = 0; i < s.size();) {
        char32_t cp = code_point(s, i, &units);
        if (!is_symbol(cp)) {
            i += units;
            continue;
        }
        qsizetype start = i;
        i += units;
        while (i < s.size()) {
            cp = code_point(s, i, &units);
            if (cp == 0x200D) {
                i += units;
                if (i < s.size()) {
                    code_point(s, i, &units);
                    i += units;
                }
            } else if (is_modifier(cp)) {
                i += units;
            } else {
                break;
            }
        }
        runs.push_back({static_cast<int>(start), static_cast<int>(i - start)});
    }
    return runs;
}

constexpr const char* ELIDED = "finance_elided";

// Qt measures a colour glyph by loading it again, PNG and all, each time a text holding it is shaped: every
// size hint and every paint of a label with a symbol would decode the emoji font anew. So what a label's
// text measures and its laid-out line are kept per text and font, and reused by every label showing them.
constexpr qsizetype CACHE_CAP = 512;

template <typename V>
class BoundedCache {
  public:
    const V* find(const QString& key) const {
        auto it = map_.constFind(key);
        return it == map_.constEnd() ? nullptr : &it.value();
    }
    const V& put(const QString& key, V value) {
        if (map_.size() >= CACHE_CAP) map_.clear();  // a handful of texts in practice; the cap only bounds it
        return map_.insert(key, std::move(value)).value();
    }

  private:
    QHash<QString, V> map_;
};

QString text_key(const QString& text, const QFont& font) {
    return font.key() + QChar(0x1f) + text;
}

struct Drawn {
    qreal advance = 0;                     // the whole text in the label's font, as the elision test needs
    std::shared_ptr<QTextLayout> layout;  // the line with its symbols in the emoji font
};

std::shared_ptr<QTextLayout> lay_out(const QString& text, const QFont& font, const std::vector<Run>& runs) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    QList<QTextLayout::FormatRange> formats;
    for (const Run& r : runs) {
        QTextLayout::FormatRange f;
        f.start = r.start;
        f.length = r.length;
        f.format.setFont(symbol_font(font));
        formats << f;
    }
    layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(1e6);
    layout->endLayout();
    return layout;
}

qreal text_advance(const QString& text, const QFont& font) {
    static BoundedCache<qreal> advances;
    const QString key = text_key(text, font);
    if (const qreal* a = advances.find(key)) return *a;
    return advances.put(key, QFontMetrics(font).horizontalAdvance(text));
}

const std::shared_ptr<QTextLayout>& laid_out(const QString& text, const QFont& font, const std::vector<Run>& runs) {
    static BoundedCache<std::shared_ptr<QTextLayout>> layouts;
    const QString key = text_key(text, font);
    if (const auto* l = layouts.find(key)) return *l;
    return layouts.put(key, lay_out(text, font, runs));
}

class LabelPainter : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* l = qobject_cast<QLabel*>(watched);
        if (!l || l->property(PAINTS_OWN_TEXT).toBool()) return false;
        return draw_label_text(l);
    }

    static bool draw(QLabel* l) {
        const QString full = l->text();
        const int m = l->margin();
        const QRect cr = l->contentsRect().adjusted(m, m, -m, -m);
        const QFont font = l->font();
        // A few pixels of the label's own padding may take a symbol wider than the text font's.
        const int slack = l->contentsMargins().left() + l->contentsMargins().right();
        const bool elide = text_advance(full, font) > cr.width() + slack;
        const QString text = elide ? QFontMetrics(font).elidedText(full, Qt::ElideRight, cr.width()) : full;

        if (elide) {
            l->setToolTip(full);
            l->setProperty(ELIDED, true);
        } else if (l->property(ELIDED).toBool()) {
            l->setToolTip(QString());
            l->setProperty(ELIDED, false);
        }
        std::vector<Run> runs = symbol_runs(text);
        if (runs.empty() && !elide) return false;  // the label draws itself

        const std::shared_ptr<QTextLayout> layout = laid_out(text, font, runs);
        const QTextLine line = layout->lineAt(0);

        const Qt::Alignment a = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
        const qreal w = line.naturalTextWidth(), h = line.height();
        qreal x = cr.left(), y = cr.top() + (cr.height() - h) / 2;
        if (a & Qt::AlignRight)
            x = cr.right() + 1 - w;
        else if (a & Qt::AlignHCenter)
            x = cr.left() + (cr.width() - w) / 2;
        if (a & Qt::AlignTop)
            y = cr.top();
        else if (a & Qt::AlignBottom)
            y = cr.bottom() + 1 - h;

        QPainter p(l);
        p.setPen(l->palette().color(l->isEnabled() ? QPalette::Active : QPalette::Disabled, l->foregroundRole()));
        p.setClipRect(l->rect());
        layout->draw(&p, QPointF(x, y));
        return true;
    }
};

}  // namespace

QFont ui_font(int points, bool bold) {
    QFont f;
    f.setFamilies({ui_family(), QString::fromLatin1(EMOJI_FAMILY)});
    f.setPointSize(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

QFont fixed_font(int points) {
    QFont f;
    f.setFamilies({fixed_family(), QString::fromLatin1(EMOJI_FAMILY)});
    f.setPointSize(points);
    f.setStyleHint(QFont::Monospace);
    return f;
}

QFont symbol_font(const QFont& base) {
    QFont f = base;
    QStringList families = base.families();
    families.removeAll(QString::fromLatin1(EMOJI_FAMILY));
    families.prepend(QString::fromLatin1(EMOJI_FAMILY));
    f.setFamilies(families);
    return f;
}

bool draw_label_text(QLabel* l) {
    if (l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText ||
        (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
        return false;
    return LabelPainter::draw(l);
}

SymbolLabel::Hints SymbolLabel::hints() const {
    static BoundedCache<Hints> cache;
    ensurePolished();  // the style sheet's padding becomes the contents margins
    const QMargins c = contentsMargins();
    const QSize least = minimumSize();
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15")
                            .arg(c.left())
                            .arg(c.top())
                            .arg(c.right())
                            .arg(c.bottom())
                            .arg(margin())
                            .arg(indent())
                            .arg(frameWidth())
                            .arg(int(alignment()))
                            .arg(least.width())
                            .arg(least.height())
                            .arg(int(textFormat()))
                            .arg(wordWrap())
                            .arg(focusPolicy() != Qt::NoFocus)  // a focusable label measures through a document
                            .arg(buddy() != nullptr)
                            .arg(text_key(text(), font()));
    if (const Hints* h = cache.find(key)) return *h;
    return cache.put(key, {QLabel::sizeHint(), QLabel::minimumSizeHint()});
}

QSize SymbolLabel::sizeHint() const {
    return symbol_runs(text()).empty() ? QLabel::sizeHint() : hints().hint;
}

QSize SymbolLabel::minimumSizeHint() const {
    return symbol_runs(text()).empty() ? QLabel::minimumSizeHint() : hints().minimum;
}

void install_label_painter() {
    static QPointer<LabelPainter> painter;
    if (painter || !qApp) return;
    painter = new LabelPainter(qApp);
    qApp->installEventFilter(painter);
}

void paint(QWidget* w, const char* fg, const char* bg, int pad_x, int pad_y) {
    QString css = QStringLiteral("color: %1;").arg(QLatin1String(fg));
    if (bg) css += QStringLiteral(" background: %1;").arg(QLatin1String(bg));
    if (pad_x || pad_y) css += QStringLiteral(" padding: %1px %2px;").arg(pad_y).arg(pad_x);
    w->setStyleSheet(css);
}

QLabel* label(const QString& text, int points, bool bold, const char* fg, QWidget* parent) {
    auto* l = new SymbolLabel(text, parent);
    l->setFont(ui_font(points, bold));
    paint(l, fg);
    return l;
}

QLabel* shrinkable(QLabel* l) {
    // An explicit minimum stands in for the text's width as the least the layout may give.
    l->setMinimumWidth(1);
    return l;
}

void chars_wide(QWidget* w, int chars) {
    // The style sheet's 4-pixel padding on each side, and a little for the frame.
    w->setMinimumWidth(w->fontMetrics().averageCharWidth() * chars + 14);
}

void fill(QWidget* w, const char* bg) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(QLatin1String(bg)));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void dialog_frame(QWidget* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

}  // namespace finance
