// The log chart window as the Plot command opens it on a recorded run of
// 38 columns with four variables plotted, for looking at it as a user
// would. Usage: datalog_chart_showcase [png-file] [width] [height] [--flat]
// [--no-x] (without a file it stays open; a width of 0 keeps the size the
// window opened at; --flat draws without OpenGL; --no-x renames the Time and
// RPM columns, so the run has nothing to plot against).

#include "datalog/datalog_runs.h"
#include "datalog/frm_datalog_chart.h"
#include "datalog/log_run_model.h"
#include "shared/opengl_probe.h"
#include "shared/services.h"
#include "support/log_run_samples.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool flat = args.removeAll(QStringLiteral("--flat")) > 0;
    const bool noX = args.removeAll(QStringLiteral("--no-x")) > 0;
    const QString png = args.size() > 1 ? args.at(1) : QString();
    const int width = args.size() > 2 ? args.at(2).toInt() : 1000;
    const int height = args.size() > 3 ? args.at(3).toInt() : 720;
    if (flat) Misc_AllowOpenGL(false);

    int32_t tab = -1, slot = -1;
    DataLog_NewRun(tab, slot);
    LogRunModel& model = *DataLog_Runs().Model(slot);
    LogRunSamples_Fill(model, 2400, 38);
    if (noX) {
        RunTable table = model.Table();
        QStringList header = table.Header();
        header.replaceInStrings(QStringLiteral("Time [s]"), QStringLiteral("Elapsed"));
        for (QString& caption : header)
            if (caption == QLatin1String("RPM")) caption = QStringLiteral("Engine speed");
        table.SetHeader(header);
        model.SetTable(std::move(table));
    }
    const QStringList plotted{QStringLiteral("RPM"), QStringLiteral("A/F ratio"), QStringLiteral("MAP [kPa]"),
                              QStringLiteral("Inj PW [ms]")};
    for (int n = 0; n < plotted.size(); ++n)
        Services().settings->SaveSetting(QStringLiteral("Chart"), QStringLiteral("DefaultPlotVariable%1").arg(n + 1),
                                         plotted.at(n));

    frmDataLogChart* chart = DataLogChart_Open();
    if (!chart) return 2;
    if (width > 0 && height > 0) chart->resize(width, height);
    if (png.isEmpty()) return app.exec();
    for (int i = 0; i < 10; ++i) app.processEvents();
    return chart->grab().save(png) ? 0 : 1;
}
