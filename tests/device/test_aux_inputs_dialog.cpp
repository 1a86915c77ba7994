// The aux inputs dialog driven through its widgets against the simulated box.

#include "aux_fixture.h"
#include "device/comms_long_operation.h"
#include "device/frm_aux_inputs.h"
#include "shared/frm_cell_input.h"
#include "support/layout_checks.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The grid's texts, row by row.
std::vector<std::pair<QString, QString>> gridOf(const frmAuxInputs& d) {
    // A cell with no item reads as an empty string, just like an item with empty text, so a
    // half-filled row compares as {"", "2"} whichever way the dialog leaves the blank.
    std::vector<std::pair<QString, QString>> out;
    for (int r = 0; r < d.ConversionLaw->rowCount(); ++r) {
        const QTableWidgetItem* a = d.ConversionLaw->item(r, 0);
        const QTableWidgetItem* b = d.ConversionLaw->item(r, 1);
        out.emplace_back(a ? a->text() : QString(), b ? b->text() : QString());
    }
    return out;
}
using Grid = std::vector<std::pair<QString, QString>>;

// The press goes straight to the widget through sendEvent, whatever has the focus, and is handled
// before this call returns. If the key opens a modal editor, the call comes back only after that
// editor has closed.
void key(QWidget* w, int k, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
}

// Runs `user` on the cell editor once it is up.
void whenCellEditorShows(std::function<void(frmCellInput*)> user) {
    // The zero timer fires in the next event loop that runs, which is the editor's own nested one.
    // It therefore has to be queued before the key that opens the editor. A failed assertion
    // leaves just this lambda, not the test.
    QTimer::singleShot(0, [user] {
        auto* editor = qobject_cast<frmCellInput*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        user(editor);
    });
}

// Types `first` into the grid's current cell and finishes the editor with `rest` and OK.
void typeCell(frmAuxInputs& d, const QString& first, const QString& rest = {}) {
    // `rest` is appended to whatever the editor already holds, so the first character has to
    // arrive there through the key press itself: "3" and ".5" end up as 3.5.
    whenCellEditorShows([rest](frmCellInput* e) {
        e->txtInput->setText(e->txtInput->text() + rest);
        e->cmdOK->click();
    });
    // The character code doubles as the Qt key code, which holds for the digits and the minus sign
    // used here but not for lower-case letters. `first` must not be empty.
    key(d.ConversionLaw, first.at(0).unicode(), first);
}

class AuxInputsDialogTest : public AuxInputsBench {
protected:
    // A dialog whose live test ran once; its timer is stopped so that no
    // tick comes in real time while a test runs nested dialogs.
    std::unique_ptr<frmAuxInputs> open() {
        auto d = std::make_unique<frmAuxInputs>();
        d->tmrTestSignal->stop();
        return d;
    }
    // isVisibleTo tells whether the widget would show if the dialog did, so the label checks also
    // work on dialogs that were built but never shown.
    static bool shows(const frmAuxInputs& d, const QWidget* w) { return w->isVisibleTo(&d); }
    // This and showsError are not opposites: a half-switched mixture of labels fails both. Each
    // therefore checks that all five labels changed over together.
    static bool showsValues(const frmAuxInputs& d) {
        return shows(d, d.lblTestInputVoltageValue) && shows(d, d.lblTestInputDisplayValue) &&
               shows(d, d.lblTestInputVoltageCaption) && shows(d, d.lblTestInputDisplayCaption) &&
               !shows(d, d.lblTestInputError);
    }
    static bool showsError(const frmAuxInputs& d) {
        return !shows(d, d.lblTestInputVoltageValue) && !shows(d, d.lblTestInputDisplayValue) &&
               !shows(d, d.lblTestInputVoltageCaption) && !shows(d, d.lblTestInputDisplayCaption) &&
               shows(d, d.lblTestInputError);
    }
};

TEST_F(AuxInputsDialogTest, ControlsCarryTheirNamesAndTexts) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QString("Configure aux inputs"));
    ASSERT_EQ(d->tbsInputSelect->count(), 5);
    const char* tabs[] = {"Aux 1", "Aux 2", "Aux 3", "Aux 4", "WBO2"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d->tbsInputSelect->tabText(i), QString(tabs[i]));
    EXPECT_EQ(d->findChild<QCheckBox*>("chkEnabled")->text(), QString("Enable this input"));
    EXPECT_EQ(d->findChild<QPushButton*>("cmdOK")->text(), QString("Save"));
    EXPECT_EQ(d->findChild<QPushButton*>("cmdCancel")->text(), QString("Cancel"));
    EXPECT_EQ(d->findChild<QPushButton*>("cmdAddRow")->text(), QString("Add row"));
    EXPECT_EQ(d->findChild<QPushButton*>("cmdDeleteRow")->text(), QString("Delete row"));
    EXPECT_EQ(d->findChild<QSpinBox*>("udDecimals")->maximum(), 10);
    EXPECT_EQ(d->findChild<QSpinBox*>("udFilter")->maximum(), 5);
    // The child found by object name and the public member must be the same widget, since the
    // tests reach the controls both ways.
    EXPECT_EQ(d->findChild<QLineEdit*>("txtDecimals"), d->txtDecimals);
    EXPECT_NE(d->txtFilter, nullptr);
    EXPECT_EQ(d->findChild<QLabel*>("lblTestInputError")->text(),
              QString("Brightmoor device not connected or not powered"));
    EXPECT_EQ(d->ConversionLaw->horizontalHeaderItem(0)->text(), QString("Input voltage [V]"));
    EXPECT_EQ(d->ConversionLaw->horizontalHeaderItem(1)->text(), QString("Displayed value"));
    // The first column takes 45 percent of the grid's width, rounded to whole pixels; at a width
    // of 400 that is 180.
    EXPECT_EQ(d->ConversionLaw->columnWidth(0), qRound(d->ConversionLaw->width() * 0.45));
    QStringList frames;
    for (const QGroupBox* g : d->findChildren<QGroupBox*>()) frames << g->title();
    EXPECT_EQ(frames, (QStringList{"Identification", "Display logic", "Test live input signal", "Conversion law"}));
}

TEST_F(AuxInputsDialogTest, OpeningWithTheBoxAttachedSwitchesToLiveUpdates) {
    store(1, "Name=Boost;Enabled=1;Unit=bar;Dec=2;Filter=1;LawIn=0|5;LawOut=0|2");
    AuxInputs_Load();
    box.SetAnalog(2, 32768);
    // Clearing here leaves only the requests the constructor itself causes, so the count of five
    // below is exact.
    box.ClearJournal();
    // Built directly instead of through open(), because the running timer and its interval are
    // part of what is checked.
    frmAuxInputs d;
    // The first tick found the box: ping, then the filters of inputs 1 to 4.
    ASSERT_EQ(box.Journal().size(), 5u);
    EXPECT_EQ(box.Journal()[0].bytes, QByteArray("t"));
    // Entry 0 is the ping, so entry i belongs to input i, which sits on channel i + 1: input 1
    // sends 'f', 2. Only the first two bytes are compared, leaving the filter value out.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(box.Journal()[static_cast<size_t>(i)].bytes.left(2), Bytes({'f', i + 1}));
    EXPECT_EQ(d.tmrTestSignal->property("Tag").toString(), QString("U"));
    EXPECT_EQ(d.tmrTestSignal->interval(), 100);
    EXPECT_TRUE(d.tmrTestSignal->isActive());
    d.tmrTestSignal->stop();
    EXPECT_TRUE(showsValues(d));

    box.ClearJournal();
    {
        const LongBoxOperationGuard busy;  // a long box operation lets ticks run: they keep off the box
        d.tmrTestSignal_Timer();
    }
    EXPECT_TRUE(box.Journal().empty());
    // The guard ended with the block above, so this tick reads the box again. 32768 of 65535 is
    // half of 5 V, hence 2.50 V, and the law 0..5 V to 0..2 bar turns that into 1.00 bar.
    d.tmrTestSignal_Timer();
    EXPECT_EQ(d.lblTestInputVoltageValue->text(), QString("2.50 V"));
    EXPECT_EQ(d.lblTestInputDisplayValue->text(), QString("1.00 bar"));

    // The box goes away: back to waiting, with the error shown.
    box.Unplug();
    d.tmrTestSignal_Timer();
    EXPECT_EQ(d.tmrTestSignal->property("Tag").toString(), QString("W"));
    EXPECT_EQ(d.tmrTestSignal->interval(), 2500);
    EXPECT_TRUE(showsError(d));
    // A further tick without the box must stay in the waiting state and not flip back.
    d.tmrTestSignal_Timer();
    EXPECT_EQ(d.tmrTestSignal->property("Tag").toString(), QString("W"));

    // It comes back.
    box.Replug();
    clock.Advance(1.1);
    // A single tick after the box returns is enough to go from "W" to "U" and to swap the error
    // for the values.
    d.tmrTestSignal_Timer();
    EXPECT_EQ(d.tmrTestSignal->property("Tag").toString(), QString("U"));
    EXPECT_TRUE(showsValues(d));
    d.tbsInputSelect->setCurrentIndex(4);  // the wide-band input reads channel 0
    box.SetAnalog(0, 65535);
    d.tmrTestSignal_Timer();
    // Full scale is 5 V, and the law this input starts with, (0, 9) to (5, 19), gives 19. Its unit
    // is empty, so the text ends right after the two decimals.
    EXPECT_EQ(d.lblTestInputVoltageValue->text(), QString("5.00 V"));
    EXPECT_EQ(d.lblTestInputDisplayValue->text(), QString("19.00"));
}

TEST_F(AuxInputsDialogTest, OpeningWithoutTheBoxShowsTheErrorAndEditingGoesOn) {
    box.Unplug();
    auto d = open();
    EXPECT_EQ(d->tmrTestSignal->property("Tag").toString(), QString("W"));
    EXPECT_EQ(d->tmrTestSignal->interval(), 2500);
    EXPECT_TRUE(showsError(*d));
    // The edit reaches the input although no box is there to take part.
    d->txtName->setText("Oil");
    EXPECT_EQ(AuxInputs_GetName(1), QString("Oil"));
}

TEST_F(AuxInputsDialogTest, EachTabShowsItsInputAndTheWidebandTabFixesItsDisplay) {
    // The unit is stored with its degree sign escaped as %00B0, and the voltage as ".5"; the
    // dialog must show them as the sign itself and as "0.5".
    store(2, "Name=Oil temp;Enabled=1;Unit=%00B0C;Dec=1;Filter=2;LawIn=.5|4.5;LawOut=-40|150");
    // Every field except the law differs from what the wide-band tab imposes, so each getter below
    // proves that its stored value was really overridden.
    store(5, "Name=Lambda;Enabled=0;Unit=V;Dec=4;Filter=3;LawIn=0|5;LawOut=10|20");
    AuxInputs_Load();
    auto d = open();
    EXPECT_EQ(d->CurrentInput(), 1);
    EXPECT_EQ(d->lblWarning->text(), QString("Note! On LH 2.2 this input is reserved for the coolant temperature signal"));
    // An input without a law shows one placeholder row of zeros, which is not a point of the law.
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "0"}}));

    d->tbsInputSelect->setCurrentIndex(1);
    EXPECT_EQ(d->CurrentInput(), 2);
    EXPECT_EQ(d->txtName->text(), QString("Oil temp"));
    EXPECT_TRUE(d->chkEnabled->isChecked());
    EXPECT_EQ(d->txtUnit->text(), QString::fromUtf8("\u00B0C"));
    EXPECT_EQ(d->udDecimals->value(), 1);
    EXPECT_EQ(d->udFilter->value(), 2);
    EXPECT_EQ(gridOf(*d), (Grid{{"0.5", "-40"}, {"4.5", "150"}}));
    EXPECT_EQ(d->lblWarning->text(), QString("Note! On EZF this input is reserved for the air temperature signal"));
    d->tbsInputSelect->setCurrentIndex(2);
    EXPECT_EQ(d->lblWarning->text(), QString("Note! On EZF this input is reserved for the vacuum sensor signal"));
    d->tbsInputSelect->setCurrentIndex(3);
    EXPECT_EQ(d->lblWarning->text(), QString());
    EXPECT_EQ(AuxInputs_GetName(2), QString("Oil temp"));  // showing another tab changed nothing

    box.ClearJournal();
    // Merely selecting this tab writes the fixed name, enabled state, unit, decimals and filter
    // into input 5. The law is left as loaded and stays the one part taken from the store.
    d->tbsInputSelect->setCurrentIndex(4);
    EXPECT_EQ(d->CurrentInput(), 5);
    EXPECT_EQ(d->txtName->text(), QString("A/F ratio"));
    for (QWidget* w : std::initializer_list<QWidget*>{d->chkEnabled, d->txtName, d->txtUnit, d->udDecimals, d->udFilter})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(AuxInputs_GetName(5), QString("A/F ratio"));
    EXPECT_TRUE(AuxInputs_IsEnabled(5));
    EXPECT_EQ(AuxInputs_GetUnit(5), QString());
    EXPECT_EQ(AuxInputs_GetDecimals(5), 2);
    EXPECT_EQ(AuxInputs_GetFilter(5), 0);
    EXPECT_EQ(box.CountRequests(Bytes({'f', 0, 0})), 1);  // its filter went to the box
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "10"}, {"5", "20"}}));
    EXPECT_EQ(d->lblWarning->text(), QString());

    // Saving stores the imposed values too, so the loaded "Lambda" text is replaced while its law,
    // 0|5 to 10|20, survives.
    d->cmdOK->click();
    EXPECT_EQ(stored(5), QString("Name=A/F ratio;Enabled=1;Unit=;Dec=2;Filter=0;LawIn=0|5;LawOut=10|20"));

    // The new dialog is built before the assignment destroys the old one, so both exist for a
    // moment. The disabled controls belong to the wide-band tab and must not carry over.
    d = open();
    EXPECT_TRUE(d->txtName->isEnabled());  // back on input 1
}

TEST_F(AuxInputsDialogTest, ChangeHandlersWriteToTheInputAtOnce) {
    auto d = open();
    d->tbsInputSelect->setCurrentIndex(2);
    box.ClearJournal();
    d->txtName->setText("Boost");
    d->txtUnit->setText("bar");
    // The input starts disabled, so this click enables it and the second one at the end disables
    // it again.
    d->chkEnabled->click();
    d->udDecimals->setValue(3);
    d->udFilter->setValue(4);
    EXPECT_EQ(AuxInputs_GetCaption(3), QString("Boost (aux 3)"));
    EXPECT_EQ(AuxInputs_GetUnit(3), QString("bar"));
    EXPECT_EQ(AuxInputs_GetDecimals(3), 3);
    EXPECT_EQ(AuxInputs_GetFilter(3), 4);
    // Input 3 sits on channel 4, so filter strength 4 has to turn up there without any save.
    EXPECT_EQ(box.ChannelFilter(4), 4);  // sent at once
    EXPECT_EQ(AuxInputs_GetName(1), QString());
    d->chkEnabled->click();
    EXPECT_FALSE(AuxInputs_IsEnabled(3));
}

TEST_F(AuxInputsDialogTest, TypedCellsWaitForTheirPartnerAndStayWithinLimits) {
    auto d = open();
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "0"}}));
    // The added row exists only in the grid; the law gains a point once both cells hold a value.
    d->cmdAddRow->click();
    EXPECT_EQ(d->ConversionLaw->rowCount(), 2);
    d->ConversionLaw->setCurrentCell(1, 1);
    typeCell(*d, "2");
    EXPECT_TRUE(AuxInputs_IsLawUndefined(1));  // nothing yet: the volts are missing
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "0"}, {"", "2"}}));

    // 7 V is refused by the cell editor; cancelling changes nothing.
    d->ConversionLaw->setCurrentCell(1, 0);
    // Refusal leaves the editor open with one message, so the lambda must cancel it; otherwise the
    // key press below would not return.
    whenCellEditorShows([this](frmCellInput* e) {
        e->cmdOK->click();
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(bench.services.prompter.Texts(), QStringList{"Value cannot be greater than 5!"});
        e->cmdCancel->click();
    });
    key(d->ConversionLaw, Qt::Key_7, "7");
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "0"}, {"", "2"}}));

    // Other keys do nothing; the decimal point cannot start an edit.
    key(d->ConversionLaw, Qt::Key_Period, ".");
    // No lambda is queued to close an editor for these two keys, so the test relies on neither of
    // them opening one.
    key(d->ConversionLaw, Qt::Key_A, "a");
    EXPECT_EQ(d->ConversionLaw->currentRow(), 1);

    // The volts complete the output typed earlier, so (3.5, 2) becomes the first real point and
    // the 0/0 row disappears.
    typeCell(*d, "3", ".5");
    EXPECT_EQ(lawOf(1), (Law{{3.5, 2}}));  // the placeholder is replaced
    EXPECT_EQ(gridOf(*d), (Grid{{"3.5", "2"}}));

    // A new point lower down moves to its sorted place, and the current cell follows it.
    d->cmdAddRow->click();
    // No cell is chosen first: adding a row has to make the voltage cell of the new row current,
    // or the 1 would land elsewhere.
    typeCell(*d, "1");
    d->ConversionLaw->setCurrentCell(1, 1);
    // A lone minus sign may start an edit even though it is no number yet; the editor then
    // receives "-4". With its output known, the point at 1 V sorts before 3.5 V and moves from row
    // 1 to row 0.
    typeCell(*d, "-", "4");
    EXPECT_EQ(lawOf(1), (Law{{1, -4}, {3.5, 2}}));
    EXPECT_EQ(gridOf(*d), (Grid{{"1", "-4"}, {"3.5", "2"}}));
    EXPECT_EQ(d->ConversionLaw->currentRow(), 0);
    EXPECT_EQ(d->ConversionLaw->currentColumn(), 1);

    // Editing a point's output keeps the other cell's value whole.
    d->ConversionLaw->setCurrentCell(1, 1);
    // The typed text becomes 999999, while 3.5 V must come through the rewrite of the point
    // unchanged.
    typeCell(*d, "9", "99999");
    EXPECT_EQ(lawOf(1), (Law{{1, -4}, {3.5, 999999}}));
}

TEST_F(AuxInputsDialogTest, AnEditOntoAnotherPointsVoltageLeavesNoStaleRow) {
    AuxInputs_InsertLawRow(5, 2.5, 14);  // (0, 9), (2.5, 14), (5, 19)
    auto d = open();
    d->tbsInputSelect->setCurrentIndex(4);
    d->cmdAddRow->click();
    // The three points fill rows 0 to 2, so the added row is row 3.
    d->ConversionLaw->setCurrentCell(3, 1);
    typeCell(*d, "7");  // a new row waiting for its volts
    d->ConversionLaw->setCurrentCell(1, 0);
    typeCell(*d, "5");  // 2.5 V moves onto 5 V
    // The edited point wins: its output 14 replaces the 19 that was at 5 V, and nothing remains at
    // 2.5 V. The unfinished row is no part of the law but has to survive the redraw, after the
    // points.
    EXPECT_EQ(lawOf(5), (Law{{0, 9}, {5, 14}}));
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "9"}, {"5", "14"}, {"", "7"}}));
    EXPECT_EQ(d->ConversionLaw->currentRow(), 1);
}

TEST_F(AuxInputsDialogTest, PastesTwoColumnBlocksIntoTheLaw) {
    auto d = open();
    auto& clipboard = bench.services.clipboard;
    auto& prompter = bench.services.prompter;
    clipboard.SetText("0\t10\r\n5\t20\r\n");
    // Character 22 is what Ctrl+V produces as text. The later pastes hand the same code directly
    // to the handler.
    key(d->ConversionLaw, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
    EXPECT_EQ(lawOf(1), (Law{{0, 10}, {5, 20}}));  // the placeholder gave way to the first row
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "10"}, {"5", "20"}}));
    EXPECT_FALSE(bench.services.progress.Busy());
    // Together with the line above this shows that the busy state was switched on during the paste
    // and off again at the end.
    EXPECT_GT(bench.services.progress.BusyChanges(), 0);

    clipboard.SetText("1\r\n2\r\n");
    d->ConversionLaw_KeyPress(22);
    EXPECT_EQ(prompter.Texts(), QStringList{"Data to be pasted must contain 2 columns"});
    EXPECT_FALSE(bench.services.progress.Busy());
    clipboard.SetText("1\t2\t3\r\n");
    d->ConversionLaw_KeyPress(22);
    EXPECT_EQ(prompter.Texts().size(), 2);  // refused by the parser: too large
    // Text without numbers and a clipboard that cannot be read both leave the law alone and add no
    // message, as the count of two at the end confirms.
    clipboard.SetText("x\ty\r\n");
    d->ConversionLaw_KeyPress(22);
    clipboard.FailReads(true);
    d->ConversionLaw_KeyPress(22);
    clipboard.FailReads(false);
    EXPECT_EQ(lawOf(1), (Law{{0, 10}, {5, 20}}));

    // Rows that are no numbers are skipped; an equal voltage replaces the output.
    clipboard.SetText("-\t5\r\n2.5\t7\r\n5\t-1\r\n");
    // "-" is no number, so the first row is dropped; 2.5 V is inserted between the two points, and
    // 5 V changes its output from 20 to -1.
    d->ConversionLaw_KeyPress(22);
    EXPECT_EQ(lawOf(1), (Law{{0, 10}, {2.5, 7}, {5, -1}}));
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "10"}, {"2.5", "7"}, {"5", "-1"}}));
    EXPECT_EQ(prompter.Texts().size(), 2);
}

TEST_F(AuxInputsDialogTest, CopiesTheSelectedBlock) {
    auto d = open();
    d->tbsInputSelect->setCurrentIndex(4);
    d->ConversionLaw->setCurrentCell(1, 1);
    // The range is selected after the current cell is set, because setting the current cell
    // changes the selection.
    d->ConversionLaw->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
    key(d->ConversionLaw, Qt::Key_C, QString(QChar(3)), Qt::ControlModifier);
    EXPECT_EQ(bench.services.clipboard.Text(), QString("0\t9\r\n5\t19\r\n"));
    d->ConversionLaw->clearSelection();
    d->ConversionLaw->setCurrentCell(0, 1);
    // With the old selection cleared, only the current cell is copied: one value and a line end,
    // without a tab.
    d->ConversionLaw_KeyPress(3);
    EXPECT_EQ(bench.services.clipboard.Text(), QString("9\r\n"));
    EXPECT_FALSE(bench.services.progress.Busy());
}

TEST_F(AuxInputsDialogTest, DeletingRowsDownToThePlaceholder) {
    AuxInputs_InsertLawRow(5, 2.5, 14);
    auto d = open();
    d->tbsInputSelect->setCurrentIndex(4);
    d->cmdAddRow->click();  // a new, empty row: deleting it leaves the law alone
    d->cmdDeleteRow->click();
    EXPECT_EQ(lawOf(5), (Law{{0, 9}, {2.5, 14}, {5, 19}}));
    EXPECT_EQ(d->ConversionLaw->rowCount(), 3);

    d->ConversionLaw->setCurrentCell(0, 0);
    d->ConversionLaw->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
    // Both selected rows go in one click, not just the current one.
    d->cmdDeleteRow->click();
    EXPECT_EQ(lawOf(5), (Law{{5, 19}}));
    EXPECT_EQ(gridOf(*d), (Grid{{"5", "19"}}));
    // Nothing is selected anew here, so the previous deletion must have left a usable current row.
    // Removing the last point leaves the law undefined and brings the placeholder back.
    d->cmdDeleteRow->click();
    EXPECT_TRUE(AuxInputs_IsLawUndefined(5));
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "0"}}));
    // Deleting the placeholder itself changes nothing, so the grid does not become empty.
    d->cmdDeleteRow->click();
    EXPECT_EQ(gridOf(*d), (Grid{{"0", "0"}}));
}

TEST_F(AuxInputsDialogTest, SaveStoresCancelReloadsAndTheCloseButtonDoesNeither) {
    store(1, "Name=Boost;Enabled=1;Unit=bar;Dec=1;Filter=2;LawIn=0|5;LawOut=0|2");
    AuxInputs_Load();

    auto d = open();
    d->txtName->setText("Oil");
    d->udFilter->setValue(5);
    box.ClearJournal();
    d->cmdCancel->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(AuxInputs_GetName(1), QString("Boost"));  // the edit is gone
    EXPECT_EQ(AuxInputs_GetFilter(1), 2);
    EXPECT_EQ(box.ChannelFilter(2), 2);                  // the stored filters went to the box again
    // Reloading sends a filter request for each of the five inputs, not just for the one that was
    // edited.
    EXPECT_EQ(box.CountRequests(Bytes({'f'})), 5);
    EXPECT_FALSE(d->tmrTestSignal->isActive());

    d = open();
    d->show();
    d->txtName->setText("Oil");
    d->close();
    EXPECT_EQ(AuxInputs_GetName(1), QString("Oil"));  // in effect for this run ...
    EXPECT_TRUE(stored(1).startsWith("Name=Boost;"));   // ... but not stored

    d = open();
    d->txtName->setText("Fuel pressure");
    // The name in memory is still "Oil" from the closed dialog, so getting "Boost" back shows that
    // Escape reloads from the store.
    key(d.get(), Qt::Key_Escape, QString());  // Escape is Cancel
    EXPECT_EQ(AuxInputs_GetName(1), QString("Boost"));

    d = open();
    d->txtName->setText("Fuel pressure");
    d->cmdOK->click();
    EXPECT_EQ(stored(1), QString("Name=Fuel pressure;Enabled=1;Unit=bar;Dec=1;Filter=2;LawIn=0|5;LawOut=0|2"));
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

// Every text of the window reads whole on every tab, without the box (its
// error shown) and with it (the live values shown): at its smallest size,
// which is the size an 800 x 600 screen opens it at (the size it asks for is
// more than such a screen gives a window), at the size it opens at here, and
// at every 40 px of width from the smallest up and larger sizes besides.
TEST_F(AuxInputsDialogTest, EveryTextReadsWholeOnEveryTabAtEverySize) {
    store(1, "Name=Fuel pressure;Enabled=1;Unit=bar;Dec=2;Filter=1;LawIn=0|5;LawOut=0|10");
    AuxInputs_Load();
    box.SetAnalog(2, 40000);
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "box attached" : "no box");
        if (attached) {
            box.Replug();
            clock.Advance(1.1);
        } else {
            box.Unplug();
        }
        frmAuxInputs d;
        d.tmrTestSignal->stop();
        // The constructor's first tick has already settled which labels show, so this holds
        // although the timer was stopped right after.
        ASSERT_EQ(showsValues(d), attached);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QApplication::processEvents();
        const QSize opened = d.size();
        // Its smallest size, title bar and frame included, fits an 800 x 600 screen.
        d.resize(0, 0);
        QApplication::processEvents();
        // The request for 0 x 0 is held at the minimum size, which is how the smallest size is
        // found. The limits below leave 20 px of width and 60 px of height for the window frame
        // and title bar.
        const QSize smallest = d.size();
        EXPECT_LE(smallest.width(), 780);
        EXPECT_LE(smallest.height(), 540);

        QList<QSize> sizes = {smallest, opened, {1024, 700}, {1500, 950}};
        // Twelve more widths, 40 to 480 px above the smallest. The height of 0 is again raised to
        // the minimum, so each width is tried at its tightest height.
        for (int width = smallest.width() + 40; width <= smallest.width() + 480; width += 40) sizes << QSize(width, 0);
        for (const QSize size : sizes) {
            d.resize(size);
            // Layout work can post further events, so several rounds run before anything is
            // measured.
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            SCOPED_TRACE(QStringLiteral("window %1x%2").arg(d.width()).arg(d.height()).toStdString());
            for (int tab = 0; tab < d.tbsInputSelect->count(); ++tab) {
                SCOPED_TRACE(d.tbsInputSelect->tabText(tab).toStdString());
                // A real click at the middle of the tab, unlike setCurrentIndex, also requires the
                // tab to be reachable at this width.
                QTest::mouseClick(d.tbsInputSelect, Qt::LeftButton, {}, d.tbsInputSelect->tabRect(tab).center());
                ASSERT_EQ(d.CurrentInput(), tab + 1);
                // The timer is stopped, so the tick is made by hand to fill the value labels with
                // this input's texts before they are measured.
                if (attached) d.tmrTestSignal_Timer();  // the live values of this input
                for (int i = 0; i < 3; ++i) QApplication::processEvents();
                Layout_ExpectPageWhole(&d);
            }
        }
    }
}

TEST_F(AuxInputsDialogTest, ShowDialogRunsModallyOnTheChosenInput) {
    int16_t seen = 0;
    bool timerRunning = false;
    // Queued beforehand because AuxInputs_ShowDialog returns only after the dialog closes. The
    // captured locals outlive the call for the same reason, and the lambda has to close the dialog
    // or the test would hang.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmAuxInputs*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        seen = d->CurrentInput();
        timerRunning = d->tmrTestSignal->isActive();
        d->cmdCancel->click();
    });
    AuxInputs_ShowDialog(5);
    EXPECT_EQ(seen, 5);
    EXPECT_TRUE(timerRunning);
    // Opening on input 5 had put "A/F ratio" in memory, so the empty name proves the reload.
    EXPECT_EQ(AuxInputs_GetName(5), QString());  // Cancel reloaded the (empty) store

    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmAuxInputs*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        seen = d->CurrentInput();
        d->cmdOK->click();
    });
    // Without an argument the dialog opens on input 1.
    AuxInputs_ShowDialog();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(bench.services.settings.Has("AuxInputs", "1"));
}

}  // namespace
