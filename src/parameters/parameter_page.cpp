#include "parameters/parameter_page.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_check.h"
#include "shared/busy_cursor.h"
#include "shared/option_group.h"
#include "shared/services.h"
#include "shared/up_down_control.h"
#include "shared/wrapping_button.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Up and Down in a value's text box work its arrows: the keyboard user
// changes a value where the value is shown.
class ArrowKeys : public QObject {
public:
    ArrowKeys(QLineEdit* text, UpDownControl* ud) : QObject(text), ud_(ud) { text->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up)
            ud_->StepUp();
        else if (key == Qt::Key_Down)
            ud_->StepDown();
        else
            return false;
        return true;
    }

private:
    UpDownControl* ud_;
};

// The page's frames inside the scroll area. Their captions wrap, so the
// height they need depends on the width they get: the scroll area takes the
// height for the width it has (heightForWidth), not the sum of every caption
// at its narrowest, and scrolls only when the window is smaller than that.
class PageContent : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

// The narrowest width `text` takes on at most two lines broken at spaces
// only; never less than its longest word.
int TwoLineWidth(const QFontMetrics& fm, const QString& text) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int best = fm.horizontalAdvance(words.join(QLatin1Char(' ')));
    for (qsizetype k = 1; k < words.size(); ++k) {
        const int first = fm.horizontalAdvance(words.mid(0, k).join(QLatin1Char(' ')));
        const int rest = fm.horizontalAdvance(words.mid(k).join(QLatin1Char(' ')));
        best = std::min(best, std::max(first, rest));
    }
    return best;
}

// How wide a wrapping caption must stay: its longest word whole, and a short
// caption on two lines at most (a long explanation may take more lines, or it
// would push its column wider than a small window).
int CaptionMinimumWidth(const QFontMetrics& fm, const QString& text) {
    int longestWord = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, fm.horizontalAdvance(word));
    const int twoLineCap = fm.averageCharWidth() * 32;
    return std::max(longestWord, std::min(TwoLineWidth(fm, text), twoLineCap)) + 2;
}

}  // namespace

void ParamPage_KeepCaptionsWhole(QWidget* content) {
    for (QLabel* label : content->findChildren<QLabel*>()) {
        if (!label->wordWrap() || label->text().isEmpty()) continue;
        const QMargins m = label->contentsMargins();
        label->setMinimumWidth(CaptionMinimumWidth(label->fontMetrics(), label->text()) + m.left() + m.right() +
                               2 * label->margin());
    }
    for (QAbstractButton* button : content->findChildren<QAbstractButton*>()) {
        if (!button->hasHeightForWidth() || button->text().isEmpty()) continue;
        // The wrapping button's own narrowest width holds its longest word
        // beside the indicator; widen the text part to the caption's width.
        const QFontMetrics fm = button->fontMetrics();
        int longestWord = 0;
        for (const QString& word : button->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, fm.horizontalAdvance(word));
        button->setMinimumWidth(button->minimumSizeHint().width() - longestWord +
                                CaptionMinimumWidth(fm, button->text()));
    }
}

ParameterPage::ParameterPage(const QString& formName, const QString& tabKey, ParamGateTick gateTick)
    : gateTick_(gateTick) {
    setObjectName(formName);
    picTab = new QWidget(this);
    picTab->setObjectName(QStringLiteral("picTab"));
    picTab->setProperty("Tag", tabKey);

    auto* scroll = new QScrollArea(picTab);
    scroll->setObjectName(QStringLiteral("scrParameters"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    content_ = new PageContent(scroll);
    content_->setObjectName(QStringLiteral("picParameters"));
    scroll->setWidget(content_);
    auto* layout = new QVBoxLayout(picTab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    tmrIgnOnOffCheck = new QTimer(this);
    tmrIgnOnOffCheck->setObjectName(QStringLiteral("tmrIgnOnOffCheck"));
    tmrIgnOnOffCheck->setInterval(PARAMPAGE_GATE_INTERVAL_MS);
    connect(tmrIgnOnOffCheck, &QTimer::timeout, this, [this] { tmrIgnOnOffCheck_Timer(); });
}

ParameterPage::~ParameterPage() = default;

void ParameterPage::OpenTab() {
    // The page's layout must not hold the content at the sum of its captions' narrowest heights.
    if (QLayout* layout = content_->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    LoadControls();
    // The loaders set some captions; their widths follow from the texts they show.
    ParamPage_KeepCaptionsWhole(content_);
    gate_.SetControls(GateControls());
    gate_.Open();
    if (gateTick_ == ParamGateTick::Timer) tmrIgnOnOffCheck->start();
}

void ParameterPage::CloseTab() {
    tmrIgnOnOffCheck->stop();
    gate_.Close();
}

void ParameterPage::tmrIgnOnOffCheck_Timer() {
    const CommsTick commsTick;
    gate_.GateTick();
}

void ParameterPage::Edit(const std::function<void()>& handler, QWidget* control) {
    if (editDepth_++ == 0) BeginEdit(control);
    handler();
    if (--editDepth_ == 0) EndEdit();
}

void ParameterPage::BeginEdit(QWidget* control) {
    editControl_ = control;
    for (const std::shared_ptr<EPROM>& image : {Module1_FuelEPROM, Module1_IgnitionEPROM}) {
        if (image && (checks_.empty() || checks_.front().image != image))
            checks_.push_back({image, std::make_unique<RunningPEMCheck>(*image)});
    }
    pemWritesAtWrote_ = 0;
}

size_t ParameterPage::PEMWrites() const {
    size_t writes = 0;
    for (const Check& c : checks_) writes += c.check->Writes();
    return writes;
}

void ParameterPage::Wrote(bool ok) {
    // A setter whose writes went to a running PEM counts by their read-back
    // at the edit's end; any other failed (the image refused it, a change of
    // several writes was undone, or no running ECU could be reached).
    const size_t writes = PEMWrites();
    if (!ok && writes == pemWritesAtWrote_) editFailed_ = true;
    pemWritesAtWrote_ = writes;
}

void ParameterPage::EndEdit() {
    // The ECU whose PEM may not hold the edit after its read-back.
    std::optional<int16_t> notKept;
    for (Check& c : checks_) {
        if (!c.check->Sent()) continue;
        BusyCursor busy;
        if (!c.check->Confirm() && !notKept) notKept = c.image->GetECUType();
    }
    checks_.clear();
    const bool failed = std::exchange(editFailed_, false);
    if (!notKept && !failed) return;
    const QString setting = ParamPage_SettingName(editControl_);
    Reload();
    // The gate looks at the ignition once a second: an edit in between may
    // meet an ignition already off, which is no fault of the connection.
    const bool ignitionOn = Comms_IsIgnitionOn();
    QString text;
    if (notKept) {
        text = ParamPage_NotKeptText(setting, *notKept, !ignitionOn);
    } else {
        // A change of program code whose undo the PEM did not confirm says so instead.
        const char* usual = ignitionOn ? PARAMPAGE_MSG_WRITE_FAILED : PARAMPAGE_MSG_WRITE_FAILED_IGNITION_OFF;
        text = CodeChange_EditFailedText(QString::fromLatin1(usual), Module1_FuelEPROM.get(),
                                         Module1_IgnitionEPROM.get());
    }
    Misc_MsgBox(text, MsgButtons::OKOnly, QStringLiteral("Error"), MsgIcon::Exclamation);
}

QString ParamPage_NotKeptText(const QString& setting, int16_t ecuType, bool ignitionOff) {
    const QString change = setting.isEmpty() ? QStringLiteral("The change")
                                             : QStringLiteral("The change of \"") + setting + QLatin1Char('"');
    return change + QStringLiteral(" may not have reached the running ECU: ") +
           (ignitionOff ? QStringLiteral("the ignition is off.")
                        : QStringLiteral("the Brightmoor device could not confirm that the ECU's PEM took it.")) +
           QStringLiteral(" The EPROM image holds the new setting, and the page shows it, but the ECU may still use "
                          "the old one. ") +
           (ignitionOff ? QStringLiteral("Switch the ignition on")
                        : QStringLiteral("Check the connection to the Brightmoor device")) +
           QStringLiteral(", then change the setting away and back again, or load the image into its PEM again: save "
                          "it with File > Save ") +
           PEMPartial_ECUName(ecuType) + QStringLiteral(" EPROM, then open the saved file with File > Open.");
}

void ParameterPage::Reload() {
    const bool opening = Module1_TabOpening;
    Module1_TabOpening = true;
    // The loaders set which controls the image allows; the gate keeps its
    // hold on them as it stands.
    gate_.GrayOut().ChangeBeneath([this] { LoadControls(); });
    Module1_TabOpening = opening;
}

void ParameterPage::OnChange(UpDownControl* ud, std::function<void()> handler) {
    connect(ud, &UpDownControl::Change, this, [this, ud, handler = std::move(handler)] { Edit(handler, ud); });
}

void ParameterPage::OnClick(OptionGroup& group, std::function<void(int)> handler) {
    group.Click = [this, &group, handler = std::move(handler)](int index) {
        Edit([&] { handler(index); }, group.Button(index));
    };
}

void ParameterPage::OnClick(QAbstractButton* button, std::function<void()> handler) {
    connect(button, &QAbstractButton::clicked, this,
            [this, button, handler = std::move(handler)] { Edit(handler, button); });
}

// ---------------------------------------------------------------- building blocks

void ParamPage_Columns(QWidget* content, std::initializer_list<std::initializer_list<QWidget*>> columns) {
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    for (const auto& frames : columns) {
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        for (QWidget* frame : frames) column->addWidget(frame);
        column->addStretch(1);
        row->addLayout(column, 1);
    }
}

QGroupBox* ParamPage_Frame(QWidget* parent, const QString& name, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    return frame;
}

QGridLayout* ParamPage_Grid(QWidget* frame) {
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    return grid;
}

void ParamSpinRow::SetEnabled(bool on) const {
    for (QWidget* w : std::initializer_list<QWidget*>{label, text, ud, unit})
        if (w) w->setEnabled(on);
}

void ParamSpinRow::SetAvailable(bool available) const {
    SetEnabled(available);
    if (!available && text) text->clear();
}

void ParamSpinRow::SetVisible(bool on) const {
    for (QWidget* w : std::initializer_list<QWidget*>{label, text, ud, unit})
        if (w) w->setVisible(on);
}

QLineEdit* ParamPage_ValueBox(QWidget* parent, const QString& name, int chars) {
    auto* text = new QLineEdit(parent);
    text->setObjectName(name);
    text->setReadOnly(true);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setFixedWidth(text->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 14);
    // Not the white of a field to type into, nor its text cursor.
    QPalette palette = text->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, palette.brush(group, QPalette::Window));
    text->setPalette(palette);
    text->setCursor(Qt::ArrowCursor);
    return text;
}

void ParamPage_TakesTyping(QLineEdit* text) {
    text->setPalette(QPalette());
    text->setCursor(Qt::IBeamCursor);
}

ParamSpinRow ParamPage_SpinPair(QWidget* parent, const QString& textName, const QString& udName, const SpinRange& range,
                                int chars) {
    ParamSpinRow r;
    r.text = ParamPage_ValueBox(parent, textName, chars);
    r.ud = new UpDownControl(parent);
    r.ud->setObjectName(udName);
    r.ud->SetRange(range.min, range.max);
    r.ud->SetIncrement(range.increment);
    r.ud->setFixedHeight(r.text->sizeHint().height());
    ParamPage_ArrowKeys(r.text, r.ud);
    return r;
}

void ParamPage_ArrowKeys(QLineEdit* text, UpDownControl* ud) { new ArrowKeys(text, ud); }

ParamSpinRow ParamPage_SpinRow(QGridLayout& grid, int row, const QString& caption, const QString& textName,
                               const QString& udName, const SpinRange& range, const QString& unit, int chars,
                               const QString& labelName) {
    QWidget* parent = grid.parentWidget();
    ParamSpinRow r = ParamPage_SpinPair(parent, textName, udName, range, chars);
    if (!caption.isEmpty()) {
        const QString name = labelName.isEmpty() ? QStringLiteral("lbl") + udName.mid(2) : labelName;
        r.label = ParamPage_Label(parent, name, caption, true);
        r.label->setBuddy(r.text);
        grid.addWidget(r.label, row, 0);
        ParamPage_NameSetting(r.ud, caption);
    }
    grid.addWidget(r.text, row, 1);
    grid.addWidget(r.ud, row, 2);
    if (!unit.isEmpty()) {
        r.unit = new QLabel(unit, parent);
        r.unit->setObjectName(QStringLiteral("lbl") + udName.mid(2) + QStringLiteral("Unit"));
        grid.addWidget(r.unit, row, 3);
    }
    return r;
}

QLabel* ParamPage_Label(QWidget* parent, const QString& name, const QString& caption, bool wrap) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setWordWrap(wrap);
    return label;
}

namespace {

const char* const SETTING_PROPERTY = "Setting";

// A caption as a setting's name: no accelerator marks, no trailing colon.
QString SettingCaption(QString caption) {
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed();
}

}  // namespace

void ParamPage_NameSetting(QWidget* control, const QString& name) {
    control->setProperty(SETTING_PROPERTY, SettingCaption(name));
}

QString ParamPage_SettingName(const QWidget* control) {
    if (!control) return QString();
    QStringList parts;
    for (const QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        if (const auto* frame = qobject_cast<const QGroupBox*>(w); frame && !frame->title().isEmpty())
            parts.prepend(SettingCaption(frame->title()));
    }
    QString own = control->property(SETTING_PROPERTY).toString();
    // An option is named by its frame; a check box by its caption.
    if (const auto* check = qobject_cast<const QCheckBox*>(control); check && own.isEmpty())
        own = SettingCaption(check->text());
    if (!own.isEmpty()) parts << own;
    return parts.join(QStringLiteral(" > "));
}

QLabel* ParamPage_HiddenLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->hide();
    return label;
}

QAbstractButton* ParamPage_Option(QWidget* parent, OptionGroup& group, const QString& name, const QString& caption) {
    auto* button = new WrappingRadioButton(caption, parent);
    button->setObjectName(name);
    group.Add(button);
    return button;
}
