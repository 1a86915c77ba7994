#pragma once
// A group of option buttons (radio buttons, index 0 first) with one click
// handler, as a page's option-button array has: the handler gets the index
// of the option that is now chosen.
//
// The handler runs when the user chooses an option that was not chosen (by
// mouse or keyboard) and every time the program chooses one with Select,
// also when it was chosen already: a loader that selects the option the
// image holds gets its handler's display work done (the handler itself
// writes nothing while the page opens). Clear leaves no option chosen and
// runs nothing.

#include <QList>
#include <QObject>
#include <functional>

class QAbstractButton;
class QButtonGroup;

class OptionGroup : public QObject {
    Q_OBJECT
public:
    explicit OptionGroup(QObject* parent = nullptr);

    // Adds a button as the next option; returns its index.
    int Add(QAbstractButton* button);
    QAbstractButton* Button(int index) const;
    int Count() const { return static_cast<int>(buttons_.size()); }

    // The chosen option; -1 while none is.
    int Selected() const { return selected_; }
    // Chooses the option and runs the handler; an index outside the group does nothing.
    void Select(int index);
    // No option chosen; no handler runs.
    void Clear();

    std::function<void(int index)> Click;

private:
    void Toggled(int index, bool checked);
    QButtonGroup* group_ = nullptr;
    QList<QAbstractButton*> buttons_;
    int selected_ = -1;
    bool programmatic_ = false;
};
