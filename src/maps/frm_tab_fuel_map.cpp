/*
 * Runs the fuel-map page: a chosen map appears as an editable table or a chart, live samples mark
 * the operating point in it, and the O2 thresholds can be dragged as markers over the grid.
 * Choosing a map builds a new TableEditor from its catalogue row, and keys and buttons alike end
 * in that editor's KeyPress. While the tab is open a timer fetches records through trace_, decodes
 * them and passes the samples to the labels, the markers and auto-tune. The editor, the trace and
 * the O2 markers work on the shared image Module1_FuelEPROM. Enabling of grayed-out controls has
 * to go through trace_.GrayOut(), or it would override the ignition state.
 */
#include "maps/frm_tab_fuel_map.h"

#include "device/aux_inputs.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "device/live_texts.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/running_pem_check.h"
#include "maps/frm_axis_editors.h"
#include "maps/fuel_map_autotune.h"
#include "maps/fuel_map_catalogue.h"
#include "maps/map_chart.h"
#include "maps/map_grid.h"
#include "maps/table_editor.h"
#include "shared/services.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The interval until the first valid sample; from then on trace_ supplies the next one.
constexpr int32_t TRACE_INTERVAL_MS = 100;
// The design height of a boundary marker, in twips.
constexpr int32_t MARKER_HEIGHT = 60;

// Indexes into the image's address lookups, used when ShowMapInUse asks the ECU for its cat mode.
constexpr int16_t ENTRY_CAT_MODE = 9;
constexpr int16_t VAR_MODE = 7;

}  // namespace

// ---------------------------------------------------------------- boundary markers

O2BoundaryMarker::O2BoundaryMarker(int index, QWidget* parent) : QWidget(parent), index_(index), colour_(Qt::black) {
    setObjectName(QStringLiteral("RowBoundaryMarker_%1").arg(index));
    setCursor(Qt::SizeVerCursor);
    // Stays hidden until PlaceO2Boundaries has given it a position.
    hide();
}

// The colour shows the drag state: MouseDown turns the marker white, the release or SnapO2Marker
// black again.
void O2BoundaryMarker::SetColour(const QColor& colour) {
    colour_ = colour;
    update();
}

QColor O2BoundaryMarker::Colour() const { return colour_; }

void O2BoundaryMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colour_);
    // A held (white) marker keeps a dark outline, to stand out on white cells.
    if (colour_ != Qt::black) {
        p.setPen(Qt::black);
        // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so
        // both are pulled in by one to stay visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

O2InactiveShade::O2InactiveShade(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through the shade to what lies beneath it, so it never gets in the way of
    // a marker.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void O2InactiveShade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An alpha of 90 out of 255, about 35 %, leaves the cell texts readable.
    p.fillRect(rect(), QColor(255, 0, 0, 90));
}

namespace {
// Left gives 1, right 2, anything else 0; with both held, left wins. The drag handlers accept only
// 1.
int ButtonOf(Qt::MouseButtons b) { return (b & Qt::LeftButton) ? 1 : ((b & Qt::RightButton) ? 2 : 0); }
}  // namespace

void O2BoundaryMarker::mousePressEvent(QMouseEvent* e) {
    // The position is relative to the marker itself, not to the grid; MouseMove has to add the
    // marker's top to it.
    if (onDown) onDown(index_, ButtonOf(e->button()), static_cast<float>(e->position().y()));
}

void O2BoundaryMarker::mouseMoveEvent(QMouseEvent* e) {
    // Takes the set of held buttons, because a move event names no single button and button()
    // would give 0 here.
    if (onMove) onMove(index_, ButtonOf(e->buttons()), static_cast<float>(e->position().y()));
}

void O2BoundaryMarker::mouseReleaseEvent(QMouseEvent* e) {
    if (onUp) onUp(index_, ButtonOf(e->button()), static_cast<float>(e->position().y()));
}

// ---------------------------------------------------------------- construction

frmTabFuelMap::frmTabFuelMap() : fuelmapeditor_(std::make_unique<TableEditor>()) {
    setObjectName("frmTabFuelMap");
    BuildControls();
    // Registers this page as the one auto-tune works on; the destructor withdraws it.
    FuelMap_SetAutotuneSite(this);
    // With the ignition off the ECU could not say which maps it uses.
    trace_.IgnitionOnMoment = [this] { return AskMapInUseAgain(); };
}

frmTabFuelMap::~frmTabFuelMap() {
    // Withdraws only its own registration, so that a page registered since then stays in place.
    if (FuelMap_AutotuneSite() == this) FuelMap_SetAutotuneSite(nullptr);
    // The editor holds the grid and the markers; let it go first. The grid
    // going away moves the O2 layer, which must not call back into a page
    // that is no longer whole.
    fuelmapeditor_.reset();
    O2Layer->disconnect(this);
}

// Creates and connects every control once. The grid has to exist before the indicators and the O2
// layer that are built on it, and the layer before its markers.
void frmTabFuelMap::BuildControls() {
    picTab = new QWidget(this);
    picTab->setObjectName("picTab");
    picTab->setProperty("Tag", QStringLiteral("FuelMap"));
    // Lets eventFilter see when picTab is resized.
    picTab->installEventFilter(this);

    fraMapSel = MapTab_MapChoice(picTab, "fraMapSel", "MapSel", MapSel);
    // activated reports choices made by the user, not setCurrentIndex, so code that changes the
    // selection calls MapSel_Click itself.
    connect(MapSel, &QComboBox::activated, this, [this] { MapSel_Click(); });

    fraView = MapTab_ViewChoice(picTab, "lblViewAs", "radioFuelMapView", radioFuelMapView);
    for (int i = 0; i < 2; ++i) {
        // clicked likewise stays silent on setChecked, which is why MapSel_Click calls the handler
        // after checking a button.
        connect(radioFuelMapView[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this, i] { radioFuelMapView_Click(i); });
    }

    fraInjPW = new QGroupBox(QStringLiteral("Inj. pulse width"), picTab);
    fraInjPW->setObjectName("fraInjPW");
    lblMonitorInjPW = MapTab_ValueLabel("lblMonitorInjPW", fraInjPW);
    lblMonitorInjInterval = new QLabel(QStringLiteral("-"), fraInjPW);
    lblMonitorInjInterval->setObjectName("lblMonitorInjInterval");
    lblMonitorInjInterval->setAlignment(Qt::AlignCenter);
    auto* injLayout = new QVBoxLayout(fraInjPW);
    injLayout->addWidget(lblMonitorInjPW);
    injLayout->addWidget(lblMonitorInjInterval);

    fraAFR = new QGroupBox(QStringLiteral("A/F ratio / Equivalence ratio"), picTab);
    fraAFR->setObjectName("fraAFR");
    lblMapAFR = MapTab_ValueLabel("lblMapAFR", fraAFR);
    lblMapEqR = MapTab_ValueLabel("lblMapEqR", fraAFR);
    auto* slash = MapTab_ValueLabel("lblSlash", fraAFR);
    slash->setText(QStringLiteral("/"));
    auto* afrLayout = new QHBoxLayout(fraAFR);
    afrLayout->addWidget(lblMapAFR, 1);
    afrLayout->addWidget(slash);
    afrLayout->addWidget(lblMapEqR, 1);

    fraO2 = new QGroupBox(QStringLiteral("O2 sensor adj."), picTab);
    fraO2->setObjectName("fraO2");
    lblMapO2 = MapTab_ValueLabel("lblMapO2", fraO2);
    (new QVBoxLayout(fraO2))->addWidget(lblMapO2);
    // Room for the widest texts, so that no value is cut while it changes.
    lblMonitorInjPW->setMinimumWidth(lblMonitorInjPW->fontMetrics().horizontalAdvance(QStringLiteral("00.00 ms")) + 8);
    lblMonitorInjInterval->setMinimumWidth(
        lblMonitorInjInterval->fontMetrics().horizontalAdvance(QStringLiteral("Enhanced duty cycle")) + 8);
    lblMapAFR->setMinimumWidth(lblMapAFR->fontMetrics().horizontalAdvance(QStringLiteral("00.00")) + 8);
    lblMapEqR->setMinimumWidth(lblMapEqR->fontMetrics().horizontalAdvance(QStringLiteral("0.00")) + 8);
    lblMapO2->setMinimumWidth(lblMapO2->fontMetrics().horizontalAdvance(QStringLiteral("+00.0 %")) + 8);

    lblFuelMapXAxis = new QLabel(QStringLiteral("RPM"), picTab);
    lblFuelMapXAxis->setObjectName("lblFuelMapXAxis");
    lblFuelMapXAxis->setAlignment(Qt::AlignCenter);
    lblFuelMapYAxis = new QLabel(QStringLiteral("MAF"), picTab);
    lblFuelMapYAxis->setObjectName("lblFuelMapYAxis");

    FuelMap = new MapGrid(picTab);
    FuelMap->setObjectName("FuelMap");
    FuelMap->onKeyPress = [this](int16_t& key) { FuelMap_KeyPress(key); };
    FuelMap->onKeyDown = [this](int16_t& code, int16_t& shift) { FuelMap_KeyDown(code, shift); };
    // Copy and paste follow the focus of the grid: on while it has it, off once it is lost.
    connect(FuelMap, &MapGrid::GotFocus, this, [] { GUI_EnableCopyPaste(); });
    connect(FuelMap, &MapGrid::LostFocus, this, [] { GUI_DisableCopyPaste(); });
    for (int i = 0; i < 2; ++i) {
        auto* indicator = new MapOPIndicator(FuelMap, i);
        indicator->setObjectName(QStringLiteral("MapOPIndicator_%1").arg(i));
        MapOPIndicator_[static_cast<size_t>(i)] = indicator;
    }
    O2Layer = new MapGridOverlay(FuelMap);
    O2Layer->setObjectName("O2Layer");
    // The markers are placed again when the layer moves, but not during a drag: that would throw
    // the held marker back to the image's threshold.
    connect(O2Layer, &MapGridOverlay::Moved, this, [this] {
        if (o2Shown_ && draggedMarker_ < 0) PlaceO2Boundaries();
    });
    // Marker and shade k belong together. Indexes below O2_COLUMNS stand for the low thresholds,
    // the rest for the high ones.
    for (int k = 0; k < O2_MARKERS; ++k) {
        auto* rect = new O2InactiveShade(O2Layer);
        rect->setObjectName(QStringLiteral("RowBoundaryRectangle_%1").arg(k));
        RowBoundaryRectangle[static_cast<size_t>(k)] = rect;
        auto* marker = new O2BoundaryMarker(k, O2Layer);
        marker->onDown = [this](int i, int b, float y) { RowBoundaryMarker_MouseDown(i, b, y); };
        marker->onMove = [this](int i, int b, float y) { RowBoundaryMarker_MouseMove(i, b, y); };
        marker->onUp = [this](int i, int b, float y) { RowBoundaryMarker_MouseUp(i, b, y); };
        RowBoundaryMarker[static_cast<size_t>(k)] = marker;
    }

    FuelMapChart = new MapChartView(picTab);
    FuelMapChart->setObjectName("FuelMapChart");
    FuelMapChart->hide();

    fraFuelMapButtons = new QGroupBox(QStringLiteral("Modify"), picTab);
    fraFuelMapButtons->setObjectName("fraFuelMapButtons");
    cmdMapInc1 = MapTab_Button("cmdMapInc1", "+", "Increase value(s) by 1", fraFuelMapButtons);
    cmdMapDec1 = MapTab_Button("cmdMapDec1", "-", "Decrease value(s) by 1", fraFuelMapButtons);
    cmdMapInc2 = MapTab_Button("cmdMapInc2", "++", "Increase value(s) by 10", fraFuelMapButtons);
    cmdMapDec2 = MapTab_Button("cmdMapDec2", "- -", "Decrease value(s) by 10", fraFuelMapButtons);
    cmdMapIncPercent = MapTab_Button("cmdMapIncPercent", "+ %", "Increase value(s) by a given percentage", fraFuelMapButtons);
    cmdMapDecPercent = MapTab_Button("cmdMapDecPercent", "- %", "Decrease value(s) by a given percentage", fraFuelMapButtons);
    connect(cmdMapInc1, &QPushButton::clicked, this, [this] { cmdMapInc1_Click(); });
    connect(cmdMapDec1, &QPushButton::clicked, this, [this] { cmdMapDec1_Click(); });
    connect(cmdMapInc2, &QPushButton::clicked, this, [this] { cmdMapInc2_Click(); });
    connect(cmdMapDec2, &QPushButton::clicked, this, [this] { cmdMapDec2_Click(); });
    connect(cmdMapIncPercent, &QPushButton::clicked, this, [this] { cmdMapIncPercent_Click(); });
    connect(cmdMapDecPercent, &QPushButton::clicked, this, [this] { cmdMapDecPercent_Click(); });
    auto* modify = new QGridLayout(fraFuelMapButtons);
    modify->addWidget(cmdMapInc1, 0, 0);
    modify->addWidget(cmdMapInc2, 0, 1);
    modify->addWidget(cmdMapIncPercent, 0, 2);
    modify->addWidget(cmdMapDec1, 1, 0);
    modify->addWidget(cmdMapDec2, 1, 1);
    modify->addWidget(cmdMapDecPercent, 1, 2);
    MapTab_CellChoice(*modify, 2, 3, "radioFuelMapCell", radioFuelMapCell);

    cmdAutotune = MapTab_Button("cmdAutotune", "&Auto-tune...",
                         "Open the auto-tune tool to automatically tune the selected map to achieve the desired A/F ratio",
                         picTab);
    connect(cmdAutotune, &QPushButton::clicked, this, [this] { cmdAutotune_Click(); });
    // Without a registered Autotune_Open there is nothing for the button to open. The hook is
    // looked at again on each change of view.
    cmdAutotune->setVisible(static_cast<bool>(FuelMap_AutotuneHooks().Autotune_Open));
    cmdEditRPM = MapTab_Button("cmdEditRPM", "Edit RPM a&xis points", nullptr, picTab);
    cmdEditMAF = MapTab_Button("cmdEditMAF", "Edit MAF axis &points", nullptr, picTab);
    connect(cmdEditRPM, &QPushButton::clicked, this, [this] { cmdEditRPM_Click(); });
    connect(cmdEditMAF, &QPushButton::clicked, this, [this] { cmdEditMAF_Click(); });

    lblFuelMapHelp = new QLabel(QStringLiteral("Fuel map help text"), picTab);
    lblFuelMapHelp->setObjectName("lblFuelMapHelp");
    lblFuelMapHelp->setWordWrap(true);
    lblFuelMapHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblFuelMapWarning = new QLabel(QStringLiteral("Fuel map warning"), picTab);
    lblFuelMapWarning->setObjectName("lblFuelMapWarning");
    lblFuelMapWarning->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0); font-weight: bold;"));
    lblFuelMapNote = new QLabel(picTab);
    lblFuelMapNote->setObjectName("lblFuelMapNote");
    lblFuelMapNote->setWordWrap(true);
    lblFuelMapNote->setStyleSheet(QStringLiteral("color: rgb(150, 70, 0); font-weight: bold;"));
    lblFuelMapNote->hide();

    tmrFuelMapTrace = new QTimer(this);
    tmrFuelMapTrace->setObjectName("tmrFuelMapTrace");
    tmrFuelMapTrace->setInterval(TRACE_INTERVAL_MS);
    // The timer is only prepared here; OpenTab starts it and CloseTab stops it.
    connect(tmrFuelMapTrace, &QTimer::timeout, this, [this] { tmrFuelMapTrace_Timer(); });

    // Both are replaceable members. No image is passed, so the dialogs take Module1_FuelEPROM, and
    // their result is dropped because the map is selected again in any case.
    ShowRpmEditor = [] { frmRpmEditor_ShowModal(); };
    ShowMafEditor = [] { frmMafPointsEditor_ShowModal(); };
    // Comes last, because a resize leads to LayoutControls, which uses the controls made above.
    picTab->resize(1080, 640);
}

// ---------------------------------------------------------------- layout

bool frmTabFuelMap::eventFilter(QObject* watched, QEvent* event) {
    // The event is looked at but not consumed; it goes on to the base class and to picTab as
    // usual.
    if (watched == picTab && event->type() == QEvent::Resize) LayoutControls();
    return QWidget::eventFilter(watched, event);
}

// Besides a resize, a map selection calls this too, since it shows or hides buttons and changes
// the texts below the grid.
void frmTabFuelMap::LayoutControls() {
    MapTabParts parts;
    parts.topRow = {fraMapSel, fraView, fraInjPW, fraAFR, fraO2};
    parts.yCaption = lblFuelMapYAxis;
    parts.xCaption = lblFuelMapXAxis;
    parts.grid = FuelMap;
    parts.chart = FuelMapChart;
    parts.besideGrid = {fraFuelMapButtons, cmdAutotune};
    parts.bottomButtons = {cmdEditRPM, cmdEditMAF};
    parts.bottomTexts = {lblFuelMapHelp, lblFuelMapWarning, lblFuelMapNote};
    MapTab_Layout(*picTab, parts);
}

void frmTabFuelMap::Resize() { MapTab_SizeChart(*picTab, *FuelMapChart); }

// ---------------------------------------------------------------- opening and closing

void frmTabFuelMap::OpenTab() {
    // These are handed to trace_ to govern; the map list and the view choice are left out, so maps
    // can still be changed and looked at.
    trace_.SetControls({FuelMap, cmdMapInc1, cmdMapDec1, cmdMapInc2, cmdMapDec2, cmdMapIncPercent, cmdMapDecPercent,
                        cmdEditRPM, cmdEditMAF, cmdAutotune});
    trace_.Open();

    // Read before clear(), which drops the selection.
    const QString remembered = WhichFuelMapIsSelected();
    const EPROM& image = *Module1_FuelEPROM;
    MapSel->clear();
    // The list depends on the ECU type, the creator and the MAF type of the image, so it is
    // rebuilt at every opening.
    MapSel->addItems(FuelMapCatalogue_ListTexts(image.GetECUType(), image.GetCreator(), image.LH23EZK_GetMAFType()));
    if (MapSel->count() > 0) {
        const int found = MapSel->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // findText gives -1 when the new list lacks the remembered map; the first entry is taken
        // then.
        MapSel->setCurrentIndex(found >= 0 ? found : 0);
        MapSel_Click();
    }
    // The tick fills these labels only for samples marked lh23, so the box is hidden for an LH 2.2
    // image.
    fraInjPW->setVisible(image.GetECUType() != ECUTYPE_LH22);
    // One tick runs at once, so the page need not wait a full interval for its first values.
    tmrFuelMapTrace_Timer();
    tmrFuelMapTrace->start();
}

void frmTabFuelMap::CloseTab() {
    // The timer stops first, so that no tick reaches trace_ after it is closed.
    tmrFuelMapTrace->stop();
    trace_.Close();
}

// Empty when nothing is selected, as before the first OpenTab. The text itself is the key for the
// catalogue lookup.
QString frmTabFuelMap::WhichFuelMapIsSelected() const {
    return MapSel->currentIndex() < 0 ? QString() : MapSel->itemText(MapSel->currentIndex());
}

void frmTabFuelMap::SetMapSelEnabled(bool enabled) {
    // The list changes at once, while the two buttons only take their new state beneath the
    // gray-out.
    MapSel->setEnabled(enabled);
    // An axis editor selects the map anew, which would wipe the cell states
    // auto-tune keeps on the grid, and change the axes under a run.
    trace_.GrayOut().ChangeBeneath([&] {
        cmdEditRPM->setEnabled(enabled);
        cmdEditMAF->setEnabled(enabled);
    });
}

void frmTabFuelMap::BindOperatingPointControls() {
    // Gives the current editor the markers without asking the ECU. The binding lasts no longer
    // than that editor, which the next map selection replaces.
    fuelmapeditor_->SetOperatingPointControls(MapOPIndicator_[0], MapOPIndicator_[1]);
}

// ---------------------------------------------------------------- map selection

void frmTabFuelMap::MapSel_Click() {
    // Held until the table is complete, so that the grid is not painted with half of the old map
    // and half of the new.
    FuelMap->SetRedraw(false);
    // Auto-tune's marks belong to the map they were made on.
    for (int32_t r = FuelMap->FixedRows(); r < FuelMap->Rows(); ++r) {
        for (int32_t c = FuelMap->FixedCols(); c < FuelMap->Cols(); ++c) FuelMap->SetCellBackColor(r, c, GRID_DEFAULT_BACKCOLOR);
    }
    // A new editor for each selection carries over no limits, steps or axis types from the map
    // before.
    fuelmapeditor_ = std::make_unique<TableEditor>();
    fuelmapeditor_->SetEPROM(Module1_FuelEPROM);
    const EPROM& image = *Module1_FuelEPROM;
    const QString loadCaption = FuelMapCatalogue_LoadCaption(image.LH23EZK_GetMAFType());

    const QString entry = WhichFuelMapIsSelected();
    // Stands in for an entry the catalogue does not know, so the setters below need no null test.
    // Captions, help and tool tips then stay as they were.
    static const FuelMapCatalogueRow kNoRow{"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, "", "", "", nullptr};
    const FuelMapCatalogueRow* found = FuelMapCatalogue_Find(entry);
    const FuelMapCatalogueRow& row = found ? *found : kNoRow;
    if (found) {
        lblFuelMapXAxis->setText(QString::fromLatin1(row.xCaption));
        // A row without a y caption of its own takes the one that fits the image's MAF type.
        lblFuelMapYAxis->setText(row.yCaption ? QString::fromLatin1(row.yCaption) : loadCaption);
        lblFuelMapHelp->setText(FuelMapCatalogue_HelpText(row));
        cmdMapInc1->setToolTip(QStringLiteral("Increase value(s) by 1"));
        cmdMapDec1->setToolTip(QStringLiteral("Decrease value(s) by 1"));
        cmdMapInc2->setToolTip(QStringLiteral("Increase value(s) by 10"));
        cmdMapDec2->setToolTip(QStringLiteral("Decrease value(s) by 10"));
        cmdEditRPM->setVisible(row.editButtons);
        cmdEditMAF->setVisible(row.editButtons);
    }

    // Stored before the call below, which reads it, and kept for AskMapInUseAgain at a later tick.
    mapUse_ = row.use;
    // False means the question is still open; trace_ then brings the ignition-on moment round
    // again, which repeats it.
    if (!ShowMapInUse()) trace_.RepeatIgnitionOnMoment();

    fuelmapeditor_->SetControl(FuelMap);
    fuelmapeditor_->SetIncdec1StepSize(row.step1);
    fuelmapeditor_->SetIncdec2StepSize(row.step2);
    fuelmapeditor_->SetMap(row.mapId);
    fuelmapeditor_->SetCellMinValue(row.min);
    fuelmapeditor_->SetCellMaxValue(row.max);
    fuelmapeditor_->SetCellValueOffset(row.offset);
    fuelmapeditor_->SetCellFactor(row.factor);
    fuelmapeditor_->SetXAxisType(row.xAxis);
    fuelmapeditor_->SetYAxisType(row.yAxis);
    fuelmapeditor_->SetRequiredThrottlePos(row.throttle);
    fuelmapeditor_->SetDataType(0);
    // Follows the setters, so that the cells are rendered with this map's limits, offset, factor
    // and axes.
    fuelmapeditor_->RenderTable();
    // A map whose header counts the image cannot hold is shown, not edited.
    const QString note = fuelmapeditor_->ReadOnlyNote();
    lblFuelMapNote->setText(note);
    lblFuelMapNote->setVisible(!note.isEmpty());

    const bool o2 = entry == QLatin1String(FUELMAP_O2_THRESHOLD);
    // The O2 entry locks the grid and the steps, as its values change by dragging. A read-only
    // note locks steps and percentages but leaves the grid usable, and a factor of 0 locks the
    // percentages alone.
    ApplyEntryEnables(!o2, !o2 && note.isEmpty(), note.isEmpty() && row.factor != 0.0F);
    if (o2) {
        // The O2 boundaries lie over the grid, so this entry is forced into the table view and the
        // chart choice is taken away.
        radioFuelMapView[0]->setChecked(true);
        radioFuelMapView_Click(0);
        radioFuelMapView[1]->hide();
    } else {
        radioFuelMapView[1]->show();
    }
    FuelMap->SetRedraw(true);
    LayoutControls();
    // Comes after rendering and layout, because the markers are placed from the grid's actual row
    // and column sizes.
    if (o2) ShowO2Boundaries();
    else HideO2Boundaries();
    // The chart is given the grid only now that the table is filled; its titles come from the axis
    // labels set above.
    MapChart_SetGrid(FuelMap);
    MapChart_SetChart(FuelMapChart);
    FuelMapChart->SetAxisTitles(lblFuelMapXAxis->text(), lblFuelMapYAxis->text(), entry);
    MapChart_Draw();
}

// Returns true once the answer is known. False asks the caller to try again later, whether the ECU
// gave no answer or the tick was stopped.
bool frmTabFuelMap::ShowMapInUse() {
    // Only the cat and non-cat maps need to ask the ECU's mode.
    std::optional<bool> used = FuelMapCatalogue_IsUsed(mapUse_, false);
    if (mapUse_ == FUELMAPUSE_CAT || mapUse_ == FUELMAPUSE_NONCAT) {
        const EPROM& image = *Module1_FuelEPROM;
        const std::optional<bool> cat = Comms_TryIsCatModeActive(
            image.ReadByte(image.GetEPROMAddress(ENTRY_CAT_MODE)), image.GetVariableAddress(VAR_MODE));
        // No answer from the ECU makes this empty, which is a third state beside used and not
        // used.
        used = cat ? std::optional<bool>(FuelMapCatalogue_IsUsed(mapUse_, *cat)) : std::nullopt;
    }
    // A tick that stopped at the question keeps what the page shows; the
    // question comes again at a later tick.
    if (!used && Comms_TickStopped()) return false;
    // An unanswered question in a tick that was not stopped still gets here, so the page shows the
    // state as unknown while the false result keeps the question open.
    MapTab_ShowMapInUse(*fuelmapeditor_, MapOPIndicator_, *lblFuelMapWarning, used);
    return used.has_value();
}

// Answering true during an auto-tune run counts the question as settled, so it is not repeated
// while the run lasts.
bool frmTabFuelMap::AskMapInUseAgain() {
    // A live auto-tune run holds the ECU in the mode it tunes in, and has
    // given the editor the markers: the answer now would be the run's.
    if (const FuelMapAutotuneHooks& autotune = FuelMap_AutotuneHooks();
        autotune.Autotune_Running && autotune.Autotune_Running())
        return true;
    return ShowMapInUse();
}

void frmTabFuelMap::ApplyEntryEnables(bool grid, bool steps, bool percentages) {
    // While the ignition keeps the controls grayed out, the entry's choice
    // waits beneath the gray-out, so that changing maps never enables editing.
    trace_.GrayOut().ChangeBeneath([&] {
        FuelMap->setEnabled(grid);
        for (QWidget* w : QList<QWidget*>{cmdMapInc1, cmdMapDec1, cmdMapInc2, cmdMapDec2}) w->setEnabled(steps);
        cmdMapIncPercent->setEnabled(percentages);
        cmdMapDecPercent->setEnabled(percentages);
    });
}

void frmTabFuelMap::radioFuelMapView_Click(int Index) {
    // Index 0 is the table, any other value the chart. The radio buttons themselves are not
    // changed here; a caller from code checks them first.
    const bool table = Index == 0;
    FuelMap->setVisible(table);
    FuelMapChart->setVisible(!table);
    fraFuelMapButtons->setVisible(table);
    cmdAutotune->setVisible(table && static_cast<bool>(FuelMap_AutotuneHooks().Autotune_Open));
    // The chart is sized when it comes into view, since this is the page's own call to Resize.
    if (!table) Resize();
}

// ---------------------------------------------------------------- keys and buttons

void frmTabFuelMap::FuelMap_KeyPress(int16_t& KeyAscii) {
    using TE = TableEditor;
    // The letters lie in pairs on the keyboard: Q and A step up and down by the first step, W and
    // S by the second, E and D by a percentage.
    int16_t code = 0;
    switch (KeyAscii) {
    case 'Q': case 'q': code = TE::BOGUSKEY_INC1SEL; break;
    case 'A': case 'a': code = TE::BOGUSKEY_DEC1SEL; break;
    case 'W': case 'w': code = TE::BOGUSKEY_INC2SEL; break;
    case 'S': case 's': code = TE::BOGUSKEY_DEC2SEL; break;
    case 'E': case 'e': code = TE::BOGUSKEY_INCPSEL; break;
    case 'D': case 'd': code = TE::BOGUSKEY_DECPSEL; break;
    // Any other key goes to the editor in the caller's own variable, so the editor can change it.
    // For the step letters KeyAscii stays untouched.
    default: fuelmapeditor_->KeyPress(KeyAscii); return;
    }
    // The choice of cells beside the buttons settles the final code, for letters and buttons
    // alike.
    code = MapTab_StepCode(code, radioFuelMapCell[0]->isChecked());
    fuelmapeditor_->KeyPress(code);
}

void frmTabFuelMap::FuelMap_KeyDown(int16_t& KeyCode, int16_t& Shift) { fuelmapeditor_->KeyDown(KeyCode, Shift); }

void frmTabFuelMap::EditKeyPress(const QString& gridName, int16_t keyCode) {
    // Names of other grids are ignored. keyCode is a copy here, so a change made by the editor
    // does not get back to the caller.
    if (gridName == QLatin1String("FuelMap")) FuelMap_KeyPress(keyCode);
}

namespace {
void PressLetter(frmTabFuelMap& page, char letter) {
    // FuelMap_KeyPress takes a reference, so the letter needs a variable.
    int16_t key = letter;
    page.FuelMap_KeyPress(key);
}
}  // namespace

// The buttons act as typed letters: "+" sends 'q', which becomes BOGUSKEY_INC1SEL, passes
// MapTab_StepCode and reaches the editor. A changed letter in FuelMap_KeyPress must be changed
// here as well.
void frmTabFuelMap::cmdMapInc1_Click() { PressLetter(*this, 'q'); }
void frmTabFuelMap::cmdMapDec1_Click() { PressLetter(*this, 'a'); }
void frmTabFuelMap::cmdMapInc2_Click() { PressLetter(*this, 'w'); }
void frmTabFuelMap::cmdMapDec2_Click() { PressLetter(*this, 's'); }
void frmTabFuelMap::cmdMapIncPercent_Click() { PressLetter(*this, 'e'); }
void frmTabFuelMap::cmdMapDecPercent_Click() { PressLetter(*this, 'd'); }

void frmTabFuelMap::cmdAutotune_Click() {
    if (const FuelMapAutotuneHooks& autotune = FuelMap_AutotuneHooks(); autotune.Autotune_Open) autotune.Autotune_Open();
}

void frmTabFuelMap::cmdEditRPM_Click() {
    if (ShowRpmEditor) ShowRpmEditor();
    // Runs after Cancel too: the map is rendered again from the image, which also clears
    // auto-tune's cell colours.
    MapSel_Click();
}

void frmTabFuelMap::cmdEditMAF_Click() {
    if (ShowMafEditor) ShowMafEditor();
    MapSel_Click();
}

// ---------------------------------------------------------------- live trace

bool frmTabFuelMap::InitMonitoring() {
    // Three steps that must all succeed: build the variable list, get the filters confirmed,
    // configure the log. A false result at any of them leaves the monitoring unconfigured for this
    // tick.
    const EPROM& image = *Module1_FuelEPROM;
    const LiveVariableList list = FuelMapTrace_List(image);
    // Filters the box did not confirm go again with the list at a later tick.
    if (!AuxInputs_SendFiltersUntilConfirmed(image.GetECUType() == ECUTYPE_LH22 ? AUX_PRESETS_LH22 : 0)) return false;
    // An empty list counts as a failure, and DataLog_Configure is not called with it.
    return !list.addresses.isEmpty() && DataLog_Configure(list);
}

void frmTabFuelMap::tmrFuelMapTrace_Timer() {
    // Lives until the handler returns and so spans all communication of this tick, including a
    // repeated question about the map in use.
    const CommsTick commsTick;
    QByteArray record;
    // Begin calls InitMonitoring when it is due and fills record. Skip leaves the page as it is;
    // Record brings data to decode; any other outcome is handled as an invalid sample.
    const LivePageFrame::Tick tick = trace_.Begin([this] { return InitMonitoring(); }, record);
    if (tick == LivePageFrame::Tick::Skip) return;
    const EPROM& image = *Module1_FuelEPROM;
    const std::optional<FuelTraceSample> sample =
        tick == LivePageFrame::Tick::Record ? FuelMapTrace_Decode(image, record) : std::nullopt;
    // Reached without a record and also when the record cannot be decoded.
    if (!sample) {
        TraceInvalidSample();
        return;
    }
    if (sample->lh23) {
        lblMonitorInjInterval->setText(LiveText_DutyCycleMode(sample->enhancedDutyCycle));
        lblMonitorInjPW->setText(LiveText_PulseWidth(sample->pulseWidthRaw));
    }
    ShowTracePoint(*sample);
    lblMapEqR->setText(LiveText_EquivalenceRatio(sample->afrRaw));
    lblMapAFR->setText(LiveText_AFR(sample->afrRaw));
    // Without lh23 there is no trim to show, so the label gets a dash, while the ratios above are
    // shown for either kind.
    lblMapO2->setText(sample->lh23 ? LiveText_O2Trim(sample->o2Raw, image.GetCreator()) : QStringLiteral("-"));
    // Every valid sample; auto-tune itself ignores a ratio the sensor cannot give.
    if (const FuelMapAutotuneHooks& autotune = FuelMap_AutotuneHooks(); autotune.Autotune_Update) {
        autotune.Autotune_Update(static_cast<uint8_t>(sample->rpmCode), sample->load,
                                 Misc_AFRFromWideband(sample->afrRaw), sample->throttle, sample->unstable);
    }
    // Skipped and invalid ticks return earlier and so keep the interval that was set last.
    tmrFuelMapTrace->setInterval(trace_.NextIntervalMs());
}

void frmTabFuelMap::ShowTracePoint(const FuelTraceSample& s) {
    // A map may apply to one throttle position only. The row's requirement, given to the editor in
    // MapSel_Click, is compared with the sample's throttle.
    const bool show = MapTrace_ShowsPoint(fuelmapeditor_->GetRequiredThrottlePos(), s.throttle);
    const MapTabPoint point{s.rpmCode, s.load, s.coolant, s.airTemp, s.baro, FuelMapTrace_ChartX(WhichFuelMapIsSelected(), s)};
    // The first view button tells whether the point belongs in the table or in the chart.
    MapTab_PlacePoint(*fuelmapeditor_, *FuelMap, radioFuelMapView[0]->isChecked(), show, point);
}

void frmTabFuelMap::TraceInvalidSample() {
    // Marker and values go together, so that no old reading is left standing as if it were live.
    fuelmapeditor_->HideOperatingPoint();
    for (QLabel* l : {lblMapAFR, lblMapEqR, lblMapO2, lblMonitorInjPW, lblMonitorInjInterval}) l->setText(QStringLiteral("-"));
}

// ---------------------------------------------------------------- O2-loop boundaries

O2GridGeometry frmTabFuelMap::O2Geometry() const {
    // Measured anew for each use, so scrolling and resizing are taken into account.
    O2GridGeometry g;
    // In the layer's coordinates: the grid's corner as it lies scrolled.
    const QPointF corner = O2Layer->FromViewport(
        QPointF(FuelMap->columnViewportPosition(0), FuelMap->rowViewportPosition(0)));
    g.left = static_cast<float>(corner.x());
    g.top = static_cast<float>(corner.y());
    g.headerRowHeight = FuelMap->rowHeight(0);
    // Row 1 and column 1 stand for all data cells, which relies on the data rows being equally
    // high and the columns equally wide.
    g.rowHeight = FuelMap->rowHeight(1);
    g.headerColWidth = FuelMap->columnWidth(0);
    g.colWidth = FuelMap->columnWidth(1);
    g.px = 1;
    return g;
}

int32_t frmTabFuelMap::O2Threshold(int32_t marker) const {
    // The mask gives the column only while O2_COLUMNS is a power of two. With 8 columns, for
    // example, marker 10 would be 10 & 7 = 2: the high threshold of column 2.
    const int32_t column = marker & (O2_COLUMNS - 1);
    return marker < O2_COLUMNS ? Module1_FuelEPROM->LH23_GetO2ActivationThresholdLow(column)
                               : Module1_FuelEPROM->LH23_GetO2ActivationThresholdHigh(column);
}

void frmTabFuelMap::PlaceO2Marker(int32_t marker, int32_t boundary) {
    // At 96 dpi 60 twips are 4 pixels; the lower limit of 3 keeps the marker wide enough to grab
    // at coarser resolutions.
    const auto height = static_cast<float>(std::max(3, MapTab_TwipsToPixelsY(*picTab, MARKER_HEIGHT)));
    const O2Rect r = O2Boundary_Marker(O2Geometry(), marker, boundary, height);
    RowBoundaryMarker[static_cast<size_t>(marker)]->setGeometry(
        static_cast<int>(std::lround(r.left)), static_cast<int>(std::lround(r.top)), static_cast<int>(std::lround(r.width)),
        static_cast<int>(std::lround(r.height)));
}

void frmTabFuelMap::PaintO2InactiveCells(int32_t marker, int32_t boundary) {
    QWidget* rect = RowBoundaryRectangle[static_cast<size_t>(marker)];
    // Hidden while its geometry changes. A drag moves the marker alone; the shade follows when the
    // drag ends.
    rect->hide();
    const O2Rect r = O2Boundary_InactiveRect(O2Geometry(), marker, boundary);
    rect->setGeometry(static_cast<int>(std::lround(r.left)), static_cast<int>(std::lround(r.top)),
                      static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
    rect->show();
}

void frmTabFuelMap::ShowO2Boundaries() {
    // Set before placing, since the layer's Moved handler places the markers again only while this
    // is true.
    o2Shown_ = true;
    O2Layer->SetWanted(true);
    PlaceO2Boundaries();
}

void frmTabFuelMap::PlaceO2Boundaries() {
    for (int32_t k = 0; k < O2_MARKERS; ++k) {
        // Taken from the image each time, so a call drops any marker position that was not
        // written.
        const int32_t v = O2Threshold(k);
        PlaceO2Marker(k, v);
        PaintO2InactiveCells(k, v);
    }
    for (int32_t k = 0; k < O2_MARKERS; ++k) {
        RowBoundaryRectangle[static_cast<size_t>(k)]->show();
        // Shade first, marker second: each marker ends up above its own shade.
        RowBoundaryRectangle[static_cast<size_t>(k)]->raise();
        O2BoundaryMarker* marker = RowBoundaryMarker[static_cast<size_t>(k)];
        marker->show();
        marker->setEnabled(true);
        marker->raise();
    }
}

void frmTabFuelMap::HideO2Boundaries() {
    o2Shown_ = false;
    // Ends a drag that is still going on; a late move or release no longer matches any marker and
    // is ignored.
    draggedMarker_ = -1;
    for (int32_t k = 0; k < O2_MARKERS; ++k) {
        RowBoundaryMarker[static_cast<size_t>(k)]->hide();
        RowBoundaryMarker[static_cast<size_t>(k)]->setEnabled(false);
        RowBoundaryRectangle[static_cast<size_t>(k)]->hide();
    }
    O2Layer->SetWanted(false);
}

void frmTabFuelMap::RowBoundaryMarker_MouseDown(int Index, int Button, float Y) {
    // Only the left button starts a drag, and only with the ignition settled on. A refused press
    // leaves draggedMarker_ alone, so its moves and release are ignored as well.
    if (Index < 0 || Index >= O2_MARKERS || Button != 1) return;
    if (trace_.IgnitionState() != IGNITION_ON_SETTLED) return;
    RowBoundaryMarker[static_cast<size_t>(Index)]->SetColour(Qt::white);
    // Where on the marker it was gripped, so that it does not jump to the pointer.
    mDragStartY = Y;
    draggedMarker_ = Index;
}

void frmTabFuelMap::RowBoundaryMarker_MouseMove(int Index, int Button, float Y) {
    if (Index != draggedMarker_ || Button != 1) return;
    if (trace_.IgnitionState() != IGNITION_ON_SETTLED) return;
    const O2GridGeometry g = O2Geometry();
    const auto top = static_cast<float>(RowBoundaryMarker[static_cast<size_t>(Index)]->y());
    const int32_t current = O2Boundary_FromMarkerTop(g, top);
    // Y counts from the marker's present top, which changes as the marker is placed. Gripped at 2
    // with the top at 100, a pointer at Y = 22 asks for the boundary at 100 + 22 - 2 = 120.
    const int32_t wanted = O2Boundary_FromMarkerTop(g, top + Y - mDragStartY);
    // The marker jumps from boundary to boundary; movement within the same one does nothing.
    if (wanted == current) return;
    const int32_t column = Index & (O2_COLUMNS - 1);
    const int32_t low = Module1_FuelEPROM->LH23_GetO2ActivationThresholdLow(column);
    const int32_t high = Module1_FuelEPROM->LH23_GetO2ActivationThresholdHigh(column);
    // Checked against the thresholds in the image, which stay unchanged until the release. A
    // refused move leaves the marker at its last allowed boundary.
    if (O2Boundary_MoveAllowed(Index, wanted, low, high)) PlaceO2Marker(Index, wanted);
}

void frmTabFuelMap::RowBoundaryMarker_MouseUp(int Index, int Button, float Y) {
    // Only the release of a press the overlay took.
    if (Index != draggedMarker_ || Button != 1) return;
    if (trace_.IgnitionState() != IGNITION_ON_SETTLED) {
        // Nothing is written with the ignition off: the marker shows the
        // image's threshold again rather than a position that is not stored.
        SnapO2Marker(Index);
        return;
    }
    draggedMarker_ = -1;
    RowBoundaryMarker[static_cast<size_t>(Index)]->SetColour(Qt::black);
    // The result is read from where the marker stands, not from Y, so a pointer beyond the allowed
    // range cannot set a refused value.
    const int32_t v = O2Boundary_FromMarkerTop(O2Geometry(), static_cast<float>(RowBoundaryMarker[static_cast<size_t>(Index)]->y()));
    const int32_t column = Index & (O2_COLUMNS - 1);
    bool reached = true;
    // A marker released at its old boundary causes no write and no check.
    if (v != O2Threshold(Index)) {
        // The ignition may have gone off since the watcher last asked: only
        // the PEM read back tells whether the running ECU took the boundary.
        Misc_SetBusyCursor(true);
        // Created before the threshold is written and confirmed after it; the write has to stay
        // between the two.
        RunningPEMCheck check(*Module1_FuelEPROM);
        if (Index >= O2_COLUMNS) Module1_FuelEPROM->LH23_SetO2ActivationThresholdHigh(column, v);
        else Module1_FuelEPROM->LH23_SetO2ActivationThresholdLow(column, v);
        reached = check.Confirm();
        Misc_SetBusyCursor(false);
    }
    // The marker shows what the image holds.
    const int32_t held = O2Threshold(Index);
    PlaceO2Marker(Index, held);
    PaintO2InactiveCells(Index, held);
    // The message waits until the cursor is normal again and marker and shade agree with the
    // image, as the box holds up everything after it.
    if (!reached)
        Misc_MsgBox(QString::fromLatin1(FUELMAP_MSG_O2_WRITE_FAILED), MsgButtons::OKOnly, QStringLiteral("Error"),
                    MsgIcon::Exclamation);
}

// Ends the drag without writing and puts marker and shade back on the image's threshold.
void frmTabFuelMap::SnapO2Marker(int32_t marker) {
    draggedMarker_ = -1;
    RowBoundaryMarker[static_cast<size_t>(marker)]->SetColour(Qt::black);
    const int32_t v = O2Threshold(marker);
    PlaceO2Marker(marker, v);
    PaintO2InactiveCells(marker, v);
}
