// Live auto-tune in the program, as brightmoor-demo runs it on the
// simulated box: the images read from the running ECUs' PEMs, the Fuel maps
// tab's Auto-tune button opening its window over the main window, a run
// locking the menus and the tab strip, and the main window closed in the
// middle of a run.

#include "datalog/autotune.h"
#include "datalog/frm_autotune.h"
#include "maps/frm_tab_fuel_map.h"
#include "maps/fuel_map_autotune.h"
#include "maps/map_grid.h"
#include "maps/table_editor.h"
#include "shell/shell_hooks.h"
#include "shell/tab_pages.h"
#include "shell_fixture.h"
#include "support/ecu_ram.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace {

class AutotuneInProgram : public ShellTest {
protected:
    frmTabFuelMap& OnTheFuelMapsTab() {
        auto* page = dynamic_cast<frmTabFuelMap*>(StartOnTheCar("FuelMap"));
        EXPECT_NE(page, nullptr);
        const EPROM& e = *Module1_FuelEPROM;
        EcuRam_SetByte(s.box, 1, e, 7, 0x40);  // cruising, the cat plug
        for (int tick = 0; tick < 3; ++tick) {
            s.clock.Advance(0.3);
            page->tmrFuelMapTrace_Timer();
        }
        return *page;
    }
    frmAutotune* OpenAndStart(frmTabFuelMap& page) {
        EXPECT_TRUE(page.cmdAutotune->isVisible());
        QTest::mouseClick(page.cmdAutotune, Qt::LeftButton);
        frmAutotune* w = Autotune_Window();
        EXPECT_NE(w, nullptr);
        if (w) {
            QTest::mouseClick(w->cmdStartStop, Qt::LeftButton);
        }
        return w;
    }
    // One lean sample on a cell, corrected through the running PEM.
    void LeanSample(frmTabFuelMap& page) {
        const EPROM& e = *Module1_FuelEPROM;
        TableEditor& ed = *page.fuelmapeditor();
        EcuRam_SetByte(s.box, 1, e, 10, ed.XAxisPoints()[6]);
        EcuRam_Set(s.box, 1, e, 2, EcuRam_Value(e, ed.YAxisPoints()[4]));
        s.box.SetAnalog(0, static_cast<uint16_t>((15.4 - 9.0) / 10.0 * 65536.0));
        s.clock.Advance(0.1);
        page.tmrFuelMapTrace_Timer();
    }
};

TEST_F(AutotuneInProgram, TheWindowOpensOverTheMainWindowAndARunLocksTheMenusAndTabs) {
    frmTabFuelMap& page = OnTheFuelMapsTab();
    frmAutotune* w = OpenAndStart(page);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), main.get()) << "owned by the main window";
    EXPECT_EQ(w->frameGeometry().right(), main->frameGeometry().right());
    EXPECT_EQ(w->frameGeometry().bottom(), main->frameGeometry().bottom());
    ASSERT_TRUE(Autotune_Module().Running());
    EXPECT_FALSE(MenusEnabled());
    EXPECT_FALSE(main->tbsMain->isVisible());

    const int32_t before = page.fuelmapeditor()->GetCellValue(4, 6);
    LeanSample(page);
    EXPECT_GT(page.fuelmapeditor()->GetCellValue(4, 6), before);
    EXPECT_EQ(s.box.PEM(1).content.mid(Module1_FuelEPROM->GetMapAddr(1), 256),
              Module1_FuelEPROM->GetImage().mid(Module1_FuelEPROM->GetMapAddr(1), 256))
        << "the correction reached the running PEM";

    QTest::mouseClick(w->cmdStartStop, Qt::LeftButton);
    EXPECT_TRUE(MenusEnabled());
    EXPECT_TRUE(main->tbsMain->isVisible());
}

// A run on the cat base map has the ECU run it in non-cat mode, with the
// O2 loop off: an ignition-off in the middle of the run does not make the map
// under tuning "unused", and the operating point stays on it.
TEST_F(AutotuneInProgram, AnIgnitionOffDuringARunLeavesTheMapUnderTuningInUse) {
    frmTabFuelMap& page = OnTheFuelMapsTab();
    // The cat base map chosen again, now that the ECU runs in cat mode.
    page.MapSel->setFocus();
    QTest::keyClick(page.MapSel, Qt::Key_Down);
    QTest::keyClick(page.MapSel, Qt::Key_Home);
    ASSERT_EQ(page.WhichFuelMapIsSelected(), QStringLiteral("Base fuel map (cat)"));
    ASSERT_EQ(page.lblFuelMapWarning->text(), QString());
    frmAutotune* w = OpenAndStart(page);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Autotune_Module().Running());
    const auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            s.clock.Advance(0.3);
            page.tmrFuelMapTrace_Timer();
        }
    };
    s.box.SetIgnition(false);
    ticks(3);
    s.box.SetIgnition(true);
    ticks(4);
    LeanSample(page);
    EXPECT_EQ(page.lblFuelMapWarning->text(), QString());
    EXPECT_FALSE(page.MapOPIndicator_[0]->isHidden());
    QTest::mouseClick(w->cmdStartStop, Qt::LeftButton);
    EXPECT_FALSE(Autotune_Module().Running());
}

class AutotuneClosing : public AutotuneInProgram {
protected:
    void SetUp() override {
        AutotuneInProgram::SetUp();
        page = &OnTheFuelMapsTab();
        pemBefore = s.box.PEM(1).content;
        p9 = Module1_FuelEPROM->GetEPROMAddress(9);
        e16 = Module1_FuelEPROM->GetEPROMAddress(16);
        o2Before = O2Bytes(Module1_FuelEPROM->GetImage());
        w = OpenAndStart(*page);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(s.box.PEM(1).content.mid(p9, 1), pemBefore.mid(p9, 1)) << "the O2 loop suspended in the running ECU";
        LeanSample(*page);
    }
    QByteArray O2Bytes(const QByteArray& image) const { return image.mid(p9, 1) + image.mid(e16, 2); }
    void ExpectO2LoopBack() {
        EXPECT_EQ(O2Bytes(Module1_FuelEPROM->GetImage()), o2Before);
        EXPECT_EQ(O2Bytes(s.box.PEM(1).content), O2Bytes(pemBefore));
    }

    frmTabFuelMap* page = nullptr;
    frmAutotune* w = nullptr;
    QByteArray pemBefore, o2Before;
    int32_t p9 = 0, e16 = 0;
};

TEST_F(AutotuneClosing, CancellingTheSaveQuestionLeavesTheRunGoing) {
    // The fuel image, changed by the correction, is offered for saving;
    // Cancel keeps the program, and the run was never interrupted.
    s.prompter.QueueAnswer(MsgAnswer::Cancel);
    main->close();
    EXPECT_FALSE(main->Unloaded());
    EXPECT_TRUE(Autotune_Module().Running());
    EXPECT_NE(s.box.PEM(1).content.mid(p9, 1), pemBefore.mid(p9, 1)) << "the O2 loop still suspended";
    EXPECT_FALSE(MenusEnabled());
    EXPECT_EQ(Autotune_Window(), w);

    // Closing goes ahead without saving: the running ECU gets its O2 loop
    // back and the window goes with the program.
    s.prompter.QueueAnswer(MsgAnswer::No);
    main->close();
    EXPECT_TRUE(main->Unloaded());
    EXPECT_FALSE(Autotune_Module().Running());
    ExpectO2LoopBack();
    QApplication::processEvents();
    EXPECT_EQ(Autotune_Window(), nullptr);
}

TEST_F(AutotuneClosing, ASavedFuelImageHoldsItsOwnO2Loop) {
    const QString path = dir.filePath(QStringLiteral("tuned.bin"));
    s.prompter.QueueAnswer(MsgAnswer::Yes);
    s.prompter.QueueSaveFile(path);
    s.prompter.QueueAnswer(MsgAnswer::No);  // the ignition image, should it be asked about
    main->close();
    EXPECT_TRUE(main->Unloaded());
    EXPECT_FALSE(Autotune_Module().Running());
    ExpectO2LoopBack();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(O2Bytes(bytes), o2Before) << "the file holds the image's own O2 loop";
}

}  // namespace
