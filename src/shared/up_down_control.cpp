/*
 * Joins two arrow buttons and the Up and Down keys to one limited number. Clicks and keys run
 * through StepUp or StepDown into SetValue, where a change of the limits ends too, so its one
 * comparison decides whether Change goes out; Load alone passes it by.
 */
#include "shared/up_down_control.h"

#include <QKeyEvent>
#include <QStyleOption>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QToolButton* ArrowButton(Qt::ArrowType arrow, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    // A click on an arrow leaves the focus where it was, for instance in a text box beside the
    // control.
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

int32_t UpDownControl::Clamped(int64_t value) const {
    // The 64-bit argument lets a step past 2147483647 arrive whole and be cut to Max. With Min 10
    // and Max 5 the upper bound becomes 10; std::clamp is undefined for bounds the wrong way
    // round.
    return static_cast<int32_t>(std::clamp<int64_t>(value, min_, std::max(min_, max_)));
}

void UpDownControl::SetValue(int32_t value) {
    const int32_t v = Clamped(value);
    if (v == value_) return;
    // Stored before the signal, so that a handler calling Value() gets the new number.
    value_ = v;
    emit Change();
}

void UpDownControl::Load(int32_t value) {
    value_ = Clamped(value);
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

void UpDownControl::SetRange(int32_t min, int32_t max) {
    // Both limits are set before the value is fitted: going from 200..300 to 0..100, a value of
    // 250 moves once, to 100, where SetMax followed by SetMin would also signal 200.
    min_ = min;
    max_ = max;
    SetValue(value_);
}

void UpDownControl::SetIncrement(int32_t increment) { increment_ = std::max(increment, 1); }

void UpDownControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up: StepUp(); break;
    case Qt::Key_Down: StepDown(); break;
    // Returns past accept(), so that a key not used here can go on to the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void UpDownControl::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
