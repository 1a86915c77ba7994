#pragma once
// The map tabs on the simulated box: the ignition on for long enough to edit,
// both ECUs running, built-in base images as the global images, live update
// off (writes stay in the images, where the tests read them back).

#include "device/comms.h"
#include "gl_support.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "maps/map_chart.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "shared/tab_host.h"
#include "support/chart_layout_checks.h"
#include "support/ecu_ram.h"
#include "support/gl_drivers.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/layout_checks.h"
#include "support/map_choice.h"
#include "support/short_ignition_off.h"
#include "support/simulated_box.h"
#include "support/tab_page_test.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QValue3DAxis>
#include <QtTest/qtestspontaneevent.h>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Empty global images and the default byte order, before a test sets its images.
inline void MapTab_ResetImages() {
    EPROM_static_Reset();
    EPROM_static_Init();
    Misc_SetByteOrder(true);
}

// ---------------------------------------------------------------- the user's input

// Input as the window system delivers it: to the widget on top at that point
// of the window, a press grabbing the mouse for the moves and the release.
inline QPoint MapTab_InWindow(const QWidget* w, QPoint local) { return w->mapTo(w->window(), local); }
inline void MapTab_Press(const QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(w->window()->windowHandle(), button, {}, MapTab_InWindow(w, local));
}
inline void MapTab_MoveTo(const QWidget* w, QPoint local) {
    QTest::mouseMove(w->window()->windowHandle(), MapTab_InWindow(w, local));
}
inline void MapTab_Release(const QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(w->window()->windowHandle(), button, {}, MapTab_InWindow(w, local));
}
// Turns the mouse wheel by `notches` (positive away from the user: up; with
// Shift held: sideways) over a point of a widget; the event goes to whatever
// lies on top there.
inline void MapTab_Wheel(const QWidget* w, QPoint local, int notches, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* window = w->window();
    const QPoint at = MapTab_InWindow(w, local);
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    QWheelEvent wheel(QPointF(target->mapFrom(window, at)), QPointF(window->mapToGlobal(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(target, &wheel);
}

// The size of a map page in a main window of the given outer size (menu
// bar, tab strip and the frame round the pages taken off).
inline QSize MapTab_PageIn(QSize window) { return window - QSize(14, 80); }

// Shows a page as the tab host does: its picture box at the given size.
inline void MapTab_ShowAt(QWidget& page, QWidget& picTab, QSize size) {
    page.resize(size);
    picTab.setGeometry(QRect(QPoint(0, 0), size));
    page.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();
}

// Every control a user works or reads lies inside the page, and none covers
// another: the frames, buttons, the grid and the chart (what lies over the
// grid on purpose, and the captions above it, aside).
inline void MapTab_ExpectReachable(const QWidget& picTab, const QList<const QWidget*>& overlays) {
    QList<const QWidget*> shown;
    for (const QObject* child : picTab.children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (!w || w->isHidden() || overlays.contains(w) || qobject_cast<const QLabel*>(w)) continue;
        shown << w;
        EXPECT_TRUE(picTab.rect().contains(w->geometry()))
            << w->objectName().toStdString() << " lies outside the page " << picTab.width() << "x" << picTab.height();
    }
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " covers " << shown[j]->objectName().toStdString();
}

// The user walks through a page's map list with the arrow key; at every
// entry the modify frame stands where it stood, beside the grid.
inline void MapTab_ExpectTheModifyFrameStaysPut(QComboBox& list, const QWidget& frame, const QWidget& grid,
                                               std::initializer_list<const QWidget*> topRow = {}) {
    const QRect place = frame.geometry();
    std::vector<QRect> topPlaces;
    for (const QWidget* w : topRow) topPlaces.push_back(w->geometry());
    list.setFocus();
    list.setCurrentIndex(0);
    for (int i = 1; i < list.count(); ++i) {
        QTest::keyClick(&list, Qt::Key_Down);
        QApplication::processEvents();
        SCOPED_TRACE(list.currentText().toStdString());
        ASSERT_EQ(list.currentIndex(), i);
        EXPECT_EQ(frame.geometry(), place);
        EXPECT_GE(frame.x(), grid.geometry().right()) << "beside the grid, never over it";
        size_t k = 0;
        for (const QWidget* w : topRow) EXPECT_EQ(w->geometry(), topPlaces[k++]) << w->objectName().toStdString();
    }
}

// What the map pages share as pages under the live-page cases
// (support/live_page_cases.h): fresh images, no 3-D chart, the page widget.
template <class Page>
struct MapLivePage {
    static constexpr bool kSendsList = true;
    static constexpr bool kRearms = true;
    static constexpr bool kSendsFilters = true;
    MapLivePage() {
        MapTab_ResetImages();
        MapChart_AllowOpenGL(false);
    }
    ~MapLivePage() {
        page.reset();
        EPROM_static_Reset();
        MapChart_AllowOpenGL(true);
    }
    ITabForm& Tab() { return *page; }
    bool MonitoringConfigured() { return page->MonitoringConfigured(); }
    std::unique_ptr<Page> page;
};

class MapTabTest : public TabPageTest {
protected:
    MapTabTest() { MapTab_ResetImages(); }
    ~MapTabTest() override { EPROM_static_Reset(); }

    static std::shared_ptr<EPROM> Base(const char* name) { return TestImage_Base(name); }
    static std::shared_ptr<EPROM> Built(const ImageBuilder& b) { return TestImage_Built(b); }

    void Ram(int target, const EPROM& image, int16_t id, const QByteArray& bytes) {
        EcuRam_Set(box, target, image, id, bytes);
    }
    static QByteArray LiveWord(const EPROM& image, int32_t value) { return EcuRam_Value(image, value); }

    static bool Enabled(const QWidget* w) { return w->isEnabled(); }
    static bool Shown(const QWidget* w) { return !w->isHidden(); }

    // The user at the car with a map page: the page opened before the
    // ignition, then again and again the ignition off, a map chosen or
    // something changed in the car meanwhile, the ignition on and the engine
    // running. While the ECU is off it cannot say which maps it uses: a map
    // chosen then is not called unused; once it runs again it is asked,
    // without the map being chosen again.
    struct MapInUseStep {
        const char* entry;              // chosen while the ignition is off; nullptr: the map shown stays
        std::function<void()> whileOff;  // what changes in the car meanwhile
        bool warned;                    // the warning once the engine runs
    };
    void ExpectMapInUseAskedAtIgnitionOn(ITabForm& page, QComboBox& list, const QLabel& warning, const QWidget& marker,
                                         const std::function<void()>& tick, const std::vector<MapInUseStep>& steps) {
        const QString notUsed = QStringLiteral("Warning! This map is not being used by the ECU!");
        const auto ticks = [&](int n) {
            for (int i = 0; i < n; ++i) {
                services.clock.Advance(0.3);
                tick();
            }
        };
        Ignition(false);
        Open(page);
        EXPECT_EQ(warning.text(), QString());
        for (const MapInUseStep& step : steps) {
            SCOPED_TRACE(step.entry ? step.entry : "the map shown");
            Ignition(false);
            ticks(2);
            const QString before = warning.text();
            if (step.entry) {
                MapTab_ChooseByKeys(list, step.entry);
                EXPECT_EQ(warning.text(), QString()) << "the ECU cannot be asked";
            }
            if (step.whileOff) step.whileOff();
            ticks(2);
            EXPECT_EQ(warning.text(), step.entry ? QString() : before) << "nothing asked while the ECU is off";
            // On for half a second, and the engine runs.
            Ignition(true);
            tick();
            services.clock.Advance(0.6);
            ticks(3);
            EXPECT_EQ(warning.text(), step.warned ? notUsed : QString());
            EXPECT_EQ(Shown(&marker), !step.warned) << "the operating point on a map in use only";
        }
        page.CloseTab();
    }

    // The user at the car with a map page open, the engine running: the
    // ignition off (the page sees it) and on again, and at the ignition-on
    // moment the page asks the ECU which maps it uses; the question gets no
    // answer. Until the ECU answers, the map is not shown as used: no
    // operating point on it. The page asks again until it answers, and then
    // shows the warning when the ECU does not use the map. So too when the
    // question of a selection gets no answer: the map chosen again as the
    // RPM axis editor (`editRpm`) closes, and the reply lost.
    struct UnansweredInUseRow {
        const char* name;
        const char* entry;  // chosen before the ignition goes off
        bool warned;        // the ECU does not use the map
        // 0: a 0.05 s off between two of the watcher's questions just before
        // the moment, so that the ECU boots again when it is asked; more:
        // the box loses that many replies in a row, the first the moment's.
        int lostReplies;
    };
    void ExpectAnUnansweredInUseQuestionAskedAgain(ITabForm& page, QWidget& picTab, QComboBox& list, const QLabel& warning,
                                                   const QWidget& marker, QTimer& timer, QPushButton& editRpm, int target,
                                                   const std::vector<UnansweredInUseRow>& rows) {
        const QString notUsed = QStringLiteral("Warning! This map is not being used by the ECU!");
        const double boot = box.PEM(target).scanDelay;
        ShortIgnitionOff offs(box);
        // When each question of the page reached the box (it asks first
        // whether the ECU runs), and whether the ECU ran then.
        auto asked = std::make_shared<std::vector<std::pair<double, bool>>>();
        box.OnRequest(QByteArray(1, static_cast<char>(BOX_CMD_CHECK_ECU)), [asked, target, &box = box] {
            asked->emplace_back(box.Journal().back().time, box.EcuRunning(target));
        });
        MapTab_ShowAt(*page.Form(), picTab, MapTab_PageIn({1024, 768}));
        for (const UnansweredInUseRow& row : rows) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(row.entry);
            box.PEM(target).scanDelay = boot;
            Open(page);
            MapTab_ChooseByKeys(list, row.entry);
            ShortOff_RunTimer(services.clock, timer, 0.3);
            ASSERT_EQ(warning.text(), row.warned ? notUsed : QString()) << "the ECU answers at once";
            box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_READ_VARIABLE)), BoxFault::NoReply);
            QTest::mouseClick(&editRpm, Qt::LeftButton);
            EXPECT_FALSE(Shown(&marker)) << "the point on a map the ECU may not use";
            // The question left unanswered holds the page's ticks until its
            // answer can no longer come.
            ShortOff_RunTimer(services.clock, timer, 0.3 + COMMS_LATE_REPLY_SECONDS);
            EXPECT_EQ(warning.text(), row.warned ? notUsed : QString()) << "asked again after a selection";
            EXPECT_EQ(Shown(&marker), !row.warned) << "asked again after a selection";
            box.SetIgnition(false);
            ShortOff_RunTimer(services.clock, timer, 1.0);
            const double on = services.clock.Elapsed() + 0.01;
            box.ScheduleIgnition(on, true);
            if (row.lostReplies == 0) {
                // The ECU restarts once the watcher has seen the ignition on
                // for 0.3 s, between two of its questions, and boots for 0.7 s.
                services.clock.Advance(0.02);
                box.PEM(target).scanDelay = 0.7;
                offs.Arm(on, 0.3, 0.02, 0.05);
            } else {
                box.InjectFault(QByteArray(1, static_cast<char>(BOX_CMD_READ_VARIABLE)), BoxFault::NoReply, row.lostReplies);
            }
            const size_t before = asked->size();
            bool pointOnUnusedMap = false;
            // A question left unanswered holds the page's ticks until its
            // answer can no longer come.
            ShortOff_RunTimer(services.clock, timer, 3.0 + row.lostReplies * (0.2 + COMMS_LATE_REPLY_SECONDS),
                              [&] { pointOnUnusedMap = pointOnUnusedMap || (row.warned && Shown(&marker)); });
            // The question at the moment got no answer, as the row says.
            ASSERT_GT(asked->size(), before);
            if (row.lostReplies == 0) {
                ASSERT_TRUE(offs.Placed());
                ASSERT_EQ(offs.QuestionsDuringOff(), 0) << "the watcher never saw the off";
                ASSERT_GT((*asked)[before].first, offs.OffAt()) << "asked after the restart";
                ASSERT_FALSE((*asked)[before].second) << "asked while the ECU boots";
            } else {
                ASSERT_TRUE((*asked)[before].second) << "asked while the ECU runs";
            }
            EXPECT_FALSE(pointOnUnusedMap) << "the operating point drawn on a map the ECU may not use";
            EXPECT_EQ(warning.text(), row.warned ? notUsed : QString());
            EXPECT_EQ(Shown(&marker), !row.warned);
            page.CloseTab();
        }
        box.PEM(target).scanDelay = boot;
    }

    // A page opened with the grid in front makes no 3-D chart, whatever map
    // it shows; choosing "Chart" with a click makes the chart and shows it;
    // the grid chosen again puts it away. Needs OpenGL (under xvfb-run).
    template <class Page>
    void ExpectTheChartMadeWhenFirstShown(Page& page, QWidget* grid, MapChartView* chart,
                                          const std::array<QRadioButton*, 2>& view) {
        page.resize(1400, 900);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, TEST_GL_WINDOW_EXPOSED_MS));
        auto choose = [&](bool chart3D) {
            QTest::mouseClick(view[chart3D ? 1 : 0], Qt::LeftButton);
            QApplication::processEvents();
        };
        Open(page);
        QApplication::processEvents();
        EXPECT_TRUE(grid->isVisible());
        EXPECT_FALSE(chart->isVisible());
        EXPECT_TRUE(chart->ShowsBars());
        EXPECT_TRUE(chart->DrawingPending());
        EXPECT_EQ(chart->Bars(), nullptr);
        EXPECT_EQ(chart->BarsContainer(), nullptr);

        choose(true);
        EXPECT_FALSE(grid->isVisible());
        EXPECT_FALSE(chart->DrawingPending());
        EXPECT_TRUE(chart->Shows3D());
        ASSERT_NE(chart->Bars(), nullptr);
        ASSERT_NE(chart->BarsContainer(), nullptr);
        EXPECT_TRUE(chart->BarsContainer()->isVisible());
        EXPECT_GT(chart->BarsContainer()->width(), 200) << "sized to the page";
        // Axis titles from the grid's captions, labels readable front and rear.
        Q3DBars* bars = chart->Bars();
        EXPECT_FALSE(chart->ColumnsTitle().isEmpty());
        EXPECT_EQ(bars->columnAxis()->title(), chart->ColumnsTitle());
        EXPECT_EQ(bars->rowAxis()->title(), chart->RowsTitle());
        EXPECT_EQ(bars->valueAxis()->title(), chart->ValuesTitle());
        EXPECT_TRUE(bars->columnAxis()->isTitleVisible());
        EXPECT_TRUE(bars->isOrthoProjection()) << "labels at the rear as large as at the front";
        for (QAbstract3DAxis* axis : {static_cast<QAbstract3DAxis*>(bars->columnAxis()),
                                      static_cast<QAbstract3DAxis*>(bars->rowAxis()),
                                      static_cast<QAbstract3DAxis*>(bars->valueAxis())})
            EXPECT_FLOAT_EQ(axis->labelAutoRotation(), 90.0F) << "turned to face the viewer";
        EXPECT_GE(bars->activeTheme()->font().pointSize(), 30);
        Test_KeepGLDriversLoaded();

        choose(false);
        EXPECT_TRUE(grid->isVisible());
        EXPECT_FALSE(chart->isVisible());
        page.CloseTab();
        page.hide();
    }

    // Every caption and value of a map page (`form`, its `picTab`) reads
    // whole in every window from the smallest up (support/layout_checks.h),
    // with each of `entries` chosen by `select`; `liveValue` shows that the
    // live values are on the page.
    template <class Page>
    void ExpectEveryTextWholeAtEveryWindowSize(Page& form, QWidget& picTab, const QStringList& entries,
                                               const std::function<void(const QString&)>& select,
                                               const QLabel& liveValue) {
        Layout_AtWindowSizes(&form, &picTab, [&] { Open(form); }, [&] { form.CloseTab(); }, [&](QSize) {
            ASSERT_NE(liveValue.text(), "-") << "the live values are shown";
            for (const QString& entry : entries) {
                SCOPED_TRACE(entry.toStdString());
                select(entry);
                QApplication::processEvents();
                Layout_ExpectPageWhole(&picTab);
            }
        });
    }

    // The chart of a map page (`form`, its `picTab`), chosen with a click on
    // "Chart" (`view`), names its axes whole in every window from the
    // smallest up, with each of `entries` chosen by `select`: a long map name
    // on the value axis over as many lines as the axis's length needs, every
    // tick label inside the chart.
    template <class Page>
    void ExpectTheChartsTitlesWholeAtEveryWindowSize(Page& form, QWidget& picTab, MapChartView& chart,
                                                     const std::array<QRadioButton*, 2>& view, const QStringList& entries,
                                                     const std::function<void(const QString&)>& select) {
        const auto open = [&] {
            Open(form);
            QTest::mouseClick(view[1], Qt::LeftButton);
        };
        Layout_AtWindowSizes(&form, &picTab, open, [&] { form.CloseTab(); }, [&](QSize) {
            ASSERT_TRUE(chart.isVisible());
            for (const QString& entry : entries) {
                SCOPED_TRACE(entry.toStdString());
                select(entry);
                for (int i = 0; i < 3; ++i) QApplication::processEvents();
                ASSERT_EQ(chart.ValuesTitle(), entry);
                const QChartView* shown = chart.ShowsCurve() ? chart.CurveView() : chart.FlatBarsView();
                ASSERT_TRUE(shown->isVisible());
                Layout_ExpectChartTextsWhole(shown, {chart.ColumnsTitle(), chart.ValuesTitle()});
            }
        });
    }
};
