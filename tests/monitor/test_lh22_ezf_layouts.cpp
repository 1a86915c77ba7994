// The LH 2.2 and EZF layouts of the two monitors (images of forced variants:
// identification never yields them): the decoding of a record of box
// sources as tables, and the pages on the simulated box, which read a record
// only while the box reports the ignition on at that very tick.

#include "monitor/frm_tab_monitor_fuel.h"
#include "monitor/frm_tab_monitor_ign.h"
#include "monitor/monitor_widgets.h"
#include "monitor_fixture.h"
#include "shared/throttle_state.h"
#include "support/image_builder.h"
#include "support/qt_print.h"
#include "support/live_page_cases.h"

#include <QLabel>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {

const QString kC = QStringLiteral(" \u00BAC");
const QString kF = QStringLiteral(" \u00BAF");
const QString kDeg = QStringLiteral(" \u00BA");

QByteArray V(uint32_t value, int bytes) { return Monitor_BoxValue(value, bytes); }

std::shared_ptr<EPROM> LH22() { return TestImage_Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096)); }
// An EZF image whose vacuum calibration byte is `calibration`.
std::shared_ptr<EPROM> EZF(int32_t calibration = 0) {
    // The calibration is part of the image, not of the record, so a different value needs a new
    // image.
    return TestImage_Forced(IMAGEVARIANT_EZF, std::move(ImageBuilder(2048).Byte(0x07F8, calibration)));
}

// An LH 2.2 record: validity, period, injection, duty-cycle mode, air flow,
// coolant, wide band, the two throttle switches, four aux words.
struct LH22Record {
    // The defaults describe an engine at 1250 rpm with the throttle closed. A test changes just
    // the field it is about, and the expected values of the others stay the same unless they
    // depend on it.
    uint32_t period = 18000, injection = 2000, mode = 2, airflow = 30000, coolant = 0x5000, wideband = 14700,
             switch1 = 0x7F00, switch2 = 0x8000;
    // The order and widths must match the list for this layout, as the decoder finds fields by
    // position alone. Nine fields and four aux words make 13 entries and 26 bytes.
    QByteArray Bytes() const {
        return V(1, 1) + V(period, 3) + V(injection, 3) + V(mode, 1) + V(airflow, 2) + V(coolant, 2) +
               V(wideband, 2) + V(switch1, 2) + V(switch2, 2) + QByteArray(8, '\0');
    }
};

// An EZF record: validity, period and delay, vacuum, switches, coolant, air, wide band, aux.
struct EZFRecord {
    uint32_t period = 3600, delay = 2000, vacuum = 0x9000, switch1 = 0x8000, switch2 = 0x8000, coolant = 0x5000,
             air = 0x9000, wideband = 14700;
    // Period and delay are written as two values here, though the box's list fetches them as one
    // five-byte entry. The bytes come out the same, 26 in all.
    QByteArray Bytes() const {
        return V(1, 1) + V(period, 2) + V(delay, 3) + V(vacuum, 2) + V(switch1, 2) + V(switch2, 2) + V(coolant, 2) +
               V(air, 2) + V(wideband, 2) + QByteArray(8, '\0');
    }
};

class OlderLayouts : public MonitorTest {
protected:
    OlderLayouts() {
        QLocale::setDefault(QLocale::c());
        Monitor_WidebandLaw();
    }
};

TEST_F(OlderLayouts, TheThrottleSwitchSignals) {
    struct Case {
        int32_t high1, high2;
        int16_t state;
    };
    // A switch counts as closed when its high byte is below 0x80, so 0x7F and 0x80 test both sides
    // of the limit. The first switch closed means idle, the second full throttle, neither cruise;
    // both at once is a contradiction and gives no position.
    const Case cases[] = {{0x7F, 0x80, THROTTLE_IDLE}, {0x80, 0x80, THROTTLE_CRUISE}, {0x80, 0x7F, THROTTLE_WOT},
                          {0x7F, 0x7F, INDICATOR_NONE}, {0x00, 0xFF, THROTTLE_IDLE}, {0xFF, 0xFF, THROTTLE_CRUISE}};
    for (const Case& c : cases) EXPECT_EQ(Monitor_ThrottleFromSwitches(c.high1, c.high2), c.state) << c.high1 << " " << c.high2;
}

TEST_F(OlderLayouts, AnLH22RecordDecodesField) {
    const auto lh22 = LH22();
    struct Case {
        const char* name;
        LH22Record record;
        const char *rpm, *pw, *dc, *interval, *maf, *percent, *volts;
        int32_t bar;
        bool fullLoad;
    };
    LH22Record longPulse;
    longPulse.injection = 80000;  // longer than two revolutions
    LH22Record stopped;
    stopped.period = 0;  // no pulse seen: the longest period
    LH22Record enhanced;
    enhanced.mode = 4;
    LH22Record unknownMode;
    unknownMode.mode = 5;
    LH22Record fullLoad;
    fullLoad.airflow = 65535;
    LH22Record fast;
    fast.period = 1000;  // 22500 rpm: limited
    // At 1250 rpm a revolution lasts 48 ms. The pulse of 2.67 ms is 5.6 % of that, shown as 6 %.
    // The long pulse is cut to two revolutions, 96 ms, which is 200 %. In the fast row only the
    // displayed speed is limited to 10000: duty cycle and air mass still follow the real period,
    // so a revolution lasts 2.67 ms and the pulse fills it, 100 %.
    const Case cases[] = {
        {"running", LH22Record(), "1250", "2.67 ms", "6 %", "Normal duty cycle", "683", "15 %", "4.30 V", 1250, false},
        {"long pulse", longPulse, "1250", "96.00 ms", "200 %", "Normal duty cycle", "683", "15 %", "4.30 V", 1250, false},
        {"stopped", stopped, "0", "2.67 ms", "0 %", "Normal duty cycle", "0", "0 %", "4.30 V", 0, false},
        {"enhanced", enhanced, "1250", "2.67 ms", "6 %", "Enhanced duty cycle", "683", "15 %", "4.30 V", 1250, false},
        {"mode 5", unknownMode, "1250", "2.67 ms", "6 %", "-", "683", "15 %", "4.30 V", 1250, false},
        {"full load", fullLoad, "1250", "2.67 ms", "6 %", "Normal duty cycle", "4660", "105 %", "6.34 V", 1250, true},
        {"fast", fast, "10000", "2.67 ms", "100 %", "Normal duty cycle", "38", "15 %", "4.30 V", 7000, false},
    };
    // The trace adds the row's name to each failure inside the pass, which is needed because all
    // rows share the same expectations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FuelMonitorView v = FuelMonitor_Decode(*lh22, c.record.Bytes());
        EXPECT_EQ(v.rpm, c.rpm);
        EXPECT_EQ(v.rpmBar, c.bar);
        EXPECT_EQ(v.injPW, c.pw);
        EXPECT_EQ(v.injDC, c.dc);
        EXPECT_EQ(v.injInterval, c.interval);
        // The air mass is per revolution and so grows with the period: 683 at a period of 18000
        // becomes 683 / 18 = 38 at 1000, while the percentage stays at 15 %. With no speed both
        // are 0, yet the voltage, which needs no period, is still shown.
        EXPECT_EQ(v.maf, c.maf);
        EXPECT_EQ(v.mafPercent, c.percent);
        EXPECT_EQ(v.mafVoltage, c.volts);
        EXPECT_EQ(v.mafFullLoad, c.fullLoad);
    }
}

TEST_F(OlderLayouts, AnLH22RecordsTemperatureSwitchesMixtureAndWhatItDoesNotGive) {
    const auto lh22 = LH22();
    LH22Record r;
    r.coolant = 0x50FF;  // only the high byte counts
    FuelMonitorView v = FuelMonitor_Decode(*lh22, r.Bytes());
    EXPECT_EQ(v.coolantC, "39" + kC);
    EXPECT_EQ(v.coolantF, "102" + kF);
    EXPECT_EQ(v.afr, "14.70");
    EXPECT_EQ(v.eqr, "1.00");
    EXPECT_EQ(v.afrBar, 1470);
    EXPECT_EQ(v.throttle, THROTTLE_IDLE);
    // What only an LH 2.3 ECU gives, whatever the record.
    EXPECT_EQ(v.batt, "- V");
    EXPECT_EQ(v.coPot, "- ms");
    EXPECT_EQ(v.coPotPercent, "-");
    EXPECT_EQ(v.o2Trim, "-");
    EXPECT_EQ(v.idleStabilizer, "-");
    EXPECT_EQ(v.o2Adapt[0], "-");
    EXPECT_EQ(v.flappy, INDICATOR_NONE);
    EXPECT_FALSE(v.resetEnabled);
    // Labels the layout leaves as they are.
    EXPECT_FALSE(v.o2Sensor || v.baro || v.airTempC || v.airTempF || v.vref);

    // The low byte 0xFF must not lift the second switch over the limit: its high byte is still
    // 0x7F, so it counts as closed.
    r.switch1 = 0x8000;
    r.switch2 = 0x7FFF;
    EXPECT_EQ(FuelMonitor_Decode(*lh22, r.Bytes()).throttle, THROTTLE_WOT);

    // No data: every text its "-" form, the bars at rest.
    v = FuelMonitor_Decode(*lh22, QByteArray());
    EXPECT_EQ(v.rpm, "-");
    EXPECT_EQ(v.injPW, "- ms");
    EXPECT_EQ(v.injDC, "-");
    EXPECT_EQ(v.injInterval, "-");
    EXPECT_EQ(v.maf, "-");
    EXPECT_EQ(v.mafVoltage, "- V");
    EXPECT_EQ(v.coolantC, "-" + kC);
    EXPECT_EQ(v.afr, "-");
    // The mixture bar rests at 1470, the same value as a measured ratio of 14.70. Only the text
    // tells the two cases apart.
    EXPECT_EQ(v.afrBar, 1470);
    EXPECT_EQ(v.rpmBar, 0);
    EXPECT_EQ(v.throttle, INDICATOR_NONE);
    EXPECT_FALSE(v.mafFullLoad);
    // A record whose validity byte is 0 is no data either.
    QByteArray invalid = r.Bytes();
    // All other bytes are those of a good record, so the validity byte alone decides here.
    invalid[0] = 0;
    EXPECT_EQ(FuelMonitor_Decode(*lh22, invalid).rpm, "-");
}

TEST_F(OlderLayouts, AnEZFRecordDecodesField) {
    struct Case {
        const char* name;
        EZFRecord record;
        int32_t calibration;
        const char *rpm, *advance, *load;
        int32_t bar;
    };
    EZFRecord noDelay;
    noDelay.delay = 0;
    EZFRecord late;
    late.delay = 0xFFFFFF;  // the angle falls below -5 degrees
    EZFRecord stopped;
    stopped.period = 0;
    EZFRecord fastest;
    fastest.period = 360;
    EZFRecord tooFast;
    tooFast.period = 300;
    EZFRecord slow;
    slow.period = 40000;
    // The speed is 3600000 / period, so 3600 gives 1000 rpm. A delay of 2000 lasts 2.67 ms, in
    // which the engine turns 16 degrees: 68.4 - 16.0 = 52.4. At a period of 40000 the true speed
    // is 90 rpm. It is shown as 0, but the angle is still worked out from it: 68.4 - 1.4 = 67.0.
    // At 10000 rpm the same delay is 160 degrees, and the result is replaced by 0.0.
    const Case cases[] = {
        {"running", EZFRecord(), 0, "1000", "52.4", "10.3 inHg", 1000},
        {"calibrated", EZFRecord(), 26, "1000", "52.4", "7.4 inHg", 1000},
        {"no delay", noDelay, 0, "1000", "68.4", "10.3 inHg", 1000},
        {"late", late, 0, "1000", "0.0", "10.3 inHg", 1000},
        {"stopped", stopped, 0, "0", "0.0", "10.3 inHg", 0},
        // The same delay is most of a revolution at 10000 rpm: below -5 degrees.
        {"10000 rpm", fastest, 0, "10000", "0.0", "10.3 inHg", 7000},
        {"beyond", tooFast, 0, "10000", "0.0", "10.3 inHg", 7000},
        {"below 100", slow, 0, "0", "67.0", "10.3 inHg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image is built per row because the calibration byte changes the load: 26 instead of
        // 0 lowers the same vacuum reading from 10.3 to 7.4 inHg and leaves speed and angle alone.
        // The temporary image lives until the call has returned.
        const IgnMonitorView v = IgnMonitor_Decode(*EZF(c.calibration), c.record.Bytes());
        EXPECT_EQ(v.rpm, c.rpm);
        EXPECT_EQ(v.rpmBar, c.bar);
        EXPECT_EQ(v.advance, c.advance + kDeg);
        EXPECT_EQ(v.load, c.load);
    }
}

TEST_F(OlderLayouts, AnEZFRecordsTemperaturesSwitchesAndWhatOnlyAnEZKGives) {
    EZFRecord r;
    r.coolant = 0x50AA;
    IgnMonitorView v = IgnMonitor_Decode(*EZF(), r.Bytes());
    // The same raw byte 0x50 reads as 39 degrees on LH 2.2, so each system has its own conversion
    // and the two must not be shared. Rounding the conversion of 41 would give 106, not 105, so
    // neither text can be checked by rounding the other.
    EXPECT_EQ(v.coolantC, "41" + kC);
    EXPECT_EQ(v.coolantF, "105" + kF);
    EXPECT_EQ(v.airTempC, "14" + kC);
    EXPECT_EQ(v.airTempF, "57" + kF);
    EXPECT_EQ(v.throttle, THROTTLE_CRUISE);
    EXPECT_EQ(v.afr, "14.70");
    EXPECT_EQ(v.eqr, "1.00");
    EXPECT_EQ(v.coding, INDICATOR_NONE);
    EXPECT_EQ(v.gearbox, INDICATOR_NONE);
    EXPECT_EQ(v.gearSelector, INDICATOR_NONE);
    EXPECT_EQ(v.knockCountText, "-");
    EXPECT_EQ(v.knockCounter, -1);
    EXPECT_EQ(v.batt, "- V");
    for (const QString& retard : v.knockRetard) EXPECT_EQ(retard, "-");
    for (FaultLamp lamp : v.lamps) EXPECT_EQ(lamp, FaultLamp::Off);

    // With both switches below the limit the position is contradictory and none is chosen, by the
    // same rule as for LH 2.2.
    r.switch1 = 0x7F00;
    r.switch2 = 0x7F00;
    EXPECT_EQ(IgnMonitor_Decode(*EZF(), r.Bytes()).throttle, INDICATOR_NONE);

    v = IgnMonitor_Decode(*EZF(), QByteArray());
    EXPECT_EQ(v.rpm, "-");
    EXPECT_EQ(v.advance, "-");
    EXPECT_EQ(v.load, "-");
    EXPECT_EQ(v.coolantC, "-" + kC);
    EXPECT_EQ(v.airTempF, "-" + kF);
    EXPECT_EQ(v.afr, "-");
    EXPECT_EQ(v.knockCountText, "-");
    EXPECT_EQ(v.rpmBar, 0);
}

// ---------------------------------------------------------------- the pages

bool FuelPageShowsNoData(const frmTabMonitorFuel& p) {
    // These labels show a bare dash without data. The injection time keeps its unit ("- ms"), so
    // it is compared separately below.
    for (QLabel* l : {p.lblMonitorRPM, p.lblMonitorMAF, p.lblMonitorMAFpercent, p.lblMonitorInjDC, p.lblMonitorAFR})
        if (l->text() != QLatin1String("-")) return false;
    return p.lblMonitorInjPW->text() == QLatin1String("- ms") && p.sldMonitorRPM->value() == 0;
}

// The texts are copied at the moment of the call, so lists taken before and after a tick can be
// compared.
QStringList FuelPageTexts(const frmTabMonitorFuel& p) {
    return {p.lblMonitorRPM->text(), p.lblMonitorInjPW->text(), p.lblMonitorMAF->text(), p.lblMonitorAFR->text(),
            p.lblMonitorCoolant[0]->text()};
}

bool IgnPageShowsNoData(const frmTabMonitorIgn& p) {
    for (QLabel* l : {p.lblMonitorEZKRPM, p.lblMonitorEZKIgnAdv, p.lblMonitorEZKLoad, p.lblMonitorEZKAFR})
        if (l->text() != QLatin1String("-")) return false;
    // The air temperature keeps its unit without data, hence the separate comparison. The speed
    // bar must be back at 0 as well, since a stale bar would still look like a reading.
    return p.lblMonitorEZFAirTempC->text() == "-" + kC && p.sldMonitorEZKRPM->value() == 0;
}

QStringList IgnPageTexts(const frmTabMonitorIgn& p) {
    return {p.lblMonitorEZKRPM->text(), p.lblMonitorEZKIgnAdv->text(), p.lblMonitorEZKLoad->text(),
            p.lblMonitorEZFAirTempC->text()};
}

// The fuel monitor with an LH 2.2 image under the live-page cases: its reset
// is never offered, so nothing is gated; the ignition decides what is shown.
struct LH22MonitorLivePage : MonitorLivePage<frmTabMonitorFuel> {
    static constexpr bool kSendsFilters = true;
    explicit LH22MonitorLivePage(SimulatedBoxServices& services) {
        // The image goes into the shared module variable and the engine's values into the box
        // before the page is created, so whatever the page looks up on construction or at its
        // first tick is already there.
        Module1_FuelEPROM = LH22();
        Monitor_WidebandLaw();
        Monitor_LH22Engine(services.box);
        page = std::make_unique<frmTabMonitorFuel>();
    }
    // The timer's handler is called directly, so a case decides when a tick happens and does not
    // have to wait for the timer.
    void Tick() { page->tmrMonitor_Timer(); }
    QTimer* Timer() { return page->tmrMonitor; }
    QList<QWidget*> GatedControls() { return {}; }
    QStringList LiveTexts() { return FuelPageTexts(*page); }
    bool ShowsNoData() { return FuelPageShowsNoData(*page); }
};

struct EZFMonitorLivePage : MonitorLivePage<frmTabMonitorIgn> {
    static constexpr bool kSendsFilters = true;
    explicit EZFMonitorLivePage(SimulatedBoxServices& services) {
        // The order is the same as for the fuel page: image, mixture law and engine first, the
        // page last. This page takes its image from the ignition variable, not the fuel one.
        Module1_IgnitionEPROM = EZF();
        Monitor_WidebandLaw();
        Monitor_EZFEngine(services.box);
        page = std::make_unique<frmTabMonitorIgn>();
    }
    void Tick() { page->tmrMonitorEZK_Timer(); }
    QTimer* Timer() { return page->tmrMonitorEZK; }
    QList<QWidget*> GatedControls() { return {}; }
    QStringList LiveTexts() { return IgnPageTexts(*page); }
    bool ShowsNoData() { return IgnPageShowsNoData(*page); }
};

}  // namespace

// The shared live-page cases run once for each of the two structs. The first argument becomes part
// of the test names and keeps the two runs apart.
INSTANTIATE_TYPED_TEST_SUITE_P(LH22Monitor, LivePage, LH22MonitorLivePage);
INSTANTIATE_TYPED_TEST_SUITE_P(EZFMonitor, LivePage, EZFMonitorLivePage);

namespace {

class LH22MonitorPage : public MonitorPageTest<frmTabMonitorFuel, &frmTabMonitorFuel::tmrMonitor_Timer> {
protected:
    LH22MonitorPage() {
        Module1_FuelEPROM = LH22();
        Monitor_LH22Engine(box);
        page = std::make_unique<frmTabMonitorFuel>();
    }
};

TEST_F(LH22MonitorPage, ShowsTheBoxsMeasuresAndNeverOffersTheReset) {
    Open();
    // One size for each entry of the list: the nine fields of an LH 2.2 record and four aux words.
    EXPECT_EQ(box.LiveSizes().size(), 13);
    // The simulated engine gives the same values as the "running" row of the decoding table, so a
    // difference that appears only here lies between the box and the labels.
    EXPECT_EQ(page->lblMonitorRPM->text(), "1250");
    EXPECT_EQ(page->sldMonitorRPM->value(), 1250);
    EXPECT_EQ(page->lblMonitorInjPW->text(), "2.67 ms");
    EXPECT_EQ(page->lblMonitorInjDC->text(), "6 %");
    EXPECT_EQ(page->lblMonitorMAF->text(), "683");
    EXPECT_EQ(page->lblMonitorCoolant[0]->text(), "39" + kC);
    EXPECT_EQ(page->lblMonitorAFR->text(), "14.70");
    EXPECT_TRUE(page->lblMonitorThrottlePos[THROTTLE_IDLE]->Highlighted());
    EXPECT_EQ(page->lblMonitorBatt->text(), "- V");
    EXPECT_EQ(page->lblMonitorCOpot->text(), "- ms");
    // Neither position may be lit, because the layout gives no flap state; lighting "closed" would
    // claim a measurement.
    EXPECT_FALSE(page->lblMonitorFlappyOpen->Highlighted() || page->lblMonitorFlappyClosed->Highlighted());
    EXPECT_FALSE(page->cmdO2AdaptReset->isEnabled());
    EXPECT_TRUE(page->fraBaro->isHidden());
    EXPECT_TRUE(page->fraAirTemp->isHidden());
    // The LH 2.2 channel filters went with the list.
    EXPECT_EQ(box.ChannelFilter(1), 2);
    page->CloseTab();
}

TEST_F(LH22MonitorPage, NoRecordIsReadOnceTheBoxReportsTheIgnitionOff) {
    Open();
    ASSERT_EQ(page->lblMonitorRPM->text(), "1250");
    // Off, but the watcher asked less than 0.1 s ago and still says it is on:
    // the box itself is asked, and no record is read.
    TickAfter(0.1);
    // The count is taken after the tick above, which still reads a record with the ignition on.
    // Taken earlier, it would include that read and the comparison would fail.
    const int reads = box.CountRequests("lo");
    box.SetIgnition(false);
    TickAfter(0.05);
    EXPECT_EQ(box.CountRequests("lo"), reads);
    EXPECT_TRUE(FuelPageShowsNoData(*page));
    // Just the display is cleared. The list stays configured, so losing the ignition is not the
    // same as ending the monitoring.
    EXPECT_TRUE(page->MonitoringConfigured());
    page->CloseTab();
}

class EZFMonitorPage : public MonitorPageTest<frmTabMonitorIgn, &frmTabMonitorIgn::tmrMonitorEZK_Timer> {
protected:
    // The base fixture is constructed first, so the simulated box already exists when the engine's
    // values are written to it.
    EZFMonitorPage() {
        Module1_IgnitionEPROM = EZF();
        Monitor_EZFEngine(box);
        page = std::make_unique<frmTabMonitorIgn>();
    }
};

TEST_F(EZFMonitorPage, ShowsTheBoxsMeasuresAndClearsWhatOnlyAnEZKGives) {
    Open();
    // One entry fewer than the record has fields, because period and delay are fetched together:
    // eight entries and four aux words.
    EXPECT_EQ(box.LiveSizes().size(), 12);
    EXPECT_EQ(page->lblMonitorEZKRPM->text(), "1000");
    EXPECT_EQ(page->lblMonitorEZKIgnAdv->text(), "52.4" + kDeg);
    EXPECT_EQ(page->lblMonitorEZKLoad->text(), "10.3 inHg");
    EXPECT_EQ(page->lblMonitorEZKCoolantC->text(), "41" + kC);
    EXPECT_EQ(page->lblMonitorEZFAirTempF->text(), "57" + kF);
    EXPECT_TRUE(page->lblMonitorEZKThrottlePos[THROTTLE_CRUISE]->Highlighted());
    EXPECT_EQ(page->lblMonitorEZKKnockCount->text(), "-");  // although the opening set it to "0"
    EXPECT_EQ(page->lblMonitorEZKBatt->text(), "- V");
    // Off and not Green: this layout carries no fault flags, so the lamps must not suggest that
    // the faults were checked and found absent.
    for (const MonitorFaultLamp* lamp : page->shpEZKFault) EXPECT_EQ(lamp->Lamp(), FaultLamp::Off);
    EXPECT_EQ(page->lblMonitorEZKRevWarning->text(), QString());
    EXPECT_EQ(box.ChannelFilter(6), 1);  // the EZF presets went with the list
    // Off with the watcher still saying on: no record read.
    TickAfter(0.1);
    const int reads = box.CountRequests("lo");
    box.SetIgnition(false);
    // 0.05 s is shorter than the 0.1 s after which the watcher asks again, so its answer is still
    // "on". Only a direct question to the box at this tick can prevent the read.
    TickAfter(0.05);
    EXPECT_EQ(box.CountRequests("lo"), reads);
    EXPECT_TRUE(IgnPageShowsNoData(*page));
    page->CloseTab();
}

}  // namespace
