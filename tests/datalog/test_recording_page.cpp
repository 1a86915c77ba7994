// Recording from the data-logging page as its user does it, on the
// simulated box: boxes ticked and Start and Stop clicked, the status line,
// the lock of the page and the main menus on every way in and out, the
// timer, the knock count, and the grid following the rows.

#include "recording_fixture.h"
#include "shown_page.h"

#include "datalog/frm_tab_datalog.h"
#include "datalog/log_run_view.h"
#include "support/layout_checks.h"
#include "support/one_fault.h"
#include "support/recording_shapes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

// The shell as the page sees it: the lock and unlock of the main menus.
class MenuHost : public NullShellHost {
public:
    void GUI_DisableMainMenus() override {
        calls << QStringLiteral("lock");
        locked = true;
    }
    void GUI_EnableMainMenus() override {
        calls << QStringLiteral("unlock");
        locked = false;
    }
    QStringList calls;
    bool locked = false;
};

class RecordingPage : public RecordingTest {
protected:
    RecordingPage() {
        GUI_SetHost(&host);
        box.SetKeepAliveTimeout(0);
        LoadFuel();
        LoadIgnition();
        page = DataLog_ShownPage();
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
    }
    ~RecordingPage() override {
        page.reset();
        GUI_SetHost(nullptr);
    }

    static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2)); }
    void ClickStartStop() { QTest::mouseClick(page->cmdDataLogStartStop, Qt::LeftButton); }
    // The page's timer ticks `count` times, its interval apart on the clock.
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(page->tmrDataLog->interval() / 1000.0);
            page->tmrDataLog_Timer();
        }
        QApplication::processEvents();
    }
    // The grid of the run being recorded (the first one, and a failure, when
    // no start made one).
    LogRunView* Grid() const {
        if (Recorder().Slot() < 0) ADD_FAILURE() << "no run was made for a recording";
        return page->LogData[static_cast<size_t>(std::max(0, Recorder().Slot()))];
    }
    // RPM ticked and a recording started on "RPM > 2000" below it.
    void StartWaiting() {
        Click(page->chkDataLog[0]);
        Click(page->radioDataLogTrigger[2]);  // "RPM > 2000"
        FuelRpm(1000);
        ClickStartStop();
    }

    MenuHost host;
    std::unique_ptr<frmTabDataLog> page;
};

TEST_F(RecordingPage, StartAndStopFromThePage) {
    Click(page->chkDataLog[0]);
    Click(page->chkDataLog[32]);
    QTest::keyClick(page->cmbDataLogRate, Qt::Key_Down);  // "10" -> "20"
    ASSERT_EQ(page->cmbDataLogRate->currentText(), "20");
    EXPECT_EQ(page->cmdDataLogStartStop->text(), "&Start logging");
    FuelRpm(2500);

    ClickStartStop();
    EXPECT_EQ(page->cmdDataLogStartStop->text(), "&Stop logging");
    EXPECT_EQ(page->lblDataLogStatus->text(), "Running");
    EXPECT_EQ(host.calls, QStringList{"lock"});
    EXPECT_TRUE(page->ControlsLocked());
    for (QWidget* w : std::initializer_list<QWidget*>{page->chkDataLog[0], page->cmbDataLogRate, page->radioDataLogTrigger[1],
                                                       page->tbsDataLog, page->cmdDataLogCopy, page->cmdDataLogSave,
                                                       page->cmdDataLogClose, page->cmdDataLogPlot, page->cmdDataLogDeleteRows,
                                                       page->cmdConfigAuxInputs})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(page->cmdDataLogStartStop->isEnabled());
    EXPECT_TRUE(page->cmdDataLogLoad->isEnabled());
    EXPECT_TRUE(page->tmrDataLog->isActive());
    EXPECT_EQ(page->tmrDataLog->interval(), 50);
    EXPECT_EQ(box.Rate(), 50);
    EXPECT_EQ(page->lblDataLogKnockCount->text(), "0");
    EXPECT_TRUE(page->lblDataLogKnockCount->isEnabled());
    EXPECT_EQ(page->tbsDataLog->tabText(0), "Run 1*");
    // The locked run strip opens no pop-up menu either.
    QTest::mouseClick(page->tbsDataLog, Qt::RightButton, Qt::NoModifier, page->tbsDataLog->tabRect(0).center());
    EXPECT_FALSE(page->mnuPopupDataLogTab->isVisible());

    // Ten records by 0.5 s; the ticks' own exchanges with the box take their
    // round trips, in which one more may come.
    Ticks(10);
    const int rows = Grid()->model()->rowCount();
    ASSERT_GE(rows, 10);
    ASSERT_LE(rows, 11);
    EXPECT_EQ(Grid()->model()->headerData(1, Qt::Horizontal).toString(), "RPM");
    EXPECT_EQ(Grid()->model()->index(9, 1).data().toString(), "2500");
    EXPECT_EQ(Grid()->model()->index(9, 0).data().toString(), "0.50");
    EXPECT_EQ(Grid()->currentIndex().row(), rows - 1);  // the grid follows the newest row

    ClickStartStop();
    EXPECT_EQ(page->cmdDataLogStartStop->text(), "&Start logging");
    EXPECT_EQ(page->lblDataLogStatus->text(), "Stopped");
    EXPECT_EQ(host.calls, (QStringList{"lock", "unlock"}));
    EXPECT_FALSE(page->ControlsLocked());
    EXPECT_TRUE(page->chkDataLog[0]->isEnabled());
    EXPECT_TRUE(page->cmdDataLogSave->isEnabled());
    EXPECT_FALSE(page->tmrDataLog->isActive());
    EXPECT_FALSE(page->lblDataLogKnockCount->isEnabled());
    EXPECT_FALSE(box.Streaming());
    // (A record the box sampled before it took the stop is a row too.)
    EXPECT_GE(Grid()->model()->rowCount(), rows);
    EXPECT_LE(Grid()->model()->rowCount(), rows + 1);
}

TEST_F(RecordingPage, AFailedStartLeavesThePageAsItWas) {
    Click(page->chkDataLog[0]);
    box.SetIgnition(false);
    ClickStartStop();
    EXPECT_EQ(prompter.Texts(), QStringList{"Please turn ignition on before starting data logging"});
    EXPECT_EQ(page->cmdDataLogStartStop->text(), "&Start logging");
    EXPECT_EQ(page->lblDataLogStatus->text(), "Stopped");
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(page->tmrDataLog->isActive());
    EXPECT_EQ(page->tbsDataLog->count(), 0);
}

TEST_F(RecordingPage, WaitingForTheTrigger) {
    StartWaiting();
    EXPECT_EQ(page->lblDataLogStatus->text(), "Waiting for trigger condition");
    EXPECT_TRUE(page->tmrDataLog->isActive());
    EXPECT_TRUE(host.locked);
    EXPECT_FALSE(page->lblDataLogKnockCount->isEnabled());
    Ticks(3);
    EXPECT_EQ(Grid()->model()->rowCount(), 0);
    FuelRpm(3000);
    Ticks(3);
    EXPECT_EQ(page->lblDataLogStatus->text(), "Running");
    EXPECT_TRUE(page->lblDataLogKnockCount->isEnabled());
    EXPECT_GT(Grid()->model()->rowCount(), 0);
    FuelRpm(1500);
    Ticks(2);
    EXPECT_EQ(page->lblDataLogStatus->text(), "Waiting for trigger condition");
    EXPECT_TRUE(host.locked);  // still recording: the page stays locked
}

TEST_F(RecordingPage, TheKnockCountTurnsRedOnAKnock) {
    Click(page->chkDataLog[29]);
    IgnRam(7, Bytes({100}));
    ClickStartStop();
    Ticks(2);
    EXPECT_EQ(page->lblDataLogKnockCount->text(), "0");
    IgnRam(7, Bytes({103}));
    Ticks(1);
    EXPECT_EQ(page->lblDataLogKnockCount->text(), "3");
    EXPECT_EQ(page->lblDataLogKnockCount->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(services.sound.Plays(), 1);
    Ticks(12);  // ten records without a knock
    EXPECT_EQ(page->lblDataLogKnockCount->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(page->lblDataLogKnockCount->text(), "3");
}

TEST_F(RecordingPage, WithoutAnEzkImageTheKnockCountShowsADash) {
    Module1_IgnitionEPROM = std::make_shared<EPROM>();
    Click(page->chkDataLog[0]);
    ClickStartStop();
    EXPECT_EQ(page->lblDataLogKnockCount->text(), "-");
}

TEST_F(RecordingPage, AFailedRollOverUnlocksThePage) {
    Click(page->chkDataLog[0]);
    ClickStartStop();
    Ticks(1);
    for (int32_t r = Run().Table().Rows(); r < DATALOG_MAX_ROWS; ++r) Run().BeginRow();
    Run().CommitRows();
    OpenRunsUpToTen();
    Ticks(1);
    EXPECT_EQ(prompter.Texts().size(), 1);
    EXPECT_EQ(page->cmdDataLogStartStop->text(), "&Start logging");
    EXPECT_FALSE(host.locked);
    EXPECT_FALSE(page->ControlsLocked());
    EXPECT_FALSE(page->tmrDataLog->isActive());
}

// What the page says while its recording gets nothing: the box gone, the
// ignition off, the box back; and the records it dropped.
TEST_F(RecordingPage, TheStatusSaysWhatTheRecordingWaitsForAndCountsWhatItDropped) {
    Click(page->chkDataLog[0]);
    ClickStartStop();
    Ticks(5);
    EXPECT_EQ(page->lblDataLogStatus->text(), "Running");
    EXPECT_FALSE(page->lblDataLogDropped->isVisible());

    box.Unplug();
    Ticks(3);
    EXPECT_EQ(page->lblDataLogStatus->text(), "No data from box, retrying");
    // The link reopens and the log is set up again; the ignition was on all
    // along, whatever the questions the box could not answer meanwhile.
    box.Replug();
    for (int i = 0; i < 25; ++i) {
        Ticks(1);
        EXPECT_NE(page->lblDataLogStatus->text(), "Waiting for ignition");
    }
    EXPECT_EQ(page->lblDataLogStatus->text(), "Running");

    box.SetIgnition(false);
    Ticks(2);
    EXPECT_EQ(page->lblDataLogStatus->text(), "Waiting for ignition");
    box.SetIgnition(true);
    Ticks(10);
    EXPECT_EQ(page->lblDataLogStatus->text(), "Running");

    // Two records cut short; a lone continuation is no record of its own.
    box.PushReportLater(0, BOX_DATALOG_FIRST, Bytes({1, 2, 3}), 5);
    box.PushReport(BOX_DATALOG_NEXT, Bytes({1, 2, 3}));
    Ticks(1);
    box.PushReportLater(0, BOX_DATALOG_FIRST, Bytes({1, 2, 3}), 5);
    Ticks(1);
    EXPECT_TRUE(page->lblDataLogDropped->isVisible());
    EXPECT_EQ(page->lblDataLogDropped->text(), "Broken records dropped: 2");
    EXPECT_EQ(page->lblDataLogStatus->text(), "Running");
    // The count stays with the stopped recording and goes with the next start.
    ClickStartStop();
    EXPECT_TRUE(page->lblDataLogDropped->isVisible());
    ClickStartStop();
    EXPECT_FALSE(page->lblDataLogDropped->isVisible());
    ClickStartStop();
}

TEST_F(RecordingPage, ThePageGoingDuringARecordingEndsIt) {
    Click(page->chkDataLog[0]);
    ClickStartStop();
    Ticks(2);
    page.reset();
    EXPECT_FALSE(Recorder().Recording());
    EXPECT_FALSE(host.locked);
    EXPECT_FALSE(box.Streaming());
    EXPECT_GT(Cells().Rows(), 0);
}

// The aux filters Start sends (the box may hold others, as after it was
// powered up) meet one lost reply, lost request or late reply at each of
// their requests in turn, at a real box's round trips: the recording runs
// with the box holding the filters set, or Start is refused and says so.
TEST_F(RecordingPage, StartGetsTheAuxFiltersToTheBoxOrSaysItFailed) {
    Click(page->chkDataLog[0]);
    for (int16_t input = 1; input <= 4; ++input) AuxInputs_SetFilter(input, input);
    const auto boxHoldsTheFilters = [this] {
        for (int16_t input = 1; input <= 4; ++input)
            if (box.ChannelFilter(AuxInputs_GetChannel(input)) != AuxInputs_GetFilter(input)) return false;
        return true;
    };
    OneFaultArming filters(box, Bytes({BOX_CMD_FILTER}));
    for (const double roundTrip : kRealBoxRoundTrips) {
        box.SetRoundTrip(roundTrip);
        const auto row = [&](int k, const OneFault& f) {
            prompter.Clear();
            for (int16_t input = 1; input <= 4; ++input)
                EXPECT_TRUE(Comms_SetChannelFilter(static_cast<uint8_t>(AuxInputs_GetChannel(input)), 0));
            filters.Arm(k, f);
            ClickStartStop();
            const bool running = Recorder().Recording();
            EXPECT_TRUE(running ? boxHoldsTheFilters() : prompter.Shown("Error communicating with Brightmoor device"))
                << (running ? "the recording runs with other filters at the box" : "a start refused untold");
            if (running) ClickStartStop();
            DataLog_CloseRun(0);
            clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
            return filters.Arm(0);
        };
        const int requests = row(0, {});
        EXPECT_EQ(requests, 4);
        EachOneFault(QStringLiteral("round trip %1 s").arg(roundTrip), requests, row);
        if (HasFailure()) return;
    }
    // A box that never confirms a filter.
    box.InjectFault(Bytes({BOX_CMD_FILTER}), BoxFault::NoReply, -1);
    prompter.Clear();
    ClickStartStop();
    EXPECT_FALSE(Recorder().Recording());
    EXPECT_EQ(prompter.Texts(), QStringList{"Error communicating with Brightmoor device"});
}

}  // namespace

namespace {

// In every main window from the smallest up: every text whole (the boxes'
// captions among them), and the status line and the dropped count are
// covered by nothing.
void ExpectReadableInSmallAndLargeWindows(frmTabDataLog& page) {
    const auto inPage = [&](const QWidget* w) { return QRect(w->mapTo(page.picTab, QPoint(0, 0)), w->size()); };
    for (const QSize window : Layout_WindowSizes()) {
        const QSize size = Layout_PageArea(window);
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString());
        page.resize(size);
        page.picTab->setGeometry(QRect(QPoint(0, 0), size));
        QApplication::processEvents();
        QApplication::processEvents();
        const QRect shown = page.picTab->rect();
        Layout_ExpectTextsWhole(page.picTab);

        int boxes = 0;
        for (QCheckBox* box : page.chkDataLog) {
            if (!box->isVisible()) continue;
            ++boxes;
            EXPECT_TRUE(shown.contains(inPage(box))) << box->text().toStdString() << " lies outside the page";
        }
        EXPECT_GT(boxes, 10);

        for (QLabel* label : {page.lblDataLogStatus, page.lblDataLogDropped}) {
            if (!label->isVisible()) continue;
            const std::string name = label->objectName().toStdString();
            EXPECT_TRUE(shown.contains(inPage(label))) << name;
            const QList<const QWidget*> others{page.fraDataLogKnockCount, page.fraDataLogRate, page.cmdDataLogStartStop,
                                               page.fraDataLogFuelVars, page.fraDataLogIgnVars, page.fraDataLogAux,
                                               page.fraDataLogTrigger, page.tbsDataLog};
            for (const QWidget* other : others) {
                if (other->isVisible()) {
                    EXPECT_FALSE(inPage(label).intersects(inPage(other))) << other->objectName().toStdString() << " covers " << name;
                }
            }
        }
        for (const QGroupBox* frame : {page.fraDataLogKnockCount, page.fraDataLogRate, page.fraDataLogTrigger, page.fraDataLogAux})
            EXPECT_TRUE(shown.contains(inPage(frame))) << frame->objectName().toStdString() << " lies outside the page";
    }
}

}  // namespace

TEST_F(RecordingPage, EveryCaptionAndTheStatusAreReadableInSmallAndLargeWindows) {
    StartWaiting();
    ASSERT_EQ(page->lblDataLogStatus->text(), "Waiting for trigger condition");
    ASSERT_TRUE(page->fraDataLogKnockCount->isVisible());
    ExpectReadableInSmallAndLargeWindows(*page);
    ClickStartStop();
}

// The longest status, with the dropped count under it.
TEST_F(RecordingPage, TheStatusOfAStoppedStreamAndTheDroppedCountAreReadable) {
    Click(page->chkDataLog[0]);
    ClickStartStop();
    box.PushReportLater(0, BOX_DATALOG_FIRST, Bytes({1, 2, 3}), 5);
    Ticks(2);
    box.Unplug();
    Ticks(3);
    ASSERT_EQ(page->lblDataLogStatus->text(), "No data from box, retrying");
    ASSERT_TRUE(page->lblDataLogDropped->isVisible());
    ExpectReadableInSmallAndLargeWindows(*page);
    box.Replug();
    ClickStartStop();
}

// The window held up past what the system's input buffer holds, then Stop:
// no record after the loss tells how many the buffer lost, and the count says
// that it is only a lower bound.
TEST_F(RecordingPage, ACountOnlyTheTimeTellsSaysItIsALowerBound) {
    box.SetInputBufferReports(4);
    Click(page->chkDataLog[0]);
    ClickStartStop();
    Ticks(5);
    clock.Advance(1.55);
    ClickStartStop();
    EXPECT_TRUE(page->lblDataLogDropped->isVisible());
    EXPECT_TRUE(page->lblDataLogDropped->text().startsWith("Broken records dropped: at least "))
        << page->lblDataLogDropped->text().toStdString();
    EXPECT_GE(Recorder().DroppedRecords(), 1);
    ExpectReadableInSmallAndLargeWindows(*page);
}

// The same with records of three reports at 20 a second, Stop coming just as
// the first report of a record has come into the full buffer: that record
// cannot be whole, and the count still says that it is only a lower bound.
TEST_F(RecordingPage, StopAsARecordIsOnItsWayAfterAHoldUpSaysItsCountIsALowerBound) {
    box.SetInputBufferReports(64);
    for (const int16_t b : Recording_MarkedBoxes(3)) DataLog_Variables().SetTicked(b, true);
    QTest::keyClick(page->cmbDataLogRate, Qt::Key_Down);  // "10" -> "20"
    double sampled = 0;
    box.OnStreamSample([&sampled](double at) { sampled = at; });
    ClickStartStop();
    ASSERT_EQ(Box_ReplyReports(Recorder().Decoder().RecordLength()), 3);
    Ticks(20);
    clock.Advance(1.9);
    // Half a USB frame after the next record's first report came (a round
    // trip after the box sent it).
    clock.Advance(sampled + 0.05 + SimulatedBox::kDefaultRoundTrip + 0.0005 - clock.Elapsed());
    ClickStartStop();
    box.OnStreamSample(nullptr);
    EXPECT_TRUE(page->lblDataLogDropped->text().startsWith("Broken records dropped: at least "))
        << page->lblDataLogDropped->text().toStdString();
}
