/*
 * Drives the axis point dialogs through their own buttons and keys, then checks the image, the
 * prompter's messages and the writes recorded by the PEM port. Edits stay in the dialog until OK
 * commits them, and a commit that fails must leave the dialog open and the image unchanged. Some
 * tests build a dialog directly and call Form_Load before showing it. Others call the ShowModal
 * functions, which work on the Module1 images and block, so WhenShown has to queue the clicks
 * beforehand.
 */
#include "axis_editor_fixture.h"
#include "maps/frm_axis_editors.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

// Runs `act` on the dialog of type D once the event loop of its modal showing
// runs. A dialog that never shows fails the test and ends the showing.
template <class D>
void WhenShown(std::function<void(D&)> act) {
    // A zero timer fires only once an event loop runs, here the one inside ShowModal, so WhenShown
    // must be called before it. The action is captured by copy because WhenShown has returned by
    // then; whatever the action itself refers to must outlive the modal call.
    QTimer::singleShot(0, [act] {
        // The list of top-level widgets can also hold hidden ones and other kinds of window, hence
        // both the cast and the visibility test.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) {
                act(*d);
                return;
            }
        }
        ADD_FAILURE() << "the dialog was not shown";
        // Closing whatever modal window is up lets the blocked call return, so the test fails
        // instead of hanging.
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
}

// One row of expectations per dialog. The textBox and upDown fields are name prefixes: "txtRpm"
// stands for the line edits "txtRpm_0" to "txtRpm_15".
struct DialogLayout {
    std::function<std::unique_ptr<AxisEditorDialog>(std::shared_ptr<EPROM>)> make;
    const char* base;
    const char* name;
    const char* title;
    const char* frame;
    const char* textBox;
    const char* upDown;
    const char* label1;  // nullptr: the dialog has no such note
    const char* label2;
    const char* first;  // the texts of points 0 and 15 on the base image
    const char* last;
};

const DialogLayout kDialogs[] = {
    {[](std::shared_ptr<EPROM> e) { return std::make_unique<frmRpmEditor>(std::move(e)); }, "QVL_D", "frmRpmEditor",
     "Edit RPM axis points", "RPM axis points", "txtRpm", "udRpm",
     "These RPM axis points are used by the Base fuel maps (cat and non-cat).",
     "Note that if you change the values, you will have to manually adjust the maps accordingly. For example, if you "
     "change the axis point 5600 rpm to be 5000 rpm, the map values that were assigned to 5600 rpm will now be used at "
     "5000 rpm. Fuelling will be incorrect unless you manually adjust the maps.",
     "497", "6170"},
    {[](std::shared_ptr<EPROM> e) { return std::make_unique<frmMafPointsEditor>(std::move(e)); }, "QVL_D",
     "frmMafPointsEditor", "Edit MAF axis points", "MAF axis points", "txtMaf", "udMaf",
     "These MAF axis points are used by the Base fuel maps (cat and non-cat) and the Primary load map on Alpha (TPS) "
     "systems.",
     "Note that if you change the values, you will have to manually adjust the maps accordingly.", "36", "516"},
    {[](std::shared_ptr<EPROM> e) { return std::make_unique<frmRpmEditorEZK>(std::move(e)); }, "EZK_D-S4",
     "frmRpmEditorEZK", "Edit RPM axis points", "RPM axis points", "txtRpm", "udRpm", nullptr,
     "Note that if you change the values, you will have to manually adjust the maps accordingly.", "600", "6500"},
};

TEST_F(AxisEditorTest, DialogsCarryTheirControlsByNameWithThePointsFilledIn) {
    for (const DialogLayout& l : kDialogs) {
        SCOPED_TRACE(l.name);
        auto dialog = l.make(Base(l.base));
        EXPECT_TRUE(dialog->Form_Load());
        EXPECT_EQ(dialog->objectName(), QString(l.name));
        EXPECT_EQ(dialog->windowTitle(), QString(l.title));
        EXPECT_EQ(dialog->fraPoints->title(), QString(l.frame));
        // A QString made from a null pointer is a null string and compares equal to an empty text,
        // so the row without a first note needs no special case.
        EXPECT_EQ(dialog->findChild<QLabel*>("Label1")->text(), QString(l.label1));
        // The dialog is never shown in this test, so isVisible would be false for every child.
        // isVisibleTo tells whether the label would appear along with the dialog.
        EXPECT_EQ(dialog->findChild<QLabel*>("Label1")->isVisibleTo(dialog.get()), l.label1 != nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>("Label2")->text(), QString(l.label2));
        EXPECT_EQ(dialog->findChild<QPushButton*>("cmdOK")->text(), QString("OK"));
        EXPECT_EQ(dialog->findChild<QPushButton*>("cmdCancel")->text(), QString("Cancel"));
        for (int i = 0; i < AXIS_POINTS; ++i) {
            auto* txt = dialog->findChild<QLineEdit*>(QString("%1_%2").arg(l.textBox).arg(i));
            auto* ud = dialog->findChild<UpDownControl*>(QString("%1_%2").arg(l.upDown).arg(i));
            ASSERT_NE(txt, nullptr) << i;
            ASSERT_NE(ud, nullptr) << i;
            EXPECT_TRUE(txt->isReadOnly());
            // The up-down rests at 0, midway in its range, and the stepping tests find it back at
            // 0 after a click. It gives the direction of a step, not the value of the point.
            EXPECT_EQ(ud->Value(), 0);
            EXPECT_EQ(ud->Min(), -1000);
            EXPECT_EQ(ud->Max(), 1000);
        }
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QString("%1_0").arg(l.textBox))->text(), QString(l.first));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QString("%1_15").arg(l.textBox))->text(), QString(l.last));
    }
}

TEST_F(AxisEditorTest, RpmDialogStepsWithTheArrowsAndKeysAndWritesOnOK) {
    auto image = Base("QVL_D");
    frmRpmEditor dialog(image);
    ASSERT_TRUE(dialog.Form_Load());
    dialog.show();
    dialog.udRpm[1]->DownButton()->click();  // 698 -> 681 rpm
    EXPECT_EQ(dialog.txtRpm[1]->text(), QString("681"));
    EXPECT_EQ(dialog.udRpm[1]->Value(), 0);
    dialog.udRpm[0]->DownButton()->click();  // refused: the lowest code already
    EXPECT_EQ(dialog.txtRpm[0]->text(), QString("497"));
    EXPECT_EQ(dialog.udRpm[0]->Value(), 0);
    // The box shows a rounded figure, so 6336 rpm reads "6340".
    QTest::keyClick(dialog.txtRpm[15], Qt::Key_Up);  // 6169 -> 6336 rpm
    EXPECT_EQ(dialog.txtRpm[15]->text(), QString("6340"));
    EXPECT_EQ(image->LH_GetRPMAxisPoint(0), 0x28);  // nothing written before OK

    dialog.cmdOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Written());
    // The image holds the RPM points in the opposite order to the dialog: box 15 is image point 0
    // and box 1 is image point 14. The code falls as the speed rises, so the step up took point 0
    // from 0x28, which is 40, to 38.
    EXPECT_EQ(image->LH_GetRPMAxisPoint(0), 38);
    EXPECT_EQ(image->LH_GetRPMAxisPoint(14), 142);
    // OK also has to bring map 3 into line with the moved axis: its cell at RPM point 14 and MAF
    // point 0 must hold the standard value for 681 rpm and 36.
    EXPECT_EQ(image->ReadMapCell(3, 14, 0), StandardAt(681, 36));
}

TEST_F(AxisEditorTest, CancelAndEscapeCloseTheDialogWithoutWriting) {
    auto image = Base("QVL_D");
    const QByteArray before = image->GetImage();
    // Both rounds share one image. Reading "101" again in the second round shows that the first
    // one left the point as it was.
    for (const bool escape : {false, true}) {
        frmMafPointsEditor dialog(image);
        ASSERT_TRUE(dialog.Form_Load());
        dialog.show();
        dialog.udMaf[4]->UpButton()->click();
        EXPECT_EQ(dialog.txtMaf[4]->text(), QString("101"));
        if (escape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.cmdCancel->click();
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.Written());
    }
    EXPECT_EQ(image->GetImage(), before);
    EXPECT_TRUE(pem.Writes().empty());
}

TEST_F(AxisEditorTest, DialogStaysOpenWithItsEditsWhenTheCommitCannotGoThrough) {
    auto image = Base("QVL_D");
    const QByteArray before = image->GetImage();
    frmMafPointsEditor dialog(image);
    ASSERT_TRUE(dialog.Form_Load());
    dialog.show();
    dialog.udMaf[15]->DownButton()->click();

    box.SetIgnition(false);
    dialog.cmdOK->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(services.prompter.Shown("Ignition must be on"));

    box.SetIgnition(true);
    services.clock.Advance(0.5);
    // The ignition is back on, so this OK gets as far as the port, which now refuses the write.
    // The step from 516 to 515 must survive in the box, and the controls must be enabled again for
    // another try.
    pem.SetResult(false);
    dialog.cmdOK->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(services.prompter.Shown("Failed to save the axis points"));
    EXPECT_EQ(image->GetImage(), before);
    EXPECT_EQ(dialog.txtMaf[15]->text(), QString("515"));
    EXPECT_TRUE(dialog.cmdOK->isEnabled());
    EXPECT_TRUE(dialog.fraPoints->isEnabled());

    // The third OK commits the same edit without a new step. MAF points keep the dialog's order,
    // so box 15 is image point 15.
    pem.SetResult(true);
    dialog.cmdOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(image->LH_GetMAFAxisPoint(15), 515);
}

TEST_F(AxisEditorTest, ShowModalEditsTheFuelImageAndTellsWhetherItWrote) {
    Module1_FuelEPROM = Base("QVL_D");
    WhenShown<frmMafPointsEditor>([](frmMafPointsEditor& d) {
        EXPECT_TRUE(d.isModal());
        d.udMaf[4]->UpButton()->click();
        d.cmdOK->click();
    });
    EXPECT_TRUE(frmMafPointsEditor_ShowModal());
    EXPECT_EQ(Module1_FuelEPROM->LH_GetMAFAxisPoint(4), 101);

    // False does not mean cancelled: an OK that changes nothing gives it too, and without any
    // message.
    WhenShown<frmRpmEditor>([](frmRpmEditor& d) { d.cmdOK->click(); });
    EXPECT_FALSE(frmRpmEditor_ShowModal());  // nothing moved, nothing written
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(AxisEditorTest, ShowModalTellsWhyAnImageCannotBeEditedAndShowsNoDialog) {
    // An EPROM with nothing loaded cannot be edited. Each call must tell so once and return at
    // once; no click is queued here, so a dialog that did open would block the test.
    Module1_FuelEPROM = std::make_shared<EPROM>();
    EXPECT_FALSE(frmRpmEditor_ShowModal());
    EXPECT_FALSE(frmMafPointsEditor_ShowModal());
    EXPECT_EQ(services.prompter.Texts(),
              (QStringList{AXISEDIT_MSG_NOT_EDITABLE, AXISEDIT_MSG_NOT_EDITABLE}));
    ASSERT_FALSE(services.prompter.Messages().empty());
    EXPECT_EQ(services.prompter.Messages()[0].title, QString("Brightmoor"));

    // Shown anyway, such a dialog offers nothing to edit.
    frmRpmEditor dialog(Module1_FuelEPROM);
    EXPECT_FALSE(dialog.Form_Load());
    EXPECT_FALSE(dialog.cmdOK->isEnabled());
    EXPECT_FALSE(dialog.fraPoints->isEnabled());
    EXPECT_TRUE(dialog.cmdCancel->isEnabled());
    EXPECT_EQ(dialog.txtRpm[0]->text(), QString());
}

TEST_F(AxisEditorTest, EzkDialogEditsTheIgnitionImageAndStaysOpenWhileTheIgnitionIsOff) {
    Module1_FuelEPROM = Base("QVL_D");
    Module1_IgnitionEPROM = Base("EZK_D-S4");
    const QByteArray before = Module1_IgnitionEPROM->GetImage();

    // OK without a moved point: closed, nothing written, no word with the box.
    WhenShown<frmRpmEditorEZK>([this](frmRpmEditorEZK& d) {
        // One step up and one down bring the point back to its old value, which must count as not
        // moved. The journal is cleared just before OK so that it holds only what OK itself
        // causes.
        d.udRpm[15]->UpButton()->click();
        d.udRpm[15]->DownButton()->click();
        box.ClearJournal();
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(frmRpmEditorEZK_ShowModal());
    EXPECT_TRUE(box.Journal().empty());
    EXPECT_TRUE(pem.Writes().empty());

    WhenShown<frmRpmEditorEZK>([this, &before](frmRpmEditorEZK& d) {
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.txtRpm[15]->text(), QString("6500"));
        // These points are stored as periods, so a step up shortens the period and raises the
        // speed. At the slow end four counts are lost in the rounding of the text, though the
        // stored value does change.
        d.udRpm[15]->UpButton()->click();  // period 410 -> 406
        EXPECT_EQ(d.txtRpm[15]->text(), QString("6570"));
        EXPECT_EQ(d.udRpm[15]->Value(), 0);
        QTest::keyClick(d.txtRpm[0], Qt::Key_Down);  // 4443 -> 4447, still 600 rpm
        EXPECT_EQ(d.txtRpm[0]->text(), QString("600"));

        box.SetIgnition(false);
        d.cmdOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(services.prompter.Texts(), QStringList{AXISEDIT_MSG_IGNITION_OFF});
        ASSERT_FALSE(services.prompter.Messages().empty());
        EXPECT_EQ(services.prompter.Messages()[0].title, QString("Brightmoor"));
        EXPECT_EQ(Module1_IgnitionEPROM->GetImage(), before);
        EXPECT_EQ(d.txtRpm[15]->text(), QString("6570"));

        box.SetIgnition(true);
        services.clock.Advance(0.5);
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(frmRpmEditorEZK_ShowModal());
    // The order is reversed here as well: box 15 is stored as point 0 and box 0 as point 15.
    EXPECT_EQ(Module1_IgnitionEPROM->EZK_GetRPMAxisPoint(1, 0), 406);
    EXPECT_EQ(Module1_IgnitionEPROM->EZK_GetRPMAxisPoint(1, 15), 4447);
    // Two points were moved but sixteen writes are expected, so the count does not follow the
    // number of edits. It runs from the start of the test and would also show writes from the OK
    // refused with the ignition off.
    EXPECT_EQ(pem.Writes().size(), 16u);
    // The fuel image is not the one edited.
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), Base("QVL_D")->GetImage());
}

TEST_F(AxisEditorTest, EzkShowModalTellsWhyAnImageCannotBeEditedAndShowsNoDialog) {
    Module1_IgnitionEPROM = std::make_shared<EPROM>();
    EXPECT_FALSE(frmRpmEditorEZK_ShowModal());
    // An image handed in directly is checked as well: a loaded fuel image is refused with the same
    // message as the empty one.
    EXPECT_FALSE(frmRpmEditorEZK_ShowModal(nullptr, Base("QVL_D")));
    EXPECT_EQ(services.prompter.Texts(), (QStringList{AXISEDIT_MSG_NOT_EDITABLE, AXISEDIT_MSG_NOT_EDITABLE}));
    ASSERT_FALSE(services.prompter.Messages().empty());
    EXPECT_EQ(services.prompter.Messages()[0].title, QString("Brightmoor"));
    EXPECT_TRUE(pem.Writes().empty());
}

}  // namespace
