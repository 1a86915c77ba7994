#include "datalog/datalog_autotune.h"

#include "datalog/autotune.h"
#include "datalog/datalog_runs.h"
#include "maps/fuel_map_autotune.h"
#include "maps/table_editor.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"
#include "shared/services.h"
#include "shared/tab_host.h"

#include <cmath>
#include <optional>

namespace {

constexpr float TARGET_MIN = 10.0F, TARGET_MAX = 17.0F;
constexpr float LAG_MIN = 0.0F, LAG_MAX = 1.0F;
constexpr double TARGET_DEFAULT = 12.5, LAG_DEFAULT = 0.17;
// The speeds a row may give: what a recording writes of the LH 2.3 and what
// live auto-tune meets. A hand-edited file may hold any number.
constexpr int32_t RPM_MIN = 0, RPM_MAX = 10000;

float g_targetAFR = 0;
float g_lagTime = 0;

// A cell's number: held as a number, or a text that reads as one (a loaded
// file keeps "007" or "-0.5" as text); nothing for other text and empty cells.
std::optional<double> cellNumber(const RunTable& run, int32_t row, int32_t col, QChar separator) {
    if (std::optional<double> v = run.Number(row, col)) return v;
    if (run.IsEmpty(row, col)) return std::nullopt;
    return Num_Parse(run.Text(row, col, separator));
}

// Singles as the walk compares them; nothing for a number a single cannot hold.
std::optional<float> cellSingle(const RunTable& run, int32_t row, int32_t col, QChar separator) {
    const std::optional<double> v = cellNumber(run, row, col, separator);
    if (!v) return std::nullopt;
    const auto f = static_cast<float>(*v);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// What the walk needs of a row: its engine speed, rounded, and its airflow,
// limited to 32 bits; nothing when either is not a number or the speed is one
// no engine turns (it would land on the axis's end as a point never reached).
struct WalkRow {
    int16_t rpm;
    int32_t maf;
};
std::optional<WalkRow> walkRow(const RunTable& run, const DataLogAutotuneColumns& c, int32_t row, QChar separator) {
    const std::optional<double> rpm = cellNumber(run, row, c.rpm, separator);
    const std::optional<double> maf = cellNumber(run, row, c.maf, separator);
    if (!rpm || !maf || !cellSingle(run, row, c.time, separator)) return std::nullopt;
    const int16_t speed = Num_ToInt16(*rpm);
    if (speed < RPM_MIN || speed > RPM_MAX) return std::nullopt;
    return WalkRow{speed, Num_ToInt32(*maf)};
}

// An answer of an input box as a single; nothing when it is no number.
std::optional<float> answerNumber(const QString& answer) {
    const std::optional<double> v = Num_Parse(answer);
    if (!v) return std::nullopt;
    const auto f = static_cast<float>(*v);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// Asks for a number; False when the user cancelled. An answer that is no
// number leaves the value as it was.
bool ask(const char* prompt, double defaultValue, const QString& mask, float& value) {
    const std::optional<QString> answer =
        Services().prompter->InputBox(QString::fromLatin1(prompt), QString(), Num_Format(defaultValue, mask));
    if (!answer) return false;
    if (const std::optional<float> v = answerNumber(*answer)) value = *v;
    return true;
}

// The ratio as the report writes it: its shortest text, the user's decimal separator.
QString ratioText(float afr) {
    QString text = Num_StoredTextSingle(afr);
    if (text.startsWith(u'.')) text.prepend(u'0');
    else if (text.startsWith(QStringLiteral("-."))) text.insert(1, u'0');
    return text.replace(u'.', Num_DecimalSeparator());
}

}  // namespace

bool DataLogAutotune_IsBaseMap(const QString& entry) {
    for (const char* name : {AUTOTUNE_MAP_CAT, AUTOTUNE_MAP_NONCAT, AUTOTUNE_MAP_CREATOR2})
        if (entry == QLatin1String(name)) return true;
    return false;
}

QString DataLogAutotune_FindColumns(const RunTable& run, DataLogAutotuneColumns& c) {
    c = DataLogAutotuneColumns{};
    const QStringList& header = run.Header();
    for (qsizetype col = 0; col < header.size() && col <= INT16_MAX; ++col) {
        const QString& caption = header.at(col);
        const auto at = static_cast<int16_t>(col);
        if (caption == QLatin1String("Time [s]")) c.time = at;
        else if (caption == QLatin1String("RPM")) c.rpm = at;
        else if (caption == QLatin1String("MAF signal")) c.maf = at;
        else if (caption == QLatin1String("A/F ratio")) c.afr = at;
    }
    if (c.time < 0) return QStringLiteral("Time stamp column is missing from data log");
    if (c.rpm < 0) return QStringLiteral("RPM column is missing from data log");
    if (c.maf < 0) return QStringLiteral("MAF signal column is missing from data log");
    if (c.afr < 0) return QStringLiteral("A/F ratio column is missing from data log");
    if (run.Rows() < 1) return QStringLiteral("Data log contains too little data");
    return QString();
}

int32_t DataLogAutotune_FindLaggedRow(const RunTable& run, const DataLogAutotuneColumns& c, int32_t row, float lag,
                                      QChar separator) {
    const std::optional<float> t0 = cellSingle(run, row, c.time, separator);
    if (!t0) return -1;
    const float target = *t0 + lag;
    int32_t best = row;
    float bestDistance = std::fabs(*t0 - target);
    bool reached = false;
    for (int32_t k = row + 1; k < run.Rows(); ++k) {
        const std::optional<float> t = cellSingle(run, k, c.time, separator);
        if (!t) continue;  // a row without a time is passed over
        if (*t >= target) reached = true;
        const float d = std::fabs(*t - target);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
        if (d > bestDistance) break;
    }
    return reached ? best : -1;
}

DataLogAutotuneResult DataLogAutotune_Compute(const RunTable& run, const DataLogAutotuneColumns& c, TableEditor& editor,
                                              float target, float lag, QChar separator) {
    DataLogAutotuneResult result;
    // The whole run is one edit of the map: read back once at its end.
    editor.BeginEdits();
    const auto position = [&editor](int16_t rpm) { return editor.FindXCoord(Misc_LH23RPMToRPMCode(rpm)); };
    // The next axis point to reach: the one after the first record's.
    int32_t r = 0;
    int32_t next = 0;
    for (; r < run.Rows(); ++r) {
        if (const std::optional<WalkRow> w = walkRow(run, c, r, separator)) {
            next = static_cast<int32_t>(std::trunc(position(w->rpm))) + 1;
            break;
        }
    }
    for (; r < run.Rows(); ++r) {
        const std::optional<WalkRow> w = walkRow(run, c, r, separator);
        if (!w) continue;
        const uint8_t code = Misc_LH23RPMToRPMCode(w->rpm);
        const float x = editor.FindXCoord(code);
        if (static_cast<float>(next) > x) continue;
        const int32_t lagged = DataLogAutotune_FindLaggedRow(run, c, r, lag, separator);
        if (lagged < 0) {
            ++next;
            continue;
        }
        // A ratio the sensor cannot give corrects nothing: the point waits
        // for the next record that reached it.
        const std::optional<float> afr = cellSingle(run, lagged, c.afr, separator);
        if (!afr || !Autotune_PlausibleAFR(*afr)) continue;
        const float ratio = *afr / target - 1;
        // The correction goes to the point reached, so that after a jump over
        // several points each of them gets its own.
        const float y = editor.FindYCoord(w->maf);
        if (!editor.AdjustCell(y, static_cast<int16_t>(next), ratio)) result.writeFailed = true;
        ++result.corrections;
        // The line names the point corrected: the speed of that column's axis point.
        const int32_t pointRpm = Misc_LH23RPMCodeToRPM(editor.XAxisPoints().at(static_cast<size_t>(next)));
        const QString whole = QStringLiteral("0");
        result.report += Num_Format(w->rpm, whole) + QStringLiteral(" RPM (point ") + Num_Format(pointRpm, whole) +
                         QStringLiteral("): AFR=") + ratioText(*afr) +
                         QStringLiteral(" => ") + Num_FormatSingle(ratio * 100, QStringLiteral("0.0")) +
                         QStringLiteral("%\r\n");
        ++next;
    }
    if (!editor.EndEdits()) result.writeFailed = true;
    return result;
}

void DataLogAutotune_Run(int32_t slot) {
    FuelMapAutotuneSite* site = FuelMap_AutotuneSite();
    if (!site || !DataLogAutotune_IsBaseMap(site->WhichFuelMapIsSelected())) {
        Misc_MsgBox(QString::fromLatin1(DATALOG_AUTOTUNE_MSG_NOT_BASE_MAP));
        return;
    }
    const LogRunModel* model = DataLog_Runs().Model(slot);
    if (!model) return;
    const RunTable& run = model->Table();
    DataLogAutotuneColumns columns;
    if (const QString message = DataLogAutotune_FindColumns(run, columns); !message.isEmpty()) {
        Misc_MsgBox(message);
        return;
    }
    if (!ask(DATALOG_AUTOTUNE_PROMPT_TARGET, TARGET_DEFAULT, QStringLiteral("0.0"), g_targetAFR)) return;
    if (!(g_targetAFR >= TARGET_MIN && g_targetAFR <= TARGET_MAX)) {
        Misc_MsgBox(QString::fromLatin1(DATALOG_AUTOTUNE_MSG_TARGET));
        return;
    }
    if (!ask(DATALOG_AUTOTUNE_PROMPT_LAG, LAG_DEFAULT, QStringLiteral("0.00"), g_lagTime)) return;
    if (!(g_lagTime >= LAG_MIN && g_lagTime <= LAG_MAX)) {
        Misc_MsgBox(QString::fromLatin1(DATALOG_AUTOTUNE_MSG_LAG));
        return;
    }
    // The fuel-map tab in front while its cells change; it renders its map
    // anew on opening, so its editor is asked for only now.
    GUI_SelectTab(QString::fromLatin1(AUTOTUNE_FUELMAP_TAB));
    TableEditor* editor = site->Editor();
    if (!editor) return;
    const DataLogAutotuneResult result =
        DataLogAutotune_Compute(run, columns, *editor, g_targetAFR, g_lagTime, model->Separator());
    Misc_MsgBox(result.report);
    if (result.writeFailed)
        Misc_MsgBox(QString::fromLatin1(TABLEEDITOR_MSG_ECU_WRITE_FAILED), MsgButtons::OKOnly, QStringLiteral("Error"),
                    MsgIcon::Exclamation);
}

void DataLog_AutotuneCurrentRun() {
    if (const int32_t slot = DataLog_CurrentRun(); slot >= 0) DataLogAutotune_Run(slot);
}

float DataLogAutotune_TargetAFR() { return g_targetAFR; }
float DataLogAutotune_LagTime() { return g_lagTime; }

void DataLogAutotune_Reset() {
    g_targetAFR = 0;
    g_lagTime = 0;
}
