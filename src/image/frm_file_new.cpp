/*
 * Shows the new-image wizard as a modal dialog of fixed size and returns the name of the chosen
 * image resource. The choices live in wizard_: a button handler passes the click on to it, and
 * ShowPage then redraws the page from the wizard's state or closes the dialog. Form_Load has to
 * run before exec, since it starts the wizard and fills the first page. Pages share one set of
 * radio buttons and descriptions, which ShowOptions refills.
 */
#include "image/frm_file_new.h"

#include "shared/main_window_ref.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The mouse button and shift state of a press, as the wizard counts them.
int32_t ButtonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return NEWEPROM_LEFT_BUTTON;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// Modifiers add up, so Shift and Ctrl held together give both masks in one value.
int32_t ShiftCode(Qt::KeyboardModifiers modifiers) {
    int32_t shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= NEWEPROM_SHIFT_MASK;
    if (modifiers & Qt::ControlModifier) shift |= NEWEPROM_CTRL_MASK;
    if (modifiers & Qt::AltModifier) shift |= NEWEPROM_ALT_MASK;
    if (modifiers & Qt::MetaModifier) shift |= 8;  // any other key held spoils the combination
    return shift;
}

// A hidden widget normally gives up its place in the layout; with this policy the rows of a page
// with fewer options stay where they are.
void RetainSpace(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

}  // namespace

frmFileNew::frmFileNew(QWidget* owner) : QDialog(owner) {
    setObjectName("frmFileNew");
    setWindowTitle(QStringLiteral("New EPROM"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName("lblPrompt");

    options_ = new QGridLayout;
    auto* options = options_;
    options->setHorizontalSpacing(18);
    options->setVerticalSpacing(12);
    options->setColumnStretch(1, 1);
    for (int k = 0; k < NEWEPROM_BUTTONS; ++k) {
        radio[k] = new QRadioButton(this);
        radio[k]->setObjectName(QStringLiteral("radio_%1").arg(k));
        lblRadio[k] = new QLabel(this);
        lblRadio[k]->setObjectName(QStringLiteral("lblRadio_%1").arg(k));
        // A click on the description picks its button.
        lblRadio[k]->installEventFilter(this);
        RetainSpace(radio[k]);
        RetainSpace(lblRadio[k]);
        options->addWidget(radio[k], k, 0);
        options->addWidget(lblRadio[k], k, 1);
        // clicked comes from the user or from click(), not from setChecked, so ShowPage can set
        // the buttons without coming back in here.
        connect(radio[k], &QRadioButton::clicked, this, [this, k] { radio_Click(k); });
    }

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    cmdPrev = new QPushButton(QStringLiteral("< &Back"), this);
    cmdPrev->setObjectName("cmdPrev");
    // Without auto-default, Back and Cancel don't take over the Enter key when they have the
    // focus; it stays with Next.
    cmdPrev->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setAutoDefault(false);
    cmdNext = new QPushButton(QStringLiteral("&Next >"), this);
    cmdNext->setObjectName("cmdNext");
    cmdNext->setDefault(true);
    // The clicked signal carries neither mouse button nor modifiers, so the press itself is caught
    // in eventFilter.
    cmdNext->installEventFilter(this);
    connect(cmdPrev, &QPushButton::clicked, this, [this] { cmdPrev_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(cmdPrev);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdNext);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(0);
    layout->addWidget(lblPrompt);
    layout->addSpacing(16);
    layout->addLayout(options);
    layout->addSpacing(18);
    layout->addStretch();
    layout->addWidget(rule);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    // Comes last, because it measures the finished layout with all its widgets.
    FixSizeForAllPages();
}

// Works in two passes, as the caption column must have its final width before the pages are
// measured. It fills the widgets without touching wizard_, and leaves the last page in them until
// ShowPage runs.
void frmFileNew::FixSizeForAllPages() {
    const int32_t pages[] = {NEWEPROM_PAGE_ECU, NEWEPROM_PAGE_AIR_METERING, NEWEPROM_PAGE_FUEL_BASELINE,
                             NEWEPROM_PAGE_IGNITION_BASELINE};
    // The descriptions start at the same place on every page.
    int captionWidth = 0;
    for (int32_t page : pages) {
        ShowOptions(page);
        for (QRadioButton* r : radio) captionWidth = std::max(captionWidth, r->sizeHint().width());
    }
    options_->setColumnMinimumWidth(0, captionWidth);
    QSize size(0, 0);
    for (int32_t page : pages) {
        lblPrompt->setText(NewEPROMWizard::PagePrompt(page));
        ShowOptions(page);
        // Has the layout take in the new texts before its size hint is read.
        layout()->activate();
        // Width and height grow separately: pages of 400x300 and 360x340 give 400x340.
        size = size.expandedTo(sizeHint());
    }
    setFixedSize(size);
}

// With two options, buttons 0 and 1 are filled and shown, and those from 2 on are emptied, hidden
// and disabled. Options beyond NEWEPROM_BUTTONS would not appear.
void frmFileNew::ShowOptions(int32_t page) {
    const std::vector<NewEPROMOption> options = NewEPROMWizard::PageOptions(page);
    for (int k = 0; k < NEWEPROM_BUTTONS; ++k) {
        const bool shown = k < static_cast<int>(options.size());
        radio[k]->setText(shown ? options[static_cast<size_t>(k)].caption : QString());
        lblRadio[k]->setText(shown ? options[static_cast<size_t>(k)].description : QString());
        radio[k]->setVisible(shown);
        radio[k]->setEnabled(shown);
        lblRadio[k]->setVisible(shown);
        lblRadio[k]->setEnabled(shown);
    }
}

void frmFileNew::Form_Load() {
    wizard_.Form_Load();
    ShowPage();
    Misc_CenterOverMainForm(this);
}

void frmFileNew::ShowPage() {
    if (wizard_.Closed()) {
        // A wizard closed without a resource name counts as rejected.
        done(wizard_.ResourceName().isEmpty() ? QDialog::Rejected : QDialog::Accepted);
        return;
    }
    lblPrompt->setText(wizard_.Prompt());
    ShowOptions(wizard_.CurrentPage());
    // Exclusive buttons refuse to be all unchecked: lift that while clearing.
    for (int k = 0; k < NEWEPROM_BUTTONS; ++k) {
        radio[k]->setAutoExclusive(false);
        // If SelectedButton matches no index, the page shows no choice at all.
        radio[k]->setChecked(k == wizard_.SelectedButton());
        radio[k]->setAutoExclusive(true);
    }
    cmdNext->setEnabled(wizard_.NextEnabled());
    cmdPrev->setEnabled(wizard_.BackEnabled());
}

void frmFileNew::radio_Click(int index) {
    wizard_.radio_Click(index);
    ShowPage();
}

void frmFileNew::cmdNext_Click() {
    wizard_.cmdNext_Click();
    ShowPage();
    // Keeps the keyboard on Next from page to page, unless the dialog has closed or the new page
    // needs a choice first.
    if (!wizard_.Closed() && cmdNext->isEnabled()) cmdNext->setFocus();
}

void frmFileNew::cmdPrev_Click() {
    wizard_.cmdPrev_Click();
    ShowPage();
}

void frmFileNew::cmdCancel_Click() {
    wizard_.cmdCancel_Click();
    ShowPage();
}

// Both cases only listen: the event still goes on to its widget through the base class.
bool frmFileNew::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cmdNext && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The filter runs before the button handles the press, so the wizard knows button and
        // modifiers by the time cmdNext_Click follows on release.
        wizard_.cmdNext_MouseDown(ButtonCode(press->button()), ShiftCode(press->modifiers()));
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < NEWEPROM_BUTTONS; ++k) {
            // click() takes the same path as a click on the radio button itself, through
            // radio_Click and ShowPage.
            if (watched == lblRadio[k] && radio[k]->isVisible() && radio[k]->isEnabled()) radio[k]->click();
        }
    }
    return QDialog::eventFilter(watched, event);
}

NewEPROMWizardResult NewEPROM_ShowWizard(QWidget* owner) {
    frmFileNew dialog(owner ? owner : Misc_DialogOwner());
    dialog.Form_Load();
    dialog.exec();
    NewEPROMWizardResult result;
    result.resourceName = dialog.ResourceName();
    // Debug mode is reported only along with a resource name, so a cancelled wizard gives false.
    result.debugMode = !result.resourceName.isEmpty() && dialog.debugmode();
    return result;
}
