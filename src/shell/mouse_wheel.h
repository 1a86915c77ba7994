#pragma once
// Wheel events of the main window offered to a target form.
//
// While the main window is the active window, every wheel event that reaches
// it (one that no control under the pointer took) is offered to the target
// form's invokable "MouseWheel(int keys, int rotation, int x, int y)", looked
// up by name when the event comes; a target without one is skipped. The event
// then goes on to the window as before. Grids scroll with the wheel on their
// own, so the data-log grid needs no routing.

#include <QPoint>
#include <QPointF>
#include <Qt>
#include <cstdint>

class QObject;
class QWidget;

// The four arguments of a wheel call: keys as the classic flag set (1 left
// button, 2 right, 4 Shift, 8 Ctrl, 16 middle, 32 and 64 the extra buttons),
// rotation in units of which 120 make one notch, positive away from the user,
// and the pointer's screen position.
struct MouseWheelArgs {
    int32_t keys = 0;
    int32_t rotation = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MouseWheelArgs&) const = default;
};

MouseWheelArgs MouseWheel_Args(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint angleDelta,
                               QPointF globalPosition);

// Starts offering the form's wheel events to the form itself. Hooking again
// first removes the earlier hook, so at most one is installed.
void MouseWheel_Hook(QWidget* form);
// Stops it; harmless when nothing is hooked.
void MouseWheel_Unhook();
// The hooked form; null while nothing is hooked.
QObject* MouseWheel_Target();
