// The "Ignition parameters" page as its user works it: opened on all sorts of
// images without writing, gated by the ignition, every edit made with the
// mouse and the keyboard reaching the ignition image and the running PEM,
// and the load-axis scale applied to both images through the questions the
// user answers.

#include "image/load_signal_scaling.h"
#include "parameters/frm_tab_parameters_ezk.h"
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
#include <QTimer>
#include <array>
#include <vector>

namespace {

// The 26 controls the ignition gates, in the page's order.
QStringList GatedNames() {
    // The order counts: EnabledGated is compared with expected lists by ==, so a list written out
    // in a test has to name its controls in this same order. Names of controls kept in arrays end
    // in their index, such as udThrottleOpenedRetard_1 for udThrottleOpenedRetard[1].
    return {"txtKnockRetardStepSize",   "udKnockRetardStepSize",     "txtKnockRecoveryTime",
            "udKnockRecoveryTime",      "txtThrottleOpenedRetard_0", "udThrottleOpenedRetard_0",
            "txtThrottleOpenedRetard_1", "udThrottleOpenedRetard_1", "txtLoadIncreasedRetard",
            "udLoadIncreasedRetard",    "txtAdvanceIncreaseRate",    "udAdvanceIncreaseRate",
            "udTransProtDurDownshift",  "udTransProtDurUpshift",     "udTransProtRetard",
            "txtTransProtDurDownshift", "txtTransProtDurUpshift",    "txtTransProtRetard",
            "chkEZKIgnoreWOT",          "txtLoadSignalScaling",      "udLoadSignalScaling",
            "cmdChangeLoadSignalScaling", "radioCodingPlugOverride_0", "radioCodingPlugOverride_1",
            "radioCodingPlugOverride_2", "radioCodingPlugOverride_3"};
}
// The part of the gated controls that stays disabled while no usable fuel image is loaded. AllBut
// takes them out by name, so the spelling has to match GatedNames.
const QStringList kScaleControls = {"txtLoadSignalScaling", "udLoadSignalScaling", "cmdChangeLoadSignalScaling"};

// The first question of Apply. Tests that expect no second question compare the whole list of
// shown texts with this one alone.
const QString kConfirm = QString::fromLatin1(EZKPARAM_MSG_CONFIRM_APPLY);
const QString kRecalculate = QStringLiteral("Do you also want to recalculate the ignition maps");
// The argument brings its own percent sign: arg("91%") gives "will now result in 91% load". Where
// the ignition scale is 0, a test expects a further sentence appended to this text.
const QString kExplanation = QStringLiteral(
    "This means that the engine load which used to correspond to 100% load on the ignition map on a standard MAF "
    "will now result in %1 load on the ignition map instead.");

// Fixture on a matching stock pair, whose scale reads 100% in both images. Expected values
// throughout the tests, such as a first knock step of 8, are those of this pair, so another base
// image here would change nearly all of them.
class IgnitionParametersTab : public ParameterPageTest<frmTabParametersEZK> {
protected:
    // Both images are in place before the page is built, and the page is shown so that the clicks,
    // keys and focus of the tests reach real visible widgets.
    IgnitionParametersTab() {
        Use("QVL_D");
        UseIgnition("EZK_D-S4");
        page = std::make_unique<frmTabParametersEZK>();
        page->show();
    }

    // Compares names instead of a count, so a failure tells which control was wrongly enabled or
    // disabled.
    QStringList EnabledGated() const { return Enabled(GatedNames()); }
    static QStringList AllBut(const QStringList& excluded) { return Without(GatedNames(), excluded); }
    // The ignition image, its bytes and the running ignition PEM's.
    const EPROM& Ign() const { return *Module1_IgnitionEPROM; }
    // Reads the image the program holds; IgnPem below reads what the simulated box holds for the
    // running ignition ECU. An edit has to reach both, so the two are checked separately.
    uint8_t IgnByte(int32_t addr) const { return Ign().ReadByte(addr); }
    QByteArray IgnPem(int32_t addr, int n) const { return box.PEM(2).content.mid(addr, n); }
    // One expected write to the ignition PEM, marked 'E'. The bytes are taken as int and cut to
    // eight bits, so a caller can write 256 - 5 and get 251, or pass values above 127 without a
    // cast.
    static PemWrite E(int32_t address, std::initializer_list<int> bytes) {
        QByteArray b;
        for (int v : bytes) b.append(static_cast<char>(v));
        return {'E', address, b};
    }
    // Whether both running PEMs hold what their images hold.
    ::testing::AssertionResult PemsFollowImages() const {
        // Target 1 is the fuel PEM and 2 the ignition PEM. Only as many bytes as the image has are
        // compared, so whatever the PEM holds beyond the image's size does not count. The first
        // target that differs ends the check and is named in the failure.
        const std::pair<int, const EPROM*> images[] = {{1, Module1_FuelEPROM.get()}, {2, Module1_IgnitionEPROM.get()}};
        for (const auto& [target, image] : images) {
            if (box.PEM(target).content.left(image->GetImageSize()) != image->GetImage())
                return ::testing::AssertionFailure() << "PEM " << target << " differs from its image";
        }
        return ::testing::AssertionSuccess();
    }
    // Builds a variant of the stock ignition image. The stock bytes go in first and the change
    // after them, so that the change wins where both set a byte; in the other order it would be
    // overwritten without a sign.
    static std::shared_ptr<EPROM> IgnitionWith(const std::function<void(ImageBuilder&)>& change) {
        ImageBuilder b;
        b.Bytes(0, TestImage_Base("EZK_D-S4")->GetImage());
        change(b);
        return Built(b);
    }
    // A fuel image whose scale is set to v, in units of 1/22: 20 is 91%, 22 is 100%. A refused
    // value fails the test by EXPECT, but the image is still returned, since a function with a
    // result cannot use ASSERT.
    static std::shared_ptr<EPROM> FuelScaled(int32_t v) {
        std::shared_ptr<EPROM> fuel = TestImage_Base("QVL_D");
        EXPECT_TRUE(fuel->LH23_SetLoadSignalScaling(v));
        return fuel;
    }
    // The help text turns red when the two images disagree on the scale and otherwise has the
    // page's own text colour; the tests tell the two apart through this.
    QColor HelpColour() const { return page->lblLoadSignalScalingHelp->palette().color(QPalette::WindowText); }
};

// The page under the live-page cases, on the stock pair of images: every
// control the gate holds is usable there.
struct IgnitionParametersSetup {
    // Only the two module images are replaced here; the live-page cases work with the page itself.
    static void Images() {
        Module1_FuelEPROM = TestImage_Base("QVL_D");
        Module1_IgnitionEPROM = TestImage_Base("EZK_D-S4");
    }
    // The leading :: is needed: inside this struct the plain name means this very function, which
    // would then call itself without end.
    static QStringList GatedNames() { return ::GatedNames(); }
};
using IgnitionParametersLivePage = ParameterLivePage<frmTabParametersEZK, IgnitionParametersSetup>;

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(IgnitionParameters, LivePage, IgnitionParametersLivePage);

namespace {

// ---------------------------------------------------------------- opening

TEST_F(IgnitionParametersTab, OpeningWritesNothingWhateverTheImagesHold) {
    // Each byte lies where a control cannot show it as it is. A page that wrote back what its
    // spinner settled on would change the image: 200 at 0x0B73 shows as 43, and 0 at 0x0B43 shows
    // as 1. The test below on clamped values checks what is shown for most of these bytes; here
    // they only have to survive the opening.
    const std::shared_ptr<EPROM> outOfRange = IgnitionWith([](ImageBuilder& b) {
        b.Byte(0x3F4C, 30)  // step above 24
            .Byte(0x12B0, 3)  // recovery below 5
            .Byte(0x0B73, 200)
            .Byte(0x0B78, 44)
            .Byte(0x0B8D, 255)
            .Byte(0x0BFB, 0)  // advance rate 256
            .Byte(0x0B0A, 0)
            .Byte(0x0B43, 0)
            .Byte(0x0B53, 255)
            .Byte(0x0BF2, 0x00)                 // neither known option value
            .Bytes(0x064C, {4, 0xFF, 0xFF, 0xFF, 8})  // the option matches no row
            .Byte(0x12C0, 254);                 // load scale 0
    });
    struct Case {
        const char* name;
        std::shared_ptr<EPROM> ignition, fuel;
    };
    // Besides values out of range, the cases cover images for which the page switches part of
    // itself off: an ignition image without address table, and three kinds of fuel image that
    // offer no scale.
    const Case cases[] = {
        {"stock pair", TestImage_Base("EZK_D-S4"), TestImage_Base("QVL_D")},
        {"mismatched pair", TestImage_Base("EZK_D-S4-RANGEMAF"), TestImage_Base("QVL_D")},
        {"TPS pair", TestImage_Base("EZK_D-TPS-GT"), TestImage_Base("QVL_D-TPS-GT")},
        {"out of range", outOfRange, TestImage_Base("QVL_D")},
        {"EZK Type A", Built(ImageBuilder().EZKTypeA()), TestImage_Base("QVL_D")},
        {"no fuel image", TestImage_Base("EZK_D-S4"), std::make_shared<EPROM>()},
        {"LH 2.2 fuel image", TestImage_Base("EZK_D-S4"), TestImage_Base("QVL_LH22_EURO")},
        {"fuel image without tables", TestImage_Base("EZK_D-S4"), Built(ImageBuilder().LHTypeA())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.fuel);
        UseIgnition(c.ignition);
        // Taken after the images are loaded, so that the comparison covers the opening alone and
        // not the loading.
        const QByteArray ignitionBefore = c.ignition->GetImage();
        const QByteArray fuelBefore = c.fuel->GetImage();
        const QByteArray pemsBefore = box.PEM(1).content + box.PEM(2).content;
        box.ClearJournal();
        OpenThroughIgnitionCycle();
        EXPECT_EQ(c.ignition->GetImage(), ignitionBefore);
        EXPECT_EQ(c.fuel->GetImage(), fuelBefore);
        EXPECT_FALSE(c.ignition->HasBeenModified());
        // A write of the value already there would leave the PEM's content equal, so the number of
        // writes is checked beside the content.
        EXPECT_EQ(PemWrites(), 0);
        EXPECT_EQ(box.PEM(1).content + box.PEM(2).content, pemsBefore);
        EXPECT_TRUE(services.prompter.Messages().empty());
        // This counter runs on over the cases, so 0 here also holds for the cases before.
        EXPECT_EQ(host.epromInfoUpdates, 0);
        page->CloseTab();
    }
}

TEST_F(IgnitionParametersTab, OpeningShowsTheImagesValuesAndCaptions) {
    OpenPage();
    // Retards are counted in steps of 0.375 degrees: 8 steps are 3.0, 16 are 6.0, 12 are 4.5 and
    // 20 are 7.5. The shift durations count in steps of 10 ms, so 300 stands for 30.
    EXPECT_EQ(page->udKnockRetardStepSize->Value(), 8);
    EXPECT_EQ(page->txtKnockRetardStepSize->text(), "3.0");
    EXPECT_EQ(page->udKnockRecoveryTime->Value(), 100);
    EXPECT_EQ(page->txtKnockRecoveryTime->text(), "3.9");  // 100 x 60 / 6150 / 2 x 8
    EXPECT_EQ(page->txtThrottleOpenedRetard[0]->text(), "6.0");
    EXPECT_EQ(page->txtThrottleOpenedRetard[1]->text(), "3.0");
    EXPECT_EQ(page->txtLoadIncreasedRetard->text(), "4.5");
    EXPECT_EQ(page->udAdvanceIncreaseRate->Value(), 4);
    EXPECT_EQ(page->txtAdvanceIncreaseRate->text(), "1.5");
    EXPECT_EQ(page->txtTransProtRetard->text(), "7.5");
    EXPECT_EQ(page->txtTransProtDurUpshift->text(), "300");
    EXPECT_EQ(page->txtTransProtDurDownshift->text(), "400");
    EXPECT_FALSE(page->chkEZKIgnoreWOT->isChecked());
    EXPECT_TRUE(page->radioCodingPlugOverride[0]->isChecked());
    EXPECT_EQ(page->lblLoadSignalScalingCurrent->text(), "100%");
    // The scale counts in parts of 22, so 22 is the standard 100%.
    EXPECT_EQ(page->udLoadSignalScaling->Value(), 22);
    EXPECT_EQ(page->txtLoadSignalScaling->text(), "100%");
    EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), kExplanation.arg("100%"));
    EXPECT_EQ(HelpColour(), page->palette().color(QPalette::WindowText));

    // Captions, byte for byte.
    const std::pair<const char*, const char*> captions[] = {
        {"lblKnockRetardStepSize", "Retard step size when knock detected (°):"},
        {"lblKnockRecoveryTime", "Recovery time after knock (sec):"},
        {"lblThrottleOpenedRetard_0", "Retard (°) when throttle opened at idle:"},
        {"lblThrottleOpenedRetard_1", "Retard (°) when throttle opened after deceleration:"},
        {"lblLoadIncreasedRetard", "Retard (°) when sudden increase of load:"},
        {"lblAdvanceIncreaseRate", "Max advance increase rate (° per spark):"},
        {"lblTransProtRetard", "Automatic transmission: Retard when shifting (°):"},
        {"lblTransProtDurUpshift", "Retard duration on upshift (msec):"},
        {"lblTransProtDurDownshift", "Retard duration on downshift (msec):"},
        {"lblLoadSignalScalingCurrentCaption", "Load axis is compressed to"},
        {"lblLoadSignalScalingOfStock", "of stock (standard MAF)"},
        {"lblLoadSignalScalingChange", "Change scaling to:"},
    };
    for (const auto& [name, caption] : captions) {
        auto* label = page->findChild<QLabel*>(QString::fromLatin1(name));
        // ASSERT and not EXPECT, because the next line reads through the pointer: a renamed label
        // should end the test with its name and not crash it.
        ASSERT_NE(label, nullptr) << name;
        // Some captions hold a degree sign, which takes two bytes in UTF-8. Read as Latin-1 it
        // would become two characters and the comparison would fail.
        EXPECT_EQ(label->text(), QString::fromUtf8(caption)) << name;
    }
    EXPECT_EQ(page->fraKnockControl->title(), "Knock control");
    EXPECT_EQ(page->fraTransientConditions->title(), "Transient conditions");
    EXPECT_EQ(page->fraLoadSignalScaling->title(), "Engine load axis scale");
    EXPECT_EQ(page->fraCodingPlugOverride->title(), "Coding plug override on EZK");
    EXPECT_EQ(page->chkEZKIgnoreWOT->text(), "Use cruise map also at WOT (do not use WOT map at all)");
    EXPECT_EQ(page->cmdChangeLoadSignalScaling->text(), "Apply");
    const char* options[] = {"Obey coding plug", "Force 98 octane non-cat", "Force 98 octane cat", "Force 91 octane"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(page->radioCodingPlugOverride[i]->text(), options[i]);
    EXPECT_EQ(page->picTab->property("Tag").toString(), "ParametersEZK");
    // The percentage is rounded to a whole number: 20 / 22 = 90.9 gives 91, 21 / 22 = 95.5 (95.45)
    // gives 95, and 1 / 22 = 4.5 (4.55) gives 5.
    EXPECT_EQ(page->LoadSignalScalingByte2Percentage(20), 91);
    EXPECT_EQ(page->LoadSignalScalingByte2Percentage(21), 95);
    EXPECT_EQ(page->LoadSignalScalingByte2Percentage(1), 5);
}

TEST_F(IgnitionParametersTab, ValueBoxesTakeNoTypingAndTheArrowsStepThem) {
    OpenEditable();
    ExpectValueBoxesTakeNoTyping(*page);
    page->CloseTab();
}

TEST_F(IgnitionParametersTab, StoredValuesOutsideTheRangesAreShownClamped) {
    UseIgnition(IgnitionWith([](ImageBuilder& b) {
        b.Byte(0x3F4C, 30).Byte(0x12B0, 3).Byte(0x0B73, 200).Byte(0x0BFB, 0).Byte(0x0B0A, 0).Byte(0x0B43, 0).Byte(
            0x0B53, 255);
    }));
    OpenPage();
    // The spinner stops at its upper end, 24, though the image holds 30; the text follows the
    // spinner: 24 x 0.375 = 9.0.
    EXPECT_EQ(page->udKnockRetardStepSize->Value(), 24);
    EXPECT_EQ(page->txtKnockRetardStepSize->text(), "9.0");
    // The recovery time takes the step the image holds: 5 x 60 / 6150 / 2 x 30.
    EXPECT_EQ(page->udKnockRecoveryTime->Value(), 5);
    // That product is 0.73. With the 24 the spinner shows it would be 0.59 and read "0.6", so this
    // text tells whether the raw step or the clamped one was used.
    EXPECT_EQ(page->txtKnockRecoveryTime->text(), "0.7");
    EXPECT_EQ(page->udThrottleOpenedRetard[0]->Value(), 43);
    EXPECT_EQ(page->udAdvanceIncreaseRate->Value(), 48);  // 256 - 0, above the Max
    EXPECT_EQ(page->txtAdvanceIncreaseRate->text(), "18.0");
    EXPECT_EQ(page->udTransProtRetard->Value(), 1);
    // Both ends of the duration range, 1 to 200 steps of 10 ms: the stored 0 shows as 1 step,
    // which is 10 ms, and the stored 255 below as 200 steps, which is 2000 ms.
    EXPECT_EQ(page->txtTransProtDurUpshift->text(), "10");
    EXPECT_EQ(page->txtTransProtDurDownshift->text(), "2000");
    page->CloseTab();

    // The other end of the rate, which the image holds as 256 minus the value: 255 means 1, the
    // smallest the spinner takes.
    UseIgnition(IgnitionWith([](ImageBuilder& b) { b.Byte(0x0BFB, 255); }));
    OpenPage();
    EXPECT_EQ(page->udAdvanceIncreaseRate->Value(), 1);
}

// ---------------------------------------------------------------- the ignition gate

TEST_F(IgnitionParametersTab, TheIgnitionSequenceDrivesEveryControl) {
    Ignition(false);
    OpenPage();
    EXPECT_EQ(EnabledGated(), QStringList());
    // The wait runs from the Tick that first sees the ignition on, not from the switch itself.
    // That Tick comes 0.3 s after the switch; the next, 0.4 s later, is still too early although
    // the ignition has been on for 0.7 s; the third, 0.6 s after the first, opens the gate.
    box.SetIgnition(true);
    services.clock.Advance(0.3);
    Tick();
    EXPECT_EQ(EnabledGated(), QStringList());
    services.clock.Advance(0.4);
    Tick();
    EXPECT_EQ(EnabledGated(), QStringList());
    services.clock.Advance(0.2);
    Tick();
    EXPECT_EQ(EnabledGated(), GatedNames());
    // Switching off has no such wait: the first Tick that sees it disables everything.
    box.SetIgnition(false);
    services.clock.Advance(0.2);
    Tick();
    EXPECT_EQ(EnabledGated(), QStringList());
    page->CloseTab();
    // Closing hands back what the gate took even though the ignition is still off. Otherwise the
    // controls would carry the gate's disabling into the next opening, where it could not be told
    // from the page's own.
    EXPECT_EQ(EnabledGated(), GatedNames());
    EXPECT_FALSE(page->tmrIgnOnOffCheck->isActive());
    // With the ignition already on when the page opens, the controls are usable at once, without a
    // Tick.
    Ignition(true);
    OpenPage();
    EXPECT_EQ(EnabledGated(), GatedNames());
    EXPECT_EQ(page->tmrIgnOnOffCheck->interval(), 1000);
    EXPECT_TRUE(page->tmrIgnOnOffCheck->isActive());
}

TEST_F(IgnitionParametersTab, WithoutAFuelImageTheScaleStaysDisabledAndThePageSaysWhy) {
    const QString noFuel = QStringLiteral(
        "You must load a fuel injection (LH) EPROM in order to be able to change this setting.");
    struct Case {
        const char* name;
        std::shared_ptr<EPROM> fuel;
        QString help;
    };
    // An LH 2.2 image is told with the same words as no image at all, while an LH image lacking
    // the tables gets a message of its own.
    const Case cases[] = {
        {"no fuel image", std::make_shared<EPROM>(), noFuel},
        {"LH 2.2 fuel image", TestImage_Base("QVL_LH22_EURO"), noFuel},
        {"fuel image without tables", Built(ImageBuilder().LHTypeA()),
         QString::fromLatin1(EZKPARAM_MSG_FUEL_WITHOUT_TABLE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.fuel);
        Ignition(false);
        OpenPage();
        IgnitionOnSettled();
        // The gate gives back what it took; the scale stays disabled.
        EXPECT_EQ(EnabledGated(), AllBut(kScaleControls));
        EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), c.help);
        // With no fuel scale to compare, the ignition image's value stands alone. Two differing
        // images would show both, as in "91% / 100%".
        EXPECT_EQ(page->lblLoadSignalScalingCurrent->text(), "100%");
        // The gate is closed once more before the page is, so that closing really has controls to
        // give back; the three of the scale must not be among them.
        Ignition(false);
        Tick();
        page->CloseTab();
        EXPECT_EQ(EnabledGated(), AllBut(kScaleControls));
    }
    // A fuel image loaded later: the next opening offers the scale again.
    Use("QVL_D");
    // The last case left the ignition off, and an opening in that state would show the gate's
    // disabling instead of the scale's.
    Ignition(true);
    OpenPage();
    EXPECT_EQ(EnabledGated(), GatedNames());
    EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), kExplanation.arg("100%"));
}

TEST_F(IgnitionParametersTab, AnImageWithoutAddressTableOffersOnlyTheFixedPlaces) {
    // The nine bytes from 0x064C put an 8 at 0x064C, 0x0650 and 0x0654, the three places of the
    // coding-plug option, which select option 3. The 0x3F at 0x0BF2 checks the cruise-map box.
    // Neither place is looked up in an address table, so both must still show on this image.
    UseIgnition(Built(ImageBuilder().EZKTypeA().Bytes(0x064C, {8, 0, 0, 0, 8, 0, 0, 0, 8}).Byte(0x0BF2, 0x3F)));
    OpenPage();
    EXPECT_EQ(EnabledGated(),
              QStringList({"udTransProtDurDownshift", "udTransProtDurUpshift", "udTransProtRetard",
                           "txtTransProtDurDownshift", "txtTransProtDurUpshift", "txtTransProtRetard", "chkEZKIgnoreWOT",
                           "txtLoadSignalScaling", "udLoadSignalScaling", "cmdChangeLoadSignalScaling",
                           "radioCodingPlugOverride_0", "radioCodingPlugOverride_1", "radioCodingPlugOverride_2",
                           "radioCodingPlugOverride_3"}));
    // Values found through the address table are left blank, so that no number read from a wrong
    // place is shown.
    EXPECT_EQ(page->txtKnockRetardStepSize->text(), "");
    EXPECT_EQ(page->txtAdvanceIncreaseRate->text(), "");
    EXPECT_TRUE(page->chkEZKIgnoreWOT->isChecked());
    EXPECT_TRUE(page->radioCodingPlugOverride[3]->isChecked());
}

// ---------------------------------------------------------------- knock control

TEST_F(IgnitionParametersTab, TheStepSizeWritesItsByteAndTheRecoveryTimeFollowsIt) {
    OpenEditable();
    Up(page->udKnockRetardStepSize);
    EXPECT_EQ(page->txtKnockRetardStepSize->text(), "3.4");  // 9 x 0.375 = 3.375
    EXPECT_EQ(page->txtKnockRecoveryTime->text(), "4.4");    // 100 x 60 / 6150 / 2 x 9 = 4.39
    // The recovery tables do not depend on the step: only the step is written.
    EXPECT_EQ(Writes(), std::vector<PemWrite>({E(0x3F4C, {9})}));
    // The Up and Down keys in the value's box and on the arrows.
    box.ClearJournal();
    // The keys work from the value's text box as well as from the arrows. Each press is one write,
    // so 9 goes to 8 and then 7.
    page->txtKnockRetardStepSize->setFocus();
    QTest::keyClick(page->txtKnockRetardStepSize, Qt::Key_Down);
    page->udKnockRetardStepSize->setFocus();
    QTest::keyClick(page->udKnockRetardStepSize, Qt::Key_Down);
    EXPECT_EQ(Writes(), std::vector<PemWrite>({E(0x3F4C, {8}), E(0x3F4C, {7})}));
    EXPECT_EQ(page->txtKnockRecoveryTime->text(), "3.4");  // 100 x 60 / 6150 / 2 x 7 = 3.41
    // From 7 the value reaches its lower end, 0, after seven clicks, and the other three do
    // nothing. The recovery time is a product with the step, so it becomes 0.0.
    Down(page->udKnockRetardStepSize, 10);
    EXPECT_EQ(IgnByte(0x3F4C), 0);
    EXPECT_EQ(page->txtKnockRecoveryTime->text(), "0.0");
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(IgnitionParametersTab, RecoveryValuesRewriteTheThreeTablesInSteps) {
    OpenEditable();
    // One click moves the value by 5, from 100 to 105, and rewrites three 16-byte tables that lie
    // 0x400 apart.
    Up(page->udKnockRecoveryTime);
    const QByteArray t105 = EZKIgnitionParameters::KnockRecoveryTable(105);
    EXPECT_EQ(Writes(), std::vector<PemWrite>({{'E', 0x12B0, t105}, {'E', 0x16B0, t105}, {'E', 0x1AB0, t105}}));
    EXPECT_EQ(page->txtKnockRecoveryTime->text(), "4.1");  // 105 x 60 / 6150 / 2 x 8 = 4.10
    EXPECT_FALSE(services.progress.Busy());
    // Two changes are one switching on and one switching off; a table written outside that span,
    // or a cursor left on, would show in these two lines.
    EXPECT_EQ(services.progress.BusyChanges(), 2);  // the busy cursor while the tables go out

    // Down to the smallest value, up to the largest and back to 100, by the arrows and the keys.
    struct Case {
        int32_t value;
        const char* table;
    };
    // The tables are written out here and not taken from KnockRecoveryTable, so they check that
    // function too. Each begins with the value itself: 0x05, 0xFF for 255 and 0x64 for 100.
    const Case cases[] = {
        {5, "05050504040404040404040404040404"},
        {255, "fff6ebdfd2c6b9aca094877b684b3626"},
        {100, "64605c57524e49433f3a3530291d150f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Clicks and keys in turn.
        page->udKnockRecoveryTime->setFocus();
        // Clicks and key presses alternate, each moving the value by 5, until it meets the target
        // exactly. A target that is no multiple of 5 would be stepped over back and forth and the
        // loop would not end.
        for (bool key = false; page->udKnockRecoveryTime->Value() != c.value; key = !key) {
            const bool up = page->udKnockRecoveryTime->Value() < c.value;
            if (key)
                QTest::keyClick(page->udKnockRecoveryTime, up ? Qt::Key_Up : Qt::Key_Down);
            else if (up)
                Up(page->udKnockRecoveryTime);
            else
                Down(page->udKnockRecoveryTime);
        }
        for (int32_t at : {0x12B0, 0x16B0, 0x1AB0}) {
            EXPECT_EQ(IgnPem(at, 16).toHex(), QByteArray(c.table)) << std::hex << at;
            EXPECT_EQ(Ign().GetImage().mid(at, 16).toHex(), QByteArray(c.table)) << std::hex << at;
        }
    }
    EXPECT_TRUE(PemsFollowImages());
}

// ---------------------------------------------------------------- transient conditions

TEST_F(IgnitionParametersTab, TransientRetardsAndTheAdvanceRate) {
    OpenEditable();
    Up(page->udThrottleOpenedRetard[0]);
    Down(page->udThrottleOpenedRetard[1]);
    Up(page->udLoadIncreasedRetard, 2);
    Up(page->udAdvanceIncreaseRate);
    // Two clicks on one spinner are two writes, 13 and then 14. The advance rate is stored as 256
    // minus the value, so going from 4 to 5 writes 251.
    EXPECT_EQ(Writes(), std::vector<PemWrite>({E(0x0B73, {17}), E(0x0B78, {7}), E(0x0B8D, {13}), E(0x0B8D, {14}),
                                               E(0x0BFB, {256 - 5})}));
    EXPECT_EQ(page->txtThrottleOpenedRetard[0]->text(), "6.4");
    EXPECT_EQ(page->txtThrottleOpenedRetard[1]->text(), "2.6");
    EXPECT_EQ(page->txtLoadIncreasedRetard->text(), "5.3");  // 14 x 0.375 = 5.25
    EXPECT_EQ(page->txtAdvanceIncreaseRate->text(), "1.9");
    // The ranges hold: no write beyond them.
    Down(page->udAdvanceIncreaseRate, 10);
    // Ten clicks from 5 stop at 1, which is stored as 256 - 1 = 255. A rate of 0 would need 256,
    // which no byte can hold.
    EXPECT_EQ(IgnByte(0x0BFB), 255);
    EXPECT_TRUE(PemsFollowImages());
}

TEST_F(IgnitionParametersTab, TheShiftRetardKeepsItsLimitAndTheUpshiftBothCopies) {
    // The values start next to the ends of their ranges, so that a few clicks reach the limits.
    UseIgnition(IgnitionWith([](ImageBuilder& b) { b.Byte(0x0B0A, 42).Byte(0x0B43, 199).Byte(0x0B53, 2); }));
    OpenEditable();
    Up(page->udTransProtRetard, 2);
    Down(page->udTransProtRetard, 2);
    // The byte at 0x0B9D follows the retard but does not go below 43: at 44 both places hold 44,
    // while at 42 the first holds 42 and the second stays at 43. Each click writes both places,
    // also when the second does not change.
    EXPECT_EQ(Writes(), std::vector<PemWrite>({E(0x0B0A, {43}), E(0x0B9D, {43}), E(0x0B0A, {44}), E(0x0B9D, {44}),
                                               E(0x0B0A, {43}), E(0x0B9D, {43}), E(0x0B0A, {42}),
                                               E(0x0B9D, {43})}));
    box.ClearJournal();
    Up(page->udTransProtDurUpshift, 3);  // stops at 200
    EXPECT_EQ(page->txtTransProtDurUpshift->text(), "2000");
    // Only the first of the three clicks changes the value, from 199 to 200, so there is one pair
    // of writes: the upshift duration is kept in two places. The downshift duration below has a
    // single one.
    EXPECT_EQ(Writes(), std::vector<PemWrite>({E(0x0B43, {200}), E(0x0B58, {200})}));
    box.ClearJournal();
    Down(page->udTransProtDurDownshift, 3);  // stops at 1
    EXPECT_EQ(page->txtTransProtDurDownshift->text(), "10");
    EXPECT_EQ(Writes(), std::vector<PemWrite>({E(0x0B53, {1})}));
}

// ---------------------------------------------------------------- full throttle, coding plug

TEST_F(IgnitionParametersTab, TheCruiseMapAtFullThrottle) {
    OpenEditable();
    Click(page->chkEZKIgnoreWOT);
    EXPECT_TRUE(page->chkEZKIgnoreWOT->isChecked());
    Click(page->chkEZKIgnoreWOT);
    // 0x3F is the checked state and 0x6E the unchecked one. Other values cannot be switched, since
    // the page would have no known state to show or to go back to.
    EXPECT_EQ(Writes(), std::vector<PemWrite>({E(0x0BF2, {0x3F}), E(0x0BF2, {0x6E})}));
    page->CloseTab();

    // A byte of neither known value: unchecked, and nothing to switch.
    UseIgnition(IgnitionWith([](ImageBuilder& b) { b.Byte(0x0BF2, 0x12); }));
    OpenEditable();
    EXPECT_FALSE(page->chkEZKIgnoreWOT->isChecked());
    EXPECT_FALSE(page->chkEZKIgnoreWOT->isEnabled());
    Click(page->chkEZKIgnoreWOT);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(IgnitionParametersTab, CodingPlugOptionsWriteTheirThreeBytes) {
    OpenEditable();
    // Option 0 is the one checked on opening, so it is clicked last, when choosing it is a change
    // that has to write.
    Click(page->radioCodingPlugOverride[3]);
    Click(page->radioCodingPlugOverride[1]);
    Click(page->radioCodingPlugOverride[2]);
    Click(page->radioCodingPlugOverride[0]);
    // Options 3, 1 and 2 put one value, 8, 0 or 4, in all three places. Option 0 puts 0, 4 and 8
    // there, so that the places differ.
    EXPECT_EQ(Writes(), std::vector<PemWrite>({E(0x064C, {8}), E(0x0650, {8}), E(0x0654, {8}), E(0x064C, {0}),
                                               E(0x0650, {0}), E(0x0654, {0}), E(0x064C, {4}), E(0x0650, {4}),
                                               E(0x0654, {4}), E(0x064C, {0}), E(0x0650, {4}), E(0x0654, {8})}));
    page->CloseTab();

    // What the first two bytes choose, shown without writing.
    struct Case {
        std::array<int32_t, 3> bytes;  // at 0x064C, 0x0650, 0x0654
        int option;
    };
    // The third byte is not looked at: 4, 4, 8 still shows option 2, and 8, 8, 0 shows option 3. A
    // first pair that fits no option, such as 0 and 8 or 12 and 12, falls back to option 0.
    const Case cases[] = {{{4, 4, 8}, 2}, {{0, 4, 8}, 0}, {{0, 8, 8}, 0}, {{12, 12, 12}, 0}, {{8, 8, 0}, 3}};
    for (const Case& c : cases) {
        UseIgnition(IgnitionWith([&](ImageBuilder& b) {
            b.Byte(0x064C, c.bytes[0]).Byte(0x0650, c.bytes[1]).Byte(0x0654, c.bytes[2]);
        }));
        OpenEditable();
        EXPECT_TRUE(page->radioCodingPlugOverride[static_cast<size_t>(c.option)]->isChecked()) << c.option;
        EXPECT_EQ(PemWrites(), 0);
        page->CloseTab();
    }
}

// ---------------------------------------------------------------- load-axis scale

TEST_F(IgnitionParametersTab, TheChosenScaleIsExplainedBeforeItIsApplied) {
    OpenEditable();
    Down(page->udLoadSignalScaling, 2);
    EXPECT_EQ(page->txtLoadSignalScaling->text(), "91%");
    EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), kExplanation.arg("91%"));
    // The scale in force stays as it was: it is read from the images, which change only with
    // Apply.
    EXPECT_EQ(page->lblLoadSignalScalingCurrent->text(), "100%");
    page->udLoadSignalScaling->setFocus();
    QTest::keyClick(page->udLoadSignalScaling, Qt::Key_Down);
    EXPECT_EQ(page->txtLoadSignalScaling->text(), "86%");  // 19 / 22 = 86.4 %
    // Thirty clicks from 19 end at 1, the lowest scale offered. A scale of 0 can therefore be
    // found in an image but not chosen here.
    Down(page->udLoadSignalScaling, 30);
    EXPECT_EQ(page->txtLoadSignalScaling->text(), "5%");
    EXPECT_EQ(PemWrites(), 0);  // nothing is written before Apply
}

TEST_F(IgnitionParametersTab, ApplyWithRecalculationChangesBothImagesAndTheMaps) {
    OpenEditable();
    // Eleven clicks from 22 leave 11, which is half the scale, hence the ratio 0.5 below.
    Down(page->udLoadSignalScaling, 11);
    const EPROM& ignition = Ign();
    std::vector<QByteArray> expected;
    // Worked out before Apply, from the maps as they still are. Done afterwards it would start
    // from maps already compressed and compress them a second time.
    for (int32_t base : LOADSCALING_IGN_MAPS) expected.push_back(LoadSignalScaling_RecalculateIgnMap(ignition, base, 0.5));
    // The answers are used in the order they are queued: the first Yes confirms the change, the
    // second asks for the maps to be recalculated.
    services.prompter.QueueAnswer(MsgAnswer::Yes);
    services.prompter.QueueAnswer(MsgAnswer::Yes);
    Click(page->cmdChangeLoadSignalScaling);

    ASSERT_EQ(services.prompter.Messages().size(), 2u);
    EXPECT_EQ(services.prompter.Messages()[0].text, kConfirm);
    EXPECT_EQ(services.prompter.Messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(services.prompter.Messages()[0].title, "Brightmoor");
    EXPECT_EQ(services.prompter.Messages()[1].text,
              "Do you also want to recalculate the ignition maps so that the advance value that was previously on "
              "the 100% row will now be on the 50% row?\r\n\r\nNote that repeated recalculation of maps will lead to "
              "loss of precision so it is recommended to do this only once.");
    EXPECT_EQ(services.prompter.Messages()[1].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(services.progress.Captions(), QStringList({"Applying change"}));
    // The scale alone takes 12 steps, as the test below shows. The three maps add 16 rows each, 48
    // in all, which makes 60.
    EXPECT_EQ(services.progress.Total(), 60);
    EXPECT_EQ(services.progress.LastCount(), 60);
    EXPECT_FALSE(services.progress.Active());

    EXPECT_EQ(Module1_FuelEPROM->LH23_GetLoadSignalScaling(), 11);
    EXPECT_EQ(ignition.EZK_GetLoadSignalScaling(), 11);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(ignition.GetImage().mid(LOADSCALING_IGN_MAPS[k], 256), expected[k]) << k;
    // The last new row repeats the old row 15; the first keeps row 0.
    EXPECT_EQ(IgnPem(0x10F0, 16), TestImage_Base("EZK_D-S4")->GetImage().mid(0x10F0, 16));
    EXPECT_TRUE(PemsFollowImages());
    EXPECT_EQ(page->lblLoadSignalScalingCurrent->text(), "50%");
    EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), kExplanation.arg("50%"));
    // One update for the whole change, although it touches two images and many rows.
    EXPECT_EQ(host.epromInfoUpdates, 1);
    EXPECT_TRUE(page->cmdChangeLoadSignalScaling->isEnabled());
}

TEST_F(IgnitionParametersTab, TheAnswersDecideWhatIsWritten) {
    const QByteArray mapsBefore = Ign().GetImage().mid(0x1000, 0x100);
    struct Case {
        const char* name;
        std::vector<MsgAnswer> answers;
        int messages;
        int32_t scale;  // both images afterwards
        int32_t steps;  // 0: no progress dialog
    };
    // The case that goes through must stay last. It leaves both images at 20, so a case after it
    // would start from there and the two clicks down would lead to 18 and not 20.
    const Case cases[] = {
        {"not sure", {MsgAnswer::No}, 1, 22, 0},
        {"cancelled at the maps", {MsgAnswer::Yes, MsgAnswer::Cancel}, 2, 22, 0},
        {"the scale only", {MsgAnswer::Yes, MsgAnswer::No}, 2, 20, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenEditable();
        Down(page->udLoadSignalScaling, 2);
        // The progress dialog's starts are counted over the whole test, so each case is measured
        // against the number before it.
        const int starts = services.progress.Starts();
        for (MsgAnswer a : c.answers) services.prompter.QueueAnswer(a);
        Click(page->cmdChangeLoadSignalScaling);
        EXPECT_EQ(static_cast<int>(services.prompter.Messages().size()), c.messages);
        EXPECT_EQ(Module1_FuelEPROM->LH23_GetLoadSignalScaling(), c.scale);
        EXPECT_EQ(Ign().EZK_GetLoadSignalScaling(), c.scale);
        EXPECT_EQ(Ign().GetImage().mid(0x1000, 0x100), mapsBefore);
        EXPECT_EQ(services.progress.Starts(), starts + (c.steps > 0 ? 1 : 0));
        if (c.steps > 0) {
            EXPECT_EQ(services.progress.Total(), c.steps);
            EXPECT_EQ(services.progress.LastCount(), c.steps);
        } else {
            // Both questions come before the first write. Cancelling at the second therefore
            // leaves the scale alone as well, although the first was answered with Yes.
            EXPECT_EQ(PemWrites(), 0);
        }
        EXPECT_TRUE(PemsFollowImages());
        page->CloseTab();
    }
}

TEST_F(IgnitionParametersTab, AnApplyThatResolvesAMismatchClearsTheWarning) {
    Use(FuelScaled(20));
    OpenEditable();
    EXPECT_EQ(page->lblLoadSignalScalingHelp->text(),
              "Mismatched settings on fuel injection (LH = 91%) vs. ignition (EZK = 100%) EPROMs! Change the setting "
              "below to the desired value to apply this same value to both EPROMs.");
    EXPECT_EQ(HelpColour(), QColor(255, 0, 0));
    // The fuel image's scale comes first and the ignition image's second. The spinner starts from
    // the ignition one, 22.
    EXPECT_EQ(page->lblLoadSignalScalingCurrent->text(), "91% / 100%");
    EXPECT_EQ(page->udLoadSignalScaling->Value(), 22);

    Down(page->udLoadSignalScaling);
    // As soon as a new value is chosen, its explanation takes the place of the warning, even
    // though the images still disagree.
    EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), kExplanation.arg("95%"));
    services.prompter.QueueAnswer(MsgAnswer::Yes);
    Click(page->cmdChangeLoadSignalScaling);
    // No question about the maps when the images disagreed.
    EXPECT_EQ(services.prompter.Texts(), QStringList({kConfirm}));
    // Twelve steps are the scale alone; the maps are left as they are.
    EXPECT_EQ(services.progress.Total(), 12);
    EXPECT_EQ(Module1_FuelEPROM->LH23_GetLoadSignalScaling(), 21);
    EXPECT_EQ(Ign().EZK_GetLoadSignalScaling(), 21);
    EXPECT_EQ(page->lblLoadSignalScalingCurrent->text(), "95%");
    EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), kExplanation.arg("95%"));
    EXPECT_EQ(HelpColour(), page->palette().color(QPalette::WindowText));
    EXPECT_TRUE(PemsFollowImages());
}

TEST_F(IgnitionParametersTab, AnIgnitionScaleOfZeroIsSetWithoutRecalculatingAndThePageSaysWhy) {
    const QString why = QString::fromLatin1(EZKPARAM_MSG_NO_RATIO);
    struct Case {
        const char* name;
        std::shared_ptr<EPROM> fuel;
        QString help;
    };
    // In the first case the images disagree, so the warning comes before the reason. In the second
    // both read 0 and so agree: the plain explanation is shown, with 5% because the spinner cannot
    // go below 1.
    const Case cases[] = {
        {"fuel 22", FuelScaled(22),
         "Mismatched settings on fuel injection (LH = 100%) vs. ignition (EZK = 0%) EPROMs! Change the setting below "
         "to the desired value to apply this same value to both EPROMs." +
             why},
        // The fuel image's scale byte 0 reads alike: still no ratio to recalculate with.
        {"fuel 0", Built(ImageBuilder().Bytes(0, TestImage_Base("QVL_D")->GetImage()).Byte(0x307D, 0)),
         kExplanation.arg("5%") + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.fuel);
        // The ignition image's first load byte at 254 reads as scale 0.
        UseIgnition(IgnitionWith([](ImageBuilder& b) { b.Byte(0x12C0, 254); }));
        const QByteArray map = Ign().GetImage().mid(0x1000, 0x100);
        OpenEditable();
        EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), c.help);
        EXPECT_EQ(page->udLoadSignalScaling->Value(), 1);
        // Ten clicks up from 1 give 11, which is 50%. The reason stays in the text, because it
        // depends on the old scale in the image: the ratio of new to old would divide by 0.
        Up(page->udLoadSignalScaling, 10);
        EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), kExplanation.arg("50%") + why);
        // A single answer is queued, as the question about the maps must not come.
        services.prompter.QueueAnswer(MsgAnswer::Yes);
        Click(page->cmdChangeLoadSignalScaling);
        EXPECT_EQ(services.prompter.Texts(), QStringList({kConfirm}));
        EXPECT_EQ(Module1_FuelEPROM->LH23_GetLoadSignalScaling(), 11);
        EXPECT_EQ(Ign().EZK_GetLoadSignalScaling(), 11);
        EXPECT_EQ(Ign().GetImage().mid(0x1000, 0x100), map);
        // The image now holds 11, a scale a ratio can be formed with, so the reason is gone.
        EXPECT_EQ(page->lblLoadSignalScalingHelp->text(), kExplanation.arg("50%"));
        EXPECT_TRUE(PemsFollowImages());
        page->CloseTab();
    }
}

// The running ignition ECU does not confirm the second row of the second
// map: both images go back, and so do both PEMs, read back to confirm. A box
// lost there for good cannot be put back: the message says so instead of
// claiming both are back, after one wait for the box for both images.
// These faults of a write-through meet the box at each of the round trips it
// may answer after.
using IgnitionParametersFaults = AtRoundTrip<IgnitionParametersTab>;
// Runs each TEST_P of this suite at each round trip, including the one on unconfirmed writes
// further down.
INSTANTIATE_TEST_SUITE_P(RoundTrips, IgnitionParametersFaults, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

TEST_P(IgnitionParametersFaults, AFailedApplyPutsBothImagesBackAndSaysWhatHolds) {
    struct Case {
        const char* what;
        BoxFault fault;
        bool pemsBack;
        QString message;
    };
    // The unplugged box comes last, because it leaves the PEMs different from their images, and a
    // case after it would not start from a matching pair.
    const Case cases[] = {
        {"no reply", BoxFault::NoReply, true,
         "The change could not be applied: the Brightmoor device did not confirm a write to the running ECU. Both "
         "EPROM images and the PEMs of the LH (fuel) and EZK (ignition) ECUs are as they were before the change. "
         "Please try again after turning ignition off for more than 10 seconds."},
        {"unplugged for good", BoxFault::Unplug, false,
         "The change could not be applied: the Brightmoor device did not confirm a write to the running ECU. The PEMs "
         "of the LH (fuel) and EZK (ignition) ECUs may hold part of the change: the Brightmoor device could not "
         "confirm that they were put back as they were. The EPROM images are as they were before the change.\r\n\r\n"
         "Before starting the engine, load the images into the PEMs again: save them with File > Save both EPROMs, then "
         "open each saved file with File > Open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenEditable();
        const QByteArray fuelBefore = Module1_FuelEPROM->GetImage();
        const QByteArray ignitionBefore = Ign().GetImage();
        Down(page->udLoadSignalScaling, 11);
        // Emptied so that the messages count from this Apply: the two questions are 0 and 1, and
        // the error is 2.
        services.prompter.Clear();
        services.prompter.QueueAnswer(MsgAnswer::Yes);
        services.prompter.QueueAnswer(MsgAnswer::Yes);
        QByteArray row;
        // The start of the one request to fault: the write command, the ignition target and the
        // address with its high byte first, 0x1410. That is 16 bytes, one row, into the map at
        // 0x1400. Other writes do not match and go through, so there is something to put back.
        row.append(static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)).append('E').append(char(0x14)).append(char(0x10));
        box.InjectFault(row, c.fault, 1, 0);
        Click(page->cmdChangeLoadSignalScaling);

        EXPECT_EQ(Module1_FuelEPROM->GetImage(), fuelBefore);
        EXPECT_EQ(Ign().GetImage(), ignitionBefore);
        // Compared with the flag of the case and not simply expected to be true, since the lost
        // box must leave a difference for the message to be right.
        EXPECT_EQ(static_cast<bool>(PemsFollowImages()), c.pemsBack);
        ASSERT_EQ(services.prompter.Messages().size(), 3u);
        EXPECT_EQ(services.prompter.Messages()[2].text, c.message);
        EXPECT_EQ(services.prompter.Messages()[2].title, "Error");
        EXPECT_EQ(services.progress.Captions().count(CODECHANGE_WAIT_CAPTION), c.pemsBack ? 0 : 1);
        EXPECT_FALSE(services.progress.Active());
        // The page is read anew from the restored images, so the chosen 11 is dropped and the old
        // scale shows again.
        EXPECT_EQ(page->lblLoadSignalScalingCurrent->text(), "100%");
        EXPECT_EQ(page->udLoadSignalScaling->Value(), 22);
        page->CloseTab();
    }
    // One update for each of the two failed changes: a change that was put back refreshes the
    // information too.
    EXPECT_EQ(host.epromInfoUpdates, 2);
}

// The edits that write one value in several places, made with the keyboard
// in their value boxes (or a click for the coding-plug override), each with a
// fault at its second write to the running PEM: the running ECU takes the
// whole edit or none of it, and the page shows what the image holds.
class IgnitionParametersSeveralPlaces : public IgnitionParametersTab,
                                        public ::testing::WithParamInterface<SeveralPlacesCase> {};

TEST_P(IgnitionParametersSeveralPlaces, TheEditIsAllOrNothing) { ExpectSeveralPlacesEditAllOrNothing(GetParam()); }

// These edits write two or three places each: three option bytes, two bytes for the shift retard,
// two copies of the upshift duration and three recovery tables. A setting kept in one place has no
// second write to fault and does not belong in this list.
INSTANTIATE_TEST_SUITE_P(Edits, IgnitionParametersSeveralPlaces,
                         ::testing::ValuesIn(SeveralPlacesCases({{"CodingPlugOverride", "radioCodingPlugOverride_3"},
                                                                 {"ShiftRetard", "txtTransProtRetard"},
                                                                 {"UpshiftDuration", "txtTransProtDurUpshift"},
                                                                 {"KnockRecovery", "txtKnockRecoveryTime"}})),
                         SeveralPlacesCaseName);

TEST_P(IgnitionParametersFaults, AWriteTheBoxDoesNotConfirmIsToldOnce) {
    OpenEditable();
    // With -1 the fault has no end, and the lone command byte matches a write to either ECU. The
    // writes that put an edit back later in this test go unanswered too.
    box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM)), BoxFault::NoReply, -1);
    // A setting of one write that the PEM took, though its answer never
    // came: the read-back finds it there, and nothing is told.
    const uint8_t step = IgnByte(Ign().GetEPROMAddress(EZKPARAM_ENTRY_KNOCK_STEP));
    // One click, one write. The reply is lost, but the byte arrived, so the edit stands in the
    // image and in the PEM.
    Up(page->udKnockRetardStepSize);
    EXPECT_TRUE(services.prompter.Messages().empty());
    EXPECT_EQ(IgnByte(Ign().GetEPROMAddress(EZKPARAM_ENTRY_KNOCK_STEP)), step + 1);
    EXPECT_TRUE(PemsFollowImages());
    EXPECT_EQ(page->udKnockRetardStepSize->Value(), step + 1);
    // The three recovery tables are one change: the first table is not
    // confirmed, so none of it stays in the image, and the PEM reads back as
    // the image.
    services.prompter.Clear();
    // Taken after the step was changed, so the knock step's new value belongs to what must remain:
    // only the recovery edit is undone.
    const QByteArray before = Ign().GetImage();
    const int32_t recovery = page->udKnockRecoveryTime->Value();
    Up(page->udKnockRecoveryTime);
    // One message for the whole edit, even though the writes that undo it get no answer either.
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(services.prompter.Messages()[0].text, QString::fromLatin1(PARAMPAGE_MSG_WRITE_FAILED));
    EXPECT_EQ(Ign().GetImage(), before);
    EXPECT_TRUE(PemsFollowImages());
    // The spinner goes back to the value the image holds; left on the refused one, its next click
    // would start from a value that is stored nowhere.
    EXPECT_EQ(page->udKnockRecoveryTime->Value(), recovery);
}

// Every caption, value and button text reads whole in every window from the
// smallest up.
TEST_F(IgnitionParametersTab, EveryTextReadsWholeAtEveryWindowSize) {
    // The page is opened and closed through these two functions, and the check looks at the
    // laid-out page alone, so the size handed to it goes unused.
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { OpenPage(); }, [this] { page->CloseTab(); },
                         [this](QSize) { Layout_ExpectPageWhole(page->picTab); });
}

}  // namespace
