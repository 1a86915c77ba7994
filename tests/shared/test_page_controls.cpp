// The small controls the editing pages are built from: the arrow pair that
// holds a raw value, the option-button group with one click handler, and the
// option button and check box whose captions wrap. Worked with the mouse and
// the keyboard as a user works them.

#include "shared/option_group.h"
#include "shared/up_down_control.h"
#include "shared/wrapping_button.h"

#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An arrow pair on a shown window, counting its Change signals.
struct UpDownOnScreen {
    UpDownOnScreen() {
        ud = new UpDownControl(&window);
        QObject::connect(ud, &UpDownControl::Change, [this] { changes.push_back(ud->Value()); });
        window.show();
    }
    void ClickUp() { QTest::mouseClick(ud->UpButton(), Qt::LeftButton); }
    void ClickDown() { QTest::mouseClick(ud->DownButton(), Qt::LeftButton); }
    QWidget window;
    UpDownControl* ud = nullptr;
    std::vector<int32_t> changes;
};

TEST(UpDownControl, ArrowsStepByTheIncrementWithinTheRange) {
    UpDownOnScreen s;
    s.ud->SetRange(5, 255);
    s.ud->SetIncrement(5);
    EXPECT_EQ(s.ud->Value(), 5);  // the old value 0 moved into the range
    s.changes.clear();
    s.ClickUp();
    s.ClickUp();
    EXPECT_EQ(s.ud->Value(), 15);
    s.ud->SetValue(252);
    s.ClickUp();  // 257 is beyond Max: the arrow stops at Max
    s.ClickUp();  // nothing moves, nothing is reported
    EXPECT_EQ(s.ud->Value(), 255);
    EXPECT_EQ(s.changes, (std::vector<int32_t>{10, 15, 252, 255}));
    s.ClickDown();
    EXPECT_EQ(s.ud->Value(), 250);
    s.ud->SetIncrement(0);
    EXPECT_EQ(s.ud->Increment(), 1);
}

TEST(UpDownControl, KeysStepTheFocusedControl) {
    UpDownOnScreen s;
    s.ud->SetRange(-90, -18);
    s.ud->SetValue(-25);
    s.ud->setFocusPolicy(Qt::StrongFocus);
    s.ud->setFocus();
    QTest::keyClick(s.ud, Qt::Key_Up);
    EXPECT_EQ(s.ud->Value(), -24);
    QTest::keyClick(s.ud, Qt::Key_Down);
    QTest::keyClick(s.ud, Qt::Key_Down);
    EXPECT_EQ(s.ud->Value(), -26);
}

TEST(UpDownControl, SettingReportsChangesOnlyAndLoadingReportsAlways) {
    UpDownOnScreen s;
    s.ud->SetRange(-128, -19);
    s.changes.clear();
    s.ud->SetValue(-101);
    s.ud->SetValue(-101);  // the same value: no change
    s.ud->Load(-101);      // a loader: reported although it stands
    s.ud->Load(-300);      // clamped into the range
    EXPECT_EQ(s.changes, (std::vector<int32_t>{-101, -101, -128}));
}

TEST(UpDownControl, ALimitThatPassesTheValueTakesItAlong) {
    UpDownOnScreen s;
    s.ud->SetRange(-90, -18);
    s.ud->SetValue(-20);
    s.changes.clear();
    s.ud->SetMax(-25);  // a coupled limit: the value moves and says so
    EXPECT_EQ(s.ud->Value(), -25);
    s.ud->SetMax(-18);  // widening moves nothing
    // Min above Max leaves Min as the only value.
    s.ud->SetMin(-17);
    EXPECT_EQ(s.ud->Value(), -17);
    s.ClickDown();
    s.ClickUp();
    EXPECT_EQ(s.ud->Value(), -17);
    EXPECT_EQ(s.changes, (std::vector<int32_t>{-25, -17}));
}

// Three options on a shown window, recording the handler's calls.
struct OptionsOnScreen {
    OptionsOnScreen() {
        auto* layout = new QVBoxLayout(&window);
        for (const char* caption : {"Obey coding plug", "Force non-cat mode", "Force cat mode"}) {
            auto* b = new QRadioButton(QString::fromLatin1(caption), &window);
            layout->addWidget(b);
            group.Add(b);
        }
        group.Click = [this](int i) { clicks.push_back(i); };
        window.show();
    }
    void Click(int i) {
        QTest::mouseClick(group.Button(i), Qt::LeftButton, {}, QPoint(8, group.Button(i)->height() / 2));
    }
    QWidget window;
    OptionGroup group;
    std::vector<int> clicks;
};

TEST(OptionGroup, TheUsersChoiceRunsTheHandlerOnceAndTheProgramsEveryTime) {
    OptionsOnScreen s;
    EXPECT_EQ(s.group.Selected(), -1);
    s.Click(1);
    s.Click(1);  // already chosen: nothing new
    s.Click(2);
    EXPECT_EQ(s.clicks, (std::vector<int>{1, 2}));
    s.group.Select(2);  // a loader choosing what the image holds
    s.group.Select(0);
    EXPECT_EQ(s.clicks, (std::vector<int>{1, 2, 2, 0}));
    EXPECT_TRUE(s.group.Button(0)->isChecked());
    EXPECT_FALSE(s.group.Button(2)->isChecked());
    s.group.Select(3);  // no such option
    EXPECT_EQ(s.group.Selected(), 0);
}

TEST(OptionGroup, ClearLeavesNoneChosenAndTheNextClickCounts) {
    OptionsOnScreen s;
    s.group.Select(0);
    s.clicks.clear();
    s.group.Clear();
    EXPECT_EQ(s.group.Selected(), -1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.group.Button(i)->isChecked());
    EXPECT_TRUE(s.clicks.empty());
    s.Click(0);  // the option that was chosen before the clear
    EXPECT_EQ(s.clicks, (std::vector<int>{0}));
}

TEST(OptionGroup, KeyboardChoiceRunsTheHandler) {
    OptionsOnScreen s;
    s.group.Select(0);
    s.clicks.clear();
    s.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    s.group.Button(0)->setFocus();
    QTest::keyClick(s.group.Button(0), Qt::Key_Down);
    EXPECT_EQ(s.group.Selected(), 1);
    EXPECT_EQ(s.clicks, (std::vector<int>{1}));
}

TEST(WrappingButtons, LongCaptionsWrapAndStayClickable) {
    const QString caption =
        QStringLiteral("Default (based on coding plug: enable on cars with cat, disable on cars without cat)");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* radio = new WrappingRadioButton(caption, &window);
    auto* check = new WrappingCheckBox(
        QStringLiteral("Disable idle speed controller and use fixed idle air valve position:"), &window);
    layout->addWidget(radio);
    layout->addWidget(check);
    window.resize(260, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(radio->text(), caption);
    const int oneLine = radio->heightForWidth(4000);
    EXPECT_GT(radio->heightForWidth(200), oneLine);  // narrower: more lines
    EXPECT_LE(radio->width(), 260);
    EXPECT_LE(radio->minimumSizeHint().width(), 200);
    EXPECT_GE(radio->height(), radio->heightForWidth(radio->width()));

    // A click on the last line of the caption works the button.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(radio->width() / 2, radio->height() - 3));
    EXPECT_TRUE(radio->isChecked());
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(check->width() - 5, check->height() / 2));
    EXPECT_TRUE(check->isChecked());
}

}  // namespace
