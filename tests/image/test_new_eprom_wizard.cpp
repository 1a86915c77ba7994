// The New EPROM wizard without a window: whole runs from the stored choices
// through the user's clicks to the base image and the choices stored back.

#include "image/new_eprom_wizard.h"
#include "support/fakes.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Index k ties three lists together: KEYS[k], settings[k] and written[k] of a row. In order they
// are the ECU choice, the air metering and the fuel baseline, so a change of order here has to be
// made in every row too.
const QString SECTION = QStringLiteral("EPROM");
const char* const KEYS[] = {"NewDefault", "NewDefaultRangeMAF", "NewDefaultTPSMap"};

// One run of the wizard. In the page digits 1 is the ECU page, 4 air metering, 2 the fuel baseline
// and 3 the ignition baseline, so "1430" is an EZK run and "1420" an LH 2.3 Alpha-N run. The
// trailing 0 appears only when the last Next finishes the wizard.
struct WizardCase {
    const char* what;
    const char* settings[3];  // stored before the run; nullptr: none
    // '0'..'3' click that button, 'N' Next, 'B' Back, 'C' Cancel.
    const char* clicks;
    // The page shown after loading and after every Next and Back (0: finished).
    const char* pages;
    const char* resource;
    // An empty {} leaves all three pointers null, so a cancelled first run must leave no key
    // behind at all.
    const char* written[3];  // the settings after the run; nullptr: not there
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WizardCase; failures then show the row's text instead of raw bytes.
void PrintTo(const WizardCase& r, std::ostream* os) { *os << r.what; }

class WizardRun : public ::testing::TestWithParam<WizardCase> {
protected:
    FakeServices services;
};

TEST_P(WizardRun, ClicksGiveTheBaseImageAndTheStoredChoices) {
    const WizardCase& r = GetParam();
    // Has to come before Form_Load, which turns the stored choices into presets. A null entry is
    // skipped, so its key is absent rather than empty.
    for (int k = 0; k < 3; ++k)
        if (r.settings[k]) services.settings.SaveSetting(SECTION, KEYS[k], r.settings[k]);

    NewEPROMWizard w;
    w.Form_Load();
    std::string pages = std::to_string(w.CurrentPage());
    for (const char* c = r.clicks; *c; ++c) {
        switch (*c) {
        case 'N': w.cmdNext_Click(); break;
        case 'B': w.cmdPrev_Click(); break;
        case 'C': w.cmdCancel_Click(); break;
        default: w.radio_Click(*c - '0'); break;
        }
        // Button clicks and Cancel add no digit, so "0N1C" gives "14": page 1 on loading, page 4
        // after the one Next.
        if (*c == 'N' || *c == 'B') pages += std::to_string(w.CurrentPage());
    }
    EXPECT_EQ(pages, r.pages);
    // Finishing and cancelling both close the wizard, so each row's clicks have to run past the
    // last page or end in 'C'.
    EXPECT_TRUE(w.Closed());
    EXPECT_EQ(w.ResourceName(), QString::fromLatin1(r.resource));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(KEYS[k]);
        if (r.written[k]) {
            EXPECT_EQ(services.settings.Value(SECTION, KEYS[k]), QString::fromLatin1(r.written[k]));
        } else {
            EXPECT_FALSE(services.settings.Has(SECTION, KEYS[k]));
        }
    }
}

// The row texts hold spaces, which GoogleTest forbids in test names, so the tests are called run0,
// run1 and so on by position; inserting a row renames the later ones. The row after an Alpha-N run
// shows the presets at work: the stored EZK_D-TPS-GT selects EZK, so the first N needs no click; 0
// replaces the preset Alpha-N by standard MAF, which leads to page 3; 1 picks GT there, giving
// EZK_D-GT and "0" for the air metering.
INSTANTIATE_TEST_SUITE_P(
    Runs, WizardRun,
    ::testing::Values(
        WizardCase{"first run, LH 2.3 with the preset standard MAF", {}, "0NN", "140", "QVL_D", {"QVL_D", "0", "0"}},
        WizardCase{"stored EZK GT with RangeMAF, three Nexts",
            {"EZK_D-GT", "1", nullptr},
            "NNN",
            "1430",
            "EZK_D-GT-RANGEMAF",
            {"EZK_D-GT", "1", "0"}},
        WizardCase{"EZK with Alpha-N ends on the air metering page",
            {},
            "1N2N",
            "140",
            "EZK_D-TPS-GT",
            {"EZK_D-TPS-GT", "TPS", "0"}},
        WizardCase{"EZK after an Alpha-N run: ECU preset, no ignition baseline",
            {"EZK_D-TPS-GT", "TPS", "0"},
            "N0N1N",
            "1430",
            "EZK_D-GT",
            {"EZK_D-GT", "0", "0"}},
        WizardCase{"EZK MAP", {"EZK_D-GTS", "MAP", nullptr}, "NN", "140", "EZK_D-MAP", {"EZK_D-MAP", "MAP", "0"}},
        WizardCase{"EZK standard MAF with GTS maps", {}, "1NN2N", "1430", "EZK_D-GTS", {"EZK_D-GTS", "0", "0"}},
        WizardCase{"LH 2.3 Alpha-N, stock intake", {}, "0N2N0N", "1420", "QVL_D-TPS-GT", {"QVL_D", "TPS", "1"}},
        WizardCase{"LH 2.3 Alpha-N, ITB setup", {}, "0N2N1N", "1420", "QVL_D-TPS-ITB", {"QVL_D", "TPS", "2"}},
        WizardCase{"LH 2.3 RangeMAF", {"QVL_D", "0", "2"}, "N1N", "140", "QVL_D-RANGEMAF", {"QVL_D", "1", "2"}},
        WizardCase{"LH 2.3 MAP keeps the stored fuel baseline", {"QVL_D", "MAP", "2"}, "NN", "140", "QVL_D-MAP",
            {"QVL_D", "MAP", "2"}},
        WizardCase{"an EZK run writes back the fuel baseline it was preset with",
            {"EZK_D-S4", nullptr, "2"},
            "NNN",
            "1430",
            "EZK_D-S4",
            {"EZK_D-S4", "0", "2"}},
        WizardCase{"Back from the ignition page, then from the air metering page",
            {"EZK_D-S4", "0", nullptr},
            "NNBBN1NN",
            "14341430",
            "EZK_D-S4-RANGEMAF",
            {"EZK_D-S4", "1", "0"}},
        WizardCase{"Back keeps the air metering picked before it",
            {"QVL_D", nullptr, nullptr},
            "N2B1NN",
            "14140",
            "EZK_D-TPS-GT",
            {"EZK_D-TPS-GT", "TPS", "0"}},
        WizardCase{"cancel on the second page writes nothing", {}, "0N1C", "14", "", {}},
        WizardCase{"cancel keeps the stored choices as they were",
            {"EZK_D-GT", "1", "2"},
            "NNC",
            "143",
            "",
            {"EZK_D-GT", "1", "2"}}),
    [](const ::testing::TestParamInfo<WizardCase>& info) { return "run" + std::to_string(info.index); });

class Wizard : public ::testing::Test {
protected:
    FakeServices services;
};

TEST_F(Wizard, FirstRunShowsNoSelectionUntilAButtonIsPicked) {
    NewEPROMWizard w;
    w.Form_Load();
    EXPECT_EQ(w.CurrentPage(), NEWEPROM_PAGE_ECU);
    EXPECT_EQ(w.Prompt(), QStringLiteral("Select ECU for loading the new EPROM image:"));
    EXPECT_EQ(w.SelectedButton(), -1);
    EXPECT_FALSE(w.NextEnabled());
    EXPECT_FALSE(w.BackEnabled());
    w.cmdNext_Click();  // disabled: nothing happens
    EXPECT_EQ(w.CurrentPage(), NEWEPROM_PAGE_ECU);
    w.radio_Click(3);  // not shown on this page
    EXPECT_FALSE(w.NextEnabled());
    w.radio_Click(0);
    EXPECT_TRUE(w.NextEnabled());
    w.cmdNext_Click();
    EXPECT_EQ(w.CurrentPage(), NEWEPROM_PAGE_AIR_METERING);
    EXPECT_TRUE(w.BackEnabled());
    EXPECT_EQ(w.SelectedButton(), 0);  // no stored air metering means standard MAF
    // A preset selection enables Next on its own, without a click.
    EXPECT_TRUE(w.NextEnabled());
}

// Stored values that no page offers, or that the wizard never writes, preset nothing.
TEST_F(Wizard, UnknownStoredChoicesPresetNothing) {
    // This is the name of a base image, not of a stored choice: a RangeMAF run stores EZK_D-S4
    // here and "1" under the second key.
    services.settings.SaveSetting(SECTION, "NewDefault", "EZK_D-S4-RANGEMAF");
    services.settings.SaveSetting(SECTION, "NewDefaultRangeMAF", "2");
    services.settings.SaveSetting(SECTION, "NewDefaultTPSMap", "3");
    NewEPROMWizard w;
    w.Form_Load();
    EXPECT_EQ(w.ECU(), 0);
    EXPECT_EQ(w.SelectedButton(), -1);
    w.radio_Click(0);
    w.cmdNext_Click();
    // The stored "2" is none of the values that runs write there ("0", "1", "TPS", "MAP"), so the
    // type stays 0.
    EXPECT_EQ(w.AirMeteringType(), 0);
    EXPECT_EQ(w.SelectedButton(), -1);
    EXPECT_FALSE(w.NextEnabled());
    w.radio_Click(2);
    w.cmdNext_Click();
    // Fuel baseline 3 is stored but the page has two buttons.
    EXPECT_EQ(w.CurrentPage(), NEWEPROM_PAGE_FUEL_BASELINE);
    // Unlike the ECU and the air metering, the unknown number is kept as it is. Buttons 0 and 1
    // stand for baselines 1 and 2, so 3 would need a button 2, and nothing is selected.
    EXPECT_EQ(w.FuelBaseline(), 3);
    EXPECT_EQ(w.SelectedButton(), -1);
    EXPECT_FALSE(w.NextEnabled());
}

TEST_F(Wizard, PagesShowTheirPromptsAndButtons) {
    struct Page {
        int32_t page;
        const char* prompt;
        std::vector<NewEPROMOption> options;
    };
    const Page pages[] = {
        {NEWEPROM_PAGE_ECU,
         "Select ECU for loading the new EPROM image:",
         {{"LH 2.3", "LH 2.3 fuel injection ECU"}, {"EZK", "EZK ignition ECU"}}},
        {NEWEPROM_PAGE_AIR_METERING,
         "Select type of air metering system fitted to car:",
         {{"Standard MAF", "Stock MAF sensor"},
          {"Harrowdale RangeMAF", "RangeMAF extended range MAF sensor from Harrowdale"},
          {"Harrowdale Alpha-N", "Throttle position sensor (TPS) based system from Harrowdale"},
          {"Harrowdale MAP", "Manifold absolute pressure (MAP) sensor based system from Harrowdale"}}},
        {NEWEPROM_PAGE_FUEL_BASELINE,
         "Select baseline fuel maps to use:",
         {{"Stock intake", "Developed on a K40 GT engine but usable also on S4 and GTS engines"},
          {"ITB setup", "Developed on an individual throttle body (ITB) setup on a race car"}}},
        {NEWEPROM_PAGE_IGNITION_BASELINE,
         "Select baseline ignition maps to use:",
         {{"S4", ""}, {"GT", ""}, {"GTS", ""}}},
    };
    for (const Page& p : pages) {
        EXPECT_EQ(NewEPROMWizard::PagePrompt(p.page), QString::fromLatin1(p.prompt));
        // The order counts as well as the texts: the position of an option is the index
        // radio_Click takes.
        EXPECT_EQ(NewEPROMWizard::PageOptions(p.page), p.options) << p.page;
    }
    EXPECT_TRUE(NewEPROMWizard::PageOptions(NEWEPROM_PAGE_DONE).empty());
}

TEST_F(Wizard, DebugModeFollowsTheLastMousePressOnNext) {
    NewEPROMWizard w;
    w.Form_Load();
    w.radio_Click(0);
    const int32_t shiftCtrl = NEWEPROM_SHIFT_MASK | NEWEPROM_CTRL_MASK;
    w.cmdNext_MouseDown(NEWEPROM_LEFT_BUTTON, shiftCtrl);
    EXPECT_TRUE(w.debugmode());
    w.cmdNext_Click();
    EXPECT_TRUE(w.debugmode());  // a Next from the keyboard changes nothing
    // The modifiers are compared as a whole, so Shift and Ctrl with Alt added do not count, and
    // this press also clears the mode set before.
    w.cmdNext_MouseDown(NEWEPROM_LEFT_BUTTON, shiftCtrl | NEWEPROM_ALT_MASK);
    EXPECT_FALSE(w.debugmode());
    w.cmdNext_MouseDown(2, shiftCtrl);
    EXPECT_FALSE(w.debugmode());
    w.cmdNext_MouseDown(NEWEPROM_LEFT_BUTTON, NEWEPROM_CTRL_MASK);
    EXPECT_FALSE(w.debugmode());
    w.cmdNext_MouseDown(NEWEPROM_LEFT_BUTTON, shiftCtrl);
    // The first Next led to the air metering page with standard MAF preset, so this one finishes
    // the run.
    w.cmdNext_Click();
    EXPECT_EQ(w.ResourceName(), QStringLiteral("QVL_D"));
    EXPECT_TRUE(w.debugmode());
}

TEST_F(Wizard, EveryCompleteChoiceNamesABuiltInBaseImage) {
    // Choices that no run can finish with name nothing.
    EXPECT_EQ(NewEPROMWizard::ResourceNameFor(NEWEPROM_ECU_LH23, NEWEPROM_AIR_ALPHA_N, 3, 0), QString());
    EXPECT_EQ(NewEPROMWizard::ResourceNameFor(NEWEPROM_ECU_EZK, NEWEPROM_AIR_RANGEMAF, 0, 0), QString());
    EXPECT_EQ(NewEPROMWizard::ResourceNameFor(0, NEWEPROM_AIR_MAF, 1, 1), QString());
    // MAP has no baseline to pick, so two zeros are a complete choice here, though the same zeros
    // name nothing for RangeMAF.
    EXPECT_EQ(NewEPROMWizard::ResourceNameFor(NEWEPROM_ECU_EZK, NEWEPROM_AIR_MAP, 0, 0), QStringLiteral("EZK_D-MAP"));
}

}  // namespace
