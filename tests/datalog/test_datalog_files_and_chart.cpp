// Saving, loading and plotting runs from the Data logging page as its user
// does it: the page's buttons and the run pop-up menu clicked, the file
// dialogs answered by the scripted prompter, list entries of the chart
// window clicked and double-clicked, its X variable chosen from the
// keyboard, the window closed. What the chart window shows on the screen is
// checked in test_datalog_screen.cpp.

#include "files_and_chart_fixture.h"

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

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QFile>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QValueAxis>

namespace {

const QString kFilter = QStringLiteral("Text files (tab delimited) (*.txt)|*.txt");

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
