/*
 * Runs the shell against simulated box services and brings the process-wide state back to its
 * start around each test. SetUp resets that state, then installs hooks and a simulated user that
 * refer to the fixture. Start or StartOnTheCar creates the main window afterwards, with fake pages
 * that write into the shared PageLog or with the program's own pages. TearDown destroys the window
 * before the reset clears the hooks and the host.
 */
#include "shell_fixture.h"

#include "datalog/datalog_state.h"
#include "device/comms.h"
#include "image/running_pem_port.h"
#include "maps/fuel_map_autotune.h"
#include "shared/misc_byteorder.h"
#include "shell/mouse_wheel.h"
#include "shell/shell_hooks.h"
#include "shell/tab_pages.h"
#include "shared/misc_resources.h"

#include <QLabel>
#include <QMenu>
#include <QResource>
#include <QVBoxLayout>

FakePage::FakePage(int16_t index, PageLog& log) : log_(log) {
    key = QString::fromLatin1(TabSet_Page(index).key);
    setObjectName(QString::fromLatin1(TabSet_Page(index).form));
    picTab = new QWidget(this);
    picTab->setObjectName("picTab");
    picTab->setProperty("Tag", key);
    auto* layout = new QVBoxLayout(picTab);
    // The first pair is spelled out so that the list's element type can be deduced. Each name
    // becomes the object name too, by which the Edit menu finds a grid. Labels take no focus by
    // default, hence the focus policy.
    for (auto [member, name] : {std::pair{&FuelMap, "FuelMap"}, {&LogData, "LogData"}, {&OtherControl, "txtOther"}}) {
        *member = new QLabel(name, picTab);
        (*member)->setObjectName(name);
        (*member)->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(*member);
    }
}

void FakePage::OpenTab() {
    log_.calls << "open:" + key;
    // Recorded before the callback runs, so nothing onOpen does can alter the flag noted for this
    // opening.
    log_.flagDuringOpen.push_back(Module1_TabOpening);
    if (onOpen) onOpen();
}

void FakePage::CloseTab() { log_.calls << "close:" + key; }

void FakePage::EditKeyPress(const QString& gridName, int16_t keyCode) {
    log_.calls << QStringLiteral("key:%1:%2").arg(gridName).arg(keyCode);
}

void FakeEPROMPage::UpdateEPROMInfo() { log_.calls << "info"; }

bool FakeEPROMPage::UpdateEmulatorStatus(bool force) {
    log_.calls << QStringLiteral("status:%1").arg(force ? 1 : 0);
    return false;
}

void InstallUserAtTheCar(SimulatedBoxServices& s) {
    struct Dialog {
        int starts = -1;
        int updates = 0;
    };
    // Shared because the callback outlives this function; it also holds s by reference, so s must
    // outlive the callback's use.
    auto dialog = std::make_shared<Dialog>();
    s.progress.OnUpdate([&s, dialog] {
        // A changed start count means a new dialog, whose updates count from 1 again: the third
        // update finds 3 and switches the ignition off. Testing for equality switches once per
        // dialog, not at every later update.
        if (s.progress.Starts() != dialog->starts) {
            dialog->starts = s.progress.Starts();
            dialog->updates = 0;
        }
        ++dialog->updates;
        const QString caption = s.progress.Captions().last();
        if (caption == "Turn ignition OFF" && dialog->updates == 3) s.box.SetIgnition(false);
        if (caption == "Turn ignition ON" && dialog->updates == 2) s.box.SetIgnition(true);
    });
}

BuiltInResourcesReplaced::BuiltInResourcesReplaced(const QString& rccFile) : rccFile_(rccFile) {
    // The built-in set goes first, so that the file's resources are not registered beside it; the
    // destructor undoes both steps in reverse order.
    Q_CLEANUP_RESOURCE(bm_custom);
    if (!rccFile_.isEmpty()) {
        EXPECT_TRUE(QResource::registerResource(rccFile_)) << rccFile_.toStdString();
    }
}

BuiltInResourcesReplaced::~BuiltInResourcesReplaced() {
    if (!rccFile_.isEmpty()) QResource::unregisterResource(rccFile_);
    Q_INIT_RESOURCE(bm_custom);
}

ImageBuilder LH23Builder(int32_t revision) { return std::move(ImageBuilder().LH23().Byte(0x3FEF, revision)); }
ImageBuilder EZKBuilder(int32_t revision) { return std::move(ImageBuilder().EZK().Byte(0x3FE5, revision)); }

void Shell_ResetProgramState() {
    FuelMap_AutotuneHooks() = {};
    DataLog_ResetState();
    MouseWheel_Unhook();
    EPROM_static_Reset();
    RunningPEMPort_Reset();
    Shell_ResetHooks();
    GUI_SetHost(nullptr);
    Misc_SetByteOrder(true);
    Module1_TabOpening = false;
}

void ShellTest::SetUp() {
    Shell_ResetProgramState();
    // Must follow the reset, which would clear these hooks.
    Shell_Hooks().DataLog_InitVariableList = [this](const QString& mode) { dataLogModes << mode; };
    // The test images do not decide the idle controller; tests that need it say so.
    Shell_Hooks().LH23_HasCustomIdleController = [this] { return customIdleController; };
    InstallUserAtTheCar(s);
    s.prompter.AnswerWhen("The selected file is an", MsgAnswer::OK);
    ASSERT_TRUE(dir.isValid());
}

void ShellTest::TearDown() {
    main.reset();
    Shell_ResetProgramState();
}

TabPageFactory ShellTest::Factory() {
    return [this](int16_t index) -> std::unique_ptr<ITabForm> {
        std::unique_ptr<FakePage> page =
            index == TAB_EPROM ? std::make_unique<FakeEPROMPage>(log) : std::make_unique<FakePage>(index, log);
        // Looked up when the page is created and copied into it: a test fills onOpen before Start,
        // as later entries do not reach existing pages.
        if (auto it = onOpen.find(index); it != onOpen.end()) page->onOpen = it->second;
        return page;
    };
}

frmMain& ShellTest::Start() {
    main = Main(Factory());
    return *main;
}

ITabForm* ShellTest::StartOnTheCar(const char* key) {
    s.box.PEM(1).content = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
    s.box.PEM(2).content = Misc_LoadBaseImage(QStringLiteral("EZK_D-S4"));
    s.box.SetIgnition(true);
    // Gives the simulated ECUs time to boot before the program reads their PEMs.
    s.clock.Advance(1.0);
    main = Main(GUI_NewTabForm);
    main->mnuFileDownload->trigger();  // both images from the running ECUs' PEMs
    // Looked up after the download, since that can rebuild the tab set and shift positions. An
    // absent key gives -1, which the check below reports.
    const int position = static_cast<int>(main->GUI().Keys().indexOf(QString::fromLatin1(key)));
    EXPECT_GE(position, 0) << key;
    main->GUI().SelectTab(position);
    return main->GUI().Page(main->GUI().GUI_CurrentTab());
}

bool ShellTest::MenusEnabled() const {
    bool any = false;
    // False only when all four menus are disabled, so a test expecting false proves the whole menu
    // bar locked.
    for (QMenu* m : {main->mnuFile, main->mnuEdit, main->mnuTools, main->mnuHelp}) any = any || m->menuAction()->isEnabled();
    return any;
}

FakePage* ShellTest::Page(int16_t index) const {
    // Null before Start, and also for the program's own pages, which are not FakePage.
    return main ? dynamic_cast<FakePage*>(main->GUI().Page(index)) : nullptr;
}

QString ShellTest::WriteImage(const QString& name, const ImageBuilder& image, int32_t chipLength) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(ImageBuilder::WriteFile(path, image.ChipContent(chipLength)));
    return path;
}

std::shared_ptr<EPROM> ShellTest::LH23Image() {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(LH23Builder().Bytes());
    return e;
}

std::shared_ptr<EPROM> ShellTest::EZKImage() {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(EZKBuilder().Bytes());
    return e;
}

QStringList ShellTest::Captions() const { return main ? main->GUI().Captions() : QStringList(); }
