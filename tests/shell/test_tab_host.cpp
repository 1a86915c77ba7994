/*
 * Drives a TabStripHost without a main window: a tab strip, a plain widget as page area and fake
 * pages that record their opening and closing in a shared log. A test builds the strip with
 * GUI_UpdateTabs, changes the selection from the strip or from the program, and compares the call
 * list, so an extra or misplaced call fails it too. Two numberings must not be mixed: SelectTab
 * and the strip count positions from 0, with -1 for no selection, while Picture, Page and
 * GUI_CurrentTab use page numbers from 1, with 0 for none.
 */
#include "shell/shell_hooks.h"
#include "shell/tab_strip_host.h"
#include "shell_fixture.h"

#include <QTabBar>

namespace {

// The host on its own: a strip, a page area and the fake pages.
class TabHost : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        area.resize(800, 500);
        host = std::make_unique<TabStripHost>(&bar, &area);
        // Both inputs are functions that read the fixture's fields when called, so a test can set
        // a flag after SetUp and the next rebuild follows it.
        host->SetModeInputs([this] { return customIdle; }, [this] { return experimental; });
        host->GUI_CreateTabForms(Factory());
    }
    void TearDown() override {
        // The host holds pointers to the strip and the area, so it goes while they and the base
        // fixture's objects still exist.
        host.reset();
        ShellTest::TearDown();
    }
    QStringList barCaptions() const {
        QStringList out;
        for (int i = 0; i < bar.count(); ++i) out << bar.tabText(i);
        return out;
    }
    // Asks isHidden() because the area is not shown in the tests that use this: in Qt a child of
    // an unshown window is never isVisible(), even when it was told to show.
    std::vector<int16_t> visiblePages() const {
        std::vector<int16_t> out;
        for (int16_t i = 1; i <= TAB_COUNT; ++i)
            if (host->Picture(i) && !host->Picture(i)->isHidden()) out.push_back(i);
        return out;
    }

    QWidget area;
    // A child of the area, but owned by the fixture. Declared after the area, it is destroyed
    // first and leaves the area's child list, so the area does not delete it again.
    QTabBar bar{&area};
    std::unique_ptr<TabStripHost> host;
    bool customIdle = false, experimental = false;
};

TEST_F(TabHost, InitShowsEPROMAndDataLoggingWithTheEPROMPageOpen) {
    host->GUI_UpdateTabs("Init");
    EXPECT_EQ(host->Captions(), QStringList({"EPROM", "Data logging"}));
    EXPECT_EQ(barCaptions(), host->Captions());
    EXPECT_EQ(host->GUI_CurrentTab(), TAB_EPROM);
    EXPECT_EQ(log.calls, QStringList({"open:EPROM"}));
    EXPECT_EQ(visiblePages(), std::vector<int16_t>({TAB_EPROM}));
    EXPECT_TRUE(host->Picture(TAB_EPROM)->isEnabled());
    EXPECT_FALSE(host->Picture(TAB_DATALOG)->isEnabled());
    // The logger gets an empty text for "Init"; the set names reach it unchanged.
    EXPECT_EQ(dataLogModes, QStringList({""}));
}

TEST_F(TabHost, EveryRebuildClosesTheOpenPageAndOpensTheFirstTab) {
    host->GUI_UpdateTabs("Init");
    host->GUI_UpdateTabs("LH");
    bar.setCurrentIndex(2);  // the user clicks "Fuel maps"
    ASSERT_EQ(host->GUI_CurrentTab(), TAB_FUEL_MAP);
    log.Clear();

    // Loading an EZK image over an EZK image switches the set off and on: two rebuilds.
    host->GUI_UpdateTabs("EZK");
    host->GUI_UpdateTabs("!EZK");
    host->GUI_UpdateTabs("EZK");
    // Three rebuilds give three pairs. The first closes the page the click had opened, the other
    // two close the EPROM page that the rebuild before them opened.
    EXPECT_EQ(log.calls, QStringList({"close:FuelMap", "open:EPROM", "close:EPROM", "open:EPROM", "close:EPROM",
                                      "open:EPROM"}));
    EXPECT_EQ(host->SelectedPosition(), 0);
    EXPECT_EQ(bar.currentIndex(), 0);
    EXPECT_EQ(dataLogModes, QStringList({"", "LH", "EZK", "!EZK", "EZK"}));
}

TEST_F(TabHost, TextsThatAreNoModeRebuildNothing) {
    host->GUI_UpdateTabs("Init");
    log.Clear();
    dataLogModes.clear();
    for (const char* text : {"lh", "", "Refresh"}) host->GUI_UpdateTabs(text);
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_TRUE(dataLogModes.isEmpty());
    EXPECT_EQ(host->Captions(), QStringList({"EPROM", "Data logging"}));
}

TEST_F(TabHost, TheLHSetAsksForTheIdleControllerAndTheExperimentalSwitch) {
    host->GUI_UpdateTabs("Init");
    customIdle = true;
    experimental = true;
    host->GUI_UpdateTabs("LH");
    EXPECT_EQ(host->Captions(), QStringList({"EPROM", "Fuel parameters", "Idle control", "Fuel maps",
                                             "Fuel system monitor", "Data logging", "Fuel testing"}));
    EXPECT_EQ(host->Keys().at(2), "CustomIdle");
}

TEST_F(TabHost, AClickAndAProgramSelectionSwitchAlike) {
    host->GUI_UpdateTabs("Init");
    host->GUI_UpdateTabs("EZK");
    log.Clear();

    // setCurrentIndex emits currentChanged just as a click does, so this line tests the way from
    // the strip to the host and the next one the way from the host to the strip.
    bar.setCurrentIndex(2);  // a click on "Ignition maps"
    host->SelectTab(1);      // the program selects "Ignition parameters"
    EXPECT_EQ(log.calls, QStringList({"close:EPROM", "open:IgnMap", "close:IgnMap", "open:ParametersEZK"}));
    EXPECT_EQ(bar.currentIndex(), 1);
    EXPECT_EQ(visiblePages(), std::vector<int16_t>({TAB_PARAMETERS_EZK}));
    // OpenTab always ran with the tab-opening flag set; it is clear afterwards.
    EXPECT_EQ(log.flagDuringOpen, std::vector<bool>({true, true}));
    EXPECT_FALSE(Module1_TabOpening);
}

TEST_F(TabHost, ShowingTheUnchangedSelectionReopensThePage) {
    host->GUI_UpdateTabs("Init");
    log.Clear();
    host->GUI_ShowSelectedTab();
    host->SelectTab(0);
    EXPECT_EQ(log.calls, QStringList({"close:EPROM", "open:EPROM", "close:EPROM", "open:EPROM"}));
}

TEST_F(TabHost, DeselectingClosesTheOpenPageAndHidesEveryPage) {
    host->GUI_UpdateTabs("Init");
    log.Clear();
    host->SelectTab(-1);
    EXPECT_EQ(log.calls, QStringList({"close:EPROM"}));
    EXPECT_EQ(host->GUI_CurrentTab(), 0);
    EXPECT_TRUE(visiblePages().empty());
    for (int16_t i = 1; i <= TAB_COUNT; ++i) EXPECT_FALSE(host->Picture(i)->isEnabled()) << i;

    // Nothing is open: showing again opens nothing, and the next selection closes nothing.
    host->GUI_ShowSelectedTab();
    host->SelectTab(1);
    EXPECT_EQ(log.calls, QStringList({"close:EPROM", "open:DataLogging"}));
}

TEST_F(TabHost, NextTabWrapsAroundTheStrip) {
    host->GUI_UpdateTabs("Init");
    host->GUI_UpdateTabs("EZK");
    std::vector<int> positions;
    for (int i = 0; i < 5; ++i) {
        host->SelectNextTab();
        positions.push_back(host->SelectedPosition());
    }
    // The EZK strip has five tabs, so the step from position 4 wraps to 0. From no selection, -1,
    // the next position is 0 as well.
    EXPECT_EQ(positions, std::vector<int>({1, 2, 3, 4, 0}));
    host->SelectTab(-1);
    host->SelectNextTab();
    EXPECT_EQ(host->SelectedPosition(), 0);
}

TEST_F(TabHost, LockingHidesTheStripAndKeepsThePageOpen) {
    host->GUI_UpdateTabs("Init");
    // isVisible() below needs a shown parent, so the area has to be on screen first.
    area.show();
    log.Clear();
    host->GUI_LockTabStrip();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_EQ(host->GUI_CurrentTab(), TAB_EPROM);
    EXPECT_TRUE(host->Picture(TAB_EPROM)->isVisible());
    host->GUI_UnlockTabStrip();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.isEnabled());
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(TabHost, PagesFillTheAreaAndGoBackToTheirFormsAtTheEnd) {
    host->GUI_UpdateTabs("Init");
    area.resize(640, 410);
    host->GUI_ResizeTabPictures();
    EXPECT_EQ(host->Picture(TAB_DATALOG)->size(), QSize(640, 410));
    EXPECT_EQ(host->Picture(TAB_EPROM)->parentWidget(), &area);

    // A QPointer turns null when its object is deleted, so the checks after GUI_DestroyTabForms
    // read no dangling pointer. The picture is a child of the area by now, yet has to go with its
    // form.
    QPointer<QWidget> picture = host->Picture(TAB_FUEL_MAP);
    QPointer<QWidget> form = dynamic_cast<QWidget*>(host->Page(TAB_FUEL_MAP));
    ASSERT_TRUE(picture && form);
    host->GUI_DestroyTabForms();
    EXPECT_TRUE(picture.isNull());  // went with its form
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(GUI_EPROMStatusPage(), nullptr);
    EXPECT_FALSE(host->HasPages());
    // Resizing, showing and destroying again after the end do nothing.
    host->GUI_ResizeTabPictures();
    host->GUI_ShowSelectedTab();
    host->GUI_DestroyTabForms();
}

TEST_F(TabHost, SlotsWithoutAPageOrWithoutAPictureStayEmpty) {
    TabStripHost other(&bar, &area);
    other.GUI_CreateTabForms([this](int16_t index) -> std::unique_ptr<ITabForm> {
        if (index == TAB_DATALOG) return nullptr;
        auto page = std::make_unique<FakePage>(index, log);
        if (index == TAB_EPROM) delete page->picTab;
        return page;
    });
    other.GUI_UpdateTabs("Init");
    log.Clear();
    // Position 0 is the EPROM tab, whose page has no picture, and position 1 is Data logging,
    // which has no page. Selecting either opens nothing and leaves the current tab at 0.
    other.SelectTab(0);
    other.SelectTab(1);
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_EQ(other.GUI_CurrentTab(), 0);
}

}  // namespace
