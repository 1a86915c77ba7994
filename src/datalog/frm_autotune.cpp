/*
 * Builds the modeless auto tune window and ties it to the shared auto tune module, which holds the
 * settings and the running state. Ticks and typed text go from the widgets to the module; its
 * changed signal comes back to ShowState, which fills the widgets from the module's rows. The free
 * functions at the end open, find and close a single window and hook auto tune into the fuel map.
 * Opening has a fixed order: design state, construction, show, then Form_Load, which needs the
 * shown frame's size.
 */
#include "datalog/frm_autotune.h"

#include "datalog/autotune.h"
#include "maps/fuel_map_autotune.h"
#include "shared/main_window_ref.h"
#include "shared/services.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Becomes null by itself when the closed window is deleted (WA_DeleteOnClose), so the next
// Autotune_Open builds a new one instead of using a dangling pointer.
QPointer<frmAutotune> g_window;

// The position in this list is the region number handed to the module and the row in the grid, so
// the order must match the module's regions.
constexpr std::array<const char*, AUTOTUNE_REGIONS> kRegionCaptions = {
    "Enable auto tune at IDLE:", "Enable auto tune at CRUISE:", "Enable auto tune at WOT:"};

// Pixels of a length in twips on this widget's screen.
int twips(const QWidget& w, int t) { return t * w.logicalDpiX() / 1440; }

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a dialog are auto-default unless told otherwise; Enter in a text box would then
    // press one of them, such as Close or Start.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const char* name, const QString& caption, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A small filled square: the colour a mark button gives.
QFrame* shape(const char* name, QColor colour, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colour);
    f->setPalette(p);
    // At 96 dpi 240 twips are 240 * 96 / 1440 = 16 pixels.
    const int side = twips(*f, 240);
    f->setFixedSize(side, side);
    return f;
}

// What a paste or a drop puts into a box keeps only what can be typed
// there: digits and the point.
QString NumericOnly(QLineEdit& box, const QString& text) {
    const QString kept = Autotune_FilterNumeric(text);
    // setText puts the cursor at the end, so its place is worked out first, counting the dropped
    // characters as lying before it. Pasting "x.7" after "14" gives "14x.7" with the cursor at 5;
    // "14.7" is kept and the cursor goes to 4. setText does not emit textEdited, so the calling
    // handler is not entered again.
    if (kept != text) {
        const int cursor = box.cursorPosition() - static_cast<int>(text.size() - kept.size());
        box.setText(kept);
        box.setCursorPosition(std::max(cursor, 0));
    }
    return kept;
}

QLineEdit* textBox(const QString& name, QWidget* parent) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setAlignment(Qt::AlignRight);
    t->setFixedWidth(t->fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + 16);
    return t;
}

}  // namespace

frmAutotune::frmAutotune(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAutotune"));
    setWindowTitle(QStringLiteral("Auto tune"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    BuildControls();
    // With this window as receiver, Qt ends the connection when the window is destroyed. The call
    // after it is needed because the signal tells of later changes, not of the present state.
    connect(&Autotune_Module(), &AutotuneModule::changed, this, &frmAutotune::ShowState);
    ShowState();
    // The design size: what the controls need.
    adjustSize();
    setFixedSize(sizeHint());
}

frmAutotune::~frmAutotune() = default;

void frmAutotune::BuildControls() {
    Frame1 = new QGroupBox(QStringLiteral("Auto tune configuration"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* rows = new QGridLayout(Frame1);
    rows->setHorizontalSpacing(twips(*this, 120));
    // Addresses of the label members, so that the loop can fill them by region. The numbers do not
    // run on: the second list goes from Label4 to Label6.
    const std::array<QLabel**, 3> targetLabels{&Label1, &Label2, &Label3};
    const std::array<const char*, 3> targetLabelNames{"Label1", "Label2", "Label3"};
    const std::array<QLabel**, 3> plusMinusLabels{&Label4, &Label6, &Label7};
    const std::array<const char*, 3> plusMinusNames{"Label4", "Label6", "Label7"};
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        const auto k = static_cast<size_t>(i);
        auto* box = new QCheckBox(QString::fromLatin1(kRegionCaptions[k]), Frame1);
        box->setObjectName(QStringLiteral("chkEnableAutotune_%1").arg(i));
        chkEnableAutotune[k] = box;
        // clicked comes from the user's action and not from setChecked, so ShowState can set the
        // tick without sending it back to the module.
        connect(box, &QCheckBox::clicked, this, [i](bool ticked) { Autotune_Module().SetEnabled(i, ticked); });
        *targetLabels[k] = label(targetLabelNames[k], QStringLiteral("Target A/FR:"), Frame1);
        txtTargetAFR[k] = textBox(QStringLiteral("txtTargetAFR_%1").arg(i), Frame1);
        connect(txtTargetAFR[k], &QLineEdit::textEdited, this,
                [this, k, i](const QString& text) { Autotune_Module().SetTargetText(i, NumericOnly(*txtTargetAFR[k], text)); });
        *plusMinusLabels[k] = label(plusMinusNames[k], QStringLiteral("+/-"), Frame1);
        txtTargetAFRError[k] = textBox(QStringLiteral("txtTargetAFRError_%1").arg(i), Frame1);
        connect(txtTargetAFRError[k], &QLineEdit::textEdited, this, [this, k, i](const QString& text) {
            Autotune_Module().SetErrorText(i, NumericOnly(*txtTargetAFRError[k], text));
        });
        // The filter stops unwanted characters as they are typed; pastes and drops bring no such
        // key press and are cleaned in the textEdited handlers above.
        for (QLineEdit* t : {txtTargetAFR[k], txtTargetAFRError[k]}) t->installEventFilter(this);
        rows->addWidget(box, i, 0);
        rows->addWidget(*targetLabels[k], i, 1);
        rows->addWidget(txtTargetAFR[k], i, 2);
        rows->addWidget(*plusMinusLabels[k], i, 3);
        rows->addWidget(txtTargetAFRError[k], i, 4);
    }

    Frame2 = new QGroupBox(QStringLiteral("Manipulate selected cells in map"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* marks = new QGridLayout(Frame2);
    cmdMarkAsTuned = button("cmdMarkAsTuned", QStringLiteral("Mark as tuned"), Frame2);
    cmdMarkAsNotVisited = button("cmdMarkAsNotVisited", QStringLiteral("Mark as not visited"), Frame2);
    cmdMarkForbidden = button("cmdMarkForbidden", QStringLiteral("Mark not to be tuned"), Frame2);
    Shape1 = shape("Shape1", QColor(0, 255, 0), Frame2);
    Shape2 = shape("Shape2", QColor(255, 255, 255), Frame2);
    // The key shows the grey the button gives the cells.
    Shape3 = shape("Shape3", QColor(208, 208, 208), Frame2);
    const std::array<QPushButton*, 3> markButtons{cmdMarkAsTuned, cmdMarkAsNotVisited, cmdMarkForbidden};
    const std::array<QFrame*, 3> shapes{Shape1, Shape2, Shape3};
    for (int i = 0; i < 3; ++i) {
        markButtons[static_cast<size_t>(i)]->setMinimumWidth(twips(*this, 2055));
        marks->addWidget(markButtons[static_cast<size_t>(i)], i, 0);
        marks->addWidget(shapes[static_cast<size_t>(i)], i, 1);
    }
    marks->setColumnStretch(2, 1);
    connect(cmdMarkAsTuned, &QPushButton::clicked, this, [this] { cmdMarkAsTuned_Click(); });
    connect(cmdMarkAsNotVisited, &QPushButton::clicked, this, [this] { cmdMarkAsNotVisited_Click(); });
    connect(cmdMarkForbidden, &QPushButton::clicked, this, [this] { cmdMarkForbidden_Click(); });

    lblStatus = label("lblStatus", QString(), this);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);
    // Room for the status, so that the window keeps its size when it shows.
    lblStatus->setMinimumHeight(lblStatus->fontMetrics().height());

    cmdClose = button("cmdClose", QStringLiteral("&Close"), this);
    cmdStartStop = button("cmdStartStop", QStringLiteral("&Start auto-tune"), this);
    // The caption changes between start and stop while the window's size is fixed, so the button
    // is made wide enough for the longer of the two from the beginning.
    const int wide = std::max(cmdStartStop->sizeHint().width(),
                              cmdStartStop->fontMetrics().horizontalAdvance(QStringLiteral("Stop auto-tune")) + 24);
    cmdStartStop->setMinimumWidth(std::max(wide, twips(*this, 1815)));
    cmdClose->setMinimumWidth(twips(*this, 1215));
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdStartStop, &QPushButton::clicked, this, [this] { cmdStartStop_Click(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdClose);
    bottom->addStretch(1);
    bottom->addWidget(cmdStartStop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->addWidget(lblStatus);
    layout->addLayout(bottom);
}

// Goes one way, from module to widgets. It may run while the user types, as a result of the text
// just handed over; setText does not emit textEdited, so no loop arises.
void frmAutotune::ShowState() {
    const AutotuneModule& m = Autotune_Module();
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        const auto k = static_cast<size_t>(i);
        const AutotuneRow& row = m.Row(i);
        // Only a changed text is set again: the user's cursor stays where it is.
        if (txtTargetAFR[k]->text() != row.target) txtTargetAFR[k]->setText(row.target);
        if (txtTargetAFRError[k]->text() != row.error) txtTargetAFRError[k]->setText(row.error);
        txtTargetAFR[k]->setEnabled(row.targetEnabled);
        txtTargetAFRError[k]->setEnabled(row.errorEnabled);
        const QSignalBlocker quiet(chkEnableAutotune[k]);
        chkEnableAutotune[k]->setChecked(row.enabled);
    }
    // This greys the button alone. The title bar and Escape do not pass through it, which is why
    // closeEvent asks the module again.
    cmdClose->setEnabled(m.CloseEnabled());
    lblStatus->setText(m.Status());
    cmdStartStop->setText(m.StartStopCaption());
}

// Puts the window into the owner's lower right corner. Without an owner it stays where the window
// system put it.
void frmAutotune::Form_Load() {
    QWidget* owner = parentWidget();
    if (!owner) return;
    const QRect main = owner->frameGeometry();
    // The window manager may frame a window only after it is shown; until it
    // has, count this window's frame as wide as the owner's.
    QSize own = frameGeometry().size();
    // Equal sizes mean no frame is known yet. An owner 800 by 600 inside a frame of 816 by 639
    // adds 16 and 39 pixels.
    if (own == size()) own += main.size() - owner->size();
    QPoint place(main.x() + main.width() - own.width(), main.y() + main.height() - own.height());
    // A main window partly off the screen must not take this one with it:
    // its buttons stay within reach.
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a
        // window 300 wide may start at 1620 at most. The inner max keeps the upper limit from
        // falling below the lower one, which std::clamp does not allow; a window wider than the
        // screen then starts at its left edge.
        place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() + 1 - own.width())));
        place.setY(std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() + 1 - own.height())));
    }
    move(place);
}

// ---------------------------------------------------------------- handlers

void frmAutotune::cmdClose_Click() { close(); }

void frmAutotune::cmdStartStop_Click() { Autotune_StartStop(); }

void frmAutotune::cmdMarkAsTuned_Click() { Autotune_MarkSelectedTuned(); }

void frmAutotune::cmdMarkAsNotVisited_Click() { Autotune_MarkSelectedNotVisited(); }

void frmAutotune::cmdMarkForbidden_Click() { Autotune_MarkSelectedForbidden(); }

// Setting KeyAscii to 0 is the sign to eventFilter to swallow the key; the region number makes no
// difference.
void frmAutotune::txtTargetAFR_KeyPress(int16_t, int32_t& KeyAscii) {
    if (!Autotune_KeyAllowed(KeyAscii)) KeyAscii = 0;
}

void frmAutotune::txtTargetAFRError_KeyPress(int16_t, int32_t& KeyAscii) {
    if (!Autotune_KeyAllowed(KeyAscii)) KeyAscii = 0;
}

// The close button, reject and Autotune_CloseWindow all end up here, so the module can refuse any
// of them, and the window then stays open. Accepting also deletes the window. QDialog::closeEvent
// is not called, since it would call reject, which closes again.
void frmAutotune::closeEvent(QCloseEvent* event) {
    if (!Autotune_Close()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Escape arrives here. QDialog's own reject would hide the window without a close event, passing
// by the module's say and the deletion.
void frmAutotune::reject() { close(); }

bool frmAutotune::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The filter sees the characters typed into the box; the keys that
        // move the cursor, delete, end the input or are shortcuts (select
        // all, copy, undo) type none and pass.
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Keys such as Backspace, Tab and Return carry control characters below 32 as their text
        // and so go on to the box.
        if (!shortcut && !key->text().isEmpty() && key->text().at(0).unicode() >= 32) {
            for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
                const auto k = static_cast<size_t>(i);
                int32_t ascii = key->text().at(0).unicode();
                if (watched == txtTargetAFR[k]) txtTargetAFR_KeyPress(i, ascii);
                else if (watched == txtTargetAFRError[k]) txtTargetAFRError_KeyPress(i, ascii);
                else continue;
                // Returning true ends the event here, so the box never sees the character. An
                // allowed one leaves the loop and takes the normal way below.
                if (ascii == 0) return true;
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the module's window

void Autotune_Open() {
    // The map selected now decides, even when the window is already open: without a site or on
    // another map the user gets the message and nothing is shown or raised.
    FuelMapAutotuneSite* site = FuelMap_AutotuneSite();
    if (!site || !Autotune_IsBaseMap(site->WhichFuelMapIsSelected())) {
        Misc_MsgBox(QString::fromLatin1(AUTOTUNE_MSG_NOT_BASE_MAP));
        return;
    }
    // The design state must be set before the constructor, whose ShowState reads the module's
    // rows. While auto tune runs it is left out, so that a new window shows the settings in use.
    if (!g_window) {
        // A window loaded anew starts from its design texts, then the settings.
        if (!Autotune_Module().Running()) Autotune_Module().SetDesignState();
        g_window = new frmAutotune(Module1_MainForm());
        g_window->show();
        g_window->Form_Load();
    } else {
        g_window->show();
        g_window->raise();
    }
    g_window->activateWindow();
    // Reached for a new window and for one merely brought to the front, so the module is told in
    // both cases.
    Autotune_WindowOpened();
}

frmAutotune* Autotune_Window() { return g_window.data(); }

// A request, not a certainty: closeEvent may refuse, and the window and its pointer then remain.
void Autotune_CloseWindow() {
    if (g_window) g_window->close();
}

// The fuel map reaches auto tune through these hooks, so this has to run before it can open the
// window or pass on updates. The module is initialised first, before any hook can lead into it.
void Autotune_InstallHooks() {
    Autotune_Init();
    FuelMapAutotuneHooks& hooks = FuelMap_AutotuneHooks();
    hooks.Autotune_Open = Autotune_Open;
    hooks.Autotune_Update = Autotune_Update;
    hooks.Autotune_Running = [] { return Autotune_Module().Running(); };
}
