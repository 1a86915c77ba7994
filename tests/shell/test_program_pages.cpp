// The program's own pages in its main window, as brightmoor-demo runs them on
// the simulated box: the Fuel parameters page on the tab strip of an LH 2.3
// image, usable while the ignition is on, every edit going to the fuel PEM of
// the running ECU.

#include "parameters/frm_tab_parameters_lh23.h"
#include "shared/misc_resources.h"
#include "shared/up_down_control.h"
#include "shell/tab_pages.h"
#include "shell_fixture.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

using ProgramPages = ShellTest;

TEST_F(ProgramPages, AnEditOnTheFuelParametersPageReachesTheRunningFuelECU) {
    s.box.PEM(1).content = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
    s.box.PEM(2).content = Misc_LoadBaseImage(QStringLiteral("EZK_D-S4"));
    s.box.SetIgnition(true);
    s.clock.Advance(1.0);
    main = Main(GUI_NewTabForm);
    main->mnuFileDownload->trigger();  // both images from the running ECUs' PEMs
    ASSERT_EQ(Module1_FuelEPROM->GetECUType(), ECUTYPE_LH23);

    const int position = static_cast<int>(Captions().indexOf(QStringLiteral("Fuel parameters")));
    ASSERT_GE(position, 0);
    main->GUI().SelectTab(position);
    auto* page = dynamic_cast<frmTabParametersLH23*>(main->GUI().Page(TAB_PARAMETERS_LH23));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->picTab->isHidden());
    EXPECT_EQ(page->txtRevLimiter->text(), LH23FuelParameters::CutOffText(-40));
    ASSERT_TRUE(page->udRevLimiter->isEnabled());  // the ignition has long been on
    s.box.ClearJournal();

    QTest::mouseClick(page->udRevLimiter->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Module1_FuelEPROM->ReadByte(0x304C), 39);
    EXPECT_EQ(static_cast<uint8_t>(s.box.PEM(1).content.at(0x304C)), 39);
    EXPECT_EQ(s.box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM))), 1);
    EXPECT_TRUE(s.prompter.Messages().empty());

    // The ignition off: at the page's next check nothing is editable.
    s.box.SetIgnition(false);
    s.clock.Advance(1.0);
    page->tmrIgnOnOffCheck_Timer();
    EXPECT_FALSE(page->udRevLimiter->isEnabled());
}

}  // namespace
