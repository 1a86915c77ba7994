// The data-logging page in the program: its slot, the stored settings read at
// start-up, the boxes following the images the user opens, the Edit menu's
// Copy of a run grid and the question about unsaved runs at shut-down.

#include "shell_fixture.h"

#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_runs.h"
#include "datalog/frm_tab_datalog.h"
#include "datalog/log_run_view.h"
#include "shell/shell_hooks.h"
#include "shell/tab_pages.h"
#include "support/log_run_samples.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

class DataLogging : public ShellTest {
protected:
    // The program with its own pages, the data logger told of every tab set.
    frmTabDataLog& StartProgram() {
        Shell_Hooks().DataLog_InitVariableList = DataLog_InitVariableList;
        main = Main(GUI_NewTabForm);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // Active for focus events, whatever else shows on the display meanwhile.
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        auto* page = dynamic_cast<frmTabDataLog*>(main->GUI().Page(TAB_DATALOG));
        EXPECT_NE(page, nullptr);
        return *page;
    }
    void ShowDataLogging() {
        main->GUI().SelectTab(static_cast<int>(main->GUI().Keys().indexOf("DataLogging")));
        QApplication::processEvents();
    }
    int32_t RecordedRun(int32_t rows) {
        int32_t tab = -1, slot = -1;
        EXPECT_TRUE(DataLog_NewRun(tab, slot));
        LogRunSamples_Fill(*DataLog_Runs().Model(slot), rows, 3);
        QApplication::processEvents();
        return slot;
    }
};

TEST_F(DataLogging, TheStoredChoicesAndTheImagesReachThePage) {
    s.settings.SaveSetting("DataLog", "Variables", "LH_RPM,LH_AFR,EZK_KNOCK");
    s.settings.SaveSetting("DataLog", "Rate", "20");
    s.settings.SaveSetting("DataLog", "Trigger", "WOT");
    frmTabDataLog& page = StartProgram();
    ShowDataLogging();
    EXPECT_TRUE(page.picTab->isVisible());
    EXPECT_EQ(page.cmbDataLogRate->currentText(), "20");
    EXPECT_EQ(page.tmrDataLog->interval(), 50);
    EXPECT_TRUE(page.radioDataLogTrigger[1]->isChecked());
    // No image yet: no engine box offered.
    EXPECT_FALSE(page.chkDataLog[0]->isVisible());

    main->FileOpen(WriteImage("tune1.bin", LH23Builder()));
    ShowDataLogging();
    EXPECT_TRUE(page.chkDataLog[0]->isVisible());
    EXPECT_TRUE(page.chkDataLog[0]->isChecked());
    EXPECT_TRUE(page.chkDataLog[5]->isChecked());
    EXPECT_FALSE(page.chkDataLog[1]->isChecked());
    EXPECT_FALSE(page.chkDataLog[32]->isVisible());

    // Loading another fuel image keeps the ticks.
    main->FileOpen(WriteImage("tune2.bin", LH23Builder()));
    ShowDataLogging();
    EXPECT_TRUE(page.chkDataLog[0]->isChecked());
    EXPECT_EQ(DataLog_Variables().Selection().Stored(), "LH_RPM,LH_AFR,EZK_KNOCK");

    // Leaving the page stores what the user changed.
    QTest::mouseClick(page.chkDataLog[1], Qt::LeftButton, Qt::NoModifier, QPoint(8, page.chkDataLog[1]->height() / 2));
    main->SelectFirstTab();
    EXPECT_EQ(s.settings.Value("DataLog", "Variables"), "LH_RPM,LH_AFR,EZK_KNOCK,LH_MAF");
    EXPECT_EQ(s.settings.Value("DataLog", "Rate"), "20");
    EXPECT_EQ(s.settings.Value("DataLog", "Trigger"), "WOT");
}

// Edit > Copy, opened from the menu bar while a run grid has the focus,
// copies the grid's selection.
TEST_F(DataLogging, EditCopyOfTheRunGrid) {
    frmTabDataLog& page = StartProgram();
    ShowDataLogging();
    const int32_t slot = RecordedRun(5);
    LogRunView* grid = page.LogData[static_cast<size_t>(slot)];
    grid->scrollToTop();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(grid->model()->index(1, 1)).center());
    EXPECT_TRUE(main->mnuEditCopy->isEnabled());
    EXPECT_FALSE(main->mnuEditPaste->isEnabled());

    QMenuBar* bar = main->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(main->mnuEdit->menuAction()).center());
    ASSERT_TRUE(main->mnuEdit->isVisible());
    EXPECT_TRUE(main->mnuEditCopy->isEnabled());
    QTest::mouseClick(main->mnuEdit, Qt::LeftButton, Qt::NoModifier, main->mnuEdit->actionGeometry(main->mnuEditCopy).center());
    EXPECT_EQ(s.clipboard.Text(), DataLog_Runs().Model(slot)->Table().Text(1, 1, u'.') + "\r\n");

    // Ctrl+C typed in the grid copies it too.
    s.clipboard.SetText(QString());
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(s.clipboard.Text(), DataLog_Runs().Model(slot)->Table().Text(1, 1, u'.') + "\r\n");
}

// Unsaved runs at shut-down: Cancel and No keep the program; Yes discards them.
TEST_F(DataLogging, UnsavedRunsAreAskedAboutAtShutDown) {
    StartProgram();
    ShowDataLogging();
    RecordedRun(3);
    for (MsgAnswer a : {MsgAnswer::Cancel, MsgAnswer::No}) {
        s.prompter.QueueAnswer(a);
        main->close();
        EXPECT_FALSE(main->Unloaded());
        ASSERT_FALSE(s.prompter.Messages().empty());
        EXPECT_EQ(s.prompter.Texts().back(), "There are unsaved data logging runs in the Data logging tab. "
                                             "Are you sure you want to quit and discard them?");
        EXPECT_EQ(s.prompter.Messages().back().buttons, MsgButtons::YesNoCancel);
    }
    s.prompter.QueueAnswer(MsgAnswer::Yes);
    main->close();
    EXPECT_TRUE(main->Unloaded());
}

TEST_F(DataLogging, ASavedRunIsNotAskedAbout) {
    StartProgram();
    RecordedRun(3);
    DataLog_Runs().SetCaption(0, "trial.txt");
    main->close();
    EXPECT_TRUE(main->Unloaded());
    EXPECT_TRUE(s.prompter.Messages().empty());
}

}  // namespace
