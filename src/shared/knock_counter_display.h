#pragma once
// Shows a KnockCounter's total on a label: red while a new knock is
// highlighted, black otherwise.

#include "shared/knock_counter.h"

#include <QLabel>
#include <QPointer>

class KnockCounterDisplay {
public:
    QLabel* Label() const { return label_.data(); }
    // Binds the label and resets the display.
    void SetLabel(QLabel* label);
    // The label shows "0" in black; total and highlight back to 0.
    void Reset();
    void Sync(int32_t raw) { counter_.Sync(raw); }
    void SyncOnNextValue() { counter_.SyncOnNextValue(); }
    // raw: the ECU's 8-bit knock counter; negative when the value is missing.
    void Update(int32_t raw);

    const KnockCounter& Counter() const { return counter_; }

    // What the display shows of a total, for a counter kept elsewhere.
    static void Show(QLabel* label, int32_t total, bool red);

private:
    void show(bool red);
    KnockCounter counter_;
    QPointer<QLabel> label_;
};
