// The axis editors on the base images, for looking at them as a user would
// (run under a display, take a screenshot).
// Usage: axis_editors_showcase [seconds-to-stay-open]

#include "image/eprom.h"
#include "maps/frm_axis_editors.h"
#include "support/image_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 0;

    frmRpmEditor rpm(TestImage_Base("QVL_D"));
    rpm.Form_Load();
    rpm.move(20, 20);
    rpm.show();
    // One point moved, as after a few clicks.
    rpm.udRpm[12]->StepUp();

    frmMafPointsEditor maf(TestImage_Base("QVL_D-TPS-GT"));
    maf.Form_Load();
    maf.move(20, rpm.frameGeometry().bottom() + 30);
    maf.show();
    maf.txtMaf[3]->setFocus();

    frmRpmEditorEZK ezk(TestImage_Base("EZK_D-S4"));
    ezk.Form_Load();
    ezk.move(rpm.frameGeometry().right() + 30, 20);
    ezk.show();
    ezk.udRpm[15]->StepUp();

    if (seconds > 0) QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QApplication::quit);
    return app.exec();
}
