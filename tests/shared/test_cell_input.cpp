/*
 * Tests number entry for a cell at three levels: the bare check function, a dialog driven through
 * its widgets, and the blocking call that runs the dialog modally. Messages go to a fake prompter,
 * so a refusal appears as a recorded message while the dialog stays open. In the modal tests the
 * user's actions must be queued before the edit call, because that call returns only once the
 * dialog has closed.
 */
#include "shared/frm_cell_input.h"
#include "shared/numbers.h"
#include "support/fakes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The locales are passed in explicitly, so both separators are tested whatever the machine is set
// to.
const QLocale kDot = QLocale::c();
const QLocale kComma(QLocale::German, QLocale::Germany);

// Writes "." as the locale's decimal separator.
QString local(const char* text, const QLocale& locale) {
    // This replaces each "." in the text, so "1.2.3" becomes "1,2,3" under the comma locale. An
    // expected message may therefore hold a "." only as a decimal separator, not as a full stop.
    return QString(text).replace('.', Num_DecimalSeparator(locale));
}

struct CheckCase {
    const char* text;  // "." stands for the locale's separator
    double min, max;
    const char* message;  // empty: accepted; "." stands for the separator
};

TEST(CellInputDialog, ChecksTypedValuesAgainstTheShownLimitsInEitherLocale) {
    // An exponent counts as a number here: "1e3" is read as 1000 and refused for its size, not as
    // invalid. Blanks around a number are accepted, but blanks alone are not a value.
    const CheckCase cases[] = {
        {"255", 0, 255, ""},
        {"0", 0, 255, ""},  // equal to a limit
        {"256", 0, 255, "Value cannot be greater than 255!"},
        {"-1", 0, 255, "Value cannot be less than 0!"},
        {"", 0, 255, "Invalid value!"},  // not a cancel
        {"   ", 0, 255, "Invalid value!"},
        {"abc", 0, 255, "Invalid value!"},
        {"1.2.3", 0, 255, "Invalid value!"},  // a second decimal separator
        {" 12 ", 0, 255, ""},
        {"1e3", 0, 255, "Value cannot be greater than 255!"},
        {"-10.5", -10.5, 12.25, ""},
        {"12.26", -10.5, 12.25, "Value cannot be greater than 12.25!"},
        {"-10.51", -10.5, 12.25, "Value cannot be less than -10.5!"},
        {"0.3", 0, 0.1 + 0.2, ""},  // the shown limit 0.3 is the limit
        {"1000000", -1000000, 1000000, ""},
        {"1000001", -1000000, 1000000, "Value cannot be greater than 1000000!"},
    };
    FakeServices fakes;
    for (const QLocale& locale : {kDot, kComma}) {
        for (const CheckCase& c : cases) {
            const QString text = local(c.text, locale);
            SCOPED_TRACE(text.toStdString() + " in " + locale.name().toStdString());
            frmCellInput dialog(nullptr, locale);
            dialog.SetLimits(c.min, c.max);
            dialog.SetInput(text);
            // The dialog has to be visible before OK is clicked, or finding it hidden afterwards
            // would not prove that the click closed it.
            dialog.show();
            // The prompter outlives the single cases, so it is emptied here and the message count
            // below belongs to this click alone.
            fakes.prompter.Clear();
            dialog.cmdOK->click();
            const QString expected = local(c.message, locale);
            if (expected.isEmpty()) {
                EXPECT_TRUE(fakes.prompter.Messages().empty());
                EXPECT_FALSE(dialog.isVisible());
                EXPECT_EQ(dialog.result(), QDialog::Accepted);
            } else {
                // A fatal check, because the lines below index the first message.
                ASSERT_EQ(fakes.prompter.Messages().size(), 1u);
                EXPECT_EQ(fakes.prompter.Messages()[0].text, expected);
                EXPECT_EQ(fakes.prompter.Messages()[0].title, QString("Brightmoor"));
                EXPECT_EQ(fakes.prompter.Messages()[0].buttons, MsgButtons::OKOnly);
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_EQ(dialog.txtInput->text(), text);  // left as typed
            }
        }
    }
    // The other locale's separator is no decimal separator here.
    const CellLimits limits = CellInput_MakeLimits(0, 10, kComma);
    // The limits make each misreading visible: taken as 1.5 the value would lie within 0 to 10 and
    // give no message, and with the dot taken as a grouping mark it would be 15 and give the
    // "greater than" message.
    EXPECT_EQ(CellInput_Check("1.5", limits, kComma), QString("Invalid value!"));
    EXPECT_EQ(CellInput_Check("1,5", CellInput_MakeLimits(0, 10, kDot), kDot), QString("Invalid value!"));
}

TEST(CellInputDialog, ShowsLimitsAsDecimalTextsAndKeepsThemAsNumbers) {
    frmCellInput dialog(nullptr, kComma);
    dialog.SetLimits(-10.5, 1000000);
    EXPECT_EQ(dialog.lblMin->text(), QString("-10,5"));
    // No grouping marks are shown, although German number formatting would otherwise write
    // 1.000.000.
    EXPECT_EQ(dialog.lblMax->text(), QString("1000000"));
    EXPECT_DOUBLE_EQ(dialog.Limits().min, -10.5);
    EXPECT_DOUBLE_EQ(dialog.Limits().max, 1000000.0);
    EXPECT_EQ(dialog.windowTitle(), QString("Edit cell"));
    EXPECT_EQ(dialog.lblLabel->text(), QString("Enter value for cell:"));
}

// Runs `user` once the modal dialog is up.
void whenDialogShows(std::function<void(frmCellInput*)> user) {
    // A zero timer fires only when an event loop runs, here the one of the modal dialog opened
    // after this function has returned. That is why the callback is captured by value.
    QTimer::singleShot(0, [user] {
        auto* d = qobject_cast<frmCellInput*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        user(d);
    });
}

void pressKey(QWidget* w, int key, const QString& text = {}) {
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the key has taken effect on return.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

TEST(CellInputDialog, EditStartsAfterTheOpeningKeyAndReturnsTheTextOrNothing) {
    FakeServices fakes;
    whenDialogShows([](frmCellInput* d) {
        // Cursor and selection decide what the next key does: "5" followed by 7 must give "57". A
        // cursor at the start would give "75", and a selected text would be replaced by "7".
        EXPECT_EQ(d->txtInput->cursorPosition(), 1);
        EXPECT_FALSE(d->txtInput->hasSelectedText());
        pressKey(d->txtInput, Qt::Key_7, "7");  // the next key adds to the first one
        d->cmdOK->click();
    });
    EXPECT_EQ(CellInput_Edit("5", 0, 255), std::optional<QString>("57"));

    // Refused values keep the dialog up until a good one comes.
    whenDialogShows([](frmCellInput* d) {
        d->txtInput->setText("300");
        d->cmdOK->click();
        EXPECT_TRUE(d->isVisible());
        d->txtInput->setText("200");
        pressKey(d->txtInput, Qt::Key_Return);  // OK is the default button
    });
    EXPECT_EQ(CellInput_Edit("3", 0, 255), std::optional<QString>("200"));
    // The prompter also covers the first edit, so a single recorded text shows that "57" and "200"
    // were accepted without a message.
    EXPECT_EQ(fakes.prompter.Texts(), QStringList{"Value cannot be greater than 255!"});

    // Both ways of cancelling return no value at all, which a caller can tell apart from any text.
    whenDialogShows([](frmCellInput* d) { pressKey(d->txtInput, Qt::Key_Escape); });
    EXPECT_EQ(CellInput_Edit("-", 0, 5), std::nullopt);

    whenDialogShows([](frmCellInput* d) { d->cmdCancel->click(); });
    EXPECT_EQ(CellInput_Edit("4", 0, 5), std::nullopt);
}

}  // namespace
