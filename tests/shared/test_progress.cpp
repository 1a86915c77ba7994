/*
 * Checks the arithmetic behind the progress bar, then drives the real dialog through the
 * Misc_Progress calls as a long operation would. The fixture hands a plain QWidget to
 * Module1_SetMainForm and its own QtProgress to Services(), so a test calls the Misc functions and
 * reads the outcome from dialog() and main. Posted clicks and due timers wait until
 * Misc_ProgressUpdate lets events in, so the order of start, SetCancel, click and update matters.
 * The last tests put a nested wait and a message box on top of an open dialog and check that it
 * comes back as it was.
 */
#include "shared/frm_progress_indicator.h"
#include "shared/main_window_ref.h"
#include "shared/progress_bar.h"
#include "shared/qt_services.h"
#include "support/fakes.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The fill is frame x count / total, held between 0 and the frame: 1 of 3 gives 5895 / 3 = 1965,
// and -1 of 10 gives 0. A total of 0 has no ratio and must give 0.
TEST(ProgressBar, FillWidthRoundsHalvesToEvenAndStaysInsideTheFrame) {
    struct Case {
        int32_t count, total, frame, fill;
    };
    const Case cases[] = {
        {0, 10, 5895, 0},      {5, 10, 5895, 2948},  // 2947.5 -> even
        {1, 3, 5895, 1965},    {10, 10, 5895, 5895},
        {11, 10, 5895, 5895},  // beyond the total: exactly full
        {-1, 10, 5895, 0},     {3, 0, 5895, 0},      // no bar
        {1, 4, 10, 2},         {3, 4, 10, 8},        // 2.5 -> 2, 7.5 -> 8
        {32767, 1, 5895, 5895},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Progress_FillWidth(c.count, c.total, c.frame), c.fill) << c.count << "/" << c.total;
}

// A single step keeps no counter: it reads the count back from the fill and adds one. Rounding in
// the two conversions must therefore cancel out, or steps would be lost or doubled on the way.
TEST(ProgressBar, SingleStepsReadBackFromTheBarCountEveryStep) {
    for (int32_t total : {1, 11, 59, 260, 5895}) {
        int32_t fill = 0;
        // Runs two steps past the total. With a total of 1 the counts are 1, 2, 2: the full bar
        // reads back as 1 each time, so the count stays at total + 1.
        for (int32_t step = 1; step <= total + 2; ++step) {
            const int32_t count = Progress_CountFromFill(fill, PROGRESS_BAR_WIDTH, total) + 1;
            ASSERT_EQ(count, std::min(step, total + 1)) << "total " << total;
            fill = Progress_FillWidth(count, total, PROGRESS_BAR_WIDTH);
        }
        EXPECT_EQ(fill, PROGRESS_BAR_WIDTH);
    }
}

// The production dialog, offscreen, with a stand-in main window.
class ProgressDialog : public ::testing::Test {
protected:
    // Runs after the members are built, so this assignment to Services().progress comes after
    // whatever the constructor of fakes has done.
    void SetUp() override {
        main.setGeometry(100, 100, 800, 600);
        main.show();
        Module1_SetMainForm(&main);
        Services().progress = &progress;
    }
    // A failed ASSERT leaves a test early with the dialog still up. It is ended while the main
    // form is still registered, and only then is the pointer to main cleared, before main itself
    // is destroyed.
    void TearDown() override {
        if (progress.Active()) progress.End();
        Module1_SetMainForm(nullptr);
    }
    frmProgressIndicator* dialog() const { return progress.Dialog(); }

    // Queues a press and a release at the widget's centre without delivering them, unlike
    // QTest::mouseClick, which would run the button at once. Qt owns and deletes the posted
    // events. The release names the left button as its cause but has no button held, as in a real
    // click.
    static void postClick(QWidget* w) {
        const QPointF p(w->width() / 2.0, w->height() / 2.0);
        const QPointF g = w->mapToGlobal(p);
        QCoreApplication::postEvent(
            w, new QMouseEvent(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            w, new QMouseEvent(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }

    FakeServices fakes;
    QtProgress progress;
    QWidget main;
};

TEST_F(ProgressDialog, UpdatesRunTimerTicksAndSeeCancelWhileTheMainWindowIsDisabled) {
    Misc_ProgressStart("Waiting for ignition", 10);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(dialog()->cmdCancel->isVisible());
    EXPECT_FALSE(Misc_ProgressCancelled());

    Misc_ProgressSetCancel(true);
    EXPECT_TRUE(dialog()->cmdCancel->isEnabled());  // not caught by the disabled main window

    // A timer with interval 0 is due whenever events are processed, so ticks shows whether an
    // update let the event loop run.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    postClick(dialog()->cmdCancel);
    EXPECT_FALSE(Misc_ProgressCancelled());  // nothing runs until the operation lets events in

    Misc_ProgressUpdate(3);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(Misc_ProgressCancelled());
    EXPECT_TRUE(Misc_ProgressCancelled());  // reading does not clear it
    EXPECT_EQ(dialog()->Fill(), Progress_FillWidth(3, 10, PROGRESS_BAR_WIDTH));

    // Offering Cancel again also drops the earlier click, so the next phase of an operation starts
    // without one.
    Misc_ProgressSetCancel(true);
    EXPECT_FALSE(Misc_ProgressCancelled());

    timer.stop();
    Misc_ProgressEnd();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(Misc_ProgressIsActive());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(Misc_ProgressCancelled());
}

TEST_F(ProgressDialog, UpdatesOutsideAnOpenDialogDoNothing) {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    Misc_ProgressUpdate(5);
    Misc_ProgressUpdateSingle();
    // The timer has been due since it started; a count of 0 proves that updates without a dialog
    // do not process events either.
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(ProgressDialog, BarShowsOnlyWithATotalAndStepsByReadingItself) {
    Misc_ProgressStart("Applying change", 11);
    EXPECT_FALSE(dialog()->BarFrame->isHidden());
    EXPECT_TRUE(dialog()->Percentage->isHidden());
    EXPECT_EQ(dialog()->lblLabel->text(), QString("Applying change"));
    // Four steps from an empty bar must land on the same fill as a direct update to 4 of 11.
    for (int i = 0; i < 4; ++i) Misc_ProgressUpdateSingle();
    EXPECT_EQ(dialog()->Fill(), Progress_FillWidth(4, 11, PROGRESS_BAR_WIDTH));
    Misc_ProgressUpdate(50);
    // 50 is far beyond the total of 11, so the bar is held at full. The next check looks at the
    // drawn widget, which must fill the inside of its frame and not just report the right number.
    EXPECT_EQ(dialog()->Fill(), PROGRESS_BAR_WIDTH);
    EXPECT_EQ(dialog()->BarFill->width(), dialog()->BarFrame->contentsRect().width());

    // A second start takes the open dialog over.
    frmProgressIndicator* first = dialog();
    Misc_ProgressStart("Turn ignition ON", 0);
    EXPECT_EQ(dialog(), first);
    EXPECT_EQ(dialog()->lblLabel->text(), QString("Turn ignition ON"));
    EXPECT_TRUE(dialog()->BarFrame->isHidden());
    EXPECT_EQ(dialog()->Fill(), 0);
    // With a total of 0 there is no bar, so a later count leaves the fill at 0.
    Misc_ProgressUpdate(7);
    EXPECT_EQ(dialog()->Fill(), 0);
}

TEST_F(ProgressDialog, DialogIsCentredOverTheMainWindowAndCannotBeClosedWithoutCancel) {
    Misc_ProgressStart("Working", 5);
    const QRect m = main.frameGeometry();
    const QRect d = dialog()->frameGeometry();
    // QRect::center() works in whole pixels, so two pixels of difference are allowed.
    EXPECT_NEAR(d.center().x(), m.center().x(), 2);
    EXPECT_NEAR(d.center().y(), m.center().y(), 2);

    // Without Cancel on offer a close request is ignored altogether: the dialog stays and no
    // Cancel is recorded.
    dialog()->close();
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_FALSE(Misc_ProgressCancelled());
    Misc_ProgressSetCancel(true);
    dialog()->close();  // with Cancel offered, closing counts as Cancel
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(Misc_ProgressCancelled());
}

TEST_F(ProgressDialog, BusyCursorIsAPlainSetAndReset) {
    Misc_SetBusyCursor(true);
    Misc_SetBusyCursor(true);
    EXPECT_EQ(main.cursor().shape(), Qt::WaitCursor);
    // One reset must undo two sets. Cursors stacked by a count would still show the wait cursor
    // here.
    Misc_SetBusyCursor(false);
    EXPECT_EQ(main.cursor().shape(), Qt::ArrowCursor);
}

// A wait of its own inside a longer operation (the wait for a box that
// dropped off, inside the feed-forward sweep) borrows the open dialog and
// gives it back as it was: caption, bar, Cancel button, and a Cancel the
// user clicked before. A Cancel in the wait is the wait's own.
TEST_F(ProgressDialog, AWaitThatBorrowsTheDialogGivesItBackAsItWas) {
    Misc_ProgressStart("Idle calibration running", 260);
    Misc_ProgressSetCancel(true);
    Misc_ProgressUpdate(40);
    postClick(dialog()->cmdCancel);
    // This update delivers the posted click, so the outer operation now holds a Cancel of its own
    // and a fill for 41 of 260.
    Misc_ProgressUpdate(41);
    ASSERT_TRUE(Misc_ProgressCancelled());
    frmProgressIndicator* outer = dialog();
    const int32_t fill = outer->Fill();
    // Checks the whole state the outer operation had before the wait; only the expected Cancel
    // differs between the two passes.
    const auto expectOuter = [&](bool cancelled) {
        EXPECT_EQ(dialog(), outer);
        EXPECT_EQ(outer->lblLabel->text(), QString("Idle calibration running"));
        EXPECT_FALSE(outer->BarFrame->isHidden());
        EXPECT_EQ(outer->Fill(), fill);
        EXPECT_TRUE(outer->cmdCancel->isVisible());
        EXPECT_TRUE(outer->cmdCancel->isEnabled());
        EXPECT_EQ(Misc_ProgressCancelled(), cancelled);
        EXPECT_TRUE(Misc_ProgressIsActive());
        EXPECT_FALSE(main.isEnabled());
    };
    {
        // The borrow lasts as long as this object: its destructor at the closing brace puts the
        // outer state back.
        Misc_ProgressBorrow wait("Waiting for the Brightmoor device to come back", 20);
        EXPECT_EQ(dialog(), outer);
        EXPECT_EQ(outer->lblLabel->text(), QString("Waiting for the Brightmoor device to come back"));
        EXPECT_FALSE(Misc_ProgressCancelled()) << "the wait starts without a Cancel";
        // Inside the wait this clears the wait's Cancel. The outer click must survive it, which
        // the check after the block confirms.
        Misc_ProgressSetCancel(true);
        Misc_ProgressUpdate(5);
    }
    expectOuter(true);

    // Clears the outer Cancel for the reverse case: a Cancel clicked inside the wait must not leak
    // out into the operation.
    Misc_ProgressSetCancel(true);
    ASSERT_FALSE(Misc_ProgressCancelled());
    {
        Misc_ProgressBorrow wait("Waiting for the Brightmoor device to come back", 20);
        Misc_ProgressSetCancel(true);
        postClick(dialog()->cmdCancel);
        Misc_ProgressUpdate(1);
        EXPECT_TRUE(Misc_ProgressCancelled()) << "the wait sees its own Cancel";
    }
    expectOuter(false);
    Misc_ProgressEnd();

    // With no dialog up, the wait has one of its own, and it goes with the wait.
    {
        Misc_ProgressBorrow wait("Waiting for the Brightmoor device to come back", 20);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_TRUE(dialog()->isVisible());
        EXPECT_FALSE(main.isEnabled());
    }
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(Misc_ProgressIsActive());
    EXPECT_TRUE(main.isEnabled());
}

// Settings may fail to be saved while the progress dialog is up (the mark of
// a PEM, set by a change that failed during an operation): the message box
// comes over the disabled main window, takes the keyboard and is answered;
// the operation's dialog is as it was afterwards.
TEST_F(ProgressDialog, AMessageWhileTheDialogIsUpCanBeAnswered) {
    QtPrompter prompter;
    Services().prompter = &prompter;
    // This text is what the message box must quote further down.
    fakes.settings.FailWrites("the folder /home/user/.config/Brightmoor is read-only");
    Misc_ProgressStart("Idle calibration running", 260);
    Misc_ProgressSetCancel(true);
    Misc_ProgressUpdate(12);

    QString shown;
    bool usable = false;
    QTimer answer;
    answer.setInterval(10);
    // SaveSetting does not return until the box is closed, so the answer has to come from a timer
    // running in the box's own event loop. It polls every 10 ms and ignores any active modal
    // widget that is not a QMessageBox.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        answer.stop();
        shown = box->text();
        // Recorded while the box is up, because nothing could be asked of it once Return has
        // closed it.
        usable = box->isVisible() && box->isEnabled() && !box->isHidden();
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start();
    QTimer giveUp;  // a box nobody can answer must not hold the test
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // If the box ignores the key, this closes it after five seconds. The test then fails by its
    // checks, usable or the text, instead of hanging.
    giveUp.start(5000);
    // Blocks until the box is answered, then returns the error text; an empty string would mean
    // the setting was saved.
    EXPECT_FALSE(fakes.settings.SaveSetting("Appearance", "WindowState", "0").isEmpty());
    giveUp.stop();
    EXPECT_TRUE(usable);
    EXPECT_TRUE(shown.startsWith("The settings could not be saved: the folder /home/user/.config/Brightmoor is "
                                 "read-only."))
        << shown.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->lblLabel->text(), QString("Idle calibration running"));
    EXPECT_TRUE(dialog()->cmdCancel->isVisible());
    // The count of 12 must still stand: the events run for the box have not touched the bar.
    EXPECT_EQ(dialog()->Fill(), Progress_FillWidth(12, 260, PROGRESS_BAR_WIDTH));
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(Misc_ProgressCancelled());
}

}  // namespace
