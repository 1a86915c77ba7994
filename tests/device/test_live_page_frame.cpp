// The live-page frame. The live-page cases run here over two stand-in pages
// of the kinds that have no real page yet: a parameter page, whose 1000 ms
// check only gates its controls, and a monitor that ticks at a fixed 50 ms and
// whose button acts on live data, so it waits for the box to take the list.

#include "device/live_page_frame.h"
#include "device/live_stream.h"
#include "support/live_page_cases.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

class StandInParameterPage : public QWidget, public ITabForm {
public:
    StandInParameterPage() {
        for (const char* name : {"udRevLimiter", "udRevLimiterCancel"}) {
            auto* spin = new QSpinBox(this);
            spin->setObjectName(QLatin1String(name));
            controls << spin;
        }
        auto* check = new QCheckBox(QStringLiteral("Cut off fuel under deceleration"), this);
        check->setObjectName(QStringLiteral("chkEnableDecelCutoff"));
        controls << check;
        timer = new QTimer(this);
        timer->setInterval(1000);
        connect(timer, &QTimer::timeout, this, [this] { tmrIgnOnOffCheck_Timer(); });
    }
    // Unlike the live pages, a parameter page runs no tick at opening.
    void OpenTab() override {
        frame.SetControls(controls);
        frame.Open();
        timer->start();
    }
    void CloseTab() override {
        timer->stop();
        frame.Close();
    }
    QWidget* Form() override { return this; }
    void tmrIgnOnOffCheck_Timer() {
        const CommsTick commsTick;
        frame.GateTick();
    }

    LivePageFrame frame;
    QList<QWidget*> controls;
    QTimer* timer = nullptr;
};

class StandInMonitorPage : public QWidget, public ITabForm {
public:
    StandInMonitorPage() : frame(LivePageFrame::Gating::IgnitionAndList) {
        cmdO2AdaptReset = new QPushButton(QStringLiteral("Reset values"), this);
        cmdO2AdaptReset->setObjectName(QStringLiteral("cmdO2AdaptReset"));
        lblValue = new QLabel(QStringLiteral("-"), this);
        tmrMonitor = new QTimer(this);
        tmrMonitor->setInterval(50);
        connect(tmrMonitor, &QTimer::timeout, this, [this] { tmrMonitor_Timer(); });
    }
    void OpenTab() override {
        frame.SetControls({cmdO2AdaptReset});
        frame.Open();
        tmrMonitor_Timer();
        tmrMonitor->start();
    }
    void CloseTab() override {
        tmrMonitor->stop();
        frame.Close();
    }
    QWidget* Form() override { return this; }
    void tmrMonitor_Timer() {
        const CommsTick commsTick;
        QByteArray record;
        const LivePageFrame::Tick tick = frame.Begin(
            [] {
                LiveVariableList list;
                list.Add(0x11, 1);  // the fuel ECU runs
                list.Add(0x48, 2);  // a word of its RAM
                return DataLog_Configure(list);
            },
            record);
        if (tick == LivePageFrame::Tick::Skip) return;
        const bool valid = tick == LivePageFrame::Tick::Record && record.size() == 3 && record.at(0) != 0;
        lblValue->setText(valid ? QString::fromLatin1(record.mid(1).toHex()) : QStringLiteral("-"));
        // A fixed pace: the timer is not re-armed.
    }

    LivePageFrame frame;
    QPushButton* cmdO2AdaptReset = nullptr;
    QLabel* lblValue = nullptr;
    QTimer* tmrMonitor = nullptr;
};

struct ParameterPageUnderTest {
    static constexpr bool kSendsList = false;
    static constexpr bool kRearms = false;
    explicit ParameterPageUnderTest(SimulatedBoxServices&) {}
    ITabForm& Tab() { return page; }
    void Tick() { page.tmrIgnOnOffCheck_Timer(); }
    QTimer* Timer() { return page.timer; }
    QList<QWidget*> GatedControls() { return page.controls; }
    StandInParameterPage page;
};

struct MonitorPageUnderTest {
    static constexpr bool kSendsList = true;
    static constexpr bool kRearms = false;
    static constexpr bool kControlsNeedList = true;
    explicit MonitorPageUnderTest(SimulatedBoxServices& services) { services.box.SetRam(1, 0x48, QByteArray("\x12\x34", 2)); }
    ITabForm& Tab() { return page; }
    void Tick() { page.tmrMonitor_Timer(); }
    QTimer* Timer() { return page.tmrMonitor; }
    QList<QWidget*> GatedControls() { return {page.cmdO2AdaptReset}; }
    bool MonitoringConfigured() { return page.frame.MonitoringConfigured(); }
    QStringList LiveTexts() { return {page.lblValue->text()}; }
    bool ShowsNoData() { return page.lblValue->text() == QLatin1String("-"); }
    StandInMonitorPage page;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(ParameterPage, LivePage, ParameterPageUnderTest);
INSTANTIATE_TYPED_TEST_SUITE_P(FixedPaceMonitor, LivePage, MonitorPageUnderTest);

namespace {

class LivePageFrameTest : public LivePage<MonitorPageUnderTest> {};

}  // namespace

TEST_F(LivePageFrameTest, AListTheBoxRefusesGraysOutOnlyWhereLiveDataIsNeeded) {
    // A map grid's button under the ignition gate, beside the monitor's button.
    QPushButton gridButton;
    LivePageFrame ignitionOnly;
    ignitionOnly.SetControls({&gridButton});
    ignitionOnly.Open();
    QPushButton& monitorButton = *page->page.cmdO2AdaptReset;
    Open();
    ASSERT_TRUE(monitorButton.isEnabled());
    ASSERT_TRUE(gridButton.isEnabled());
    auto tickBoth = [&](double after) {
        TickAfter(after);
        QByteArray record;
        EXPECT_EQ(ignitionOnly.Begin([] { return false; }, record), LivePageFrame::Tick::NoData);
    };

    // Off, then on again until settled: the box refuses the monitor's list.
    box.SetIgnition(false);
    tickBoth(0.2);
    EXPECT_FALSE(gridButton.isEnabled());
    EXPECT_FALSE(monitorButton.isEnabled());
    box.SetIgnition(true);
    tickBoth(0.2);
    EXPECT_FALSE(gridButton.isEnabled());
    box.InjectFault(QByteArray("lc"), BoxFault::WrongStatus);
    tickBoth(0.6);
    EXPECT_FALSE(page->MonitoringConfigured());
    EXPECT_TRUE(page->ShowsNoData());
    EXPECT_TRUE(gridButton.isEnabled()) << "editing follows the ignition alone";
    EXPECT_FALSE(monitorButton.isEnabled()) << "no live data can come";
    // Taken at the next tick: data, and the monitor's button usable.
    tickBoth(0.05);
    EXPECT_TRUE(page->MonitoringConfigured());
    EXPECT_TRUE(monitorButton.isEnabled());
    EXPECT_EQ(page->LiveTexts(), QStringList{QStringLiteral("1234")});
    // Opened again with the ignition on, and the list refused: grayed out.
    Close();
    box.InjectFault(QByteArray("lc"), BoxFault::WrongStatus);
    Open();
    EXPECT_FALSE(monitorButton.isEnabled());
    TickAfter(0.05);
    EXPECT_TRUE(monitorButton.isEnabled());
    Close();
}

TEST_F(LivePageFrameTest, TheNextIntervalIsThePeriodLessWhatTheTickTook) {
    LivePageFrame frame;
    frame.Open();
    struct Case {
        double took;  // seconds
        int16_t interval;
    };
    for (const Case c : {Case{0.0, 100}, Case{0.05, 50}, Case{0.2, 20}}) {
        QByteArray record;
        EXPECT_EQ(frame.Begin({}, record), LivePageFrame::Tick::NoData);
        services.clock.Advance(c.took);
        // The clock is read in single precision, as seconds since midnight.
        EXPECT_NEAR(frame.NextIntervalMs(), c.interval, 4) << c.took;
    }
}

TEST_F(LivePageFrameTest, TheIgnitionOnMomentComesOnceAfterEveryTimeTheIgnitionWasOff) {
    LivePageFrame& frame = page->page.frame;
    int moments = 0;
    bool listSentBefore = true;
    frame.IgnitionOnMoment = [&] {
        ++moments;
        listSentBefore = frame.MonitoringConfigured();
        return true;
    };
    // A gate-only frame (a parameter page's) has the moment too.
    QPushButton button;
    LivePageFrame gateOnly;
    int gateMoments = 0;
    gateOnly.IgnitionOnMoment = [&] {
        ++gateMoments;
        return true;
    };
    gateOnly.SetControls({&button});
    const auto tick = [&](double after) {
        TickAfter(after);
        gateOnly.GateTick();
    };

    // Opened with the ignition on: the page took the state itself.
    Open();
    gateOnly.Open();
    tick(0.2);
    EXPECT_EQ(moments, 0);
    EXPECT_EQ(gateMoments, 0);
    // Off, on: the moment once the ignition has been on for half a second,
    // before the list goes to the box again; then not again while it stays on.
    box.SetIgnition(false);
    tick(0.2);
    box.SetIgnition(true);
    tick(0.2);
    EXPECT_EQ(moments, 0);
    tick(0.6);
    EXPECT_EQ(moments, 1);
    EXPECT_EQ(gateMoments, 1);
    EXPECT_FALSE(listSentBefore);
    EXPECT_TRUE(frame.MonitoringConfigured());
    tick(0.2);
    tick(0.2);
    EXPECT_EQ(moments, 1);
    // During a long box operation a tick looks at nothing; the moment waits
    // for the first tick after it.
    {
        LongBoxOperationGuard upload;
        box.SetIgnition(false);
        tick(0.2);
        box.SetIgnition(true);
        tick(1.0);
        EXPECT_EQ(moments, 1);
    }
    tick(0.2);
    EXPECT_EQ(moments, 1) << "the frame never saw the ignition off";
    // Opened with the ignition off: the moment comes when it is on.
    Close();
    box.SetIgnition(false);
    services.clock.Advance(1.0);
    Open();
    EXPECT_EQ(moments, 1);
    box.SetIgnition(true);
    tick(0.2);
    tick(0.6);
    EXPECT_EQ(moments, 2);
    Close();
}
