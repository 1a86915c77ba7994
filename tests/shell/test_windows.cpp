/*
 * Checks the splash, about and options windows by calling their handlers directly and reading
 * their widgets, with fake services standing behind them. Each test builds its own services and
 * forms, so no state passes from one test to the next. Messages land in the fake prompter, where
 * the tests count them, and the options choices land in the fake settings.
 */
#include "support/qt_print.h"
#include "shell/app_version.h"
#include "shell/frm_about.h"
#include "shell/frm_options.h"
#include "shell/frm_splash.h"
#include "support/fakes.h"
#include "support/simulated_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(Windows, SplashAndAboutShowTheVersion) {
    // Anchored at both ends and without leading zeros: "Version 1.0.12" matches, "Version 1.02.3"
    // does not.
    EXPECT_TRUE(QRegularExpression("^Version (0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
                    .match(App_VersionText())
                    .hasMatch())
        << App_VersionText().toStdString();
    frmSplash splash;
    splash.Form_Load();
    EXPECT_EQ(splash.lblVersion->text(), App_VersionText());
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), "About Brightmoor");
    EXPECT_EQ(about.lblVersion->text(), App_VersionText());
    EXPECT_EQ(about.lblTitle->text(), "Brightmoor");
    EXPECT_EQ(about.lblDescription->text(), "Varenne K40 LH-Jetronic and EZK EPROM tuner");
}

TEST(Windows, AboutShowsItsHiddenMessageOnlyAfterAShiftCtrlPress) {
    FakeServices s;
    frmAbout about;
    struct Case {
        int button, shift;
        bool shows;
    };
    // Shift is 1 and Ctrl is 2, so 3 is both. The 7 case has a further bit set and must fail, so
    // the match is exact, not a mask test.
    for (const Case& c : {Case{1, 3, true}, Case{1, 1, false}, Case{1, 2, false}, Case{2, 3, false}, Case{1, 7, false},
                          Case{1, 0, false}}) {
        s.prompter.Clear();
        about.Image1_MouseDown(1, 3);  // armed first: every other press must clear it
        about.Image1_MouseDown(c.button, c.shift);
        about.Image1_Click();
        EXPECT_EQ(s.prompter.Messages().size(), c.shows ? 1u : 0u) << c.button << "/" << c.shift;
        // A second click right after shows nothing.
        about.Image1_Click();
        EXPECT_EQ(s.prompter.Messages().size(), c.shows ? 1u : 0u);
    }

    // The same through real mouse events on the picture.
    s.prompter.Clear();
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, about.Image1->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier | Qt::ControlModifier);
    // The held buttons are NoButton here because a release event reports the state after the
    // button has gone up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, about.Image1->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::ShiftModifier | Qt::ControlModifier);
    QApplication::sendEvent(about.Image1, &press);
    QApplication::sendEvent(about.Image1, &release);
    // Asserted rather than expected, since the next line indexes the first message.
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    EXPECT_TRUE(s.prompter.Messages()[0].text.contains("Varenne K40"));
}

TEST(Windows, OptionsTickFromTheSettingsAndApplyStoresAllFourAndReconnects) {
    SimulatedBoxServices s;
    // Stored before the form is built, because the ticks are read straight after construction.
    s.settings.SaveSetting("ECUs", "EZK", "1");
    frmOptions options;
    std::vector<bool> ticked;
    for (QCheckBox* box : options.chkNVRAM) ticked.push_back(box->isChecked());
    EXPECT_EQ(ticked, std::vector<bool>({false, true, false, false}));
    EXPECT_EQ(options.findChild<QCheckBox*>("chkNVRAM_2")->property("Tag").toString(), "LH22");

    // The key must stay absent after Cancel, not merely hold "0".
    options.chkNVRAM[0]->setChecked(true);
    options.cmdCancel_Click();
    EXPECT_FALSE(s.settings.Has("ECUs", "LH23"));

    // A new form starts from the settings again, so the cancelled tick is gone and LH23 is stored
    // as "0".
    frmOptions again;
    again.cmdApply_Click();
    EXPECT_EQ(s.settings.Value("ECUs", "LH23"), "0");
    EXPECT_EQ(s.settings.Value("ECUs", "EZK"), "1");
    EXPECT_EQ(s.settings.Value("ECUs", "LH22"), "0");
    EXPECT_EQ(s.settings.Value("ECUs", "EZF"), "0");
    EXPECT_TRUE(s.prompter.Messages().empty());  // the box is there and answers

    // No message had come up before this, so the single one counted below belongs to the second
    // Apply.
    s.box.Unplug();
    again.cmdApply_Click();
    ASSERT_EQ(s.prompter.Messages().size(), 1u);
    EXPECT_TRUE(s.prompter.Messages()[0].text.startsWith("No Brightmoor device found."));
}

}  // namespace
