// The "Fuel testing" page in the program: there with an LH 2.3 image while
// the experimental features are on, and its MAF signal filtering patch
// reaching the fuel PEM through the real link.

#include "image/eprom_maf_filter.h"
#include "monitor/frm_tab_test_fuel.h"
#include "shared/misc_resources.h"
#include "shell/tab_pages.h"
#include "shell_fixture.h"

#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

using FuelTesting = ShellTest;

TEST_F(FuelTesting, ThePageAppearsWithTheExperimentalFeaturesAndPutsThePatchIntoTheFuelPEM) {
    s.settings.SaveSetting("ExperimentalFeatures", "Enable", "1");
    main = Main(GUI_NewTabForm);
    frmMain& w = *main;
    w.show();
    w.FileOpen(WriteImage("tune.bin", ImageBuilder().Bytes(0, Misc_LoadBaseImage(QStringLiteral("QVL_D")))));
    ASSERT_EQ(Captions().last(), "Fuel testing");
    auto* page = dynamic_cast<frmTabTestFuel*>(w.GUI().Page(TAB_TEST_FUEL));
    ASSERT_NE(page, nullptr);

    // The user clicks the tab, then the patch button, and agrees.
    QTabBar* strip = w.tbsMain;
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(strip->count() - 1).center());
    ASSERT_TRUE(page->picTab->isVisible());
    EXPECT_TRUE(page->tmrMonitor->isActive());
    EXPECT_EQ(page->MafState(), MafFilterState::Absent);
    s.prompter.AnswerWhen("IRREVERSIBLE", MsgAnswer::Yes);
    QTest::mouseClick(page->cmdMafFilteringPatch, Qt::LeftButton);

    const EPROM& fuel = *Module1_FuelEPROM;
    EXPECT_EQ(MafFilter_Check(&fuel, MafFilter_LoadCode()), MafFilterState::Present);
    EXPECT_EQ(page->MafState(), MafFilterState::Present);
    EXPECT_EQ(s.box.PEM(1).content.mid(fuel.GetPEMOffset(), 16384), fuel.GetImage());
    EXPECT_TRUE(fuel.HasBeenModified());

    // Switched off, the page leaves the strip.
    w.mnuToolsExperimentalFeatures->trigger();
    EXPECT_FALSE(Captions().contains("Fuel testing"));
    EXPECT_FALSE(page->tmrMonitor->isActive());
    w.close();
}

}  // namespace
