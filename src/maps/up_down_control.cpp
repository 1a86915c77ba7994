/*
 * Builds the two arrow buttons and sends clicks and range changes alike through SetValue, which
 * limits the value and emits Change.
 */
#include "maps/up_down_control.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QToolButton* ArrowButton(Qt::ArrowType arrow, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    b->setFixedWidth(18);
    return b;
}

}  // namespace

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
    up_ = ArrowButton(Qt::UpArrow, QStringLiteral("Up"), this);
    down_ = ArrowButton(Qt::DownArrow, QStringLiteral("Down"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(up_, &QToolButton::clicked, this, [this] { StepUp(); });
    connect(down_, &QToolButton::clicked, this, [this] { StepDown(); });
}

void UpDownControl::SetValue(int32_t value) {
    // std::clamp needs ordered bounds, so the upper one is raised to min_ when max_ lies below it:
    // min_ 5 with max_ 3 gives 5.
    const int32_t v = std::clamp(value, min_, std::max(min_, max_));
    // Ends the recursion when a Change handler sets the value back: its second call finds the
    // value unchanged.
    if (v == value_) return;
    value_ = v;
    emit Change();
}

void UpDownControl::SetMin(int32_t min) {
    min_ = min;
    SetValue(value_);
}

void UpDownControl::SetMax(int32_t max) {
    max_ = max;
    SetValue(value_);
}
