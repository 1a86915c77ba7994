/*
 * Shows the ignition ECU's live values on a page driven by a timer. OpenTab clears the warning
 * line, ties the knock counter to its label, runs one tick and starts the timer; CloseTab stops
 * it. In a tick frame_ tells whether to skip or to draw, with InitMonitoring at hand for setting
 * up the live list, and IgnMonitor_Decode makes the view that ShowView writes out. The knock count
 * lives on between ticks in mKnockCounter, which takes raw readings from ShowView, a new base
 * after InitMonitoring and a reset from the button.
 */
#include "monitor/frm_tab_monitor_ign.h"

#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "monitor/monitor_widgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QSizePolicy>
#include <QVBoxLayout>

namespace {

const QString kDegF = QStringLiteral(" \u00BAF");

}  // namespace

frmTabMonitorIgn::frmTabMonitorIgn() {
    setObjectName(QStringLiteral("frmTabMonitorIgn"));
    BuildControls();
}

frmTabMonitorIgn::~frmTabMonitorIgn() = default;

// Creates the frames first and lays them out in rows at the end. OpenTab and ShowView use the
// member pointers set here without a null check.
void frmTabMonitorIgn::BuildControls() {
    picTab = Monitor_PicTab(this, QStringLiteral("MonitorEZK"));
    QWidget* page = Monitor_ScrollPage(picTab);
    tmrMonitorEZK = Monitor_Timer(this, QStringLiteral("tmrMonitorEZK"), [this] { tmrMonitorEZK_Timer(); });

    auto frame = [this, page](const QString& caption, const QString& name) { return Monitor_Frame(caption, name, page); };

    QGroupBox* rpm = Monitor_SpeedFrame(page, QStringLiteral("fraRPM"), QStringLiteral("lblMonitorEZKRPM"),
                                        QStringLiteral("sldMonitorEZKRPM"), IGN_MONITOR_RPM_MAX, lblMonitorEZKRPM, sldMonitorEZKRPM);

    QGroupBox* advance = frame(QStringLiteral("Ignition advance"), QStringLiteral("fraIgnAdv"));
    Monitor_ValueColumn<1>(advance, {QStringLiteral("lblMonitorEZKIgnAdv")}, QStringLiteral("-00.0 \u00BA"), {&lblMonitorEZKIgnAdv});

    QGroupBox* load = frame(QStringLiteral("Engine load"), QStringLiteral("fraLoad"));
    Monitor_ValueColumn<1>(load, {QStringLiteral("lblMonitorEZKLoad")}, QStringLiteral("-00.0 inHg"), {&lblMonitorEZKLoad});

    QGroupBox* knock = frame(QStringLiteral("Knock counter"), QStringLiteral("fraKnock"));
    lblMonitorEZKKnockCount = Monitor_ValueLabel(QStringLiteral("lblMonitorEZKKnockCount"), QStringLiteral("0000"), knock);
    lblMonitorEZKKnockCount->setText(QStringLiteral("0"));
    cmdMonitorEZKKnockCountReset = Monitor_Button(QStringLiteral("cmdMonitorEZKKnockCountReset"), QStringLiteral("&Reset"), knock);
    connect(cmdMonitorEZKKnockCountReset, &QPushButton::clicked, this, [this] { cmdMonitorEZKKnockCountReset_Click(); });
    auto* knockLayout = new QHBoxLayout(knock);
    knockLayout->addWidget(lblMonitorEZKKnockCount, 1, Qt::AlignHCenter);
    knockLayout->addWidget(cmdMonitorEZKKnockCountReset);

    QGroupBox* afr = frame(QStringLiteral("A/F ratio / Equivalence ratio"), QStringLiteral("fraAFR"));
    Monitor_Column(afr)->addLayout(
        Monitor_RatioRow(afr, QStringLiteral("lblMonitorEZKAFR"), QStringLiteral("lblMonitorEZKEqR"), lblMonitorEZKAFR, lblMonitorEZKEqR));

    // Indicator groups.
    auto group = [&](QGroupBox* box, const QStringList& captions, const QString& name, auto& labels) {
        // Makes one indicator per slot of labels, which is taken by reference so that the member
        // array itself is filled, whatever its length. That length sets the count, so captions
        // needs at least as many entries.
        QVBoxLayout* layout = Monitor_Column(box);
        for (size_t k = 0; k < labels.size(); ++k) {
            // The object name ends in the position: the second coding lamp is
            // lblMonitorEZKCoding_1. ShowView hands the same array to Monitor_Highlight, so the
            // order of the captions must match the decoded positions.
            labels[k] = new MonitorIndicator(captions[static_cast<qsizetype>(k)], QStringLiteral("%1_%2").arg(name).arg(k), box);
            layout->addWidget(labels[k]);
        }
        layout->addStretch();
    };
    QGroupBox* coding = frame(QStringLiteral("Coding plug"), QStringLiteral("fraCoding"));
    group(coding, {QStringLiteral("98 OCTANE NON-CAT"), QStringLiteral("98 OCTANE CAT"), QStringLiteral("91 OCTANE")},
          QStringLiteral("lblMonitorEZKCoding"), lblMonitorEZKCoding);
    QGroupBox* throttle = frame(QStringLiteral("Throttle position"), QStringLiteral("fraThrottle"));
    group(throttle, {QStringLiteral("IDLE"), QStringLiteral("CRUISE"), QStringLiteral("WOT")},
          QStringLiteral("lblMonitorEZKThrottlePos"), lblMonitorEZKThrottlePos);
    QGroupBox* gearbox = frame(QStringLiteral("Gearbox type"), QStringLiteral("fraGearbox"));
    group(gearbox, {QStringLiteral("AUTO"), QStringLiteral("MANUAL")}, QStringLiteral("lblMonitorEZKTransmissionType"),
          lblMonitorEZKTransmissionType);
    QGroupBox* selector = frame(QStringLiteral("Gear selector"), QStringLiteral("fraGearSelector"));
    group(selector, {QStringLiteral("P / N"), QStringLiteral("D / 2 / 3")}, QStringLiteral("lblMonitorEZKGearSelector"),
          lblMonitorEZKGearSelector);

    QGroupBox* coolant = frame(QStringLiteral("Coolant temp"), QStringLiteral("fraCoolant"));
    Monitor_ValueColumn<2>(coolant, {QStringLiteral("lblMonitorEZKCoolantC"), QStringLiteral("lblMonitorEZKCoolantF")},
                           QStringLiteral("-000") + kDegF, {&lblMonitorEZKCoolantC, &lblMonitorEZKCoolantF});

    QGroupBox* air = frame(QStringLiteral("Air temp"), QStringLiteral("fraAirTemp"));
    Monitor_ValueColumn<2>(air, {QStringLiteral("lblMonitorEZFAirTempC"), QStringLiteral("lblMonitorEZFAirTempF")},
                           QStringLiteral("-000") + kDegF, {&lblMonitorEZFAirTempC, &lblMonitorEZFAirTempF});

    QGroupBox* batt = frame(QStringLiteral("Battery voltage"), QStringLiteral("fraBattery"));
    Monitor_ValueColumn<1>(batt, {QStringLiteral("lblMonitorEZKBatt")}, QStringLiteral("00.0 V"), {&lblMonitorEZKBatt});

    QGroupBox* retard = frame(QStringLiteral("Knock retard"), QStringLiteral("fraKnockRetard"));
    auto* retardLayout = new QGridLayout(retard);
    for (size_t c = 0; c < IGN_MONITOR_CYLINDERS; ++c) {
        lblMonitorEZKKnockRetard[c] =
            Monitor_ValueLabel(QStringLiteral("lblMonitorEZKKnockRetard_%1").arg(c), QStringLiteral("00.0 \u00BA"), retard);
        // Cylinders are stored from 0 and shown from 1: slot 0 has the caption Cyl 1 under its
        // value.
        auto* caption = new QLabel(QStringLiteral("Cyl %1").arg(c + 1), retard);
        caption->setAlignment(Qt::AlignCenter);
        retardLayout->addWidget(lblMonitorEZKKnockRetard[c], 0, static_cast<int>(c), Qt::AlignHCenter);
        retardLayout->addWidget(caption, 1, static_cast<int>(c));
    }

    QGroupBox* faults = frame(QStringLiteral("Faults"), QStringLiteral("fraFaults"));
    auto* faultLayout = new QGridLayout(faults);
    faultLayout->setVerticalSpacing(3);
    // One index ties together the lamp, its caption and v.lamps in ShowView, so a fault must keep
    // the same position in all three.
    for (size_t k = 0; k < IGN_MONITOR_FAULT_LAMPS; ++k) {
        shpEZKFault[k] = new MonitorFaultLamp(QStringLiteral("shpEZKFault_%1").arg(k), faults);
        lblFaultEZKDescription[k] = new QLabel(IgnMonitor_FaultCaptions()[k], faults);
        lblFaultEZKDescription[k]->setObjectName(QStringLiteral("lblFaultEZKDescription_%1").arg(k));
        faultLayout->addWidget(shpEZKFault[k], static_cast<int>(k), 0);
        faultLayout->addWidget(lblFaultEZKDescription[k], static_cast<int>(k), 1);
    }
    faultLayout->setColumnStretch(1, 1);

    Monitor_AuxFrames(page, QStringLiteral("frmAuxEZK"), QStringLiteral("lblAuxEZK"), frmAuxEZK, lblAuxEZK);
    cmdConfigAuxInputs = Monitor_Button(QStringLiteral("cmdConfigAuxInputs"), QStringLiteral("Configure aux inputs..."), page);
    connect(cmdConfigAuxInputs, &QPushButton::clicked, this, [this] { cmdConfigAuxInputs_Click(); });

    lblMonitorEZKRevWarning = new QLabel(QStringLiteral("lblMonitorEZKRevWarning"), page);
    lblMonitorEZKRevWarning->setObjectName(QStringLiteral("lblMonitorEZKRevWarning"));
    // A long warning wraps and grows in height instead of forcing the page wider.
    lblMonitorEZKRevWarning->setWordWrap(true);
    QPalette warning = lblMonitorEZKRevWarning->palette();
    warning.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblMonitorEZKRevWarning->setPalette(warning);

    // Speed, timing and knocks on top; the switches and temperatures (the
    // two gearbox frames one over the other); the mixture and the retard;
    // the faults beside the aux inputs. Each row shares the width among its
    // own frames, so the smallest window holds every row.
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(5);
    // Adds one line of frames, each with its share of the width. The line is returned so that the
    // caller can still align its items or add a layout, which the list of widgets cannot carry.
    const auto row = [rows](const QList<std::pair<QWidget*, int>>& frames) {
        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        for (const auto& [frame, stretch] : frames) line->addWidget(frame, stretch);
        rows->addLayout(line);
        return line;
    };
    // The numbers are shares of 3 + 1 + 1 + 2 = 7: the speed frame is given three sevenths of the
    // width, as far as the frames' own size limits allow.
    row({{rpm, 3}, {advance, 1}, {load, 1}, {knock, 2}});
    // The two gearbox frames go into one plain widget, since a row takes widgets and they are to
    // count as a single item in it.
    auto* gear = new QWidget(page);
    auto* gearColumn = new QVBoxLayout(gear);
    gearColumn->setContentsMargins(0, 0, 0, 0);
    gearColumn->setSpacing(5);
    gearColumn->addWidget(gearbox);
    gearColumn->addWidget(selector);
    // Maximum makes the size hint the upper limit in height, so a low frame is not stretched to
    // the tallest one in its row.
    for (QWidget* w : {coding, throttle, coolant, air, batt}) w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    QHBoxLayout* states = row({{coding, 1}, {throttle, 1}, {gear, 1}, {coolant, 1}, {air, 1}, {batt, 1}});
    // Works because row() added only widgets to this line; for a nested layout or a spacer
    // itemAt(k)->widget() would be null.
    for (int k = 0; k < states->count(); ++k) states->setAlignment(states->itemAt(k)->widget(), Qt::AlignTop);
    row({{afr, 2}, {retard, 5}});
    rows->addWidget(lblMonitorEZKRevWarning);
    auto* auxGrid = new QGridLayout;
    auxGrid->setSpacing(5);
    // Fills two columns row by row: input 3 goes to row 3 / 2 = 1, column 3 % 2 = 1. The button
    // below sits in row 2, column 1, which stays free for up to five inputs; a sixth would land in
    // the same cell.
    for (int k = 0; k < MONITOR_AUX_INPUTS; ++k) auxGrid->addWidget(frmAuxEZK[static_cast<size_t>(k)], k / 2, k % 2);
    auxGrid->addWidget(cmdConfigAuxInputs, 2, 1, Qt::AlignRight | Qt::AlignTop);
    auxGrid->setColumnStretch(0, 1);
    auxGrid->setColumnStretch(1, 1);
    auxGrid->setRowStretch(3, 1);
    // The faults take 3 parts of 7. The aux grid is a layout, so it cannot go through row() and is
    // added to the returned line with the other 4.
    QHBoxLayout* bottom = row({{faults, 3}});
    bottom->setAlignment(faults, Qt::AlignTop);
    bottom->addLayout(auxGrid, 4);
    rows->addStretch(1);
    Monitor_CompactFrames(page);
}

// ---------------------------------------------------------------- opening and closing

void frmTabMonitorIgn::OpenTab() {
    frame_.Open();
    // Must come before the tick below, which can already reach mKnockCounter.Update through
    // ShowView.
    mKnockCounter.SetLabel(lblMonitorEZKKnockCount);
    // A warning left from the last opening may not fit the present image; InitMonitoring writes it
    // anew when the list is set up.
    lblMonitorEZKRevWarning->setText(QString());
    lblMonitorEZKRevWarning->hide();
    Monitor_ShowAuxInputs(frmAuxEZK, lblAuxEZK);
    tmrMonitorEZK_Timer();
    tmrMonitorEZK->start();
}

void frmTabMonitorIgn::CloseTab() {
    // Ticks end before the frame they rely on is closed.
    tmrMonitorEZK->stop();
    frame_.Close();
}

bool frmTabMonitorIgn::InitMonitoring() {
    const EPROM& image = *Module1_IgnitionEPROM;
    const LiveVariableList list = IgnMonitor_List(image);
    // Leaves before the knock counter and the warning are touched, so an image without a list
    // keeps the present count and its base.
    if (list.addresses.isEmpty()) return false;
    // The ECU's counter as it stands is the base of the count; taken from the
    // first record that comes, since a failed read would give 0 and count
    // every knock the counter ever saw.
    mKnockCounter.SyncOnNextValue();
    // Set before anything is sent, so the warning shows even when the box does not take the
    // filters or the list.
    Monitor_SetText(lblMonitorEZKRevWarning, IgnMonitor_RevisionWarning(image));
    // Only a warning takes room on the page.
    lblMonitorEZKRevWarning->setVisible(!lblMonitorEZKRevWarning->text().isEmpty());
    Monitor_ShowAuxInputs(frmAuxEZK, lblAuxEZK);
    // Filters the box did not confirm go again with the list at a later tick.
    return IgnMonitor_SendFilters(image) && DataLog_Configure(list);
}

// ---------------------------------------------------------------- the tick

void frmTabMonitorIgn::tmrMonitorEZK_Timer() {
    const CommsTick commsTick;
    QByteArray record;
    // An EZF record holds only what the box measures on the ECU's wires: it
    // is read only while the box reports the ignition on at this tick.
    const auto check = Module1_IgnitionEPROM->GetECUType() == ECUTYPE_EZF ? LivePageFrame::ReadCheck::AskBox
                                                                           : LivePageFrame::ReadCheck::Watcher;
    // Skip leaves the last picture and the interval alone, and Record means that record has been
    // filled. For the rest the decoder below gets an empty array, which draws the page without
    // data.
    const LivePageFrame::Tick tick = frame_.Begin([this] { return InitMonitoring(); }, record, check);
    if (tick == LivePageFrame::Tick::Skip) return;
    ShowView(IgnMonitor_Decode(*Module1_IgnitionEPROM, tick == LivePageFrame::Tick::Record ? record : QByteArray()));
    tmrMonitorEZK->setInterval(frame_.NextIntervalMs());
}

void frmTabMonitorIgn::ShowView(const IgnMonitorView& v) {
    Monitor_SetText(lblMonitorEZKRPM, v.rpm);
    Monitor_SetBar(sldMonitorEZKRPM, v.rpmBar);
    Monitor_SetText(lblMonitorEZKIgnAdv, v.advance);
    Monitor_SetText(lblMonitorEZKLoad, v.load);
    Monitor_Highlight(lblMonitorEZKCoding, v.coding);
    Monitor_Highlight(lblMonitorEZKThrottlePos, v.throttle);
    Monitor_SetText(lblMonitorEZKCoolantC, v.coolantC);
    Monitor_SetText(lblMonitorEZKCoolantF, v.coolantF);
    // A view that brings its own text for the count bypasses mKnockCounter, which then gets no
    // reading from this view; otherwise the raw counter value goes to Update.
    if (v.knockCountText) Monitor_SetText(lblMonitorEZKKnockCount, *v.knockCountText);
    else mKnockCounter.Update(v.knockCounter);
    Monitor_SetText(lblMonitorEZKEqR, v.eqr);
    Monitor_SetText(lblMonitorEZKAFR, v.afr);
    Monitor_Highlight(lblMonitorEZKTransmissionType, v.gearbox);
    Monitor_Highlight(lblMonitorEZKGearSelector, v.gearSelector);
    Monitor_SetText(lblMonitorEZKBatt, v.batt);
    // The label array sets the number of turns, so knockRetard must hold at least as many entries;
    // the same goes for lamps in the next loop.
    for (size_t c = 0; c < lblMonitorEZKKnockRetard.size(); ++c) Monitor_SetText(lblMonitorEZKKnockRetard[c], v.knockRetard[c]);
    for (size_t k = 0; k < shpEZKFault.size(); ++k) shpEZKFault[k]->SetLamp(v.lamps[k]);
    Monitor_ShowAuxTexts(lblAuxEZK, v.aux);
    Monitor_SetText(lblMonitorEZFAirTempC, v.airTempC);
    Monitor_SetText(lblMonitorEZFAirTempF, v.airTempF);
}

// ---------------------------------------------------------------- buttons

void frmTabMonitorIgn::cmdMonitorEZKKnockCountReset_Click() { mKnockCounter.Reset(); }

// This handler refreshes nothing after the dialog; the page itself sets up the aux frames in
// OpenTab and InitMonitoring.
void frmTabMonitorIgn::cmdConfigAuxInputs_Click() { GUI_ShowAuxInputsDialog(); }
