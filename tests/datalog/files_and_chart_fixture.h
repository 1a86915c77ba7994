#pragma once
// The Data logging page shown with the fakes installed, for saving, loading
// and plotting runs as its user does it: the page's buttons clicked, list
// entries of the chart window clicked and double-clicked.

#include "datalog_fixture.h"
#include "shown_page.h"

#include "datalog/datalog_runs.h"
#include "datalog/frm_datalog_chart.h"
#include "datalog/frm_tab_datalog.h"
#include "datalog/log_chart_view.h"
#include "shared/opengl_probe.h"
#include "support/fakes.h"
#include "support/log_run_samples.h"

#include <QApplication>
#include <QFile>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class FilesAndChart : public DataLogTest {
protected:
    FilesAndChart() {
        DataLog_Init();
        page = DataLog_ShownPage();
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
        EXPECT_TRUE(dir.isValid());
    }
    ~FilesAndChart() override {
        DataLogChart_CloseAll();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A run as a recording leaves it.
    static int32_t SampleRun(int32_t rows, int cols) {
        int32_t tab = -1, slot = -1;
        EXPECT_TRUE(DataLog_NewRun(tab, slot));
        LogRunSamples_Fill(*DataLog_Runs().Model(slot), rows, cols);
        return slot;
    }
    // Loads a file through the Load button.
    void Load(const QString& name) {
        services.prompter.QueueOpenFile(Path(name));
        Click(page->cmdDataLogLoad);
    }
    static QList<frmDataLogChart*> Charts() {
        QList<frmDataLogChart*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<frmDataLogChart*>(w); c && c->isVisible()) out << c;
        return out;
    }
    // The chart window the Plot button opens, with "Time [s]" and `plotted`
    // stored as the X and plot variables, its series drawn through OpenGL or
    // by the painter; null when not exactly one window opened.
    frmDataLogChart* PlotAgainstTime(bool openGL, const QStringList& plotted = {}) {
        services.settings.SaveSetting("Chart", "DefaultXAxisVariable", "Time [s]");
        for (int n = 1; n <= 8; ++n)
            services.settings.SaveSetting("Chart", QStringLiteral("DefaultPlotVariable%1").arg(n),
                                          n <= plotted.size() ? plotted.at(n - 1) : QString());
        Misc_AllowOpenGL(openGL);
        Click(page->cmdDataLogPlot);
        Misc_AllowOpenGL(true);
        const QList<frmDataLogChart*> charts = Charts();
        EXPECT_EQ(charts.size(), 1);
        if (charts.size() != 1) return nullptr;
        EXPECT_EQ(charts.first()->Chart1->UsesOpenGL(), openGL && Misc_OpenGLAvailable());
        return charts.first();
    }
    static QStringList Items(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    static void ClickItem(QListWidget* list, const QString& text, bool twice = false) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->scrollToItem(found.first());
        const QPoint at = list->visualItemRect(found.first()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    RecordingShellHost host;
    QTemporaryDir dir;
    std::unique_ptr<frmTabDataLog> page;
};

// The cases that press Plot, which makes an OpenGL context where the display
// has one (see support/gl_drivers.h).
using FilesAndChartOpenGL = FilesAndChart;
