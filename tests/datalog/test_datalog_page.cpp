// The data-logging page worked as its user works it: boxes clicked, the rate
// and trigger chosen, run tabs clicked and right-clicked, cells selected
// with the mouse, Ctrl+C, the run buttons; and the recording lock.

#include "datalog_fixture.h"
#include "shown_page.h"

#include "datalog/frm_tab_datalog.h"
#include "datalog/log_run_view.h"
#include "support/layout_checks.h"
#include "support/log_run_samples.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

// The shell as the page sees it: every call recorded.
class RecordingHost : public ShellHost {
public:
    QStringList calls;
    void GUI_EnableCopyPaste() override { calls << QStringLiteral("EnableCopyPaste"); }
    void GUI_EnableCopyOnly() override { calls << QStringLiteral("EnableCopyOnly"); }
    void GUI_DisableCopyPaste() override { calls << QStringLiteral("DisableCopyPaste"); }
    void GUI_DisableMainMenus() override { calls << QStringLiteral("DisableMainMenus"); }
    void GUI_EnableMainMenus() override { calls << QStringLiteral("EnableMainMenus"); }
    void GUI_UpdateTabs(const QString& mode) override { calls << QStringLiteral("UpdateTabs ") + mode; }
    void GUI_ShowSelectedTab() override { calls << QStringLiteral("ShowSelectedTab"); }
    void GUI_ShowAuxInputsDialog() override { calls << QStringLiteral("ShowAuxInputsDialog"); }
    bool GUI_ChangeIdleController(bool, bool) override { return false; }
    void UpdateEPROMInfo() override {}
    bool ExperimentalFeaturesEnabled() override { return false; }
};

class DataLogPage : public DataLogTest {
protected:
    DataLogPage() {
        GUI_SetHost(&host);
        DataLog_Init();
        page = DataLog_ShownPage();
        CatalogueInputs in;
        in.mafType = QStringLiteral("Standard MAF");
        in.ignitionRevision = 2;
        in.auxEnabled = {true, false, false, false};
        in.auxName = {QStringLiteral("Boost & more"), QString(), QString(), QString()};
        DataLog_InitVariableListWith(QString(), in);
        DataLog_InitVariableListWith(QStringLiteral("LH"), in);
        Open();
    }
    ~DataLogPage() override {
        page.reset();
        GUI_SetHost(nullptr);
    }

    void Open() {
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
    }
    QCheckBox* Box(int i) const { return page->chkDataLog[static_cast<size_t>(i)]; }
    // A click on the box's square.
    void ClickBox(int i) { QTest::mouseClick(Box(i), Qt::LeftButton, Qt::NoModifier, QPoint(8, Box(i)->height() / 2)); }
    LogRunView* Grid(int32_t slot) const { return page->LogData[static_cast<size_t>(slot)]; }
    // A run of sample rows, as a recording leaves it.
    int32_t SampleRun(int32_t rows, int cols = 4) {
        int32_t tab = -1, slot = -1;
        EXPECT_TRUE(DataLog_NewRun(tab, slot));
        LogRunSamples_Fill(*DataLog_Runs().Model(slot), rows, cols);
        QApplication::processEvents();
        return slot;
    }
    QPoint CellCentre(int32_t slot, int row, int col) const {
        LogRunView* g = Grid(slot);
        return g->visualRect(g->model()->index(row, col)).center();
    }
    void ClickCell(int32_t slot, int row, int col, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(Grid(slot)->viewport(), Qt::LeftButton, mods, CellCentre(slot, row, col));
    }
    QPoint TabCentre(int t) const { return page->tbsDataLog->tabRect(t).center(); }

    RecordingHost host;
    std::unique_ptr<frmTabDataLog> page;
};

}  // namespace

TEST_F(DataLogPage, BoxesShowTheCatalogue) {
    EXPECT_EQ(Box(0)->text(), QStringLiteral("RPM"));
    EXPECT_TRUE(Box(0)->isVisible());
    EXPECT_EQ(Box(0)->parentWidget(), page->fraDataLogFuelVars);
    EXPECT_FALSE(Box(4)->isVisible());  // MAP only with a MAP image
    EXPECT_FALSE(Box(29)->isVisible());  // no ignition image yet
    EXPECT_EQ(Box(47)->text(), QStringLiteral("Boost && more"));
    EXPECT_EQ(Box(47)->parentWidget(), page->fraDataLogAux);
    EXPECT_FALSE(page->fraDataLogKnockCount->isVisible());
    // The second column starts at the tenth offered box.
    EXPECT_EQ(Box(11)->x(), Box(10)->x());
    EXPECT_GT(Box(10)->x(), Box(9)->x());
    EXPECT_LT(Box(10)->y(), Box(9)->y());

    // An ignition image arrives: its boxes and the knock counter, "-" and disabled.
    page->lblDataLogKnockCount->setText(QStringLiteral("17"));
    page->lblDataLogKnockCount->setEnabled(true);
    CatalogueInputs in;
    in.ignitionRevision = 2;
    DataLog_InitVariableListWith(QStringLiteral("EZK"), in);
    EXPECT_TRUE(Box(37)->isVisible());
    EXPECT_EQ(Box(36)->text(), QStringLiteral("Throttle  position"));
    EXPECT_TRUE(page->fraDataLogKnockCount->isVisible());
    EXPECT_EQ(page->lblDataLogKnockCount->text(), QStringLiteral("-"));
    EXPECT_FALSE(page->lblDataLogKnockCount->isEnabled());
}

// The user's clicks tick and untick; the selection follows, except while a
// page opens.
TEST_F(DataLogPage, ClickingABoxChangesTheSelection) {
    ClickBox(5);
    EXPECT_TRUE(Box(5)->isChecked());
    EXPECT_TRUE(DataLog_Variables().Ticked(5));
    EXPECT_EQ(DataLog_Variables().Selection().Stored(), QStringLiteral("LH_AFR"));
    ClickBox(0);
    EXPECT_EQ(DataLog_Variables().Selection().Stored(), QStringLiteral("LH_AFR,LH_RPM"));
    Box(5)->setFocus();
    QTest::keyClick(Box(5), Qt::Key_Space);
    EXPECT_FALSE(DataLog_Variables().Ticked(5));
    EXPECT_EQ(DataLog_Variables().Selection().Stored(), QStringLiteral("LH_RPM"));

    Module1_TabOpening = true;
    ClickBox(1);
    Module1_TabOpening = false;
    EXPECT_TRUE(DataLog_Variables().Ticked(1));
    EXPECT_EQ(DataLog_Variables().Selection().Stored(), QStringLiteral("LH_RPM"));

    // Closing the page stores the selection.
    page->CloseTab();
    EXPECT_EQ(services.settings.Value(QStringLiteral("DataLog"), QStringLiteral("Variables")), QStringLiteral("LH_RPM"));
}

TEST_F(DataLogPage, RateAndTrigger) {
    EXPECT_EQ(page->cmbDataLogRate->count(), 3);
    EXPECT_EQ(page->cmbDataLogRate->currentText(), QStringLiteral("10"));
    EXPECT_EQ(page->tmrDataLog->interval(), 100);
    EXPECT_FALSE(page->tmrDataLog->isActive());
    page->cmbDataLogRate->setFocus();
    QTest::keyClick(page->cmbDataLogRate, Qt::Key_Down);
    EXPECT_EQ(DataLog_Settings().RateText(), QStringLiteral("20"));
    EXPECT_EQ(page->tmrDataLog->interval(), 50);
    QTest::keyClick(page->cmbDataLogRate, Qt::Key_Up);
    QTest::keyClick(page->cmbDataLogRate, Qt::Key_Up);
    EXPECT_EQ(page->tmrDataLog->interval(), 200);
    EXPECT_FALSE(page->tmrDataLog->isActive());

    QTest::mouseClick(page->radioDataLogTrigger[2], Qt::LeftButton);
    EXPECT_EQ(DataLog_Settings().Trigger(), DATALOG_TRIGGER_RPM);
    page->CloseTab();
    EXPECT_EQ(services.settings.Value(QStringLiteral("DataLog"), QStringLiteral("Rate")), QStringLiteral("5"));
    EXPECT_EQ(services.settings.Value(QStringLiteral("DataLog"), QStringLiteral("Trigger")), QStringLiteral("RPM"));

    // A stored rate of 20 shows when the page opens again, 50 ms.
    services.settings.SaveSetting(QStringLiteral("DataLog"), QStringLiteral("Rate"), QStringLiteral("20"));
    services.settings.SaveSetting(QStringLiteral("DataLog"), QStringLiteral("Trigger"), QStringLiteral("WOT"));
    DataLog_LoadSettings();
    EXPECT_EQ(page->cmbDataLogRate->count(), 1);
    EXPECT_TRUE(page->radioDataLogTrigger[1]->isChecked());
    Open();
    EXPECT_EQ(page->cmbDataLogRate->currentText(), QStringLiteral("20"));
    EXPECT_EQ(page->tmrDataLog->interval(), 50);
}

TEST_F(DataLogPage, OpeningHidesAutotuneAndTrimAndShowsTheSelectedRun) {
    page->cmdDataLogTrim->show();
    page->cmdDataLogAutotune->show();
    Open();
    EXPECT_TRUE(page->cmdDataLogTrim->isHidden());
    EXPECT_TRUE(page->cmdDataLogAutotune->isHidden());
    // No run: the five run buttons disabled, no grid shown.
    for (QPushButton* b : {page->cmdDataLogCopy, page->cmdDataLogSave, page->cmdDataLogClose, page->cmdDataLogPlot,
                           page->cmdDataLogDeleteRows})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(page->cmdDataLogLoad->isEnabled());
    for (QFrame* f : page->fraDataLog) EXPECT_TRUE(f->isHidden());
    EXPECT_EQ(page->tbsDataLog->count(), 0);
}

// Run tabs: a click shows its run; closing runs moves the tabs.
TEST_F(DataLogPage, RunTabs) {
    const int32_t a = SampleRun(5), b = SampleRun(8), c = SampleRun(3);
    ASSERT_EQ(page->tbsDataLog->count(), 3);
    EXPECT_EQ(page->tbsDataLog->tabText(2), QStringLiteral("Run 3*"));
    EXPECT_EQ(page->tbsDataLog->currentIndex(), 2);
    EXPECT_TRUE(page->fraDataLog[static_cast<size_t>(c)]->isVisible());
    EXPECT_TRUE(page->cmdDataLogCopy->isEnabled());

    QTest::mouseClick(page->tbsDataLog, Qt::LeftButton, Qt::NoModifier, TabCentre(0));
    EXPECT_EQ(DataLog_CurrentRun(), a);
    EXPECT_TRUE(page->fraDataLog[static_cast<size_t>(a)]->isVisible());
    EXPECT_FALSE(page->fraDataLog[static_cast<size_t>(c)]->isVisible());
    EXPECT_EQ(Grid(a)->model()->rowCount(), 5);

    // Close run (a recorded run asks first; the user says No).
    services.prompter.QueueAnswer(MsgAnswer::No);
    QTest::mouseClick(page->tbsDataLog, Qt::LeftButton, Qt::NoModifier, TabCentre(1));
    QTest::mouseClick(page->cmdDataLogClose, Qt::LeftButton);
    EXPECT_EQ(services.prompter.Texts().back(), QStringLiteral("Save changes to data logging run Run 2?"));
    ASSERT_EQ(page->tbsDataLog->count(), 2);
    EXPECT_EQ(page->tbsDataLog->tabText(1), QStringLiteral("Run 3*"));
    EXPECT_EQ(page->tbsDataLog->currentIndex(), 0);
    EXPECT_EQ(DataLog_CurrentRun(), a);
    EXPECT_FALSE(DataLog_Runs().SlotInUse(b));
}

// The right button on a run tab selects it and opens the pop-up menu; its
// Copy copies that run. Elsewhere on the strip, or another button, no menu.
TEST_F(DataLogPage, RunTabPopupMenu) {
    SampleRun(2);
    const int32_t second = SampleRun(3, 2);
    SampleRun(1);
    QTest::mouseClick(page->tbsDataLog, Qt::RightButton, Qt::NoModifier, TabCentre(1));
    ASSERT_TRUE(page->mnuPopupDataLogTab->isVisible());
    EXPECT_EQ(DataLog_CurrentRun(), second);
    const QStringList items{QStringLiteral("Copy all run data"), QStringLiteral("Save"), QStringLiteral("Close"),
                            QStringLiteral("Plot chart")};
    QStringList shown;
    for (QAction* a : page->mnuPopupDataLogTab->actions()) shown << a->text();
    EXPECT_EQ(shown, items);
    QTest::mouseClick(page->mnuPopupDataLogTab, Qt::LeftButton, Qt::NoModifier,
                      page->mnuPopupDataLogTab->actionGeometry(page->mnuPopupDataLogTabCopy).center());
    EXPECT_FALSE(page->mnuPopupDataLogTab->isVisible());
    EXPECT_EQ(services.clipboard.Text(), DataLog_Runs().Model(second)->Table().AllText(u'.'));
    EXPECT_TRUE(services.clipboard.Text().startsWith(QStringLiteral("Time [s]\tRPM\r\n0.00\t")));
    EXPECT_EQ(services.clipboard.Text().count(QStringLiteral("\r\n")), 4);

    // Right button beside the tabs, left and middle buttons: no menu.
    const QRect last = page->tbsDataLog->tabRect(2);
    QTest::mouseClick(page->tbsDataLog, Qt::RightButton, Qt::NoModifier, QPoint(last.right() + 20, last.center().y()));
    QTest::mouseClick(page->tbsDataLog, Qt::MiddleButton, Qt::NoModifier, TabCentre(0));
    EXPECT_FALSE(page->mnuPopupDataLogTab->isVisible());
    EXPECT_EQ(DataLog_CurrentRun(), second);
    // On the border line shared by two tabs the lower one wins.
    const QRect first = page->tbsDataLog->tabRect(0);
    page->tbsDataLog_MouseDown(2, QPoint(first.right() + 1, first.center().y()));
    EXPECT_EQ(DataLog_Runs().SelectedTab(), 0);
    page->mnuPopupDataLogTab->hide();
}

// Copy all, and a block selected with the mouse copied with Ctrl+C and
// with the Edit menu's Copy.
TEST_F(DataLogPage, CopyFromTheGrid) {
    const int32_t slot = SampleRun(20, 4);
    const RunTable& t = DataLog_Runs().Model(slot)->Table();
    QTest::mouseClick(page->cmdDataLogCopy, Qt::LeftButton);
    EXPECT_EQ(services.clipboard.Text(), t.AllText(u'.'));
    EXPECT_TRUE(services.clipboard.Text().startsWith(QStringLiteral("Time [s]\tRPM\tMAF signal\tMAF signal [%]\r\n")));

    Grid(slot)->scrollToTop();
    ClickCell(slot, 2, 1);
    ClickCell(slot, 4, 2, Qt::ShiftModifier);
    QTest::keyClick(Grid(slot), Qt::Key_C, Qt::ControlModifier);
    const QString block = t.GridText({3, 1, 5, 2}, u'.');
    EXPECT_EQ(services.clipboard.Text(), block);
    EXPECT_EQ(block.count(QStringLiteral("\r\n")), 3);

    ClickCell(slot, 0, 3);
    services.clipboard.SetText(QString());
    page->EditKeyPress(QStringLiteral("LogData"), 3);
    EXPECT_EQ(services.clipboard.Text(), t.Text(0, 3, u'.') + QStringLiteral("\r\n"));
    // Other keys copy nothing.
    services.clipboard.SetText(QString());
    QTest::keyClick(Grid(slot), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(services.clipboard.Text(), QString());

    // A run of its header alone: Ctrl+C copies the cell the cursor stands on.
    const int32_t bare = SampleRun(0, 2);
    QTest::keyClick(Grid(bare), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(services.clipboard.Text(), QStringLiteral("Time [s]\r\n"));
}

// Rows selected with the mouse go with Delete rows; the run is marked and
// the anchor lands on the first row after the deleted ones.
TEST_F(DataLogPage, DeleteRowsSelectedWithTheMouse) {
    const int32_t slot = SampleRun(10, 2);
    DataLog_Runs().SetCaption(0, QStringLiteral("trial.txt"));
    const QString time3 = DataLog_Runs().Model(slot)->Table().Text(3, 0, u'.');
    Grid(slot)->scrollToTop();
    ClickCell(slot, 0, 0);
    ClickCell(slot, 2, 1, Qt::ShiftModifier);
    QTest::mouseClick(page->cmdDataLogDeleteRows, Qt::LeftButton);
    EXPECT_EQ(Grid(slot)->model()->rowCount(), 7);
    EXPECT_EQ(page->tbsDataLog->tabText(0), QStringLiteral("trial.txt*"));
    EXPECT_EQ(Grid(slot)->currentIndex().row(), 0);
    EXPECT_EQ(Grid(slot)->model()->data(Grid(slot)->currentIndex().siblingAtColumn(0)).toString(), time3);

    // The last row: the anchor goes to the new last row.
    Grid(slot)->scrollToBottom();
    ClickCell(slot, 6, 1);
    QTest::mouseClick(page->cmdDataLogDeleteRows, Qt::LeftButton);
    EXPECT_EQ(Grid(slot)->model()->rowCount(), 6);
    EXPECT_EQ(Grid(slot)->currentIndex().row(), 5);

    // Trim (the hidden button) on a run without the pulse-width column.
    page->cmdDataLogTrim->click();
    EXPECT_EQ(services.prompter.Texts().back(), QStringLiteral("Injection pulse width not included in data log"));
}

// A recording holds the page: only Start/Stop, Load and the grids stay.
TEST_F(DataLogPage, RecordingLock) {
    SampleRun(3);
    page->DataLog_DisableControls();
    EXPECT_EQ(host.calls.back(), QStringLiteral("DisableMainMenus"));
    for (QWidget* w : QList<QWidget*>{page->fraDataLogFuelVars, page->fraDataLogIgnVars, page->fraDataLogAux, Box(0), Box(47),
                                      page->fraDataLogRate, page->cmbDataLogRate, page->fraDataLogTrigger,
                                      page->radioDataLogTrigger[0], page->tbsDataLog, page->cmdDataLogCopy,
                                      page->cmdDataLogSave, page->cmdDataLogClose, page->cmdDataLogPlot,
                                      page->cmdDataLogDeleteRows, page->lblDataLogRate, page->cmdConfigAuxInputs})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(page->cmdDataLogStartStop->isEnabled());
    EXPECT_TRUE(page->cmdDataLogLoad->isEnabled());
    EXPECT_TRUE(Grid(DataLog_CurrentRun())->isEnabled());
    // A run created meanwhile (a roll-over) leaves the run buttons held.
    SampleRun(1);
    EXPECT_FALSE(page->cmdDataLogCopy->isEnabled());
    // Clicks on held boxes do nothing.
    ClickBox(0);
    EXPECT_FALSE(DataLog_Variables().Ticked(0));

    page->DataLog_EnableControls();
    EXPECT_EQ(host.calls.back(), QStringLiteral("EnableMainMenus"));
    for (QWidget* w : QList<QWidget*>{page->fraDataLogFuelVars, Box(0), page->cmbDataLogRate, page->tbsDataLog,
                                      page->cmdDataLogCopy, page->cmdDataLogDeleteRows, page->cmdConfigAuxInputs})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Boxes that are not offered stay disabled.
    EXPECT_FALSE(Box(29)->isEnabled());
}

// The grid tells the shell when Copy is possible; a menu opening over it does not.
TEST_F(DataLogPage, GridFocusEnablesCopy) {
    const int32_t slot = SampleRun(3);
    host.calls.clear();
    ClickCell(slot, 0, 0);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("EnableCopyOnly")});
    QTest::mouseClick(page->cmdDataLogLoad, Qt::LeftButton);  // takes the focus
    page->cmdDataLogLoad->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(host.calls.back(), QStringLiteral("DisableCopyPaste"));
}

TEST_F(DataLogPage, AuxInputsButton) {
    QTest::mouseClick(page->cmdConfigAuxInputs, Qt::LeftButton);
    EXPECT_EQ(host.calls.back(), QStringLiteral("ShowAuxInputsDialog"));
}

// A wheel turn over the focused grid scrolls by three rows.
TEST_F(DataLogPage, MouseWheelMember) {
    const int32_t slot = SampleRun(200, 2);
    LogRunView* g = Grid(slot);
    g->setFocus();
    g->SetTopRow(8);
    int32_t keys = 0, rotation = -120, x = 0, y = 0;
    page->MouseWheel(keys, rotation, x, y);
    EXPECT_EQ(g->TopRow(), 11);
    g->SetTopRow(2);
    rotation = 120;
    page->MouseWheel(keys, rotation, x, y);
    EXPECT_EQ(g->TopRow(), 0);
    // Without a focused grid nothing moves.
    page->cmdDataLogLoad->setFocus();
    g->SetTopRow(5);
    page->MouseWheel(keys, rotation, x, y);
    EXPECT_EQ(g->TopRow(), 5);
}

// Rows a recording adds: once the event loop runs, the newest row is the
// current row, in the first column, and in view.
TEST_F(DataLogPage, TheGridFollowsNewRows) {
    const int32_t slot = SampleRun(100, 6);
    LogRunView* g = Grid(slot);
    EXPECT_EQ(g->currentIndex().row(), 99);
    ClickCell(slot, 98, 3);
    LogRunModel& m = *DataLog_Runs().Model(slot);
    for (int i = 0; i < 3; ++i) LogRunSamples_SetRow(m.Table(), m.BeginRow());
    m.CommitRows();
    EXPECT_EQ(g->currentIndex().row(), 98);  // not before the event loop runs
    QApplication::processEvents();
    EXPECT_EQ(g->currentIndex().row(), 102);
    EXPECT_EQ(g->currentIndex().column(), 0);
    EXPECT_TRUE(g->viewport()->rect().intersects(g->visualRect(g->currentIndex())));
}

TEST_F(DataLogPage, ACutColumnCaptionEndsInAnEllipsisUntilTheUserWidensTheColumn) {
    const QString longCaption = QStringLiteral("Throttle pos (1=idle, 2=cruise, 3=full throttle)");
    const int32_t slot = RunWith({"Time [s]", longCaption, "RPM"}, {{"0.05", "1", "800"}});
    QApplication::processEvents();
    auto* header = qobject_cast<RunColumnHeader*>(Grid(slot)->horizontalHeader());
    ASSERT_NE(header, nullptr);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const auto fits = [&](int section) {
        return header->fontMetrics().horizontalAdvance(header->ShownText(section)) <=
               header->sectionSize(section) - 2 * margin;
    };
    EXPECT_EQ(header->ShownText(0), "Time [s]");
    EXPECT_EQ(header->ShownText(2), "RPM");
    const QString cut = header->ShownText(1);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(longCaption.startsWith(cut.chopped(1))) << "cut at its end only";
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(fits(c)) << c;
    EXPECT_EQ(Grid(slot)->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), longCaption);

    // The user drags the column's right edge far to the right: the caption shows whole.
    const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 200, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 200, y));
    ASSERT_GT(header->sectionSize(1), 300);
    EXPECT_EQ(header->ShownText(1), longCaption);
    EXPECT_TRUE(fits(1));
}

// Every caption, button text and status reads whole in every window from the
// smallest up, with runs to work on (so that the run buttons are enabled)
// and an aux input of a long name.
TEST_F(DataLogPage, EveryTextReadsWholeAtEveryWindowSize) {
    SampleRun(20);
    SampleRun(20);
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { Open(); }, [this] { page->CloseTab(); },
                         [this](QSize) { Layout_ExpectPageWhole(page->picTab); });
}
