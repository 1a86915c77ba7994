#pragma once
// Disables a tab page's editing controls while editing is not allowed and
// later re-enables exactly the controls it disabled: a control that was
// disabled for another reason stays disabled.
//
// A control's own enabled flag is what counts (isEnabledTo its parent), not
// whether it is effectively enabled: graying out while the main window is
// disabled (a progress dialog is up) still remembers and restores the right
// controls.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class ControlsGrayOutHelper {
public:
    // Sets the list (null entries are allowed and ignored); forgets what was
    // grayed out before. The grayed-out flag stays as it was.
    void Controls(const QList<QWidget*>& controls);
    void GrayOut();
    void UngrayOut();
    // Makes a change to the controls as they would stand without the
    // gray-out, then grays out again when it was on: the gray-out then
    // restores exactly the state the change gave, and no control is usable
    // meanwhile.
    void ChangeBeneath(const std::function<void()>& change);

    bool IsGrayedOut() const { return grayedOut_; }
    bool Initialised() const { return initialised_; }

private:
    QList<QPointer<QWidget>> controls_;
    QList<QPointer<QWidget>> grayed_;
    bool grayedOut_ = false;
    bool initialised_ = false;
};
