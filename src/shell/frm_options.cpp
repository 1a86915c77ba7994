/*
 * Builds the dialog in code and moves four check boxes to and from the settings store. The
 * constructor creates the widgets and then loads the stored ticks; Apply writes them back and
 * reopens the connection to the box, OK does the same and closes. Each check box carries its own
 * settings key as a property, so loading and storing run over the same array without a separate
 * list of keys.
 */
#include "shell/frm_options.h"

#include "device/comms.h"
#include "shared/services.h"
#include "shell/gui_device.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("ECUs");
}

frmOptions::frmOptions(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));

    auto* fraECUs = new QGroupBox(QStringLiteral("Connected ECUs"), this);
    fraECUs->setObjectName(QStringLiteral("fraECUs"));
    auto* lblECUs = new QLabel(
        QStringLiteral("The following ECUs in the car are equipped with Brightmoor Programmable EPROM Modules:"), fraECUs);
    lblECUs->setObjectName(QStringLiteral("lblECUs"));
    lblECUs->setWordWrap(true);
    // Caption and settings key, in display order. The index names the widget and is no ECU type
    // number: chkNVRAM_0 is stored under "LH23". The count has to match the size of chkNVRAM in
    // the header.
    const std::array<std::pair<const char*, const char*>, 4> boxes = {{
        {"LH 2.3 (fuel injection ECU on '87 S4 and newer cars)", "LH23"},
        {"EZK (ignition ECU on '87 S4 and newer cars)", "EZK"},
        {"LH 2.2 (fuel injection ECU on '85 - '86 cars)", "LH22"},
        {"EZF (ignition ECU on '85 - '86 cars)", "EZF"},
    }};
    auto* ecuLayout = new QVBoxLayout(fraECUs);
    ecuLayout->addWidget(lblECUs);
    for (size_t i = 0; i < boxes.size(); ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(boxes[i].first), fraECUs);
        box->setObjectName(QStringLiteral("chkNVRAM_") + QString::number(i));
        box->setProperty("Tag", QString::fromLatin1(boxes[i].second));
        ecuLayout->addWidget(box);
        chkNVRAM[i] = box;
    }

    fraBMModel = new QGroupBox(QStringLiteral("Brightmoor model  being used"), this);
    fraBMModel->setObjectName(QStringLiteral("fraBMModel"));
    radioBMModel[1] = new QRadioButton(QStringLiteral("Brightmoor Mk II (connection via USB port)"), fraBMModel);
    radioBMModel[1]->setObjectName(QStringLiteral("radioBMModel_1"));
    // Radio buttons with the same parent exclude each other, so this leaves button 0 unchecked.
    radioBMModel[1]->setChecked(true);
    radioBMModel[0] = new QRadioButton(QStringLiteral("Brightmoor Mk I (connection via serial port)"), fraBMModel);
    radioBMModel[0]->setObjectName(QStringLiteral("radioBMModel_0"));
    auto* modelLayout = new QVBoxLayout(fraBMModel);
    modelLayout->addWidget(radioBMModel[1]);
    modelLayout->addWidget(radioBMModel[0]);

    auto* lblWarning = new QLabel(
        QStringLiteral("Warning! Save your unsaved EPROMs before making changes to the connection settings!"), this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Enter presses OK unless another button has the focus.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdApply = new QPushButton(QStringLiteral("&Apply"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(fraECUs);
    layout->addWidget(fraBMModel);
    layout->addWidget(lblWarning);
    layout->addLayout(buttons);
    // The label wraps, so without a minimum width the layout could squeeze it into many short
    // lines.
    lblECUs->setMinimumWidth(420);

    // Comes last because it walks chkNVRAM, whose pointers are null until the loop above has
    // filled them.
    Form_Load();
}

// Only sets ticks and clears none, which suffices on freshly made, unticked boxes. A key not yet
// stored reads as "0" and leaves its box unticked.
void frmOptions::Form_Load() {
    for (QCheckBox* box : chkNVRAM)
        if (Services().settings->GetSetting(kSection, box->property("Tag").toString(), QStringLiteral("0")) ==
            QLatin1String("1"))
            box->setChecked(true);
}

// Writes all four keys, changed or not, before the reconnect, so that whatever reads them from
// then on finds the new choice.
void frmOptions::cmdApply_Click() {
    for (QCheckBox* box : chkNVRAM)
        Services().settings->SaveSetting(kSection, box->property("Tag").toString(),
                                         box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    setCursor(Qt::WaitCursor);
    // The old connection is closed first, so that connecting starts afresh.
    Comms_ShutDown();
    GUI_ConnectDevice();
    unsetCursor();
}

void frmOptions::cmdOK_Click() {
    cmdApply_Click();
    accept();
}

// Undoes nothing: after Apply the settings stay stored. frmMain compares the enabled ECUs before
// and after the dialog, not its result, so such a change still takes effect there.
void frmOptions::cmdCancel_Click() { reject(); }
