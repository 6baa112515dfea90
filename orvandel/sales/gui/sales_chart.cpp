/*
 * Draws monthly totals as stacked bars, one colour per product, with a value axis on the left and
 * a legend on the right. SetTotals only stores a pointer and asks for a repaint; paintEvent works
 * everything out afresh from those totals and the widget's current size and font. The legend and
 * axis texts are measured first, because the plot gets the width they leave.
 */
#include "sales/gui/sales_chart.h"

#include "platform/gui/qt_text.h"

#include <QDate>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvandel {
namespace {

// A round step for the value axis, so that about `lines` grid lines cover `top`.
double NiceStep(double top, int lines) {
    // `top` must be above 0 for the logarithm. With 870 and 4 lines, raw is 217.5 and power 100;
    // 200 is too small, so the step is 500.
    const double raw = top / lines;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

}  // namespace

TSalesChart::TSalesChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SalesChart"));
    setAccessibleName(QStringLiteral("Chart of the totals per month"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QColor TSalesChart::ProductColour(std::size_t index) {
    // Hues apart from each other, of a lightness that stands out on light and dark ground.
    static const QRgb kColours[] = {0x4e79a7, 0xf28e2b, 0x59a14f, 0xe15759, 0x76b7b2,
                                    0xedc948, 0xb07aa1, 0xff9da7, 0x9c755f, 0xbab0ac};
    // From the eleventh product on the colours repeat. Bars and legend pass the same product
    // index, which keeps them matched.
    return QColor(kColours[index % std::size(kColours)]);
}

// The totals are not copied: they must outlive their use here or be replaced by another call. Null
// shows the empty-period text.
void TSalesChart::SetTotals(const SalesTotals* totals, bool money) {
    totals_ = totals;
    money_ = money;
    update();
}

QSize TSalesChart::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 14};
}

QSize TSalesChart::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 30, fontMetrics().height() * 8};
}

void TSalesChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.base());
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const QLocale locale;
    if (!totals_ || totals_->months.empty()) {
        p.setPen(pal.color(QPalette::Text));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No orders in this period"));
        return;
    }

    // The legend: one line per product, on the right.
    int legendWidth = 0;
    const auto productLabel = [](const ProductTotal& product) {
        return product.code.empty() ? QStringLiteral("(no code)")
                                    : platform::FromCp1252(product.code);
    };
    for (const ProductTotal& product : totals_->products)
        legendWidth = std::max(legendWidth, fm.horizontalAdvance(productLabel(product)));
    // One line height for the colour square and its gap, one as margin.
    legendWidth += line + line;
    const int legendLines = std::max(1, (height() - line) / line);

    double top = 0;
    // The axis is scaled by the month's own total while the bars stack the product values, so
    // these must not add up to more than that total, or a bar rises above the plot.
    for (const MonthTotal& m : totals_->months)
        top = std::max(top,
                       money_ ? static_cast<double>(m.cents) / 100 : static_cast<double>(m.orders));
    if (top <= 0) top = 1;
    // Orders are counted in whole numbers: a top of 2 gives a step of 0.5, which is raised to 1.
    const double step = money_ ? NiceStep(top, 4) : std::max(1.0, std::ceil(NiceStep(top, 4)));
    // Rounded up to whole steps, so 870 with a step of 500 gives an axis to 1000 and the highest
    // grid line lies on the plot's upper edge.
    top = std::ceil(top / step) * step;
    const auto valueText = [&](double v) {
        return money_ ? locale.toString(v, 'f', v == std::floor(v) ? 0 : 2)
                      : locale.toString(qlonglong(v));
    };
    const int axisWidth = fm.horizontalAdvance(valueText(top)) + line / 2;

    const QRect plot(axisWidth + line / 2, line / 2, width() - axisWidth - legendWidth - line,
                     height() - line / 2 - line * 2);
    if (plot.width() < 10 || plot.height() < 10) return;

    // Grid lines and the value axis.
    QColor grid = pal.color(QPalette::Text);
    grid.setAlpha(60);
    // The half step allows for rounding in the repeated addition, which could otherwise lose the
    // top line.
    for (double v = 0; v <= top + step / 2; v += step) {
        const int y = plot.bottom() - static_cast<int>(v / top * plot.height());
        p.setPen(grid);
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QRect(0, y - line / 2, axisWidth, line), Qt::AlignRight | Qt::AlignVCenter,
                   valueText(v));
    }

    // The bars, stacked by product; a month label under every bar there is room for.
    const int months = static_cast<int>(totals_->months.size());
    const double slot = static_cast<double>(plot.width()) / months;
    const int barWidth = std::clamp(static_cast<int>(slot * 0.7), 1, line * 4);
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("MMM 0000")) + line / 2;
    // With slots of 30 pixels and labels of 70, every third month is labelled, so that labels do
    // not overlap.
    const int labelEvery = std::max(1, static_cast<int>(std::ceil(labelWidth / slot)));
    for (int i = 0; i < months; ++i) {
        const MonthTotal& m = totals_->months[static_cast<std::size_t>(i)];
        const int x = plot.left() + static_cast<int>(slot * i + (slot - barWidth) / 2);
        double base = 0;
        // The month's product values are looked up by position in `products`, so each month needs
        // an entry for every product, in that order.
        for (std::size_t k = 0; k < totals_->products.size(); ++k) {
            const double v = money_ ? static_cast<double>(m.productCents[k]) / 100
                                    : static_cast<double>(m.productOrders[k]);
            if (v <= 0) continue;
            // Both edges come from the running sum, not from the height of the piece, so rounding
            // leaves no gap between neighbours. A tiny value still gets one pixel.
            const int y0 = plot.bottom() - static_cast<int>(base / top * plot.height());
            const int y1 = plot.bottom() - static_cast<int>((base + v) / top * plot.height());
            p.fillRect(QRect(x, y1, barWidth, std::max(1, y0 - y1)), ProductColour(k));
            base += v;
        }
        if (i % labelEvery == 0) {
            p.setPen(pal.color(QPalette::Text));
            const QString label =
                locale.toString(QDate(m.year, m.month, 1), QStringLiteral("MMM yyyy"));
            const int cx = plot.left() + static_cast<int>(slot * i + slot / 2);
            p.drawText(QRect(cx - labelWidth / 2, plot.bottom() + line / 4, labelWidth, line),
                       Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }
    // Drawn after the bars so that they do not cover it; the legend's texts use this pen too.
    p.setPen(pal.color(QPalette::Text));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    // The legend.
    const int lx = width() - legendWidth;
    for (std::size_t k = 0; k < totals_->products.size(); ++k) {
        const int row = static_cast<int>(k);
        // The last row is kept for the remainder unless exactly one product is left for it. With 5
        // rows and 8 products, four are named and the fifth row says "4 more".
        if (row >= legendLines - 1 && k + 1 < totals_->products.size()) {
            p.drawText(QRect(lx, line / 2 + row * line, legendWidth, line),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("%1 more").arg(totals_->products.size() - k));
            break;
        }
        const int y = line / 2 + row * line;
        p.fillRect(QRect(lx, y + line / 4, line / 2, line / 2), ProductColour(k));
        p.drawText(QRect(lx + line, y, legendWidth - line, line), Qt::AlignLeft | Qt::AlignVCenter,
                   productLabel(totals_->products[k]));
    }
}

}  // namespace orvandel
