/*
 * Disables a set of widgets and later enables again just those it disabled itself. Controls must
 * come first, since the other steps do nothing to the widgets before it.
 */
#include "shared/controls_gray_out_helper.h"

void ControlsGrayOutHelper::Controls(const QList<QWidget*>& controls) {
    controls_.clear();
    for (QWidget* w : controls) controls_.append(w);
    grayed_ = QList<QPointer<QWidget>>(controls_.size());
    initialised_ = true;
}

void ControlsGrayOutHelper::GrayOut() {
    if (!initialised_ || grayedOut_) return;
    for (qsizetype i = 0; i < controls_.size(); ++i) {
        QWidget* w = controls_.at(i);
        // Tested against the parent, a widget counts as enabled even when only an ancestor is
        // disabled.
        if (w && w->isEnabledTo(w->parentWidget())) {
            w->setEnabled(false);
            grayed_[i] = w;
        } else {
            grayed_[i] = nullptr;
        }
    }
    grayedOut_ = true;
}

void ControlsGrayOutHelper::UngrayOut() {
    if (!initialised_ || !grayedOut_) return;
    for (const QPointer<QWidget>& w : std::as_const(grayed_))
        if (w) w->setEnabled(true);
    grayedOut_ = false;
}

void ControlsGrayOutHelper::ChangeBeneath(const std::function<void()>& change) {
    const bool grayed = grayedOut_;
    // The change works on the ungrayed state, so a control it disables is not recorded by the next
    // GrayOut and stays disabled afterwards.
    UngrayOut();
    if (change) change();
    if (grayed) GrayOut();
}
