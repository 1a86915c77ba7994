// Waiting for the box never freezes the window. The program at the car, on
// a simulated box that keeps its protocol with one fault (a reply lost, a
// request lost, a reply late by 1 or 2.5 s) at each request in turn of a
// click or a tick that asks the box more than once, at round trips of 0 and
// 3 ms: a tick never shows a wait and never holds the user-interface thread
// for a second; a click that holds it longer shows within half a second that
// it waits for the box; and what each did is true. A page keeps what it
// shows until the box answers again and never shows a value the box did not
// give for that request; a question left unanswered is asked again; no image
// and no running PEM differ untold.
//
// The requests of each action are found in the box's journal of a run
// without a fault; each row then gives the fault to the k-th request the box
// gets from the start of the action on.

#include "datalog/autotune.h"
#include "datalog/frm_autotune.h"
#include "datalog/datalog_state.h"
#include "device/box_protocol.h"
#include "device/comms.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_port.h"
#include "maps/frm_tab_fuel_map.h"
#include "maps/frm_tab_ign_map.h"
#include "maps/fuel_map_autotune.h"
#include "maps/map_grid.h"
#include "maps/table_editor.h"
#include "monitor/frm_tab_monitor_fuel.h"
#include "monitor/frm_tab_monitor_ign.h"
#include "monitor/fuel_monitor.h"
#include "monitor/ign_monitor.h"
#include "parameters/frm_tab_parameters_lh23.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "shared/up_down_control.h"
#include "shell/frm_tab_eprom.h"
#include "shell/mouse_wheel.h"
#include "shell/shell_hooks.h"
#include "shell/tab_pages.h"
#include "shell_fixture.h"
#include "support/bytes.h"
#include "support/ecu_ram.h"
#include "support/map_choice.h"
#include "support/monitor_engine.h"
#include "support/one_fault.h"
#include "support/ui_hold_meter.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const double kRoundTrips[] = {0.0, 0.003};

// The longest a click holds the thread with nothing shown, and the longest a
// tick holds it at all (it never shows a wait).
constexpr double kClickUnshown = 0.5;
constexpr double kTickHeld = 1.0;

const QString kDash = QStringLiteral("-");

// The program on the car: both PEMs hold base images and both ECUs run,
// the images read from the running ECUs' PEMs, as ShellTest sets it up.
class Car {
public:
    explicit Car(double roundTrip) {
        Shell_ResetProgramState();
        InstallUserAtTheCar(s);
        box.SetRoundTrip(roundTrip);
        box.SetFirmwareVersion(QByteArray("6.004\0\0\0", 8));
        box.PEM(1).content = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
        box.PEM(2).content = Misc_LoadBaseImage(QStringLiteral("EZK_D-S4"));
        box.SetIgnition(true);
        s.clock.Advance(1.0);
        main = Main(GUI_NewTabForm);
        main->mnuFileDownload->trigger();
        Monitor_WidebandLaw();
        Monitor_FuelEngine(box, *Module1_FuelEPROM);
        Monitor_IgnEngine(box, *Module1_IgnitionEPROM);
        // Cruising in cat mode, on the cat plug.
        EcuRam_SetByte(box, 1, *Module1_FuelEPROM, 7, 0x40);
    }
    ~Car() {
        main.reset();
        Autotune_Module().Reset();
        Shell_ResetProgramState();
    }
    Car(const Car&) = delete;
    Car& operator=(const Car&) = delete;

    // The tab of that caption clicked on the strip; its page.
    template <class Page>
    Page* Choose(const char* caption, int16_t index) {
        QTabBar* strip = main->tbsMain;
        int position = -1;
        for (int i = 0; i < strip->count(); ++i)
            if (strip->tabText(i) == QString::fromLatin1(caption)) position = i;
        EXPECT_GE(position, 0) << caption;
        if (position < 0) return nullptr;
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(position).center());
        return dynamic_cast<Page*>(main->GUI().Page(index));
    }

    // A click or menu command, measured.
    void Click(const std::function<void()>& action) {
        const double unshown = meter.Measure(action);
        clickUnshown = std::max(clickUnshown, unshown);
    }
    // The timer's ticks for `seconds` of the fake clock, each as the event
    // loop fires it once its interval has passed, and measured; `afterTick`
    // runs after each.
    void Ticks(QTimer& timer, double seconds, const std::function<void()>& afterTick = {}) {
        const double end = s.clock.Elapsed() + seconds;
        while (s.clock.Elapsed() + timer.interval() / 1000.0 <= end + 1e-9) {
            ASSERT_TRUE(timer.isActive()) << timer.objectName().toStdString() << " stopped";
            s.clock.Advance(timer.interval() / 1000.0);
            meter.Measure([&] { QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection); });
            tickHeld = std::max(tickHeld, meter.Held());
            tickShown = tickShown || meter.Shown();
            if (afterTick) afterTick();
        }
    }

    // The fault goes to the k-th request the box gets from now on.
    void FaultAt(int k, const OneFault& f) {
        auto count = std::make_shared<int>(0);
        box.OnRequest(QByteArray(), [this, count, k, f] {
            if (++*count == k) box.InjectFault(QByteArray(), f.fault, 1, f.delay);
        });
    }

    SimulatedBoxServices s;
    SimulatedBox& box = s.box;
    std::unique_ptr<frmMain> main;
    UiHoldMeter meter{s};
    double clickUnshown = 0;
    double tickHeld = 0;
    bool tickShown = false;
};

// One click or tick (or the ticks of one phase) of the user's at the car.
struct Scenario {
    const char* name;
    // The program as the action finds it (the page chosen, the engine running).
    std::function<void(Car&)> setUp;
    // The action: clicks through Car::Click, ticks through Car::Ticks.
    std::function<void(Car&)> act;
    // What follows it (the ticks of the next seconds), and what must then be true.
    std::function<void(Car&)> check;
    // How many of the action's requests (in the journal of a run without a
    // fault) a fault goes to: all of them when not given.
    std::function<int(const std::vector<BoxRequest>&)> requests;
};

// Every row of a scenario's table at one round trip, and its control row.
void RunTable(const Scenario& sc, double roundTrip) {
    int requests = 0;
    {
        SCOPED_TRACE(QStringLiteral("%1, round trip %2 s, no fault").arg(sc.name).arg(roundTrip).toStdString());
        Car car(roundTrip);
        sc.setUp(car);
        if (::testing::Test::HasFatalFailure()) return;
        car.box.ClearJournal();
        sc.act(car);
        requests = sc.requests ? sc.requests(car.box.Journal()) : static_cast<int>(car.box.Journal().size());
        sc.check(car);
        EXPECT_LT(car.clickUnshown, 0.1);
        EXPECT_LT(car.tickHeld, 0.1);
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(requests, 1) << sc.name << ": an action that asks the box more than once";
    EachOneFault(QStringLiteral("%1, round trip %2 s").arg(sc.name).arg(roundTrip), requests,
                 [&](int k, const OneFault& f) {
                     Car car(roundTrip);
                     sc.setUp(car);
                     car.box.ClearJournal();
                     car.FaultAt(k, f);
                     sc.act(car);
                     sc.check(car);
                     EXPECT_LT(car.clickUnshown, kClickUnshown) << "a click that waits shows it within half a second";
                     EXPECT_LT(car.tickHeld, kTickHeld) << "a tick never waits for the box";
                     EXPECT_FALSE(car.tickShown) << "a tick shows no wait";
                 });
}

// The requests of the journal before the first one beginning with `prefix`.
int RequestsBefore(const std::vector<BoxRequest>& journal, uint8_t prefix) {
    const auto first = std::find_if(journal.begin(), journal.end(), [prefix](const BoxRequest& r) {
        return !r.bytes.isEmpty() && static_cast<uint8_t>(r.bytes.at(0)) == prefix;
    });
    return static_cast<int>(first - journal.begin());
}

// ---------------------------------------------------------------- the monitors

// A monitor's engine speed as the box gives it: every sample the box takes
// has a speed of its own, so that a sample answered late is never shown as
// a later one. Follows what the page shows after each tick.
class SpeedWatch {
public:
    // `speedOf` decodes a record into the page's speed text; the page shows
    // `shown` now.
    SpeedWatch(Car& car, int target, const EPROM& image, std::function<QString(const QByteArray&)> speedOf,
               const QString& shown)
        : state_(std::make_shared<State>()) {
        state_->last = shown;
        state_->valueShown = shown != kDash;
        car.box.OnRequest(Bytes({BOX_CMD_LIVE, BOX_LIVE_SAMPLE}),
                          [state = state_, &box = car.box, target, &image, speedOf = std::move(speedOf)] {
                              const int n = ++state->samples;
                              if (target == 1)
                                  EcuRam_Set(box, 1, image, 1, EcuRam_Value(image, 6000 + 60 * (n % 50), 3));
                              else
                                  EcuRam_Set(box, 2, image, 1, EcuRam_Value(image, 900 + 20 * (n % 50)));
                              state->newest = speedOf(box.SampleNow());
                          });
    }
    // After a tick: the page's speed text now.
    void Saw(const QString& shown) {
        State& s = *state_;
        if (shown != s.last) {
            if (shown == kDash) s.dashAfterValue = s.dashAfterValue || s.valueShown;
            else if (shown != s.newest) s.notNewest << shown + " for " + s.newest;
        }
        if (shown != kDash) s.valueShown = true;
        s.last = shown;
    }
    // A value the page once showed went back to "-" (the engine runs throughout).
    bool DashAfterValue() const { return state_->dashAfterValue; }
    // Values shown that were not the box's answer to that tick's request.
    QStringList NotNewest() const { return state_->notNewest; }
    QString Newest() const { return state_->newest; }

private:
    struct State {
        int samples = 0;
        QString newest, last = kDash;
        bool valueShown = false, dashAfterValue = false;
        QStringList notNewest;
    };
    std::shared_ptr<State> state_;
};

QString FuelSpeed(const QByteArray& record) { return FuelMonitor_Decode(*Module1_FuelEPROM, record).rpm; }
QString IgnSpeed(const QByteArray& record) { return IgnMonitor_Decode(*Module1_IgnitionEPROM, record).rpm; }

// The monitor's scenarios: its steady tick, and its ticks after an
// ignition-off, which send its list and filters again.
template <class Page>
struct MonitorRun {
    const char* caption;
    int16_t index;
    int target;
    QTimer* Page::*timer;
    QLabel* Page::*speed;
    QString (*speedOf)(const QByteArray&);
    LiveVariableList (*list)(const EPROM&);

    struct State {
        Page* page = nullptr;
        std::unique_ptr<SpeedWatch> watch;
    };

    // From an ignition-on (`afterIgnitionOff`: the watcher settles, the
    // list and filters go again, a record comes), or two ticks of a page
    // that shows live values (the watcher asks at most every 0.1 s).
    Scenario Ticks(const char* name, bool afterIgnitionOff) const {
        const MonitorRun run = *this;
        const auto st = std::make_shared<State>();
        return {name,
                [run, st, afterIgnitionOff](Car& car) {
                    st->page = car.Choose<Page>(run.caption, run.index);
                    ASSERT_NE(st->page, nullptr);
                    car.Ticks(*(st->page->*run.timer), 0.5);
                    if (afterIgnitionOff) {
                        car.box.SetIgnition(false);
                        car.Ticks(*(st->page->*run.timer), 1.0);
                        ASSERT_EQ((st->page->*run.speed)->text(), kDash);
                        car.box.SetIgnition(true);
                    }
                    st->watch = std::make_unique<SpeedWatch>(car, run.target, run.Image(), run.speedOf,
                                                             (st->page->*run.speed)->text());
                },
                [run, st, afterIgnitionOff](Car& car) {
                    car.Ticks(*(st->page->*run.timer), afterIgnitionOff ? 0.8 : 0.2,
                              [&] { st->watch->Saw((st->page->*run.speed)->text()); });
                },
                [run, st](Car& car) { run.After(car, *st); },
                {}};
    }

    const EPROM& Image() const { return target == 1 ? *Module1_FuelEPROM : *Module1_IgnitionEPROM; }

    // The ticks of the next seconds: the page shows the box's values again,
    // each the answer to its own tick's request, and the box holds its list.
    void After(Car& car, State& st) const {
        car.Ticks(*(st.page->*timer), COMMS_LATE_REPLY_SECONDS + 1.5, [&] { st.watch->Saw((st.page->*speed)->text()); });
        EXPECT_FALSE(st.watch->DashAfterValue()) << "a value it could not ask shown as \"-\"";
        EXPECT_EQ(st.watch->NotNewest(), QStringList()) << "a sample shown that was not its tick's";
        EXPECT_EQ((st.page->*speed)->text(), st.watch->Newest()) << "live values again";
        const LiveVariableList expected = list(Image());
        EXPECT_EQ(car.box.LiveAddresses(), expected.addresses) << "the list sent again whole";
        EXPECT_EQ(car.box.LiveSizes(), expected.sizes);
    }
};

const MonitorRun<frmTabMonitorFuel> kFuelMonitor{"Fuel system monitor", TAB_MONITOR_FUEL, 1,
                                                 &frmTabMonitorFuel::tmrMonitor, &frmTabMonitorFuel::lblMonitorRPM,
                                                 FuelSpeed, FuelMonitor_List};
const MonitorRun<frmTabMonitorIgn> kIgnMonitor{"Ignition system monitor", TAB_MONITOR_IGN, 2,
                                               &frmTabMonitorIgn::tmrMonitorEZK, &frmTabMonitorIgn::lblMonitorEZKRPM,
                                               IgnSpeed, IgnMonitor_List};

// The table of each action runs with the box answering at the instant it
// takes a request and with the round trip of a real box, as faults hit the
// requests of an action at other moments of the ticks.
class MonitorWaits : public ::testing::TestWithParam<double> {};

TEST_P(MonitorWaits, TheFuelMonitorsTick) { RunTable(kFuelMonitor.Ticks("the fuel monitor's ticks", false), GetParam()); }
TEST_P(MonitorWaits, TheFuelMonitorsListSentAgainAfterAnIgnitionOff) {
    RunTable(kFuelMonitor.Ticks("the fuel monitor's ticks at an ignition-on", true), GetParam());
}
TEST_P(MonitorWaits, TheIgnitionMonitorsTick) {
    RunTable(kIgnMonitor.Ticks("the ignition monitor's ticks", false), GetParam());
}
TEST_P(MonitorWaits, TheIgnitionMonitorsListSentAgainAfterAnIgnitionOff) {
    RunTable(kIgnMonitor.Ticks("the ignition monitor's ticks at an ignition-on", true), GetParam());
}

INSTANTIATE_TEST_SUITE_P(InstantBox, MonitorWaits, ::testing::Values(0.0));
INSTANTIATE_TEST_SUITE_P(RealBox, MonitorWaits, ::testing::Values(0.003));

// ---------------------------------------------------------------- the map pages

// The operating point on the base fuel map (cat) and the cruise map of the
// 98 octane cat plug, which the ECUs run on.
void FuelPoint(Car& car, frmTabFuelMap& page) {
    const EPROM& e = *Module1_FuelEPROM;
    TableEditor& ed = *page.fuelmapeditor();
    EcuRam_SetByte(car.box, 1, e, 10, ed.XAxisPoints()[6]);
    EcuRam_Set(car.box, 1, e, 2, EcuRam_Value(e, ed.YAxisPoints()[4]));
}

bool Shown(const QWidget* w) { return !w->isHidden(); }

const QString kNotUsed = QStringLiteral("Warning! This map is not being used by the ECU!");

// A map page's ticks from an ignition-on: its ignition-on moment asks the
// ECU which maps it runs on, its list goes again, its records come. The map
// is never called unused, the point shows once the ECU has said it runs on
// the map, and live values, once shown, never give way to "-".
template <class Page>
struct MapPageRun {
    const char* caption;
    int16_t index;
    const char* entry;
    QComboBox* Page::*list;
    QTimer* Page::*timer;
    QLabel* Page::*warning;
    QLabel* Page::*value;
    MapOPIndicator* (*marker)(Page&);
    void (*point)(Car&, Page&);

    struct State {
        Page* page = nullptr;
        bool calledUnused = false, dashAfterValue = false, valueShown = false;
    };

    void Watch(State& st) const {
        st.calledUnused = st.calledUnused || (st.page->*warning)->text() == kNotUsed;
        const QString shown = (st.page->*value)->text();
        st.dashAfterValue = st.dashAfterValue || (st.valueShown && shown == kDash);
        st.valueShown = st.valueShown || shown != kDash;
    }

    Scenario AtIgnitionOn(const char* name) const {
        const MapPageRun run = *this;
        const auto st = std::make_shared<State>();
        return {name,
                [run, st](Car& car) {
                    *st = State{};
                    st->page = car.Choose<Page>(run.caption, run.index);
                    ASSERT_NE(st->page, nullptr);
                    MapTab_ChooseByKeys(*(st->page->*run.list), run.entry);
                    run.point(car, *st->page);
                    car.Ticks(*(st->page->*run.timer), 0.5);
                    ASSERT_EQ((st->page->*run.warning)->text(), QString());
                    ASSERT_TRUE(Shown(run.marker(*st->page))) << "the point on the map the ECU runs on";
                    car.box.SetIgnition(false);
                    car.Ticks(*(st->page->*run.timer), 1.0);
                    ASSERT_FALSE(Shown(run.marker(*st->page)));
                    car.box.SetIgnition(true);
                },
                [run, st](Car& car) { car.Ticks(*(st->page->*run.timer), 0.8, [&] { run.Watch(*st); }); },
                [run, st](Car& car) {
                    car.Ticks(*(st->page->*run.timer), COMMS_LATE_REPLY_SECONDS + 1.5, [&] { run.Watch(*st); });
                    EXPECT_FALSE(st->calledUnused) << "the map the ECU runs on called unused";
                    EXPECT_FALSE(st->dashAfterValue) << "a value it could not ask shown as \"-\"";
                    EXPECT_EQ((st->page->*run.warning)->text(), QString());
                    EXPECT_TRUE(Shown(run.marker(*st->page))) << "the question asked again, and answered";
                    EXPECT_NE((st->page->*run.value)->text(), kDash) << "live values again";
                },
                {}};
    }

    // With the ECU on the page's map, the user chooses `other`, which the
    // ECU does not run on, from the list (with the keys, each step a choice
    // that asks the ECU): no choice ever shows the point on a map the ECU
    // does not run on, and once the question could be asked again the page
    // says the map is not used.
    Scenario ChoosingAMapNotInUse(const char* name, const char* other) const {
        const MapPageRun run = *this;
        const auto st = std::make_shared<State>();
        const auto markerOnOther = std::make_shared<bool>(false);
        return {name,
                [run, st, markerOnOther](Car& car) {
                    *st = State{};
                    *markerOnOther = false;
                    st->page = car.Choose<Page>(run.caption, run.index);
                    ASSERT_NE(st->page, nullptr);
                    MapTab_ChooseByKeys(*(st->page->*run.list), run.entry);
                    run.point(car, *st->page);
                    car.Ticks(*(st->page->*run.timer), 0.5);
                    ASSERT_TRUE(Shown(run.marker(*st->page))) << "the point on the map the ECU runs on";
                },
                [run, st, other](Car& car) {
                    car.Click([&] { MapTab_ChooseByKeys(*(st->page->*run.list), other); });
                },
                [run, st, other, markerOnOther](Car& car) {
                    const auto watch = [&] {
                        *markerOnOther = *markerOnOther || Shown(run.marker(*st->page));
                        run.Watch(*st);
                    };
                    watch();
                    car.Ticks(*(st->page->*run.timer), COMMS_LATE_REPLY_SECONDS + 1.5, watch);
                    ASSERT_EQ((st->page->*run.list)->currentText(), QLatin1String(other));
                    EXPECT_FALSE(*markerOnOther) << "the point shown on a map the ECU does not run on";
                    EXPECT_EQ((st->page->*run.warning)->text(), kNotUsed) << "the question asked again, and answered";
                    EXPECT_FALSE(st->dashAfterValue) << "a value it could not ask shown as \"-\"";
                },
                {}};
    }
};

MapOPIndicator* FuelMarker(frmTabFuelMap& page) { return page.MapOPIndicator_[0]; }
MapOPIndicator* IgnMarker(frmTabIgnMap& page) { return page.IgnMapOPIndicator[0]; }
void IgnPoint(Car&, frmTabIgnMap&) {}

const MapPageRun<frmTabFuelMap> kFuelMaps{"Fuel maps",
                                          TAB_FUEL_MAP,
                                          "Base fuel map (cat)",
                                          &frmTabFuelMap::MapSel,
                                          &frmTabFuelMap::tmrFuelMapTrace,
                                          &frmTabFuelMap::lblFuelMapWarning,
                                          &frmTabFuelMap::lblMapAFR,
                                          FuelMarker,
                                          FuelPoint};
const MapPageRun<frmTabIgnMap> kIgnMaps{"Ignition maps",
                                        TAB_IGN_MAP,
                                        "Cruise map (98 octane cat)",
                                        &frmTabIgnMap::IgnMapSel,
                                        &frmTabIgnMap::tmrIgnMapTrace,
                                        &frmTabIgnMap::lblIgnMapWarning,
                                        &frmTabIgnMap::lblIgnMapAdv,
                                        IgnMarker,
                                        IgnPoint};

// A live auto-tune run on the cat base map, the engine lean on one cell: the
// correction of a tick is written through to the running ECU, and one that a
// tick could not write through is written at a later tick. The run goes on,
// nothing is told, and at the end the running PEM holds the map as the image
// does, unmarked.
Scenario AutotuneCorrection() {
    struct State {
        frmTabFuelMap* page = nullptr;
        int32_t before = 0;
    };
    auto st = std::make_shared<State>();
    const auto lean = [st](Car& car) {
        const EPROM& e = *Module1_FuelEPROM;
        TableEditor& ed = *st->page->fuelmapeditor();
        EcuRam_SetByte(car.box, 1, e, 10, ed.XAxisPoints()[6]);
        EcuRam_Set(car.box, 1, e, 2, EcuRam_Value(e, ed.YAxisPoints()[4]));
        car.box.SetAnalog(0, 15400);  // A/F 15.4
    };
    return {"a correction of live auto-tune",
            [st, lean](Car& car) {
                st->page = car.Choose<frmTabFuelMap>("Fuel maps", TAB_FUEL_MAP);
                ASSERT_NE(st->page, nullptr);
                MapTab_ChooseByKeys(*st->page->MapSel, "Base fuel map (cat)");
                FuelPoint(car, *st->page);
                car.Ticks(*st->page->tmrFuelMapTrace, 0.5);
                QTest::mouseClick(st->page->cmdAutotune, Qt::LeftButton);
                frmAutotune* w = Autotune_Window();
                ASSERT_NE(w, nullptr);
                QTest::mouseClick(w->cmdStartStop, Qt::LeftButton);
                ASSERT_TRUE(Autotune_Module().Running());
                lean(car);
                st->before = st->page->fuelmapeditor()->GetCellValue(4, 6);
            },
            [st](Car& car) { car.Ticks(*st->page->tmrFuelMapTrace, 0.1); },
            [st](Car& car) {
                car.Ticks(*st->page->tmrFuelMapTrace, COMMS_LATE_REPLY_SECONDS + 1.5);
                EXPECT_TRUE(Autotune_Module().Running()) << "the run goes on";
                EXPECT_TRUE(car.s.prompter.Messages().empty());
                EXPECT_GT(st->page->fuelmapeditor()->GetCellValue(4, 6), st->before) << "corrected";
                const EPROM& e = *Module1_FuelEPROM;
                const int32_t map = e.GetMapAddr(1);
                EXPECT_TRUE(car.box.PEM(1).content.mid(map, 256) == e.GetImage().mid(map, 256))
                    << "the running PEM holds every correction";
                EXPECT_FALSE(PEMPartial_IsMarked(ECUTYPE_LH23));
                QTest::mouseClick(Autotune_Window()->cmdStartStop, Qt::LeftButton);
                EXPECT_FALSE(Autotune_Module().Running());
            },
            {}};
}

// A cell of the page's map clicked, then its +1 button: the edit goes to
// the image and through to the running ECU. After the ticks of the next
// seconds the running PEM holds the image, one cell changed, nothing told
// and nothing marked.
template <class Page>
Scenario MapEdit(const char* name, const MapPageRun<Page>& run, MapGrid* Page::*grid, QPushButton* Page::*plusOne,
                 int pem) {
    struct State {
        Page* page = nullptr;
        QByteArray before;
    };
    auto st = std::make_shared<State>();
    const auto image = [pem]() -> const EPROM& { return pem == 1 ? *Module1_FuelEPROM : *Module1_IgnitionEPROM; };
    return {name,
            [run, st, grid, plusOne, pem, image](Car& car) {
                st->page = car.Choose<Page>(run.caption, run.index);
                ASSERT_NE(st->page, nullptr);
                MapTab_ChooseByKeys(*(st->page->*run.list), run.entry);
                car.Ticks(*(st->page->*run.timer), 0.5);
                ASSERT_TRUE((st->page->*plusOne)->isEnabled());
                MapGrid& g = *(st->page->*grid);
                const QRect cell = g.visualRect(g.model()->index(4, 6));
                QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell.center());
                st->before = image().GetImage();
                ASSERT_TRUE(car.box.PEM(pem).content == st->before);
            },
            [st, plusOne](Car& car) { car.Click([&] { QTest::mouseClick(st->page->*plusOne, Qt::LeftButton); }); },
            [run, st, pem, image](Car& car) {
                car.Ticks(*(st->page->*run.timer), COMMS_LATE_REPLY_SECONDS + 1.5);
                const QByteArray& now = image().GetImage();
                int changed = 0;
                for (qsizetype i = 0; i < now.size() && i < st->before.size(); ++i) changed += now.at(i) != st->before.at(i);
                EXPECT_EQ(changed, 1) << "one cell edited";
                EXPECT_TRUE(car.box.PEM(pem).content == now) << "the running PEM holds the edit";
                EXPECT_FALSE(PEMPartial_IsMarked(ECUTYPE_LH23) || PEMPartial_IsMarked(ECUTYPE_EZK));
                EXPECT_TRUE(car.s.prompter.Messages().empty());
            },
            {}};
}

class MapPageWaits : public ::testing::TestWithParam<double> {};

TEST_P(MapPageWaits, TheFuelMapsInUseQuestionAtAnIgnitionOn) {
    RunTable(kFuelMaps.AtIgnitionOn("the fuel maps' ticks at an ignition-on"), GetParam());
}
TEST_P(MapPageWaits, TheIgnitionMapsInUseQuestionAtAnIgnitionOn) {
    RunTable(kIgnMaps.AtIgnitionOn("the ignition maps' ticks at an ignition-on"), GetParam());
}
TEST_P(MapPageWaits, ALiveAutotuneCorrection) { RunTable(AutotuneCorrection(), GetParam()); }
TEST_P(MapPageWaits, AFuelMapNotInUseChosen) {
    RunTable(kFuelMaps.ChoosingAMapNotInUse("the non-cat base fuel map chosen", "Base fuel map (non-cat)"), GetParam());
}
TEST_P(MapPageWaits, AnIgnitionMapNotInUseChosen) {
    RunTable(kIgnMaps.ChoosingAMapNotInUse("the 98 octane non-cat cruise map chosen", "Cruise map (98 octane non-cat)"),
             GetParam());
}
TEST_P(MapPageWaits, AFuelMapEditWrittenThrough) {
    RunTable(MapEdit("a fuel map cell edited", kFuelMaps, &frmTabFuelMap::FuelMap, &frmTabFuelMap::cmdMapInc1, 1),
             GetParam());
}
TEST_P(MapPageWaits, AnIgnitionMapEditWrittenThrough) {
    RunTable(MapEdit("an ignition map cell edited", kIgnMaps, &frmTabIgnMap::IgnMap, &frmTabIgnMap::cmdIgnMapInc1, 2),
             GetParam());
}

// Stop clicked right after a tick that could not write its correction
// through: the stop writes it before it puts the O2 loop back, and the
// click shows its wait.
TEST_P(MapPageWaits, AStopRightAfterACorrectionLeftToALaterTickWritesIt) {
    const Scenario run = AutotuneCorrection();
    for (const OneFault& f : kOneFaults) {
        SCOPED_TRACE(f.name);
        Car car(GetParam());
        run.setUp(car);
        car.box.InjectFault(Bytes({BOX_CMD_WRITE_RUNNING_PEM}), f.fault, 1, f.delay);
        run.act(car);
        ASSERT_TRUE(Autotune_Module().Running());
        car.Click([&] { QTest::mouseClick(Autotune_Window()->cmdStartStop, Qt::LeftButton); });
        EXPECT_FALSE(Autotune_Module().Running());
        EXPECT_LT(car.clickUnshown, kClickUnshown);
        EXPECT_TRUE(car.s.prompter.Messages().empty());
        EXPECT_TRUE(car.box.PEM(1).content == Module1_FuelEPROM->GetImage()) << "the correction in, the O2 loop back";
        EXPECT_FALSE(PEMPartial_IsMarked(ECUTYPE_LH23));
    }
}

INSTANTIATE_TEST_SUITE_P(InstantBox, MapPageWaits, ::testing::Values(0.0));
INSTANTIATE_TEST_SUITE_P(RealBox, MapPageWaits, ::testing::Values(0.003));

// ---------------------------------------------------------------- clicks and menu commands

// The menu of the bar opened with a click, and its command clicked.
void MenuCommand(frmMain& w, QMenu* menu, QAction* command) {
    QMenuBar* bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(command).center());
}

// An edit on the Fuel parameters page, written through to the running fuel
// ECU and read back.
Scenario ParameterEdit() {
    struct State {
        frmTabParametersLH23* page = nullptr;
        int32_t before = 0;
    };
    auto st = std::make_shared<State>();
    return {"an edit on the Fuel parameters page",
            [st](Car& car) {
                st->page = car.Choose<frmTabParametersLH23>("Fuel parameters", TAB_PARAMETERS_LH23);
                ASSERT_NE(st->page, nullptr);
                ASSERT_TRUE(st->page->udRevLimiter->isEnabled());
                st->before = Module1_FuelEPROM->ReadByte(0x304C);
            },
            [st](Car& car) { car.Click([&] { QTest::mouseClick(st->page->udRevLimiter->UpButton(), Qt::LeftButton); }); },
            [st](Car& car) {
                EXPECT_EQ(Module1_FuelEPROM->ReadByte(0x304C), st->before - 1);
                EXPECT_EQ(static_cast<uint8_t>(car.box.PEM(1).content.at(0x304C)), Module1_FuelEPROM->ReadByte(0x304C))
                    << "the running PEM holds the edit";
                EXPECT_FALSE(PEMPartial_IsMarked(ECUTYPE_LH23));
                EXPECT_TRUE(car.s.prompter.Messages().empty());
            },
            {}};
}

// File > Load from PEM while both ECUs run: each ECU's check, then each
// running PEM read. The faults go to the checks' requests.
Scenario LoadFromPEM() {
    return {"File > Load from PEM",
            [](Car& car) {
                // Each PEM now holds a map cell the images do not.
                for (const int pem : {1, 2}) {
                    const std::shared_ptr<EPROM>& image = pem == 1 ? Module1_FuelEPROM : Module1_IgnitionEPROM;
                    const int32_t at = image->GetMapAddr(pem == 1 ? 1 : 17) + 3;
                    car.box.PEM(pem).content[at] = static_cast<char>(car.box.PEM(pem).content.at(at) ^ 0x01);
                }
            },
            [](Car& car) { car.Click([&] { MenuCommand(*car.main, car.main->mnuFile, car.main->mnuFileDownload); }); },
            [](Car& car) {
                EXPECT_TRUE(Module1_FuelEPROM->GetImage() == car.box.PEM(1).content) << "the fuel PEM's image";
                EXPECT_TRUE(Module1_IgnitionEPROM->GetImage() == car.box.PEM(2).content) << "the ignition PEM's image";
                EXPECT_TRUE(car.s.prompter.Messages().empty());
                EXPECT_FALSE(car.s.progress.Active());
                EXPECT_FALSE(car.box.PemHeld(1) || car.box.PemHeld(2));
            },
            [](const std::vector<BoxRequest>& journal) { return RequestsBefore(journal, BOX_CMD_READ_RUNNING_PEM); }};
}

// The EPROM tab clicked on the strip: it pings the box and asks its
// version; its ticks go on from there.
Scenario EPROMTabVersion() {
    auto page = std::make_shared<frmTabEPROM*>(nullptr);
    return {"the EPROM tab chosen",
            [](Car& car) { ASSERT_NE(car.Choose<frmTabMonitorFuel>("Fuel system monitor", TAB_MONITOR_FUEL), nullptr); },
            [page](Car& car) {
                car.Click([&] { *page = car.Choose<frmTabEPROM>("EPROM", TAB_EPROM); });
                ASSERT_NE(*page, nullptr);
            },
            [page](Car& car) {
                frmTabEPROM& p = **page;
                EXPECT_EQ(p.lblEmulatorStatus->text(), QStringLiteral("Connected"));
                bool notResponding = false;
                car.Ticks(*p.tmrQuickPing, 2 * COMMS_LATE_REPLY_SECONDS + 2.0, [&] {
                    notResponding = notResponding || p.lblEmulatorStatus->text() != QStringLiteral("Connected");
                });
                EXPECT_FALSE(notResponding) << "a box that answers is never shown as not responding";
                EXPECT_EQ(p.lblEmulatorFirmware->text(), QStringLiteral("6.004"));
            },
            {}};
}

// Tools > Firmware upgrade with the ignition off: the tool asks the box
// whether the ignition is on, until it answers, and warns only when the box
// says it is on (or never answers).
Scenario FirmwareIgnitionQuestion() {
    return {"Tools > Firmware upgrade",
            [](Car& car) {
                car.box.SetIgnition(false);
                car.s.clock.Advance(1.0);
                car.s.prompter.AnswerWhen("Proceed anyway?", MsgAnswer::No);
            },
            [](Car& car) { car.Click([&] { MenuCommand(*car.main, car.main->mnuTools, car.main->mnuToolsFirmware); }); },
            [](Car& car) {
                EXPECT_TRUE(car.s.prompter.Messages().empty()) << "the box says the ignition is off";
                EXPECT_EQ(car.s.prompter.FileDialogTitles(), QStringList{"Firmware upgrade"});
                EXPECT_TRUE(car.box.FirmwareBlocks().empty());
            },
            {}};
}

class ClickWaits : public ::testing::TestWithParam<double> {};

TEST_P(ClickWaits, AParameterEdit) { RunTable(ParameterEdit(), GetParam()); }
TEST_P(ClickWaits, LoadFromPEMsChecks) { RunTable(LoadFromPEM(), GetParam()); }
TEST_P(ClickWaits, TheEPROMTabsVersion) { RunTable(EPROMTabVersion(), GetParam()); }
TEST_P(ClickWaits, TheFirmwareToolsIgnitionQuestion) { RunTable(FirmwareIgnitionQuestion(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(InstantBox, ClickWaits, ::testing::Values(0.0));
INSTANTIATE_TEST_SUITE_P(RealBox, ClickWaits, ::testing::Values(0.003));

// ---------------------------------------------------------------- the EPROM tab's ticks

class TickWaits : public ::testing::TestWithParam<double> {};

// The EPROM tab pings the box every 2.5 s. A ping left unanswered once
// changes nothing shown and keeps the link open (the next tick that may ask
// pings again); a box that leaves the next one unanswered too is not
// responding, and shows as connected once it answers again.
TEST_P(TickWaits, TheEPROMTabsPingLeftUnansweredOnceChangesNothing) {
    for (const OneFault& f : kOneFaults) {
        SCOPED_TRACE(f.name);
        Car car(GetParam());
        auto* page = car.Choose<frmTabEPROM>("EPROM", TAB_EPROM);
        ASSERT_NE(page, nullptr);
        car.Ticks(*page->tmrQuickPing, 2.5);
        ASSERT_EQ(page->lblEmulatorStatus->text(), QStringLiteral("Connected"));
        car.box.InjectFault(Bytes({BOX_CMD_PING}), f.fault, 1, f.delay);
        bool notConnected = false;
        car.Ticks(*page->tmrQuickPing, 10.0, [&] {
            notConnected = notConnected || page->lblEmulatorStatus->text() != QStringLiteral("Connected") ||
                           !Comms_IsConnected();
        });
        EXPECT_FALSE(notConnected) << "a box that answers shown as not responding, or its link closed";
        EXPECT_EQ(page->lblEmulatorFirmware->text(), QStringLiteral("6.004"));
        EXPECT_LT(car.tickHeld, kTickHeld);
        EXPECT_FALSE(car.tickShown);
        EXPECT_GT(car.box.CountRequests(Bytes({BOX_CMD_PING})), 2) << "asked again";
    }
    Car car(GetParam());
    auto* page = car.Choose<frmTabEPROM>("EPROM", TAB_EPROM);
    ASSERT_NE(page, nullptr);
    car.box.InjectFault(Bytes({BOX_CMD_PING}), BoxFault::NoReply, -1);
    car.Ticks(*page->tmrQuickPing, 2.5);
    EXPECT_EQ(page->lblEmulatorStatus->text(), QStringLiteral("Connected")) << "one ping left unanswered";
    car.Ticks(*page->tmrQuickPing, 5.0);
    EXPECT_EQ(page->lblEmulatorStatus->text(), QStringLiteral("Not responding"));
    car.box.ClearFaults();
    car.Ticks(*page->tmrQuickPing, 7.5);
    EXPECT_EQ(page->lblEmulatorStatus->text(), QStringLiteral("Connected"));
    EXPECT_LT(car.tickHeld, kTickHeld);
    EXPECT_FALSE(car.tickShown);
}

INSTANTIATE_TEST_SUITE_P(InstantBox, TickWaits, ::testing::Values(0.0));
INSTANTIATE_TEST_SUITE_P(RealBox, TickWaits, ::testing::Values(0.003));

}  // namespace
