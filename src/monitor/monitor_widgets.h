#pragma once
// The widgets the two monitor pages are built of: value labels that change
// their text only when it changed and never move the page's layout,
// indicator labels of a group (one highlighted for the current state), round
// fault lamps, the scale under a bar, and the frames of the aux inputs.

#include "monitor/ign_monitor.h"

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

class QFontMetrics;
class QHBoxLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;

// Sets a label's text only when it differs: an unchanged value costs nothing.
void Monitor_SetText(QLabel* label, const QString& text);
// Sets a bar's position (QSlider already ignores an unchanged value).
void Monitor_SetBar(QSlider* bar, int32_t value);

// A frame of the page: a group box with its caption, named `name`.
QGroupBox* Monitor_Frame(const QString& caption, const QString& name, QWidget* parent);
// A value label: Arial 12 pt bold, centred, "-" at first. Its size is fixed,
// wide enough for `widest` (the widest text it shows), so that a new value
// only repaints the label and never lays the page out again.
QLabel* Monitor_ValueLabel(const QString& name, const QString& widest, QWidget* parent, double pointSize = 12);
QPushButton* Monitor_Button(const QString& name, const QString& caption, QWidget* parent);

// The page's "picTab", which holds every control, with the page's tab key in its Tag.
QWidget* Monitor_PicTab(QWidget* form, const QString& tabKey);
// The widget a monitor page's frames stand on: inside a scroll area filling
// `picTab`, so a page smaller than the frames' room scrolls rather than
// cutting captions and values.
QWidget* Monitor_ScrollPage(QWidget* picTab);
// Narrow inner margins for every frame on `page` (call once its frames
// have their layouts): the monitors need their room for values.
void Monitor_CompactFrames(QWidget* page);
// A frame caption shortened to `room` pixels; a caption "name (aux N)"
// keeps its "(aux N)" and shortens the name.
QString Monitor_FitCaption(const QFontMetrics& metrics, const QString& caption, int room);
// The page's timer: 100 ms, off until the page opens.
QTimer* Monitor_Timer(QWidget* form, const QString& name, std::function<void()> tick);
// The layout of a frame whose values stand one below the other.
QVBoxLayout* Monitor_Column(QGroupBox* frame);
// Value labels one below the other in a frame, each sized for `widest`.
template <size_t N>
void Monitor_ValueColumn(QGroupBox* frame, const std::array<QString, N>& names, const QString& widest,
                         const std::array<QLabel**, N>& labels);

// The frame "RPM": the engine speed over its bar (0 to `max`, a tick every
// 1000) with the scale below.
QGroupBox* Monitor_SpeedFrame(QWidget* parent, const QString& frameName, const QString& labelName,
                              const QString& barName, int32_t max, QLabel*& label, QSlider*& bar);
// The air/fuel ratio and the equivalence ratio side by side, "/" between them.
QHBoxLayout* Monitor_RatioRow(QGroupBox* frame, const QString& afrName, const QString& eqrName, QLabel*& afr,
                              QLabel*& eqr);

// One label of an indicator group ("IDLE", "CRUISE", "WOT"): plain on the
// window's background, or highlighted (the selection colours, framed) for
// the current state.
class MonitorIndicator : public QLabel {
public:
    MonitorIndicator(const QString& caption, const QString& name, QWidget* parent);
    void SetHighlighted(bool on);
    bool Highlighted() const { return on_; }

private:
    bool on_ = false;
};
// Highlights the label `index` of a group and no other; INDICATOR_NONE: none.
template <size_t N>
void Monitor_Highlight(const std::array<MonitorIndicator*, N>& group, int16_t index) {
    for (size_t k = 0; k < N; ++k) group[k]->SetHighlighted(static_cast<int16_t>(k) == index);
}

// A round fault lamp: red while the ECU reports the fault, green while it
// does not, the button-face colour without data.
class MonitorFaultLamp : public QWidget {
public:
    MonitorFaultLamp(const QString& name, QWidget* parent);
    void SetLamp(FaultLamp lamp);
    FaultLamp Lamp() const { return lamp_; }
    // The fill colour now.
    QColor FillColour() const;
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    FaultLamp lamp_ = FaultLamp::Off;
};

// The texts under a bar, each centred below the bar's position of its value.
class MonitorScale : public QWidget {
public:
    MonitorScale(QSlider* bar, QList<std::pair<int32_t, QString>> marks, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPointer<QSlider> bar_;
    QList<std::pair<int32_t, QString>> marks_;
};

// A horizontal bar of a monitor: ticks below, not for the user to move.
QSlider* Monitor_Bar(const QString& name, int32_t min, int32_t max, int32_t value, int32_t tick, QWidget* parent);

// The four aux frames ("Aux 1" .. "Aux 4", named <frameName>_0 .. _3) with
// their value labels (<labelName>_0 .. _3).
void Monitor_AuxFrames(QWidget* parent, const QString& frameName, const QString& labelName,
                       std::array<QGroupBox*, MONITOR_AUX_INPUTS>& frames, std::array<QLabel*, MONITOR_AUX_INPUTS>& labels);
// The four aux frames and their labels: each frame captioned as its input
// is (shortened to its label's width, the whole caption then in the
// frame's tooltip), its label "-", both enabled only for an enabled input.
void Monitor_ShowAuxInputs(const std::array<QGroupBox*, MONITOR_AUX_INPUTS>& frames,
                           const std::array<QLabel*, MONITOR_AUX_INPUTS>& labels);
// The aux texts of a record: only the labels of enabled inputs change.
void Monitor_ShowAuxTexts(const std::array<QLabel*, MONITOR_AUX_INPUTS>& labels, const MonitorAuxTexts& texts);

template <size_t N>
void Monitor_ValueColumn(QGroupBox* frame, const std::array<QString, N>& names, const QString& widest,
                         const std::array<QLabel**, N>& labels) {
    QVBoxLayout* layout = Monitor_Column(frame);
    for (size_t k = 0; k < N; ++k) {
        *labels[k] = Monitor_ValueLabel(names[k], widest, frame);
        layout->addWidget(*labels[k], 0, Qt::AlignHCenter);
    }
}
