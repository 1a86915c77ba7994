/*
 * Builds the About window in code and gives its picture a hidden two-step gesture. A press is
 * turned into numeric button and shift codes, which decide whether the picture's Tag property is
 * armed. A release over the picture then counts as a click, which shows the message if the Tag is
 * set. The Tag is the state that links the two steps, and each press writes it anew.
 */
#include "shell/frm_about.h"

#include "shared/services.h"
#include "shell/app_version.h"
#include "shell/shell_artwork.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Buttons outside these three give 0, which never equals the 1 that arms the picture.
int vbButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// The bits add up: Shift with Ctrl gives 1 + 2 = 3, and Alt on top gives 7.
int vbShift(Qt::KeyboardModifiers m) {
    int s = 0;
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::ControlModifier) s |= 2;
    if (m & Qt::AltModifier) s |= 4;
    return s;
}

}  // namespace

// Reports a press of any button; accepting the event keeps it from passing on to the dialog behind
// the picture.
void AboutPicture::mousePressEvent(QMouseEvent* event) {
    down_ = true;
    emit pressed(event->button(), event->modifiers());
    event->accept();
}

void AboutPicture::mouseReleaseEvent(QMouseEvent* event) {
    // Counts as a click if the press began on the picture and the release is still inside it;
    // dragging off before letting go cancels it.
    const bool click = down_ && rect().contains(event->position().toPoint());
    down_ = false;
    event->accept();
    // Emitted last, because the connected slot shows a message box: down_ is already reset and the
    // event settled by then.
    if (click) emit clicked();
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Brightmoor"));

    Image1 = new AboutPicture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Shell_LogoPixmap(96));
    Image1->setAlignment(Qt::AlignTop);
    connect(Image1, &AboutPicture::pressed, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m) { Image1_MouseDown(vbButton(b), vbShift(m)); });
    connect(Image1, &AboutPicture::clicked, this, [this] { Image1_Click(); });

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont title = lblTitle->font();
    title.setPointSizeF(title.pointSizeF() * 1.8);
    title.setBold(true);
    lblTitle->setFont(title);

    lblDescription = new QLabel(QStringLiteral("Varenne K40 LH-Jetronic and EZK EPROM tuner"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    lblDisclaimer = new QLabel(
        QStringLiteral("Copyright \u00A9 Harrowdale. All rights reserved.\n\n"
                       "This program changes the program code and the maps of engine control units. An unsuitable "
                       "map can damage an engine. Keep a copy of every image you change, and change the maps of a "
                       "running engine only where it is safe to do so."),
        this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    lblDisclaimer->setWordWrap(true);

    lblCredits = new QLabel(QStringLiteral("Thanks to everyone who logged, tested and reported from the roadside."),
                            this);
    lblCredits->setObjectName(QStringLiteral("lblCredits"));
    lblCredits->setWordWrap(true);

    lblWeb = new QLabel(QStringLiteral("www.harrowdale.example/brightmoor"), this);
    lblWeb->setObjectName(QStringLiteral("lblWeb"));
    lblWeb->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(lblTitle);
    text->addWidget(lblDescription);
    text->addWidget(lblVersion);
    text->addSpacing(10);
    text->addWidget(lblDisclaimer);
    text->addSpacing(4);
    text->addWidget(lblCredits);
    text->addWidget(lblWeb);

    auto* top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // The text wraps, so without a minimum width the layout could squeeze it into a narrow, tall
    // column.
    lblDisclaimer->setMinimumWidth(360);
    // Must follow the creation of lblVersion and lblTitle, whose texts it sets.
    Form_Load();
}

void frmAbout::Form_Load() {
    lblVersion->setText(App_VersionText());
    lblTitle->setText(QString::fromLatin1(APP_TITLE));
}

void frmAbout::Image1_MouseDown(int button, int shift) {
    // An exact match: 3 is Shift plus Ctrl, so holding Alt as well (7) does not arm it.
    const bool armed = button == 1 && shift == 3;
    // A press without the keys clears the Tag, so an armed press that was dragged off the picture
    // does not carry over to a later plain click.
    Image1->setProperty("Tag", armed ? QStringLiteral("E") : QString());
}

void frmAbout::Image1_Click() {
    if (Image1->property("Tag").toString().isEmpty()) return;
    Misc_MsgBox(QStringLiteral("Brightmoor was developed on a Varenne K40 S4 with LH 2.3 fuel injection and EZK "
                               "ignition.") +
                    QStringLiteral("\r\n\r\n") +
                    QStringLiteral("Every map, every parameter and the live data were worked out on that car, at the "
                                   "roadside and on the test bench, one PEM at a time.") +
                    QStringLiteral("\r\n\r\n") + QStringLiteral("Thank you for keeping one of them on the road."),
                MsgButtons::OKOnly, QStringLiteral("About the car"), MsgIcon::Information);
    // Disarmed once the message has been shown, so showing it again takes a new armed press.
    Image1->setProperty("Tag", QString());
}
