// The data-logging page as the program shows it with a MAP fuel image and an
// EZK image loaded, two aux inputs on and three runs open, for looking at it
// as a user would. Usage: datalog_showcase [png-file] [width] [height]
// (without a file it stays open).

#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/frm_tab_datalog.h"
#include "device/aux_inputs.h"
#include "image/eprom_static.h"
#include "support/image_test_support.h"
#include "support/log_run_samples.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString png = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int width = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    const int height = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 640;

    EPROM_static_Init();
    Module1_FuelEPROM = TestImage_Base("QVL_D-MAP");
    Module1_IgnitionEPROM = TestImage_Base("EZK_D-S4");
    AuxInputs_SetEnabled(1, true);
    AuxInputs_SetName(1, QStringLiteral("Boost"));
    AuxInputs_SetEnabled(3, true);

    DataLog_Init();
    frmTabDataLog page;
    DataLog_Variables().Selection().Load(QStringLiteral("LH_RPM,LH_MAF,LH_AFR,LH_INJPW,EZK_IGNADV,EZK_KNOCK,AUX1"));
    DataLog_InitVariableList(QString());
    DataLog_InitVariableList(QStringLiteral("LH"));
    DataLog_InitVariableList(QStringLiteral("EZK"));
    DataLog_Settings().SetRateItems({QStringLiteral("20")}, 0);

    for (int run = 0; run < 3; ++run) {
        int32_t tab = -1, slot = -1;
        DataLog_NewRun(tab, slot);
        LogRunSamples_Fill(*DataLog_Runs().Model(slot), 2000 + 1000 * run, run == 1 ? 12 : 38);
    }
    DataLog_Runs().SetCaption(0, QStringLiteral("trial & error.txt"));
    DataLog_SelectTab(2);

    page.resize(width, height);
    page.picTab->setGeometry(0, 0, width, height);
    Module1_TabOpening = true;
    page.OpenTab();
    Module1_TabOpening = false;
    page.show();
    if (png.isEmpty()) return app.exec();
    for (int i = 0; i < 5; ++i) app.processEvents();
    return page.grab().save(png) ? 0 : 1;
}
