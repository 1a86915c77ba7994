// The program's own pages in its main window, as brightmoor-demo runs them on
// the simulated box: the Fuel parameters page on the tab strip of an LH 2.3
// image and the Ignition parameters page on that of an EZK image, usable
// while the ignition is on, every edit going to the PEM of the running ECU;
// the Idle control page of an image with the enhanced idle controller,
// calibrating the feed-forward table on the idling engine; and the pages in
// their slots that no image and no mode brings onto the strip.

#include "monitor/frm_tab_test.h"
#include "monitor/frm_tab_test_isv.h"
#include "parameters/feed_forward_calibration.h"
#include "parameters/frm_tab_custom_idle_lh23.h"
#include "parameters/frm_tab_idle_lh23.h"
#include "parameters/frm_tab_parameters_ezf.h"
#include "parameters/frm_tab_parameters_ezk.h"
#include "parameters/frm_tab_parameters_lh22.h"
#include "parameters/frm_tab_parameters_lh23.h"
#include "shared/misc_resources.h"
#include "shared/up_down_control.h"
#include "shell/file_open_source.h"
#include "shell/shell_hooks.h"
#include "shell/tab_pages.h"
#include "shell_fixture.h"
#include "support/idle_engine.h"
#include "support/image_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class ProgramPages : public ShellTest {
protected:
    // The program started on the box with the base images in both PEMs and
    // the ignition on, both images downloaded from the running ECUs' PEMs,
    // and the tab of that caption chosen: its page, as the tab host shows it.
    template <class Page>
    Page* ShowPage(const char* caption, int16_t index, const char* fuelImage = "QVL_D") {
        s.box.PEM(1).content = Misc_LoadBaseImage(QString::fromLatin1(fuelImage));
        s.box.PEM(2).content = Misc_LoadBaseImage(QStringLiteral("EZK_D-S4"));
        s.box.SetIgnition(true);
        s.clock.Advance(1.0);
        main = Main(GUI_NewTabForm);
        main->mnuFileDownload->trigger();
        const int position = static_cast<int>(Captions().indexOf(QString::fromLatin1(caption)));
        EXPECT_GE(position, 0) << caption;
        if (position < 0) return nullptr;
        main->GUI().SelectTab(position);
        auto* page = dynamic_cast<Page*>(main->GUI().Page(index));
        EXPECT_NE(page, nullptr) << caption;
        if (page) {
            EXPECT_FALSE(page->picTab->isHidden());
        }
        return page;
    }
};

TEST_F(ProgramPages, AnEditOnTheFuelParametersPageReachesTheRunningFuelECU) {
    auto* page = ShowPage<frmTabParametersLH23>("Fuel parameters", TAB_PARAMETERS_LH23);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Module1_FuelEPROM->GetECUType(), ECUTYPE_LH23);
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

TEST_F(ProgramPages, AnEditOnTheIgnitionParametersPageReachesTheRunningIgnitionECU) {
    auto* page = ShowPage<frmTabParametersEZK>("Ignition parameters", TAB_PARAMETERS_EZK);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Module1_IgnitionEPROM->GetECUType(), ECUTYPE_EZK);
    EXPECT_EQ(page->txtKnockRetardStepSize->text(), "3.0");
    // Both images hold the stock scale: it can be changed.
    EXPECT_EQ(page->lblLoadSignalScalingCurrent->text(), "100%");
    ASSERT_TRUE(page->udKnockRetardStepSize->isEnabled());
    ASSERT_TRUE(page->cmdChangeLoadSignalScaling->isEnabled());
    s.box.ClearJournal();

    QTest::mouseClick(page->udKnockRetardStepSize->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Module1_IgnitionEPROM->ReadByte(0x3F4C), 9);
    EXPECT_EQ(static_cast<uint8_t>(s.box.PEM(2).content.at(0x3F4C)), 9);
    EXPECT_EQ(s.box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM))), 1);
    EXPECT_TRUE(s.prompter.Messages().empty());

    s.box.SetIgnition(false);
    s.clock.Advance(1.0);
    page->tmrIgnOnOffCheck_Timer();
    EXPECT_FALSE(page->udKnockRetardStepSize->isEnabled());
}

TEST_F(ProgramPages, TheIdleControlPageCalibratesTheFeedForwardTableOnTheIdlingEngine) {
    Shell_Hooks().LH23_HasCustomIdleController = nullptr;  // the image decides
    auto* page = ShowPage<frmTabCustomIdleLH23>("Idle control", TAB_CUSTOM_IDLE_LH23, "QVL_D-ISV");
    ASSERT_NE(page, nullptr);
    const QByteArray pem = s.box.PEM(1).content;
    IdleEngine engine(s.box, s.clock);
    engine.Start();
    page->tmrMonitor_Timer();
    EXPECT_EQ(page->lblSoftwareVersion->text(), "v7");
    EXPECT_EQ(page->lblRPM->text(), "850");
    ASSERT_TRUE(page->cmdCalibrateFeedForward->isEnabled());

    s.prompter.AnswerWhen(QStringLiteral("Make sure that the following pre-requisites are met"), MsgAnswer::OK);
    QTest::mouseClick(page->cmdCalibrateFeedForward, Qt::LeftButton);
    ASSERT_FALSE(s.prompter.Texts().isEmpty());
    EXPECT_EQ(s.prompter.Texts().last(), QString::fromLatin1(FFCAL_DONE));
    const QByteArray table = Module1_FuelEPROM->GetImage().mid(0x1771, 7);
    EXPECT_NE(table, pem.mid(0x1771, 7));
    // The new table in the running ECU, everything else as it was before the calibration.
    QByteArray expected = pem;
    expected.replace(0x1771, 7, table);
    EXPECT_EQ(s.box.PEM(1).content, expected);
    EXPECT_EQ(page->txtFeedForward[0]->text(), CustomIdleParameters::FeedForwardText(static_cast<uint8_t>(table.at(0))));
}

TEST_F(ProgramPages, ThePagesNoImageOrModeBringsAreInTheirSlotsAndNeverOnTheStrip) {
    s.box.SetIgnition(true);
    s.clock.Advance(1.0);
    main = Main(GUI_NewTabForm);
    TabStripHost& gui = main->GUI();
    EXPECT_NE(dynamic_cast<frmTabIdleLH23*>(gui.Page(TAB_IDLE_LH23)), nullptr);
    EXPECT_NE(dynamic_cast<frmTabParametersLH22*>(gui.Page(TAB_PARAMETERS_LH22)), nullptr);
    EXPECT_NE(dynamic_cast<frmTabParametersEZF*>(gui.Page(TAB_PARAMETERS_EZF)), nullptr);
    EXPECT_NE(dynamic_cast<frmTabTest*>(gui.Page(TAB_TEST)), nullptr);
    EXPECT_NE(dynamic_cast<frmTabTestISV*>(gui.Page(TAB_TEST_ISV)), nullptr);
    for (int16_t slot : {TAB_IDLE_LH23, TAB_PARAMETERS_LH22, TAB_PARAMETERS_EZF, TAB_TEST, TAB_TEST_ISV})
        EXPECT_EQ(gui.Picture(slot)->property("Tag").toString(), TabSet_Page(slot).key);

    using Make = std::function<std::shared_ptr<EPROM>()>;
    const Make lh22 = [] { return TestImage_Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096)); };
    const Make ezf = [] { return TestImage_Forced(IMAGEVARIANT_EZF, ImageBuilder(2048)); };
    const Make none = [] { return std::make_shared<EPROM>(); };
    const auto base = [](const char* name) -> Make { return [name] { return TestImage_Base(name); }; };
    const auto keysAmong = [&gui](std::initializer_list<const char*> keys) {
        QStringList shown;
        for (const char* key : keys)
            if (gui.Keys().contains(QString::fromLatin1(key))) shown << key;
        return shown;
    };

    // Every built-in image opened from a file as the user opens one, also the
    // older ECUs' (which identification does not recognise): the strip never
    // shows one of these pages.
    QStringList seen;
    for (const char* name : {"QVL_D", "QVL_D-ISV", "EZK_D-S4", "QVL_LH22_EURO", "QVL_LH22_USA", "EZF_EURO", "EZF_USA"}) {
        const QByteArray bytes = Misc_LoadBaseImage(QString::fromLatin1(name));
        ASSERT_GT(bytes.size(), 1) << name;
        customIdleController = TestImage_Base(name)->LH23_HasCustomIdleController();
        main->FileOpen(WriteImage(QString::fromLatin1(name) + ".bin", ImageBuilder(static_cast<int32_t>(bytes.size())).Bytes(0, bytes),
                                  std::max<int32_t>(4096, static_cast<int32_t>(bytes.size()) * 2)));
        EXPECT_EQ(keysAmong({"Idle", "ParametersLH22", "ParametersEZF", "TEST", "TEST ISV"}), QStringList())
            << name << ": " << gui.Keys().join(", ").toStdString();
        seen << gui.Keys();
    }
    // The LH 2.3 and EZK images did load, with their sets; the older ones did not.
    EXPECT_TRUE(seen.contains(QStringLiteral("CustomIdle")) && seen.contains(QStringLiteral("MonitorEZK")));
    EXPECT_TRUE(s.prompter.Shown(QStringLiteral("Unrecognized EPROM")));

    // Every mode with every kind of image in place, the experimental features
    // on and off: the stock idle page and the two test pages never show (the
    // LH 2.2 and EZF modes show their own pages, but nothing loads such an image).
    const char* const modes[] = {"Init", "LH", "EZK", "LH22", "EZF", "!LH", "!EZK", "!LH22", "!EZF", "LH", "EZK"};
    for (const auto& fuel : {none, base("QVL_D"), base("QVL_D-ISV"), lh22}) {
        for (const auto& ignition : {none, base("EZK_D-S4"), ezf}) {
            for (bool experimental : {false, true}) {
                Module1_FuelEPROM = fuel();
                Module1_IgnitionEPROM = ignition();
                customIdleController = Module1_FuelEPROM->LH23_HasCustomIdleController();
                main->mnuToolsExperimentalFeatures->setChecked(experimental);
                for (const char* mode : modes) {
                    gui.GUI_UpdateTabs(QString::fromLatin1(mode));
                    EXPECT_EQ(keysAmong({"Idle", "TEST", "TEST ISV"}), QStringList())
                        << mode << ": " << gui.Keys().join(", ").toStdString();
                }
            }
        }
    }
    // The enhanced controller's tab and the fuel testing tab did show on the way.
    Module1_FuelEPROM = TestImage_Base("QVL_D-ISV");
    customIdleController = true;
    main->mnuToolsExperimentalFeatures->setChecked(true);
    gui.GUI_UpdateTabs(QStringLiteral("LH"));
    EXPECT_EQ(keysAmong({"CustomIdle", "TestFuel"}), QStringList({"CustomIdle", "TestFuel"}));
}

}  // namespace
