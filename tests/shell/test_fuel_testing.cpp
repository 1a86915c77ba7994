// The "Fuel testing" page in the program: there with an LH 2.3 image while
// the experimental features are on, and its MAF signal filtering patch
// reaching the fuel PEM through the real link.

#include "image/eprom_maf_filter.h"
#include "monitor/frm_tab_test_fuel.h"
#include "shared/misc_resources.h"
#include "shell/tab_pages.h"
#include "shell_fixture.h"

#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

class FuelTesting : public ShellTest {
protected:
    // The program with the experimental features on and an LH 2.3 image loaded.
    frmMain& StartWithAnLH23Image() {
        s.settings.SaveSetting("ExperimentalFeatures", "Enable", "1");
        main = Main(GUI_NewTabForm);
        main->show();
        main->FileOpen(WriteImage("tune.bin", ImageBuilder().Bytes(0, Misc_LoadBaseImage(QStringLiteral("QVL_D")))));
        return *main;
    }
};

TEST_F(FuelTesting, ThePageAppearsWithTheExperimentalFeaturesAndPutsThePatchIntoTheFuelPEM) {
    frmMain& w = StartWithAnLH23Image();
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

// Tools > Enable experimental features, unticked through the opened menu,
// is refused while the image runs on a fixed pulse width: the page that
// switches it off would go with it.
TEST_F(FuelTesting, TheExperimentalFeaturesStayOnWhileTheFixedPulseWidthIsOn) {
    frmMain& w = StartWithAnLH23Image();
    auto* page = dynamic_cast<frmTabTestFuel*>(w.GUI().Page(TAB_TEST_FUEL));
    ASSERT_NE(page, nullptr);
    QTabBar* strip = w.tbsMain;
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(strip->count() - 1).center());
    page->tmrMonitor_Timer();
    ASSERT_TRUE(page->chkEnableFixedPW->isEnabled());
    QCheckBox* fixedPW = page->chkEnableFixedPW;
    const QPoint indicator(fixedPW->height() / 2, fixedPW->height() / 2);
    QTest::mouseClick(fixedPW, Qt::LeftButton, {}, indicator);
    ASSERT_TRUE(Module1_FuelEPROM->LH23_IsFixedInjPWEnabled());

    QMenuBar* bar = w.menuBar();
    const auto untick = [&] {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(w.mnuTools->menuAction()).center());
        EXPECT_TRUE(w.mnuTools->isVisible());
        QTest::mouseClick(w.mnuTools, Qt::LeftButton, {},
                          w.mnuTools->actionGeometry(w.mnuToolsExperimentalFeatures).center());
    };
    const auto messages = s.prompter.Texts().size();
    untick();
    ASSERT_EQ(s.prompter.Texts().size(), messages + 1);
    EXPECT_TRUE(s.prompter.Texts().back().endsWith("Switch off the fixed pulse width on the Fuel testing tab first."));
    EXPECT_TRUE(w.mnuToolsExperimentalFeatures->isChecked());
    EXPECT_TRUE(Captions().contains("Fuel testing"));
    EXPECT_EQ(s.settings.Value("ExperimentalFeatures", "Enable"), "1");

    // Switched off on the page, the features go off.
    QTest::mouseClick(fixedPW, Qt::LeftButton, {}, indicator);
    ASSERT_FALSE(Module1_FuelEPROM->LH23_IsFixedInjPWEnabled());
    untick();
    EXPECT_EQ(s.prompter.Texts().size(), messages + 1);
    EXPECT_FALSE(w.mnuToolsExperimentalFeatures->isChecked());
    EXPECT_FALSE(Captions().contains("Fuel testing"));
    EXPECT_EQ(s.settings.Value("ExperimentalFeatures", "Enable"), "0");
    w.close();
}

}  // namespace
