#pragma once
// The shell on the simulated box with fake tab pages that log every call the
// host makes, and helpers to put images in place.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "support/qt_print.h"
#include "shared/tab_host.h"
#include "shell/eprom_status_page.h"
#include "shell/frm_main.h"
#include "shell/main_startup.h"
#include "shell/tab_set.h"
#include "support/image_builder.h"
#include "support/simulated_box.h"

#include <QStringList>
#include <ostream>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// Calls of the host into the pages, in order: "open:<key>", "close:<key>",
// "info" (UpdateEPROMInfo), "status:<force>", "key:<grid>:<code>".
struct PageLog {
    QStringList calls;
    // Module1_TabOpening as each OpenTab found it.
    std::vector<bool> flagDuringOpen;
    void Clear() {
        calls.clear();
        flagDuringOpen.clear();
    }
};

class FakePage : public QWidget, public ITabForm, public IEditMenuTarget {
public:
    FakePage(int16_t index, PageLog& log);
    void OpenTab() override;
    void CloseTab() override;
    QWidget* Form() override { return this; }
    void EditKeyPress(const QString& gridName, int16_t keyCode) override;

    QString key;
    QWidget* picTab = nullptr;
    // Grids the Edit menu routes by name.
    QWidget* FuelMap = nullptr;
    QWidget* LogData = nullptr;
    QWidget* OtherControl = nullptr;
    std::function<void()> onOpen;

protected:
    PageLog& log_;
};

class FakeEPROMPage : public FakePage, public IEPROMStatusPage {
public:
    explicit FakeEPROMPage(PageLog& log) : FakePage(TAB_EPROM, log) {}
    void UpdateEPROMInfo() override;
    bool UpdateEmulatorStatus(bool force) override;
};

// The program's process-wide state as at its start: no images, no hooks,
// no host, nothing recorded (before and after each test; the main window
// goes first).
void Shell_ResetProgramState();

// The user at the car: switches the ignition off at the 3rd update of "Turn
// ignition OFF" and on at the 2nd update of "Turn ignition ON", so that an
// upload to a PEM goes through.
void InstallUserAtTheCar(SimulatedBoxServices& s);

// Images that identify as LH 2.3 or EZK with the current revision of their
// kind (a standard MAF unless the test changes the MAF type bytes).
ImageBuilder LH23Builder(int32_t revision = 8);
ImageBuilder EZKBuilder(int32_t revision = 9);

// While it lives, the program runs without its built-in resources, as if it
// had been built without them; the resources of an .rcc file, when given,
// stand in their place.
class BuiltInResourcesReplaced {
public:
    explicit BuiltInResourcesReplaced(const QString& rccFile = QString());
    ~BuiltInResourcesReplaced();
    BuiltInResourcesReplaced(const BuiltInResourcesReplaced&) = delete;
    BuiltInResourcesReplaced& operator=(const BuiltInResourcesReplaced&) = delete;

private:
    QString rccFile_;
};

// The shell on the fixture's services, where the user answers OK to "The
// selected file is an ... EPROM." and turns the ignition as asked.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs Main with the fake pages.
    frmMain& Start();
    TabPageFactory Factory();
    FakePage* Page(int16_t index) const;

    // An image file of the builder's bytes in the temporary folder.
    QString WriteImage(const QString& name, const ImageBuilder& image, int32_t chipLength = 32768);
    static std::shared_ptr<EPROM> LH23Image();
    static std::shared_ptr<EPROM> EZKImage();
    QStringList Captions() const;
    // The program on the car: the PEMs hold the built-in images, the
    // ignition is on, the program's own pages, both images read from the
    // PEMs and the page of `key` selected; that page.
    ITabForm* StartOnTheCar(const char* key);
    // Whether any of the File, Edit, Tools and Help menus takes clicks.
    bool MenusEnabled() const;

    SimulatedBoxServices s;
    PageLog log;
    std::map<int16_t, std::function<void()>> onOpen;
    std::unique_ptr<frmMain> main;
    QTemporaryDir dir;
    QStringList dataLogModes;  // what the data logger was told
    bool customIdleController = false;
};
