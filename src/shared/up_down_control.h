#pragma once
// A pair of arrow buttons holding a whole-number value, for editors that show
// the value's meaning in a text box beside it (an axis point's speed, a
// parameter in its engineering unit) while the control holds the raw number.
//
// A click on the upper arrow adds Increment, on the lower one takes it off
// (held down, the arrows repeat); with the focus, the Up and Down keys do the
// same. The value stays within Min..Max. Change is emitted whenever the value
// changes, whoever changed it, so that a handler written for "the value is
// now this" runs for the user's clicks and for the program's settings alike;
// setting the value it already has emits nothing. Load is for filling the
// control from stored data: it emits Change even when the value stands, so
// that what is shown beside the control always follows.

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
    // Limited to Min..Max; emits Change whether or not the value differs.
    void Load(int32_t value);
    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    // The value is limited to the new range at once (emitting Change when it
    // moves). Where Min lies above Max, Min is the only value left.
    void SetMin(int32_t min);
    void SetMax(int32_t max);
    void SetRange(int32_t min, int32_t max);
    int32_t Increment() const { return increment_; }
    // The step of one click; values below 1 count as 1.
    void SetIncrement(int32_t increment);

    void StepUp() { SetValue(Clamped(int64_t{value_} + increment_)); }
    void StepDown() { SetValue(Clamped(int64_t{value_} - increment_)); }

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t Clamped(int64_t value) const;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    int32_t value_ = 0;
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t increment_ = 1;
};
