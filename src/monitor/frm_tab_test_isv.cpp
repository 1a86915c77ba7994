/*
 * Builds a page of live idle-control values with a file recorder and an editor for one scaling
 * byte, and runs all three from a timer and two controls. Each tick asks the live-page frame for a
 * record, turns it into one array of texts, shows them in the labels and, while recording, writes
 * the same array as a log line. Opening loads the scaling before the first tick; closing stops the
 * timer before the frame and the recording. Scaling edits go straight to the fuel image, apart
 * from the tick.
 */
#include "monitor/frm_tab_test_isv.h"

#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "monitor/monitor_widgets.h"
#include "shared/numbers.h"
#include "shared/services.h"
#include "shared/up_down_control.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One value box: the label's object name, the box title and an optional explanation, where an
// empty string means none.
struct ValueFrame {
    const char* label;
    const char* caption;
    const char* note;
};
// The position in this table is the link to the data: text k from TestISV_Texts lands in the label
// built from row k. Reordering rows here alone would put values under the wrong captions.
const ValueFrame VALUE_FRAMES[TESTISV_VALUES] = {
    {"lblRPM", "Current RPM", "RPM as used by idle controller (rounded down to a multiple of 25)"},
    {"lblISVPW", "ISV %", ""},
    {"lblTargetRPM", "Target RPM",
     "The target RPM the ISV loop will try to maintain.  Function of coolant temp and auto gearbox in gear vs. "
     "neutral."},
    {"lbl3D3E", "3D-3E", ""},
    {"lbl3F40", "3F-40", "Is this some kind of an integrator term?"},
    {"lblF705F706", "F705-F706 (14-15)",
     "This value is a function of coolant temp and auto gearbox in gear vs. neutral"},
    {"lblF701F702", "F701-F702 (10-11)", ""},
    {"lblF703F704", "F703-F704 (12-13)", "Is this some kind of an integrator term?"},
    {"lbl39", "39", ""},
    {"lbl3637", "36-37", ""},
    {"lbl5A5B", "5A-5B", ""},
    {"lblThrottlePos", "Throttle position", ""},
};
constexpr int VALUE_COLUMNS = 4;

// Gives callers a valid reference even with no fuel image loaded, by falling back to one shared
// empty image. For reading only; the write path tests Module1_FuelEPROM itself.
const EPROM& FuelImage() {
    static const EPROM none;
    return Module1_FuelEPROM ? *Module1_FuelEPROM : none;
}

QLabel* Note(const QString& text, QWidget* parent) {
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    return note;
}

}  // namespace

frmTabTestISV::frmTabTestISV() {
    setObjectName(QStringLiteral("frmTabTestISV"));
    BuildControls();
}

// Closes the log file directly rather than through StopLogging, because the labels that one
// updates are going away with the page.
frmTabTestISV::~frmTabTestISV() { mLogFile.Close(); }

void frmTabTestISV::BuildControls() {
    picTab = Monitor_PicTab(this, QStringLiteral("TEST ISV"));
    // The timer is only prepared here; OpenTab starts it and CloseTab stops it.
    tmrTestMonitor = Monitor_Timer(this, QStringLiteral("tmrTestMonitor"), [this] { tmrTestMonitor_Timer(); });
    tmrTestMonitor->setInterval(TESTISV_TICK_MS);

    auto* values = new QGridLayout;
    values->setSpacing(6);
    for (int k = 0; k < TESTISV_VALUES; ++k) {
        const ValueFrame& v = VALUE_FRAMES[k];
        QGroupBox* frame = Monitor_Frame(QString::fromLatin1(v.caption),
                                         QStringLiteral("fraValue_%1").arg(k), picTab);
        QVBoxLayout* column = Monitor_Column(frame);
        QLabel* label = Monitor_ValueLabel(QString::fromLatin1(v.label), QStringLiteral("-0000.00 %"), frame);
        lblValue[static_cast<size_t>(k)] = label;
        column->addWidget(label, 0, Qt::AlignHCenter);
        if (*v.note) column->addWidget(Note(QString::fromLatin1(v.note), frame));
        column->addStretch(1);
        // Fills row by row: k = 5 gives row 5 / 4 = 1 and column 5 % 4 = 1, so twelve values take
        // three rows.
        values->addWidget(frame, k / VALUE_COLUMNS, k % VALUE_COLUMNS);
    }
    for (int c = 0; c < VALUE_COLUMNS; ++c) values->setColumnStretch(c, 1);

    QGroupBox* logging = Monitor_Frame(QStringLiteral("Logging"), QStringLiteral("fraLogging"), picTab);
    auto* loggingLayout = new QHBoxLayout(logging);
    cmdStartStopLogging = Monitor_Button(QStringLiteral("cmdStartStopLogging"), QStringLiteral("Start logging"), logging);
    connect(cmdStartStopLogging, &QPushButton::clicked, this, [this] { cmdStartStopLogging_Click(); });
    lblLoggingStatus = new QLabel(QStringLiteral("Stopped"), logging);
    lblLoggingStatus->setObjectName(QStringLiteral("lblLoggingStatus"));
    lblLoggingStatus->setWordWrap(true);
    loggingLayout->addWidget(cmdStartStopLogging);
    loggingLayout->addWidget(lblLoggingStatus, 1);

    QGroupBox* scaling =
        Monitor_Frame(QStringLiteral("EZK load signal scaling"), QStringLiteral("fraLoadSignalScaling"), picTab);
    auto* scalingLayout = new QHBoxLayout(scaling);
    txtLoadSignalScaling = new QLineEdit(scaling);
    txtLoadSignalScaling->setObjectName(QStringLiteral("txtLoadSignalScaling"));
    // The field only mirrors the up-down control, so a typed value can't bypass its range.
    txtLoadSignalScaling->setReadOnly(true);
    txtLoadSignalScaling->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtLoadSignalScaling->setFixedWidth(txtLoadSignalScaling->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 14);
    udLoadSignalScaling = new UpDownControl(scaling);
    udLoadSignalScaling->setObjectName(QStringLiteral("udLoadSignalScaling"));
    udLoadSignalScaling->SetRange(TESTISV_LOAD_SCALING_MIN, TESTISV_LOAD_SCALING_MAX);
    udLoadSignalScaling->setFixedHeight(txtLoadSignalScaling->sizeHint().height());
    connect(udLoadSignalScaling, &UpDownControl::Change, this, [this] { udLoadSignalScaling_Change(); });
    auto* notes = new QVBoxLayout;
    notes->setSpacing(0);
    for (const char* note : {"Standard MAF bin = 22", "RC1,RC2,RC3 TPS bin = 18", "Earlier TPS test bins = 15"})
        notes->addWidget(new QLabel(QString::fromLatin1(note), scaling));
    scalingLayout->addWidget(txtLoadSignalScaling, 0, Qt::AlignTop);
    scalingLayout->addWidget(udLoadSignalScaling, 0, Qt::AlignTop);
    scalingLayout->addSpacing(12);
    scalingLayout->addLayout(notes);
    scalingLayout->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(logging, 1);
    bottom->addWidget(scaling, 1);

    auto* page = new QVBoxLayout(picTab);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(6);
    page->addLayout(values);
    page->addLayout(bottom);
    page->addStretch(1);
}

// ---------------------------------------------------------------- opening and closing

void frmTabTestISV::OpenTab() {
    InitLoadSignalScaling();
    frame_.Open();
    // Runs one tick at once, so the page doesn't wait a whole interval for its first update.
    tmrTestMonitor_Timer();
    tmrTestMonitor->start();
}

void frmTabTestISV::CloseTab() {
    tmrTestMonitor->stop();
    frame_.Close();
    // Leaving the page ends a recording, and opening it again doesn't resume it.
    if (mLogging) StopLogging();
}

// Shows the image's scaling byte; also called after a failed write to bring the controls back to
// what the image holds.
void frmTabTestISV::InitLoadSignalScaling() {
    const EPROM& image = FuelImage();
    udLoadSignalScaling->Load(TestISV_LoadScaling(image));
    const bool editable = TestISV_HasLoadScaling(image);
    udLoadSignalScaling->setEnabled(editable);
    txtLoadSignalScaling->setEnabled(editable);
    // Cleared after the load, so that no number stays visible for an image that has no scaling
    // byte.
    if (!editable) txtLoadSignalScaling->clear();
}

// Handed to the frame as a callback, so the frame decides when the list is configured; the result
// tells it whether that worked.
bool frmTabTestISV::InitMonitoring() { return DataLog_Configure(TestISV_List(FuelImage())); }

// ---------------------------------------------------------------- the tick

void frmTabTestISV::tmrTestMonitor_Timer() {
    const CommsTick commsTick;
    QByteArray record;
    const LivePageFrame::Tick tick = frame_.Begin([this] { return InitMonitoring(); }, record);
    // A skipped tick leaves the labels as they are and adds no log line.
    if (tick == LivePageFrame::Tick::Skip) return;
    // Without a record the decoder gets an empty one, so labels and log line don't repeat the
    // previous values.
    const std::array<QString, TESTISV_VALUES> texts =
        TestISV_Texts(FuelImage(), tick == LivePageFrame::Tick::Record ? record : QByteArray());
    for (size_t k = 0; k < texts.size(); ++k) Monitor_SetText(lblValue[k], texts[k]);
    if (!mLogging) return;
    const QString line =
        TestISV_DataLine(TestISV_DateTimeText(QDate::currentDate(), Services().clock->SecondsSinceMidnight()), texts);
    // An empty string means success here, as it does for Open.
    const QString error = mLogFile.Write(line);
    if (error.isEmpty()) return;
    // Stopped before the message, whose box lets further ticks run.
    const QString path = mLogFile.Path();
    StopLogging();
    Misc_MsgBox(QStringLiteral("The ISV log could not be written to ") + path + QStringLiteral(": ") + error +
                    QStringLiteral(". Logging has stopped."),
                MsgButtons::OKOnly, QStringLiteral("Error"), MsgIcon::Exclamation);
}

// ---------------------------------------------------------------- logging

void frmTabTestISV::cmdStartStopLogging_Click() {
    if (mLogging) StopLogging();
    else StartLogging();
}

// Asks for a file, opens it and writes the header line. Recording counts as started only when all
// of this has succeeded.
void frmTabTestISV::StartLogging() {
    const QString path = Services().prompter->SaveFileName(QString::fromLatin1(TESTISV_SAVE_TITLE),
                                                           QString::fromLatin1(TESTISV_SAVE_FILTER),
                                                           logPath_.isEmpty() ? QString::fromLatin1(TESTISV_DEFAULT_FILE) : logPath_);
    if (path.isEmpty()) return;  // cancelled
    // Remembered before the file is opened, so a path that fails is still offered next time.
    logPath_ = path;
    QString error = mLogFile.Open(path);
    // The header is tried only after a successful opening; either error ends in the same branch
    // below.
    if (error.isEmpty()) error = mLogFile.Write(TestISV_HeaderLine());
    if (!error.isEmpty()) {
        // Needed when the file opened but the header failed. mLogging is still false here, so
        // ticks write nothing.
        mLogFile.Close();
        Misc_MsgBox(QStringLiteral("The ISV log could not be written to ") + path + QStringLiteral(": ") + error,
                    MsgButtons::OKOnly, QStringLiteral("Error"), MsgIcon::Exclamation);
        return;
    }
    lblLoggingStatus->setText(QStringLiteral("Logging to ") + path);
    cmdStartStopLogging->setText(QStringLiteral("Stop logging"));
    // Set last, so no tick can write a data line ahead of the header.
    mLogging = true;
}

void frmTabTestISV::StopLogging() {
    mLogFile.Close();
    lblLoggingStatus->setText(QStringLiteral("Stopped"));
    cmdStartStopLogging->setText(QStringLiteral("Start logging"));
    mLogging = false;
}

// ---------------------------------------------------------------- load-signal scaling

void frmTabTestISV::udLoadSignalScaling_Change() {
    const int32_t v = udLoadSignalScaling->Value();
    // The text follows the control before any check, so it is also right when the value is merely
    // loaded and not written.
    txtLoadSignalScaling->setText(Num_Format(v, QStringLiteral("0")));
    // While a tab is opening, a change comes from loading and not from the user, so it must not be
    // written back.
    if (Module1_TabOpening || !Module1_FuelEPROM || !TestISV_HasLoadScaling(*Module1_FuelEPROM)) return;
    if (TestISV_SetLoadScaling(*Module1_FuelEPROM, v)) return;
    // Not confirmed: the byte and the word are back as they were in the
    // image; the page shows it and says what the PEM holds.
    Module1_TabOpening = true;
    // Reloaded with the opening flag set, so a change raised by the reload stops at the check
    // above instead of starting another write.
    InitLoadSignalScaling();
    // The check above returns when the flag is set, so it was false on entry and this restores it.
    // It is cleared before the message box, so edits aren't ignored while that is open.
    Module1_TabOpening = false;
    Misc_MsgBox(CodeChange_EditFailedText(QString::fromLatin1(TESTISV_MSG_WRITE_FAILED), Module1_FuelEPROM.get()),
                MsgButtons::OKOnly, QStringLiteral("Error"), MsgIcon::Exclamation);
}
