/*
 * Polls RAM values and bits of the running fuel ECU from a timer, and makes single edits and MAF
 * conversions in the loaded fuel image. The constructor builds the widgets and wires them to the
 * handlers. The text boxes are the page's only store of addresses, sizes and values, parsed anew
 * at each tick or click, so an edited row counts from its next read. A tick reads the RAM rows,
 * then the bits, and ends at the first unanswered read; unanswered_ carries that over to the next
 * tick. The image handlers fetch the current image through FuelImage, do without one, and speak up
 * when a change was not confirmed.
 */
#include "monitor/frm_tab_test.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "monitor/monitor_widgets.h"
#include "shared/services.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The design texts of the rows.
const char* const VAR_ADDRESSES[TESTTAB_ROWS] = {"&H29", "&H48", "&H4F", "&H4D", "&H55", "&HF739", "&HF711", "&HF712"};
// Paired with VAR_ADDRESSES by index: row 1 starts as two bytes at &H48. The bit numbers below
// share the row count but do not depend on the address beside them.
const char* const VAR_SIZES[TESTTAB_ROWS] = {"1", "2", "1", "2", "1", "2", "1", "1"};
const char* const BIT_NUMBERS[TESTTAB_ROWS] = {"&H4F", "&H2A", "&H2D", "&H3E", "&H7C", "&H0", "&H0", "&H0"};

// Indexed("txtTestVarAddr", 3) gives "txtTestVarAddr_3".
QString Indexed(const char* name, size_t index) {
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

QLineEdit* Box(const QString& name, const char* text, int chars, QWidget* parent) {
    auto* box = new QLineEdit(QString::fromLatin1(text), parent);
    box->setObjectName(name);
    // The width of that many zeros plus 14 pixels for frame and margins. It bounds what is
    // visible, not what can be typed: longer text scrolls.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 14);
    return box;
}

QLabel* Value(const QString& name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(name);
    // 16777215 is 256 * 256 * 256 - 1, the largest unsigned three-byte value, so the column keeps
    // its width when the shortest text gives way to the longest.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("16777215")) + 8);
    return label;
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// The pointer is borrowed from Module1_FuelEPROM and is null while no image is loaded, so callers
// test it. Asking at each use picks up an image that was exchanged since.
EPROM* FuelImage() { return Module1_FuelEPROM.get(); }

// A change of the fuel image that did not go through: what failed, and what
// the image and its PEM hold now in the words every change uses.
void ReportNotConfirmed(const char* failure, const EPROM& image) {
    Misc_MsgBox(CodeChange_FailureText(QString::fromLatin1(failure), QString::fromLatin1(TESTTAB_MSG_TRY_AGAIN), &image),
                MsgButtons::OKOnly, QStringLiteral("Error"), MsgIcon::Exclamation);
}

}  // namespace

frmTabTest::frmTabTest() {
    setObjectName(QStringLiteral("frmTabTest"));
    BuildControls();
}

frmTabTest::~frmTabTest() = default;

void frmTabTest::BuildControls() {
    picTab = Monitor_PicTab(this, QStringLiteral("TEST"));
    tmrTestMonitor = Monitor_Timer(this, QStringLiteral("tmrTestMonitor"), [this] { tmrTestMonitor_Timer(); });

    cmdTestStartStop = Monitor_Button(QStringLiteral("cmdTestStartStop"), QStringLiteral("Start/stop test monitoring"), picTab);
    connect(cmdTestStartStop, &QPushButton::clicked, this, [this] { cmdTestStartStop_Click(); });
    lblTestMonitorEnabled = Value(QStringLiteral("lblTestMonitorEnabled"), "False", picTab);
    auto* running = new QHBoxLayout;
    running->addWidget(cmdTestStartStop);
    running->addSpacing(12);
    running->addWidget(new QLabel(QStringLiteral("Running:"), picTab));
    running->addWidget(lblTestMonitorEnabled);
    running->addStretch(1);

    // The watch rows: RAM values on the left, bit variables on the right.
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(10);
    rows->setVerticalSpacing(4);
    rows->addWidget(Caption(QStringLiteral("RAM/SRAM addr"), picTab), 0, 0);
    rows->addWidget(Caption(QStringLiteral("Byte count"), picTab), 0, 1);
    rows->addWidget(Caption(QStringLiteral("Value"), picTab), 0, 2);
    rows->addWidget(Caption(QStringLiteral("Bit number"), picTab), 0, 4);
    rows->addWidget(Caption(QStringLiteral("Value"), picTab), 0, 5);
    for (size_t k = 0; k < TESTTAB_ROWS; ++k) {
        // Grid row 0 holds the captions, so watch row k sits one further down.
        const int row = static_cast<int>(k) + 1;
        txtTestVarAddr[k] = Box(Indexed("txtTestVarAddr", k), VAR_ADDRESSES[k], 8, picTab);
        txtTestVarSize[k] = Box(Indexed("txtTestVarSize", k), VAR_SIZES[k], 3, picTab);
        lblTestVarResult[k] = Value(Indexed("lblTestVarResult", k), "-", picTab);
        txtTestBitNum[k] = Box(Indexed("txtTestBitNum", k), BIT_NUMBERS[k], 6, picTab);
        lblTestBitValue[k] = Value(Indexed("lblTestBitValue", k), "0", picTab);
        rows->addWidget(txtTestVarAddr[k], row, 0);
        rows->addWidget(txtTestVarSize[k], row, 1);
        rows->addWidget(lblTestVarResult[k], row, 2);
        rows->addWidget(txtTestBitNum[k], row, 4);
        rows->addWidget(lblTestBitValue[k], row, 5);
    }
    // Column 3 holds no widget: it is the gap between the RAM half and the bit half. The empty
    // column 6 takes the spare width.
    rows->setColumnMinimumWidth(3, 24);
    rows->setColumnStretch(6, 1);

    // Peek and poke of the fuel image.
    auto* peek = new QGridLayout;
    peek->setHorizontalSpacing(10);
    peek->addWidget(Caption(QStringLiteral("EPROM addr"), picTab), 0, 0);
    peek->addWidget(Caption(QStringLiteral("Byte count"), picTab), 0, 1);
    peek->addWidget(Caption(QStringLiteral("Value"), picTab), 0, 2);
    txtPokePeekAddr = Box(QStringLiteral("txtPokePeekAddr"), "&H0000", 8, picTab);
    txtPokePeekSize = Box(QStringLiteral("txtPokePeekSize"), "1", 3, picTab);
    txtPokePeekValue = Box(QStringLiteral("txtPokePeekValue"), "0", 10, picTab);
    cmdPeek = Monitor_Button(QStringLiteral("cmdPeek"), QStringLiteral("Peek"), picTab);
    cmdPoke = Monitor_Button(QStringLiteral("cmdPoke"), QStringLiteral("Poke"), picTab);
    connect(cmdPeek, &QPushButton::clicked, this, [this] { cmdPeek_Click(); });
    connect(cmdPoke, &QPushButton::clicked, this, [this] { cmdPoke_Click(); });
    peek->addWidget(txtPokePeekAddr, 1, 0);
    peek->addWidget(txtPokePeekSize, 1, 1);
    peek->addWidget(txtPokePeekValue, 1, 2);
    peek->addWidget(cmdPeek, 1, 3);
    peek->addWidget(cmdPoke, 1, 4);
    peek->setColumnStretch(5, 1);

    cmdRangeMAF = Monitor_Button(QStringLiteral("cmdRangeMAF"), QStringLiteral("Apply RangeMAF map"), picTab);
    cmdSurgeMAF = Monitor_Button(QStringLiteral("cmdSurgeMAF"), QStringLiteral("Apply SurgeMAF map"), picTab);
    connect(cmdRangeMAF, &QPushButton::clicked, this, [this] { cmdRangeMAF_Click(); });
    connect(cmdSurgeMAF, &QPushButton::clicked, this, [this] { cmdSurgeMAF_Click(); });
    auto* maps = new QHBoxLayout;
    maps->addWidget(cmdRangeMAF);
    maps->addWidget(cmdSurgeMAF);
    maps->addStretch(1);

    auto* page = new QVBoxLayout(picTab);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(12);
    page->addLayout(running);
    page->addLayout(rows);
    page->addLayout(peek);
    page->addLayout(maps);
    page->addStretch(1);
}

void frmTabTest::CloseTab() {
    // Going through the click handler stops the timer and sets the label back to "False" as well.
    // The test is needed because the handler toggles: on a stopped watch it would start it.
    // OpenTab does nothing, so the watch stays off until the user starts it again.
    if (tmrTestMonitor->isActive()) cmdTestStartStop_Click();
}

// ---------------------------------------------------------------- the watch rows

void frmTabTest::cmdTestStartStop_Click() {
    if (tmrTestMonitor->isActive()) tmrTestMonitor->stop();
    else tmrTestMonitor->start();
    // Read back from the timer after the switch; no separate flag exists that could disagree with
    // it.
    lblTestMonitorEnabled->setText(tmrTestMonitor->isActive() ? QStringLiteral("True") : QStringLiteral("False"));
}

void frmTabTest::tmrTestMonitor_Timer() {
    // A long box operation's requests must not have reads put between them,
    // and the tick never waits for an answer given up on.
    const CommsTick commsTick;
    // Leaves before a label is touched or unanswered_ is asked, so a skipped tick does not count
    // as an unanswered one.
    if (commsTick.LeavesBoxAlone()) return;
    // Fetched once per tick for the RAM rows; without an image it falls back to true, so the watch
    // runs with no image loaded. The bit reads take no byte order.
    const bool byteOrder = FuelImage() ? FuelImage()->GetByteOrder() : true;
    // A read left unanswered (the ECU does not run, or its answer was lost)
    // is no value: it and the rows after it keep what they show and are read
    // at a later tick; a box that leaves that tick's read unanswered too
    // shows its failure value.
    const auto show = [&](QLabel* row, const QString& text) {
        // The && asks unanswered_ only when this tick has stopped. Say the read of row 3 gets no
        // answer: rows 0 to 2 are already new, and row 3 and what follows keep their text. If the
        // next tick stops there too, row 3 gets its failure text, and the false returned below
        // still ends the pass.
        if (commsTick.Stopped() && !unanswered_.Stopped()) return false;
        Monitor_SetText(row, text);
        return !commsTick.Stopped();
    };
    for (size_t k = 0; k < TESTTAB_ROWS; ++k) {
        // The read runs here, before show asks Stopped, so show judges the tick as this very read
        // left it.
        const QString text =
            TestTab_ValueText(TestTab_ReadRam(txtTestVarAddr[k]->text(), txtTestVarSize[k]->text(), byteOrder));
        if (!show(lblTestVarResult[k], text)) return;
    }
    for (size_t k = 0; k < TESTTAB_ROWS; ++k) {
        if (!show(lblTestBitValue[k], TestTab_BitText(TestTab_ReadBit(txtTestBitNum[k]->text())))) return;
    }
    // Reached only when both loops ran to their end without a stop; any early return above leaves
    // the earlier stop remembered.
    unanswered_.Answered();
}

// ---------------------------------------------------------------- peek and poke

void frmTabTest::cmdPeek_Click() {
    const std::optional<int32_t> address = TestTab_Number(txtPokePeekAddr->text());
    const std::optional<int32_t> size = TestTab_Number(txtPokePeekSize->text());
    std::optional<int32_t> value;
    // Without an image, or with an address or size that is no number, value stays empty and the
    // box gets the text for no value instead of keeping an old result.
    if (FuelImage() && address && size) value = TestTab_Peek(*FuelImage(), *address, *size);
    txtPokePeekValue->setText(TestTab_ValueText(value));
}

void frmTabTest::cmdPoke_Click() {
    const std::optional<int32_t> address = TestTab_Number(txtPokePeekAddr->text());
    const std::optional<int32_t> size = TestTab_Number(txtPokePeekSize->text());
    const std::optional<int32_t> value = TestTab_Number(txtPokePeekValue->text());
    // A missing image or an unreadable field counts as Refused without a call. NotConfirmed can
    // therefore come only from TestTab_Poke, which is why the image can be dereferenced for the
    // message below.
    const TestTabPoke poke = FuelImage() && address && size && value
                                 ? TestTab_Poke(*FuelImage(), *address, *size, *value)
                                 : TestTabPoke::Refused;
    // A written value stays as typed, and so does one to try again.
    if (poke == TestTabPoke::Refused) txtPokePeekValue->setText(TestTab_ValueText(std::nullopt));
    if (poke == TestTabPoke::NotConfirmed) ReportNotConfirmed(TESTTAB_MSG_POKE_FAILED, *FuelImage());
}

// ---------------------------------------------------------------- the MAF conversions

void frmTabTest::cmdRangeMAF_Click() {
    EPROM* image = FuelImage();
    if (!image) return;
    // An image the conversion does not fit is left alone, without a word.
    bool done = true;
    // LH22 is asked only when the LH23 conversion does not fit. When neither fits, done is still
    // true and no failure is reported.
    if (image->LH23_CanMakeRangeMAF()) done = image->LH23_MakeRangeMAF();
    else if (image->LH22_CanMakeRangeMAF()) done = image->LH22_MakeRangeMAF();
    if (!done) ReportNotConfirmed(TESTTAB_MSG_RANGEMAF_FAILED, *image);
}

void frmTabTest::cmdSurgeMAF_Click() {
    EPROM* image = FuelImage();
    // The order of the tests matters: image present, conversion fits, then the conversion itself.
    // The message is reached only when the conversion ran and returned false.
    if (image && image->LH23_CanMakeSurgeMAF() && !image->LH23_MakeSurgeMAF())
        ReportNotConfirmed(TESTTAB_MSG_SURGEMAF_FAILED, *image);
}
