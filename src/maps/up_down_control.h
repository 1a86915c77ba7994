#pragma once
// A pair of arrow buttons holding a value, for editors that step a value shown
// in a text box beside it. A click on the upper arrow adds one to the value,
// on the lower one takes one off (held down, it repeats); the value stays
// within Min..Max. Change is emitted whenever the value changes, also when
// the program sets it, so that a handler may set it back.

#include <QWidget>
#include <cstdint>

class QToolButton;

class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent = nullptr);

    int32_t Value() const { return value_; }
    // Limited to Min..Max; emits Change when the value differs.
    void SetValue(int32_t value);
    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    // The value is limited to the new range at once.
    void SetMin(int32_t min);
    void SetMax(int32_t max);

    void StepUp() { SetValue(value_ + 1); }
    void StepDown() { SetValue(value_ - 1); }

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

signals:
    void Change();

private:
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    int32_t value_ = 0;
    int32_t min_ = 0;
    int32_t max_ = 100;
};
