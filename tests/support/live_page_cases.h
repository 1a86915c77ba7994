#pragma once
// The cases every live tab page must pass, written once and run over every
// page that stands on the live-page frame (device/live_page_frame.h): the
// ignition gate of its editing controls, no box I/O during a long box
// operation, its live list sent again after every ignition-off, no record
// shown as no data, one record per tick at the page's pace, and a tick that
// never waits for the box and keeps what the page shows when one request
// goes unanswered.
//
// A page joins with a "page under test" and one line beside its own tests:
//   INSTANTIATE_TYPED_TEST_SUITE_P(FuelMaps, LivePage, FuelMapLivePage);
//
// The page under test is made after the box is up (ignition on for a second,
// link open) and holds the real page widget:
//   struct MyPage {
//       // false: a page without live data (a parameter page's gate-only tick)
//       static constexpr bool kSendsList = true;
//       // true: the 100 ms pages that re-arm their timer from each tick;
//       // false: the pages that keep a fixed interval
//       static constexpr bool kRearms = true;
//       explicit MyPage(SimulatedBoxServices& services);  // images, the page, a running engine
//       ITabForm& Tab();
//       void Tick();                      // the page's timer handler
//       QTimer* Timer();
//       QList<QWidget*> GatedControls();  // enabled on an open page while the ignition is on
//       // Pages with a list only:
//       bool MonitoringConfigured();
//       QStringList LiveTexts();          // what the page shows of the live data
//       bool ShowsNoData();               // every value "-", nothing highlighted
//   };
// A page whose gated controls act on the live data shown (a reset offered
// only while a record is on the screen) also says
//       static constexpr bool kControlsNeedRecord = true;
// A page whose gated controls wait for its list to be in the box says
//       static constexpr bool kControlsNeedList = true;
// and a page without gated controls gives an empty GatedControls(): the
// ignition then only decides whether it shows data. A re-arming page that
// paces also the ticks without a record says
//       static constexpr bool kRearmsWithoutRecord = true;
// A page that sends the aux filters with its list (map traces, monitors) says
//       static constexpr bool kSendsFilters = true;

#include "device/aux_inputs.h"
#include "device/box_protocol.h"
#include "device/comms_long_operation.h"
#include "support/bytes.h"
#include "support/one_fault.h"
#include "support/tab_page_test.h"
#include "support/ui_hold_meter.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// Whether a page's gated controls are offered only while it shows a record.
template <class Page>
constexpr bool LivePage_ControlsNeedRecord() {
    if constexpr (requires { Page::kControlsNeedRecord; }) return Page::kControlsNeedRecord;
    else return false;
}
// Whether a page's gated controls wait for the box to hold its list (those
// that wait for a record wait for the list too).
template <class Page>
constexpr bool LivePage_ControlsNeedList() {
    if constexpr (requires { Page::kControlsNeedList; }) return Page::kControlsNeedList || LivePage_ControlsNeedRecord<Page>();
    else return LivePage_ControlsNeedRecord<Page>();
}
// Whether a re-arming page re-arms also after a tick without a record (the
// monitors pace every tick they run; the map traces keep their interval).
template <class Page>
constexpr bool LivePage_RearmsWithoutRecord() {
    if constexpr (requires { Page::kRearmsWithoutRecord; }) return Page::kRearmsWithoutRecord;
    else return false;
}

// Whether a page sends the aux filters with its list.
template <class Page>
constexpr bool LivePage_SendsFilters() {
    if constexpr (requires { Page::kSendsFilters; }) return Page::kSendsFilters;
    else return false;
}

template <class Page>
class LivePage : public TabPageTest {
protected:
    LivePage() { page.emplace(services); }
    ~LivePage() override {
        page.reset();
        Comms_ResetLongOperation();
    }

    // The tab host's opening and closing of the page.
    void Open() { TabPageTest::Open(page->Tab()); }
    void Close() { page->Tab().CloseTab(); }
    // A tick after `seconds` on the clock (the watcher asks the box at most every 0.1 s).
    void TickAfter(double seconds) {
        services.clock.Advance(seconds);
        page->Tick();
    }
    // Whether every gated control is enabled (true) or every one disabled (false).
    ::testing::AssertionResult Gated(bool enabled) {
        for (QWidget* w : page->GatedControls()) {
            if (w->isEnabled() != enabled)
                return ::testing::AssertionFailure() << w->objectName().toStdString() << " is "
                                                     << (w->isEnabled() ? "enabled" : "disabled");
        }
        return ::testing::AssertionSuccess();
    }
    int LiveRequests(const char* operation = "") const { return box.CountRequests(QByteArray("l") + operation); }

    std::optional<Page> page;
};

TYPED_TEST_SUITE_P(LivePage);

TYPED_TEST_P(LivePage, TheIgnitionGatesTheEditingControls) {
    if constexpr (TypeParam::kSendsList) {
        if (this->page->GatedControls().isEmpty()) {
            // Nothing to gate: the page shows data only once the ignition has
            // been on for half a second.
            this->box.SetIgnition(false);
            this->services.clock.Advance(1.0);
            this->Open();
            EXPECT_TRUE(this->page->ShowsNoData());
            this->box.SetIgnition(true);
            this->TickAfter(0.2);
            EXPECT_TRUE(this->page->ShowsNoData());
            this->TickAfter(0.6);
            EXPECT_FALSE(this->page->ShowsNoData());
            this->Close();
            return;
        }
    }
    ASSERT_FALSE(this->page->GatedControls().isEmpty());
    // Opened with the ignition off: grayed out at once.
    this->box.SetIgnition(false);
    this->services.clock.Advance(1.0);
    this->Open();
    EXPECT_TRUE(this->Gated(false));
    // On, but for less than half a second: still grayed out.
    this->box.SetIgnition(true);
    this->TickAfter(0.2);
    EXPECT_TRUE(this->Gated(false));
    this->TickAfter(0.2);
    EXPECT_TRUE(this->Gated(false));
    // Half a second after the page saw it on: usable.
    this->TickAfter(0.4);
    EXPECT_TRUE(this->Gated(true));
    // Off again: grayed out at the next tick.
    this->box.SetIgnition(false);
    this->TickAfter(0.2);
    EXPECT_TRUE(this->Gated(false));
    // Closing gives the controls back; opening with the ignition off takes them again.
    this->Close();
    EXPECT_TRUE(this->Gated(true));
    this->Open();
    EXPECT_TRUE(this->Gated(false));
    this->Close();
    // Opened while the ignition is on already: usable from the start.
    this->box.SetIgnition(true);
    this->services.clock.Advance(1.0);
    this->Open();
    EXPECT_TRUE(this->Gated(true));
    this->Close();
}

TYPED_TEST_P(LivePage, ATickLeavesTheBoxAloneDuringALongBoxOperation) {
    this->Open();
    this->TickAfter(0.2);
    ASSERT_TRUE(this->Gated(true));
    QStringList shown;
    if constexpr (TypeParam::kSendsList) {
        ASSERT_FALSE(this->page->ShowsNoData());
        shown = this->page->LiveTexts();
    }
    const size_t requests = this->box.Journal().size();
    {
        // An upload to a PEM lets timer ticks run inside its progress
        // updates; the ignition going off meanwhile changes nothing either.
        LongBoxOperationGuard upload;
        this->box.SetIgnition(false);
        this->TickAfter(0.2);
        this->TickAfter(0.2);
        EXPECT_EQ(this->box.Journal().size(), requests);
        EXPECT_TRUE(this->Gated(true));
        if constexpr (TypeParam::kSendsList) {
            EXPECT_EQ(this->page->LiveTexts(), shown);
        }
    }
    this->TickAfter(0.2);
    EXPECT_GT(this->box.Journal().size(), requests);
    EXPECT_TRUE(this->Gated(false));
    this->Close();
}

TYPED_TEST_P(LivePage, TheListIsSentAtOpeningAndAgainAfterEveryIgnitionOff) {
    this->Open();
    if constexpr (!TypeParam::kSendsList) {
        // A page without live data never speaks to the live channel.
        this->box.SetIgnition(false);
        this->TickAfter(0.2);
        this->box.SetIgnition(true);
        this->TickAfter(0.2);
        this->TickAfter(0.6);
        EXPECT_EQ(this->LiveRequests(), 0);
    } else {
        // Sent once by the opening tick, not again while the ignition stays on.
        EXPECT_TRUE(this->page->MonitoringConfigured());
        EXPECT_EQ(this->LiveRequests("c"), 1);
        this->TickAfter(0.2);
        EXPECT_EQ(this->LiveRequests("c"), 1);
        // With the ignition off the list is forgotten ...
        this->box.SetIgnition(false);
        this->TickAfter(0.2);
        EXPECT_FALSE(this->page->MonitoringConfigured());
        EXPECT_TRUE(this->page->ShowsNoData());
        // ... and sent again at the first tick with the ignition settled on.
        this->box.SetIgnition(true);
        this->TickAfter(0.2);
        EXPECT_FALSE(this->page->MonitoringConfigured());
        EXPECT_EQ(this->LiveRequests("c"), 1);
        this->TickAfter(0.6);
        EXPECT_TRUE(this->page->MonitoringConfigured());
        EXPECT_EQ(this->LiveRequests("c"), 2);
        EXPECT_FALSE(this->page->ShowsNoData());
        // Another page may have sent its own list meanwhile: every opening sends it again.
        this->Close();
        this->Open();
        EXPECT_EQ(this->LiveRequests("c"), 3);
    }
    this->Close();
}

TYPED_TEST_P(LivePage, ARefusedListIsSentAgainAtTheNextTick) {
    if constexpr (TypeParam::kSendsList) {
        this->box.InjectFault(QByteArray("lc"), BoxFault::WrongStatus);
        this->Open();
        EXPECT_FALSE(this->page->MonitoringConfigured());
        EXPECT_TRUE(this->page->ShowsNoData());
        EXPECT_EQ(this->LiveRequests("o"), 0) << "no record is asked for a list the box does not hold";
        EXPECT_TRUE(this->Gated(!LivePage_ControlsNeedList<TypeParam>()));
        this->TickAfter(0.2);
        EXPECT_TRUE(this->page->MonitoringConfigured());
        EXPECT_EQ(this->LiveRequests("c"), 2);
        EXPECT_FALSE(this->page->ShowsNoData());
        EXPECT_TRUE(this->Gated(true));
        this->Close();
    }
}

TYPED_TEST_P(LivePage, NoRecordShowsNoData) {
    this->Open();
    if constexpr (!TypeParam::kSendsList) {
        this->TickAfter(0.2);
        EXPECT_EQ(this->LiveRequests("o"), 0);
    } else {
        ASSERT_FALSE(this->page->ShowsNoData());
        // The box leaves one read unanswered (a reply lost now and then on a
        // working link): the page keeps what it shows and asks again once
        // that answer can no longer come.
        this->page->Timer()->setInterval(70);
        const QStringList shown = this->page->LiveTexts();
        this->box.InjectFault(QByteArray("lo"), BoxFault::NoReply, 2);
        this->TickAfter(0.2);
        EXPECT_EQ(this->page->LiveTexts(), shown);
        EXPECT_EQ(this->page->Timer()->interval(), 70);
        this->TickAfter(0.1);
        EXPECT_EQ(this->page->LiveTexts(), shown);
        // The box leaves that one unanswered too: no data, and the interval
        // as it was, or paced by the tick that waited for the record.
        this->TickAfter(COMMS_LATE_REPLY_SECONDS);
        EXPECT_TRUE(this->page->ShowsNoData());
        if constexpr (LivePage_RearmsWithoutRecord<TypeParam>()) {
            EXPECT_EQ(this->page->Timer()->interval(), 20);  // the wait took the whole period
        } else {
            EXPECT_EQ(this->page->Timer()->interval(), 70);
        }
        // The editing controls stay usable: the ignition is on; those that act
        // on the data shown wait for the next record.
        EXPECT_TRUE(this->Gated(!LivePage_ControlsNeedRecord<TypeParam>()));
        // The next record, once that answer can no longer come, shows again.
        this->TickAfter(0.2 + COMMS_LATE_REPLY_SECONDS);
        EXPECT_FALSE(this->page->ShowsNoData());
    }
    this->Close();
}

TYPED_TEST_P(LivePage, OneRecordPerTickAtThePagesPace) {
    this->Open();
    const int designed = this->page->Timer()->interval();
    for (int tick = 1; tick <= 3; ++tick) {
        const int reads = this->LiveRequests("o");
        if constexpr (TypeParam::kRearms) this->page->Timer()->setInterval(500);
        this->TickAfter(0.2);
        EXPECT_EQ(this->LiveRequests("o"), reads + (TypeParam::kSendsList ? 1 : 0)) << tick;
        if constexpr (TypeParam::kRearms) {
            // The period less the time the tick took, never below 20 ms.
            EXPECT_GE(this->page->Timer()->interval(), 20) << tick;
            EXPECT_LE(this->page->Timer()->interval(), 100) << tick;
        } else {
            EXPECT_EQ(this->page->Timer()->interval(), designed) << tick;
        }
    }
    this->Close();
}

// One fault of a box that keeps its protocol (a reply lost, a request lost,
// a reply late by 1 or 2.5 s) at each request in turn of the ticks of a page
// that shows live data, and of its ticks from an ignition-on on (the watcher
// settling, the list and filters sent, the ignition-on moment's question,
// the first record), with the box answering at the instant and after a
// real box's round trip: no tick holds the user-interface thread for a
// second or shows a wait; the page keeps what it shows (never "-" or grayed
// out for what it could not ask), and once the answer given up on can no
// longer come it shows live data again, its list in the box.
TYPED_TEST_P(LivePage, ATickNeverWaitsForTheBoxAndKeepsWhatItShows) {
    UiHoldMeter meter(this->services);
    struct Armed {
        int k = 0;  // the request that gets the fault, counted from the arming on; 0: none
        int count = 0;
        OneFault fault{};
    };
    auto armed = std::make_shared<Armed>();
    this->box.OnRequest(QByteArray(), [armed, &box = this->box] {
        if (++armed->count == armed->k) box.InjectFault(QByteArray(), armed->fault.fault, 1, armed->fault.delay);
    });
    // What the page shows of the running engine: before the action's ticks
    // (a page showing data), or after them without a fault (from an
    // ignition-on: a restarted ECU may hold other values).
    QStringList live;
    bool withData = false;
    const auto shows = [&] {
        if constexpr (TypeParam::kSendsList) {
            return this->page->LiveTexts();
        } else {
            return QStringList();
        }
    };
    // Runs a row; the number of requests the box got from the arming on.
    const auto row = [&](bool atIgnitionOn, const OneFault* fault, int k) {
        this->Open();
        this->TickAfter(0.2);
        this->TickAfter(0.2);
        if (!atIgnitionOn) live = shows();
        if constexpr (TypeParam::kSendsList) {
            EXPECT_FALSE(this->page->ShowsNoData());
        }
        if (atIgnitionOn) {
            this->box.SetIgnition(false);
            for (int i = 0; i < 3; ++i) this->TickAfter(0.2);
            this->box.SetIgnition(true);
        }
        *armed = Armed{fault ? k : 0, 0, fault ? *fault : OneFault{}};
        withData = !atIgnitionOn;
        bool dataLost = false, gateLost = false;
        double held = 0;
        bool shown = false;
        const auto tick = [&](double after) {
            meter.Measure([&] { this->TickAfter(after); });
            held = std::max(held, meter.Held());
            shown = shown || meter.Shown();
            if constexpr (TypeParam::kSendsList) {
                if (this->page->ShowsNoData()) {
                    dataLost = dataLost || withData;
                } else if (!atIgnitionOn) {
                    EXPECT_EQ(shows(), live) << "only the box's values";
                }
                withData = withData || !this->page->ShowsNoData();
            }
            const bool usable = !this->page->GatedControls().isEmpty() && this->Gated(true);
            gateLost = gateLost || (withData && !this->page->GatedControls().isEmpty() && !usable);
        };
        // The ticks of the action: two of a page showing data (the watcher
        // asks at most every 0.1 s), or those of the ignition-on.
        for (int i = 0; i < (atIgnitionOn ? 8 : 2); ++i) tick(0.1);
        const int requests = armed->count;
        armed->k = -1;
        // Until the answer given up on can no longer come, and beyond.
        for (int i = 0; i < 40; ++i) tick(0.1);
        if (!fault) live = shows();
        EXPECT_LT(held, 1.0) << "a tick never waits for the box";
        EXPECT_FALSE(shown) << "a tick shows no wait";
        EXPECT_FALSE(dataLost) << "live values given way to \"-\" for what the page could not ask";
        if constexpr (TypeParam::kSendsList) {
            EXPECT_EQ(shows(), live) << "live values again";
            EXPECT_TRUE(this->page->MonitoringConfigured()) << "the list in the box";
        }
        if (!this->page->GatedControls().isEmpty()) {
            EXPECT_TRUE(this->Gated(true));
            EXPECT_FALSE(gateLost) << "the controls grayed out for a question left unanswered";
        }
        this->Close();
        this->services.clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
        return requests;
    };
    for (const double roundTrip : {0.0, 0.003}) {
        this->box.SetRoundTrip(roundTrip);
        for (const bool atIgnitionOn : {false, true}) {
            const int requests = row(atIgnitionOn, nullptr, 0);
            EachOneFault(QStringLiteral("%1, round trip %2 s")
                             .arg(atIgnitionOn ? "ticks at an ignition-on" : "ticks with live data")
                             .arg(roundTrip),
                         requests, [&](int k, const OneFault& f) { row(atIgnitionOn, &f, k); });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The aux filters a page sends with its list at its opening (the box may
// hold others, as after it was powered up) meet one lost reply, lost request
// or late reply at each of their requests in turn, at a real box's round
// trips: once the answer given up on can no longer come, the box holds the
// filters the page sends when nothing is lost, and no tick has told the
// user anything.
TYPED_TEST_P(LivePage, TheAuxFiltersReachTheBoxWithOneFaultAtEachOfTheirRequests) {
    if constexpr (LivePage_SendsFilters<TypeParam>()) {
        // Filters of their own; inputs 2 and 4 enabled (a monitor sends
        // those once more after its presets).
        for (int16_t input = 1; input <= 4; ++input) {
            AuxInputs_SetFilter(input, input);
            AuxInputs_SetEnabled(input, input % 2 == 0);
        }
        constexpr int kChannels = 7;  // the aux inputs' and the presets'
        const auto filtersAtBox = [this] {
            std::vector<int> filters;
            for (int channel = 0; channel < kChannels; ++channel) filters.push_back(this->box.ChannelFilter(channel));
            return filters;
        };
        OneFaultArming filters(this->box, Bytes({BOX_CMD_FILTER}));
        std::vector<int> sent;  // the filters at the box after a row without a fault
        const auto row = [&](int k, const OneFault& f) {
            this->services.prompter.Clear();
            for (int channel = 0; channel < kChannels; ++channel)
                EXPECT_TRUE(Comms_SetChannelFilter(static_cast<uint8_t>(channel), AUX_FILTER_MAX));
            filters.Arm(k, f);
            this->Open();
            for (int i = 0; i < 45; ++i) this->TickAfter(0.1);
            if (k == 0) sent = filtersAtBox();
            EXPECT_EQ(filtersAtBox(), sent) << "the filters at the box";
            EXPECT_TRUE(this->services.prompter.Messages().empty()) << "a tick tells nothing";
            this->Close();
            this->services.clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
            return filters.Arm(0);
        };
        for (const double roundTrip : kRealBoxRoundTrips) {
            this->box.SetRoundTrip(roundTrip);
            const int requests = row(0, {});
            EXPECT_GE(requests, 4);
            for (int16_t input = 1; input <= 4; ++input)
                EXPECT_NE(sent[static_cast<size_t>(AuxInputs_GetChannel(input))], AUX_FILTER_MAX) << "input " << input;
            EachOneFault(QStringLiteral("round trip %1 s").arg(roundTrip), requests, row);
            if (::testing::Test::HasFailure()) break;
        }
        AuxInputs_ResetState();
    }
}

REGISTER_TYPED_TEST_SUITE_P(LivePage, TheIgnitionGatesTheEditingControls, ATickLeavesTheBoxAloneDuringALongBoxOperation,
                            TheListIsSentAtOpeningAndAgainAfterEveryIgnitionOff, ARefusedListIsSentAgainAtTheNextTick,
                            NoRecordShowsNoData, OneRecordPerTickAtThePagesPace,
                            ATickNeverWaitsForTheBoxAndKeepsWhatItShows,
                            TheAuxFiltersReachTheBoxWithOneFaultAtEachOfTheirRequests);
