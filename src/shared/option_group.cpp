/*
 * Turns the toggled signals of an exclusive button group into one Click callback with the index of
 * the chosen button.
 */
#include "shared/option_group.h"

#include <QAbstractButton>
#include <QButtonGroup>

OptionGroup::OptionGroup(QObject* parent) : QObject(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
}

int OptionGroup::Add(QAbstractButton* button) {
    const int index = Count();
    buttons_.append(button);
    button->setCheckable(true);
    group_->addButton(button, index);
    connect(button, &QAbstractButton::toggled, this, [this, index](bool checked) { Toggled(index, checked); });
    return index;
}

QAbstractButton* OptionGroup::Button(int index) const {
    return index >= 0 && index < Count() ? buttons_.at(index) : nullptr;
}

void OptionGroup::Toggled(int index, bool checked) {
    // Moving from option 0 to 2 toggles both buttons; the one switched off is ignored here, so
    // Click runs once, with 2.
    if (!checked || programmatic_ || index == selected_) return;
    selected_ = index;
    if (Click) Click(index);
}

void OptionGroup::Select(int index) {
    QAbstractButton* button = Button(index);
    if (!button) return;
    programmatic_ = true;
    button->setChecked(true);
    // The flag silences Toggled, so Click runs exactly once below, even if the button was already
    // checked and sent no signal.
    programmatic_ = false;
    selected_ = index;
    if (Click) Click(index);
}

void OptionGroup::Clear() {
    programmatic_ = true;
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted
    // meanwhile.
    group_->setExclusive(false);
    for (QAbstractButton* b : std::as_const(buttons_)) b->setChecked(false);
    group_->setExclusive(true);
    programmatic_ = false;
    selected_ = -1;
}
