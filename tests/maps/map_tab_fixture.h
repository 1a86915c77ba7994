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
#include "support/ecu_ram.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/simulated_box.h"
#include "support/tab_page_test.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <array>
#include <gtest/gtest.h>
#include <memory>

// Empty global images and the default byte order, before a test sets its images.
inline void MapTab_ResetImages() {
    EPROM_static_Reset();
    EPROM_static_Init();
    Misc_SetByteOrder(true);
}

// What the map pages share as pages under the live-page cases
// (support/live_page_cases.h): fresh images, no 3-D chart, the page widget.
template <class Page>
struct MapLivePage {
    static constexpr bool kSendsList = true;
    static constexpr bool kRearms = true;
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

    // A page opened with the grid in front makes no 3-D chart, whatever map
    // it shows; choosing "Chart" with a click makes the chart and shows it;
    // the grid chosen again puts it away. Needs OpenGL (under xvfb-run).
    template <class Page>
    void ExpectTheChartMadeWhenFirstShown(Page& page, QWidget* grid, MapChartView* chart,
                                          const std::array<QRadioButton*, 2>& view) {
        page.resize(1400, 900);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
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
        GL_KeepDriversLoaded();

        choose(false);
        EXPECT_TRUE(grid->isVisible());
        EXPECT_FALSE(chart->isVisible());
        page.CloseTab();
        page.hide();
    }
};
