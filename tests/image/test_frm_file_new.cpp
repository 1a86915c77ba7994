// The New EPROM wizard window: its controls, a run by clicks, cancelling,
// the Shift+Ctrl press on Next, the modal entry point File > New uses, and a
// layout in which no page's text is cut off.

#include "image/frm_file_new.h"
#include "support/fakes.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Drives frmFileNew with Qt clicks and hand-built events, then reads back its widgets, its result
// and the stored settings. Apart from the control names test and the modal test, a test builds the
// form on the stack, calls Form_Load and then show before it clicks, because the helpers and
// checks go by isVisible. The modal test queues its clicks on timers first, since
// NewEPROM_ShowWizard blocks until the wizard ends. The fixture gives each test its own
// FakeServices, whose settings show what a finished run saved.
class WizardWindow : public ::testing::Test {
protected:
    FakeServices services;
};

// Both the type and the object name must match. A miss is reported under the name looked for, and
// null is returned.
template <typename T>
T* Find(QWidget& parent, const QString& name) {
    T* w = parent.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

// The captions of the buttons that are shown.
QStringList ShownButtons(const frmFileNew& f) {
    QStringList captions;
    // isVisible is also false while the window itself is hidden, so the list is empty before show.
    // The captions come in slot order.
    for (QRadioButton* r : f.radio)
        if (r->isVisible()) captions << r->text();
    return captions;
}

// click() carries no keyboard modifiers, so the press and release are built by hand. sendEvent
// delivers them at once, so their effects can be checked on return.
void PressNext(frmFileNew& f, Qt::KeyboardModifiers modifiers, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, f.cmdNext->mapToGlobal(at), button, button, modifiers);
    QApplication::sendEvent(f.cmdNext, &press);
    // The release reports no button still down and lies inside the button, which is what turns the
    // pair into a click.
    QMouseEvent release(QEvent::MouseButtonRelease, at, f.cmdNext->mapToGlobal(at), button, Qt::NoButton, modifiers);
    QApplication::sendEvent(f.cmdNext, &release);
}

TEST_F(WizardWindow, ControlsCarryTheirNamesAndCaptions) {
    frmFileNew f;
    EXPECT_EQ(f.objectName(), QStringLiteral("frmFileNew"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("New EPROM"));
    EXPECT_EQ(Find<QLabel>(f, "lblPrompt"), f.lblPrompt);
    for (int k = 0; k < NEWEPROM_BUTTONS; ++k) {
        // Comparing pointers proves that the numbered name belongs to the same slot of the array,
        // not just that such a widget exists.
        EXPECT_EQ(Find<QRadioButton>(f, QStringLiteral("radio_%1").arg(k)), f.radio[k]);
        EXPECT_EQ(Find<QLabel>(f, QStringLiteral("lblRadio_%1").arg(k)), f.lblRadio[k]);
    }
    EXPECT_EQ(Find<QPushButton>(f, "cmdPrev")->text(), QStringLiteral("< &Back"));
    EXPECT_EQ(Find<QPushButton>(f, "cmdCancel")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(Find<QPushButton>(f, "cmdNext")->text(), QStringLiteral("&Next >"));
}

TEST_F(WizardWindow, ARunByClicksFollowsThePagesAndFinishes) {
    frmFileNew f;
    f.Form_Load();
    f.show();
    EXPECT_EQ(f.lblPrompt->text(), QStringLiteral("Select ECU for loading the new EPROM image:"));
    EXPECT_EQ(ShownButtons(f), QStringList({"LH 2.3", "EZK"}));
    EXPECT_EQ(f.lblRadio[1]->text(), QStringLiteral("EZK ignition ECU"));
    EXPECT_FALSE(f.lblRadio[2]->isVisible());
    EXPECT_FALSE(f.radio[0]->isChecked());
    // Nothing is stored yet, so no ECU is preselected and Next stays disabled until one is picked.
    EXPECT_FALSE(f.cmdNext->isEnabled());
    EXPECT_FALSE(f.cmdPrev->isEnabled());

    f.radio[1]->click();
    EXPECT_TRUE(f.cmdNext->isEnabled());
    f.cmdNext->click();
    EXPECT_EQ(ShownButtons(f), QStringList({"Standard MAF", "Harrowdale RangeMAF", "Harrowdale Alpha-N", "Harrowdale MAP"}));
    EXPECT_TRUE(f.radio[0]->isChecked());  // nothing stored: standard MAF
    EXPECT_TRUE(f.cmdPrev->isEnabled());

    // Clicking a description picks its button.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(f.lblRadio[1], &release);
    EXPECT_TRUE(f.radio[1]->isChecked());
    EXPECT_FALSE(f.radio[0]->isChecked());

    f.cmdNext->click();
    EXPECT_EQ(f.lblPrompt->text(), QStringLiteral("Select baseline ignition maps to use:"));
    EXPECT_EQ(ShownButtons(f), QStringList({"S4", "GT", "GTS"}));
    // Unlike the air metering page, this one has no preselected choice when nothing is stored.
    EXPECT_FALSE(f.cmdNext->isEnabled());
    f.cmdPrev->click();
    EXPECT_TRUE(f.radio[1]->isChecked());  // Back keeps the choice
    f.cmdNext->click();
    f.radio[2]->click();
    f.cmdNext->click();

    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.ResourceName(), QStringLiteral("EZK_D-GTS-RANGEMAF"));
    EXPECT_FALSE(f.debugmode());
    // The baseline is stored without the air metering, which has its own key: EZK_D-GTS and slot 1
    // together give EZK_D-GTS-RANGEMAF.
    EXPECT_EQ(services.settings.Value("EPROM", "NewDefault"), QStringLiteral("EZK_D-GTS"));
    EXPECT_EQ(services.settings.Value("EPROM", "NewDefaultRangeMAF"), QStringLiteral("1"));
}

TEST_F(WizardWindow, CancelEscapeAndClosingGiveNothingAndStoreNothing) {
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        // The three rounds share one fixture, so the settings are emptied to keep each round
        // independent.
        services.settings.Clear();
        frmFileNew f;
        f.Form_Load();
        f.show();
        // One page is completed first, so that there is a choice to throw away.
        f.radio[0]->click();
        f.cmdNext->click();
        if (how == 0) f.cmdCancel->click();
        if (how == 1) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // The key goes straight to the dialog, so the test does not depend on which widget has
            // the focus.
            QApplication::sendEvent(&f, &escape);
        }
        if (how == 2) f.close();
        EXPECT_FALSE(f.isVisible());
        // Rejected is also the result of a dialog that never ran, so the visibility check above is
        // what proves it closed.
        EXPECT_EQ(f.result(), QDialog::Rejected);
        EXPECT_EQ(f.ResourceName(), QString());
        EXPECT_FALSE(services.settings.Has("EPROM", "NewDefault"));
        EXPECT_FALSE(services.settings.Has("EPROM", "NewDefaultRangeMAF"));
        EXPECT_FALSE(services.settings.Has("EPROM", "NewDefaultTPSMap"));
    }
}

TEST_F(WizardWindow, ShiftCtrlLeftPressOnNextTurnsDebugModeOn) {
    frmFileNew f;
    f.Form_Load();
    f.show();
    f.radio[0]->click();
    PressNext(f, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(f.debugmode());
    EXPECT_EQ(f.Wizard().CurrentPage(), NEWEPROM_PAGE_AIR_METERING);  // the press was also a click
    // The flag follows the latest press: with Alt added the combination no longer counts, and
    // debug mode goes off again.
    PressNext(f, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(f.debugmode());
    EXPECT_EQ(f.ResourceName(), QStringLiteral("QVL_D"));
}

// The wizard window up on screen, if any.
frmFileNew* ShownWizard() {
    // The list also holds hidden windows and other kinds of widget, hence the cast and the
    // visibility check.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = qobject_cast<frmFileNew*>(w);
        if (f && f->isVisible()) return f;
    }
    return nullptr;
}

// Runs the clicks once the modal wizard is up; should the wizard not be
// found, it is cancelled so that the test fails instead of waiting.
void WhenShown(std::function<void(frmFileNew&)> clicks) {
    // The zero timer fires only once an event loop runs, here the modal one. The clicks are copied
    // into it because WhenShown returns before then.
    QTimer::singleShot(0, [clicks] {
        if (frmFileNew* f = ShownWizard()) clicks(*f);
    });
    QTimer::singleShot(5000, [] {
        if (frmFileNew* f = ShownWizard()) f->cmdCancel->click();
    });
}

// What File > New calls: a modal run that gives the base image and the debug flag.
TEST_F(WizardWindow, TheEntryPointRunsTheWizardModally) {
    bool sawDialog = false;
    WhenShown([&](frmFileNew& w) {
        frmFileNew* f = &w;
        // Modality can be seen only while the wizard is up, so it is noted here and checked after
        // the call returns.
        sawDialog = f->isModal() && QApplication::activeModalWidget() == f;
        f->radio[0]->click();
        f->cmdNext->click();
        // Slot 3, Harrowdale MAP, has no baseline page after it for LH 2.3, so the next press
        // finishes the run with QVL_D-MAP.
        f->radio[3]->click();
        PressNext(*f, Qt::ShiftModifier | Qt::ControlModifier);
    });
    const NewEPROMWizardResult done = NewEPROM_ShowWizard();
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(done.Cancelled());
    EXPECT_EQ(done.resourceName, QStringLiteral("QVL_D-MAP"));
    EXPECT_TRUE(done.debugMode);

    WhenShown([&](frmFileNew& w) {
        frmFileNew* f = &w;
        f->radio[0]->click();
        // Debug mode is turned on before cancelling, to show that a cancelled run does not report
        // it.
        PressNext(*f, Qt::ShiftModifier | Qt::ControlModifier);
        f->cmdCancel->click();
    });
    const NewEPROMWizardResult cancelled = NewEPROM_ShowWizard();
    EXPECT_TRUE(cancelled.Cancelled());
    EXPECT_FALSE(cancelled.debugMode);
    // The next run offers the last finished choices.
    EXPECT_EQ(services.settings.Value("EPROM", "NewDefaultRangeMAF"), QStringLiteral("MAP"));
}

// Every page fits: each shown text gets at least the room it asks for and
// stays inside the window, and the window keeps one size for all pages.
TEST_F(WizardWindow, EveryPageFitsInOneWindowSize) {
    frmFileNew f;
    f.Form_Load();
    f.show();
    // Pending layout events are handled first, so that the size taken as reference is the settled
    // one.
    QApplication::processEvents();
    const QSize size = f.size();
    auto checkFits = [&](const char* page) {
        QApplication::processEvents();
        EXPECT_EQ(f.size(), size) << page;
        QList<QWidget*> shown{f.lblPrompt, f.cmdPrev, f.cmdCancel, f.cmdNext};
        for (int k = 0; k < NEWEPROM_BUTTONS; ++k)
            if (f.radio[k]->isVisible()) shown << f.radio[k] << f.lblRadio[k];
        for (QWidget* w : shown) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << page << " " << w->objectName().toStdString();
            EXPECT_GE(w->height(), w->sizeHint().height()) << page << " " << w->objectName().toStdString();
            // A widget's own position is relative to its parent, so it is mapped to the window
            // before the comparison.
            EXPECT_TRUE(f.rect().contains(QRect(w->mapTo(&f, QPoint(0, 0)), w->size())))
                << page << " " << w->objectName().toStdString();
        }
    };
    checkFits("ECU");
    f.radio[0]->click();
    f.cmdNext->click();
    checkFits("air metering");
    // Slot 2 is picked because it leads on to the fuel baseline page, where slot 3 would end the
    // run.
    f.radio[2]->click();
    f.cmdNext->click();
    checkFits("fuel baseline");
    // Two steps back reach the ECU page, where choosing EZK opens the route to the ignition
    // baseline.
    f.cmdPrev->click();
    f.cmdPrev->click();
    f.radio[1]->click();
    f.cmdNext->click();
    f.radio[0]->click();
    f.cmdNext->click();
    checkFits("ignition baseline");
}

}  // namespace

