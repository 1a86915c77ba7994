#pragma once
// The parameter pages on the simulated box: the ignition on for long enough
// to edit, the fuel ECU running on its PEM, the page's image as the fuel image
// and in the fuel PEM, live update on (every edit goes to the PEM through the
// real link, where the tests read it back), and a shell host that logs the
// tab rebuilds and exchanges the idle controller as the program does.

#include "device/box_protocol.h"
#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/idle_controller_exchange.h"
#include "image/running_pem_port.h"
#include "shared/tab_host.h"
#include "shared/up_down_control.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/qt_print.h"
#include "support/simulated_box.h"
#include "support/tab_page_test.h"

#include <QAbstractButton>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

class ParametersTestHost : public NullShellHost {
public:
    void GUI_UpdateTabs(const QString& mode) override { tabRebuilds << mode; }
    bool GUI_ChangeIdleController(bool enhanced, bool keepParameters) override {
        return Module1_FuelEPROM && IdleController_Exchange(*Module1_FuelEPROM, enhanced, keepParameters);
    }

    QStringList tabRebuilds;
};

class ParametersTabTest : public TabPageTest {
protected:
    ParametersTabTest() {
        EPROM_static_Reset();
        EPROM_static_Init();
        GUI_SetHost(&host);
        RunningPEMPort_Install([](int32_t target, int32_t address, const QByteArray& bytes) {
            return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
        });
    }
    ~ParametersTabTest() override {
        GUI_SetHost(nullptr);
        RunningPEMPort_Reset();
        EPROM_static_Reset();
    }

    // The image as the fuel image and in the fuel PEM; edits go to both.
    void Use(const std::shared_ptr<EPROM>& image) {
        Module1_FuelEPROM = image;
        box.PEM(1).content = image->GetImage().leftJustified(16384, char(0xFF));
        EPROM_static_SetLiveUpdate(true);
    }
    void Use(const char* baseImage) { Use(TestImage_Base(baseImage)); }
    static std::shared_ptr<EPROM> Built(const ImageBuilder& builder) { return TestImage_Built(builder); }

    // The user's clicks on an arrow pair (n times).
    static void Up(UpDownControl* ud, int n = 1) {
        for (int i = 0; i < n; ++i) QTest::mouseClick(ud->UpButton(), Qt::LeftButton);
    }
    static void Down(UpDownControl* ud, int n = 1) {
        for (int i = 0; i < n; ++i) QTest::mouseClick(ud->DownButton(), Qt::LeftButton);
    }
    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    const EPROM& Fuel() const { return *Module1_FuelEPROM; }
    uint8_t Byte(int32_t addr) const { return Fuel().ReadByte(addr); }
    uint8_t PemByte(int32_t addr) const { return static_cast<uint8_t>(box.PEM(1).content.at(addr)); }
    int PemWrites() const { return box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM))); }
    // Whether the running PEM holds what the image holds.
    ::testing::AssertionResult PemFollowsImage() const {
        const QByteArray pem = box.PEM(1).content.left(Fuel().GetImageSize());
        if (pem == Fuel().GetImage()) return ::testing::AssertionSuccess();
        for (qsizetype i = 0; i < std::min(pem.size(), Fuel().GetImage().size()); ++i) {
            if (pem.at(i) != Fuel().GetImage().at(i))
                return ::testing::AssertionFailure()
                       << "first difference at 0x" << QString::number(i, 16).toStdString();
        }
        return ::testing::AssertionFailure() << "sizes differ: " << pem.size() << " and " << Fuel().GetImage().size();
    }

    ParametersTestHost host;
};
