#pragma once
// The monitors on the simulated box: both ECUs running, the aux inputs as
// without settings, the live list of a monitor sent and one record read
// back, as the pages do.

#include "device/aux_inputs.h"
#include "device/comms.h"
#include "device/live_stream.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/misc_byteorder.h"
#include "shared/tab_host.h"
#include "support/ecu_ram.h"
#include "support/image_test_support.h"
#include "support/monitor_engine.h"
#include "support/simulated_box.h"

#include <QByteArray>
#include <QLocale>
#include <gtest/gtest.h>
#include <memory>

class MonitorTest : public ::testing::Test {
protected:
    MonitorTest() {
        EPROM_static_Reset();
        EPROM_static_Init();
        Misc_SetByteOrder(true);
        AuxInputs_ResetState();
        box.SetIgnition(true);
        services.clock.Advance(1.0);
        EXPECT_TRUE(Comms_Init());
    }
    ~MonitorTest() override {
        AuxInputs_ResetState();
        EPROM_static_Reset();
    }

    static std::shared_ptr<EPROM> Base(const char* name) { return TestImage_Base(name); }

    // The running ECUs' RAM (1 fuel, 2 ignition) as `image` names it.
    void Ram(int target, const EPROM& image, int16_t id, const QByteArray& bytes) { EcuRam_Set(box, target, image, id, bytes); }
    void RamByte(int target, const EPROM& image, int16_t id, int32_t value) { EcuRam_SetByte(box, target, image, id, value); }
    void Bit(int target, const EPROM& image, int16_t id, bool on) { EcuRam_SetBit(box, target, image, id, on); }
    static QByteArray Live(const EPROM& image, int32_t value, int bytes) { return EcuRam_Value(image, value, bytes); }

    // The list sent as the page sends it, and the record the box answers.
    QByteArray Sample(const LiveVariableList& list) {
        EXPECT_TRUE(DataLog_Configure(list.addresses, list.sizes));
        return DataLog_ReadSample();
    }

    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
};

// What the monitor pages share as pages under the live-page cases
// (support/live_page_cases.h): fresh images and aux settings, the page
// widget, and a pace set by every tick the page runs.
template <class Page>
struct MonitorLivePage {
    static constexpr bool kSendsList = true;
    static constexpr bool kRearms = true;
    static constexpr bool kRearmsWithoutRecord = true;
    MonitorLivePage() {
        EPROM_static_Reset();
        EPROM_static_Init();
        AuxInputs_ResetState();
    }
    ~MonitorLivePage() {
        page.reset();
        EPROM_static_Reset();
        AuxInputs_ResetState();
    }
    ITabForm& Tab() { return *page; }
    bool MonitoringConfigured() { return page->MonitoringConfigured(); }
    std::unique_ptr<Page> page;
};

// A monitor page on the simulated box, opened as the tab host opens it and
// ticked by its timer's handler `TickHandler`.
template <class Page, void (Page::*TickHandler)()>
class MonitorPageTest : public MonitorTest {
protected:
    MonitorPageTest() {
        QLocale::setDefault(QLocale::c());
        Monitor_WidebandLaw();  // the A/F ratio is the raw reading / 1000
    }
    ~MonitorPageTest() override { page.reset(); }

    void Open() {
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
    }
    // A tick after `seconds` on the clock.
    void TickAfter(double seconds) {
        services.clock.Advance(seconds);
        ((*page).*TickHandler)();
    }

    std::unique_ptr<Page> page;
};

