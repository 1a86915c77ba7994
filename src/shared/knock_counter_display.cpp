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

void KnockCounterDisplay::show(bool red) {
    if (!label_) return;
    label_->setText(Num_Format(counter_.Total(), QStringLiteral("0")));
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    label_->setPalette(p);
}
