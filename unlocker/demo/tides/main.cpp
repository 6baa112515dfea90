// Tide Table: the demonstration product that the unlocker installs. It reads the charts
// installed beside it and draws the week's high and low water for one of them.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kDays = 7;
constexpr int kMinutesPerDay = 24 * 60;

// One high or low water: minutes from the start of the week.
struct Turn {
    int minute;
    bool high;
};

// The place of a name in `days` is its day number, counted from 0. ReadChart leaves the turns
// sorted by minute, which the drawing relies on; there may be fewer than seven days.
struct Chart {
    QStringList days;
    std::vector<Turn> turns;
};

// A chart is a header line, then one line a day: its name, then the times of high, low,
// high and low water ("--:--" where there is none that day).
Chart ReadChart(const QString& path) {
    Chart chart;
    QFile file(path);
    // A file that cannot be opened gives an empty chart, for which the view draws a notice instead
    // of a curve.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return chart;
    file.readLine();
    while (!file.atEnd() && chart.days.size() < kDays) {
        const QStringList cells =
            QString::fromUtf8(file.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A blank or short line is passed over without using up a day number, so the days after it
        // do not shift.
        if (cells.size() < 5) continue;
        const int day = int(chart.days.size());
        chart.days << cells[0];
        for (int column = 1; column <= 4; ++column) {
            const QStringList hm = cells[column].trimmed().split(QLatin1Char(':'));
            bool hOk = false, mOk = false;
            // A missing part reads as an empty string and fails to convert, just as "--" does, so
            // such a cell adds no turn.
            const int h = hm.value(0).toInt(&hOk), m = hm.value(1).toInt(&mOk);
            // Odd columns are high water. On the third day (day 2), 06:30 in column 1 becomes 2 *
            // 1440 + 390 = minute 3270, high.
            if (hOk && mOk)
                chart.turns.push_back({day * kMinutesPerDay + h * 60 + m, column % 2 == 1});
        }
    }
    // The columns have a fixed order but the times need not: a day's low at 03:00 may stand after
    // its high at 09:00. The curve joins neighbours, so they must be in order of time.
    std::sort(chart.turns.begin(), chart.turns.end(),
              [](const Turn& a, const Turn& b) { return a.minute < b.minute; });
    return chart;
}

// The week's water level, drawn as a smooth curve through the turns, with the times of
// high water above and of low water below.
class TideView : public QWidget {
public:
    explicit TideView(QWidget* parent) : QWidget(parent) {
        setMinimumSize(560, 300);
        setAccessibleName(QStringLiteral("Tide curve"));
    }
    void SetChart(Chart chart) {
        chart_ = std::move(chart);
        update();
    }

protected:
    // Paints from back to front: day lines, day names, the filled water, its outline, then the
    // marks and times, so that the fill does not cover the labels.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0xf4, 0xf8, 0xfb));
        const QRectF plot = QRectF(rect()).adjusted(16, 40, -16, -40);
        const double dayWidth = plot.width() / kDays;
        const auto x = [&](double minute) { return plot.left() + minute / kMinutesPerDay * dayWidth; };
        // Screen y grows downwards, hence the minus. In a view 300 high the plot is 220 high with
        // its centre at 150, so high water lies at 150 - 83.6 = 66.4 and low water at 233.6.
        const auto y = [&](double level) { return plot.center().y() - level * plot.height() * 0.38; };

        p.setPen(QColor(0xc8, 0xd4, 0xde));
        for (int d = 0; d <= kDays; ++d) p.drawLine(QPointF(x(d * kMinutesPerDay), plot.top() - 30),
                                                    QPointF(x(d * kMinutesPerDay), plot.bottom() + 30));
        // A curve needs two turns, and the code below takes the first and last turn without
        // checking that there are any.
        if (chart_.turns.size() < 2) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No chart found beside the program."));
            return;
        }
        p.setPen(palette().color(QPalette::WindowText));
        for (int d = 0; d < chart_.days.size(); ++d)
            p.drawText(QRectF(x(d * kMinutesPerDay), plot.top() - 38, dayWidth, 16),
                       Qt::AlignCenter, chart_.days[d]);

        // Between two turns the level follows half a cosine, as a tide does.
        QPainterPath water;
        for (std::size_t i = 0; i + 1 < chart_.turns.size(); ++i) {
            const Turn& a = chart_.turns[i];
            const Turn& b = chart_.turns[i + 1];
            for (int step = 0; step <= 24; ++step) {
                const double t = step / 24.0;
                const double from = a.high ? 1 : -1, to = b.high ? 1 : -1;
                // Halfway from high to low, t = 0.5, this gives 1 + (-2) * (1 - 0) / 2 = 0, the
                // middle level. The slope is zero at both ends, so the pieces join without a kink.
                // Two turns of the same kind give a level line.
                const double level = from + (to - from) * (1 - std::cos(t * std::numbers::pi)) / 2;
                const QPointF point(x(a.minute + t * (b.minute - a.minute)), y(level));
                if (i == 0 && step == 0) water.moveTo(point);
                else water.lineTo(point);
            }
        }
        // The fill uses a copy closed along the bottom; the curve itself stays open, so its
        // outline is not drawn down the sides.
        QPainterPath sea = water;
        sea.lineTo(x(chart_.turns.back().minute), plot.bottom() + 30);
        sea.lineTo(x(chart_.turns.front().minute), plot.bottom() + 30);
        sea.closeSubpath();
        p.fillPath(sea, QColor(0x9c, 0xc9, 0xe3));
        p.setPen(QPen(QColor(0x1f, 0x5f, 0x8b), 2));
        p.drawPath(water);

        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        p.setFont(small);
        p.setPen(palette().color(QPalette::WindowText));
        for (const Turn& turn : chart_.turns) {
            // Takes the day off again: minute 3270 leaves 390, shown as 06:30.
            const int inDay = turn.minute % kMinutesPerDay;
            const QString time = QStringLiteral("%1:%2").arg(inDay / 60, 2, 10, QLatin1Char('0'))
                                     .arg(inDay % 60, 2, 10, QLatin1Char('0'));
            const QPointF at(x(turn.minute), y(turn.high ? 1 : -1));
            p.drawEllipse(at, 2.5, 2.5);
            const QRectF label(at.x() - 30, turn.high ? at.y() - 20 : at.y() + 4, 60, 16);
            p.drawText(label, Qt::AlignCenter, time);
        }
    }

private:
    Chart chart_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tide Table"));
    // The charts lie beside the program, wherever it was installed.
    const QDir charts(QCoreApplication::applicationDirPath() + QStringLiteral("/charts"));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Chart:"), &window);
    auto* choice = new QComboBox(&window);
    label->setBuddy(choice);
    // The list shows names without ".txt", which is four characters; the function that shows a
    // chart puts the ending back.
    for (const QString& name : charts.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        choice->addItem(name.chopped(4));
    row->addWidget(label);
    row->addWidget(choice, 1);
    layout->addLayout(row);
    auto* view = new TideView(&window);
    layout->addWidget(view, 1);
    layout->addWidget(new QLabel(QStringLiteral("Examples for demonstration only: never navigate by them."),
                                 &window));

    const auto show = [&](const QString& name) {
        view->SetChart(ReadChart(charts.filePath(name + QStringLiteral(".txt"))));
        window.setWindowTitle(name.isEmpty() ? QStringLiteral("Tide Table")
                                             : QStringLiteral("Tide Table - %1").arg(name));
    };
    // Connected only after the list is filled, so adding the first name does not yet load a chart.
    QObject::connect(choice, &QComboBox::currentTextChanged, &window, show);
    const int harbour = choice->findText(QStringLiteral("harbour"));
    if (harbour >= 0) choice->setCurrentIndex(harbour);
    // Needed even after the harbour is chosen above: if it was already the current entry, or there
    // are no charts, no change is signalled. An empty name finds no chart, and the view says so.
    show(choice->currentText());

    auto* quit = new QAction(&window);
    quit->setShortcuts({QKeySequence::Quit, QKeySequence(Qt::Key_Escape)});
    QObject::connect(quit, &QAction::triggered, &window, &QWidget::close);
    // The shortcuts work only once the action belongs to a widget.
    window.addAction(quit);
    window.resize(720, 440);
    window.show();
    return app.exec();
}
