#pragma once
// What every parameter page stands on: the page frame and the building
// blocks of its controls.
//
// The frame (ParameterPage):
// - OpenTab runs the page's loaders (LoadControls) while the tab host holds
//   Module1_TabOpening, so that the change handlers they set off show their
//   values and write nothing; then the ignition gate: the page's editing
//   controls (GateControls, taken once at the first opening) are usable only
//   while the ignition has been on for half a second, tested at opening and
//   by tmrIgnOnOffCheck every 1000 ms (skipped while a long box operation
//   runs); CloseTab stops the timer and gives back what the gate took. A
//   control the page itself disabled (an option the image does not support)
//   stays disabled when the ignition comes on.
// - Every handler connected through Edit runs as one edit of the user's: the
//   handler writes only while Writing() (not while the page is filled) and
//   notes each write's result with Wrote. What the edit wrote to a running
//   PEM is read back once at its end (RunningPEMCheck): a byte the PEM does
//   not hold as the image is written again, and a PEM that may still differ
//   is marked, and the user is told which setting the running ECU may not
//   use yet (ParamPage_NotKeptText). Such a write counts by its read-back,
//   not by its own answer. A change of several writes (program code, or one
//   value written in several places) reads back through its own change,
//   all or nothing. When a write of the edit failed otherwise (refused, a
//   change undone, no running ECU to reach), the page says so once, in the
//   words every change uses when a PEM may hold part of one. Either way the
//   page shows again what the image holds once the edit is complete.
//
// The building blocks: a frame (QGroupBox) with a grid of rows; a spinner
// row (caption, read-only text box showing the engineering value, the arrow
// pair holding the raw value, the unit); option buttons and check boxes
// whose long captions wrap; the hidden labels that carry a raw value.
// Member names and objectNames are the controls' own names; elements of a
// control array are named <name>_<index>.
//
// A page with a live tick of its own (the enhanced idle controller's 50 ms
// monitor) is made with ParamGateTick::PageTick: no 1000 ms timer runs, and
// the page's tick takes the gate's decision with Gate().Begin(...).
//
// A page derives from ParameterPage, builds its controls in its constructor
// inside Content(), connects them with Edit, and implements LoadControls and
// GateControls:
//
//   frmTabX::frmTabX() : ParameterPage(QStringLiteral("frmTabX"), QStringLiteral("X")) {
//       QGroupBox* fra = ParamPage_Frame(Content(), QStringLiteral("fraThing"), QStringLiteral("Thing"));
//       QGridLayout* grid = ParamPage_Grid(fra);
//       row_ = ParamPage_SpinRow(*grid, 0, QStringLiteral("Value:"), QStringLiteral("txtThing"),
//                                QStringLiteral("udThing"), RANGE, QStringLiteral("rpm")).Bind(txtThing, udThing);
//       OnChange(udThing, [this] { udThing_Change(); });
//   }
//   void frmTabX::udThing_Change() {
//       txtThing->setText(ThingText(udThing->Value()));
//       if (Writing()) Wrote(params.SetThing(udThing->Value()));
//   }
//   void frmTabX::LoadControls() { udThing->Load(params.Thing()); row_.SetAvailable(params.HasThing()); }

#include "device/live_page_frame.h"
#include "parameters/parameter_values.h"
#include "shared/tab_host.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class EPROM;
class OptionGroup;
class QAbstractButton;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTimer;
class RunningPEMCheck;
class UpDownControl;

// Shown once after an edit one of whose writes failed.
inline constexpr const char* PARAMPAGE_MSG_WRITE_FAILED =
    "The change could not be sent to the running ECU: the Brightmoor device did not confirm it. The page now shows "
    "what the EPROM image holds; the ECU may still use the old setting. Check the connection to the Brightmoor "
    "device and make the change again.";
inline constexpr const char* PARAMPAGE_MSG_WRITE_FAILED_IGNITION_OFF =
    "The change could not be sent to the running ECU: the ignition is off. The page now shows what the EPROM image "
    "holds; the ECU may still use the old setting. Switch the ignition on and make the change again.";
inline constexpr int32_t PARAMPAGE_GATE_INTERVAL_MS = 1000;
// Shown once after an edit whose new setting, named `setting` as the page
// shows it, did not read back from the running PEM of `ecuType` after its
// tries: the image holds it and the PEM is marked. `ignitionOff` when the
// ignition was off by then.
QString ParamPage_NotKeptText(const QString& setting, int16_t ecuType, bool ignitionOff);

// What tests the ignition while the page is open.
enum class ParamGateTick {
    Timer,     // tmrIgnOnOffCheck, every 1000 ms
    PageTick,  // the page's own live tick
};

class ParameterPage : public QWidget, public ITabForm {
    Q_OBJECT
public:
    ~ParameterPage() override;

    // ---- ITabForm
    void OpenTab() override;
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // The gate's tick: grayed out unless the ignition has been on for half a second.
    void tmrIgnOnOffCheck_Timer();

    LivePageFrame& Gate() { return gate_; }
    const LivePageFrame& Gate() const { return gate_; }

    QWidget* picTab = nullptr;
    QTimer* tmrIgnOnOffCheck = nullptr;

protected:
    ParameterPage(const QString& formName, const QString& tabKey, ParamGateTick gateTick = ParamGateTick::Timer);

    // The page's loaders in their order; they write nothing.
    virtual void LoadControls() = 0;
    // The controls the ignition gate disables, in the page's order.
    virtual QList<QWidget*> GateControls() = 0;

    // The widget the page lays its frames out on; it scrolls inside picTab
    // when the window is smaller than the page.
    QWidget* Content() const { return content_; }

    // A change handler may write to the image: not while the page is filled.
    static bool Writing() { return !Module1_TabOpening; }
    // Runs the handler as (part of) one edit of the user's, made on
    // `control` (which names the setting in a message).
    void Edit(const std::function<void()>& handler, QWidget* control = nullptr);
    // The result of the writes of one setter of the current edit.
    void Wrote(bool ok);
    // Connections that run their handler through Edit.
    void OnChange(UpDownControl* ud, std::function<void()> handler);
    void OnClick(OptionGroup& group, std::function<void(int)> handler);
    void OnClick(QAbstractButton* button, std::function<void()> handler);

private:
    // The loaders again, as at an opening (writing nothing).
    void Reload();
    // The outermost edit: opens the read-back of both images, then reads
    // back, and tells once what failed.
    void BeginEdit(QWidget* control);
    void EndEdit();
    // Writes sent to a running PEM since the edit began.
    size_t PEMWrites() const;
    LivePageFrame gate_;
    ParamGateTick gateTick_;
    QWidget* content_ = nullptr;
    int editDepth_ = 0;
    bool editFailed_ = false;
    struct Check {
        std::shared_ptr<EPROM> image;  // held while its check is open
        std::unique_ptr<RunningPEMCheck> check;
    };
    std::vector<Check> checks_;
    size_t pemWritesAtWrote_ = 0;
    QPointer<QWidget> editControl_;
};

// ---------------------------------------------------------------- building blocks

// Lays the page's frames out in columns of equal width, each column's frames
// from the top down; call it once the frames exist.
void ParamPage_Columns(QWidget* content, std::initializer_list<std::initializer_list<QWidget*>> columns);
// Every wrapping caption on the page (labels, option buttons, check boxes)
// kept at least as wide as its longest word and, when short, as its text on
// two lines; the page's columns then take the widths their frames need.
void ParamPage_KeepCaptionsWhole(QWidget* content);
// A titled frame on the page.
QGroupBox* ParamPage_Frame(QWidget* parent, const QString& name, const QString& caption);
// The frame's grid: captions in column 0, the text boxes in 1, the arrow
// pairs in 2, the units in 3.
QGridLayout* ParamPage_Grid(QWidget* frame);

// One numeric parameter: its caption, the text box that shows its value (a
// value box: read only, the Up and Down keys in it work the arrows), the
// arrow pair that holds its raw value and the unit after it.
struct ParamSpinRow {
    QLabel* label = nullptr;
    QLineEdit* text = nullptr;
    UpDownControl* ud = nullptr;
    QLabel* unit = nullptr;
    void SetEnabled(bool on) const;
    void SetVisible(bool on) const;
    // Enabled when the image holds the value; otherwise disabled with its text
    // blank, so that nothing unreadable is shown as a value. After the load.
    void SetAvailable(bool available) const;
    // Hands the text box and the arrow pair to the page's members of their names.
    ParamSpinRow Bind(QLineEdit*& textMember, UpDownControl*& udMember) const {
        textMember = text;
        udMember = ud;
        return *this;
    }
};
// A row in `grid` at `row`; an empty caption or unit leaves that cell out.
// The caption label is named "lbl" + the arrow pair's name without its "ud"
// unless a name is given. The text box is wide enough for `chars` digits.
ParamSpinRow ParamPage_SpinRow(QGridLayout& grid, int row, const QString& caption, const QString& textName,
                               const QString& udName, const SpinRange& range, const QString& unit = QString(),
                               int chars = 6, const QString& labelName = QString());
// A text box and its arrow pair side by side (for rows of several values);
// the two are added to `parent`'s layout by the caller.
ParamSpinRow ParamPage_SpinPair(QWidget* parent, const QString& textName, const QString& udName, const SpinRange& range,
                                int chars = 6);
// A text box that shows a value and takes no typing, wide enough for `chars`
// digits: it looks like no field to type into (the window's colour, not an
// entry field's white; no text cursor) but keeps the focus, so that Up and
// Down may work the arrows beside it (ParamPage_ArrowKeys).
QLineEdit* ParamPage_ValueBox(QWidget* parent, const QString& name, int chars = 6);
// The Up and Down keys in a value's text box work its arrow pair.
void ParamPage_ArrowKeys(QLineEdit* text, UpDownControl* ud);
// The look of a field to type into again, for a value box whose keys ask
// for a new value.
void ParamPage_TakesTyping(QLineEdit* text);
// A caption label, word-wrapped when wrap is set.
QLabel* ParamPage_Label(QWidget* parent, const QString& name, const QString& caption, bool wrap = false);
// The name of the setting a control edits, as messages give it: the titles
// of the frames it sits in and its own name (NameSetting: a row's caption,
// or a check box's), from the outermost, joined by " > ", without the
// captions' trailing colons: "Rev. limiter > Fuel cut off RPM".
QString ParamPage_SettingName(const QWidget* control);
// Gives a control without a caption of its own the name of its setting
// (a row's caption names its arrow pair already).
void ParamPage_NameSetting(QWidget* control, const QString& name);
// A label that carries a raw value for whoever reads it but is never shown.
QLabel* ParamPage_HiddenLabel(QWidget* parent, const QString& name);
// An option button of a group; its caption wraps when long.
QAbstractButton* ParamPage_Option(QWidget* parent, OptionGroup& group, const QString& name, const QString& caption);
