/*
 * Drives the shell's main window the way a user or a page would, by menu triggers, key presses,
 * file opens and the GUI_ host functions, and checks the menus, tabs and pages that result. Tests
 * built on Start() work with fake pages that note their opens, closes and grid keys in `log`; the
 * Edit menu tests with a mouse build real map pages instead. `log` and `dataLogModes` are shared
 * recorders, so a test clears them just before the step it checks and can then compare whole
 * lists. Tests that depend on window activation skip themselves where it cannot be had. The
 * closing part checks the mouse wheel hook, mostly with a small widget of its own in place of the
 * main window.
 */
#include "maps/frm_tab_fuel_map.h"
#include "maps/frm_tab_ign_map.h"
#include "image/eprom_code_change.h"
#include "maps/map_grid.h"
#include "shared/misc_resources.h"
#include "shell/file_open_source.h"
#include "shell/mouse_wheel.h"
#include "shell/recent_files.h"
#include "shell/shell_hooks.h"
#include "shell_fixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

namespace {

class MainWindow : public ShellTest {
protected:
    // The main window with `image` open, the map page behind `caption` in
    // front and ticked past the ignition gate by `tick`, then shown and made
    // active. Null where no window can be made active here.
    template <class Page>
    Page* ShowEditableMapPage(std::shared_ptr<EPROM> image, const QString& caption, int16_t tab,
                              void (Page::*tick)()) {
        // GUI_NewTabForm makes the window build the real page classes. The dynamic_cast below
        // depends on that, as the pages that come with Start() are of type FakePage.
        main = Main(GUI_NewTabForm);
        frmMain& w = *main;
        w.FileOpen(FileOpenSource_Given(), std::move(image));
        s.box.SetIgnition(true);
        s.clock.Advance(1.0);  // the ignition on long enough to edit
        // The position in the tab strip depends on which images are open, so it is looked up by
        // caption; indexOf gives -1 if the caption is not there. `tab` is the page's own
        // identifier and is not interchangeable with this position.
        const int position = static_cast<int>(Captions().indexOf(caption));
        EXPECT_GE(position, 0);
        w.GUI().SelectTab(position);
        auto* page = dynamic_cast<Page*>(w.GUI().Page(tab));
        // The ASSERT macros work only in functions returning void, so a failure is recorded with
        // EXPECT and the null is returned by hand.
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        // The timer handler is called directly, with the test clock moved between calls, so no
        // real time passes. Counted from switching the ignition on, the ticks fall at 1.0, 1.5 and
        // 2.0, and the page is handed over at 2.5.
        for (int i = 0; i < 3; ++i) {
            (page->*tick)();
            s.clock.Advance(0.5);
        }
        w.resize(1100, 760);
        w.show();
        w.activateWindow();
        // Keyboard focus and shortcuts work only in an active window, and some platforms never
        // activate one. The caller must therefore test for null and skip before it touches the
        // page.
        return QTest::qWaitForWindowActive(&w) ? page : nullptr;
    }
};

TEST_F(MainWindow, MenuBarHasItsItemsInOrderWithCaptionsShortcutsAndStartStates) {
    frmMain& w = Start();
    // One expected menu entry. An empty caption marks a separator, and an empty shortcut means
    // that the item has none. Rows are matched to actions by index, so a menu item added or moved
    // in the window needs its row added or moved here too.
    struct Item {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool visible, enabled;
    };
    const std::vector<std::pair<const char*, std::vector<Item>>> menus = {
        {"mnuFile",
         {{"mnuFileNew", "&New...", "", true, true},
          {"mnuFileOpen", "&Open...", "Ctrl+O", true, true},
          {"mnuFileDownload", "&Load from PEM", "", true, true},
          {"mnuFileSeparator1", "", "", true, true},
          {"mnuFileSave", "&Save both EPROMs", "Ctrl+S", false, true},
          {"mnuFileSaveInj", "Save LH (fuel) EPROM", "", false, true},
          {"mnuFileSaveIgn", "Save EZK (ignition) EPROM", "", false, true},
          {"mnuFileSeparator2", "", "", true, true},
          {"mnuFileSaveInjAs", "Save LH (fuel) EPROM As...", "", false, true},
          {"mnuFileSaveIgnAs", "Save EZK (ignition) EPROM As...", "", false, true},
          {"mnuFileSeparator4", "", "", true, true},
          {"mnuFileRecent1", "&1", "", false, true},
          {"mnuFileRecent2", "&2", "", false, true},
          {"mnuFileRecent3", "&3", "", false, true},
          {"mnuFileRecent4", "&4", "", false, true},
          {"mnuFileSeparator3", "", "", true, true},
          {"mnuFileExit", "E&xit", "", true, true}}},
        {"mnuEdit", {{"mnuEditCopy", "&Copy", "Ctrl+C", true, false}, {"mnuEditPaste", "&Paste", "Ctrl+V", true, false}}},
        {"mnuTools",
         {{"mnuToolsOptions", "&Options...", "", false, false},
          {"mnuToolsAuxInputs", "&Auxiliary inputs...", "", true, true},
          {"mnuToolsWBO2", "&WBO2 law...", "", true, true},
          {"mnuToolsFirmware", "&Firmware upgrade...", "", true, true},
          {"mnuToolsExperimentalFeatures", "&Enable experimental features", "", true, true},
          {"mnuToolsIndivCylTrim", "Activate &individual cylinder trim on EZK", "", false, true}}},
        {"mnuHelp", {{"mnuHelpAbout", "&About...", "", true, true}}},
    };
    const QList<QAction*> bar = w.menuBar()->actions();
    // The two size checks are assertions because the loops index the table by the menu's own
    // positions; with differing counts they would read past the end of the shorter list.
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(menus.size()));
    const QStringList titles = {"&File", "&Edit", "&Tools", "&Help"};
    for (size_t m = 0; m < menus.size(); ++m) {
        QMenu* menu = bar[static_cast<qsizetype>(m)]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), menus[m].first);
        EXPECT_EQ(menu->title(), titles[static_cast<qsizetype>(m)]);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].second.size())) << menus[m].first;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item& e = menus[m].second[static_cast<size_t>(i)];
            QAction* a = items[i];
            EXPECT_EQ(a->objectName(), e.name);
            EXPECT_EQ(a->isSeparator(), QString(e.caption).isEmpty()) << e.name;
            if (!a->isSeparator()) {
                EXPECT_EQ(a->text(), e.caption) << e.name;
            }
            // toString() gives the portable form by default, so "Ctrl+O" matches on each platform
            // and an item without a shortcut gives an empty string.
            EXPECT_EQ(a->shortcut().toString(), e.shortcut) << e.name;
            EXPECT_EQ(a->isVisible(), e.visible) << e.name;
            // A hidden action reports itself disabled whatever its own state.
            if (e.visible) {
                EXPECT_EQ(a->isEnabled(), e.enabled) << e.name;
            }
        }
    }
    EXPECT_FALSE(w.mnuToolsExperimentalFeatures->isChecked());
    EXPECT_TRUE(w.mnuToolsExperimentalFeatures->isCheckable());
    // Options stays disabled even if it were ever shown.
    w.mnuToolsOptions->setVisible(true);
    // The item had to be shown first: while hidden it would report disabled in any case, and the
    // check would prove nothing about its own state.
    EXPECT_FALSE(w.mnuToolsOptions->isEnabled());
}

TEST_F(MainWindow, CtrlTabSelectsTheNextTabAndWrapsToTheFirst) {
    frmMain& w = Start();
    w.FileOpen(FileOpenSource_Given(), EZKImage());
    // The expected walk below rests on this count: from position 0, five presses over five tabs
    // give 1, 2, 3, 4 and then 0.
    ASSERT_EQ(Captions().size(), 5);
    log.Clear();
    std::vector<int> positions;
    for (int i = 0; i < 5; ++i) {
        // The arguments are a key code and a mask of modifiers. 9 is Tab and 2 is Ctrl; further
        // down, 3 is Shift (1) plus Ctrl (2), and 65 is the letter A.
        w.Form_KeyDown(9, 2);
        positions.push_back(w.GUI().SelectedPosition());
    }
    EXPECT_EQ(positions, std::vector<int>({1, 2, 3, 4, 0}));
    ASSERT_FALSE(log.calls.isEmpty());
    // The walk starts and ends on the EPROM page, so its closing must be the first entry and its
    // reopening the last. Steps in between are covered by the positions.
    EXPECT_EQ(log.calls.first(), "close:EPROM");
    EXPECT_EQ(log.calls.last(), "open:EPROM");
    // The tab strip has to follow the page host through the wrap as well, not just report the
    // right position from the host.
    EXPECT_EQ(w.tbsMain->currentIndex(), 0);

    // Ctrl+Shift+Tab, plain Tab and other keys do nothing.
    log.Clear();
    w.Form_KeyDown(9, 3);
    w.Form_KeyDown(9, 0);
    w.Form_KeyDown(65, 2);
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(MainWindow, TheCtrlTabKeyReachesTheWindowFromAnyControl) {
    frmMain& w = Start();
    w.activateWindow();
    // Marks the window active inside Qt, so this test does not have to wait for the window system.
    QApplication::setActiveWindow(&w);
    Page(TAB_EPROM)->OtherControl->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // The event goes to the control and not to the window, because Tab is a key that Qt itself
    // uses to move the focus. With no image open the tabs are EPROM and Data logging, so one step
    // from 0 leads to position 1.
    QApplication::sendEvent(Page(TAB_EPROM)->OtherControl, &press);
    EXPECT_EQ(w.GUI().SelectedPosition(), 1);
}

TEST_F(MainWindow, WhileTheMenusAreLockedCtrlTabKeepsTheOpenPage) {
    frmMain& w = Start();
    w.GUI_DisableMainMenus();
    for (QMenu* m : {w.mnuFile, w.mnuEdit, w.mnuTools, w.mnuHelp}) EXPECT_FALSE(m->menuAction()->isEnabled());
    // A widget in a hidden window would report the same. The matching check after unlocking, which
    // expects true, shows that it was the lock that hid the strip.
    EXPECT_FALSE(w.tbsMain->isVisible());
    log.Clear();
    w.Form_KeyDown(9, 2);
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_EQ(w.GUI().GUI_CurrentTab(), TAB_EPROM);
    w.GUI_EnableMainMenus();
    for (QMenu* m : {w.mnuFile, w.mnuEdit, w.mnuTools, w.mnuHelp}) EXPECT_TRUE(m->menuAction()->isEnabled());
    EXPECT_TRUE(w.tbsMain->isVisible());
}

// While data logging or auto-tune runs no menu command runs, not even by its
// shortcut; afterwards every item is as it would have been without the lock.
TEST_F(MainWindow, LockedMenusTakeNoShortcutsAndGiveBackEveryItemsState) {
    frmMain& w = Start();
    w.FileOpen(FileOpenSource_Given(), LH23Image());  // Save (Ctrl+S) is shown
    w.activateWindow();
    // Qt matches shortcuts only for the active window, so without activation the key presses below
    // would reach no menu item and the unlocked run would fail.
    if (!QTest::qWaitForWindowActive(&w)) GTEST_SKIP() << "the window cannot be made active here";
    GUI_EnableCopyPaste();  // as a map grid does when it takes the focus

    // Copy and Paste go to the grid with the focus; Open and Save ask for a
    // file (the prompter cancels).
    const auto pressShortcuts = [&] {
        // Both recorders are emptied on entry, so every call returns the effect of its own four
        // presses and can be compared with an earlier run.
        s.prompter.Clear();
        log.Clear();
        Page(TAB_EPROM)->FuelMap->setFocus();
        for (const Qt::Key key : {Qt::Key_C, Qt::Key_V, Qt::Key_O, Qt::Key_S})
            QTest::keyClick(&w, key, Qt::ControlModifier);
        QStringList seen;
        // Page events other than grid keys are left out. Grid keys come first in the result and
        // dialog titles after them, which keeps the order fixed.
        for (const QString& call : log.calls)
            if (call.startsWith("key:")) seen << call;
        return seen + s.prompter.FileDialogTitles();
    };
    // 3 and 22 are the control characters of Ctrl+C and Ctrl+V, C being the 3rd letter of the
    // alphabet and V the 22nd.
    const QStringList unlocked = {"key:FuelMap:3", "key:FuelMap:22", "Load EPROM image", "Save LH (fuel) EPROM image"};
    ASSERT_EQ(pressShortcuts(), unlocked);

    // Pairs each item's name with its state, so that a failed comparison shows which item differs.
    const auto states = [&w] {
        QStringList out;
        for (QMenu* m : {w.mnuFile, w.mnuEdit, w.mnuTools, w.mnuHelp})
            for (QAction* a : m->actions()) out << QString("%1=%2").arg(a->objectName()).arg(a->isEnabled());
        return out;
    };
    const QStringList before = states();
    w.GUI_DisableMainMenus();
    // The lock must reach the items themselves, including those that are hidden, and not just the
    // four menu titles.
    for (QMenu* m : {w.mnuFile, w.mnuEdit, w.mnuTools, w.mnuHelp})
        for (QAction* a : m->actions()) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(pressShortcuts(), QStringList());
    // A disabled QAction emits no triggered signal, even when code triggers it, so the lock also
    // holds for calls that bypass keys and mouse. The prompter was last cleared by
    // pressShortcuts(), so any title found below would come from this loop.
    for (QAction* item : {w.mnuFileOpen, w.mnuFileSave, w.mnuEditCopy, w.mnuEditPaste}) {
        item->trigger();
        item->activate(QAction::Trigger);
    }
    EXPECT_TRUE(s.prompter.FileDialogTitles().isEmpty());
    EXPECT_FALSE(log.calls.contains("key:FuelMap:3"));
    w.GUI_EnableMainMenus();
    EXPECT_EQ(states(), before);
    EXPECT_EQ(pressShortcuts(), unlocked);

    // The focus moves on during a run: Copy and Paste follow it once the run ends.
    w.GUI_DisableMainMenus();
    // These requests arrive while the lock is on. Copy has to stay disabled for now, yet the
    // request must be remembered. Before the lock both items were enabled, so Paste being disabled
    // afterwards shows that unlocking applies the latest request and not the state saved at the
    // start.
    GUI_DisableCopyPaste();
    GUI_EnableCopyOnly();  // the data-log grid took the focus
    EXPECT_FALSE(w.mnuEditCopy->isEnabled());
    w.GUI_EnableMainMenus();
    EXPECT_TRUE(w.mnuEditCopy->isEnabled());
    EXPECT_FALSE(w.mnuEditPaste->isEnabled());
    // Items the window keeps hidden or disabled stay so.
    w.mnuToolsOptions->setVisible(true);
    EXPECT_FALSE(w.mnuToolsOptions->isEnabled());
    // This item was hidden during the lock, and a hidden action reports disabled even if its own
    // state is enabled. A lock that saved and restored isEnabled() would leave it dead once it is
    // shown, which this check catches.
    w.mnuFileRecent[3]->setVisible(true);
    EXPECT_TRUE(w.mnuFileRecent[3]->isEnabled());
}

TEST_F(MainWindow, EditCopyAndPasteGoToTheFocusedGridByItsName) {
    frmMain& w = Start();
    FakePage* page = Page(TAB_EPROM);
    struct Case {
        QWidget* focus;
        QStringList afterCopyAndPaste;
    };
    // The log entries have the form key:grid name:character code, so each expectation names both
    // the grid that was reached and the command it got.
    const Case cases[] = {
        {page->FuelMap, {"key:FuelMap:3", "key:FuelMap:22"}},
        {page->LogData, {"key:LogData:3"}},  // the log grid takes no paste
        {page->OtherControl, {}},
    };
    for (const Case& c : cases) {
        c.focus->setFocus();
        // setFocus() has no effect on a widget that cannot take the focus, so this is checked
        // first. The window's own focusWidget() is used because it is valid even when the window
        // is not active.
        ASSERT_EQ(w.focusWidget(), c.focus);
        log.Clear();
        // The handlers are called directly, which leaves the enabled state of the menu items out
        // of play: only the routing by focused widget is under test.
        w.mnuEditCopy_Click();
        w.mnuEditPaste_Click();
        EXPECT_EQ(log.calls, c.afterCopyAndPaste) << c.focus->objectName().toStdString();
    }
}

// The user works a map grid and the Edit menu with mouse and keys: opening
// the menu (by a click on the menu bar or by Alt+E) leaves the grid the
// window's focus widget, so Copy and Paste show enabled and act on it.
TEST_F(MainWindow, TheEditMenuOpenedOverAMapGridCopiesAndPastesIntoIt) {
    auto image = std::make_shared<EPROM>();
    image->LoadFromArray(Misc_LoadBaseImage(QStringLiteral("QVL_D")));
    auto* page = ShowEditableMapPage(image, QStringLiteral("Fuel maps"), TAB_FUEL_MAP, &frmTabFuelMap::tmrFuelMapTrace_Timer);
    if (!page) GTEST_SKIP() << "the window cannot be made active here";
    frmMain& w = *main;
    MapGrid* grid = page->FuelMap;
    // A disabled grid would ignore the click below, and the test would then fail at the focus
    // check for a misleading reason. This confirms that the ignition and timer steps of the helper
    // did open the grid for editing.
    ASSERT_TRUE(grid->isEnabled());

    // A click on a cell: the grid has the focus, Copy and Paste are enabled.
    const QModelIndex cell = grid->model()->index(3, 4);
    // visualRect() is in viewport coordinates, and an item view takes its mouse input on the
    // viewport, so the click is sent there and not to the grid.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_TRUE(w.mnuEditCopy->isEnabled() && w.mnuEditPaste->isEnabled());

    QMenuBar* bar = w.menuBar();
    // Opens the menu by a real click on the bar, as popping it up from code would not put the
    // focus at risk. The result is returned so that the caller can assert on it.
    const auto openEditByMouse = [&] {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(w.mnuEdit->menuAction()).center());
        return w.mnuEdit->isVisible();
    };
    const auto click = [&](QAction* item) {
        QTest::mouseClick(w.mnuEdit, Qt::LeftButton, {}, w.mnuEdit->actionGeometry(item).center());
    };

    // Edit > Copy with the menu opened over the grid.
    ASSERT_TRUE(openEditByMouse());
    EXPECT_TRUE(w.mnuEditCopy->isEnabled()) << "opening the menu is not the grid losing the focus";
    EXPECT_TRUE(w.mnuEditPaste->isEnabled());
    click(w.mnuEditCopy);
    EXPECT_FALSE(w.mnuEdit->isVisible());
    // Even a single copied cell is a complete row of text and so ends in a carriage return and
    // line feed.
    EXPECT_EQ(s.clipboard.Text(), grid->TextMatrix(3, 4) + QStringLiteral("\r\n"));
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // Edit > Paste writes the clipboard into the selected cell.
    const QString other = grid->TextMatrix(3, 4) == QStringLiteral("7") ? QStringLiteral("6") : QStringLiteral("7");
    // The pasted value must differ from the present one, or a paste that did nothing would pass: a
    // cell holding 7 gets 6, and any other cell gets 7.
    s.clipboard.SetText(other + QStringLiteral("\r\n"));
    ASSERT_TRUE(openEditByMouse());
    EXPECT_TRUE(w.mnuEditPaste->isEnabled());
    click(w.mnuEditPaste);
    EXPECT_EQ(grid->TextMatrix(3, 4), other);

    // By the keyboard: Alt+E, then the items by their letters.
    s.clipboard.SetText(QString());
    QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(w.mnuEdit->isVisible());
    EXPECT_TRUE(w.mnuEditCopy->isEnabled() && w.mnuEditPaste->isEnabled());
    QTest::keyClick(w.mnuEdit, Qt::Key_C);
    // The clipboard was emptied before the menu was opened, so this text can only stem from the
    // letter C chosen in the menu, not from the earlier copy.
    EXPECT_EQ(s.clipboard.Text(), other + QStringLiteral("\r\n"));
    // A menu closed without a choice leaves everything as it was.
    QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(w.mnuEdit->isVisible());
    QTest::keyClick(w.mnuEdit, Qt::Key_Escape);
    // The first Escape closes the menu but can leave the menu bar in keyboard navigation. The
    // second one, sent to the bar, ends that and lets the focus return to the grid.
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_TRUE(w.mnuEditCopy->isEnabled() && w.mnuEditPaste->isEnabled());

    // The focus really going elsewhere greys both out.
    QTest::mouseClick(page->radioFuelMapCell[0], Qt::LeftButton);
    // Guards the next check: unless the radio button really took the focus, the greyed items would
    // say nothing about a loss of focus.
    ASSERT_NE(QApplication::focusWidget(), grid);
    EXPECT_FALSE(w.mnuEditCopy->isEnabled() || w.mnuEditPaste->isEnabled());
    w.close();
}

// The ignition-map grid takes Edit > Copy through the opened menu as well.
TEST_F(MainWindow, TheEditMenuOpenedOverTheIgnitionMapGridCopiesFromIt) {
    // Takes the same route as the fuel map test with the other page class. Only Copy is carried
    // out here; Paste is checked for being enabled.
    auto* page = ShowEditableMapPage(EZKImage(), QStringLiteral("Ignition maps"), TAB_IGN_MAP, &frmTabIgnMap::tmrIgnMapTrace_Timer);
    if (!page) GTEST_SKIP() << "the window cannot be made active here";
    frmMain& w = *main;
    MapGrid* grid = page->IgnMap;
    ASSERT_TRUE(grid->isEnabled());

    const QModelIndex cell = grid->model()->index(2, 3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QMenuBar* bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(w.mnuEdit->menuAction()).center());
    ASSERT_TRUE(w.mnuEdit->isVisible());
    EXPECT_TRUE(w.mnuEditCopy->isEnabled() && w.mnuEditPaste->isEnabled());
    QTest::mouseClick(w.mnuEdit, Qt::LeftButton, {}, w.mnuEdit->actionGeometry(w.mnuEditCopy).center());
    EXPECT_EQ(s.clipboard.Text(), grid->TextMatrix(2, 3) + QStringLiteral("\r\n"));
    EXPECT_EQ(QApplication::focusWidget(), grid);
    w.close();
}

TEST_F(MainWindow, GridFocusEnablesCopyAndPasteThroughTheHost) {
    frmMain& w = Start();
    GUI_EnableCopyPaste();
    EXPECT_TRUE(w.mnuEditCopy->isEnabled() && w.mnuEditPaste->isEnabled());
    // A move between grids arrives as two calls, the loss of the old focus and then the gain of
    // the new. Copy has to come back by itself after the first call has switched both off.
    GUI_DisableCopyPaste();
    GUI_EnableCopyOnly();  // focus moves from a map grid to the log grid
    EXPECT_TRUE(w.mnuEditCopy->isEnabled());
    EXPECT_FALSE(w.mnuEditPaste->isEnabled());
    GUI_DisableCopyPaste();
    EXPECT_FALSE(w.mnuEditCopy->isEnabled() || w.mnuEditPaste->isEnabled());
}

TEST_F(MainWindow, ExperimentalFeaturesFollowTheSettingAndRebuildTheFuelSet) {
    // Stored before Start(), because the window takes its initial check mark from the setting.
    s.settings.SaveSetting("ExperimentalFeatures", "Enable", "1");
    frmMain& w = Start();
    EXPECT_TRUE(w.mnuToolsExperimentalFeatures->isChecked());
    EXPECT_TRUE(GUI_Host().ExperimentalFeaturesEnabled());

    // No fuel image: only the check mark and the setting change.
    w.mnuToolsExperimentalFeatures->trigger();
    // The item started out checked, so this first trigger switches the features off and stores
    // "0"; the next one, with a fuel image open, switches them on again.
    EXPECT_FALSE(w.mnuToolsExperimentalFeatures->isChecked());
    EXPECT_EQ(s.settings.Value("ExperimentalFeatures", "Enable"), "0");
    EXPECT_EQ(Captions(), QStringList({"EPROM", "Data logging"}));

    w.FileOpen(FileOpenSource_Given(), LH23Image());
    EXPECT_FALSE(Captions().contains("Fuel testing"));
    dataLogModes.clear();
    w.mnuToolsExperimentalFeatures->trigger();
    EXPECT_EQ(s.settings.Value("ExperimentalFeatures", "Enable"), "1");
    ASSERT_FALSE(Captions().isEmpty());
    EXPECT_EQ(Captions().last(), "Fuel testing");
    // The rebuild reports "LH" alone. Opening a second fuel image differs, as that reports "!LH"
    // first and then "LH".
    EXPECT_EQ(dataLogModes, QStringList({"LH"}));
}

// The way out that a change cut short names (save, then open again, which
// loads the image into its PEM) goes through menu commands the user finds.
TEST_F(MainWindow, TheCommandsAChangeCutShortNamesAreInTheFileMenu) {
    frmMain& w = Start();
    w.FileOpen(FileOpenSource_Given(), LH23Image());
    w.FileOpen(FileOpenSource_Given(), EZKImage());
    // With the ignition off no write reaches a PEM and none reads back.
    s.box.SetIgnition(false);
    // Both changes must fail here. The false result is what leaves them cut short, and so gives
    // the texts below something to report.
    ASSERT_FALSE(Module1_FuelEPROM->LH23_EnableFixedISVPW(true));
    ASSERT_FALSE(Module1_IgnitionEPROM->EZK_SetLoadSignalScaling(11));
    // Collects the captions as a user reads them, visible items only, without the access key mark
    // and the dots: "&Open..." becomes "Open".
    QStringList items;
    for (QAction* a : w.mnuFile->actions())
        if (a->isVisible()) items << a->text().remove('&').remove("...");
    // Captures the command after "File > " as briefly as possible, up to ", then" or the full stop
    // that ends the text. The lookahead does not consume the ending, so "File > Open." at the end
    // yields "Open".
    const QRegularExpression command(QStringLiteral("File > (.+?)(?=, then|\\.$)"));
    for (const QString& text : {CodeChange_PartialText(Module1_FuelEPROM.get()),
                                CodeChange_PartialText(Module1_IgnitionEPROM.get()),
                                CodeChange_PartialText(Module1_FuelEPROM.get(), Module1_IgnitionEPROM.get())}) {
        SCOPED_TRACE(text.toStdString());
        QStringList named;
        for (auto it = command.globalMatch(text); it.hasNext();) named << it.next().captured(1);
        // Each text has to name exactly two commands, the save and the open. The count also keeps
        // the loop below from passing on an empty list if the wording no longer matches the
        // pattern.
        EXPECT_EQ(named.size(), 2);
        for (const QString& n : named) EXPECT_TRUE(items.contains(n)) << n.toStdString();
    }
}

TEST_F(MainWindow, LoadedImagesBringTheirTabsAndSaveItems) {
    frmMain& w = Start();
    // A file on disk is needed because this test follows the path into the image's file name and
    // the recent files list.
    const QString fuelPath = WriteImage("fuel.bin", LH23Builder());
    s.prompter.QueueOpenFile(fuelPath);
    w.mnuFileOpen_Click();
    EXPECT_EQ(s.prompter.FileDialogTitles(), QStringList({"Load EPROM image"}));
    EXPECT_EQ(s.prompter.FileDialogFilters(), QStringList({"EPROM images (*.bin)|*.bin"}));
    EXPECT_EQ(Module1_FuelEPROM->GetFileName(), fuelPath);
    EXPECT_EQ(Captions(), QStringList({"EPROM", "Fuel parameters", "Fuel maps", "Fuel system monitor", "Data logging"}));
    EXPECT_TRUE(w.mnuFileSave->isVisible() && w.mnuFileSaveInj->isVisible() && w.mnuFileSaveInjAs->isVisible());
    EXPECT_FALSE(w.mnuFileSaveIgn->isVisible());
    // The caption depends on how many images are open: with one it speaks of a single EPROM, and
    // after the ignition image is added it says both.
    EXPECT_EQ(w.mnuFileSave->text(), "&Save EPROM");
    EXPECT_TRUE(w.mnuFileRecent[0]->isVisible());
    EXPECT_EQ(w.mnuFileRecent[0]->text(), "&1. " + fuelPath);
    EXPECT_FALSE(w.mnuFileRecent[1]->isVisible());

    w.FileOpen(FileOpenSource_Given(), EZKImage());
    EXPECT_EQ(w.mnuFileSave->text(), "&Save both EPROMs");
    EXPECT_TRUE(w.mnuFileSaveIgn->isVisible());
    EXPECT_EQ(RecentFiles_Read(), QStringList({fuelPath, "", "", ""}));  // coded sources never enter

    // A second fuel image switches the fuel set off and on again.
    dataLogModes.clear();
    s.prompter.QueueOpenFile(fuelPath);
    w.mnuFileOpen_Click();
    EXPECT_EQ(dataLogModes, QStringList({"!LH", "LH"}));
}

TEST_F(MainWindow, TheIdleControlTabFollowsTheFuelImagesController) {
    // Both hooks are cleared before the window starts, so that the real idle controller code runs
    // instead of the replacements.
    Shell_Hooks().LH23_HasCustomIdleController = nullptr;  // the image model decides
    Shell_Hooks().GUI_ChangeIdleController = nullptr;
    frmMain& w = Start();
    // The order matters: the image without the tab is opened first, so the second pass shows the
    // tab being added to a window that is already running.
    for (const auto& [base, idleTab] : {std::pair{"QVL_D", false}, {"QVL_D-ISV", true}}) {
        auto image = std::make_shared<EPROM>();
        image->LoadFromArray(Misc_LoadBaseImage(base));
        ASSERT_EQ(image->GetECUType(), ECUTYPE_LH23) << base;
        w.FileOpen(FileOpenSource_Given(), image);
        EXPECT_EQ(Captions().contains("Idle control"), idleTab) << base;
    }
    // The exchange asks first; declined, it changes nothing.
    s.prompter.AnswerWhen("This change will take up to a minute", MsgAnswer::Cancel);
    const QByteArray before = Module1_FuelEPROM->GetImage();
    EXPECT_FALSE(GUI_ChangeIdleController(false, false));
    // Exactly one message means that declining ends the matter, with no second question and no
    // error report.
    EXPECT_EQ(s.prompter.Messages().size(), 1u);
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
}

TEST_F(MainWindow, AnUnrecognisedFileChangesNothing) {
    frmMain& w = Start();
    // Comparing the pointers shows that the image object was not replaced, which is stricter than
    // comparing contents.
    const std::shared_ptr<EPROM> before = Module1_IgnitionEPROM;
    const QString path = WriteImage("odd.bin", ImageBuilder().Fill(0, 0x100, 0x12));
    w.FileOpen(path);
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    EXPECT_EQ(s.prompter.Messages()[0].text, "Failed to load EPROM image: Unrecognized EPROM. Only special EPROMs "
                                             "from Harrowdale are supported by Brightmoor.");
    EXPECT_EQ(s.prompter.Messages()[0].title, "Error");
    EXPECT_EQ(Module1_IgnitionEPROM, before);
    EXPECT_FALSE(w.mnuFileSave->isVisible());
    EXPECT_TRUE(RecentFiles_Read().first().isEmpty());
}

TEST_F(MainWindow, RecentFileItemsOpenTheirPathFromTheEPROMTab) {
    const QString path = WriteImage("ign.bin", EZKBuilder());
    // The entries are stored before Start() so that the menu has them from the beginning. The
    // wanted file sits in slot 2 so that its move to slot 1 can be seen later.
    s.settings.SaveSetting("RecentFiles", "1", "/gone/other.bin");
    s.settings.SaveSetting("RecentFiles", "2", path);
    frmMain& w = Start();
    EXPECT_EQ(w.mnuFileRecent[1]->text(), "&2. " + path);
    w.FileOpen(FileOpenSource_Given(), EZKImage());  // an EZK page to leave
    w.GUI().SelectTab(2);
    log.Clear();
    w.mnuFileRecent[1]->trigger();
    // Only the first two entries are compared. They prove that the map page is closed and the
    // EPROM page opened before anything else happens to the pages.
    EXPECT_EQ(log.calls.mid(0, 2), QStringList({"close:IgnMap", "open:EPROM"}));
    EXPECT_EQ(Module1_IgnitionEPROM->GetFileName(), path);
    // The opened path moves from slot 2 to slot 1 and pushes the other entry down. It is not
    // listed twice, and the unused slots stay as empty strings.
    EXPECT_EQ(RecentFiles_Read(), QStringList({path, "/gone/other.bin", "", ""}));
}

TEST_F(MainWindow, HostServicesReachTheWindowAndTheTabHost) {
    frmMain& w = Start();
    w.FileOpen(FileOpenSource_Given(), EZKImage());
    log.Clear();
    // A leading "!" takes a set of tabs away, here the ignition set, leaving the two tabs that
    // need no image.
    GUI_UpdateTabs("!EZK");
    EXPECT_EQ(Captions(), QStringList({"EPROM", "Data logging"}));
    GUI_ShowSelectedTab();
    // Two host calls were made since the log was cleared, and the list holds two pairs of close
    // and open.
    EXPECT_EQ(log.calls, QStringList({"close:EPROM", "open:EPROM", "close:EPROM", "open:EPROM"}));
    GUI_Host().UpdateEPROMInfo();
    ASSERT_FALSE(log.calls.isEmpty());
    EXPECT_EQ(log.calls.last(), "info");

    // The aux-inputs dialog reopens the page and refreshes the logger's list.
    int shownOn = 0;
    // Replaces the dialog, so nothing waits for a user, and records the input it was asked to
    // show. The WBO2 item passes 5, while the host function called without an argument arrives as
    // 1.
    Shell_Hooks().ShowAuxInputsDialog = [&](int input) { shownOn = input; };
    log.Clear();
    dataLogModes.clear();
    w.mnuToolsWBO2->trigger();
    EXPECT_EQ(shownOn, 5);
    EXPECT_EQ(log.calls, QStringList({"close:EPROM", "open:EPROM"}));
    EXPECT_EQ(dataLogModes, QStringList({"Refresh"}));
    GUI_ShowAuxInputsDialog();
    EXPECT_EQ(shownOn, 1);
}

// ---------------------------------------------------------------- wheel

class WheelTarget : public QWidget {
    Q_OBJECT
public:
    // Q_INVOKABLE enters the method in the meta-object, where it can be found by name and
    // signature, so neither may be changed on its own. The arguments are stored in the order of
    // the MouseWheelArgs fields.
    Q_INVOKABLE void MouseWheel(int keys, int rotation, int x, int y) { calls.push_back({keys, rotation, x, y}); }
    std::vector<MouseWheelArgs> calls;
    // Counts the events that arrive at the widget itself, separately from `calls`, so a test can
    // tell a hook that listens from one that swallows events.
    int wheelEvents = 0;

protected:
    void wheelEvent(QWheelEvent* e) override {
        ++wheelEvents;
        e->accept();
    }
};

// Delivers a wheel event synchronously. The local position (5, 5) and the global one (300, 200)
// differ on purpose, which lets a test tell which of them is passed on.
void sendWheel(QWidget* to, int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(5, 5), QPointF(300, 200), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(to, &e);
}

// The first value is a sum of flags: 1 for the left button, 4 for Shift, 8 for Ctrl and 16 for the
// middle button. Left, middle and Shift together therefore give 21. The rotation keeps its sign
// and size, so two notches give 240.
TEST(MouseWheel, ArgumentsFollowTheClassicWheelMessage) {
    EXPECT_EQ(MouseWheel_Args(Qt::NoButton, Qt::ControlModifier, QPoint(0, 120), QPointF(10, 20)),
              (MouseWheelArgs{8, 120, 10, 20}));
    EXPECT_EQ(MouseWheel_Args(Qt::NoButton, Qt::NoModifier, QPoint(0, -120), QPointF(0, 0)),
              (MouseWheelArgs{0, -120, 0, 0}));
    EXPECT_EQ(MouseWheel_Args(Qt::LeftButton | Qt::MiddleButton, Qt::ShiftModifier, QPoint(0, 240), QPointF(-3, 7)),
              (MouseWheelArgs{1 | 4 | 16, 240, -3, 7}));
}

TEST(MouseWheel, HookedWheelEventsReachTheTargetAndStillTheWindow) {
    WheelTarget target;
    MouseWheel_Hook(&target);
    MouseWheel_Hook(&target);  // hooking again keeps one hook
    sendWheel(&target, 120, Qt::ControlModifier);
    ASSERT_EQ(target.calls.size(), 1u);
    // A double hook would have produced two calls. The position is the global one, not the (5, 5)
    // inside the widget.
    EXPECT_EQ(target.calls[0], (MouseWheelArgs{8, 120, 300, 200}));
    EXPECT_EQ(target.wheelEvents, 1);

    // Unhooking twice must be harmless. The next event then raises the widget's own count to 2
    // while the recorded calls stay at 1.
    MouseWheel_Unhook();
    MouseWheel_Unhook();
    sendWheel(&target, -120, Qt::NoModifier);
    EXPECT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.wheelEvents, 2);
    EXPECT_EQ(MouseWheel_Target(), nullptr);
}

TEST(MouseWheel, ATargetWithoutAWheelOperationIsSkipped) {
    // A plain QWidget has no MouseWheel method to call, so this covers a hooked target that offers
    // nothing.
    QWidget plain;
    MouseWheel_Hook(&plain);
    sendWheel(&plain, 120, Qt::NoModifier);  // must neither fail nor stop anything
    MouseWheel_Unhook();
    SUCCEED();
}

TEST_F(MainWindow, TheWheelOverTheTabStripDoesNotSwitchPages) {
    frmMain& w = Start();
    log.Clear();
    // QTabBar by itself changes the current tab on a wheel turn; from position 0 this downward
    // notch would lead to position 1. An empty log shows that no page was closed or opened even
    // for a moment.
    sendWheel(w.tbsMain, -120, Qt::NoModifier);
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_EQ(w.GUI().SelectedPosition(), 0);
}

}  // namespace

#include "test_main_window.moc"
