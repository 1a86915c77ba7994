/*
 * Runs the ignition map page: the chosen list entry selects a catalogue row, a fresh table editor
 * is set up from that row and renders into the grid, and the chart is then drawn from the grid.
 * Buttons, typed letters and the Edit menu all end in one key handler, which turns them into
 * editor codes. A timer tick fetches a live record through trace_, decodes it for the selected
 * entry and places the operating point with the current editor's settings. OpenTab therefore
 * registers the controls, fills the list and selects a map before it starts the timer, and
 * CloseTab stops the timer before it closes the trace.
 */
#include "maps/frm_tab_ign_map.h"

#include "device/aux_inputs.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "device/live_texts.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "maps/frm_axis_editors.h"
#include "maps/ign_map_catalogue.h"
#include "maps/map_chart.h"
#include "maps/map_grid.h"
#include "maps/table_editor.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Only the starting period: after each decoded sample the timer takes the interval that trace_
// asks for.
constexpr int32_t TRACE_INTERVAL_MS = 100;
// RAM variable of the EZK: the coding plug's variant.
constexpr int16_t VAR_CODING_PLUG = 5;

// The maps whose values count retard rather than advance: their step keys
// work the other way round.
bool IsRetardMap(const QString& entry) {
    // The match is on the exact list text, so rewording one of these entries without changing it
    // here would reverse the direction of its step keys and buttons.
    return entry == QLatin1String("Max knock retard (98 octane cat)") ||
           entry == QLatin1String("Max knock retard (98 octane non-cat)") ||
           entry == QLatin1String("Max knock retard (91 octane)") || entry == QLatin1String("Individual cylinder trim");
}

}  // namespace

// An empty editor exists from the start because the key handlers and the trace dereference
// fuelmapeditor_ without a check, and a map may not have been selected yet.
frmTabIgnMap::frmTabIgnMap() : fuelmapeditor_(std::make_unique<TableEditor>()) {
    setObjectName("frmTabIgnMap");
    BuildControls();
    // With the ignition off the ECU could not say which coding plug it has.
    trace_.IgnitionOnMoment = [this] { return ShowMapInUse(); };
}

// Releases the editor while the grid it was given still exists; the QWidget base deletes the child
// widgets only after this body and the members are done.
frmTabIgnMap::~frmTabIgnMap() { fuelmapeditor_.reset(); }

// Creates the controls once, as children of picTab or of a group box inside it, so Qt's parent
// ownership deletes them. Resizing picTab comes last because the event filter answers a resize
// with LayoutControls, which needs every control to exist.
void frmTabIgnMap::BuildControls() {
    picTab = new QWidget(this);
    picTab->setObjectName("picTab");
    picTab->setProperty("Tag", QStringLiteral("IgnMap"));
    picTab->installEventFilter(this);

    fraIgnMapSel = MapTab_MapChoice(picTab, "fraIgnMapSel", "IgnMapSel", IgnMapSel);
    // QComboBox emits activated only for a choice made by the user; code that sets the index, as
    // OpenTab does, has to call IgnMapSel_Click itself.
    connect(IgnMapSel, &QComboBox::activated, this, [this] { IgnMapSel_Click(); });

    fraView = MapTab_ViewChoice(picTab, "Label11", "radioIgnMapView", radioIgnMapView);
    for (int i = 0; i < 2; ++i) {
        connect(radioIgnMapView[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this, i] { radioIgnMapView_Click(i); });
    }

    fraIgnMapAdv = new QGroupBox(QStringLiteral("Ignition advance"), picTab);
    fraIgnMapAdv->setObjectName("fraIgnMapAdv");
    lblIgnMapAdv = MapTab_ValueLabel("lblIgnMapAdv", fraIgnMapAdv);
    // Reserves room for a signed reading with one decimal, so the group box does not change width
    // as the live value changes.
    lblIgnMapAdv->setMinimumWidth(lblIgnMapAdv->fontMetrics().horizontalAdvance(QStringLiteral("-00.0 ") + QChar(0x00BA)) + 12);
    (new QVBoxLayout(fraIgnMapAdv))->addWidget(lblIgnMapAdv);

    fraKnock = new QGroupBox(QStringLiteral("Knock counter"), picTab);
    fraKnock->setObjectName("fraKnock");
    lblIgnMapKnockCount = MapTab_ValueLabel("lblIgnMapKnockCount", fraKnock);
    lblIgnMapKnockCount->setMinimumWidth(lblIgnMapKnockCount->fontMetrics().horizontalAdvance(QStringLiteral("9999")) + 12);
    cmdIgnMapResetKnockCount = MapTab_Button("cmdIgnMapResetKnockCount", "&Reset", nullptr, fraKnock);
    connect(cmdIgnMapResetKnockCount, &QPushButton::clicked, this, [this] { cmdIgnMapResetKnockCount_Click(); });
    auto* knock = new QHBoxLayout(fraKnock);
    knock->addWidget(lblIgnMapKnockCount, 1);
    knock->addWidget(cmdIgnMapResetKnockCount);

    lblIgnMapXAxis = new QLabel(QStringLiteral("RPM"), picTab);
    lblIgnMapXAxis->setObjectName("lblIgnMapXAxis");
    lblIgnMapXAxis->setAlignment(Qt::AlignCenter);
    lblIgnMapYAxis = new QLabel(QStringLiteral("RPM"), picTab);
    lblIgnMapYAxis->setObjectName("lblIgnMapYAxis");

    IgnMap = new MapGrid(picTab);
    IgnMap->setObjectName("IgnMap");
    IgnMap->onKeyPress = [this](int16_t& key) { IgnMap_KeyPress(key); };
    IgnMap->onKeyDown = [this](int16_t& code, int16_t& shift) { IgnMap_KeyDown(code, shift); };
    // Copy and Paste follow the grid's focus, since EditKeyPress acts on this grid alone.
    connect(IgnMap, &MapGrid::GotFocus, this, [] { GUI_EnableCopyPaste(); });
    connect(IgnMap, &MapGrid::LostFocus, this, [] { GUI_DisableCopyPaste(); });
    for (int i = 0; i < 2; ++i) {
        auto* indicator = new MapOPIndicator(IgnMap, i);
        indicator->setObjectName(QStringLiteral("IgnMapOPIndicator_%1").arg(i));
        IgnMapOPIndicator[static_cast<size_t>(i)] = indicator;
    }

    IgnMapChart = new MapChartView(picTab);
    IgnMapChart->setObjectName("IgnMapChart");
    IgnMapChart->hide();

    fraIgnMapButtons = new QGroupBox(QStringLiteral("Modify"), picTab);
    fraIgnMapButtons->setObjectName("fraIgnMapButtons");
    // These step sizes are only initial tips; IgnMapSel_Click replaces them when the catalogue has
    // steps for the ECU type.
    cmdIgnMapInc1 = MapTab_Button("cmdIgnMapInc1", "+", "Increase value(s) by 0.4 degrees", fraIgnMapButtons);
    cmdIgnMapDec1 = MapTab_Button("cmdIgnMapDec1", "-", "Decrease value(s) by 0.4 degrees", fraIgnMapButtons);
    cmdIgnMapInc2 = MapTab_Button("cmdIgnMapInc2", "++", "Increase value(s) by 3 degrees", fraIgnMapButtons);
    cmdIgnMapDec2 = MapTab_Button("cmdIgnMapDec2", "- -", "Decrease value(s) by 3 degrees", fraIgnMapButtons);
    connect(cmdIgnMapInc1, &QPushButton::clicked, this, [this] { cmdIgnMapInc1_Click(); });
    connect(cmdIgnMapDec1, &QPushButton::clicked, this, [this] { cmdIgnMapDec1_Click(); });
    connect(cmdIgnMapInc2, &QPushButton::clicked, this, [this] { cmdIgnMapInc2_Click(); });
    connect(cmdIgnMapDec2, &QPushButton::clicked, this, [this] { cmdIgnMapDec2_Click(); });
    auto* modify = new QGridLayout(fraIgnMapButtons);
    modify->addWidget(cmdIgnMapInc1, 0, 0);
    modify->addWidget(cmdIgnMapInc2, 0, 1);
    modify->addWidget(cmdIgnMapDec1, 1, 0);
    modify->addWidget(cmdIgnMapDec2, 1, 1);
    MapTab_CellChoice(*modify, 2, 2, "radioIgnMapCell", radioIgnMapCell);

    cmdEditRPM = MapTab_Button("cmdEditRPM", "Edit RPM axis points", nullptr, picTab);
    connect(cmdEditRPM, &QPushButton::clicked, this, [this] { cmdEditRPM_Click(); });

    lblIgnMapHelp = new QLabel(QStringLiteral("Ignition map help text"), picTab);
    lblIgnMapHelp->setObjectName("lblIgnMapHelp");
    lblIgnMapHelp->setWordWrap(true);
    lblIgnMapWarning = new QLabel(QStringLiteral("Ignition map warning"), picTab);
    lblIgnMapWarning->setObjectName("lblIgnMapWarning");
    lblIgnMapWarning->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0); font-weight: bold;"));

    // Created stopped; OpenTab starts it once a map has been selected.
    tmrIgnMapTrace = new QTimer(this);
    tmrIgnMapTrace->setObjectName("tmrIgnMapTrace");
    tmrIgnMapTrace->setInterval(TRACE_INTERVAL_MS);
    connect(tmrIgnMapTrace, &QTimer::timeout, this, [this] { tmrIgnMapTrace_Timer(); });

    // Kept in a replaceable function so that a caller can put something else in place of the modal
    // dialog.
    ShowRpmEditor = [] { frmRpmEditorEZK_ShowModal(); };
    picTab->resize(1080, 640);
}

// Watches picTab rather than this widget, because the controls are laid out inside picTab. The
// event is passed on to the base class, so picTab still handles its own resize.
bool frmTabIgnMap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picTab && event->type() == QEvent::Resize) LayoutControls();
    return QWidget::eventFilter(watched, event);
}

// Runs on each resize of picTab and again after each map selection, because a selection can change
// the axis captions, the size of the grid and whether the RPM button is visible.
void frmTabIgnMap::LayoutControls() {
    MapTabParts parts;
    parts.topRow = {fraIgnMapSel, fraView, fraIgnMapAdv, fraKnock};
    parts.yCaption = lblIgnMapYAxis;
    parts.xCaption = lblIgnMapXAxis;
    parts.grid = IgnMap;
    parts.chart = IgnMapChart;
    parts.besideGrid = {fraIgnMapButtons};
    parts.bottomButtons = {cmdEditRPM};
    parts.bottomTexts = {lblIgnMapHelp, lblIgnMapWarning};
    MapTab_Layout(*picTab, parts);
}

void frmTabIgnMap::Resize() { MapTab_SizeChart(*picTab, *IgnMapChart); }

// ---------------------------------------------------------------- opening and closing

void frmTabIgnMap::OpenTab() {
    // These are the editing controls put under the ignition gate. The map choice, the view choice
    // and the knock reset are left out, so they do not depend on it.
    trace_.SetControls({IgnMap, cmdIgnMapInc1, cmdIgnMapDec1, cmdIgnMapInc2, cmdIgnMapDec2, cmdEditRPM});
    trace_.Open();
    // The counter needs its label before the first tick below, which may already update or reset
    // it.
    mKnockCounter.SetLabel(lblIgnMapKnockCount);

    // Read before clear(), which drops the selection. The entry is found again by text, not by
    // index, because the list depends on the ECU type and a mark byte in the image: an entry that
    // was at 3 may now be at 5. If it is gone, or nothing was selected before, index 0 is taken.
    const QString remembered = WhichIgnMapIsSelected();
    const EPROM& image = *Module1_IgnitionEPROM;
    IgnMapSel->clear();
    IgnMapSel->addItems(IgnMapCatalogue_ListTexts(image.GetECUType(), image.ReadByte(IGNMAP_CYLTRIM_MARK)));
    if (IgnMapSel->count() > 0) {
        const int found = IgnMapSel->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        IgnMapSel->setCurrentIndex(found >= 0 ? found : 0);
        // Setting the index from code does not emit activated, so the selection is carried out
        // here.
        IgnMapSel_Click();
    }
    // One tick runs at once so the page need not wait a full interval for its first values. It
    // follows the selection because it reads the entry and the editor's throttle condition.
    tmrIgnMapTrace_Timer();
    tmrIgnMapTrace->start();
}

void frmTabIgnMap::CloseTab() {
    // Stopping the timer first means no tick can begin on a closed trace.
    tmrIgnMapTrace->stop();
    trace_.Close();
}

QString frmTabIgnMap::WhichIgnMapIsSelected() const {
    // Gives a null string when nothing is selected; callers compare or look up that text without a
    // special case.
    return IgnMapSel->currentIndex() < 0 ? QString() : IgnMapSel->itemText(IgnMapSel->currentIndex());
}

// ---------------------------------------------------------------- map selection

void frmTabIgnMap::IgnMapSel_Click() {
    const EPROM& image = *Module1_IgnitionEPROM;
    const int16_t ecuType = image.GetECUType();
    // Redrawing stays off until the table is rendered, so the grid does not show a half-configured
    // map. Each path through this method has to reach SetRedraw(true).
    IgnMap->SetRedraw(false);
    // A new editor per selection keeps limits, axis types and the throttle condition of the
    // previous map from carrying over. Pointers to the old editor are invalid from here on.
    fuelmapeditor_ = std::make_unique<TableEditor>();
    fuelmapeditor_->SetEPROM(Module1_IgnitionEPROM);

    // Stands in when the entry is not in the catalogue, so the code below needs no null checks. In
    // that case the captions, the help text and the RPM button keep their previous state.
    static const IgnMapCatalogueRow kNoRow{"", 0, 0, 0, 0, 0, 0, 0, 0, "", "", false};
    const IgnMapCatalogueRow* found = IgnMapCatalogue_Find(WhichIgnMapIsSelected());
    const IgnMapCatalogueRow& row = found ? *found : kNoRow;
    if (found) {
        cmdEditRPM->setVisible(row.editRPM);
        lblIgnMapXAxis->setText(QString::fromLatin1(row.xCaption));
        lblIgnMapYAxis->setText(QString::fromLatin1(row.yCaption));
        lblIgnMapHelp->setText(QString());
    }

    // Stored before the call because ShowMapInUse compares it with the coding plug. If the ECU
    // gives no answer, trace_ is told to repeat its ignition-on moment, which asks the question
    // again.
    mapVariant_ = row.variant;
    if (!ShowMapInUse()) trace_.RepeatIgnitionOnMoment();

    fuelmapeditor_->SetControl(IgnMap);
    // An ECU type without catalogue steps leaves the new editor's own step sizes and the buttons'
    // present tips in place.
    if (const IgnMapSteps* steps = IgnMapCatalogue_Steps(ecuType)) {
        fuelmapeditor_->SetIncdec1StepSize(steps->step1);
        fuelmapeditor_->SetIncdec2StepSize(steps->step2);
        cmdIgnMapInc1->setToolTip(QString::fromLatin1(steps->inc1Tip));
        cmdIgnMapDec1->setToolTip(QString::fromLatin1(steps->dec1Tip));
        cmdIgnMapInc2->setToolTip(QString::fromLatin1(steps->inc2Tip));
        cmdIgnMapDec2->setToolTip(QString::fromLatin1(steps->dec2Tip));
    }
    // The map, its limits, axes and data type must all be set before RenderTable, which fills the
    // grid from them.
    fuelmapeditor_->SetMap(row.mapId);
    fuelmapeditor_->SetCellMinValue(row.min);
    fuelmapeditor_->SetCellMaxValue(row.max);
    fuelmapeditor_->SetCellValueOffset(0);
    fuelmapeditor_->SetCellFactor(IGNMAP_CELL_FACTOR);
    fuelmapeditor_->SetXAxisType(row.xAxis);
    fuelmapeditor_->SetYAxisType(row.yAxis);
    fuelmapeditor_->SetDataType(row.dataType);
    fuelmapeditor_->SetRequiredThrottlePos(row.throttle);
    fuelmapeditor_->RenderTable();
    IgnMap->SetRedraw(true);
    LayoutControls();

    // The chart takes its data from the grid, so it is drawn only after the table has been
    // rendered; its axis titles reuse the captions set above.
    MapChart_SetGrid(IgnMap);
    MapChart_SetChart(IgnMapChart);
    IgnMapChart->SetAxisTitles(lblIgnMapXAxis->text(), lblIgnMapYAxis->text(), WhichIgnMapIsSelected());
    MapChart_Draw();
}

// Works with three results: used, not used and unknown. It returns true for both definite answers,
// so a map that is not in use counts as settled and only a missing answer leads to another try.
bool frmTabIgnMap::ShowMapInUse() {
    // Only a map made for one variant asks the ECU for its coding plug.
    std::optional<bool> used = true;
    if (mapVariant_ != OCTANE_ANY) {
        const EPROM& image = *Module1_IgnitionEPROM;
        const std::optional<int32_t> plug =
            Comms_TryReadRunningECUVariable8(PEM_TARGET_IGNITION, image.GetVariableAddress(VAR_CODING_PLUG));
        // With mapVariant_ 2, a plug value of 2 gives true and a plug value of 1 gives false; a
        // failed read gives no value rather than false, so silence is not taken for a different
        // plug.
        used = plug ? std::optional<bool>(static_cast<int16_t>(*plug) == mapVariant_) : std::nullopt;
    }
    // A tick that stopped at the question keeps what the page shows; the
    // question comes again at a later tick.
    if (!used && Comms_TickStopped()) return false;
    MapTab_ShowMapInUse(*fuelmapeditor_, IgnMapOPIndicator, *lblIgnMapWarning, used);
    return used.has_value();
}

// Index 0 is the table, anything else the chart. The step buttons go with the table because they
// act on grid cells, and the chart is sized at the moment it is shown.
void frmTabIgnMap::radioIgnMapView_Click(int Index) {
    const bool table = Index == 0;
    IgnMap->setVisible(table);
    IgnMapChart->setVisible(!table);
    fraIgnMapButtons->setVisible(table);
    if (!table) Resize();
}

// ---------------------------------------------------------------- keys and buttons

void frmTabIgnMap::IgnMap_KeyPress(int16_t& KeyAscii) {
    // Works on a copy, so the swap does not alter the caller's key. On a retard map 'q' becomes
    // 'a' and then BOGUSKEY_INC1SEL, raising the stored value; on an advance map 'q' stays and
    // gives BOGUSKEY_DEC1SEL.
    int16_t key = KeyAscii;
    if (IsRetardMap(WhichIgnMapIsSelected())) {
        switch (key) {
        case 'Q': case 'q': key = 'a'; break;
        case 'A': case 'a': key = 'q'; break;
        case 'W': case 'w': key = 's'; break;
        case 'S': case 's': key = 'w'; break;
        default: break;
        }
    }
    // The advance and warm-up maps store more advance as a smaller value, so
    // "+" (q) steps the stored value down; the retard maps were swapped above.
    using TE = TableEditor;
    int16_t code = 0;
    switch (key) {
    case 'Q': case 'q': code = TE::BOGUSKEY_DEC1SEL; break;
    case 'A': case 'a': code = TE::BOGUSKEY_INC1SEL; break;
    case 'W': case 'w': code = TE::BOGUSKEY_DEC2SEL; break;
    case 'S': case 's': code = TE::BOGUSKEY_INC2SEL; break;
    // Other keys, including Copy (3) and Paste (22), go to the editor unchanged and skip the cell
    // choice below.
    default: fuelmapeditor_->KeyPress(KeyAscii); return;
    }
    // The codes chosen above are the ones for selected cells; the state of the first cell radio
    // button decides which code the editor finally gets.
    code = MapTab_StepCode(code, radioIgnMapCell[0]->isChecked());
    fuelmapeditor_->KeyPress(code);
}

void frmTabIgnMap::IgnMap_KeyDown(int16_t& KeyCode, int16_t& Shift) { fuelmapeditor_->KeyDown(KeyCode, Shift); }

// Ignores requests that name another grid. The code takes the same path as a typed key.
void frmTabIgnMap::EditKeyPress(const QString& gridName, int16_t keyCode) {
    if (gridName == QLatin1String("IgnMap")) IgnMap_KeyPress(keyCode);
}

namespace {
// Sends a button press through the key handler, so buttons follow the same retard swap and cell
// choice as typed letters. The local variable is needed because the handler takes its key by
// reference.
void PressLetter(frmTabIgnMap& page, char letter) {
    int16_t key = letter;
    page.IgnMap_KeyPress(key);
}
}  // namespace

void frmTabIgnMap::cmdIgnMapInc1_Click() { PressLetter(*this, 'q'); }
void frmTabIgnMap::cmdIgnMapDec1_Click() { PressLetter(*this, 'a'); }
void frmTabIgnMap::cmdIgnMapInc2_Click() { PressLetter(*this, 'w'); }
void frmTabIgnMap::cmdIgnMapDec2_Click() { PressLetter(*this, 's'); }

void frmTabIgnMap::cmdIgnMapResetKnockCount_Click() { mKnockCounter.Reset(); }

// Selecting the map again after the dialog rebuilds the editor, grid and chart from the image, so
// changed axis points appear. This happens whether or not anything was changed.
void frmTabIgnMap::cmdEditRPM_Click() {
    if (ShowRpmEditor) ShowRpmEditor();
    IgnMapSel_Click();
}

// ---------------------------------------------------------------- live trace

bool frmTabIgnMap::SetupMonitorList() {
    // Called by trace_ when the live-variable list has to be sent; the result says whether that
    // succeeded.
    const EPROM& image = *Module1_IgnitionEPROM;
    // The count starts from the first record the new list brings: a separate
    // read of the counter that failed would give 0 and count phantom knocks.
    mKnockCounter.SyncOnNextValue();
    const LiveVariableList list = IgnMapTrace_List(image);
    // Filters the box did not confirm go again with the list at a later tick.
    if (!AuxInputs_SendFiltersUntilConfirmed(image.GetECUType() != ECUTYPE_EZK ? AUX_PRESETS_EZF : 0)) return false;
    return DataLog_Configure(list);
}

void frmTabIgnMap::tmrIgnMapTrace_Timer() {
    // Lives until the handler returns, so every request made during this tick falls within its
    // scope.
    const CommsTick commsTick;
    QByteArray record;
    // Skip leaves the page and the timer interval as they are. Otherwise a record that decodes is
    // shown, while a missing or undecodable one clears the live display.
    const LivePageFrame::Tick tick = trace_.Begin([this] { return SetupMonitorList(); }, record);
    if (tick == LivePageFrame::Tick::Skip) return;
    const EPROM& image = *Module1_IgnitionEPROM;
    const bool ezk = image.GetECUType() == ECUTYPE_EZK;
    const QString entry = WhichIgnMapIsSelected();
    const std::optional<IgnTraceSample> sample =
        tick == LivePageFrame::Tick::Record ? IgnMapTrace_Decode(image, record, entry) : std::nullopt;
    if (!sample) {
        TraceNoData();
        return;
    }
    lblIgnMapAdv->setText(LiveText_Degrees(sample->advance));
    if (ezk) mKnockCounter.Update(sample->knockCounter);
    // The point is shown only if the live throttle state suits the condition that the selection
    // stored in the editor. The full-throttle setting is read only for an EZK, since the && stops
    // first for other types.
    const bool show = IgnMapTrace_ShowsPoint(fuelmapeditor_->GetRequiredThrottlePos(), sample->throttle, entry,
                                             ezk && image.EZK_IsWOTIgnored());
    // The chart position is worked out separately for the selected entry, while the grid uses the
    // axis values of the sample.
    const MapTabPoint point{sample->rpmPosition, sample->load, sample->coolant, sample->airTemp, 0,
                            IgnMapTrace_ChartX(entry, *sample)};
    MapTab_PlacePoint(*fuelmapeditor_, *IgnMap, radioIgnMapView[0]->isChecked(), show, point);
    // The EZF has no knock counter.
    if (!ezk) lblIgnMapKnockCount->setText(QStringLiteral("-"));
    // Reached only after a decoded sample; ticks that skip or have no data keep the last interval.
    tmrIgnMapTrace->setInterval(trace_.NextIntervalMs());
}

// Clears what the last sample showed, so old values are not mistaken for live ones. An EZK has its
// knock count reset; other types show a dash, as they do in a normal tick.
void frmTabIgnMap::TraceNoData() {
    fuelmapeditor_->HideOperatingPoint();
    lblIgnMapAdv->setText(QStringLiteral("-"));
    if (Module1_IgnitionEPROM->GetECUType() == ECUTYPE_EZK) mKnockCounter.Reset();
    else lblIgnMapKnockCount->setText(QStringLiteral("-"));
}
