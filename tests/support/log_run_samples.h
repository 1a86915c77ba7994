#pragma once
// Runs as a recording fills them, for tests, the showcase and the
// benchmarks: the 38 columns of the widest recording (a MAP fuel image, an
// EZK image with knock retard and four aux inputs, every box ticked) and
// plausible samples with each column's decimals. Link bm_datalog to use it.

#include "datalog/log_run_model.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cmath>
#include <cstdint>

struct LogRunSampleColumn {
    const char16_t* caption;
    int decimals;
    double base, swing;  // value = base + swing * wave
};

inline constexpr std::array<LogRunSampleColumn, 38> kLogRunSampleColumns{{
    {u"Time [s]", 2, 0, 0},
    {u"RPM", 0, 2500, 1500},
    {u"MAF signal", 0, 30000, 20000},
    {u"MAF signal [%]", 0, 40, 30},
    {u"MAF voltage [V]", 2, 2.6, 1.2},
    {u"MAP [kPa]", 1, 80, 40},
    {u"A/F ratio", 2, 14.2, 1.8},
    {u"Inj PW [ms]", 2, 4.5, 3.5},
    {u"Inj duty cycle [%]", 0, 30, 25},
    {u"Coolant temp [\u00B0C]", 0, 88, 2},
    {u"Coolant temp [\u00B0F]", 0, 190, 4},
    {u"Throttle pos (1=idle, 2=cruise, 3=WOT)", 0, 2, 1},
    {u"Battery [V]", 1, 13.9, 0.3},
    {u"Flappy (1=open, 0=closed)", 0, 0.5, 0.5},
    {u"O2 sensor adj [%]", 1, 0, 6},
    {u"O2 sensor signal (1=rich, -1=lean, 0=undefined)", 0, 0, 1},
    {u"Air temp [\u00B0C]", 0, 25, 3},
    {u"Idle stabilizer valve [%]", 1, 30, 10},
    {u"RPM", 0, 2500, 1500},
    {u"Ign adv [\u00B0]", 1, 25, 12},
    {u"Load [%]", 0, 45, 40},
    {u"Knock count", 0, 120, 20},
    {u"A/F ratio", 2, 14.2, 1.8},
    {u"Coolant temp [\u00B0C]", 0, 88, 2},
    {u"Coolant temp [\u00B0F]", 0, 190, 4},
    {u"Throttle pos (1=idle, 2=cruise, 3=WOT)", 0, 2, 1},
    {u"KR1", 1, 0.5, 0.5},
    {u"KR2", 1, 0.5, 0.5},
    {u"KR3", 1, 0.5, 0.5},
    {u"KR4", 1, 0.5, 0.5},
    {u"KR5", 1, 0.5, 0.5},
    {u"KR6", 1, 0.5, 0.5},
    {u"KR7", 1, 0.5, 0.5},
    {u"KR8", 1, 0.5, 0.5},
    {u"Boost (aux 1) [bar]", 2, 0.4, 0.6},
    {u"Oil press (aux 2) [bar]", 2, 3.5, 1.5},
    {u"EGT (aux 3) [\u00B0C]", 0, 650, 150},
    {u"(aux 4)", 3, 2.5, 2.5},
}};

// The first `cols` captions (1..38).
inline QStringList LogRunSamples_Header(int cols = 38) {
    QStringList out;
    for (int c = 0; c < cols && c < static_cast<int>(kLogRunSampleColumns.size()); ++c)
        out << QString::fromUtf16(kLogRunSampleColumns[static_cast<size_t>(c)].caption);
    return out;
}

// Fills data row `row` (already begun) with sample `row` at 20 samples a second.
inline void LogRunSamples_SetRow(RunTable& table, int32_t row) {
    const int cols = table.Cols();
    for (int c = 0; c < cols && c < static_cast<int>(kLogRunSampleColumns.size()); ++c) {
        const LogRunSampleColumn& k = kLogRunSampleColumns[static_cast<size_t>(c)];
        const double wave = std::sin(row * 0.013 + c * 0.7) * std::cos(row * 0.0021 + c);
        const double value = c == 0 ? row * 0.05 : k.base + k.swing * wave;
        table.SetNumber(row, c, value, k.decimals);
    }
}

// A run of `rows` samples, shown at once.
inline void LogRunSamples_Fill(LogRunModel& model, int32_t rows, int cols = 38) {
    model.SetHeader(LogRunSamples_Header(cols));
    
    for (int32_t r = 0; r < rows; ++r) LogRunSamples_SetRow(model.Table(), model.BeginRow());
    model.CommitRows();
}
