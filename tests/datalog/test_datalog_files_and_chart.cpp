// Saving, loading and plotting runs from the Data logging page as its user
// does it: the page's buttons and the run pop-up menu clicked, the file
// dialogs answered by the scripted prompter, list entries of the chart
// window clicked and double-clicked, its X variable chosen from the
// keyboard, the window closed.

#include "datalog_fixture.h"
#include "shown_page.h"

#include "datalog/datalog_file.h"
#include "datalog/frm_datalog_chart.h"
#include "datalog/frm_tab_datalog.h"
#include "datalog/log_chart_view.h"
#include "datalog/log_file_format.h"
#include "datalog/log_run_view.h"
#include "shared/opengl_probe.h"
#include "support/bytes.h"
#include "support/full_disk.h"
#include "support/gl_drivers.h"
#include "support/log_run_samples.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

namespace {

const QString kFilter = QStringLiteral("Text files (tab delimited) (*.txt)|*.txt");

class FilesAndChart : public DataLogTest {
protected:
    FilesAndChart() {
        DataLog_Init();
        page = DataLog_ShownPage();
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
        EXPECT_TRUE(dir.isValid());
    }
    ~FilesAndChart() override {
        DataLogChart_CloseAll();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A run as a recording leaves it.
    static int32_t SampleRun(int32_t rows, int cols) {
        int32_t tab = -1, slot = -1;
        EXPECT_TRUE(DataLog_NewRun(tab, slot));
        LogRunSamples_Fill(*DataLog_Runs().Model(slot), rows, cols);
        return slot;
    }
    // Loads a file through the Load button.
    void Load(const QString& name) {
        services.prompter.QueueOpenFile(Path(name));
        Click(page->cmdDataLogLoad);
    }
    static QList<frmDataLogChart*> Charts() {
        QList<frmDataLogChart*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<frmDataLogChart*>(w); c && c->isVisible()) out << c;
        return out;
    }
    // The chart window the Plot button opens, with "Time [s]" and `plotted`
    // stored as the X and plot variables, its series drawn through OpenGL or
    // by the painter; null when not exactly one window opened.
    frmDataLogChart* PlotAgainstTime(bool openGL, const QStringList& plotted = {}) {
        services.settings.SaveSetting("Chart", "DefaultXAxisVariable", "Time [s]");
        for (int n = 1; n <= 8; ++n)
            services.settings.SaveSetting("Chart", QStringLiteral("DefaultPlotVariable%1").arg(n),
                                          n <= plotted.size() ? plotted.at(n - 1) : QString());
        Misc_AllowOpenGL(openGL);
        Click(page->cmdDataLogPlot);
        Misc_AllowOpenGL(true);
        const QList<frmDataLogChart*> charts = Charts();
        EXPECT_EQ(charts.size(), 1);
        if (charts.size() != 1) return nullptr;
        EXPECT_EQ(charts.first()->Chart1->UsesOpenGL(), openGL && Misc_OpenGLAvailable());
        return charts.first();
    }
    static QStringList Items(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    static void ClickItem(QListWidget* list, const QString& text, bool twice = false) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->scrollToItem(found.first());
        const QPoint at = list->visualItemRect(found.first()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    RecordingShellHost host;
    QTemporaryDir dir;
    std::unique_ptr<frmTabDataLog> page;
};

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

// The cases that press Plot, which makes an OpenGL context where the display
// has one (see support/gl_drivers.h).
using FilesAndChartOpenGL = FilesAndChart;

// ---------------------------------------------------------------- saving

TEST_F(FilesAndChart, SaveProposesTheRunsNameAndWritesItsFile) {
    const int32_t slot = SampleRun(5, 4);
    services.prompter.QueueSaveFile(Path("Run 1.txt"));
    Click(page->cmdDataLogSave);
    EXPECT_EQ(services.prompter.FileDialogTitles(), QStringList{"Save data logging run"});
    EXPECT_EQ(services.prompter.FileDialogFilters(), QStringList{kFilter});
    EXPECT_EQ(services.prompter.SaveDialogPaths(), QStringList{"Run 1"});
    EXPECT_EQ(services.prompter.SaveDialogFilterIndices(), std::vector<int32_t>{1});
    const QByteArray bytes = FileBytes(Path("Run 1.txt"));
    EXPECT_EQ(bytes, DataLog_FileBytes(DataLog_Runs().Model(slot)->Table(), u'.'));
    EXPECT_TRUE(bytes.startsWith("Time [s]\tRPM\tMAF signal\tMAF signal [%]\r\n0.00\t"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 6);
    EXPECT_EQ(page->tbsDataLog->tabText(0), "Run 1.txt");
    EXPECT_FALSE(DataLog_HasUnsavedRuns());
    EXPECT_TRUE(services.prompter.Texts().isEmpty());

    // The next save proposes the file's name in its folder; a save over it replaces it.
    DataLog_Runs().Model(slot)->RemoveRows(0, 0);
    DataLog_MarkRunModified();
    services.prompter.QueueSaveFile(Path("Run 1.txt"));
    QTest::mouseClick(page->tbsDataLog, Qt::RightButton, Qt::NoModifier, page->tbsDataLog->tabRect(0).center());
    QTest::mouseClick(page->mnuPopupDataLogTab, Qt::LeftButton, Qt::NoModifier,
                      page->mnuPopupDataLogTab->actionGeometry(page->mnuPopupDataLogTabSave).center());
    EXPECT_EQ(services.prompter.SaveDialogPaths().last(), Path("Run 1.txt"));
    EXPECT_EQ(FileBytes(Path("Run 1.txt")).count("\r\n"), 5);
    EXPECT_EQ(page->tbsDataLog->tabText(0), "Run 1.txt");
}

TEST_F(FilesAndChart, AFailedSaveSaysWhyAndTheRunStaysMarked) {
    SampleRun(5, 4);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    for (const QString& path : {Path("folder"), Path("no/such/folder/run.txt")}) {
        SCOPED_TRACE(path.toStdString());
        services.prompter.Clear();
        services.prompter.QueueSaveFile(path);
        Click(page->cmdDataLogSave);
        ASSERT_EQ(services.prompter.Texts().size(), 1);
        const QString text = services.prompter.Texts().first();
        EXPECT_TRUE(text.startsWith("Error when saving - file not saved\r\n\r\n")) << text.toStdString();
        EXPECT_GT(text.size(), QString("Error when saving - file not saved\r\n\r\n").size());
        EXPECT_EQ(services.prompter.Messages().front().title, "Brightmoor");
        EXPECT_EQ(page->tbsDataLog->tabText(0), "Run 1*");
        EXPECT_EQ(DataLog_Runs().FileName(0), QString());
    }
    // A cancelled dialog: nothing said, nothing changed.
    services.prompter.Clear();
    Click(page->cmdDataLogSave);
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    EXPECT_EQ(page->tbsDataLog->tabText(0), "Run 1*");
}

TEST_F(FilesAndChart, ASaveOntoAFullDiskNamesTheCauseAndKeepsTheOldFile) {
    SampleRun(5, 4);
    const QByteArray old("an older run\r\n");
    {
        QFile file(Path("Run 1.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    services.prompter.QueueSaveFile(Path("Run 1.txt"));
    {
        const FullDisk full(16);
        Click(page->cmdDataLogSave);
    }
    EXPECT_EQ(services.prompter.Texts(),
              QStringList{QStringLiteral("Error when saving - file not saved\r\n\r\n") + FILESAVE_DISK_FULL});
    EXPECT_EQ(FileBytes(Path("Run 1.txt")), old);
    EXPECT_EQ(page->tbsDataLog->tabText(0), "Run 1*");
}

TEST_F(FilesAndChart, ClosingAMarkedRunOffersToSaveIt) {
    SampleRun(5, 4);
    services.prompter.AnswerWhen("Save changes to data logging run Run 1?", MsgAnswer::Yes);
    Click(page->cmdDataLogClose);  // Yes, then Cancel in the dialog: the run stays
    EXPECT_EQ(services.prompter.Texts(), QStringList{"Save changes to data logging run Run 1?"});
    EXPECT_EQ(services.prompter.Messages().front().buttons, MsgButtons::YesNoCancel);
    ASSERT_EQ(page->tbsDataLog->count(), 1);
    EXPECT_EQ(page->tbsDataLog->tabText(0), "Run 1*");

    services.prompter.QueueSaveFile(Path("kept.txt"));
    Click(page->cmdDataLogClose);  // Yes and saved: gone, its file kept
    EXPECT_EQ(page->tbsDataLog->count(), 0);
    EXPECT_EQ(FileBytes(Path("kept.txt")).count("\r\n"), 6);
}

TEST_F(FilesAndChart, TextTheFileCannotHoldIsSavedOnlyWhenTheUserAgrees) {
    const QString question = QStringLiteral(
        "Some captions or cells of this run hold characters that a data logging file cannot hold. "
        "They will be saved as \"?\".\r\n\r\nSave the run anyway?");
    // A file written as UTF-8 elsewhere: a Cyrillic caption, a Japanese cell.
    Write("utf8.txt", QByteArray("\xEF\xBB\xBF") + QStringLiteral("Time [s]\t\u041E\u0431\u043E\u0440\u043E\u0442\u044B\r\n"
                                                                     "0.05\t\u6E29\u5EA6\r\n0.10\t800\r\n").toUtf8());
    Load("utf8.txt");
    ASSERT_EQ(page->tbsDataLog->count(), 1);
    DataLog_Runs().Model(DataLog_CurrentRun())->RemoveRows(1, 1);
    DataLog_MarkRunModified();
    ASSERT_EQ(page->tbsDataLog->tabText(0), "utf8.txt*");

    // No: nothing written, the run still unsaved.
    services.prompter.Clear();
    services.prompter.QueueSaveFile(Path("out.txt"));
    services.prompter.QueueAnswer(MsgAnswer::No);
    Click(page->cmdDataLogSave);
    ASSERT_EQ(services.prompter.Texts(), QStringList{question});
    EXPECT_EQ(services.prompter.Messages().front().buttons, MsgButtons::YesNo);
    EXPECT_FALSE(QFile::exists(Path("out.txt")));
    EXPECT_EQ(page->tbsDataLog->tabText(0), "utf8.txt*");
    EXPECT_TRUE(DataLog_HasUnsavedRuns());

    // Yes: saved with "?" for what the file cannot hold.
    services.prompter.Clear();
    services.prompter.QueueSaveFile(Path("out.txt"));
    services.prompter.QueueAnswer(MsgAnswer::Yes);
    Click(page->cmdDataLogSave);
    EXPECT_EQ(services.prompter.Texts(), QStringList{question});
    EXPECT_EQ(FileBytes(Path("out.txt")), QByteArray("Time [s]\t???????\r\n0.05\t??\r\n"));
    EXPECT_EQ(page->tbsDataLog->tabText(0), "out.txt");
    EXPECT_FALSE(DataLog_HasUnsavedRuns());
}

// ---------------------------------------------------------------- loading

TEST_F(FilesAndChart, LoadFillsANewRunNamedAfterItsFile) {
    SampleRun(3, 2);
    Write("trial.txt", "; my log\nTime [s]\tRPM\tA/F ratio\n0,05\t800\t14,7\n0.10\t\t\r0.15\t820\t15.1\tx\n");
    Load("trial.txt");
    EXPECT_EQ(services.prompter.FileDialogTitles(), QStringList{"Load data logging run"});
    EXPECT_EQ(services.prompter.FileDialogFilters(), QStringList{kFilter});
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    ASSERT_EQ(page->tbsDataLog->count(), 2);
    EXPECT_EQ(page->tbsDataLog->tabText(1), "trial.txt");
    EXPECT_EQ(page->tbsDataLog->currentIndex(), 1);
    const int32_t slot = DataLog_CurrentRun();
    EXPECT_EQ(DataLog_Runs().FileName(slot), "trial.txt");
    const LogRunModel& m = *DataLog_Runs().Model(slot);
    EXPECT_EQ(m.Table().Header(), QStringList({"Time [s]", "RPM", "A/F ratio"}));
    EXPECT_EQ(page->LogData[static_cast<size_t>(slot)]->model()->rowCount(), 3);
    EXPECT_EQ(m.Table().AllText(u'.'), "Time [s]\tRPM\tA/F ratio\r\n0.05\t800\t14.7\r\n0.10\t\t\r\n0.15\t820\t15.1\r\n");
    EXPECT_FALSE(DataLog_HasUnsavedRuns() && page->tbsDataLog->tabText(1).endsWith(u'*'));
    EXPECT_EQ(m.ColumnWidth(0), 0);
    // The next dialog opens in the file's folder.
    Click(page->cmdDataLogLoad);
    EXPECT_EQ(page->tbsDataLog->count(), 2);
}

TEST_F(FilesAndChart, WhatALoadSaysAndKeeps) {
    QByteArray full("Time [s]\tRPM\r\n"), over;
    for (int r = 1; r <= 10000; ++r) full += QByteArray::number(r) + "\t7\r\n";
    over = full + "10001\t7\r\n";
    const struct {
        const char* what;
        QByteArray bytes;
        QString message;  // "" for none
        int32_t rows;     // -1: no run is left
    } cases[] = {
        {"zero bytes", "", "File is empty", -1},
        {"comments and blank lines only", "; nothing\r\n\r\n", "File is empty", -1},
        {"a header the program saved, no rows", "Time [s]\tRPM\r\n", "", 0},
        {"10,000 rows", full, "", 10000},
        {"10,001 rows", over, "File contained more than 10000 rows. Only the first 10000 were loaded.", 10000},
        {"binary", Bytes({0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0x0D, 0x0A}),
         "Error when loading file\r\n\r\nLine 1 holds a zero byte: the file is no text file.", -1},
        {"a line of 2 MB", QByteArray("A\tB\r\n") + QByteArray(2 << 20, '5'),
         "Error when loading file\r\n\r\nLine 2 is longer than 1048576 characters.", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataLog_ResetState();
        services.prompter.Clear();
        Write("case.txt", c.bytes);
        Load("case.txt");
        EXPECT_EQ(services.prompter.Texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.rows < 0) {
            EXPECT_EQ(page->tbsDataLog->count(), 0);
            EXPECT_EQ(DataLog_CurrentRun(), -1);
            EXPECT_FALSE(page->cmdDataLogSave->isEnabled());
        } else {
            ASSERT_EQ(page->tbsDataLog->count(), 1);
            EXPECT_EQ(page->tbsDataLog->tabText(0), "case.txt");
            EXPECT_EQ(DataLog_Runs().CurrentModel()->Table().Rows(), c.rows);
            EXPECT_EQ(page->LogData[static_cast<size_t>(DataLog_CurrentRun())]->model()->rowCount(), c.rows);
        }
        EXPECT_FALSE(services.progress.Busy());
    }
    // A file that cannot be read.
    DataLog_ResetState();
    services.prompter.Clear();
    Load("missing.txt");
    ASSERT_EQ(services.prompter.Texts().size(), 1);
    EXPECT_TRUE(services.prompter.Texts().first().startsWith("Error when loading file\r\n\r\n"));
    EXPECT_EQ(page->tbsDataLog->count(), 0);
}

TEST_F(FilesAndChart, NoLoadDialogWithTenRunsOpenAndACancelledOneLeavesNoTab) {
    for (int i = 0; i < 10; ++i) SampleRun(1, 2);
    Click(page->cmdDataLogLoad);
    EXPECT_EQ(services.prompter.Texts(),
              QStringList{"Maximum number of simultaneously open data logging runs is 10. You must close one or more old "
                          "runs before you can load a run from disk."});
    EXPECT_TRUE(services.prompter.FileDialogTitles().isEmpty());
    EXPECT_EQ(page->tbsDataLog->count(), 10);

    DataLog_ResetState();
    services.prompter.Clear();
    Click(page->cmdDataLogLoad);  // cancelled
    EXPECT_EQ(services.prompter.FileDialogTitles(), QStringList{"Load data logging run"});
    EXPECT_EQ(page->tbsDataLog->count(), 0);
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    SampleRun(1, 2);
    EXPECT_EQ(page->tbsDataLog->tabText(0), "Run 2*");  // the cancelled load counted
}

TEST_F(FilesAndChart, ALargeFileShowsItsProgressAndCanBeCancelled) {
    QByteArray bytes("Time [s]\tRPM\r\n");
    const QByteArray comment = "; " + QByteArray(100, '-') + "\r\n";
    while (bytes.size() <= DATALOG_LOAD_PROGRESS_BYTES) bytes += comment;
    bytes += "1\t800\r\n";
    Write("big.txt", bytes);
    Load("big.txt");
    EXPECT_EQ(services.progress.Starts(), 1);
    EXPECT_EQ(services.progress.Ends(), 1);
    EXPECT_TRUE(services.progress.CancelShown());
    EXPECT_EQ(services.progress.LastCount(), 100);
    ASSERT_EQ(page->tbsDataLog->count(), 1);
    EXPECT_EQ(DataLog_Runs().CurrentModel()->Table().Rows(), 1);

    services.progress.CancelAtUpdate(services.progress.Updates() + 3);
    Load("big.txt");
    EXPECT_EQ(services.progress.Ends(), 2);
    EXPECT_EQ(page->tbsDataLog->count(), 1);
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    EXPECT_FALSE(services.progress.Busy());
}

TEST_F(FilesAndChartOpenGL, ARecordedRunSavesReloadsByteForByteAndPlots) {
    const int32_t recorded = SampleRun(DATALOG_MAX_ROWS, 38);
    services.prompter.QueueSaveFile(Path("drive.txt"));
    Click(page->cmdDataLogSave);
    Load("drive.txt");
    const int32_t loaded = DataLog_CurrentRun();
    ASSERT_NE(loaded, recorded);
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    EXPECT_EQ(DataLog_Runs().Model(loaded)->Table().AllText(u'.'), DataLog_Runs().Model(recorded)->Table().AllText(u'.'));
    services.prompter.QueueSaveFile(Path("again.txt"));
    Click(page->cmdDataLogSave);
    const QByteArray first = FileBytes(Path("drive.txt"));
    EXPECT_EQ(first.size(), FileBytes(Path("again.txt")).size());
    EXPECT_TRUE(first == FileBytes(Path("again.txt")));
    // The degree signs are one byte each.
    EXPECT_TRUE(first.contains("Coolant temp [\xB0" "C]"));

    Click(page->cmdDataLogPlot);
    ASSERT_EQ(Charts().size(), 1);
    frmDataLogChart* chart = Charts().first();
    EXPECT_EQ(chart->windowTitle(), "Data log plot for again.txt");
    ClickItem(chart->listAvailableVars, "RPM");
    Click(chart->cmdAddSeries);
    ASSERT_EQ(chart->Chart1->SeriesCount(), 1);
    EXPECT_EQ(chart->Chart1->Points(0).size(), DATALOG_MAX_ROWS);
}

// ---------------------------------------------------------------- the chart window

TEST_F(FilesAndChartOpenGL, TheChartWindowWorkedWithTheMouseAndKeyboard) {
    const int32_t slot = RunWith({"Time [s]", "RPM", "A/F ratio", "RPM"},
                                 {{"0.05", "800", "14.7", "810"}, {"0.10", "900", "14.2", "905"}, {"0.15", "1000", "13.9", "1010"}});
    Click(page->cmdDataLogPlot);
    ASSERT_EQ(Charts().size(), 1);
    frmDataLogChart* chart = Charts().first();
    EXPECT_EQ(chart->windowTitle(), "Data log plot for Run 1");
    EXPECT_EQ(chart->parentWidget(), nullptr);
    EXPECT_EQ(chart->cmbXAxis->count(), 2);
    EXPECT_EQ(chart->cmbXAxis->currentText(), "Time [s]");
    EXPECT_EQ(Items(chart->listAvailableVars), QStringList({"RPM", "A/F ratio", "RPM (2)"}));

    ClickItem(chart->listAvailableVars, "A/F ratio");
    Click(chart->cmdAddSeries);
    ClickItem(chart->listAvailableVars, "RPM (2)", true);  // a double click adds too
    EXPECT_EQ(Items(chart->listAvailableVars), QStringList{"RPM"});
    EXPECT_EQ(Items(chart->listPlotVars), QStringList({"A/F ratio", "RPM (2)"}));
    EXPECT_EQ(chart->listPlotVars->currentRow(), 1);
    LogChartView* plot = chart->Chart1;
    ASSERT_EQ(plot->SeriesCount(), 2);
    EXPECT_EQ(plot->Label(0), "A/F ratio");
    EXPECT_EQ(plot->Points(0), QList<QPointF>({{0.05, 14.7}, {0.10, 14.2}, {0.15, 13.9}}));
    EXPECT_EQ(plot->Points(1), QList<QPointF>({{0.05, 810}, {0.10, 905}, {0.15, 1010}}));
    EXPECT_EQ(plot->AxisX()->titleText(), "Time [s]");
    EXPECT_NE(plot->Color(0), plot->Color(1));
    EXPECT_EQ(plot->chart()->legend()->markers().size(), 2);
    EXPECT_LE(plot->AxisY()->min(), 13.9);
    EXPECT_GE(plot->AxisY()->max(), 1010);
    for (QLineSeries* s : plot->Parts(0)) EXPECT_EQ(s->useOpenGL(), Misc_OpenGLAvailable());

    // RPM on X, chosen from the keyboard: the RPM entries leave the plot,
    // Time is offered, the A/F ratio is drawn against the first RPM column.
    chart->cmbXAxis->setFocus();
    QTest::keyClick(chart->cmbXAxis, Qt::Key_Down);
    EXPECT_EQ(chart->cmbXAxis->currentText(), "RPM");
    EXPECT_EQ(Items(chart->listPlotVars), QStringList{"A/F ratio"});
    EXPECT_EQ(Items(chart->listAvailableVars), QStringList{"Time [s]"});
    ASSERT_EQ(plot->SeriesCount(), 1);
    EXPECT_EQ(plot->Points(0), QList<QPointF>({{800, 14.7}, {900, 14.2}, {1000, 13.9}}));
    EXPECT_EQ(plot->AxisX()->titleText(), "RPM");
    EXPECT_EQ(services.settings.Value("Chart", "DefaultXAxisVariable"), "RPM");

    // "<<" puts the entry back in its place.
    ClickItem(chart->listPlotVars, "A/F ratio");
    Click(chart->cmdRemoveSeries);
    EXPECT_EQ(Items(chart->listAvailableVars), QStringList({"Time [s]", "A/F ratio"}));
    EXPECT_EQ(chart->listAvailableVars->currentRow(), 1);
    EXPECT_EQ(plot->SeriesCount(), 0);
    ClickItem(chart->listAvailableVars, "A/F ratio", true);
    ClickItem(chart->listAvailableVars, "Time [s]");
    Click(chart->cmdAddSeries);
    ClickItem(chart->listPlotVars, "Time [s]", true);  // a double click removes
    EXPECT_EQ(Items(chart->listPlotVars), QStringList{"A/F ratio"});

    // Closing stores what is plotted; the next window plots it again.
    QPointer<frmDataLogChart> gone(chart);
    chart->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(services.settings.Value("Chart", "DefaultPlotVariable1"), "A/F ratio");
    EXPECT_EQ(services.settings.Value("Chart", "DefaultPlotVariable2"), "");
    QTest::mouseClick(page->tbsDataLog, Qt::RightButton, Qt::NoModifier, page->tbsDataLog->tabRect(0).center());
    QTest::mouseClick(page->mnuPopupDataLogTab, Qt::LeftButton, Qt::NoModifier,
                      page->mnuPopupDataLogTab->actionGeometry(page->mnuPopupDataLogTabPlot).center());
    ASSERT_EQ(Charts().size(), 1);
    EXPECT_EQ(Charts().first()->cmbXAxis->currentText(), "RPM");
    EXPECT_EQ(Items(Charts().first()->listPlotVars), QStringList{"A/F ratio"});
    // A chart holds its own copy: the run's later changes do not reach it.
    DataLog_Runs().Model(slot)->RemoveRows(0, 1);
    EXPECT_EQ(Charts().first()->Chart1->Points(0).size(), 3);
    // Each Plot opens one more window.
    Click(page->cmdDataLogPlot);
    EXPECT_EQ(Charts().size(), 2);
}

TEST_F(FilesAndChartOpenGL, NothingToPlotOpensNoWindow) {
    RunWith({"Time [s]", "RPM"}, {});
    Click(page->cmdDataLogPlot);
    EXPECT_EQ(services.prompter.Texts(), QStringList{"Data log contains no data to plot"});
    EXPECT_TRUE(Charts().isEmpty());
}

TEST_F(FilesAndChartOpenGL, ARunWithNothingToPlotAgainstSaysSoAndPlotsNothing) {
    RunWith({"Boost [kPa]", "A/F ratio"}, {{"100", "14.7"}, {"120", "13.9"}});
    services.settings.SaveSetting("Chart", "DefaultPlotVariable1", "A/F ratio");
    Click(page->cmdDataLogPlot);
    ASSERT_EQ(Charts().size(), 1);
    frmDataLogChart* chart = Charts().first();
    const QString why = QStringLiteral("This run has no column to plot against (Time [s] or RPM).");
    // The window says why before anything is tried.
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    EXPECT_FALSE(chart->cmbXAxis->isEnabled());
    EXPECT_EQ(chart->cmbXAxis->currentIndex(), -1);
    EXPECT_EQ(chart->Chart1->chart()->title(), why);
    EXPECT_EQ(Items(chart->listPlotVars), QStringList{});

    // A double click and ">>" both say it again, and nothing is drawn.
    ClickItem(chart->listAvailableVars, "A/F ratio", true);
    ClickItem(chart->listAvailableVars, "Boost [kPa]");
    Click(chart->cmdAddSeries);
    EXPECT_EQ(services.prompter.Texts(), QStringList({why, why}));
    EXPECT_EQ(chart->Chart1->SeriesCount(), 0);
    EXPECT_EQ(Items(chart->listAvailableVars), QStringList({"Boost [kPa]", "A/F ratio"}));
    EXPECT_EQ(Items(chart->listPlotVars), QStringList{});
}

TEST_F(FilesAndChartOpenGL, TheChartWindowOpensWithinTheScreen) {
    RunWith({"Time [s]", "RPM"}, {{"1", "2"}});
    Click(page->cmdDataLogPlot);
    ASSERT_EQ(Charts().size(), 1);
    frmDataLogChart* chart = Charts().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart, TEST_GL_WINDOW_EXPOSED_MS));
    const QRect room = chart->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(chart->frameGeometry())) << "frame " << chart->frameGeometry().width() << "x"
                                                       << chart->frameGeometry().height();
    EXPECT_LE(chart->width(), 1000);
    EXPECT_LE(chart->height(), 720);

    // On screens of the smallest size, wherever their free area starts.
    for (const QRect room : {QRect(0, 0, 800, 600), QRect(0, 32, 800, 568), QRect(1600, 0, 800, 600)}) {
        chart->FitInto(room);
        QApplication::processEvents();
        const QRect frame(chart->pos(), chart->frameGeometry().size());
        EXPECT_TRUE(room.contains(frame)) << room.x() << "," << room.y() << " " << room.width() << "x" << room.height()
                                          << ": frame at " << frame.x() << "," << frame.y() << " " << frame.width()
                                          << "x" << frame.height();
    }
}

TEST_F(FilesAndChartOpenGL, ChartWindowsEndWithThePage) {
    RunWith({"Time [s]", "RPM"}, {{"1", "2"}});
    Click(page->cmdDataLogPlot);
    ASSERT_EQ(Charts().size(), 1);
    QPointer<frmDataLogChart> chart(Charts().first());
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chart.isNull());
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

TEST_F(FilesAndChart, WithoutOpenGLTheSameSeries) {
    Misc_AllowOpenGL(false);
    RunWith({"Time [s]", "RPM"}, {{"1", "2"}, {"2", "3"}});
    services.settings.SaveSetting("Chart", "DefaultPlotVariable1", "RPM");
    Click(page->cmdDataLogPlot);
    Misc_AllowOpenGL(true);
    ASSERT_EQ(Charts().size(), 1);
    LogChartView* plot = Charts().first()->Chart1;
    EXPECT_FALSE(plot->UsesOpenGL());
    ASSERT_EQ(plot->SeriesCount(), 1);
    EXPECT_FALSE(plot->Parts(0).front()->useOpenGL());
    EXPECT_EQ(plot->Points(0), QList<QPointF>({{1, 2}, {2, 3}}));
}

// A plot that follows a recording: points added one by one run on unbroken
// through short tail series that keep the series' colour and legend entry.
TEST(LogChartViewOpenGL, PointsAddedOneByOneRunOnInTails) {
    LogChartView view;
    view.resize(600, 400);
    QList<QPointF> start;
    for (int i = 0; i < 3000; ++i) start << QPointF(i, i % 7);
    view.AddSeries("A", start);
    view.AddSeries("B", {{0, 1}, {1, 2}});
    QList<QPointF> expected = start;
    for (int i = 3000; i < 6000; ++i) {
        view.AppendPoint(0, QPointF(i, 50 + i % 3));
        expected << QPointF(i, 50 + i % 3);
        EXPECT_GE(view.AxisX()->max(), i);
    }
    EXPECT_EQ(view.Points(0), expected);
    const std::vector<QLineSeries*> parts = view.Parts(0);
    ASSERT_EQ(parts.size(), 1u + (3000 + LOGCHART_TAIL_POINTS - 1) / LOGCHART_TAIL_POINTS);
    for (size_t p = 1; p < parts.size(); ++p) {
        EXPECT_LE(parts[p]->count(), LOGCHART_TAIL_POINTS);
        EXPECT_EQ(parts[p]->points().first(), parts[p - 1]->points().last());  // no gap
        EXPECT_EQ(parts[p]->pen().color(), view.Color(0));
        for (QLegendMarker* m : view.chart()->legend()->markers(parts[p])) EXPECT_FALSE(m->isVisible());
    }
    EXPECT_GE(view.AxisY()->max(), 52);
    // The axes grew ahead of the points, not with each one.
    EXPECT_GT(view.AxisX()->max(), 5999);

    const QColor b = view.Color(1);
    view.RemoveSeries(0);
    EXPECT_EQ(view.SeriesCount(), 1);
    EXPECT_EQ(view.Color(0), b);
    EXPECT_EQ(view.chart()->series().size(), 1);
    view.AddSeries("C", {{0, 0}});
    EXPECT_NE(view.Color(1), b);
    view.Clear();
    EXPECT_EQ(view.chart()->series().size(), 0);
}

}  // namespace

// A flat line (a coolant temperature that never moves) is drawn whole on the
// screen, with OpenGL series as without: the line's colour runs across the
// plot area.
TEST(LogChartViewOpenGL, AFlatLineIsDrawnAcrossThePlot) {
    for (const bool openGL : {true, false}) {
        SCOPED_TRACE(openGL ? "OpenGL" : "painter");
        Misc_AllowOpenGL(openGL);
        LogChartView view;
        Misc_AllowOpenGL(true);
        view.resize(700, 450);
        QList<QPointF> flat;
        for (int i = 0; i < 10000; ++i) flat << QPointF(i * 0.1, 50);
        view.AddSeries(QStringLiteral("C"), flat);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TEST_GL_WINDOW_EXPOSED_MS));
        QApplication::processEvents();
        const QImage shot = view.grab().toImage();
        const QColor line = view.Color(0);
        const QRectF area = view.chart()->plotArea();
        // The columns of the plot area in which some pixel has the line's colour.
        int columns = 0, total = 0;
        for (int x = static_cast<int>(area.left()) + 2; x < static_cast<int>(area.right()) - 2; x += 5) {
            ++total;
            for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - line.red()) + std::abs(c.green() - line.green()) + std::abs(c.blue() - line.blue()) < 90) {
                    ++columns;
                    break;
                }
            }
        }
        EXPECT_EQ(columns, total) << "the line is unbroken";
    }
}
