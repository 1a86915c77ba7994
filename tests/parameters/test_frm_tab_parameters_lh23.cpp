// The "Fuel parameters" page as its user works it: opened on all sorts of
// images without writing, gated by the ignition, and every edit made with the
// mouse and the keyboard reaching the image and the running PEM.

#include "parameters/frm_tab_parameters_lh23.h"
#include "parameters_tab_fixture.h"
#include "shared/services.h"
#include "support/layout_checks.h"
#include "support/live_page_cases.h"
#include "support/round_trip_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <vector>

namespace {

// The 80 controls the ignition gates, in the page's order.
QStringList GatedNames() {
    QStringList names = {"txtRevLimiter", "udRevLimiter", "txtRevLimiterCancel", "udRevLimiterCancel"};
    for (int i = 0; i < 6; ++i) names << QStringLiteral("radioInjectorSize_%1").arg(i);
    names << "txtInjectorSizeCustom"
          << "udInjectorSizeCustom"
          << "txtInjectorOpeningTime"
          << "udInjectorOpeningTime"
          << "txt21PulsingRPM"
          << "ud21PulsingRPM"
          << "txtCrankingPW"
          << "udCrankingPW"
          << "chkEnableDecelCutoff"
          << "radioCOpotEnable_0"
          << "radioCOpotEnable_1"
          << "txtFlappyOpenRPM"
          << "udFlappyOpenRPM"
          << "txtFlappyCloseRPM"
          << "udFlappyCloseRPM"
          << "txtFlappyLoadThreshold"
          << "udFlappyLoadThreshold"
          << "radioCodingPlugO2_0"
          << "radioCodingPlugO2_1"
          << "radioCodingPlugO2_2"
          << "radioO2AdaptEnable_0"
          << "radioO2AdaptEnable_1"
          << "radioO2_0"
          << "radioO2_1"
          << "radioO2_2"
          << "cmdO2AdaptReset_0"
          << "radioIdleSpeed_0"
          << "radioIdleSpeed_1"
          << "chkDefeatISV"
          << "txtFixedISV"
          << "udFixedISV"
          << "cmdChangeIdleController"
          << "txtAccEnrichZeroOffset"
          << "udAccEnrichZeroOffset";
    for (int i = 0; i < 4; ++i)
        names << QStringLiteral("txtAccEnrichScaling_%1").arg(i) << QStringLiteral("udAccEnrichScaling_%1").arg(i);
    names << "txtAccEnrichDecay"
          << "udAccEnrichDecay"
          << "udISVTPSZeroPoint"
          << "txtISVTPSZeroPoint"
          << "udISVTPSRate"
          << "txtISVTPSRate"
          << "txtIDEDuration"
          << "udIDEDuration";
    for (int i = 0; i < 10; ++i)
        names << QStringLiteral("txtIDEAmount_%1").arg(i) << QStringLiteral("udIDEAmount_%1").arg(i);
    return names;
}

class FuelParametersTab : public ParameterPageTest<frmTabParametersLH23> {
protected:
    FuelParametersTab() {
        Use("QVL_D");
        page = std::make_unique<frmTabParametersLH23>();
        page->show();
    }

    // Hidden while the image is not of MAF type "TPS".
    static inline const QStringList kISVTPS = {"udISVTPSZeroPoint", "txtISVTPSZeroPoint", "udISVTPSRate",
                                               "txtISVTPSRate"};
    // The gated controls that are enabled, by name.
    QStringList EnabledGated() const { return Enabled(GatedNames()); }
    static QStringList AllBut(const QStringList& excluded) { return Without(GatedNames(), excluded); }
    static PemWrite W(int32_t address, const char* hex) { return {'L', address, QByteArray::fromHex(hex)}; }
};

// The page under the live-page cases, on the stock image: the gate holds what
// the page leaves usable there (not the custom injector size while a preset
// is chosen, not the hidden TPS frame).
struct FuelParametersSetup {
    static void Images() { Module1_FuelEPROM = TestImage_Base("QVL_D"); }
    static QStringList GatedNames() {
        QStringList names;
        for (const QString& name : ::GatedNames()) {
            if (!name.contains(QLatin1String("InjectorSizeCustom")) && !name.contains(QLatin1String("ISVTPS")))
                names << name;
        }
        return names;
    }
};
using FuelParametersLivePage = ParameterLivePage<frmTabParametersLH23, FuelParametersSetup>;

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(FuelParameters, LivePage, FuelParametersLivePage);

namespace {

// ---------------------------------------------------------------- opening

TEST_F(FuelParametersTab, OpeningWritesNothingWhateverTheImageHolds) {
    const QByteArray base = TestImage_Base("QVL_D")->GetImage();
    // Every stored value outside its spinner's range.
    const ImageBuilder outOfRange = std::move(ImageBuilder()
                                                  .Bytes(0, base)
                                                  .Byte(0x304C, 5)            // cut-off above the highest speed
                                                  .Byte(0x3FF5, 200)          // restore far below
                                                  .Byte(0x307B, 0)            // injector byte 0
                                                  .Word(0x303E, 0)            // cranking 0
                                                  .Word(0x3934 + 12, 0xFFFF)  // opening time beyond 9.99 ms
                                                  .Byte(0x308A, 250)          // 2:1 pulsing
                                                  .Byte(0x398D, 0)            // flappy open byte 0
                                                  .Byte(0x398B, 255)
                                                  .Byte(0x3991, 0)              // threshold 256
                                                  .Byte(0x064D, 200)            // base setting below -64
                                                  .Byte(0x3052, 0)              // sustain 0
                                                  .Bytes(0x3FE9, {0x0F, 0x00})  // fixed valve 100 %
                                                  .Byte(0x241A, 0xF0)           // IDE duration 15
                                                  .Fill(0x2486, 10, 200));      // amounts above 128
    struct Case {
        const char* name;
        std::shared_ptr<EPROM> image;
    };
    const Case cases[] = {
        {"QVL_D", TestImage_Base("QVL_D")},
        {"QVL_D-TPS-GT", TestImage_Base("QVL_D-TPS-GT")},
        {"QVL_D-ISV", TestImage_Base("QVL_D-ISV")},
        {"QVL_D-RANGEMAF", TestImage_Base("QVL_D-RANGEMAF")},
        {"out of range", Built(outOfRange)},
        {"revision 255", Built(ImageBuilder().Bytes(0, base).Byte(0x3FEF, 255))},
        {"revision 3", Built(ImageBuilder().Bytes(0, base).Byte(0x3FEF, 3))},
        {"no enrichment code", Built(ImageBuilder().LH23().Byte(0x3FF6, 0x87).Byte(0x3FEF, 8))},
        {"maker's layout", Built(ImageBuilder().LH23().DebugMark())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.image);
        const QByteArray before = c.image->GetImage();
        const QByteArray pemBefore = box.PEM(1).content;
        box.ClearJournal();
        OpenThroughIgnitionCycle();
        EXPECT_EQ(c.image->GetImage(), before);
        EXPECT_FALSE(c.image->HasBeenModified());
        EXPECT_EQ(PemWrites(), 0);
        EXPECT_EQ(box.PEM(1).content, pemBefore);
        EXPECT_TRUE(services.prompter.Messages().empty());
        page->CloseTab();
    }
}

TEST_F(FuelParametersTab, StoredValuesOutsideTheRangesAreShownClamped) {
    const QByteArray base = TestImage_Base("QVL_D")->GetImage();
    Use(Built(ImageBuilder()
                  .Bytes(0, base)
                  .Byte(0x304C, 25)
                  .Byte(0x3FF5, 20)  // restore above the cut-off speed: shown at the cut-off
                  .Byte(0x307B, 0)
                  .Byte(0x398D, 0)
                  .Byte(0x398B, 255)
                  .Byte(0x3991, 0)
                  .Byte(0x064D, 200)
                  .Byte(0x3052, 0)
                  .Fill(0x2486, 10, 200)));
    OpenPage();
    EXPECT_EQ(page->udRevLimiter->Value(), -25);
    EXPECT_EQ(page->udRevLimiterCancel->Value(), -25);
    EXPECT_EQ(page->lblRevLimiterCancelByte->text(), "25");
    EXPECT_TRUE(page->radioInjectorSize[5]->isChecked());  // byte 0 matches no preset
    EXPECT_EQ(page->udInjectorSizeCustom->Value(), -19);
    EXPECT_EQ(page->txtInjectorSizeCustom->text(), "128.0");
    EXPECT_EQ(page->udFlappyOpenRPM->Value(), -200);
    EXPECT_EQ(page->udFlappyCloseRPM->Value(), -20);  // 255 - 254 + 1 = 2, clamped into -197..-20
    EXPECT_EQ(page->txtFlappyLoadThreshold->text(), "255");
    EXPECT_EQ(page->txtAccEnrichZeroOffset->text(), "-64");
    EXPECT_EQ(page->txtAccEnrichDecay->text(), "1");
    EXPECT_EQ(page->txtIDEAmount[0]->text(), "0.0");
}

TEST_F(FuelParametersTab, OpeningShowsTheImagesValues) {
    OpenPage();
    EXPECT_EQ(page->txtRevLimiter->text(), LH23FuelParameters::CutOffText(-40));
    EXPECT_EQ(page->lblRevLimiterByte->text(), "40");
    EXPECT_TRUE(page->lblRevLimiterByte->isHidden());
    EXPECT_EQ(page->udRevLimiterCancel->Max(), -40);
    EXPECT_TRUE(page->radioInjectorSize[0]->isChecked());
    EXPECT_EQ(page->radioInjectorSize[1]->property("Tag").toString(), "101");
    EXPECT_EQ(page->txtInjectorSizeCustom->text(), "19.0");
    EXPECT_EQ(page->txtCrankingPW->text(), "4.20");
    EXPECT_EQ(page->lblCrankingPW->text(), "1575");
    EXPECT_EQ(page->txtInjectorOpeningTime->text(), "1.00");
    EXPECT_TRUE(page->chkEnableDecelCutoff->isChecked());
    EXPECT_EQ(page->udFlappyOpenRPM->Value(), -68);
    EXPECT_EQ(page->udFlappyCloseRPM->Value(), -60);
    EXPECT_EQ(page->udFlappyCloseRPM->Min(), -65);
    EXPECT_TRUE(page->radioCodingPlugO2[0]->isChecked());
    EXPECT_TRUE(page->radioCOpotEnable[1]->isChecked());
    EXPECT_TRUE(page->radioO2[0]->isChecked());
    EXPECT_TRUE(page->radioO2AdaptEnable[1]->isChecked());
    EXPECT_TRUE(page->radioIdleSpeed[0]->isChecked());
    EXPECT_FALSE(page->chkDefeatISV->isChecked());
    EXPECT_EQ(page->txtFixedISV->text(), "50.0%");
    EXPECT_EQ(page->lblIdleControllerType->text(), "Idle control algorithm: Bosch stock idle controller");
    EXPECT_EQ(page->cmdChangeIdleController->text(), "Change to Harrowdale idle controller");
    EXPECT_TRUE(page->fraISVTPSCompensation->isHidden());
    EXPECT_EQ(page->txtAccEnrichScaling[0]->text(), "100%");
    EXPECT_EQ(page->txtAccEnrichDecay->text(), "4");
    EXPECT_EQ(page->txtIDEDuration->text(), "3");
    EXPECT_EQ(page->txtIDEAmount[0]->text(), "68.8");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(page->udIDEAmount[static_cast<size_t>(i)]->isHidden(), i >= 3) << i;
    // Captions of the frames, byte for byte.
    EXPECT_EQ(page->fraCodingPlug->title(), "Coding plug (cat vs. non-cat) override on LH");
    EXPECT_EQ(page->fraCOpot->title(), "CO pot in non-cat mode:");
    EXPECT_EQ(page->fraIDE->title(), "Inverse deceleration enrichment (IDE)");
    EXPECT_EQ(page->radioO2[0]->text(),
              "Default (based on coding plug: enable on cars with cat, disable on cars without cat)");
    EXPECT_EQ(page->picTab->property("Tag").toString(), "Parameters");
}

// ---------------------------------------------------------------- the ignition gate

TEST_F(FuelParametersTab, TheIgnitionSequenceDrivesEveryControl) {
    // A preset size is chosen; the image has no share of the idle valve in the TPS signal.
    const QStringList usable = AllBut(QStringList({"txtInjectorSizeCustom", "udInjectorSizeCustom"}) + kISVTPS);
    Ignition(false);
    OpenPage();
    EXPECT_EQ(EnabledGated(), QStringList());
    box.SetIgnition(true);
    services.clock.Advance(0.3);
    Tick();  // the page sees the ignition on
    EXPECT_EQ(EnabledGated(), QStringList());
    services.clock.Advance(0.4);
    Tick();  // on for less than half a second since
    EXPECT_EQ(EnabledGated(), QStringList());
    services.clock.Advance(0.2);
    Tick();
    EXPECT_EQ(EnabledGated(), usable);
    box.SetIgnition(false);
    services.clock.Advance(0.2);
    Tick();
    EXPECT_EQ(EnabledGated(), QStringList());
    // Closing gives back what the gate took; the page's own choices stay.
    page->CloseTab();
    EXPECT_EQ(EnabledGated(), usable);
    // Opened again with the ignition on: editable from the start. "Custom"
    // enables the custom size, which the gate then handles like the rest.
    Ignition(true);
    OpenPage();
    EXPECT_EQ(EnabledGated(), usable);
    Click(page->radioInjectorSize[5]);
    EXPECT_EQ(EnabledGated(), AllBut(kISVTPS));
    Ignition(false);
    Tick();
    EXPECT_EQ(EnabledGated(), QStringList());
    IgnitionOnSettled();
    EXPECT_EQ(EnabledGated(), AllBut(kISVTPS));
    EXPECT_EQ(page->tmrIgnOnOffCheck->interval(), 1000);
    EXPECT_TRUE(page->tmrIgnOnOffCheck->isActive());
    page->CloseTab();
    EXPECT_FALSE(page->tmrIgnOnOffCheck->isActive());
}

TEST_F(FuelParametersTab, OptionsTheImageFixesStayDisabledWhenTheIgnitionComesOn) {
    const QByteArray base = TestImage_Base("QVL_D")->GetImage();
    Use(Built(ImageBuilder().Bytes(0, base).Byte(0x3FEF, 255)));
    Ignition(false);
    OpenPage();
    IgnitionOnSettled();
    EXPECT_EQ(EnabledGated(), AllBut(QStringList({"txtInjectorSizeCustom", "udInjectorSizeCustom", "radioCOpotEnable_0",
                                                  "radioCOpotEnable_1"}) +
                                     kISVTPS));
    EXPECT_TRUE(page->radioCOpotEnable[1]->isChecked());
    page->CloseTab();

    Use(Built(ImageBuilder().Bytes(0, base).Byte(0x3FEF, 3).Byte(0x308D, 0x80)));
    OpenPage();
    EXPECT_TRUE(page->radioO2AdaptEnable[1]->isChecked());  // always adapting, whatever the byte
    EXPECT_EQ(EnabledGated(), AllBut(QStringList({"txtInjectorSizeCustom", "udInjectorSizeCustom",
                                                  "radioO2AdaptEnable_0", "radioO2AdaptEnable_1"}) +
                                     kISVTPS));
}

TEST_F(FuelParametersTab, AnImageOfTheMakersLayoutOffersNothingItCannotStore) {
    Use(Built(ImageBuilder().LH23().DebugMark()));
    OpenPage();
    EXPECT_EQ(EnabledGated(), QStringList({"cmdO2AdaptReset_0"}));
    EXPECT_EQ(page->txtRevLimiter->text(), "");
    EXPECT_EQ(page->txtCrankingPW->text(), "");
    EXPECT_FALSE(page->fraIDE->isEnabled());
}

TEST_F(FuelParametersTab, WithoutTheEnrichmentCodeItsFrameTakesNoEdits) {
    const QByteArray base = TestImage_Base("QVL_D")->GetImage();
    // The duration pattern broken: the code is not there as a whole.
    Use(Built(ImageBuilder().Bytes(0, base).Byte(0x2410, 0x00)));
    OpenEditable();
    EXPECT_FALSE(page->fraIDE->isEnabled());
    EXPECT_FALSE(page->udIDEDuration->isEnabled());
    Up(page->udIDEDuration);
    EXPECT_EQ(PemWrites(), 0);
    EXPECT_TRUE(services.prompter.Messages().empty());
}

// ---------------------------------------------------------------- rev limiter, 2:1 pulsing, cut-off

TEST_F(FuelParametersTab, RevLimiterClicksWriteTheCodesAndTheRestoreNeverExceedsTheCutOff) {
    OpenEditable();
    Up(page->udRevLimiter, 2);
    EXPECT_EQ(page->udRevLimiter->Value(), -38);
    EXPECT_EQ(Byte(0x304C), 38);
    EXPECT_EQ(page->udRevLimiterCancel->Max(), -38);
    EXPECT_EQ(page->udRevLimiterCancel->Value(), -42);  // unaffected
    Up(page->udRevLimiterCancel, 10);                   // stops at the cut-off
    EXPECT_EQ(page->udRevLimiterCancel->Value(), -38);
    EXPECT_EQ(Byte(0x3FF5), 38);
    EXPECT_EQ(page->txtRevLimiterCancel->text(), LH23FuelParameters::RestoreText(-38));

    // Lowering the cut-off below the restore speed takes the restore speed along, stored.
    box.ClearJournal();
    Down(page->udRevLimiter);
    EXPECT_EQ(Writes(), (std::vector<PemWrite>{W(0x304C, "27"), W(0x3FF5, "27")}));
    EXPECT_EQ(page->udRevLimiterCancel->Value(), -39);
    EXPECT_EQ(page->lblRevLimiterCancelByte->text(), "39");
    EXPECT_TRUE(PemFollowsImage());
}

TEST_F(FuelParametersTab, PulsingAndDecelerationCutOff) {
    OpenEditable();
    Down(page->ud21PulsingRPM, 2);
    EXPECT_EQ(Byte(0x308A), 48);
    EXPECT_EQ(page->txt21PulsingRPM->text(), LH23FuelParameters::CutOffText(-47));
    EXPECT_EQ(page->lbl21PulsingRPMByte->text(), "48");
    Click(page->chkEnableDecelCutoff);
    EXPECT_EQ(Byte(0x3064), 0x00);
    Click(page->chkEnableDecelCutoff);
    EXPECT_EQ(Byte(0x3064), 0x03);
    EXPECT_TRUE(PemFollowsImage());
}

// ---------------------------------------------------------------- injectors and cranking

TEST_F(FuelParametersTab, APresetSizeWritesTheSizeTheCrankingAndTheScalingInThisOrder) {
    OpenEditable();
    Click(page->radioInjectorSize[1]);  // 24 lb/hr
    EXPECT_EQ(Writes(), (std::vector<PemWrite>{W(0x307B, "65"), W(0x303E, "0559"), W(0x3040, "0559"),
                                               W(0x3110, "71aac9c9c9c9c9c9")}));
    EXPECT_EQ(page->udInjectorSizeCustom->Value(), -101);
    EXPECT_EQ(page->txtInjectorSizeCustom->text(), "24.1");
    EXPECT_EQ(page->udCrankingPW->Value(), 73);
    EXPECT_EQ(page->txtCrankingPW->text(), "3.65");
    EXPECT_FALSE(page->udInjectorSizeCustom->isEnabled());
    EXPECT_FALSE(page->txtInjectorSizeCustom->isEnabled());
    EXPECT_TRUE(PemFollowsImage());

    // Custom: the spinner is the user's; a click rescales again.
    Click(page->radioInjectorSize[5]);
    EXPECT_TRUE(page->udInjectorSizeCustom->isEnabled());
    box.ClearJournal();
    Up(page->udInjectorSizeCustom);  // byte 100
    EXPECT_EQ(Byte(0x307B), 100);
    EXPECT_EQ(page->txtInjectorSizeCustom->text(), "24.3");
    ASSERT_FALSE(Writes().empty());
    EXPECT_EQ(Writes().front(), W(0x307B, "64"));
    EXPECT_EQ(Writes().back().address, 0x3110);

    // Back to the stock size: everything as in the base image.
    Click(page->radioInjectorSize[0]);
    EXPECT_EQ(Fuel().GetImage(), TestImage_Base("QVL_D")->GetImage());
    EXPECT_TRUE(PemFollowsImage());
}

TEST_F(FuelParametersTab, OpeningTimeAndCrankingClicks) {
    OpenEditable();
    Down(page->udInjectorOpeningTime, 50);
    EXPECT_EQ(page->txtInjectorOpeningTime->text(), "0.50");
    const std::array<int32_t, 9> words = {1371, 903, 680, 466, 285, 219, 187, 154, 128};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Fuel().ReadWord(0x3934 + 2 * i), words[static_cast<size_t>(i)]) << i;
    Up(page->udCrankingPW, 116);  // stops at 200
    EXPECT_EQ(page->txtCrankingPW->text(), "10.00");
    EXPECT_EQ(Fuel().ReadWord(0x303E), 3750);
    EXPECT_EQ(Fuel().ReadWord(0x3040), 3750);
    EXPECT_TRUE(PemFollowsImage());
    // What was written loads back.
    page->CloseTab();
    OpenPage();
    EXPECT_EQ(page->udInjectorOpeningTime->Value(), 50);
    EXPECT_EQ(page->udCrankingPW->Value(), 200);
}

// ---------------------------------------------------------------- flappy valve

TEST_F(FuelParametersTab, TheFlappyValveClosesAboveItsOpeningSpeedAndBothBytesStayBytes) {
    OpenEditable();
    const auto check = [this] {
        const int32_t open = page->udFlappyOpenRPM->Value(), close = page->udFlappyCloseRPM->Value();
        EXPECT_GE(close, open + 3);
        EXPECT_EQ(Byte(0x398D), 254 + open);
        EXPECT_EQ(Byte(0x398B), close - open - 1);
    };
    Down(page->udFlappyCloseRPM, 10);  // stops three codes above the open code
    EXPECT_EQ(page->udFlappyCloseRPM->Value(), -65);
    check();
    // Raising the open speed leaves the close value where it is while it may stay.
    box.ClearJournal();
    Down(page->udFlappyOpenRPM);
    EXPECT_EQ(Writes(), (std::vector<PemWrite>{W(0x398D, "b9"), W(0x398B, "03")}));
    check();
    // Lowering it pushes the close value up with it: stored once, both bytes.
    for (int i = 0; i < 50; ++i) {
        box.ClearJournal();
        Up(page->udFlappyOpenRPM);
        EXPECT_LE(PemWrites(), 2);
        check();
    }
    EXPECT_EQ(page->udFlappyOpenRPM->Value(), -20);
    EXPECT_EQ(page->udFlappyCloseRPM->Value(), -17);  // beyond -20, as the open speed demands
    EXPECT_EQ(Byte(0x398B), 2);
    EXPECT_EQ(page->txtFlappyCloseRPM->text(), LH23FuelParameters::FlappyRpmText(-17));
    Down(page->udFlappyLoadThreshold, 127);
    EXPECT_EQ(Byte(0x3991), 255);
    EXPECT_TRUE(PemFollowsImage());
}

// ---------------------------------------------------------------- coding plug, CO pot, O2

TEST_F(FuelParametersTab, TheCodingPlugChoiceTakesTheCOPotAlong) {
    const QByteArray base = TestImage_Base("QVL_D")->GetImage();
    struct Case {
        int stored, revision;
        int away;  // an option clicked first, so that the option clicked next is a change (-1: none)
        int option;
        const char* writes;  // the option byte after each write of the second click
    };
    const Case cases[] = {
        {0x87, 8, -1, 1, "8581"},  // force non-cat: then the CO pot off
        {0x85, 8, -1, 2, "86"},    // force cat: the CO pot as it was
        {0x80, 8, 1, 0, "8387"},   // obey: then the CO pot on
        {0xE6, 8, -1, 0, "e7e7"},  // the CO pot on already; the other bits stay
        {0x80, 255, 1, 0, "83"},   // the image fixes the CO pot: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Use(Built(ImageBuilder().Bytes(0, base).Byte(0x3FF6, c.stored).Byte(0x3FEF, c.revision)));
        OpenEditable();
        if (c.away >= 0) Click(page->radioCodingPlugO2[static_cast<size_t>(c.away)]);
        box.ClearJournal();
        Click(page->radioCodingPlugO2[static_cast<size_t>(c.option)]);
        QByteArray bytes;
        for (const PemWrite& w : Writes()) {
            EXPECT_EQ(w.address, 0x3FF6);
            bytes += w.bytes;
        }
        EXPECT_EQ(bytes.toHex(), c.writes);
        EXPECT_TRUE(PemFollowsImage());
        page->CloseTab();
    }
}

TEST_F(FuelParametersTab, O2AdaptationModeAndReset) {
    const QByteArray base = TestImage_Base("QVL_D")->GetImage();
    Use(Built(ImageBuilder().Bytes(0, base).Byte(0x308D, 0x80)));
    OpenEditable();
    EXPECT_TRUE(page->radioO2AdaptEnable[0]->isChecked());
    Click(page->radioO2AdaptEnable[1]);
    EXPECT_EQ(Byte(0x308D), 0x00);
    Click(page->radioO2[2]);  // force disabled
    EXPECT_EQ(Fuel().LH23_GetO2Mode(), LH23O2MODE_FORCED_OFF);
    Click(page->radioO2[1]);
    EXPECT_EQ(Fuel().LH23_GetO2Mode(), LH23O2MODE_FORCED_ON);
    Click(page->radioO2[0]);
    EXPECT_EQ(Fuel().LH23_GetO2Mode(), LH23O2MODE_CODING_PLUG);
    EXPECT_TRUE(PemFollowsImage());

    const QByteArray image = Fuel().GetImage();
    Click(page->cmdO2AdaptReset[0]);
    EXPECT_EQ(box.O2AdaptationResets(), 1);
    EXPECT_EQ(Fuel().GetImage(), image);
    EXPECT_FALSE(services.progress.Busy());
    EXPECT_TRUE(services.prompter.Messages().empty());
}

// ---------------------------------------------------------------- idle

TEST_F(FuelParametersTab, IdleSpeedTablesAreChosenWhole) {
    OpenEditable();
    Click(page->radioIdleSpeed[1]);
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes().front().address, 0x3A00);
    EXPECT_EQ(Writes().front().bytes.size(), 32);
    page->CloseTab();
    OpenPage();
    EXPECT_TRUE(page->radioIdleSpeed[1]->isChecked());
    page->CloseTab();
    Module1_FuelEPROM->WriteByte(0x3A1F, 0x00);
    OpenPage();
    EXPECT_FALSE(page->radioIdleSpeed[0]->isChecked());
    EXPECT_FALSE(page->radioIdleSpeed[1]->isChecked());
    Click(page->radioIdleSpeed[1]);  // written although it was the one shown before
    EXPECT_EQ(Byte(0x3A1F), 0xFF);
    EXPECT_TRUE(PemFollowsImage());
}

TEST_F(FuelParametersTab, TypingAFixedIdleValvePercentage) {
    OpenEditable();
    struct Case {
        std::optional<QString> answer;
        int32_t value;  // 0: nothing changes
        bool invalid;
    };
    const Case cases[] = {
        {QStringLiteral("45%"), 432, false}, {QStringLiteral("5"), 96, false},     {QStringLiteral("95"), 864, false},
        {QStringLiteral("-20"), 96, false},  {QStringLiteral("1e12"), 864, false}, {QStringLiteral("inf"), 0, true},
        {QStringLiteral("nan"), 0, true},    {QStringLiteral(""), 0, true},        {QStringLiteral("abc"), 0, true},
        {QStringLiteral("0%"), 0, true},     {QStringLiteral("%"), 0, true},       {std::nullopt, 0, false},
        {QStringLiteral("50"), 480, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or(QStringLiteral("(cancel)")).toStdString());
        page->udFixedISV->SetValue(400);
        const QByteArray before = Fuel().GetImage();
        services.prompter.Clear();
        services.prompter.QueueInput(c.answer);
        QTest::keyClick(page->txtFixedISV, Qt::Key_7);
        EXPECT_EQ(services.prompter.InputPrompts(), QStringList({"Enter new value in %"}));
        EXPECT_EQ(page->txtFixedISV->text(), LH23FuelParameters::FixedISVText(c.value ? c.value : 400));  // not "7"
        if (c.value) {
            EXPECT_EQ(page->udFixedISV->Value(), c.value);
            EXPECT_EQ(Fuel().LH23_GetFixedISVPW(), 4 * c.value);
        } else {
            EXPECT_EQ(Fuel().GetImage(), before);
        }
        if (c.invalid) {
            ASSERT_EQ(services.prompter.Messages().size(), 1u);
            EXPECT_EQ(services.prompter.Messages()[0].text, "Invalid value");
            EXPECT_EQ(services.prompter.Messages()[0].title, "Brightmoor");
        } else {
            EXPECT_TRUE(services.prompter.Messages().empty());
        }
    }
    // The arrow keys step the value and ask nothing.
    services.prompter.Clear();
    QTest::keyClick(page->txtFixedISV, Qt::Key_Up);
    EXPECT_EQ(page->udFixedISV->Value(), 481);
    EXPECT_TRUE(services.prompter.InputPrompts().isEmpty());
    EXPECT_TRUE(PemFollowsImage());
}

// "Fuel cut off RPM" and the other values show what the arrows hold; only
// the fixed idle valve's box asks for a typed value.
TEST_F(FuelParametersTab, ValueBoxesTakeNoTypingAndTheArrowsStepThem) {
    OpenEditable();
    ExpectValueBoxesTakeNoTyping(*page, {"txtFixedISV"});
    EXPECT_TRUE(PemFollowsImage());
    page->CloseTab();
}

TEST_F(FuelParametersTab, TheFixedIdleValveGoesIntoTheCodeWhileItIsOn) {
    OpenEditable();
    Click(page->chkDefeatISV);
    EXPECT_TRUE(Fuel().LH23_IsFixedISVPWEnabled());
    Up(page->udFixedISV, 2);  // 482: pulse width 1928 = 0x0788
    EXPECT_EQ(Fuel().GetImage().mid(0x0454, 5).toHex(), "7488fa7407");
    Click(page->chkDefeatISV);
    EXPECT_EQ(Fuel().GetImage().mid(0x0454, 5).toHex(), "e535fae534");
    EXPECT_TRUE(PemFollowsImage());
}

class IdleControllerSwitch : public FuelParametersTab {
protected:
    static constexpr const char* kQuestionPart = "This change will take up to a minute";
    // The ticks that the progress updates let run.
    void TicksDuringTheExchange() {
        services.progress.OnUpdate([this] {
            const int asked = box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_IGNITION)));
            Tick();
            ticksAsked += box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_IGNITION))) - asked;
        });
    }
    int ticksAsked = 0;
};

TEST_F(IdleControllerSwitch, ConfirmedTheEnhancedControllerIsInstalledAndTheHintFollows) {
    OpenEditable();
    TicksDuringTheExchange();
    services.prompter.AnswerWhen(kQuestionPart, MsgAnswer::OK);
    Click(page->cmdChangeIdleController);
    EXPECT_TRUE(Fuel().LH23_HasCustomIdleController());
    EXPECT_TRUE(PemFollowsImage());
    EXPECT_EQ(page->lblIdleControllerType->text(), "Idle control algorithm: Harrowdale enhanced idle controller");
    EXPECT_EQ(page->cmdChangeIdleController->text(), "Change to stock idle controller");
    EXPECT_EQ(host.tabRebuilds, QStringList({"LH"}));
    ASSERT_FALSE(services.prompter.Texts().isEmpty());
    EXPECT_EQ(services.prompter.Texts().last(),
              "The idle controller parameters can be edited on the 'Idle control' tab.");
    EXPECT_EQ(ticksAsked, 0);  // no gate tick came between the exchange's writes
    EXPECT_GT(services.progress.Updates(), 0);

    // And back: no hint.
    services.prompter.Clear();
    Click(page->cmdChangeIdleController);
    EXPECT_FALSE(Fuel().LH23_HasCustomIdleController());
    EXPECT_EQ(Fuel().GetImage(), TestImage_Base("QVL_D")->GetImage());
    EXPECT_EQ(page->cmdChangeIdleController->text(), "Change to Harrowdale idle controller");
    EXPECT_EQ(services.prompter.Messages().size(), 1u);  // the question only
    EXPECT_EQ(host.tabRebuilds, QStringList({"LH", "LH"}));
}

TEST_F(IdleControllerSwitch, CancelledNothingChanges) {
    OpenEditable();
    services.prompter.AnswerWhen(kQuestionPart, MsgAnswer::Cancel);
    const QByteArray before = Fuel().GetImage();
    Click(page->cmdChangeIdleController);
    EXPECT_EQ(Fuel().GetImage(), before);
    EXPECT_EQ(PemWrites(), 0);
    EXPECT_EQ(page->cmdChangeIdleController->text(), "Change to Harrowdale idle controller");
    EXPECT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_TRUE(host.tabRebuilds.isEmpty()) << "the strip, and the tab in front, stay as they were";
}

// A block of the controller area that fails: the image goes back, and so
// does the PEM, read back to confirm. With the USB lost there for good, or
// the ignition switched off there, the PEM cannot be put back: the message
// names it and the way out, and the ignition when that was the cause.
// At each of the round trips the box may answer after.
using IdleControllerSwitchFaults = AtRoundTrip<IdleControllerSwitch>;
INSTANTIATE_TEST_SUITE_P(RoundTrips, IdleControllerSwitchFaults, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

TEST_P(IdleControllerSwitchFaults, AFailingBlockPutsEverythingBackAndSaysWhatHolds) {
    const QString partial =
        " The PEM of the LH (fuel) ECU may hold part of the change: the Brightmoor device could not confirm that it "
        "was put back as it was. The EPROM image is as it was before the change.\r\n\r\nBefore starting the engine, load the "
        "LH (fuel) image into its PEM again: save it with File > Save LH (fuel) EPROM, then open the saved file with "
        "File > Open.";
    const QByteArray write(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM));
    struct Case {
        const char* what;
        int write;  // the running-PEM write that meets the fault
        std::function<void()> fault;
        bool waited;
        QString message;
    };
    const Case cases[] = {
        // After the seven bytes of the detour, the third block is never confirmed, all ten times.
        {"no reply", 10, [&] { box.InjectFault(write, BoxFault::NoReply, IDLE_EXCHANGE_ATTEMPTS); }, false,
         "Update failed. The EPROM image and the PEM of the LH (fuel) ECU are as they were before the change. Please "
         "try again after turning ignition off for more than 10 seconds."},
        {"unplugged for good", 40, [&] { box.InjectFault(write, BoxFault::Unplug, 1, 0); }, true,
         "Update failed." + partial},
        {"ignition off", 40, [&] { box.SetIgnition(false); }, false,
         "Update failed: the ignition went off during the change." + partial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The box back on the link, the ignition on and the ECU running.
        box.Replug();
        box.SetIgnition(true);
        services.clock.Advance(1.5);
        OpenEditable();
        services.prompter.AnswerWhen(kQuestionPart, MsgAnswer::OK);
        const QByteArray before = Fuel().GetImage();
        const qsizetype waitsBefore = services.progress.Captions().count(CODECHANGE_WAIT_CAPTION);
        int writes = 0;
        RunningPEMPort_InstallLink();
        RunningPEMPort_Install([&](int32_t target, int32_t address, const QByteArray& bytes) {
            if (++writes == c.write) c.fault();
            return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
        });
        Click(page->cmdChangeIdleController);
        EXPECT_EQ(Fuel().GetImage(), before);
        EXPECT_EQ(static_cast<bool>(PemFollowsImage()), c.write == 10);
        EXPECT_EQ(services.progress.Captions().count(CODECHANGE_WAIT_CAPTION) - waitsBefore, c.waited ? 1 : 0);
        EXPECT_FALSE(Fuel().LH23_HasCustomIdleController());
        EXPECT_EQ(page->cmdChangeIdleController->text(), "Change to Harrowdale idle controller");
        ASSERT_FALSE(services.prompter.Texts().isEmpty());
        EXPECT_EQ(services.prompter.Texts().last(), c.message);
        EXPECT_FALSE(services.prompter.Shown("'Idle control' tab"));
        EXPECT_TRUE(host.tabRebuilds.isEmpty());
        page->CloseTab();
    }
}

// The question may stand open while the ignition goes off: nothing is
// written then, and the message says why.
TEST_P(IdleControllerSwitchFaults, TheIgnitionOffWhileTheQuestionIsOpenIsNamedAndNothingIsWritten) {
    OpenEditable();
    services.prompter.OnMessage(kQuestionPart, [this] { box.SetIgnition(false); });
    services.prompter.AnswerWhen(kQuestionPart, MsgAnswer::OK);
    const QByteArray before = Fuel().GetImage();
    Click(page->cmdChangeIdleController);
    EXPECT_EQ(Fuel().GetImage(), before);
    EXPECT_EQ(PemWrites(), 0);
    ASSERT_FALSE(services.prompter.Texts().isEmpty());
    EXPECT_EQ(services.prompter.Texts().last(), QString::fromLatin1(IDLE_EXCHANGE_IGNITION_OFF));
    EXPECT_FALSE(Fuel().PEMHoldsPartialChange());
    EXPECT_FALSE(services.progress.Active());
}

TEST_F(FuelParametersTab, TheISVShareOfTheTPSSignalOnlyOnTPSImages) {
    OpenEditable();
    EXPECT_TRUE(page->fraISVTPSCompensation->isHidden());
    page->CloseTab();
    Use("QVL_D-TPS-GT");
    OpenEditable();
    EXPECT_FALSE(page->fraISVTPSCompensation->isHidden());
    const int32_t zero = Fuel().LH23_GetISVTPSCompensationZeroCalibration() / 4;
    const int32_t rate = Fuel().LH23_GetISVTPSCompensationRate();
    ASSERT_LT(zero, 384);
    ASSERT_LT(rate, 63);
    EXPECT_EQ(page->txtISVTPSZeroPoint->text(), LH23FuelParameters::ISVTPSZeroText(zero));
    EXPECT_TRUE(page->udISVTPSZeroPoint->isEnabled());
    Up(page->udISVTPSZeroPoint, 384 - zero);
    EXPECT_EQ(page->txtISVTPSZeroPoint->text(), "40.0 %");
    EXPECT_EQ(Fuel().LH23_GetISVTPSCompensationZeroCalibration(), 1536);
    Up(page->udISVTPSRate, 63 - rate);
    EXPECT_EQ(page->txtISVTPSRate->text(), "9.45");
    EXPECT_EQ(Byte(0x3FC0), 63);
    EXPECT_TRUE(PemFollowsImage());
}

// ---------------------------------------------------------------- enrichment

TEST_F(FuelParametersTab, AccelerationEnrichmentClicks) {
    OpenEditable();
    Up(page->udAccEnrichZeroOffset, 5);
    EXPECT_EQ(page->txtAccEnrichZeroOffset->text(), "+5");
    EXPECT_EQ(Byte(0x064D), 59);
    Up(page->udAccEnrichScaling[0], 8);
    EXPECT_EQ(page->txtAccEnrichScaling[0]->text(), "150%");
    EXPECT_EQ(Byte(0x3132), 24);  // index 0 at the highest address
    Down(page->udAccEnrichScaling[3], 15);
    EXPECT_EQ(page->txtAccEnrichScaling[3]->text(), "6%");
    EXPECT_EQ(Byte(0x312F), 1);
    // Sustain and 1.5 x sustain, halves to even.
    box.ClearJournal();
    Up(page->udAccEnrichDecay, 3);
    EXPECT_EQ(Writes(), (std::vector<PemWrite>{W(0x3052, "05"), W(0x3053, "08"), W(0x3052, "06"), W(0x3053, "09"),
                                               W(0x3052, "07"), W(0x3053, "0a")}));
    EXPECT_TRUE(PemFollowsImage());
}

TEST_F(FuelParametersTab, InverseDecelerationEnrichmentShowsTheRowsItUses) {
    OpenEditable();
    Up(page->udIDEDuration);
    EXPECT_EQ(Fuel().LH23_IDE_GetDuration(), 4);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(page->txtIDEAmount[static_cast<size_t>(i)]->isHidden(), i >= 4) << i;
    Up(page->udIDEDuration, 20);  // stops at 15: all ten rows
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(page->udIDEAmount[static_cast<size_t>(i)]->isHidden()) << i;
    Down(page->udIDEDuration, 15);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(page->udIDEAmount[static_cast<size_t>(i)]->isHidden()) << i;
    Up(page->udIDEDuration, 2);
    Up(page->udIDEAmount[1], 4);  // 36 - 4 = 32
    EXPECT_EQ(page->txtIDEAmount[1]->text(), "75.0");
    EXPECT_EQ(Byte(0x2487), 32);
    EXPECT_TRUE(PemFollowsImage());
}

// ---------------------------------------------------------------- a box that stops answering

// Each at every round trip the box may answer after.
using FuelParametersFaults = AtRoundTrip<FuelParametersTab>;
INSTANTIATE_TEST_SUITE_P(RoundTrips, FuelParametersFaults, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

// The ignition goes off between two looks of the gate: the edit meets it,
// and the message says so rather than blaming the connection. The PEM did
// not read back the new setting: it is marked.
TEST_P(FuelParametersFaults, AnEditThatMeetsTheIgnitionOffSaysSo) {
    OpenEditable();
    box.SetIgnition(false);
    ASSERT_TRUE(page->udRevLimiter->isEnabled()) << "the gate has not looked yet";
    Up(page->udRevLimiter);
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(services.prompter.Messages()[0].text,
              ParamPage_NotKeptText(QStringLiteral("Rev. limiter > Fuel cut off RPM"), ECUTYPE_LH23, true));
    EXPECT_TRUE(Fuel().PEMHoldsPartialChange());
}

TEST_P(FuelParametersFaults, AWriteTheBoxDoesNotConfirmIsToldOnceAndThePageShowsTheImage) {
    OpenEditable();
    box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::NoReply, -1);
    // A setting of one write that the PEM took, though its answer never
    // came: the read-back finds it there, and nothing is told.
    const uint8_t cutOff = Byte(0x304C);
    Up(page->udRevLimiter);
    EXPECT_EQ(Byte(0x304C), cutOff - 1);
    EXPECT_TRUE(PemFollowsImage());
    EXPECT_TRUE(services.prompter.Messages().empty());
    EXPECT_FALSE(Fuel().PEMHoldsPartialChange());
    EXPECT_EQ(page->udRevLimiter->Value(), -(cutOff - 1));

    // A size change is one change of size, cranking and scaling: its first
    // write is not confirmed, so it goes back; the PEM reads back as the
    // image, and one message tells it.
    services.prompter.Clear();
    const QByteArray beforeSize = Fuel().GetImage();
    Click(page->radioInjectorSize[1]);
    EXPECT_EQ(Fuel().GetImage(), beforeSize);
    EXPECT_TRUE(PemFollowsImage());
    EXPECT_FALSE(Fuel().PEMHoldsPartialChange());
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(services.prompter.Messages()[0].text, QString::fromLatin1(PARAMPAGE_MSG_WRITE_FAILED));
    EXPECT_TRUE(page->radioInjectorSize[0]->isChecked());
    EXPECT_EQ(page->udCrankingPW->Value(), 84);

    // A code switch is all or nothing: put back, and the page shows it off again.
    services.prompter.Clear();
    const QByteArray before = Fuel().GetImage();
    Click(page->chkDefeatISV);
    EXPECT_EQ(Fuel().GetImage(), before);
    EXPECT_FALSE(page->chkDefeatISV->isChecked());
    EXPECT_EQ(services.prompter.Messages().size(), 1u);
    // The page is still usable (the gate was not touched by the reload).
    EXPECT_TRUE(page->udRevLimiter->isEnabled());
    EXPECT_FALSE(page->udInjectorSizeCustom->isEnabled());
}

// ---------------------------------------------------------------- one value in several places

// The edits that write one value in several places, made with the keyboard
// in their value boxes (or a click for the injector size), each with a fault
// at its second write to the running PEM: the running ECU takes the whole
// edit or none of it, and the page shows what the image holds.
class FuelParametersSeveralPlaces : public FuelParametersTab, public ::testing::WithParamInterface<SeveralPlacesCase> {};

TEST_P(FuelParametersSeveralPlaces, TheEditIsAllOrNothing) { ExpectSeveralPlacesEditAllOrNothing(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Edits, FuelParametersSeveralPlaces,
                         ::testing::ValuesIn(SeveralPlacesCases({{"Cranking", "txtCrankingPW"},
                                                                 {"OpeningTime", "txtInjectorOpeningTime"},
                                                                 {"Sustain", "txtAccEnrichDecay"},
                                                                 {"Flappy", "txtFlappyCloseRPM"},
                                                                 {"InjectorSize", "radioInjectorSize_1"}})),
                         SeveralPlacesCaseName);

// ---------------------------------------------------------------- layout

// In small windows the page scrolls sideways rather than squeeze a column:
// every caption keeps its words whole, in every window from the smallest up.
// With room to spare nothing scrolls sideways.
TEST_F(FuelParametersTab, CaptionsStayWholeAtEveryWindowSize) {
    auto* scroll = page->picTab->findChild<QScrollArea*>(QStringLiteral("scrParameters"));
    ASSERT_NE(scroll, nullptr);
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { OpenPage(); }, [this] { page->CloseTab(); },
                         [&](QSize size) {
                             Layout_ExpectPageWhole(page->picTab);
                             if (size == LAYOUT_LARGE_PAGE) {
                                 EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
                             }
                         });
}

}  // namespace
