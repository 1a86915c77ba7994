// The "Ignition system monitor" page as the tab host and the user work it:
// opened through OpenTab, ticking on the simulated box, the knock count with
// its sound, the fault lamps, its buttons clicked.

#include "monitor/frm_tab_monitor_ign.h"
#include "monitor/monitor_widgets.h"
#include "monitor_fixture.h"
#include "page_layout_checks.h"
#include "shared/throttle_state.h"
#include "support/live_page_cases.h"
#include "support/short_ignition_off.h"

#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

std::vector<std::pair<QLabel*, QString>> NoDataTexts(const frmTabMonitorIgn& p) {
    std::vector<std::pair<QLabel*, QString>> texts{
        {p.lblMonitorEZKRPM, "-"},    {p.lblMonitorEZKIgnAdv, "-"},
        {p.lblMonitorEZKLoad, "-"},   {p.lblMonitorEZKCoolantC, QStringLiteral("- \u00BAC")},
        {p.lblMonitorEZKCoolantF, QStringLiteral("- \u00BAF")},
        {p.lblMonitorEZKAFR, "-"},    {p.lblMonitorEZKEqR, "-"},
        {p.lblMonitorEZKBatt, "- V"}};
    for (QLabel* l : p.lblMonitorEZKKnockRetard) texts.emplace_back(l, "-");
    return texts;
}

bool AnyHighlighted(const frmTabMonitorIgn& p) {
    bool any = false;
    for (const MonitorIndicator* i : p.lblMonitorEZKCoding) any = any || i->Highlighted();
    for (const MonitorIndicator* i : p.lblMonitorEZKThrottlePos) any = any || i->Highlighted();
    for (const MonitorIndicator* i : p.lblMonitorEZKTransmissionType) any = any || i->Highlighted();
    for (const MonitorIndicator* i : p.lblMonitorEZKGearSelector) any = any || i->Highlighted();
    return any;
}

bool PageShowsNoData(const frmTabMonitorIgn& p) {
    for (const auto& [label, text] : NoDataTexts(p)) {
        if (label->text() != text) return false;
    }
    for (const MonitorFaultLamp* lamp : p.shpEZKFault) {
        if (lamp->Lamp() != FaultLamp::Off) return false;
    }
    return !AnyHighlighted(p) && p.sldMonitorEZKRPM->value() == 0;
}

QStringList PageTexts(const frmTabMonitorIgn& p) {
    QStringList texts;
    for (const auto& [label, text] : NoDataTexts(p)) texts << label->text();
    return texts << p.lblMonitorEZKKnockCount->text();
}

struct IgnMonitorLivePage : MonitorLivePage<frmTabMonitorIgn> {
    static constexpr bool kSendsFilters = true;
    explicit IgnMonitorLivePage(SimulatedBoxServices& services) {
        Module1_IgnitionEPROM = TestImage_Base("EZK_D-S4");
        Monitor_IgnEngine(services.box, *Module1_IgnitionEPROM);
        page = std::make_unique<frmTabMonitorIgn>();
    }
    void Tick() { page->tmrMonitorEZK_Timer(); }
    QTimer* Timer() { return page->tmrMonitorEZK; }
    // The page gates none of its controls.
    QList<QWidget*> GatedControls() { return {}; }
    QStringList LiveTexts() { return PageTexts(*page); }
    bool ShowsNoData() { return PageShowsNoData(*page); }
};

class IgnMonitorPageTest : public MonitorPageTest<frmTabMonitorIgn, &frmTabMonitorIgn::tmrMonitorEZK_Timer> {
protected:
    IgnMonitorPageTest() {
        Module1_IgnitionEPROM = Base("EZK_D-S4");
        Monitor_IgnEngine(box, *Module1_IgnitionEPROM);
        page = std::make_unique<frmTabMonitorIgn>();
    }

    // The ECU's knock counter, read by the next tick.
    void Knocks(int32_t counter) {
        RamByte(2, *Module1_IgnitionEPROM, 7, counter);
        TickAfter(0.1);
    }
    QString Count() const { return page->lblMonitorEZKKnockCount->text(); }
    QColor CountColour() const { return page->lblMonitorEZKKnockCount->palette().color(QPalette::WindowText); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(IgnMonitor, LivePage, IgnMonitorLivePage);

TEST_F(IgnMonitorPageTest, OpenedWithTheIgnitionOff) {
    box.SetIgnition(false);
    services.clock.Advance(1.0);
    Open();
    EXPECT_TRUE(PageShowsNoData(*page));
    for (const MonitorFaultLamp* lamp : page->shpEZKFault) EXPECT_EQ(lamp->FillColour(), page->palette().color(QPalette::Button));
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(page->lblMonitorEZKRevWarning->text(), QString());
    EXPECT_EQ(box.CountRequests("l"), 0);
    // Nothing on this page waits for the ignition.
    EXPECT_TRUE(page->cmdMonitorEZKKnockCountReset->isEnabled());
    EXPECT_TRUE(page->cmdConfigAuxInputs->isEnabled());
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, TheAuxCaptionsAreTakenAtEveryOpeningWhateverTheIgnition) {
    box.SetIgnition(false);
    services.clock.Advance(1.0);
    Open();
    page->CloseTab();
    AuxInputs_SetEnabled(4, true);
    AuxInputs_SetName(4, QStringLiteral("Oil"));
    Open();
    EXPECT_EQ(page->frmAuxEZK[3]->title(), QStringLiteral("Oil (aux 4)"));
    EXPECT_TRUE(page->frmAuxEZK[3]->isEnabled());
    EXPECT_EQ(box.CountRequests("l"), 0);
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, EveryValueOfTheRunningEngine) {
    Open();
    EXPECT_EQ(page->lblMonitorEZKRPM->text(), "2667");
    EXPECT_EQ(page->sldMonitorEZKRPM->value(), 2667);
    EXPECT_EQ(page->lblMonitorEZKIgnAdv->text(), QStringLiteral("21.1 \u00BA"));
    EXPECT_EQ(page->lblMonitorEZKLoad->text(), "50 %");
    EXPECT_TRUE(page->lblMonitorEZKCoding[1]->Highlighted());
    EXPECT_FALSE(page->lblMonitorEZKCoding[0]->Highlighted());
    EXPECT_TRUE(page->lblMonitorEZKThrottlePos[THROTTLE_CRUISE]->Highlighted());
    EXPECT_EQ(page->lblMonitorEZKCoolantC->text(), QStringLiteral("80 \u00BAC"));
    EXPECT_EQ(page->lblMonitorEZKCoolantF->text(), QStringLiteral("176 \u00BAF"));
    EXPECT_EQ(page->lblMonitorEZKAFR->text(), "14.70");
    EXPECT_EQ(page->lblMonitorEZKEqR->text(), "1.00");
    EXPECT_TRUE(page->lblMonitorEZKTransmissionType[0]->Highlighted());
    EXPECT_TRUE(page->lblMonitorEZKGearSelector[1]->Highlighted());
    EXPECT_EQ(page->lblMonitorEZKBatt->text(), "12.8 V");
    EXPECT_EQ(page->lblMonitorEZKKnockRetard[0]->text(), QStringLiteral("21.0 \u00BA"));
    EXPECT_EQ(page->lblMonitorEZKKnockRetard[7]->text(), QStringLiteral("24.0 \u00BA"));
    EXPECT_EQ(page->lblMonitorEZFAirTempC->text(), "-");
    for (const MonitorFaultLamp* lamp : page->shpEZKFault) EXPECT_EQ(lamp->FillColour(), kGreen);
    EXPECT_EQ(Count(), "0");
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, FaultLampsRedGreenAndOff) {
    Open();
    Bit(2, *Module1_IgnitionEPROM, 7, true);  // lamp 4: Hall sensor signal absent
    TickAfter(0.1);
    EXPECT_EQ(page->shpEZKFault[4]->FillColour(), kRed);
    EXPECT_EQ(page->shpEZKFault[3]->FillColour(), kGreen);
    EXPECT_EQ(page->lblFaultEZKDescription[4]->text(), QStringLiteral("Hall sensor signal absent"));
    // One record left unanswered keeps what the page shows; the box that
    // leaves the next one unanswered too gives no data: every lamp off.
    box.InjectFault("lo", BoxFault::NoReply, 2);
    TickAfter(0.1);
    EXPECT_EQ(page->shpEZKFault[4]->FillColour(), kRed);
    TickAfter(0.1 + COMMS_LATE_REPLY_SECONDS);
    for (const MonitorFaultLamp* lamp : page->shpEZKFault) EXPECT_EQ(lamp->Lamp(), FaultLamp::Off);
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, KnockSequences) {
    Open();
    ASSERT_EQ(Count(), "0");
    // The counter stood at 42 when the list was sent: those knocks are not counted.
    Knocks(250);
    EXPECT_EQ(Count(), "208");
    page->cmdMonitorEZKKnockCountReset->click();
    EXPECT_EQ(Count(), "0");
    const int sounds = services.sound.Plays();
    // From 250 across the counter's wrap to 3: nine knocks, in red, with the sound.
    Knocks(3);
    EXPECT_EQ(Count(), "9");
    EXPECT_EQ(CountColour(), kRed);
    EXPECT_EQ(services.sound.Plays(), sounds + 1);
    // One step back is no knock; ten quiet ticks turn the count black again.
    Knocks(2);
    EXPECT_EQ(Count(), "9");
    for (int i = 0; i < 8; ++i) Knocks(2);
    EXPECT_EQ(CountColour(), kRed);
    Knocks(2);
    EXPECT_EQ(CountColour(), QColor(0, 0, 0));
    EXPECT_EQ(services.sound.Plays(), sounds + 1);
    // Without data the count stays as it is.
    box.InjectFault("lo", BoxFault::NoReply);
    TickAfter(0.1);
    EXPECT_EQ(Count(), "9");
    // The reset button as the user clicks it.
    QTest::mouseClick(page->cmdMonitorEZKKnockCountReset, Qt::LeftButton);
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(CountColour(), QColor(0, 0, 0));
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, TheCountStopsAt9999) {
    Open();
    int32_t counter = 42;
    for (int i = 0; i < 55; ++i) {
        counter = (counter + 200) % 256;
        Knocks(counter);
    }
    EXPECT_EQ(Count(), "9999");
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, TheCountStartsFromTheFirstRecordAfterTheListIsSent) {
    // However the counter stood before the list went out, and even when the
    // box answers no single variable read, the first record is the base.
    box.InjectFault(QByteArray(1, char(0x84)), BoxFault::NoReply, -1);
    RamByte(2, *Module1_IgnitionEPROM, 7, 200);
    Open();
    EXPECT_EQ(Count(), "0");
    Knocks(203);
    EXPECT_EQ(Count(), "3");
    // Knocks while the ignition was off are not counted either, nor is the
    // record that comes first after it is back on.
    box.SetIgnition(false);
    TickAfter(0.2);
    RamByte(2, *Module1_IgnitionEPROM, 7, 230);
    box.SetIgnition(true);
    TickAfter(0.2);
    TickAfter(0.6);
    EXPECT_EQ(Count(), "3");
    Knocks(231);
    EXPECT_EQ(Count(), "4");
    // Reopening the page while the engine runs starts the count at 0.
    page->CloseTab();
    Open();
    EXPECT_EQ(Count(), "0");
    Knocks(235);
    EXPECT_EQ(Count(), "4");
    page->CloseTab();
}

// The ignition off too briefly for the page's watcher to see, at every phase
// between two of its questions, and once for long enough: the count keeps
// the knocks it had and never takes the EZK's restart for knocks.
TEST_F(IgnMonitorPageTest, AnEcuRestartIsNeverCountedAsKnocks) {
    ShortOff_ExpectNoKnocksFromARestart(services, *page->tmrMonitorEZK, *page->lblMonitorEZKKnockCount,
                                        EcuRam_Address(2, *Module1_IgnitionEPROM, 7), true, [this] { Open(); },
                                        [this] { page->CloseTab(); });
}

TEST_F(IgnMonitorPageTest, AnOlderRevisionWarnsAndShowsNoRetard) {
    ASSERT_TRUE(Module1_IgnitionEPROM->WriteByte(0x3FE5, 1));
    Open();
    EXPECT_EQ(box.LiveSizes().size(), 25);
    EXPECT_EQ(static_cast<uint8_t>(box.LiveAddresses().at(13)), 0x7F);
    EXPECT_TRUE(page->lblMonitorEZKRevWarning->text().startsWith(
        QStringLiteral("Knock retard display is supported on revision 2 and newer EPROMs.")));
    for (QLabel* l : page->lblMonitorEZKKnockRetard) EXPECT_EQ(l->text(), "-");
    EXPECT_EQ(page->lblMonitorEZKRPM->text(), "2667");
    EXPECT_EQ(page->lblMonitorEZKBatt->text(), "12.8 V");
    // Cleared at the next opening, written again when the list is sent.
    page->CloseTab();
    box.SetIgnition(false);
    services.clock.Advance(1.0);
    Open();
    EXPECT_EQ(page->lblMonitorEZKRevWarning->text(), QString());
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, AnEzfImageShowsNoKnockCount) {
    auto ezf = std::make_shared<EPROM>();
    EPROMTestAccess::SetVariant(*ezf, IMAGEVARIANT_EZF);
    Module1_IgnitionEPROM = ezf;
    Open();
    EXPECT_EQ(box.LiveSizes().size(), 12);
    EXPECT_EQ(Count(), "-");
    EXPECT_EQ(page->lblMonitorEZKRevWarning->text(), QString());
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, AnImageOfNoIgnitionEcuSendsNoList) {
    Module1_IgnitionEPROM = std::make_shared<EPROM>();
    Open();
    TickAfter(0.1);
    EXPECT_EQ(box.CountRequests("lc"), 0);
    EXPECT_FALSE(page->MonitoringConfigured());
    EXPECT_TRUE(PageShowsNoData(*page));
    page->CloseTab();
}

TEST_F(IgnMonitorPageTest, TheAuxButtonOpensTheDialogAndTheReopenedPageResetsTheCount) {
    RecordingShellHost host;
    Open();
    Knocks(45);
    ASSERT_EQ(Count(), "3");
    host.onAuxInputsDialog = [this] {
        AuxInputs_SetEnabled(4, true);
        AuxInputs_SetName(4, QStringLiteral("EGT"));
        page->CloseTab();
        Open();
    };
    QTest::mouseClick(page->cmdConfigAuxInputs, Qt::LeftButton);
    EXPECT_EQ(host.auxInputsDialogs, 1);
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(page->frmAuxEZK[3]->title(), QStringLiteral("EGT (aux 4)"));
    EXPECT_TRUE(page->lblAuxEZK[3]->isEnabled());
    EXPECT_FALSE(page->frmAuxEZK[0]->isEnabled());
    page->CloseTab();
}

// Every main window from the smallest up, every aux input on, with short
// and with long names.
TEST_F(IgnMonitorPageTest, EveryTextIsWholeAtEveryWindowSize) {
    PageLayout_ExpectReadableWithAnyAuxNames(page.get(), page->picTab, page->frmAuxEZK, [this] { Open(); },
                                             [this] { page->CloseTab(); });
}
