// A recording in the program, as brightmoor-demo runs it on the simulated
// box: the images read from the running ECUs' PEMs, variables ticked and
// Start clicked on the Data logging tab, the main menus and the tab strip
// locked while it records, and the main window closed in the middle of it.

#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_runs.h"
#include "datalog/frm_tab_datalog.h"
#include "datalog/log_run_model.h"
#include "shared/frm_progress_indicator.h"
#include "shell/shell_hooks.h"
#include "shell/tab_pages.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenuBar>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

class RecordingInProgram : public ShellTest {
protected:
    frmTabDataLog& StartRecording() {
        s.box.OnStreamSample([this](double at) { sampled.push_back(at); });
        Shell_Hooks().DataLog_InitVariableList = DataLog_InitVariableList;
        auto* page = dynamic_cast<frmTabDataLog*>(StartOnTheCar("DataLogging"));
        EXPECT_NE(page, nullptr);
        QCheckBox* rpm = page->chkDataLog[0];
        EXPECT_TRUE(rpm->isVisible());
        QTest::mouseClick(rpm, Qt::LeftButton, Qt::NoModifier, QPoint(8, rpm->height() / 2));
        QTest::mouseClick(page->cmdDataLogStartStop, Qt::LeftButton);
        return *page;
    }
    void Ticks(frmTabDataLog& page, int count) {
        for (int i = 0; i < count; ++i) {
            s.clock.Advance(0.1);
            page.tmrDataLog_Timer();
        }
    }
    // The records of the stream that have reached the program by now: the
    // box sends each a round trip after its sample, and the ticks' own
    // exchanges with the box take their round trips too, so the count in a
    // given number of ticks follows the round trip.
    int32_t Arrived() const {
        const double by = s.clock.Elapsed() - s.box.RoundTrip();
        return static_cast<int32_t>(
            std::count_if(sampled.begin(), sampled.end(), [by](double t) { return t <= by + 1e-9; }));
    }
    ~RecordingInProgram() override { s.box.OnStreamSample(nullptr); }

    std::vector<double> sampled;  // when the box took each sample of the stream
};

TEST_F(RecordingInProgram, TheMenusAndTheTabStripAreLockedWhileItRecords) {
    frmTabDataLog& page = StartRecording();
    ASSERT_TRUE(DataLog_Recorder().Recording());
    EXPECT_FALSE(MenusEnabled());
    EXPECT_FALSE(main->tbsMain->isVisible());
    Ticks(page, 5);
    EXPECT_GE(Arrived(), 5);
    EXPECT_EQ(DataLog_Runs().Model(DataLog_Recorder().Slot())->Table().Rows(), Arrived());

    QTest::mouseClick(page.cmdDataLogStartStop, Qt::LeftButton);
    EXPECT_FALSE(DataLog_Recorder().Recording());
    EXPECT_TRUE(MenusEnabled());
    EXPECT_TRUE(main->tbsMain->isVisible());
    EXPECT_TRUE(main->tbsMain->isEnabled());
}

TEST_F(RecordingInProgram, AProgressWindowLeavesTheMenusAsLockedAsBefore) {
    frmTabDataLog& page = StartRecording();
    ASSERT_TRUE(DataLog_Recorder().Recording());
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    // The program's own progress window (as a large file loading shows it),
    // which disables the main window while it is up and enables it after.
    QtProgress progress;
    Progress* recorder = Services().progress;
    Services().progress = &progress;
    Misc_ProgressStart(QStringLiteral("Loading data logging run"), 100);
    EXPECT_FALSE(main->isEnabled());
    Misc_ProgressUpdate(50);
    Misc_ProgressEnd();
    Services().progress = recorder;
    ASSERT_TRUE(main->isEnabled());

    EXPECT_FALSE(MenusEnabled());
    EXPECT_FALSE(main->tbsMain->isVisible());
    // A click on a menu title opens nothing.
    for (QMenu* menu : {main->mnuFile, main->mnuTools}) {
        QTest::mouseClick(main->menuBar(), Qt::LeftButton, Qt::NoModifier,
                          main->menuBar()->actionGeometry(menu->menuAction()).center());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << menu->title().toStdString();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    // Once the recording stops, the menus work again.
    QTest::mouseClick(page.cmdDataLogStartStop, Qt::LeftButton);
    EXPECT_TRUE(MenusEnabled());
    QTest::mouseClick(main->menuBar(), Qt::LeftButton, Qt::NoModifier,
                      main->menuBar()->actionGeometry(main->mnuFile->menuAction()).center());
    EXPECT_EQ(QApplication::activePopupWidget(), main->mnuFile);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

TEST_F(RecordingInProgram, ClosingTheWindowAsksFirstAndTheRecordingGoesOnUntilTheUserAgrees) {
    frmTabDataLog& page = StartRecording();
    Ticks(page, 5);
    const int32_t slot = DataLog_Recorder().Slot();
    ASSERT_TRUE(s.box.Streaming());

    // No and Cancel keep the program: the recording was never interrupted.
    for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Cancel}) {
        s.prompter.QueueAnswer(answer);
        main->close();
        EXPECT_FALSE(main->Unloaded());
        // The question says what quitting would stop.
        ASSERT_FALSE(s.prompter.Messages().empty());
        EXPECT_EQ(s.prompter.Texts().back(), "There are unsaved data logging runs in the Data logging tab. "
                                             "A recording is running and will be stopped. "
                                             "Are you sure you want to quit and discard them?");
        EXPECT_EQ(s.prompter.Messages().back().buttons, MsgButtons::YesNoCancel);
        EXPECT_TRUE(DataLog_Recorder().Recording());
        EXPECT_TRUE(s.box.Streaming());
        EXPECT_EQ(page.lblDataLogStatus->text(), "Running");
        EXPECT_FALSE(MenusEnabled());
        EXPECT_FALSE(main->tbsMain->isVisible());
        const int32_t rows = DataLog_Runs().Model(slot)->Table().Rows();
        Ticks(page, 3);
        EXPECT_GE(DataLog_Runs().Model(slot)->Table().Rows(), rows + 3) << "the recording goes on";
        EXPECT_EQ(DataLog_Runs().Model(slot)->Table().Rows(), Arrived());
    }

    // Yes ends the program, and the recording with it.
    s.prompter.QueueAnswer(MsgAnswer::Yes);
    main->close();
    EXPECT_TRUE(main->Unloaded());
    EXPECT_FALSE(DataLog_Recorder().Recording());
    EXPECT_FALSE(s.box.Streaming());
}

TEST_F(RecordingInProgram, ARecordingWaitingForItsTriggerStillWaitsAfterNo) {
    Shell_Hooks().DataLog_InitVariableList = DataLog_InitVariableList;
    auto* page = dynamic_cast<frmTabDataLog*>(StartOnTheCar("DataLogging"));
    ASSERT_NE(page, nullptr);
    QCheckBox* rpm = page->chkDataLog[0];
    QTest::mouseClick(rpm, Qt::LeftButton, Qt::NoModifier, QPoint(8, rpm->height() / 2));
    QTest::mouseClick(page->radioDataLogTrigger[2], Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, page->radioDataLogTrigger[2]->height() / 2));
    QTest::mouseClick(page->cmdDataLogStartStop, Qt::LeftButton);
    ASSERT_EQ(page->lblDataLogStatus->text(), "Waiting for trigger condition");

    s.prompter.QueueAnswer(MsgAnswer::No);
    main->close();
    EXPECT_FALSE(main->Unloaded());
    // Waiting for its trigger, the recording is on and quitting would stop it.
    ASSERT_FALSE(s.prompter.Messages().empty());
    EXPECT_EQ(s.prompter.Texts().back(), "There are unsaved data logging runs in the Data logging tab. "
                                         "A recording is running and will be stopped. "
                                         "Are you sure you want to quit and discard them?");
    EXPECT_EQ(page->lblDataLogStatus->text(), "Waiting for trigger condition");
    EXPECT_TRUE(DataLog_Recorder().Recording());
    EXPECT_EQ(page->cmdDataLogStartStop->text(), "&Stop logging");
}

}  // namespace
