/*
 * Builds the fuel monitor page once, then redraws it from a timer while the page is open. OpenTab
 * fits the frames to the loaded image, runs one tick by hand and starts the timer; CloseTab stops
 * it. Each tick asks frame_ what to do: it gets InitMonitoring for sending the live list and hands
 * back a record, which FuelMonitor_Decode turns into texts and states for ShowView. All of this
 * relies on the image behind Module1_FuelEPROM, so one must be there before the page opens.
 */
#include "monitor/frm_tab_monitor_fuel.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "monitor/monitor_widgets.h"
#include "shared/services.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kDegF = QStringLiteral(" \u00BAF");

}  // namespace

frmTabMonitorFuel::frmTabMonitorFuel() {
    setObjectName(QStringLiteral("frmTabMonitorFuel"));
    BuildControls();
}

frmTabMonitorFuel::~frmTabMonitorFuel() = default;

// Called once, from the constructor. It fills the control pointers that OpenTab, InitMonitoring
// and ShowView use without a null check, so a control those methods touch must be created here.
// Frames are made first and placed in the grid at the end.
void frmTabMonitorFuel::BuildControls() {
    picTab = Monitor_PicTab(this, QStringLiteral("Monitor"));
    QWidget* page = Monitor_ScrollPage(picTab);
    // OpenTab starts this timer and CloseTab stops it. Its handler uses controls made further
    // down, so it must not run before BuildControls has finished.
    tmrMonitor = Monitor_Timer(this, QStringLiteral("tmrMonitor"), [this] { tmrMonitor_Timer(); });

    // Creates a frame and files it under its index, which also ends its object name: index 6 gives
    // frmMonitor_6 at frmMonitor[6]. The index must lie in 0..25, the size of the array. Frame 0
    // comes from Monitor_SpeedFrame instead, together with its label and bar.
    auto frame = [this, page](int index, const QString& caption) {
        frmMonitor[static_cast<size_t>(index)] = Monitor_Frame(caption, QStringLiteral("frmMonitor_%1").arg(index), page);
        return frmMonitor[static_cast<size_t>(index)];
    };

    // Engine speed and its bar.
    frmMonitor[0] = Monitor_SpeedFrame(page, QStringLiteral("frmMonitor_0"), QStringLiteral("lblMonitorRPM"),
                                       QStringLiteral("sldMonitorRPM"), FUEL_MONITOR_RPM_MAX, lblMonitorRPM, sldMonitorRPM);
    QGroupBox* rpm = frmMonitor[0];

    // Air/fuel and equivalence ratio and their bar.
    QGroupBox* afr = frame(6, QStringLiteral("A/F ratio / Equivalence ratio"));
    sldMonitorAFR = Monitor_Bar(QStringLiteral("sldMonitorAFR"), FUEL_MONITOR_AFR_MIN, FUEL_MONITOR_AFR_MAX,
                                FUEL_MONITOR_AFR_NEUTRAL, 100, afr);
    // The bar counts in hundredths of a ratio, so the mark for 10 goes at 1000 and the one for 17
    // at 1700.
    QList<std::pair<int32_t, QString>> afrMarks;
    for (int32_t v = 10; v <= 17; ++v) afrMarks.append({v * 100, QString::number(v)});
    // The outer words sit 60 units, or 0.6 of a ratio, inside the ends of the bar.
    const QList<std::pair<int32_t, QString>> mixture{{FUEL_MONITOR_AFR_MIN + 60, QStringLiteral("Rich")},
                                                      {FUEL_MONITOR_AFR_NEUTRAL, QStringLiteral("14.7 Stoich")},
                                                      {FUEL_MONITOR_AFR_MAX - 60, QStringLiteral("Lean")}};
    QVBoxLayout* afrLayout = Monitor_Column(afr);
    afrLayout->addLayout(Monitor_RatioRow(afr, QStringLiteral("lblMonitorAFR"), QStringLiteral("lblMonitorEqR"), lblMonitorAFR, lblMonitorEqR));
    afrLayout->addWidget(sldMonitorAFR);
    afrLayout->addWidget(new MonitorScale(sldMonitorAFR, afrMarks, afr));
    afrLayout->addWidget(new MonitorScale(sldMonitorAFR, mixture, afr));

    // Air-flow signal and load.
    fraMAFSignal = Monitor_Frame(QStringLiteral("MAF signal"), QStringLiteral("fraMAFSignal"), page);
    Monitor_ValueColumn<3>(fraMAFSignal,
                           {QStringLiteral("lblMonitorMAF"), QStringLiteral("lblMonitorMAFpercent"), QStringLiteral("lblMonitorMAFVoltage")},
                           QStringLiteral("000.0 kPa"), {&lblMonitorMAF, &lblMonitorMAFpercent, &lblMonitorMAFVoltage});

    QGroupBox* inj = frame(3, QStringLiteral("Inj. pulse width"));
    Monitor_ValueColumn<2>(inj, {QStringLiteral("lblMonitorInjPW"), QStringLiteral("lblMonitorInjDC")},
                           QStringLiteral("000.00 ms"), {&lblMonitorInjPW, &lblMonitorInjDC});
    // The duty-cycle mode in two lines, as narrow as the values above it.
    lblMonitorInjInterval = Monitor_ValueLabel(QStringLiteral("lblMonitorInjInterval"), QStringLiteral("duty cycle"), inj, 8.25);
    lblMonitorInjInterval->setWordWrap(true);
    // The height is fixed for two lines whether or not the text wraps, so the label does not jump
    // when ShowView changes the mode: a line spacing of 13 pixels gives 2 * 13 + 4 = 30.
    lblMonitorInjInterval->setFixedHeight(2 * lblMonitorInjInterval->fontMetrics().lineSpacing() + 4);
    // layout() gives the one Monitor_ValueColumn put on the frame, so this must follow that call;
    // on a frame without a layout it would be null.
    inj->layout()->addWidget(lblMonitorInjInterval);
    inj->layout()->setAlignment(lblMonitorInjInterval, Qt::AlignHCenter);

    QGroupBox* coolant = frame(2, QStringLiteral("Coolant temp"));
    Monitor_ValueColumn<2>(coolant, {QStringLiteral("lblMonitorCoolant_0"), QStringLiteral("lblMonitorCoolant_1")},
                           QStringLiteral("-000") + kDegF, {&lblMonitorCoolant[0], &lblMonitorCoolant[1]});

    QGroupBox* batt = frame(4, QStringLiteral("Battery voltage"));
    Monitor_ValueColumn<1>(batt, {QStringLiteral("lblMonitorBatt")}, QStringLiteral("00.0 V"), {&lblMonitorBatt});

    fraBaro = Monitor_Frame(QStringLiteral("Baro pressure"), QStringLiteral("fraBaro"), page);
    Monitor_ValueColumn<1>(fraBaro, {QStringLiteral("lblMuxBaro")}, QStringLiteral("000 kPa"), {&lblMuxBaro});

    fraAirTemp = Monitor_Frame(QStringLiteral("Intake air temp"), QStringLiteral("fraAirTemp"), page);
    Monitor_ValueColumn<2>(fraAirTemp, {QStringLiteral("lblMuxAirTempC"), QStringLiteral("lblMuxAirTempF")},
                           QStringLiteral("-000") + kDegF, {&lblMuxAirTempC, &lblMuxAirTempF});

    lblMuxVref = new QLabel(QStringLiteral("-"), page);
    lblMuxVref->setObjectName(QStringLiteral("lblMuxVref"));

    // Switch states.
    QGroupBox* throttle = frame(8, QStringLiteral("Throttle position"));
    auto* throttleLayout = Monitor_Column(throttle);
    const QString throttleCaptions[3] = {QStringLiteral("IDLE"), QStringLiteral("CRUISE"), QStringLiteral("WOT")};
    // The position in the array carries the meaning: Monitor_Highlight gets the labels in this
    // order, IDLE at 0, CRUISE at 1 and WOT at 2, so the captions cannot be reordered alone.
    for (size_t k = 0; k < 3; ++k) {
        lblMonitorThrottlePos[k] = new MonitorIndicator(throttleCaptions[k], QStringLiteral("lblMonitorThrottlePos_%1").arg(k), throttle);
        throttleLayout->addWidget(lblMonitorThrottlePos[k]);
    }
    QGroupBox* flappy = frame(7, QStringLiteral("Flappy position"));
    lblMonitorFlappyClosed = new MonitorIndicator(QStringLiteral("CLOSED"), QStringLiteral("lblMonitorFlappyClosed"), flappy);
    lblMonitorFlappyOpen = new MonitorIndicator(QStringLiteral("OPEN"), QStringLiteral("lblMonitorFlappyOpen"), flappy);
    auto* flappyLayout = Monitor_Column(flappy);
    flappyLayout->addWidget(lblMonitorFlappyClosed);
    flappyLayout->addWidget(lblMonitorFlappyOpen);
    flappyLayout->addStretch();

    QGroupBox* co = frame(9, QStringLiteral("CO pot 700 RPM"));
    Monitor_ValueColumn<2>(co, {QStringLiteral("lblMonitorCOpot"), QStringLiteral("lblMonitorCOpotPercent")},
                           QStringLiteral("+100.0 %"), {&lblMonitorCOpot, &lblMonitorCOpotPercent});

    QGroupBox* sensor = frame(1, QStringLiteral("O2 sensor reading"));
    Monitor_ValueColumn<1>(sensor, {QStringLiteral("lblO2Sensor")}, QStringLiteral("LEAN"), {&lblO2Sensor});

    QGroupBox* trim = frame(10, QStringLiteral("O2 sensor adj"));
    Monitor_ValueColumn<1>(trim, {QStringLiteral("lblMonitorO2")}, QStringLiteral("-100.0 %"), {&lblMonitorO2});

    QGroupBox* idle = frame(11, QStringLiteral("Idle stabilizer"));
    Monitor_ValueColumn<1>(idle, {QStringLiteral("lblMonitorIdleStabilizer")}, QStringLiteral("0000.0 %"), {&lblMonitorIdleStabilizer});

    QGroupBox* adapt = frame(25, QStringLiteral("O2 adaptation"));
    auto* adaptLayout = new QHBoxLayout(adapt);
    for (size_t k = 0; k < 2; ++k) {
        lblMonitorO2Adapt[k] = Monitor_ValueLabel(QStringLiteral("lblMonitorO2Adapt_%1").arg(k), QStringLiteral("-50.0 %"), adapt);
        adaptLayout->addWidget(lblMonitorO2Adapt[k]);
    }
    cmdO2AdaptReset = Monitor_Button(QStringLiteral("cmdO2AdaptReset"), QStringLiteral("Reset values"), adapt);
    connect(cmdO2AdaptReset, &QPushButton::clicked, this, [this] { cmdO2AdaptReset_Click(); });
    adaptLayout->addWidget(cmdO2AdaptReset);

    Monitor_AuxFrames(page, QStringLiteral("frmAux"), QStringLiteral("lblAux"), frmAux, lblAux);
    cmdConfigAuxInputs = Monitor_Button(QStringLiteral("cmdConfigAuxInputs"), QStringLiteral("Configure aux inputs..."), page);
    connect(cmdConfigAuxInputs, &QPushButton::clicked, this, [this] { cmdConfigAuxInputs_Click(); });

    // Speed and mixture on top, then the engine's state, the switches, the
    // aux inputs, and the adaptation at the bottom.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(5);
    // Six columns carry the page: the two top frames take three each, while the two rows below
    // hold six frames of one column each.
    grid->addWidget(rpm, 0, 0, 1, 3);
    grid->addWidget(afr, 0, 3, 1, 3);
    const QList<QWidget*> engine{fraMAFSignal, inj, coolant, batt, fraBaro, fraAirTemp};
    for (int c = 0; c < engine.size(); ++c) grid->addWidget(engine[c], 1, c, Qt::AlignTop);
    const QList<QWidget*> states{throttle, flappy, co, sensor, trim, idle};
    for (int c = 0; c < states.size(); ++c) grid->addWidget(states[c], 2, c, Qt::AlignTop);
    // The aux inputs share the page's width among them alone.
    auto* auxRow = new QHBoxLayout;
    for (QGroupBox* aux : frmAux) auxRow->addWidget(aux, 1);
    grid->addLayout(auxRow, 3, 0, 1, 6);
    grid->addWidget(adapt, 4, 0, 1, 3);
    grid->addWidget(cmdConfigAuxInputs, 4, 4, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(lblMuxVref, 5, 0, 1, 2);
    // Row 6 holds nothing and takes the spare height, so the rows above stay together at the top.
    grid->setRowStretch(6, 1);
    for (int c = 0; c < 6; ++c) grid->setColumnStretch(c, 1);
    Monitor_CompactFrames(page);
    lblMuxVref->hide();
}

// ---------------------------------------------------------------- opening and closing

void frmTabMonitorFuel::OpenTab() {
    const EPROM& image = *Module1_FuelEPROM;
    frame_.SetControls({cmdO2AdaptReset});
    frame_.Open();
    // The air-flow type of the image picks the signal's caption and whether the pressure and air
    // temperature frames show. It is read here at each opening, so an open page keeps its frames
    // until it is opened again.
    const FuelMonitorFrames frames = FuelMonitor_Frames(image.LH23EZK_GetMAFType());
    fraMAFSignal->setTitle(frames.signalCaption);
    fraBaro->setVisible(frames.baro);
    fraAirTemp->setVisible(frames.airTemp);
    lblMuxVref->hide();
    // The aux inputs may have been set up on another page since the last
    // opening: their captions are right at once, not only at the next ignition-on.
    Monitor_ShowAuxInputs(frmAux, lblAux);
    // Run by hand so that the page need not wait for the first interval. A tick that is not
    // skipped also sets the interval with which start() then begins.
    tmrMonitor_Timer();
    tmrMonitor->start();
}

void frmTabMonitorFuel::CloseTab() {
    // The timer stops first, so no timer tick can call Begin on a frame already closed.
    tmrMonitor->stop();
    frame_.Close();
}

// Passed to frame_.Begin by the tick. An image that yields no addresses gives false before
// anything is sent. At the end the && sends the filters first and leaves the list unsent when they
// fail, so true means that both went through.
bool frmTabMonitorFuel::InitMonitoring() {
    const EPROM& image = *Module1_FuelEPROM;
    const LiveVariableList list = FuelMonitor_List(image);
    if (list.addresses.isEmpty()) return false;
    if (image.GetECUType() == ECUTYPE_LH23) {
        const bool adaptation = FuelMonitor_O2AdaptationEnabled(image);
        for (QLabel* l : lblMonitorO2Adapt) l->setEnabled(adaptation);
    }
    Monitor_ShowAuxInputs(frmAux, lblAux);
    // Filters the box did not confirm go again with the list at a later tick.
    return FuelMonitor_SendFilters(image) && DataLog_Configure(list);
}

// ---------------------------------------------------------------- the tick

void frmTabMonitorFuel::tmrMonitor_Timer() {
    // A named object, so it lives until the tick returns; an unnamed temporary would be gone at
    // the end of this statement.
    const CommsTick commsTick;
    QByteArray record;
    // An LH 2.2 record holds only what the box measures on the ECU's wires:
    // it is read only while the box reports the ignition on at this tick.
    const auto check = Module1_FuelEPROM->GetECUType() == ECUTYPE_LH22 ? LivePageFrame::ReadCheck::AskBox
                                                                         : LivePageFrame::ReadCheck::Watcher;
    // Begin fills record and gets InitMonitoring as a callback. Skip leaves page and interval
    // untouched, Record brings data to show, and any other result is drawn as no data.
    const LivePageFrame::Tick tick = frame_.Begin([this] { return InitMonitoring(); }, record, check);
    if (tick == LivePageFrame::Tick::Skip) return;
    // Without the Record result an empty array is decoded, so that old values give way to the
    // no-data texts.
    ShowView(FuelMonitor_Decode(*Module1_FuelEPROM, tick == LivePageFrame::Tick::Record ? record : QByteArray()));
    tmrMonitor->setInterval(frame_.NextIntervalMs());
}

// Writes the view into the controls. Values that the view may lack, such as baro or vref, are
// tested first; a missing one leaves the last text standing in its label.
void frmTabMonitorFuel::ShowView(const FuelMonitorView& v) {
    Monitor_SetText(lblMonitorRPM, v.rpm);
    Monitor_SetBar(sldMonitorRPM, v.rpmBar);
    Monitor_SetText(lblMonitorMAF, v.maf);
    Monitor_SetText(lblMonitorMAFpercent, v.mafPercent);
    // Full load turns the signal and its percentage red. The normal colour is read from the page's
    // palette each time, so it comes back by itself and follows a changed colour scheme.
    const QColor signal = v.mafFullLoad ? QColor(255, 0, 0) : palette().color(QPalette::ButtonText);
    for (QLabel* l : {lblMonitorMAF, lblMonitorMAFpercent}) {
        // The palette is replaced only when the colour differs, so a tick without a change costs
        // one comparison per label.
        if (l->palette().color(QPalette::WindowText) != signal) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, signal);
            l->setPalette(p);
        }
    }
    Monitor_SetText(lblMonitorMAFVoltage, v.mafVoltage);
    Monitor_SetText(lblMonitorCoolant[0], v.coolantC);
    Monitor_SetText(lblMonitorCoolant[1], v.coolantF);
    if (v.baro) Monitor_SetText(lblMuxBaro, *v.baro);
    if (v.airTempC) Monitor_SetText(lblMuxAirTempC, *v.airTempC);
    if (v.airTempF) Monitor_SetText(lblMuxAirTempF, *v.airTempF);
    if (v.vref) Monitor_SetText(lblMuxVref, *v.vref);
    Monitor_SetText(lblMonitorInjInterval, v.injInterval);
    Monitor_SetText(lblMonitorInjPW, v.injPW);
    Monitor_SetText(lblMonitorInjDC, v.injDC);
    Monitor_SetText(lblMonitorBatt, v.batt);
    Monitor_SetText(lblMonitorEqR, v.eqr);
    Monitor_SetText(lblMonitorAFR, v.afr);
    Monitor_SetBar(sldMonitorAFR, v.afrBar);
    Monitor_Highlight(lblMonitorThrottlePos, v.throttle);
    // Each lamp is set from its own comparison, so a position that is neither closed nor open
    // leaves both unlit.
    lblMonitorFlappyClosed->SetHighlighted(v.flappy == FLAPPY_CLOSED);
    lblMonitorFlappyOpen->SetHighlighted(v.flappy == FLAPPY_OPEN);
    Monitor_SetText(lblMonitorCOpot, v.coPot);
    Monitor_SetText(lblMonitorCOpotPercent, v.coPotPercent);
    Monitor_SetText(lblMonitorO2, v.o2Trim);
    if (v.o2Sensor) Monitor_SetText(lblO2Sensor, *v.o2Sensor);
    Monitor_SetText(lblMonitorIdleStabilizer, v.idleStabilizer);
    Monitor_SetText(lblMonitorO2Adapt[0], v.o2Adapt[0]);
    Monitor_SetText(lblMonitorO2Adapt[1], v.o2Adapt[1]);
    cmdO2AdaptReset->setEnabled(v.resetEnabled);
    Monitor_ShowAuxTexts(lblAux, v.aux);
}

// ---------------------------------------------------------------- buttons

void frmTabMonitorFuel::cmdConfigAuxInputs_Click() { GUI_ShowAuxInputsDialog(); }

void frmTabMonitorFuel::cmdO2AdaptReset_Click() {
    // Tested before the busy cursor is set, so this early return has no cursor to put back. It
    // also keeps the command from going to another ECU type if the handler is called directly.
    if (Module1_FuelEPROM->GetECUType() != ECUTYPE_LH23) return;
    Misc_SetBusyCursor(true);
    Comms_ResetO2Adaptation();
    Misc_SetBusyCursor(false);
}
