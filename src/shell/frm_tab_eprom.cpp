#include "shell/frm_tab_eprom.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom_static.h"
#include "image/pem_give_back.h"
#include "shared/main_window_ref.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <cmath>

namespace {

// A field whose width does not follow its text, so that the frames keep
// their places whatever an image or the box reports: it asks for the room of
// a typical long text and shows what fits, the whole text as its tool tip;
// text() stays the whole text. A path may be as long as a folder tree is
// deep: it gives up room and loses its middle. The other texts come from a
// few names and states: such a field keeps its room, so that they read whole
// (only a text longer than any in everyday use loses its end).
enum class FieldKind { Path, Text };
class FieldLabel : public QLabel {
public:
    FieldLabel(QWidget* parent, const QString& room, FieldKind kind)
        : QLabel(parent), room_(static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(room))) + 1),
          kind_(kind) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::NoTextInteraction);
    }
    QSize minimumSizeHint() const override {
        return QSize(kind_ == FieldKind::Path ? 0 : room_, QLabel::minimumSizeHint().height());
    }
    QSize sizeHint() const override { return QSize(room_, QLabel::sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown =
            fontMetrics().elidedText(text(), kind_ == FieldKind::Path ? Qt::ElideMiddle : Qt::ElideRight, area.width());
        setToolTip(shown == text() ? QString() : text());
        painter.drawText(area, static_cast<int>(alignment()), shown);
    }

private:
    int room_;
    FieldKind kind_;
};

// A note across the width of its frame, in as many lines as that width
// needs: it asks for no more width than its longest word, so that it never
// widens the frame.
class NoteLabel : public QLabel {
public:
    explicit NoteLabel(QWidget* parent) : QLabel(parent) {
        setWordWrap(true);
        setTextInteractionFlags(Qt::NoTextInteraction);
    }
    QSize sizeHint() const override {
        const int width = minimumSizeHint().width();
        return QSize(width, heightForWidth(width));
    }
};

// The room a field asks for: the longest texts an image frame and the box
// frame show in everyday use (the box frame's, its status without a box, is
// the longest it can show).
const QString kImageFieldRoom = QStringLiteral("K40 EZK S4/GT/GTS (Rev 9), S4 maps, Standard MAF sensor");
const QString kDeviceFieldRoom = QStringLiteral("Not connected (or not powered)");

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// What the user must not miss: in bold and red.
void setAlarming(QLabel* label) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    setTextColour(label, QColor(192, 0, 0));
}

// A frame of rows, caption beside field; whatever stands across the frame
// below the rows goes into the frame's own layout after them.
QGroupBox* newFrame(QWidget* parent, const char* name, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto* rows = new QFormLayout();
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(8);
    rows->setLabelAlignment(Qt::AlignLeft);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(rows);
    return frame;
}

QLabel* addRow(QGroupBox* frame, const QString& caption, const QString& name, QLabel* field) {
    field->setObjectName(name);
    field->setMinimumHeight(field->fontMetrics().height());
    frame->findChild<QFormLayout*>()->addRow(caption, field);
    return field;
}

}  // namespace

frmTabEPROM::frmTabEPROM() {
    setObjectName(QStringLiteral("frmTabEPROM"));
    picTab = new QWidget(this);
    picTab->setObjectName(QStringLiteral("picTab"));
    picTab->setProperty("Tag", QStringLiteral("EPROM"));

    for (int32_t i = 0; i < EPROMINFO_FIELDS; ++i) {
        const bool path = i == EPROMINFO_FUEL_FILE || i == EPROMINFO_IGNITION_FILE;
        QLabel* label = i == EPROMINFO_WARNING
                            ? new QLabel(picTab)
                            : new FieldLabel(picTab, kImageFieldRoom, path ? FieldKind::Path : FieldKind::Text);
        label->setObjectName(QStringLiteral("lblEPROMInfo_") + QString::number(i));
        lblEPROMInfo[static_cast<size_t>(i)] = label;
    }
    auto info = [this](int32_t i) { return lblEPROMInfo[static_cast<size_t>(i)]; };

    // The rows of an image's frame: type, file name, file format, ECU
    // connection, and the note on the ECU's PEM, hidden until it has one.
    auto imageFrame = [this, &info](QWidget* parent, const char* name, const QString& caption,
                                    std::array<int32_t, 4> fields, int32_t pem) {
        QGroupBox* frame = newFrame(parent, name, caption);
        const QString rows[] = {QStringLiteral("Type:"), QStringLiteral("File name:"), QStringLiteral("File format:"),
                                QStringLiteral("ECU connection:")};
        for (size_t r = 0; r < fields.size(); ++r) addRow(frame, rows[r], info(fields[r])->objectName(), info(fields[r]));
        QLabel* note = new NoteLabel(frame);
        note->setObjectName(QStringLiteral("lblPEMPartial_") + QString::number(pem));
        setAlarming(note);
        note->hide();
        frame->layout()->addWidget(note);
        lblPEMPartial[static_cast<size_t>(pem)] = note;
        return frame;
    };
    fraFuelEPROM = imageFrame(picTab, "fraFuelEPROM", QStringLiteral("Currently loaded fuel injection EPROM"),
                              {EPROMINFO_FUEL_TYPE, EPROMINFO_FUEL_FILE, EPROMINFO_FUEL_FORMAT,
                               EPROMINFO_FUEL_CONNECTION},
                              EPROMINFO_FUEL_PEM);

    fraDevice = newFrame(picTab, "fraDevice", QStringLiteral("Brightmoor device"));
    auto deviceField = [this] { return new FieldLabel(picTab, kDeviceFieldRoom, FieldKind::Text); };
    lblPort = addRow(fraDevice, QStringLiteral("Port:"), QStringLiteral("lblPort"), deviceField());
    lblPort->setText(QStringLiteral("USB"));
    lblEmulatorStatus = addRow(fraDevice, QStringLiteral("Status:"), QStringLiteral("lblEmulatorStatus"), deviceField());
    lblEmulatorFirmware =
        addRow(fraDevice, QStringLiteral("Firmware version:"), QStringLiteral("lblEmulatorFirmware"), deviceField());

    fraIgnitionEPROM = imageFrame(picTab, "fraIgnitionEPROM", QStringLiteral("Currently loaded ignition EPROM"),
                                  {EPROMINFO_IGNITION_TYPE, EPROMINFO_IGNITION_FILE, EPROMINFO_IGNITION_FORMAT,
                                   EPROMINFO_IGNITION_CONNECTION},
                                  EPROMINFO_IGNITION_PEM);

    QLabel* warning = info(EPROMINFO_WARNING);
    warning->setWordWrap(true);
    setAlarming(warning);

    grid_ = new QGridLayout(picTab);
    grid_->setContentsMargins(20, 20, 20, 20);
    grid_->setHorizontalSpacing(20);
    grid_->setVerticalSpacing(16);
    picTab->installEventFilter(this);
    ArrangeFrames();

    tmrQuickPing = new QTimer(this);
    tmrQuickPing->setObjectName(QStringLiteral("tmrQuickPing"));
    tmrQuickPing->setInterval(kQuickPingIntervalMs);
    tmrQuickPing->setProperty("Tag", QString());
    connect(tmrQuickPing, &QTimer::timeout, this, &frmTabEPROM::tmrQuickPing_Timer);
}

frmTabEPROM::~frmTabEPROM() = default;

void frmTabEPROM::OpenTab() {
    // A long box operation that rebuilds the tabs (the images of a PEM
    // download) owns the box meanwhile; the timer shows the state afterwards.
    if (!Comms_LongOperationActive()) {
        // A box that does not answer is opened anew and asked once more: a
        // ping left unanswered once does not make it "Not responding".
        bool answered = Comms_QuickPing();
        if (!answered) {
            if (Comms_IsConnected()) Comms_ShutDown();
            Comms_Init();
            answered = Comms_QuickPing();
        }
        if (ShowEmulatorStatus(answered, true)) PEMGiveBack_SettleOwed();
    }
    tmrQuickPing->start();
}

void frmTabEPROM::CloseTab() { tmrQuickPing->stop(); }

void frmTabEPROM::tmrQuickPing_Timer() {
    const CommsTick commsTick;
    if (commsTick.LeavesBoxAlone()) return;
    if (!Comms_IsConnected()) Comms_Init();
    const bool answered = Comms_QuickPing();
    if (answered) unansweredPings_.Answered();
    else if (commsTick.Stopped() && !unansweredPings_.Stopped()) return;
    if (!ShowEmulatorStatus(answered, false)) {
        Comms_ShutDown();
        return;
    }
    // What the box still owes the ECUs (a scan end, a hand-back) goes to it
    // again once it answers; the notes follow through the change handler.
    PEMGiveBack_SettleOwed();
}

QString frmTabEPROM::ShownState() const { return tmrQuickPing->property("Tag").toString(); }

bool frmTabEPROM::UpdateEmulatorStatus(bool force) { return ShowEmulatorStatus(Comms_QuickPing(), force); }

bool frmTabEPROM::ShowEmulatorStatus(bool answered, bool force) {
    const QString state = answered ? QStringLiteral("1") : QStringLiteral("0");
    if (force || state != ShownState()) {
        if (state == QLatin1String("0")) {
            lblEmulatorStatus->setText(Comms_IsConnected() ? QStringLiteral("Not responding")
                                                           : QStringLiteral("Not connected (or not powered)"));
            setTextColour(lblEmulatorStatus, QColor(255, 0, 0));
            lblEmulatorFirmware->setText(QString());
            versionAwaited_ = false;
        } else {
            lblEmulatorStatus->setText(QStringLiteral("Connected"));
            setTextColour(lblEmulatorStatus, QColor(0, 0, 0));
            ShowFirmwareVersion(Comms_AskUntilAnswered(Comms_TryGetFirmwareVersion));
        }
        tmrQuickPing->setProperty("Tag", state);
    } else if (state == QLatin1String("1") && versionAwaited_) {
        // A lost answer is no version: the box that answers the pings is
        // asked again, once a tick, so that a box that never answers this
        // question holds the user-interface thread for one reply time only.
        if (const std::optional<QString> version = Comms_TryGetFirmwareVersion()) ShowFirmwareVersion(version);
    }
    return state == QLatin1String("1");
}

void frmTabEPROM::ShowFirmwareVersion(const std::optional<QString>& version) {
    versionAwaited_ = !version;
    lblEmulatorFirmware->setText(version && !version->isEmpty() ? *version : QStringLiteral("Unknown"));
}

void frmTabEPROM::UpdateEPROMInfo() {
    const EPROMInfo info = EPROMInfo_Describe(Module1_FuelEPROM.get(), Module1_IgnitionEPROM.get());
    for (int32_t i = 0; i < EPROMINFO_FIELDS; ++i)
        lblEPROMInfo[static_cast<size_t>(i)]->setText(info.fields[static_cast<size_t>(i)]);
    for (size_t pem = 0; pem < lblPEMPartial.size(); ++pem) {
        QLabel* note = lblPEMPartial[pem];
        note->setText(info.pemPartial[pem]);
        note->setVisible(!note->text().isEmpty());
    }
    if (QWidget* main = Module1_MainForm()) main->setWindowTitle(info.title);
}

bool frmTabEPROM::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picTab && event->type() == QEvent::Resize) ArrangeFrames();
    return QWidget::eventFilter(watched, event);
}

void frmTabEPROM::ArrangeFrames() {
    // The two images one above the other with the box beside them, the
    // warning below; where the page is too narrow for the frames side by
    // side, all three frames one below the other. The frames' widths follow
    // the page, not what they show.
    const QMargins m = grid_->contentsMargins();
    const int imagesWidth = std::max(fraFuelEPROM->sizeHint().width(), fraIgnitionEPROM->sizeHint().width());
    const int sideBySide = m.left() + imagesWidth + grid_->horizontalSpacing() + fraDevice->sizeHint().width() + m.right();
    const int layout = picTab->width() >= sideBySide ? 2 : 1;
    if (layout == columns_) return;
    columns_ = layout;
    QLabel* warning = lblEPROMInfo[EPROMINFO_WARNING];
    for (QWidget* w : {static_cast<QWidget*>(fraFuelEPROM), static_cast<QWidget*>(fraDevice),
                       static_cast<QWidget*>(fraIgnitionEPROM), static_cast<QWidget*>(warning)})
        grid_->removeWidget(w);
    for (int i = 0; i < 5; ++i) {
        grid_->setRowStretch(i, 0);
        grid_->setColumnStretch(i, 0);
    }
    if (columns_ == 2) {
        grid_->setContentsMargins(20, 20, 20, 20);
        grid_->setVerticalSpacing(16);
        grid_->addWidget(fraFuelEPROM, 0, 0);
        grid_->addWidget(fraDevice, 0, 1, Qt::AlignTop);
        grid_->addWidget(fraIgnitionEPROM, 1, 0);
        grid_->addWidget(warning, 2, 0, 1, 2);
        grid_->setColumnStretch(0, 4);
        grid_->setColumnStretch(1, 2);
        grid_->setColumnStretch(2, 1);
        grid_->setRowStretch(3, 1);
    } else {
        // One below the other, the frames and their notes need the height
        // of the smallest window: closer together than side by side.
        grid_->setContentsMargins(20, 12, 20, 12);
        grid_->setVerticalSpacing(10);
        grid_->addWidget(fraFuelEPROM, 0, 0);
        grid_->addWidget(fraDevice, 1, 0);
        grid_->addWidget(fraIgnitionEPROM, 2, 0);
        grid_->addWidget(warning, 3, 0);
        grid_->setColumnStretch(0, 1);
        grid_->setRowStretch(4, 1);
    }
}
