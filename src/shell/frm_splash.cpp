/*
 * Lays out a fixed-size, borderless start-up window: the logo on the left, a column of texts on
 * the right. The constructor sets every text but the version, which stays empty until Form_Load is
 * called, so the caller has to call it for the version to appear.
 */
#include "shell/frm_splash.h"

#include "shared/services.h"
#include "shell/app_version.h"
#include "shell/shell_artwork.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

frmSplash::frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QString::fromLatin1(APP_TITLE));
    // Showing the window leaves the keyboard focus where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fraSplash"));
    // The window has no system border, so this one-pixel line marks its edge.
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);

    imgLogo = new QLabel(frame);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(Shell_LogoPixmap(150));
    imgLogo->setAlignment(Qt::AlignTop);

    lblProductName = new QLabel(QString::fromLatin1(APP_TITLE), frame);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont product = lblProductName->font();
    // Scales from the default font, so a 9 point font gives 21.6 points. This relies on the font
    // being sized in points: pointSizeF() returns -1 for one sized in pixels.
    product.setPointSizeF(product.pointSizeF() * 2.4);
    product.setBold(true);
    lblProductName->setFont(product);

    lblDescription = new QLabel(QStringLiteral("EPROM tuner for LH 2.3 fuel injection and EZK ignition"), frame);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);

    lblVersion = new QLabel(frame);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    lblCompany = new QLabel(QStringLiteral("Harrowdale"), frame);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    QFont company = lblCompany->font();
    company.setBold(true);
    lblCompany->setFont(company);

    lblCopyright = new QLabel(QStringLiteral("Copyright \u00A9 Harrowdale. All rights reserved."), frame);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));

    lblWarning = new QLabel(QStringLiteral("This program changes the program code of engine control units. Keep a "
                                           "copy of every image you change."),
                            frame);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(lblProductName);
    text->addWidget(lblDescription);
    text->addWidget(lblVersion);
    text->addSpacing(12);
    text->addWidget(lblCompany);
    text->addWidget(lblCopyright);
    // Takes up the spare height, which keeps the warning at the bottom.
    text->addStretch();
    text->addWidget(lblWarning);

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(22);
    row->addWidget(imgLogo, 0, Qt::AlignTop);
    // Only the text column stretches; the logo keeps its own width.
    row->addLayout(text, 1);

    auto* outer = new QVBoxLayout(this);
    // No margin here, so that the frame's line runs along the window's edge.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // Fixed, so the version text set later cannot resize the window; a longer text has to fit into
    // the room there is.
    setFixedSize(560, 270);
}

void frmSplash::Form_Load() { lblVersion->setText(App_VersionText()); }
