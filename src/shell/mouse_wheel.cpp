/*
 * Hands the wheel turns of one hooked form to a method of that form found by name, so the form
 * needs no common base class. A single event filter does the work: it converts the Qt event with
 * MouseWheel_Args, calls the method and lets the event continue. Hooking, unhooking and the target
 * query share the one filter pointer kept in filter().
 */
#include "shell/mouse_wheel.h"

#include "shared/numbers.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace {

// The limits are tested before the conversion, so 3e9 gives 2147483647. The lower limit is written
// as a subtraction because 2147483648 does not fit an int.
int32_t clampToInt32(double v) {
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return Num_ToInt32(v);
}

class WheelFilter : public QObject {
public:
    // The signature is looked up first because invokeMethod prints a warning when the method does
    // not exist. The direct connection runs the method before the event goes on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && watched == target) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const MouseWheelArgs a =
                MouseWheel_Args(wheel->buttons(), wheel->modifiers(), wheel->angleDelta(), wheel->globalPosition());
            QObject* t = target.data();
            // Only the vertical wheel is offered; a sideways turn has no rotation.
            if (t && a.rotation != 0 && t->metaObject()->indexOfMethod("MouseWheel(int,int,int,int)") >= 0)
                QMetaObject::invokeMethod(t, "MouseWheel", Qt::DirectConnection, Q_ARG(int, a.keys),
                                          Q_ARG(int, a.rotation), Q_ARG(int, a.x), Q_ARG(int, a.y));
        }
        return false;  // every event goes on to the window
    }
    // Becomes null when the form is destroyed, so unhooking later does not touch a dead widget.
    QPointer<QWidget> target;
};

WheelFilter*& filter() {
    static WheelFilter* f = nullptr;
    return f;
}

}  // namespace

MouseWheelArgs MouseWheel_Args(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint angleDelta,
                               QPointF globalPosition) {
    // The flags add up: the left button held with Ctrl gives 1 + 8 = 9.
    MouseWheelArgs a;
    if (buttons & Qt::LeftButton) a.keys |= 1;
    if (buttons & Qt::RightButton) a.keys |= 2;
    if (modifiers & Qt::ShiftModifier) a.keys |= 4;
    if (modifiers & Qt::ControlModifier) a.keys |= 8;
    if (buttons & Qt::MiddleButton) a.keys |= 16;
    if (buttons & Qt::XButton1) a.keys |= 32;
    if (buttons & Qt::XButton2) a.keys |= 64;
    a.rotation = angleDelta.y();
    a.x = clampToInt32(globalPosition.x());
    a.y = clampToInt32(globalPosition.y());
    return a;
}

void MouseWheel_Hook(QWidget* form) {
    MouseWheel_Unhook();
    if (!form) return;
    auto* f = new WheelFilter;
    f->target = form;
    form->installEventFilter(f);
    filter() = f;
}

void MouseWheel_Unhook() {
    WheelFilter* f = filter();
    if (!f) return;
    if (f->target) f->target->removeEventFilter(f);
    delete f;
    filter() = nullptr;
}

QObject* MouseWheel_Target() {
    WheelFilter* f = filter();
    return f ? f->target.data() : nullptr;
}
