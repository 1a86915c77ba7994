#pragma once
// A tab page on the simulated box, as the tab host and the user at the car
// work it: the ignition on for long enough to edit and the link open before
// the test begins, the host's opening of a page, and the ignition switched
// by the user.

#include "device/comms.h"
#include "shared/tab_host.h"
#include "support/simulated_box.h"

#include <gtest/gtest.h>

class TabPageTest : public ::testing::Test {
protected:
    TabPageTest() {
        Module1_TabOpening = false;
        box.SetIgnition(true);
        services.clock.Advance(1.0);
        EXPECT_TRUE(Comms_Init());
    }
    ~TabPageTest() override { Module1_TabOpening = false; }

    // The tab host's opening of a page.
    static void Open(ITabForm& page) {
        Module1_TabOpening = true;
        page.OpenTab();
        Module1_TabOpening = false;
    }

    // The ignition off, or on again for long enough to edit.
    void Ignition(bool on) {
        box.SetIgnition(on);
        services.clock.Advance(1.0);
    }

    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
};
