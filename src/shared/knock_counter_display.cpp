/*
 * Feeds readings to a knock counter and repaints the bound label on a reset, a new knock or the
 * end of a highlight.
 */
#include "shared/knock_counter_display.h"

#include "shared/numbers.h"

void KnockCounterDisplay::SetLabel(QLabel* label) {
    label_ = label;
    Reset();
}

void KnockCounterDisplay::Reset() {
    counter_.Reset();
    show(false);
}

void KnockCounterDisplay::Update(int32_t raw) {
    switch (counter_.Update(raw)) {
    case KnockCounter::Change::Knocked: show(true); break;
    case KnockCounter::Change::HighlightEnded: show(false); break;
    case KnockCounter::Change::None: break;
    }
}

void KnockCounterDisplay::show(bool red) { Show(label_.data(), counter_.Total(), red); }

void KnockCounterDisplay::Show(QLabel* label, int32_t total, bool red) {
    // The label is null before binding and again once Qt has destroyed it; counting goes on
    // without it.
    if (!label) return;
    label->setText(Num_Format(total, QStringLiteral("0")));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    label->setPalette(p);
}
