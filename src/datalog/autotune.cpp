#include "datalog/autotune.h"

#include "device/aux_inputs.h"
#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "maps/fuel_map_autotune.h"
#include "maps/table_editor.h"
#include "shared/numbers.h"
#include "shared/services.h"
#include "shared/tab_host.h"

#include <QRegularExpression>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// The design texts of the window's boxes.
constexpr std::array<const char*, AUTOTUNE_REGIONS> kDesignTarget = {"14.7", "14.7", "12.0"};
constexpr char kDesignError[] = "0.1";
constexpr char kStart[] = "&Start auto-tune";
constexpr char kStop[] = "&Stop auto-tune";
constexpr char kRunning[] = "Auto-tune running";

// The parameter whose bits 0-1 choose the cat mode (0 obey the coding plug,
// 1 force non-cat, 2 force cat) and whose bit 2 enables the CO pot; and the
// word that holds the address of the base map the non-cat mode runs on.
constexpr int16_t ENTRY_CAT_MODE = 9;
constexpr int16_t ENTRY_NONCAT_BASE_MAP = 16;
// The LH 2.2 O2-loop switch: two bytes of code.
constexpr int16_t ENTRY_LH22_O2_LOOP = 54;
constexpr int16_t MAP_BASE_CAT = 1;

// The shown value range of the base maps.
constexpr double LH23_CELL_MIN = -128, LH23_CELL_MAX = 127;
constexpr double LH22_CELL_MIN = -512, LH22_CELL_MAX = 511;

// Target and error limits brought in when a run starts.
constexpr float TARGET_MIN = 9.0F, TARGET_MAX = 17.0F;
constexpr float ERROR_DEFAULT = 0.1F, ERROR_MIN = 0.05F, ERROR_MAX = 1.0F;

// The wide-band converter's range: 0 to 65535 for 0 to 5 V.
constexpr int32_t WIDEBAND_RAW_MAX = 65535;
constexpr double WIDEBAND_VOLTS_MAX = 5.0 * WIDEBAND_RAW_MAX / 65536;

// The regions as the window names them.
constexpr std::array<const char*, AUTOTUNE_REGIONS> kRegionNames = {"IDLE", "CRUISE", "WOT"};

bool validRegion(int16_t region) { return region >= 0 && region < AUTOTUNE_REGIONS; }

QString withoutBlanks(const QString& text) {
    QString s;
    s.reserve(text.size());
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n') s += c;
    return s;
}

// A decimal number with "." and an exponent, its blanks left out, read up
// to where the number stops; "D" marks an exponent as "E" does. A number
// beyond the range of a double is infinite, so that it compares as too large.
double parseNumber(const QString& text, bool* found = nullptr) {
    QString s = withoutBlanks(text);
    s.replace(u'd', u'E').replace(u'D', u'E');
    NumReading reading;
    const double v = Num_ReadStored(s, &reading);
    if (found) *found = reading.found;
    return reading.tooLarge ? HUGE_VAL : v;
}

// Whether the text, its blanks left out, begins with a number the value
// reading takes: a decimal one, or &H / &O and a digit.
bool startsWithNumber(const QString& text) {
    static const QRegularExpression hexOrOctal(QStringLiteral("^[+-]?(&[Hh][0-9A-Fa-f]|&[Oo][0-7])"));
    bool found = false;
    parseNumber(text, &found);
    return found || hexOrOctal.match(withoutBlanks(text)).hasMatch();
}

// Whether the map is tuned to fixed IDLE and CRUISE targets: the cat base map.
bool fixedTargets(const QString& map) { return map == QLatin1String(AUTOTUNE_MAP_CAT); }

// Whether the box says the ignition is off (no box: it says nothing, and
// the ignition counts as off).
bool IgnitionOff() { return !Comms_IsIgnitionOn(); }

TableEditor* fuelMapEditor() {
    FuelMapAutotuneSite* site = FuelMap_AutotuneSite();
    return site ? site->Editor() : nullptr;
}

QString selectedMap() {
    FuelMapAutotuneSite* site = FuelMap_AutotuneSite();
    return site ? site->WhichFuelMapIsSelected() : QString();
}

QString settingKey(const char* name, int16_t region) { return QString::fromLatin1(name) + QString::number(region); }

QString getSetting(const QString& key, const QString& defaultValue) {
    return Services().settings->GetSetting(QString::fromLatin1(AUTOTUNE_SECTION), key, defaultValue);
}

void saveSetting(const QString& key, const QString& value) {
    Services().settings->SaveSetting(QString::fromLatin1(AUTOTUNE_SECTION), key, value);
}

void markSelected(int32_t color) {
    if (TableEditor* editor = fuelMapEditor()) editor->SetSelectedCellsColor(color);
}

}  // namespace

// ---------------------------------------------------------------- the module

AutotuneModule::AutotuneModule() { Reset(); }

AutotuneModule& Autotune_Module() {
    static AutotuneModule module;
    return module;
}

const AutotuneRow& AutotuneModule::Row(int16_t region) const {
    static const AutotuneRow none;
    return validRegion(region) ? rows_[static_cast<size_t>(region)] : none;
}

void AutotuneModule::SetTargetText(int16_t region, const QString& text) {
    if (!validRegion(region) || rows_[static_cast<size_t>(region)].target == text) return;
    rows_[static_cast<size_t>(region)].target = text;
    emit changed();
}

void AutotuneModule::SetErrorText(int16_t region, const QString& text) {
    if (!validRegion(region) || rows_[static_cast<size_t>(region)].error == text) return;
    rows_[static_cast<size_t>(region)].error = text;
    emit changed();
}

void AutotuneModule::SetEnabled(int16_t region, bool ticked) {
    if (!validRegion(region) || rows_[static_cast<size_t>(region)].enabled == ticked) return;
    rows_[static_cast<size_t>(region)].enabled = ticked;
    emit changed();
}

void AutotuneModule::SetDesignState() {
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        rows_[static_cast<size_t>(i)] = AutotuneRow{QString::fromLatin1(kDesignTarget[static_cast<size_t>(i)]),
                                                    QString::fromLatin1(kDesignError), true, true, true};
    }
    closeEnabled_ = true;
    status_.clear();
    startStop_ = QString::fromLatin1(kStart);
    emit changed();
}

float AutotuneModule::BandMin(int16_t region) const { return validRegion(region) ? bandMin_[static_cast<size_t>(region)] : 0; }
float AutotuneModule::BandMax(int16_t region) const { return validRegion(region) ? bandMax_[static_cast<size_t>(region)] : 0; }
float AutotuneModule::LeanGain(int16_t region) const { return validRegion(region) ? leanGain_[static_cast<size_t>(region)] : 0; }
float AutotuneModule::RichGain(int16_t region) const { return validRegion(region) ? richGain_[static_cast<size_t>(region)] : 0; }

void AutotuneModule::Reset() {
    running_ = false;
    bandMin_ = bandMax_ = leanGain_ = richGain_ = {};
    settle_ = 0;
    pendingCell_.reset();
    suspended_.reset();
    saved_.clear();
    SetDesignState();
}

void AutotuneModule::setTextBoxesEnabled(bool enabled) {
    for (AutotuneRow& row : rows_) row.targetEnabled = row.errorEnabled = enabled;
    // The cat base map keeps its fixed IDLE and CRUISE targets after a run.
    if (enabled && fixedTargets(selectedMap())) {
        for (const int16_t i : {AUTOTUNE_IDLE, AUTOTUNE_CRUISE}) rows_[static_cast<size_t>(i)].targetEnabled = false;
    }
    closeEnabled_ = enabled;
    emit changed();
}

bool AutotuneModule::writeCell(int16_t row, int16_t col, int32_t value) {
    TableEditor* editor = fuelMapEditor();
    if (editor && editor->SetCellValue(row, col, value)) {
        pendingCell_.reset();
        return true;
    }
    if (editor && Comms_TickStopped()) {
        pendingCell_ = std::pair{row, col};
        return true;
    }
    // Corrections the ECU does not take would pile up on the cell: the run
    // ends here, the O2 loop restored.
    pendingCell_.reset();
    stop();
    Misc_MsgBox(QString::fromLatin1(AUTOTUNE_MSG_CELL_FAILED), MsgButtons::OKOnly, QString(), MsgIcon::Exclamation);
    return false;
}

bool AutotuneModule::writePendingCell() {
    if (!pendingCell_) return true;
    const auto [row, col] = *pendingCell_;
    // The grid shows what the image holds, the correction.
    TableEditor* editor = fuelMapEditor();
    return writeCell(row, col, editor ? editor->GetCellValue(row, col) : 0) && !pendingCell_;
}

void AutotuneModule::stop() {
    const std::shared_ptr<EPROM> image = suspended_;
    // A correction still on its way to the running ECU goes before the O2
    // loop comes back; one the ECU does not take is told after the stop.
    bool cellFailed = false;
    if (pendingCell_) {
        const auto [row, col] = *std::exchange(pendingCell_, std::nullopt);
        TableEditor* editor = fuelMapEditor();
        cellFailed = !editor || !editor->SetCellValue(row, col, editor->GetCellValue(row, col));
    }
    const CodeChangeUndo undone = Autotune_Restore();
    Autotune_EnableControls();
    status_.clear();
    startStop_ = QString::fromLatin1(kStart);
    running_ = false;
    emit changed();
    if (undone == CodeChangeUndo::PEMPartial) {
        Misc_MsgBox(CodeChange_FailureText(QString::fromLatin1(AUTOTUNE_MSG_RESTORE_FAILED), QString(), image.get()),
                    MsgButtons::OKOnly, QString(), MsgIcon::Exclamation);
    }
    if (cellFailed)
        Misc_MsgBox(QString::fromLatin1(AUTOTUNE_MSG_CELL_FAILED), MsgButtons::OKOnly, QString(), MsgIcon::Exclamation);
}

// ---------------------------------------------------------------- start-up and checks

void Autotune_Init() {
    AutotuneModule& m = Autotune_Module();
    m.leanGain_ = {0.2F, 0.3F, 0.5F};
    m.richGain_ = {0.1F, 0.2F, 0.3F};
}

bool Autotune_IsBaseMap(const QString& entry) {
    for (const char* name : {AUTOTUNE_MAP_CAT, AUTOTUNE_MAP_NONCAT, AUTOTUNE_MAP_CREATOR2, AUTOTUNE_MAP_LH22})
        if (entry == QLatin1String(name)) return true;
    return false;
}

bool Autotune_PlausibleAFR(float afr) {
    if (!std::isfinite(afr) || !(afr > 0)) return false;
    // The ratios the input can give: the law at both ends of the converter's
    // range and at every point of the law between them.
    float low = Misc_AFRFromWideband(0), high = Misc_AFRFromWideband(WIDEBAND_RAW_MAX);
    if (low > high) std::swap(low, high);
    for (int32_t i = 0; i < AuxInputs_GetLawSize(AUX_INPUT_WIDEBAND); ++i) {
        const double volts = AuxInputs_GetLawIn(AUX_INPUT_WIDEBAND, i);
        if (!(volts > 0 && volts < WIDEBAND_VOLTS_MAX)) continue;
        const auto v = static_cast<float>(AuxInputs_GetLawOut(AUX_INPUT_WIDEBAND, i));
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return afr > low && afr < high;
}

// ---------------------------------------------------------------- preparing and restoring

QString Autotune_Prepare() {
    AutotuneModule& m = Autotune_Module();
    const QString map = selectedMap();
    // A target that is no number would become the richest one the window
    // allows: the run does not start on it.
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        if (!startsWithNumber(m.rows_[static_cast<size_t>(i)].target))
            return QString::fromLatin1(AUTOTUNE_MSG_NO_TARGET).arg(QLatin1String(kRegionNames[static_cast<size_t>(i)]));
    }
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        AutotuneRow& row = m.rows_[static_cast<size_t>(i)];
        // Numbers too large for a single are the largest value allowed.
        const double targetRead = parseNumber(row.target);
        const double errorRead = parseNumber(row.error);
        float target = targetRead > TARGET_MAX ? TARGET_MAX : Autotune_ParseValue(row.target);
        float error = errorRead > ERROR_MAX ? ERROR_MAX : Autotune_ParseValue(row.error);
        if (target < TARGET_MIN) target = TARGET_MIN;
        if (target > TARGET_MAX) target = TARGET_MAX;
        if (error == 0) error = ERROR_DEFAULT;
        if (error < ERROR_MIN) error = ERROR_MIN;
        if (error > ERROR_MAX) error = ERROR_MAX;
        row.target = Autotune_FormatValue(target);
        row.error = Autotune_FormatValue(error);
        m.bandMin_[static_cast<size_t>(i)] = target - error;
        m.bandMax_[static_cast<size_t>(i)] = error + target;
    }
    emit m.changed();

    // The O2 loop suspended, every byte it takes saved first. The writes go
    // all or nothing: a write the running ECU does not take puts back those
    // made before it, and the run does not start.
    m.saved_.clear();
    m.suspended_ = Module1_FuelEPROM;
    if (!m.suspended_) return QString();
    EPROM& image = *m.suspended_;
    // A running ECU with the ignition off takes nothing: nothing is tried.
    if (EPROM_static_GetLiveUpdate() && IgnitionOff()) {
        m.suspended_.reset();
        return QString::fromLatin1(AUTOTUNE_MSG_IGNITION_OFF_START);
    }
    const auto save = [&](int32_t address, int32_t length) {
        m.saved_.push_back({address, image.GetImage().mid(address, length)});
    };
    bool ok = true;
    if (image.GetECUType() == ECUTYPE_LH23) {
        EPROMCodeChange change(image);
        if (const int32_t a = image.GetEPROMAddress(ENTRY_CAT_MODE); a != 0) {
            const uint8_t b = image.ReadByte(a);
            // Force non-cat, the mode without O2 control; for the cat base
            // map the CO pot goes off as well.
            uint8_t suspended = static_cast<uint8_t>((b & 0xFD) | 1);
            if (map == QLatin1String(AUTOTUNE_MAP_CAT)) suspended &= 0xFB;
            save(a, 1);
            change.Byte(a, suspended);
        }
        // The non-cat mode then runs on the map under tuning.
        if (map == QLatin1String(AUTOTUNE_MAP_CAT)) {
            if (const int32_t a = image.GetEPROMAddress(ENTRY_NONCAT_BASE_MAP); a != 0) {
                save(a, 2);
                change.Word(a, image.GetMapAddr(MAP_BASE_CAT));
            }
        }
        ok = change.Finish();
    } else if (image.GetECUType() == ECUTYPE_LH22) {
        if (const int32_t a = image.GetEPROMAddress(ENTRY_LH22_O2_LOOP); a != 0) {
            save(a, 2);
            ok = image.LH22_EnableO2Loop(false);
        }
    }
    if (!ok) {
        m.saved_.clear();
        const std::shared_ptr<EPROM> failed = std::exchange(m.suspended_, nullptr);
        // A box that is gone says nothing of the ignition.
        const bool ignitionOff = IgnitionOff() && Comms_IsConnected();
        return CodeChange_FailureText(
            QString::fromLatin1(ignitionOff ? AUTOTUNE_MSG_IGNITION_OFF_START : AUTOTUNE_MSG_SUSPEND_FAILED),
            ignitionOff ? QString() : QString::fromLatin1(AUTOTUNE_MSG_CHECK_CONNECTION), failed.get());
    }
    return QString();
}

CodeChangeUndo Autotune_Restore() {
    AutotuneModule& m = Autotune_Module();
    CodeChangeUndo undone = CodeChangeUndo::NotNeeded;
    if (m.suspended_) undone = EPROMCodeChange::PutBackSaved(*m.suspended_, m.saved_);
    m.saved_.clear();
    m.suspended_.reset();
    return undone;
}

// ---------------------------------------------------------------- the run

void Autotune_StartStop() {
    AutotuneModule& m = Autotune_Module();
    if (m.running_) {
        // With the ignition off the running ECU cannot take its O2 loop back:
        // the run goes on (it corrects nothing without samples) until the
        // user stops it with the ignition on.
        if (m.suspended_ && !m.saved_.empty() && EPROM_static_GetLiveUpdate() && IgnitionOff()) {
            Misc_MsgBox(QString::fromLatin1(AUTOTUNE_MSG_IGNITION_OFF_STOP), MsgButtons::OKOnly, QString(),
                        MsgIcon::Exclamation);
            return;
        }
        m.stop();
        return;
    }
    FuelMapAutotuneSite* site = FuelMap_AutotuneSite();
    if (!site || GUI_SelectedTabKey() != QLatin1String(AUTOTUNE_FUELMAP_TAB)) {
        Misc_MsgBox(QString::fromLatin1(AUTOTUNE_MSG_GO_TO_FUEL_MAP));
        return;
    }
    if (const QString message = Autotune_Prepare(); !message.isEmpty()) {
        Misc_MsgBox(message);
        return;
    }
    Autotune_DisableControls();
    site->BindOperatingPointControls();
    m.status_ = QString::fromLatin1(kRunning);
    m.startStop_ = QString::fromLatin1(kStop);
    m.settle_ = 0;
    m.running_ = true;
    emit m.changed();
}

void Autotune_StopRun() {
    if (Autotune_Module().Running()) Autotune_Module().stop();
}

void Autotune_Update(uint8_t x, int32_t y, float afr, int16_t region, bool unstable) {
    AutotuneModule& m = Autotune_Module();
    if (!m.running_) return;
    // A sample of the running ECU: a correction that did not reach it yet
    // goes first; the sample waits for a later one until it has.
    if (!m.writePendingCell()) return;
    if (unstable) {
        m.settle_ = AUTOTUNE_SETTLE_UNSTABLE;
        return;
    }
    // A reading the sensor cannot give is no sample at all.
    if (!Autotune_PlausibleAFR(afr)) return;
    bool mayCorrect = true;
    if (m.settle_ > 0) {
        --m.settle_;
        mayCorrect = false;
    }
    if (!validRegion(region) || !m.rows_[static_cast<size_t>(region)].enabled) return;
    TableEditor* editor = fuelMapEditor();
    if (!editor) return;

    const int16_t col = Num_ToInt16(editor->FindXCoord(x));
    const int16_t row = Num_ToInt16(editor->FindYCoord(y));
    const int32_t current = editor->GetCellColor(row, col);
    if (current == AUTOTUNE_COLOR_FORBIDDEN || current == AUTOTUNE_COLOR_TUNED) return;
    const auto r = static_cast<size_t>(region);
    const float min = m.bandMin_[r], max = m.bandMax_[r];
    int32_t next = current;
    if (afr >= min && afr <= max) next = AUTOTUNE_COLOR_TUNED;
    else if (afr > max) next = AUTOTUNE_COLOR_LEAN;
    else if (afr < min) next = AUTOTUNE_COLOR_RICH;
    if (next != current) editor->SetCellColor(row, col, next);
    if (next == AUTOTUNE_COLOR_TUNED || !mayCorrect) return;

    // A cell value v stands for a fuel multiplier of about 1 + v / 512: the
    // relative error times the region's gain is the share corrected now.
    double v = editor->GetCellValue(row, col);
    const double mid = (static_cast<double>(max) + static_cast<double>(min)) / 2;
    const std::shared_ptr<EPROM>& image = editor->Image();
    const int16_t type = image ? image->GetECUType() : ECUTYPE_NONE;
    if (afr > max) {
        double step = (afr / mid - 1) * 512 * static_cast<double>(m.leanGain_[r]);
        if (step < 1) step = 1;
        v = Num_RoundHalfEven(v + step);
        if (type == ECUTYPE_LH23 && v > LH23_CELL_MAX) v = LH23_CELL_MAX;
        if (type == ECUTYPE_LH22 && v > LH22_CELL_MAX) v = LH22_CELL_MAX;
    } else {
        double step = (1 - afr / mid) * 512 * static_cast<double>(m.richGain_[r]);
        if (step < 1) step = 1;
        v = Num_RoundHalfEven(v - step);
        if (type == ECUTYPE_LH23 && v < LH23_CELL_MIN) v = LH23_CELL_MIN;
        if (type == ECUTYPE_LH22 && v < LH22_CELL_MIN) v = LH22_CELL_MIN;
    }
    m.settle_ = 1;
    m.writeCell(row, col, Num_ToInt32(v));
}

void Autotune_DisableControls() {
    GUI_DisableMainMenus();
    Autotune_Module().setTextBoxesEnabled(false);
}

void Autotune_EnableControls() {
    GUI_EnableMainMenus();
    Autotune_Module().setTextBoxesEnabled(true);
}

// ---------------------------------------------------------------- the window

void Autotune_WindowOpened() {
    AutotuneModule& m = Autotune_Module();
    if (FuelMapAutotuneSite* site = FuelMap_AutotuneSite()) site->SetMapSelEnabled(false);
    // During a run the boxes show the targets in force and stay locked.
    if (m.running_) return;
    Autotune_LoadSettings();
    const bool cat = fixedTargets(selectedMap());
    for (int16_t i : {AUTOTUNE_IDLE, AUTOTUNE_CRUISE}) {
        AutotuneRow& row = m.rows_[static_cast<size_t>(i)];
        if (cat) {
            row.target = QString::fromLatin1(kDesignTarget[static_cast<size_t>(i)]);
            row.error = QString::fromLatin1(kDesignError);
        }
        row.targetEnabled = !cat;
        row.errorEnabled = true;
    }
    emit m.changed();
}

bool Autotune_Close() {
    if (Autotune_Module().Running()) return false;
    if (TableEditor* editor = fuelMapEditor(); editor && editor->Grid()) {
        CellGrid& grid = *editor->Grid();
        const bool redraw = grid.Redraw();
        grid.SetRedraw(false);
        const int32_t row = grid.Row(), rowSel = grid.RowSel(), col = grid.Col(), colSel = grid.ColSel();
        for (int32_t r = grid.FixedRows(); r < grid.Rows(); ++r)
            for (int32_t c = grid.FixedCols(); c < grid.Cols(); ++c) grid.SetCellBackColor(r, c, AUTOTUNE_COLOR_NOT_VISITED);
        grid.SetRow(row);
        grid.SetRowSel(rowSel);
        grid.SetCol(col);
        grid.SetColSel(colSel);
        grid.SetRedraw(redraw);
    }
    if (FuelMapAutotuneSite* site = FuelMap_AutotuneSite()) site->SetMapSelEnabled(true);
    Autotune_SaveSettings();
    return true;
}

void Autotune_MarkSelectedTuned() { markSelected(AUTOTUNE_COLOR_TUNED); }
void Autotune_MarkSelectedNotVisited() { markSelected(AUTOTUNE_COLOR_NOT_VISITED); }
void Autotune_MarkSelectedForbidden() { markSelected(AUTOTUNE_COLOR_FORBIDDEN); }

// ---------------------------------------------------------------- settings

void Autotune_LoadSettings() {
    AutotuneModule& m = Autotune_Module();
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        AutotuneRow& row = m.rows_[static_cast<size_t>(i)];
        row.target = Autotune_FilterNumeric(
            getSetting(settingKey("TargetAFR_", i), QString::fromLatin1(kDesignTarget[static_cast<size_t>(i)])));
        row.error = Autotune_FilterNumeric(getSetting(settingKey("TargetAFRError_", i), QString::fromLatin1(kDesignError)));
        // Whole numbers only; anything else leaves the region ticked, as a missing key does.
        bool isInteger = false;
        const int value = getSetting(settingKey("Enable_", i), QStringLiteral("1")).trimmed().toInt(&isInteger);
        row.enabled = !isInteger || value != 0;
    }
    emit m.changed();
}

void Autotune_SaveSettings() {
    const AutotuneModule& m = Autotune_Module();
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        const AutotuneRow& row = m.Row(i);
        // Rows whose target the cat base map fixed keep what was stored.
        if (row.targetEnabled) {
            saveSetting(settingKey("TargetAFR_", i), row.target);
            saveSetting(settingKey("TargetAFRError_", i), row.error);
        }
        saveSetting(settingKey("Enable_", i), row.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// ---------------------------------------------------------------- number texts

float Autotune_ParseValue(const QString& text) {
    const QString s = withoutBlanks(text);
    const qsizetype n = s.size();
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };

    if (n >= 2 && s.at(0) == u'&') {
        const QChar kind = s.at(1).toUpper();
        const int base = kind == u'H' ? 16 : kind == u'O' ? 8 : 0;
        if (base == 0) return 0;
        uint64_t v = 0;
        for (qsizetype i = 2; i < n; ++i) {
            const QChar c = s.at(i).toUpper();
            const int digit = isDigit(c) ? c.unicode() - u'0' : (c >= u'A' && c <= u'F') ? c.unicode() - u'A' + 10 : base;
            if (digit >= base) break;
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            if (v > 0xFFFFFFFFull) return 0;  // beyond a 32-bit number
        }
        // Up to 16 bits the digits make a 16-bit number, up to 32 a 32-bit one.
        if (v <= 0xFFFF) return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(v)));
        return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }

    const double v = parseNumber(s);
    if (std::fabs(v) > FLT_MAX) return 0;
    return static_cast<float>(v);
}

QString Autotune_FormatValue(float value) {
    QString text = Num_StoredTextSingle(value);
    if (!text.contains(u'.')) text += QStringLiteral(".0");
    if (text.startsWith(u'.')) text.prepend(u'0');
    return text;
}

QString Autotune_FilterNumeric(const QString& text) {
    QString out;
    for (const QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u'.') out += c;
    return out;
}

bool Autotune_KeyAllowed(int32_t keyAscii) { return keyAscii == 8 || keyAscii == '.' || (keyAscii >= '0' && keyAscii <= '9'); }
