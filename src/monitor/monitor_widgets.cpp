/*
 * Builds the widgets of a monitor page with their sizes settled at construction, so that later
 * updates change texts, colours and bar positions without laying the page out again. The builders
 * return widgets owned by their Qt parent. An aux frame keeps its whole caption in a dynamic
 * property: Monitor_ShowAuxInputs writes it, and AuxCaptionFitter fits the title to it again after
 * a resize. Monitor_ShowAuxTexts then changes only the value labels. MonitorScale stores no
 * positions but takes them from its slider whenever it paints.
 */
#include "monitor/monitor_widgets.h"

#include "device/aux_inputs.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>

void Monitor_SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

void Monitor_SetBar(QSlider* bar, int32_t value) {
    if (bar->value() != value) bar->setValue(value);
}

QGroupBox* Monitor_Frame(const QString& caption, const QString& name, QWidget* parent) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    return frame;
}

QLabel* Monitor_ValueLabel(const QString& name, const QString& widest, QWidget* parent, double pointSize) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    const QFontMetrics metrics(font);
    // Measured with the bold font set above, plus a small margin. A text wider than `widest` is
    // cut off rather than widening the label.
    label->setFixedSize(metrics.horizontalAdvance(widest) + 8, metrics.height() + 4);
    return label;
}

QPushButton* Monitor_Button(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // In a dialog a push button is auto-default, and Enter could press it; this prevents that.
    button->setAutoDefault(false);
    return button;
}

QWidget* Monitor_PicTab(QWidget* form, const QString& tabKey) {
    auto* picTab = new QWidget(form);
    picTab->setObjectName(QStringLiteral("picTab"));
    picTab->setProperty("Tag", tabKey);
    return picTab;
}

QWidget* Monitor_ScrollPage(QWidget* picTab) {
    auto* scroll = new QScrollArea(picTab);
    scroll->setObjectName(QStringLiteral("scrMonitor"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows with the scroll area and gets scroll bars only when there is less room than
    // its minimum size.
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("picMonitor"));
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(picTab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return page;
}

void Monitor_CompactFrames(QWidget* page) {
    // The search is recursive, so frames inside other frames are narrowed too. A frame that has no
    // layout yet is passed over.
    for (QGroupBox* frame : page->findChildren<QGroupBox*>()) {
        if (QLayout* layout = frame->layout()) layout->setContentsMargins(6, 4, 6, 6);
    }
}

QString Monitor_FitCaption(const QFontMetrics& metrics, const QString& caption, int room) {
    if (metrics.horizontalAdvance(caption) <= room) return caption;
    // The last " (" is taken, so brackets inside the name itself stay part of the name. A caption
    // that starts with " (" has no name to shorten and is cut as a whole.
    const qsizetype open = caption.lastIndexOf(QStringLiteral(" ("));
    if (open > 0 && caption.endsWith(u')')) {
        const QString tail = caption.mid(open);
        // With 100 pixels of room and a tail of 45, the name gets 55. If that would not hold even
        // one wide letter and the ellipsis, the tail is given up and the whole caption is cut at
        // its right end.
        const int nameRoom = room - metrics.horizontalAdvance(tail);
        if (nameRoom > metrics.horizontalAdvance(QStringLiteral("W\u2026")))
            return metrics.elidedText(caption.left(open), Qt::ElideRight, nameRoom) + tail;
    }
    return metrics.elidedText(caption, Qt::ElideRight, room);
}

QTimer* Monitor_Timer(QWidget* form, const QString& name, std::function<void()> tick) {
    constexpr int32_t MONITOR_INTERVAL_MS = 100;
    auto* timer = new QTimer(form);
    timer->setObjectName(name);
    timer->setInterval(MONITOR_INTERVAL_MS);
    // With `form` as the context object, the connection ends when the form is destroyed, so `tick`
    // may use the form. The caller has to start the timer.
    QObject::connect(timer, &QTimer::timeout, form, std::move(tick));
    return timer;
}

QVBoxLayout* Monitor_Column(QGroupBox* frame) {
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(4);
    return layout;
}

QGroupBox* Monitor_SpeedFrame(QWidget* parent, const QString& frameName, const QString& labelName,
                              const QString& barName, int32_t max, QLabel*& label, QSlider*& bar) {
    QGroupBox* frame = Monitor_Frame(QStringLiteral("RPM"), frameName, parent);
    // A period far out of the ECU's range can give a speed of eight digits.
    label = Monitor_ValueLabel(labelName, QStringLiteral("00000000"), frame);
    // The bar has to exist before the MonitorScale below, which keeps a pointer to it and reads
    // its range when painting.
    bar = Monitor_Bar(barName, 0, max, 0, 1000, frame);
    QList<std::pair<int32_t, QString>> marks;
    // One text for each tick of the bar. A `max` of 6500 gives 0 to 6000 and leaves the end of the
    // bar without a text.
    for (int32_t v = 0; v <= max; v += 1000) marks.append({v, QString::number(v)});
    QVBoxLayout* layout = Monitor_Column(frame);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addWidget(bar);
    layout->addWidget(new MonitorScale(bar, marks, frame));
    return frame;
}

QHBoxLayout* Monitor_RatioRow(QGroupBox* frame, const QString& afrName, const QString& eqrName, QLabel*& afr,
                              QLabel*& eqr) {
    afr = Monitor_ValueLabel(afrName, QStringLiteral("000.00"), frame);
    eqr = Monitor_ValueLabel(eqrName, QStringLiteral("000.00"), frame);
    // A value label is used to get the same font and height as its neighbours. It starts as "-",
    // so its text is set separately.
    QLabel* slash = Monitor_ValueLabel(QStringLiteral("lblAFRSlash"), QStringLiteral("/"), frame);
    slash->setText(QStringLiteral("/"));
    // The row has no parent yet: the caller must add it to a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(afr);
    row->addWidget(slash);
    row->addWidget(eqr);
    row->addStretch();
    return row;
}

namespace {

// The property that holds an aux frame's full caption. The title cannot serve for this, as it may
// already be shortened.
const char* const kWholeCaption = "wholeCaption";

// The room for a caption of `frame`: its width less what the style puts
// round a caption, which the frame asks for as its least width.
int CaptionRoom(const QGroupBox* frame, const QString& caption) {
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = caption;
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QFontMetrics metrics = frame->fontMetrics();
    const int blank = metrics.horizontalAdvance(u' ');
    const int text = metrics.horizontalAdvance(caption) + blank;
    // The style's own share is what it asks for beyond the text. For a caption of 80 pixels and a
    // blank of 4, `text` is 84; if the style wants 100, its share is 16, and a frame 150 wide
    // leaves 150 - 16 - 4 = 130 for the caption.
    const int needed =
        frame->style()->sizeFromContents(QStyle::CT_GroupBox, &option, QSize(text, metrics.height()), frame).width();
    return frame->width() - (needed - text) - blank;
}

// An aux caption as wide as its frame allows (so the caption never widens
// the frame); the whole caption in the tooltip when it is shortened.
void FitAuxCaption(QGroupBox* frame) {
    // Starts from the stored caption rather than the title, so a frame that grows gets its full
    // text back.
    const QString caption = frame->property(kWholeCaption).toString();
    const QString shown = Monitor_FitCaption(frame->fontMetrics(), caption, CaptionRoom(frame, caption));
    // Setting a title can start a new layout, and this also runs during a resize, so an unchanged
    // title is left alone.
    if (frame->title() != shown) frame->setTitle(shown);
    frame->setToolTip(shown == caption ? QString() : caption);
}

// Fits an aux frame's caption again whenever the frame is resized.
class AuxCaptionFitter : public QObject {
public:
    // A child of the frame it watches, so it is deleted with it and frame_ stays valid for as long
    // as events arrive.
    explicit AuxCaptionFitter(QGroupBox* frame) : QObject(frame), frame_(frame) { frame->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The property is missing until Monitor_ShowAuxInputs has run. Without this test an
        // earlier resize would replace "Aux 1" with an empty title.
        if (watched == frame_ && event->type() == QEvent::Resize && frame_->property(kWholeCaption).isValid())
            FitAuxCaption(frame_);
        // False passes the event on, so the frame still handles its own resize.
        return false;
    }

private:
    QGroupBox* frame_;
};

}  // namespace

void Monitor_AuxFrames(QWidget* parent, const QString& frameName, const QString& labelName,
                       std::array<QGroupBox*, MONITOR_AUX_INPUTS>& frames, std::array<QLabel*, MONITOR_AUX_INPUTS>& labels) {
    for (size_t k = 0; k < MONITOR_AUX_INPUTS; ++k) {
        frames[k] = Monitor_Frame(QStringLiteral("Aux %1").arg(k + 1), QStringLiteral("%1_%2").arg(frameName).arg(k), parent);
        labels[k] = Monitor_ValueLabel(QStringLiteral("%1_%2").arg(labelName).arg(k), QStringLiteral("-00000.00 unit"), frames[k]);
        Monitor_Column(frames[k])->addWidget(labels[k], 0, Qt::AlignHCenter);
        new AuxCaptionFitter(frames[k]);
        // Its caption, shortened to fit, must not widen it: the frame's width
        // comes from its place alone, never less than its value needs.
        frames[k]->setSizePolicy(QSizePolicy::Ignored, frames[k]->sizePolicy().verticalPolicy());
        // The label's fixed width plus room for the frame's border and margins.
        frames[k]->setMinimumWidth(labels[k]->width() + 24);
    }
}

MonitorIndicator::MonitorIndicator(const QString& caption, const QString& name, QWidget* parent) : QLabel(caption, parent) {
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
    // Without this a label does not paint its Window colour, and the highlight would show only in
    // the text.
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    // Wide enough for its caption in either state; a change of state only repaints it.
    const QFontMetrics metrics(f);
    setMinimumWidth(metrics.horizontalAdvance(caption) + 12);
    setFixedHeight(metrics.height() + 6);
    // SetHighlighted returns early when the state is unchanged. Starting from true makes the next
    // call really set the plain colours.
    on_ = true;
    SetHighlighted(false);
}

void MonitorIndicator::SetHighlighted(bool on) {
    // Monitor_Highlight calls this for the whole group, so only the labels that change are
    // repainted.
    if (on == on_) return;
    on_ = on;
    // Only colours change: the label keeps its size and place.
    QPalette p = palette();
    // The colours come from the application's palette, because the label's own Window and
    // WindowText are overwritten below.
    const QPalette standard = QApplication::palette();
    p.setColor(QPalette::Window, on ? standard.color(QPalette::Highlight) : standard.color(QPalette::Base));
    p.setColor(QPalette::WindowText, on ? standard.color(QPalette::HighlightedText) : standard.color(QPalette::Text));
    setPalette(p);
}

MonitorFaultLamp::MonitorFaultLamp(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setFixedSize(sizeHint());
}

void MonitorFaultLamp::SetLamp(FaultLamp lamp) {
    if (lamp == lamp_) return;
    lamp_ = lamp;
    update();
}

QColor MonitorFaultLamp::FillColour() const {
    switch (lamp_) {
    case FaultLamp::Red: return QColor(255, 0, 0);
    case FaultLamp::Green: return QColor(0, 255, 0);
    case FaultLamp::Off: break;
    }
    // The colour for Off, taken from the palette so that the lamp blends in with the buttons'
    // face.
    return palette().color(QPalette::Button);
}

void MonitorFaultLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(FillColour());
    // Drawn one pixel inside the widget so the smoothed outline is not cut off: 16 by 16 leaves a
    // circle of 14.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

MonitorScale::MonitorScale(QSlider* bar, QList<std::pair<int32_t, QString>> marks, QWidget* parent)
    : QWidget(parent), bar_(bar), marks_(std::move(marks)) {}

QSize MonitorScale::sizeHint() const {
    // The texts stand at even steps: each step needs room for the widest
    // text and a gap, or neighbours run into each other.
    int32_t widest = 0;
    for (const auto& mark : marks_) widest = std::max(widest, fontMetrics().horizontalAdvance(mark.second));
    // Eight marks have seven steps; with a widest text of 30 pixels the hint is 7 * 40 + 30 = 310.
    // An empty list gives 0 steps instead of -1.
    const auto steps = static_cast<int32_t>(std::max<qsizetype>(marks_.size() - 1, 0));
    return {steps * (widest + 10) + widest, fontMetrics().height()};
}

void MonitorScale::paintEvent(QPaintEvent*) {
    // bar_ is a QPointer and turns null when the slider is destroyed; then there is nothing to
    // align with.
    if (!bar_) return;
    QStyleOptionSlider option;
    option.initFrom(bar_);
    option.orientation = bar_->orientation();
    option.minimum = bar_->minimum();
    option.maximum = bar_->maximum();
    option.tickPosition = bar_->tickPosition();
    option.tickInterval = bar_->tickInterval();
    const QRect groove = bar_->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar_);
    const QRect handle = bar_->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar_);
    // The handle's left edge can travel only the groove's width less its own. With a groove of 210
    // and a handle of 10 the span is 200, so on a bar from 0 to 8000 the value 2000 lies 50 pixels
    // along, and half a handle is added to reach its centre.
    const int32_t span = groove.width() - handle.width();
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    for (const auto& [value, text] : marks_) {
        const int32_t offset = QStyle::sliderPositionFromValue(bar_->minimum(), bar_->maximum(), value, span);
        // Where the bar's tick stands, in this widget.
        const int32_t x = mapFromGlobal(bar_->mapToGlobal(QPoint(groove.x() + handle.width() / 2 + offset, 0))).x();
        const int32_t w = fontMetrics().horizontalAdvance(text);
        // Keeps the first and last texts inside the widget: at a width of 300, a text of 40
        // centred on 295 moves from 275 to 260. The inner max keeps the upper limit from falling
        // below 0, for which std::clamp is undefined.
        const int32_t left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        p.drawText(QRect(left, 0, w, height()), Qt::AlignCenter, text);
    }
}

QSlider* Monitor_Bar(const QString& name, int32_t min, int32_t max, int32_t value, int32_t tick, QWidget* parent) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    // Set before the value, which would otherwise be limited to the slider's default range of 0 to
    // 99.
    bar->setRange(min, max);
    bar->setValue(value);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(tick);
    bar->setPageStep(tick);
    // It shows a value; the user does not move it.
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    return bar;
}

void Monitor_ShowAuxInputs(const std::array<QGroupBox*, MONITOR_AUX_INPUTS>& frames,
                           const std::array<QLabel*, MONITOR_AUX_INPUTS>& labels) {
    for (int16_t input = 1; input <= MONITOR_AUX_INPUTS; ++input) {
        const size_t k = static_cast<size_t>(input - 1);
        frames[k]->setProperty(kWholeCaption, AuxInputs_GetCaption(input));
        // Setting the property causes no resize event, so the fitter would not act on a new
        // caption by itself.
        FitAuxCaption(frames[k]);
        // Clears the value of an earlier input setup. A disabled input keeps this "-", as
        // Monitor_ReadAux gives no text for it.
        Monitor_SetText(labels[k], QStringLiteral("-"));
        const bool enabled = AuxInputs_IsEnabled(input);
        frames[k]->setEnabled(enabled);
        labels[k]->setEnabled(enabled);
    }
}

void Monitor_ShowAuxTexts(const std::array<QLabel*, MONITOR_AUX_INPUTS>& labels, const MonitorAuxTexts& texts) {
    for (size_t k = 0; k < labels.size(); ++k) {
        // An empty entry means a disabled input, not a missing value, which arrives as the text
        // "-".
        if (texts[k]) Monitor_SetText(labels[k], *texts[k]);
    }
}
