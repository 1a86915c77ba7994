// What the screen shows of the log chart window, drawn through OpenGL and by
// the painter: a grab of the screen compared with what the chart should
// show. Only the screen shows what the OpenGL layer last drew and what an
// earlier picture left behind (grab() renders afresh and would hide it), so
// these cases run in a program of their own under an X server of their own,
// where no other test's window can cover the chart.

#include "files_and_chart_fixture.h"

#include "datalog/frm_datalog_chart.h"
#include "datalog/log_chart_view.h"
#include "support/gl_drivers.h"

#include <QApplication>
#include <QChart>
#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QListWidget>
#include <QMap>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>

namespace {

// The pixels of the plot area of `plot` as the screen shows them whose colour
// is within a small distance of `colour`.
int Chart_PixelsOnScreen(const QImage& screen, const QRect& area, const QColor& colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 60)
                ++count;
        }
    }
    return count;
}

// What is wrong with the lines on the screen over the plot area of `plot`:
// each colour of `drawn` runs across a good part of it, every other colour
// of `used` is not there (a stray pixel where lines cross may come near it).
// Empty when the picture is right.
QString Chart_WrongLines(const LogChartView& plot, const QList<QColor>& drawn, const QList<QColor>& used) {
    const QRect area = plot.chart()->plotArea().toRect().adjusted(2, 2, -2, -2);
    const QPoint at = plot.mapToGlobal(area.topLeft());
    const QImage shot = plot.screen()->grabWindow(0, at.x(), at.y(), area.width(), area.height()).toImage();
    if (shot.size() != area.size()) return QStringLiteral("the plot area is not on the screen");
    const QRect all(QPoint(0, 0), area.size());
    QStringList wrong;
    for (const QColor& colour : used) {
        const int pixels = Chart_PixelsOnScreen(shot, all, colour);
        if (drawn.contains(colour) && pixels < area.width() / 2)
            wrong << QStringLiteral("%1 missing (%2 pixels)").arg(colour.name()).arg(pixels);
        if (!drawn.contains(colour) && pixels > area.width() / 10)
            wrong << QStringLiteral("%1 still drawn (%2 pixels)").arg(colour.name()).arg(pixels);
    }
    return wrong.join(QStringLiteral(", "));
}

// Runs the event loop until `drawn` holds, as long as a loaded machine may
// take to draw a window; whether it came to hold.
template <typename Check>
bool Chart_UntilDrawn(Check drawn) {
    QElapsedTimer drawing;
    drawing.start();
    for (;;) {
        QApplication::processEvents();
        if (drawn()) return true;
        if (drawing.elapsed() >= 10000) return false;
        QTest::qWait(20);
    }
}

// The chart view `plot` drawn anew: its scene rendered into a picture and
// the OpenGL layer's last frame laid over it where the layer sits. Neither
// paints the view itself (which would make it take what it drew as on the
// screen), so whatever the screen kept of an earlier picture stays apart.
QImage Chart_DrawnAnew(LogChartView& plot) {
    QImage out(plot.size(), QImage::Format_RGB32);
    const QWidget* viewport = plot.viewport();
    out.fill(viewport->palette().color(viewport->backgroundRole()));
    QPainter painter(&out);
    painter.setRenderHints(plot.renderHints());
    const QRectF all(QPointF(0, 0), QSizeF(viewport->size()));
    plot.scene()->render(&painter, all.translated(viewport->pos()), plot.mapToScene(all.toRect()).boundingRect(),
                         Qt::IgnoreAspectRatio);
    for (QOpenGLWidget* layer : viewport->findChildren<QOpenGLWidget*>())
        if (layer->isVisible()) painter.drawImage(layer->mapTo(&plot, QPoint(0, 0)), layer->grabFramebuffer());
    return out;
}

// Where the screen shows the chart view `plot` otherwise than the view drawn
// anew: the number of pixels that differ and the rectangle around them, in
// the view's coordinates.
struct ScreenDifference {
    int pixels = 0;
    QRect where;
    bool onScreen = true;
};
ScreenDifference Chart_ScreenDifference(LogChartView& plot) {
    ScreenDifference d;
    const QPoint at = plot.mapToGlobal(QPoint(0, 0));
    const QImage screen =
        plot.screen()->grabWindow(0, at.x(), at.y(), plot.width(), plot.height()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = Chart_DrawnAnew(plot);
    if (screen.size() != plot.size()) {
        d.onScreen = false;
        return d;
    }
    for (int y = 0; y < screen.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if (std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) + std::abs(qBlue(a[x]) - qBlue(b[x])) > 48) {
                ++d.pixels;
                d.where |= QRect(x, y, 1, 1);
            }
        }
    }
    return d;
}

// What the chart window shows on the screen after each ">>" and "<<" (or
// double click), drawn through OpenGL and by the painter alike: the line of
// every variable in "Variables to plot", in the colour it got when it was
// added, and no line of a variable taken out, also where taking it out
// leaves the axes as they were (RPM spans every other variable). The
// picture is taken from the screen, where the OpenGL layer shows what it
// last drew.
TEST_F(FilesAndChartOpenGL, TheChartDrawsExactlyTheVariablesToPlot) {
    std::vector<QStringList> rows;
    for (int i = 0; i < 60; ++i) {
        // RPM rises from 0 across the plot; the others keep to bands of their own.
        rows.push_back({QString::number(i * 0.1, 'f', 1), QString::number(i * 50), QString::number(14.7 + (i % 3) * 0.1, 'f', 1),
                        QString::number(1200 + i), QString::number(2300 + (i % 5) * 10)});
    }
    RunWith({"Time [s]", "RPM", "A/F ratio", "Knock count", "MAF signal"}, rows);
    enum Step { Add, Remove, RemoveTwice };
    struct Case {
        const char* name;
        std::vector<std::pair<Step, const char*>> steps;
    };
    const Case cases[] = {
        {"A/F ratio out, RPM stays", {{Add, "RPM"}, {Add, "A/F ratio"}, {Remove, "A/F ratio"}}},
        {"knock count out by a double click", {{Add, "RPM"}, {Add, "Knock count"}, {RemoveTwice, "Knock count"}}},
        {"the middle one out, then back",
         {{Add, "RPM"}, {Add, "Knock count"}, {Add, "A/F ratio"}, {Remove, "Knock count"}, {Add, "MAF signal"},
          {Add, "Knock count"}, {Remove, "A/F ratio"}}},
        {"RPM out, the axes change", {{Add, "A/F ratio"}, {Add, "RPM"}, {Add, "MAF signal"}, {Remove, "RPM"}, {Add, "RPM"}}},
        {"every one out, one by one",
         {{Add, "RPM"}, {Add, "MAF signal"}, {Add, "A/F ratio"}, {Remove, "MAF signal"}, {RemoveTwice, "A/F ratio"},
          {Remove, "RPM"}, {Add, "Knock count"}}},
    };
    for (const bool openGL : {true, false}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "painter");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            frmDataLogChart* chart = PlotAgainstTime(openGL);
            ASSERT_NE(chart, nullptr);
            LogChartView* plot = chart->Chart1;
            chart->raise();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(chart, TEST_GL_WINDOW_EXPOSED_MS));
            // The colour each variable got when it was added, and every colour the plot has used.
            QMap<QString, QColor> colours;
            QList<QColor> used;
            for (const auto& [step, name] : c.steps) {
                const QString variable = QString::fromLatin1(name);
                SCOPED_TRACE(QStringLiteral("%1 %2").arg(step == Add ? ">>" : "<<", variable).toStdString());
                if (step == Add) {
                    ClickItem(chart->listAvailableVars, variable);
                    Click(chart->cmdAddSeries);
                } else {
                    ClickItem(chart->listPlotVars, variable, step == RemoveTwice);
                    if (step == Remove) Click(chart->cmdRemoveSeries);
                }
                const QStringList listed = Items(chart->listPlotVars);
                ASSERT_EQ(plot->SeriesCount(), listed.size());
                QList<QColor> drawn;
                for (int k = 0; k < listed.size(); ++k) {
                    EXPECT_EQ(plot->Label(k), listed[k]);
                    if (step == Add && listed[k] == variable) colours[variable] = plot->Color(k);
                    EXPECT_EQ(plot->Color(k), colours.value(listed[k])) << "a series keeps its colour";
                    drawn << plot->Color(k);
                    if (!used.contains(plot->Color(k))) used << plot->Color(k);
                }
                // The screen shows every listed line and no other, once the
                // window has drawn.
                QString wrong;
                Chart_UntilDrawn([&] {
                    wrong = Chart_WrongLines(*plot, drawn, used);
                    return wrong.isEmpty();
                });
                EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString() << "; listed: " << listed.join(", ").toStdString();
                QStringList legend;
                for (QLegendMarker* m : plot->chart()->legend()->markers())
                    if (m->isVisible()) legend << m->label();
                EXPECT_EQ(legend, listed);
            }
            chart->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// What the screen shows of the chart after quick changes (another X
// variable chosen from the keyboard, ">>" and "<<" clicked): each axis with
// exactly its own labels and ticks, the legend and the lines, as the chart
// drawn anew shows them, with OpenGL series and painted ones, in a small and
// a large window. Each click comes after one pass of the event loop, when
// the chart has laid its axes out anew and its OpenGL layer has followed the
// plot area, but the view has not yet been told what moved; the press of a
// button draws the window at once, and nothing of the axes as they were may
// stay on the screen after it.
TEST_F(FilesAndChartOpenGL, AfterQuickChangesTheScreenShowsTheChartAsDrawnAnew) {
    SampleRun(2400, 38);
    enum Action { X, Add, Remove };
    struct Case {
        const char* name;
        std::vector<std::pair<Action, const char*>> steps;
    };
    const Case cases[] = {
        {"RPM on X", {{X, "RPM"}}},
        {"RPM on X, then >> at once", {{X, "RPM"}, {Add, "MAP [kPa]"}}},
        {"RPM on X and back, a >> after each",
         {{X, "RPM"}, {Add, "MAF signal"}, {X, "Time [s]"}, {Add, "Knock count"}}},
        {"several quick >>", {{Add, "MAF signal"}, {Add, "MAP [kPa]"}, {Add, "Knock count"}, {Add, "Battery [V]"}}},
        {"RPM on X, then >> and << and Time on X",
         {{X, "RPM"}, {Add, "Load [%]"}, {Add, "Battery [V]"}, {Remove, "A/F ratio"}, {Add, "Knock count"},
          {X, "Time [s]"}}},
    };
    const QStringList plotted{"A/F ratio", "Inj PW [ms]", "RPM"};
    for (const bool openGL : {true, false}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "painter");
        for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                frmDataLogChart* chart = PlotAgainstTime(openGL, plotted);
                ASSERT_NE(chart, nullptr);
                LogChartView* plot = chart->Chart1;
                ASSERT_EQ(plot->SeriesCount(), 5);  // the second RPM and A/F ratio columns too
                chart->setGeometry(QRect(QPoint(0, 0), size));
                chart->raise();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(chart, TEST_GL_WINDOW_EXPOSED_MS));
                ASSERT_TRUE(chart->screen()->geometry().contains(chart->geometry())) << "the screen is too small";

                // The screen as the chart drawn anew shows it, once the window
                // has drawn.
                const auto settled = [&] {
                    ScreenDifference d;
                    Chart_UntilDrawn([&] {
                        d = Chart_ScreenDifference(*plot);
                        return d.onScreen && d.pixels == 0;
                    });
                    return d;
                };
                const ScreenDifference before = settled();
                ASSERT_TRUE(before.onScreen);
                ASSERT_EQ(before.pixels, 0) << "before the changes";

                // The steps straight after each other, as quick clicks come:
                // one pass of the event loop before each.
                chart->cmbXAxis->setFocus();
                for (const auto& [action, name] : c.steps) {
                    QApplication::processEvents();
                    const QString variable = QString::fromLatin1(name);
                    if (action == X) {
                        const int index = chart->cmbXAxis->findText(variable);
                        ASSERT_GE(index, 0) << name;
                        while (chart->cmbXAxis->currentIndex() != index)
                            QTest::keyClick(chart->cmbXAxis, chart->cmbXAxis->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
                    } else if (action == Add) {
                        ClickItem(chart->listAvailableVars, variable);
                        Click(chart->cmdAddSeries);
                    } else {
                        ClickItem(chart->listPlotVars, variable);
                        Click(chart->cmdRemoveSeries);
                    }
                }
                EXPECT_EQ(plot->SeriesCount(), chart->listPlotVars->count());
                const ScreenDifference after = settled();
                EXPECT_TRUE(after.onScreen);
                EXPECT_EQ(after.pixels, 0) << "pixels differ from the chart drawn anew within " << after.where.x() << ","
                                           << after.where.y() << " " << after.where.width() << "x" << after.where.height()
                                           << " of the chart view (" << plot->width() << "x" << plot->height() << ")";
                chart->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

}  // namespace
