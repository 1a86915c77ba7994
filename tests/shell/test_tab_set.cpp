/*
 * Checks two parts of the shell that need no window: which pages a TabSet shows after a sequence
 * of modes, and how the list of recent files changes when a path is added. The tab cases feed
 * ApplyMode step by step and compare the captions in strip order. The file cases write slots into
 * fake settings, add one path and read the list back, so they also cover how the list is stored.
 */
#include "support/qt_print.h"
#include "shell/recent_files.h"
#include "shell/tab_set.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {

QStringList captionsOf(const TabSet& set) {
    QStringList out;
    for (int16_t i : set.StripIndices()) out << TabSet_Page(i).caption;
    return out;
}

// A step that names only its mode runs with both switches off; {"LH", false, true} is LH with the
// experimental switch alone.
struct ModeStep {
    const char* mode;
    bool customIdle = false;
    bool experimental = false;
};

TEST(TabSet, ModeSequencesGiveTheStripInHostOrder) {
    struct Case {
        std::vector<ModeStep> steps;
        QStringList captions;
    };
    const QStringList fuel = {"EPROM", "Fuel parameters", "Fuel maps", "Fuel system monitor", "Data logging"};
    // The order on the strip belongs to the pages and not to the steps: after "EZK" and then "LH"
    // the fuel pages still stand before the ignition pages, and Data logging stays behind both.
    const Case cases[] = {
        {{{"Init"}}, {"EPROM", "Data logging"}},
        {{{"Init"}, {"LH"}}, fuel},
        {{{"Init"}, {"LH", true}},
         {"EPROM", "Fuel parameters", "Idle control", "Fuel maps", "Fuel system monitor", "Data logging"}},
        {{{"Init"}, {"LH", false, true}},
         {"EPROM", "Fuel parameters", "Fuel maps", "Fuel system monitor", "Data logging", "Fuel testing"}},
        {{{"Init"}, {"LH", true, true}, {"EZK"}},
         {"EPROM", "Fuel parameters", "Idle control", "Fuel maps", "Fuel system monitor", "Ignition parameters",
          "Ignition maps", "Ignition system monitor", "Data logging", "Fuel testing"}},
        {{{"Init"}, {"EZK"}, {"LH"}},
         {"EPROM", "Fuel parameters", "Fuel maps", "Fuel system monitor", "Ignition parameters", "Ignition maps",
          "Ignition system monitor", "Data logging"}},
        // Switching a set off takes exactly its pages away.
        {{{"Init"}, {"LH", true, true}, {"EZK"}, {"!LH"}},
         {"EPROM", "Ignition parameters", "Ignition maps", "Ignition system monitor", "Data logging"}},
        {{{"Init"}, {"LH"}, {"EZK"}, {"!EZK"}}, fuel},
        // The LH set again follows the controller and the switch as they are now.
        {{{"Init"}, {"LH", true, true}, {"LH", false, false}}, fuel},
        // "Init" starts over whatever was there.
        {{{"Init"}, {"LH", true, true}, {"EZK"}, {"Init"}}, {"EPROM", "Data logging"}},
        // The sets of the older ECUs slot into their places.
        {{{"Init"}, {"LH22"}, {"EZF"}},
         {"EPROM", "Fuel parameters", "Fuel maps", "Fuel system monitor", "Ignition parameters", "Ignition maps",
          "Ignition system monitor", "Data logging"}},
        {{{"Init"}, {"LH22"}, {"!LH22"}, {"EZF"}, {"!EZF"}}, {"EPROM", "Data logging"}},
    };
    for (const Case& c : cases) {
        TabSet set;
        QStringList modes;
        for (const ModeStep& step : c.steps) {
            // The switches are passed with each step, even where they should not matter: "!LH"
            // runs with both off and still has to remove the idle and testing pages that "LH"
            // added with both on.
            EXPECT_TRUE(set.ApplyMode(step.mode, step.customIdle, step.experimental));
            modes << step.mode;
        }
        EXPECT_EQ(captionsOf(set), c.captions) << modes.join(", ").toStdString();
    }
}

TEST(TabSet, TextsThatAreNoModeChangeNothing) {
    TabSet set;
    ASSERT_TRUE(set.ApplyMode("Init", false, false));
    ASSERT_TRUE(set.ApplyMode("LH", true, true));
    const std::vector<int16_t> before = set.StripIndices();
    // Names must match exactly, with no trimming and no change of case. Both switches are off here
    // but were on for "LH", so a text wrongly taken for LH would drop two pages and show up in the
    // comparison below.
    for (const char* text : {"lh", "", "init", " LH", "LH ", "!lh", "EZK!", "Refresh"})
        EXPECT_FALSE(set.ApplyMode(text, false, false)) << text;
    EXPECT_EQ(set.StripIndices(), before);
}

TEST(TabSet, EveryKeyNamesOnePageAndTheHiddenPagesNeverShow) {
    QStringList keys;
    for (int16_t i = 1; i <= TAB_COUNT; ++i) keys << TabSet_Page(i).key;
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), TAB_COUNT);
    // Page numbers start at 1. For 0 and for 16 the lookup still returns an entry, with an empty
    // key and not a null one, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(TabSet_Page(0).key, "");
    EXPECT_STREQ(TabSet_Page(16).key, "");

    // No mode ever shows the stock idle page or the two test pages.
    TabSet set;
    for (const char* mode : {"Init", "LH", "EZK", "LH22", "EZF"}) set.ApplyMode(mode, true, true);
    for (int16_t hidden : {TAB_IDLE_LH23, TAB_TEST, TAB_TEST_ISV}) EXPECT_FALSE(set.Enabled(hidden)) << hidden;
}

// ---------------------------------------------------------------- recent files

class RecentFiles : public ::testing::Test {
protected:
    // Slots are stored under "1", "2" and so on, so entry 0 goes to slot "1". Slots that are not
    // written read back as empty texts.
    void Store(const QStringList& entries) {
        for (int i = 0; i < entries.size(); ++i) s.settings.SaveSetting("RecentFiles", QString::number(i + 1), entries[i]);
    }
    FakeServices s;
};

TEST_F(RecentFiles, OpeningAPathMovesOrPushesTheList) {
    struct Case {
        QStringList before;
        QString opened;
        QStringList after;
    };
    // The opened path goes to the front and only the entries that stood before it move down.
    // Opening "C" in A, B, C, D moves A and B down one slot and leaves D alone; opening the
    // unknown "E" moves all four, and D drops out.
    const Case cases[] = {
        {{"A", "B", "C", "D"}, "C", {"C", "A", "B", "D"}},
        {{"A", "B", "C", "D"}, "E", {"E", "A", "B", "C"}},
        {{"A", "B", "", ""}, "B", {"B", "A", "", ""}},
        // A list that is not full keeps its empty slots at the end.
        {{"A", "B", "C", ""}, "B", {"B", "A", "C", ""}},
        {{"A", "B", "C", "D"}, "A", {"A", "B", "C", "D"}},
        {{"A", "B", "C", "D"}, "D", {"D", "A", "B", "C"}},
        {{"", "", "", ""}, "A", {"A", "", "", ""}},
        // Linux file names differ by letter case.
        {{"/m/a.bin", "/m/b.bin", "", ""}, "/m/B.bin", {"/m/B.bin", "/m/a.bin", "/m/b.bin", ""}},
    };
    for (const Case& c : cases) {
        s.settings.Clear();
        Store(c.before);
        RecentFiles_Add(c.opened);
        EXPECT_EQ(RecentFiles_Read(), c.after) << c.before.join(",").toStdString() << " + " << c.opened.toStdString();
    }
}

TEST_F(RecentFiles, EmptyPathIsNotEnteredAndCaptionsKeepAmpersands) {
    Store({"A", "B"});
    RecentFiles_Add("");
    EXPECT_EQ(RecentFiles_Read(), QStringList({"A", "B", "", ""}));
    EXPECT_EQ(RecentFiles_MenuCaption(2, "C:\\maps\\a.bin"), "&2. C:\\maps\\a.bin");
    // In a menu caption a single & marks the shortcut letter, here the slot number. An & in the
    // path is doubled so that it is shown as a character and takes no shortcut.
    EXPECT_EQ(RecentFiles_MenuCaption(1, "/tunes/R&D/a.bin"), "&1. /tunes/R&&D/a.bin");
}

}  // namespace
