// The "Fuel system monitor" page as the tab host and the user work it: opened
// through OpenTab, ticking on the simulated box, its buttons clicked.

#include "monitor/frm_tab_monitor_fuel.h"
#include "monitor/monitor_widgets.h"
#include "monitor_fixture.h"
#include "page_layout_checks.h"
#include "shared/throttle_state.h"
#include "support/live_page_cases.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

const QString kNoC = QStringLiteral("- \u00BAC");
const QString kNoF = QStringLiteral("- \u00BAF");

// The value labels with their texts without data; bars and highlights apart.
std::vector<std::pair<QLabel*, QString>> NoDataTexts(const frmTabMonitorFuel& p) {
    return {{p.lblMonitorRPM, "-"},         {p.lblMonitorMAF, "-"},          {p.lblMonitorMAFpercent, "-"},
            {p.lblMonitorMAFVoltage, "- V"}, {p.lblMonitorCoolant[0], kNoC},  {p.lblMonitorCoolant[1], kNoF},
            {p.lblMonitorInjInterval, "-"}, {p.lblMonitorInjPW, "- ms"},     {p.lblMonitorInjDC, "-"},
            {p.lblMonitorBatt, "- V"},      {p.lblMonitorAFR, "-"},          {p.lblMonitorEqR, "-"},
            {p.lblMonitorCOpot, "- ms"},    {p.lblMonitorCOpotPercent, "-"}, {p.lblMonitorO2, "-"},
            {p.lblO2Sensor, "-"},           {p.lblMonitorIdleStabilizer, "-"}, {p.lblMonitorO2Adapt[0], "-"},
            {p.lblMonitorO2Adapt[1], "-"}};
}

bool PageShowsNoData(const frmTabMonitorFuel& p) {
    for (const auto& [label, text] : NoDataTexts(p)) {
        if (label->text() != text) return false;
    }
    bool highlighted = p.lblMonitorFlappyOpen->Highlighted() || p.lblMonitorFlappyClosed->Highlighted();
    for (const MonitorIndicator* i : p.lblMonitorThrottlePos) highlighted = highlighted || i->Highlighted();
    return !highlighted && p.sldMonitorRPM->value() == 0 && p.sldMonitorAFR->value() == 1470;
}

QStringList PageTexts(const frmTabMonitorFuel& p) {
    QStringList texts;
    for (const auto& [label, text] : NoDataTexts(p)) texts << label->text();
    return texts;
}

// The page for the live-page cases: the base image of a standard MAF, an
// engine whose every value is known.
struct FuelMonitorLivePage : MonitorLivePage<frmTabMonitorFuel> {
    static constexpr bool kSendsFilters = true;
    // The O2 adaptation reset is offered only while live data is shown.
    static constexpr bool kControlsNeedRecord = true;

    explicit FuelMonitorLivePage(SimulatedBoxServices& services) {
        Module1_FuelEPROM = TestImage_Base("QVL_D");
        Monitor_FuelEngine(services.box, *Module1_FuelEPROM);
        page = std::make_unique<frmTabMonitorFuel>();
    }
    void Tick() { page->tmrMonitor_Timer(); }
    QTimer* Timer() { return page->tmrMonitor; }
    QList<QWidget*> GatedControls() { return {page->cmdO2AdaptReset}; }
    QStringList LiveTexts() { return PageTexts(*page); }
    bool ShowsNoData() { return PageShowsNoData(*page); }
};

class FuelMonitorPageTest : public MonitorPageTest<frmTabMonitorFuel, &frmTabMonitorFuel::tmrMonitor_Timer> {
protected:
    FuelMonitorPageTest() {
        Module1_FuelEPROM = Base("QVL_D");
        Monitor_FuelEngine(box, *Module1_FuelEPROM);
        page = std::make_unique<frmTabMonitorFuel>();
    }

    void IgnitionOffThenOn() {
        box.SetIgnition(false);
        TickAfter(0.2);
        box.SetIgnition(true);
        TickAfter(0.2);
        TickAfter(0.6);
    }
    static bool Shown(const QWidget* w) { return !w->isHidden(); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(FuelMonitor, LivePage, FuelMonitorLivePage);

TEST_F(FuelMonitorPageTest, OpenedWithTheEngineRunningShowsEveryValueInTheFirstTick) {
    Open();
    EXPECT_EQ(box.CountRequests("lc"), 1);
    EXPECT_EQ(box.CountRequests("lo"), 1);
    EXPECT_EQ(page->lblMonitorRPM->text(), "2000");
    EXPECT_EQ(page->sldMonitorRPM->value(), 2000);
    EXPECT_EQ(page->lblMonitorMAF->text(), "1000");
    EXPECT_EQ(page->lblMonitorMAFpercent->text(), "72 %");
    EXPECT_EQ(page->lblMonitorMAFVoltage->text(), "3.87 V");
    EXPECT_EQ(page->lblMonitorCoolant[0]->text(), QStringLiteral("-21 \u00BAC"));
    EXPECT_EQ(page->lblMonitorCoolant[1]->text(), QStringLiteral("-6 \u00BAF"));
    EXPECT_EQ(page->lblMonitorInjPW->text(), "1.60 ms");
    EXPECT_EQ(page->lblMonitorInjDC->text(), "5 %");
    EXPECT_EQ(page->lblMonitorInjInterval->text(), "Enhanced duty cycle");
    EXPECT_EQ(page->lblMonitorBatt->text(), "12.7 V");
    EXPECT_EQ(page->lblMonitorAFR->text(), "14.70");
    EXPECT_EQ(page->lblMonitorEqR->text(), "1.00");
    EXPECT_EQ(page->sldMonitorAFR->value(), 1470);
    EXPECT_TRUE(page->lblMonitorThrottlePos[THROTTLE_IDLE]->Highlighted());
    EXPECT_FALSE(page->lblMonitorThrottlePos[THROTTLE_CRUISE]->Highlighted());
    EXPECT_TRUE(page->lblMonitorFlappyOpen->Highlighted());
    EXPECT_FALSE(page->lblMonitorFlappyClosed->Highlighted());
    EXPECT_EQ(page->lblMonitorO2->text(), "+0.8 %");
    EXPECT_EQ(page->lblO2Sensor->text(), "RICH");
    EXPECT_EQ(page->lblMonitorIdleStabilizer->text(), "26.7 %");
    EXPECT_EQ(page->lblMonitorO2Adapt[1]->text(), "+6.3 %");
    EXPECT_TRUE(page->cmdO2AdaptReset->isEnabled());
    // The timer runs at the pace of the tick.
    EXPECT_TRUE(page->tmrMonitor->isActive());
    EXPECT_LE(page->tmrMonitor->interval(), 100);
    page->CloseTab();
    EXPECT_FALSE(page->tmrMonitor->isActive());
}

TEST_F(FuelMonitorPageTest, OpenedWithTheIgnitionOff) {
    box.SetIgnition(false);
    services.clock.Advance(1.0);
    box.ClearJournal();
    Open();
    // The reset button is disabled at once, every value shows "-", and the
    // box is asked for no record.
    EXPECT_FALSE(page->cmdO2AdaptReset->isEnabled());
    EXPECT_TRUE(PageShowsNoData(*page));
    EXPECT_EQ(box.CountRequests("l"), 0);
    // On, but not yet for half a second: still "-".
    box.SetIgnition(true);
    TickAfter(0.2);
    EXPECT_TRUE(PageShowsNoData(*page));
    EXPECT_EQ(box.CountRequests("l"), 0);
    // The first tick with the ignition settled sends the list and shows the values at once.
    TickAfter(0.6);
    EXPECT_EQ(box.CountRequests("lc"), 1);
    EXPECT_EQ(page->lblMonitorRPM->text(), "2000");
    EXPECT_TRUE(page->cmdO2AdaptReset->isEnabled());
    // Off while monitoring: "-" at the next tick; on again: the list once more.
    IgnitionOffThenOn();
    EXPECT_EQ(box.CountRequests("lc"), 2);
    EXPECT_EQ(page->lblMonitorRPM->text(), "2000");
    page->CloseTab();
}

TEST_F(FuelMonitorPageTest, ARefusedListIsSentAgainAtTheNextTick) {
    box.InjectFault("lc", BoxFault::WrongStatus);
    Open();
    EXPECT_FALSE(page->MonitoringConfigured());
    EXPECT_TRUE(PageShowsNoData(*page));
    EXPECT_FALSE(page->cmdO2AdaptReset->isEnabled());
    EXPECT_EQ(box.CountRequests("lo"), 0);
    TickAfter(0.1);
    EXPECT_TRUE(page->MonitoringConfigured());
    EXPECT_EQ(box.CountRequests("lc"), 2);
    EXPECT_EQ(page->lblMonitorRPM->text(), "2000");
    EXPECT_TRUE(page->cmdO2AdaptReset->isEnabled());
    page->CloseTab();
}

TEST_F(FuelMonitorPageTest, FramesByMafTypeAndTheHiddenReferenceVoltage) {
    struct Case {
        const char* image;
        const char* caption;
        bool baro, airTemp;
    };
    const Case cases[] = {{"QVL_D", "MAF signal", false, false},
                          {"QVL_D-MAP", "MAP signal", false, true},
                          {"QVL_D-TPS-GT", "TPS signal", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        Module1_FuelEPROM = Base(c.image);
        Monitor_FuelEngine(box, *Module1_FuelEPROM);
        Open();
        EXPECT_EQ(page->fraMAFSignal->title(), QLatin1String(c.caption));
        EXPECT_EQ(Shown(page->fraBaro), c.baro);
        EXPECT_EQ(Shown(page->fraAirTemp), c.airTemp);
        // Hidden for every image, yet written by every valid tick of a "MAP" or "TPS" image.
        EXPECT_FALSE(Shown(page->lblMuxVref));
        const bool mux = c.airTemp;
        EXPECT_EQ(page->lblMuxVref->text(), mux ? QStringLiteral("Vref=2.50 V, MAF=1000") : QStringLiteral("-"));
        if (mux) {
            EXPECT_EQ(page->lblMuxAirTempC->text(), QStringLiteral("20 \u00BAC"));
            EXPECT_TRUE(page->lblMuxBaro->text().endsWith(QStringLiteral(" kPa")));
        }
        EXPECT_EQ(page->lblMonitorInjPW->text(), "1.60 ms");
        page->CloseTab();
    }
}

TEST_F(FuelMonitorPageTest, FullLoadShowsTheSignalInRed) {
    Open();
    const QColor plain = page->lblMonitorMAF->palette().color(QPalette::WindowText);
    Ram(1, *Module1_FuelEPROM, 2, Live(*Module1_FuelEPROM, 1320, 2));
    TickAfter(0.1);
    EXPECT_EQ(page->lblMonitorMAF->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(page->lblMonitorMAFpercent->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(page->lblMonitorMAFVoltage->palette().color(QPalette::WindowText), plain);
    // Back below full load, and without data: the button-text colour.
    Ram(1, *Module1_FuelEPROM, 2, Live(*Module1_FuelEPROM, 1000, 2));
    TickAfter(0.1);
    EXPECT_EQ(page->lblMonitorMAF->palette().color(QPalette::WindowText), page->palette().color(QPalette::ButtonText));
    page->CloseTab();
}

TEST_F(FuelMonitorPageTest, TheResetButtonResetsTheAdaptationOfTheRunningEcu) {
    Open();
    ASSERT_TRUE(page->cmdO2AdaptReset->isEnabled());
    QTest::mouseClick(page->cmdO2AdaptReset, Qt::LeftButton);
    EXPECT_EQ(box.O2AdaptationResets(), 1);
    EXPECT_EQ(services.progress.BusyChanges(), 2);
    EXPECT_FALSE(services.progress.Busy());
    // Without data the reset is not offered. One read left unanswered keeps
    // what the page shows; the box that leaves the next one unanswered too
    // gives no data.
    box.InjectFault("lo", BoxFault::NoReply, 2);
    TickAfter(0.1);
    EXPECT_TRUE(page->cmdO2AdaptReset->isEnabled());
    TickAfter(0.1 + COMMS_LATE_REPLY_SECONDS);
    EXPECT_FALSE(page->cmdO2AdaptReset->isEnabled());
    QTest::mouseClick(page->cmdO2AdaptReset, Qt::LeftButton);
    EXPECT_EQ(box.O2AdaptationResets(), 1);
    page->CloseTab();

    // An LH 2.2 image: no reset, whatever is shown.
    auto lh22 = std::make_shared<EPROM>();
    EPROMTestAccess::SetVariant(*lh22, IMAGEVARIANT_LH22_EURO);
    Module1_FuelEPROM = lh22;
    Open();
    EXPECT_FALSE(page->cmdO2AdaptReset->isEnabled());
    QTest::mouseClick(page->cmdO2AdaptReset, Qt::LeftButton);
    EXPECT_EQ(box.O2AdaptationResets(), 1);
    page->CloseTab();
}

TEST_F(FuelMonitorPageTest, TheO2AdaptationLabelsFollowTheImage) {
    const int32_t at = Module1_FuelEPROM->GetEPROMAddress(28);
    ASSERT_TRUE(Module1_FuelEPROM->WriteByte(at, 0x80));
    Open();
    EXPECT_FALSE(page->lblMonitorO2Adapt[0]->isEnabled());
    EXPECT_FALSE(page->lblMonitorO2Adapt[1]->isEnabled());
    page->CloseTab();
    ASSERT_TRUE(Module1_FuelEPROM->WriteByte(at, 0x00));
    Open();
    EXPECT_TRUE(page->lblMonitorO2Adapt[0]->isEnabled());
    page->CloseTab();
}

TEST_F(FuelMonitorPageTest, AuxInputsAndTheirConfigurationButton) {
    RecordingShellHost host;
    AuxInputs_SetEnabled(3, true);
    AuxInputs_SetName(3, QStringLiteral("Boost"));
    AuxInputs_InsertLawRow(3, 0, 0);
    AuxInputs_InsertLawRow(3, 5, 2);
    AuxInputs_SetDecimals(3, 2);
    AuxInputs_SetUnit(3, QStringLiteral("bar"));
    box.SetAnalog(4, 32768);
    Open();
    EXPECT_EQ(page->frmAux[2]->title(), QStringLiteral("Boost (aux 3)"));
    EXPECT_TRUE(page->frmAux[2]->isEnabled());
    EXPECT_EQ(page->lblAux[2]->text(), QStringLiteral("1.00 bar"));
    // A disabled input: frame and label disabled, the label keeps "-".
    EXPECT_EQ(page->frmAux[1]->title(), QStringLiteral("(aux 2)"));
    EXPECT_FALSE(page->frmAux[1]->isEnabled());
    EXPECT_FALSE(page->lblAux[1]->isEnabled());
    EXPECT_EQ(page->lblAux[1]->text(), "-");

    // The button opens the dialog; the host then shows the page again, and the
    // next tick sends the list with the new settings.
    host.onAuxInputsDialog = [this] {
        AuxInputs_SetEnabled(1, true);
        page->CloseTab();
        Open();
    };
    const int lists = box.CountRequests("lc");
    QTest::mouseClick(page->cmdConfigAuxInputs, Qt::LeftButton);
    EXPECT_EQ(host.auxInputsDialogs, 1);
    EXPECT_EQ(box.CountRequests("lc"), lists + 1);
    EXPECT_TRUE(page->frmAux[0]->isEnabled());
    EXPECT_EQ(page->frmAux[0]->title(), QStringLiteral("(aux 1)"));
    page->CloseTab();
}

// Inputs set up elsewhere (the other monitor's dialog) while this page was
// closed show at its next opening, also when no list can be sent then.
TEST_F(FuelMonitorPageTest, TheAuxCaptionsAreTakenAtEveryOpeningWhateverTheIgnition) {
    Open();
    EXPECT_EQ(page->frmAux[2]->title(), QStringLiteral("(aux 3)"));
    page->CloseTab();
    AuxInputs_SetEnabled(3, true);
    AuxInputs_SetName(3, QStringLiteral("Boost"));
    AuxInputs_SetEnabled(1, false);
    box.SetIgnition(false);
    services.clock.Advance(1.0);
    Open();
    EXPECT_EQ(page->frmAux[2]->title(), QStringLiteral("Boost (aux 3)"));
    EXPECT_TRUE(page->frmAux[2]->isEnabled());
    EXPECT_TRUE(page->lblAux[2]->isEnabled());
    EXPECT_EQ(page->lblAux[2]->text(), "-");
    EXPECT_FALSE(page->frmAux[0]->isEnabled());
    page->CloseTab();
}

TEST_F(FuelMonitorPageTest, ANewValueRepaintsItsLabelAndLaysNothingOut) {
    Open();
    page->resize(1000, 640);
    page->picTab->resize(1000, 640);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // Count the layout requests of the page and the paints of the speed label.
    struct Counter : QObject {
        int layouts = 0, paints = 0;
        QObject* label = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::LayoutRequest) ++layouts;
            if (o == label && e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    counter.label = page->lblMonitorRPM;
    page->picTab->installEventFilter(&counter);
    // The frames' own page inside the scroll area.
    QWidget* frames = page->picTab->findChild<QWidget*>(QStringLiteral("picMonitor"));
    ASSERT_NE(frames, nullptr);
    frames->installEventFilter(&counter);
    for (QGroupBox* f : page->picTab->findChildren<QGroupBox*>()) f->installEventFilter(&counter);
    page->lblMonitorRPM->installEventFilter(&counter);

    // What showing the page left pending (layouts post their follow-ups).
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    counter.layouts = counter.paints = 0;
    // The same record again: nothing to draw.
    TickAfter(0.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(counter.layouts, 0);
    // Other values, some of them longer: the labels repaint, the layout stays.
    Ram(1, *Module1_FuelEPROM, 1, Live(*Module1_FuelEPROM, 1500, 3));  // 10000 rpm
    box.SetAnalog(0, 0);                                             // no ratio
    TickAfter(0.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->lblMonitorRPM->text(), "10000");
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(counter.layouts, 0);
    page->hide();
    page->CloseTab();
}

// Every main window from the smallest up, every aux input on, with short
// and with long names.
TEST_F(FuelMonitorPageTest, EveryTextIsWholeAtEveryWindowSize) {
    PageLayout_ExpectReadableWithAnyAuxNames(page.get(), page->picTab, page->frmAux, [this] { Open(); },
                                             [this] { page->CloseTab(); });
}
