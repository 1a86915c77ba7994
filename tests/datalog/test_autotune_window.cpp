// The auto-tune window and the fuel-map tab's auto-tune button, worked as
// their user works them on the simulated box: the button clicked, keys typed
// into the boxes, the boxes ticked, cells selected with the mouse and
// marked, a run started and stopped with the window's button while the
// tab's trace feeds it samples; and the Data logging page's Autotune button
// and run pop-up menu.

#include "autotune_fixture.h"
#include "shown_page.h"

#include "datalog/datalog_runs.h"
#include "datalog/frm_autotune.h"
#include "datalog/frm_tab_datalog.h"
#include "maps/frm_tab_fuel_map.h"
#include "maps/map_chart.h"
#include "maps/map_grid.h"
#include "shared/main_window_ref.h"
#include "shared/misc_rpm.h"
#include "support/ecu_ram.h"
#include "support/tab_page_test.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>

namespace {

// Shared setup for the tests below: a shown fuel-map page on the simulated box, with the cat base
// map's image loaded and the auto-tune hooks installed. Tests drive it by setting the engine state
// and mixture, then ticking the page's trace timer by hand on a simulated clock. Module and
// settings state is global, so the constructor resets it and the destructor undoes what was
// installed.
class AutotuneWindowTest : public TabPageTest {
protected:
    AutotuneWindowTest() {
        DataLog_ResetState();
        EPROM_static_Reset();
        EPROM_static_Init();
        Misc_SetByteOrder(true);
        AuxInputs_ResetState();
        MapChart_AllowOpenGL(false);
        GUI_SetHost(&host);
        Autotune_InstallHooks();
        Module1_FuelEPROM = TestImage_Base("QVL_D");
        page = std::make_unique<frmTabFuelMap>();
        page->resize(1100, 760);
        page->picTab->setGeometry(0, 0, 1100, 760);
        page->show();
        // EXPECT rather than ASSERT, since an ASSERT returns from the function and gtest does not
        // allow that in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        Engine(6, 4, 0);  // cruising, the cat plug
        Open(*page);
        // One trace pass after 0.6 s of simulated time, so each test begins with the page having
        // already sampled the engine once.
        services.clock.Advance(0.6);
        page->tmrFuelMapTrace_Timer();
    }
    ~AutotuneWindowTest() override {
        // The run is stopped first because the window refuses to close while one is going. Pending
        // events are then handled while the page still exists.
        Autotune_StopRun();
        Autotune_CloseWindow();
        QApplication::processEvents();
        page.reset();
        FuelMap_AutotuneHooks() = {};
        // The host is a member of this fixture, so the global pointer to it must be dropped before
        // the fixture goes.
        GUI_SetHost(nullptr);
        MapChart_AllowOpenGL(true);
        DataLog_ResetState();
        AuxInputs_ResetState();
        EPROM_static_Reset();
    }

    TableEditor& Editor() { return *page->fuelmapeditor(); }
    // The engine on data cell (row, col) of the map shown, with the throttle switches.
    void Engine(int16_t row, int16_t col, int32_t switches) {
        // Writes the axis breakpoints of the wanted cell into the box's RAM, so the trace lands on
        // that cell and not between two. The indices are not checked: row and col must lie within
        // the map shown.
        const EPROM& e = *Module1_FuelEPROM;
        TableEditor& ed = *page->fuelmapeditor();
        // While the editor has no axis points, as may be the case before the page is opened, a
        // fixed code of 90 and load of 200 are used and row and col have no effect.
        const int32_t code = ed.XAxisPoints().empty() ? 90 : ed.XAxisPoints()[static_cast<size_t>(col)];
        const int32_t load = ed.YAxisPoints().empty() ? 200 : ed.YAxisPoints()[static_cast<size_t>(row)];
        EcuRam_SetByte(box, 1, e, 10, code);
        EcuRam_Set(box, 1, e, 2, EcuRam_Value(e, load));
        EcuRam_SetByte(box, 1, e, 7, 0x40 | switches);
    }
    // The wide-band input reading an air/fuel ratio (the law of 9 at 0 V, 19 at 5 V).
    void Mixture(double afr) { box.SetAnalog(0, static_cast<uint16_t>((afr - 9.0) / 10.0 * 65536.0)); }
    // Takes one trace sample by calling the timer's handler directly after moving the simulated
    // clock 0.1 s, so no real time passes and the number of samples is exact.
    void Tick() {
        services.clock.Advance(0.1);
        page->tmrFuelMapTrace_Timer();
    }
    // Opens the window with a real click and returns it, or null if none appeared. The checks here
    // do not end the test, so callers must assert the result before using it.
    frmAutotune* OpenWindow() {
        EXPECT_TRUE(page->cmdAutotune->isVisible());
        EXPECT_TRUE(page->cmdAutotune->isEnabled());
        QTest::mouseClick(page->cmdAutotune, Qt::LeftButton);
        frmAutotune* w = Autotune_Window();
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        return w;
    }
    // Steps down the list with the keyboard, as a user would. It only moves forward, so the entry
    // must be at or below the current one; the index bound ends the loop at the last entry when it
    // is not found.
    void ChooseMap(const QString& entry) {
        page->MapSel->setFocus();
        while (page->MapSel->currentText() != entry && page->MapSel->currentIndex() + 1 < page->MapSel->count())
            QTest::keyClick(page->MapSel, Qt::Key_Down);
        ASSERT_EQ(page->MapSel->currentText(), entry);
    }
    void ClickGridCell(int16_t row, int16_t col, Qt::KeyboardModifiers mods = {}) {
        MapGrid* g = page->FuelMap;
        // Row 0 and column 0 of the grid's model hold the headings, so data cell (2, 3) is model
        // index (3, 4). The click goes to the viewport, which receives an item view's mouse events
        // and whose coordinates visualRect uses.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, g->visualRect(g->model()->index(row + 1, col + 1)).center());
    }

    AutotuneHost host;
    std::unique_ptr<frmTabFuelMap> page;
};

// Follows one opening and closing of the window: which page controls it locks, what its boxes
// start with, and what closing restores, clears and stores. It ends with a map that auto-tune
// refuses.
TEST_F(AutotuneWindowTest, TheButtonOpensTheWindowForABaseMapAndClosingItClearsTheMarks) {
    ASSERT_EQ(page->WhichFuelMapIsSelected(), QStringLiteral("Base fuel map (cat)"));
    frmAutotune* w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Auto tune"));
    EXPECT_FALSE(page->MapSel->isEnabled()) << "the grid keeps the map being tuned";
    EXPECT_FALSE(page->cmdEditRPM->isEnabled() || page->cmdEditMAF->isEnabled()) << "and its cell states";
    const QStringList targets{"14.7", "14.7", "12.0"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w->txtTargetAFR[i]->text(), targets.at(static_cast<qsizetype>(i)));
        EXPECT_EQ(w->txtTargetAFRError[i]->text(), QStringLiteral("0.1"));
        EXPECT_EQ(w->txtTargetAFR[i]->isEnabled(), i == 2) << "the cat map fixes IDLE and CRUISE";
        EXPECT_TRUE(w->txtTargetAFRError[i]->isEnabled());
        EXPECT_TRUE(w->chkEnableAutotune[i]->isChecked());
    }
    // Every control inside the window, none clipped.
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // Geometry is relative to the direct parent, so only the window's own children can be
        // compared with its rectangle. Nested widgets and hidden ones are passed over.
        if (c->isHidden() || c->parentWidget() != w) continue;
        EXPECT_TRUE(w->rect().contains(c->geometry())) << c->objectName().toStdString();
    }
    EXPECT_GE(w->cmdStartStop->width(), w->cmdStartStop->sizeHint().width());

    // Marks a cell directly, without a run, so that closing has something to clear.
    Editor().SetCellColor(3, 3, AUTOTUNE_COLOR_TUNED);
    QTest::mouseClick(w->cmdClose, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Autotune_Window(), nullptr);
    EXPECT_EQ(Editor().GetCellColor(3, 3), AUTOTUNE_COLOR_NOT_VISITED);
    EXPECT_TRUE(page->MapSel->isEnabled());
    EXPECT_TRUE(page->cmdEditRPM->isEnabled() && page->cmdEditMAF->isEnabled());
    EXPECT_EQ(services.settings.GetSetting("Autotune", "TargetAFR_2", ""), QStringLiteral("12.0"));

    // Another map: a message, no window.
    ChooseMap(QStringLiteral("WOT enrichment map (cat)"));
    QTest::mouseClick(page->cmdAutotune, Qt::LeftButton);
    EXPECT_EQ(Autotune_Window(), nullptr);
    EXPECT_EQ(services.prompter.Texts(), QStringList{AUTOTUNE_MSG_NOT_BASE_MAP});
}

// The window opens in the main window's bottom right corner, and never
// beyond the screen when the main window reaches past it.
TEST_F(AutotuneWindowTest, TheWindowOpensInTheMainWindowsCornerOnTheScreen) {
    QWidget main;
    main.resize(900, 700);
    main.move(40, 30);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    Module1_SetMainForm(&main);
    frmAutotune* w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->frameGeometry().bottomRight(), main.frameGeometry().bottomRight());
    QTest::mouseClick(w->cmdClose, Qt::LeftButton);
    QApplication::processEvents();

    const QRect room = main.screen()->availableGeometry();
    // Puts the main window's corner 300 by 200 pixels from the screen's bottom right. At 900 by
    // 700 it then reaches far off the screen, and following its corner alone would take the
    // auto-tune window out of sight.
    main.move(room.right() - 300, room.bottom() - 200);
    QApplication::processEvents();
    w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(room.contains(w->frameGeometry())) << "every button within reach";
    QTest::mouseClick(w->cmdClose, Qt::LeftButton);
    QApplication::processEvents();
    // The main window is local to this test, so the global pointer must not outlast it.
    Module1_SetMainForm(nullptr);
}

// Checks the input filter through typing and pasting, and that each edit reaches the module's row
// at once, before the window is closed.
TEST_F(AutotuneWindowTest, TheBoxesTakeDigitsPointsAndBackspaceOnly) {
    frmAutotune* w = OpenWindow();
    ASSERT_NE(w, nullptr);
    QLineEdit* wot = w->txtTargetAFR[2];
    QTest::mouseClick(wot, Qt::LeftButton);
    // Selecting everything makes the first accepted key replace the old text. Of the eight keys
    // typed, x, the comma, the minus and the space are dropped, which leaves 12.5.
    QTest::keyClick(wot, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(wot, QStringLiteral("1x2,-.5 "));
    EXPECT_EQ(wot->text(), QStringLiteral("12.5"));
    // Backspace leaves "12." and Left puts the cursor before the point, so the 7 goes in there and
    // gives "127.". The module holds the text as typed, trailing point included.
    QTest::keyClick(wot, Qt::Key_Backspace);
    QTest::keyClick(wot, Qt::Key_Left);  // moving the cursor types nothing
    QTest::keyClicks(wot, QStringLiteral("7"));
    EXPECT_EQ(wot->text(), QStringLiteral("127."));
    EXPECT_EQ(Autotune_Module().Row(AUTOTUNE_WOT).target, QStringLiteral("127."));
    // A paste keeps only what could have been typed.
    QApplication::clipboard()->setText(QStringLiteral("1a3.x9"));
    QTest::keyClick(wot, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(wot, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(wot->text(), QStringLiteral("13.9"));
    EXPECT_EQ(Autotune_Module().Row(AUTOTUNE_WOT).target, QStringLiteral("13.9"));
    QLineEdit* error = w->txtTargetAFRError[0];
    QTest::mouseClick(error, Qt::LeftButton);
    // End puts the cursor after the existing 0.1, so the 5 extends it to 0.15 and the e is
    // dropped.
    QTest::keyClick(error, Qt::Key_End);
    QTest::keyClicks(error, QStringLiteral("5e"));
    EXPECT_EQ(Autotune_Module().Row(AUTOTUNE_IDLE).error, QStringLiteral("0.15"));
    // A click on an enable box unticks its region.
    QTest::mouseClick(w->chkEnableAutotune[1], Qt::LeftButton, {}, QPoint(8, w->chkEnableAutotune[1]->height() / 2));
    EXPECT_FALSE(Autotune_Module().Row(AUTOTUNE_CRUISE).enabled);
    // Closing stores what the boxes hold (the cat map's fixed rows aside).
    QTest::mouseClick(w->cmdClose, Qt::LeftButton);
    EXPECT_EQ(services.settings.GetSetting("Autotune", "TargetAFR_2", ""), QStringLiteral("13.9"));
    // The enable state is stored even for CRUISE, whose target the cat map fixes. The IDLE error
    // typed above reached the module but is not written.
    EXPECT_EQ(services.settings.GetSetting("Autotune", "Enable_1", ""), QStringLiteral("0"));
    EXPECT_EQ(services.settings.GetSetting("Autotune", "TargetAFRError_0", ""), QString()) << "a fixed row keeps its store";
}

// Runs a whole session: start, three kinds of sample, attempts to close, reopen, stop. The image
// is copied before the start so the byte changed for the run can be compared during and after it.
TEST_F(AutotuneWindowTest, ARunStartedAndStoppedWithTheWindowsButtonTunesTheCellsTheTraceVisits) {
    frmAutotune* w = OpenWindow();
    ASSERT_NE(w, nullptr);
    const int32_t p9 = Module1_FuelEPROM->GetEPROMAddress(9);
    const QByteArray before = Module1_FuelEPROM->GetImage();
    QTest::mouseClick(w->cmdStartStop, Qt::LeftButton);
    ASSERT_TRUE(Autotune_Module().Running());
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Auto-tune running"));
    EXPECT_EQ(w->cmdStartStop->text(), QStringLiteral("&Stop auto-tune"));
    EXPECT_FALSE(w->cmdClose->isEnabled());
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(w->txtTargetAFR[i]->isEnabled() || w->txtTargetAFRError[i]->isEnabled());
    EXPECT_EQ(host.calls, QStringList{"DisableMainMenus"});
    // The cast makes the comparison unsigned. QByteArray yields char, which may be signed, so a
    // byte from 0x80 up would otherwise compare as negative.
    EXPECT_NE(Module1_FuelEPROM->ReadByte(p9), static_cast<uint8_t>(before.at(p9))) << "the O2 loop suspended";

    // The trace's samples: lean on one cell, rich on another, in the band on a third.
    const int32_t lean = Editor().GetCellValue(4, 6), rich = Editor().GetCellValue(8, 9);
    Engine(4, 6, 0);
    // With a target of 14.7 and an error of 0.1, the band is 14.6 to 14.8. So 15.4 is lean and
    // must raise the cell, 14.0 is rich and must lower it, and 14.7 counts as tuned.
    Mixture(15.4);
    Tick();
    EXPECT_EQ(Editor().GetCellColor(4, 6), AUTOTUNE_COLOR_LEAN);
    EXPECT_GT(Editor().GetCellValue(4, 6), lean);
    Engine(8, 9, 0);
    Mixture(14.0);
    Tick();  // right after a correction: only coloured
    // This second sample on the same cell makes the correction; after the first alone the value
    // would still equal the one read at the start.
    Tick();
    EXPECT_EQ(Editor().GetCellColor(8, 9), AUTOTUNE_COLOR_RICH);
    EXPECT_LT(Editor().GetCellValue(8, 9), rich);
    Engine(2, 2, 0);
    Mixture(14.7);
    Tick();
    EXPECT_EQ(Editor().GetCellColor(2, 2), AUTOTUNE_COLOR_TUNED);

    // Neither the title bar's close nor Escape closes it during a run.
    w->close();
    QTest::keyClick(w, Qt::Key_Escape);
    QApplication::processEvents();
    // Both checks are needed: the same pointer shows the window was not destroyed, and visibility
    // shows it was not merely hidden.
    ASSERT_EQ(Autotune_Window(), w);
    EXPECT_TRUE(w->isVisible());
    // The button again brings the same window, with the targets in force.
    QTest::mouseClick(page->cmdAutotune, Qt::LeftButton);
    EXPECT_EQ(Autotune_Window(), w);
    // Outside a run this box is open for editing with the cat map, so finding it disabled shows
    // that clicking the page's button did not reset the window's controls.
    EXPECT_FALSE(w->txtTargetAFR[2]->isEnabled());

    QTest::mouseClick(w->cmdStartStop, Qt::LeftButton);
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(w->lblStatus->text(), QString());
    EXPECT_EQ(w->cmdStartStop->text(), QStringLiteral("&Start auto-tune"));
    EXPECT_TRUE(w->cmdClose->isEnabled());
    EXPECT_FALSE(w->txtTargetAFR[0]->isEnabled()) << "the cat map's IDLE target stays fixed after a run";
    EXPECT_TRUE(w->txtTargetAFR[2]->isEnabled() && w->txtTargetAFRError[0]->isEnabled());
    // Stopping puts back the byte that starting had changed.
    EXPECT_EQ(Module1_FuelEPROM->ReadByte(p9), static_cast<uint8_t>(before.at(p9)));
    EXPECT_EQ(Editor().GetCellColor(4, 6), AUTOTUNE_COLOR_LEAN) << "stopping keeps the marks";
}

TEST_F(AutotuneWindowTest, StartingAwayFromTheFuelMapTabSaysWhereToGo) {
    frmAutotune* w = OpenWindow();
    ASSERT_NE(w, nullptr);
    // The host reports which tab is in front; with another one there, the start is refused with a
    // single message and no run begins.
    host.tab = QStringLiteral("EPROM");
    QTest::mouseClick(w->cmdStartStop, Qt::LeftButton);
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(services.prompter.Texts(), QStringList{AUTOTUNE_MSG_GO_TO_FUEL_MAP});
}

// Marks one selection three times in a row without selecting again, so the selection has to
// survive the clicks on the window's buttons and each mark has to replace the one before.
TEST_F(AutotuneWindowTest, TheMarkButtonsColourTheCellsSelectedWithTheMouse) {
    frmAutotune* w = OpenWindow();
    ASSERT_NE(w, nullptr);
    ClickGridCell(2, 3);
    // Shift extends the selection from the first cell to this one: rows 2 to 4 by columns 3 to 5,
    // nine cells.
    ClickGridCell(4, 5, Qt::ShiftModifier);
    const auto expectMarked = [&](int32_t colour) {
        // Looks at an 8 by 8 area around the block, so a mark spilling over its edges is caught as
        // well as a missing one.
        for (int16_t r = 0; r < 8; ++r)
            for (int16_t c = 0; c < 8; ++c) {
                const bool selected = r >= 2 && r <= 4 && c >= 3 && c <= 5;
                EXPECT_EQ(Editor().GetCellColor(r, c), selected ? colour : AUTOTUNE_COLOR_NOT_VISITED) << r << "," << c;
            }
    };
    QTest::mouseClick(w->cmdMarkAsTuned, Qt::LeftButton);
    expectMarked(AUTOTUNE_COLOR_TUNED);
    QTest::mouseClick(w->cmdMarkForbidden, Qt::LeftButton);
    expectMarked(AUTOTUNE_COLOR_FORBIDDEN);
    QTest::mouseClick(w->cmdMarkAsNotVisited, Qt::LeftButton);
    expectMarked(AUTOTUNE_COLOR_NOT_VISITED);
}

// The Data logging page's Autotune button (hidden whenever the page opens)
// runs auto-tune from the selected run on the fuel-map tab's map; the run
// tabs' pop-up menu closes a run.
TEST_F(AutotuneWindowTest, TheDataLoggingPagesAutotuneButtonAndRunMenu) {
    DataLog_Init();
    std::unique_ptr<frmTabDataLog> logPage = DataLog_ShownPage();
    // The flag is raised only around OpenTab, so the page opens as part of a tab change and the
    // clicks that follow are handled normally.
    Module1_TabOpening = true;
    logPage->OpenTab();
    Module1_TabOpening = false;
    EXPECT_TRUE(logPage->cmdDataLogAutotune->isHidden());
    host.tab = QStringLiteral("DataLogging");

    // Turns the axis's own RPM code and load into log text, so the logged rows fall on known
    // cells: load row 5 with columns 2, 3, 4 and 4 again.
    const auto rpmAt = [&](int16_t col) { return QString::number(Misc_LH23RPMCodeToRPM(Editor().XAxisPoints()[static_cast<size_t>(col)])); };
    const QString load = QString::number(Editor().YAxisPoints()[5]);
    int32_t tab = -1, slot = -1;
    // Fills in two numbers, the run's tab and its slot; the model is looked up by slot. The
    // reference m belongs to that run and is not used after the run is closed below.
    ASSERT_TRUE(DataLog_NewRun(tab, slot));
    LogRunModel& m = *DataLog_Runs().Model(slot);
    m.SetHeader({"Time [s]", "RPM", "MAF signal", "A/F ratio"});
    const std::vector<QStringList> rows{{"0.00", rpmAt(2), load, "14.70"}, {"0.10", rpmAt(3), load, "15.00"},
                                        {"0.20", rpmAt(4), load, "15.00"}, {"0.30", rpmAt(4), load, "15.00"}};
    for (const QStringList& cells : rows) {
        const int32_t r = m.BeginRow();
        // The point is passed as the decimal separator, matching the texts above whatever the
        // system's locale.
        for (int c = 0; c < cells.size(); ++c) m.Table().SetText(r, c, cells.at(c), u'.');
    }
    m.CommitRows();

    // Opening the page left the button hidden, so it is shown by hand for the click to work.
    logPage->cmdDataLogAutotune->show();
    // Answers are queued before the click because the two input prompts come up while it is being
    // handled, and they are taken in this order.
    services.prompter.QueueInput(QStringLiteral("12.5"));
    services.prompter.QueueInput(QStringLiteral("0"));
    QTest::mouseClick(logPage->cmdDataLogAutotune, Qt::LeftButton);
    // The tab change is the only call made to the host: unlike a run from the window, this one
    // does not disable the main menus.
    EXPECT_EQ(host.calls, QStringList{"SelectTab FuelMap"});
    ASSERT_EQ(services.prompter.Texts().size(), 1);
    EXPECT_EQ(services.prompter.Texts().first().count(QStringLiteral("\r\n")), 2);
    EXPECT_EQ(Editor().GetCellColor(5, 3), Grid_RGB(0, 255, 0));
    EXPECT_EQ(Editor().GetCellColor(5, 4), Grid_RGB(0, 255, 0));

    // The run tab's menu: Close.
    services.prompter.QueueAnswer(MsgAnswer::No);  // not saved
    QTest::mouseClick(logPage->tbsDataLog, Qt::RightButton, Qt::NoModifier, logPage->tbsDataLog->tabRect(0).center());
    // The menu must open without blocking, so that the right click returns and the next click can
    // be sent to it.
    ASSERT_TRUE(logPage->mnuPopupDataLogTab->isVisible());
    QTest::mouseClick(logPage->mnuPopupDataLogTab, Qt::LeftButton, Qt::NoModifier,
                      logPage->mnuPopupDataLogTab->actionGeometry(logPage->mnuPopupDataLogTabClose).center());
    EXPECT_EQ(DataLog_Runs().TabCount(), 0);
    // Without a run the button does nothing.
    services.prompter.Clear();
    QTest::mouseClick(logPage->cmdDataLogAutotune, Qt::LeftButton);
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    EXPECT_TRUE(services.prompter.InputPrompts().isEmpty());
}

}  // namespace
