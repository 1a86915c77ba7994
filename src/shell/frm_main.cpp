/*
 * Runs the main window: builds the menus, the tab strip and the page pane, and passes their
 * commands on. Two adapters, Host and LoadingWindow, let the tab pages and the loading code call
 * back into the window, while host_ manages the tabs and loading_ opens and saves images. The
 * constructor registers the adapter for the pages and several callbacks globally; the destructor
 * takes them back, because they refer to this window. Closing goes through closeEvent to
 * Form_Unload, which may be refused, tears things down in a fixed order and sets unloaded_ when
 * done.
 */
#include "shell/frm_main.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/eprom_transfer.h"
#include "image/frm_file_new.h"
#include "image/pem_give_back.h"
#include "image/pem_partial_change.h"
#include "monitor/test_fuel.h"
#include "shared/main_window_ref.h"
#include "shared/settings_health.h"
#include "shared/tab_host.h"
#include "shell/eprom_status_page.h"
#include "shell/file_open_source.h"
#include "shell/frm_about.h"
#include "shell/mouse_wheel.h"
#include "shell/recent_files.h"
#include "shell/shell_hooks.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

// The services the tab pages reach through GUI_Host().
class frmMain::Host : public ShellHost {
public:
    // Keeps a plain reference; the window owns this object through shellHost_ and so outlives it.
    explicit Host(frmMain& main) : main_(main) {}
    void GUI_EnableCopyPaste() override { main_.GUI_EnableCopyPaste(); }
    void GUI_EnableCopyOnly() override { main_.GUI_EnableCopyOnly(); }
    void GUI_DisableCopyPaste() override { main_.GUI_DisableCopyPaste(); }
    void GUI_DisableMainMenus() override { main_.GUI_DisableMainMenus(); }
    void GUI_EnableMainMenus() override { main_.GUI_EnableMainMenus(); }
    void GUI_UpdateTabs(const QString& mode) override { main_.GUI().GUI_UpdateTabs(mode); }
    void GUI_ShowSelectedTab() override { main_.GUI().GUI_ShowSelectedTab(); }
    // Pages cannot choose the input here: the dialog is always asked for input 1.
    void GUI_ShowAuxInputsDialog() override { main_.GUI_ShowAuxInputsDialog(1); }
    bool GUI_ChangeIdleController(bool enhanced, bool keepParameters) override {
        // With no hook installed nothing is changed and the caller gets false.
        const auto& change = Shell_Hooks().GUI_ChangeIdleController;
        return change ? change(enhanced, keepParameters) : false;
    }
    void UpdateEPROMInfo() override { main_.UpdateEPROMInfo(); }
    // Reads the menu tick itself, not the saved setting, so a change counts at once.
    bool ExperimentalFeaturesEnabled() override { return main_.mnuToolsExperimentalFeatures->isChecked(); }
    QString GUI_SelectedTabKey() override { return main_.GUI().SelectedKey(); }
    void GUI_SelectTab(const QString& key) override {
        // The tab in front stays as it is; another one is selected as a click would.
        if (key == main_.GUI().SelectedKey()) return;
        // indexOf gives -1 for a key that is not on the strip, and such a request is ignored.
        if (const int position = static_cast<int>(main_.GUI().Keys().indexOf(key)); position >= 0) main_.GUI().SelectTab(position);
    }

private:
    frmMain& main_;
};

// What loading and saving reach of the window: the wizard, the Save items,
// the tabs, the EPROM page and the recent files.
class frmMain::LoadingWindow : public ImageLoadingWindow {
public:
    explicit LoadingWindow(frmMain& main) : main_(main) {}
    NewEPROMWizardResult ShowFileNewWizard() override {
        // An installed hook replaces the standard wizard; it is looked up at each call, so it may
        // be set after the window is built.
        const auto& wizard = Shell_Hooks().ShowFileNewWizard;
        return wizard ? wizard() : NewEPROM_ShowWizard();
    }
    void UpdateEPROMInfo() override { main_.UpdateEPROMInfo(); }
    void GUI_UpdateTabs(const QString& mode) override { main_.GUI().GUI_UpdateTabs(mode); }
    void ShowSaveItems(int16_t ecuType, bool visible) override { main_.setSaveItems(ecuType, visible); }
    void ShowSaveMenu() override {
        // Chooses the caption from the visibility of the two single Save items, so ShowSaveItems
        // has to have run for the images first. With both shown it reads "Save both EPROMs", with
        // one it reads "Save EPROM".
        main_.mnuFileSave->setText(main_.mnuFileSaveInj->isVisible() && main_.mnuFileSaveIgn->isVisible()
                                       ? QStringLiteral("&Save both EPROMs")
                                       : QStringLiteral("&Save EPROM"));
        main_.mnuFileSave->setVisible(true);
    }
    void GUI_AddRecentFile(const QString& path) override { main_.GUI_AddRecentFile(path); }

private:
    frmMain& main_;
};

namespace {

const QString kAppearance = QStringLiteral("Appearance");
const QString kWindowState = QStringLiteral("WindowState");
const QString kExperimental = QStringLiteral("ExperimentalFeatures");

// Key codes the grids' own key handlers take for Ctrl+C and Ctrl+V.
constexpr int16_t kKeyCopy = 3;
// These are control codes, numbered by letter: C is the 3rd and V the 22nd.
constexpr int16_t kKeyPaste = 22;

}  // namespace

frmMain::frmMain() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(APP_TITLE));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("picMain"));
    tbsMain = new QTabBar(central);
    tbsMain->setObjectName(QStringLiteral("tbsMain"));
    tbsMain->setExpanding(false);
    tbsMain->setDrawBase(false);
    tbsMain->setUsesScrollButtons(true);
    // Turning the wheel over the strip does not switch pages.
    tbsMain->installEventFilter(this);
    auto* pane = new QFrame(central);
    pane->setFrameShape(QFrame::StyledPanel);
    pane->setFrameShadow(QFrame::Raised);
    picPages = pane;
    picPages->setObjectName(QStringLiteral("picPages"));
    // The pane's own resize events drive Form_Resize, which uses host_; the host must therefore
    // exist before the pane receives its first one.
    picPages->installEventFilter(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    layout->addWidget(tbsMain);
    layout->addWidget(picPages, 1);
    setCentralWidget(central);

    // Comes before the tab host is made, since one of the mode functions given to it reads
    // mnuToolsExperimentalFeatures.
    buildMenus();

    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    nextTab->setObjectName(QStringLiteral("shortcutNextTab"));
    nextTab->setContext(Qt::WindowShortcut);
    // Passes the codes Form_KeyDown tests for: key 9 is Tab and shift 2 is Ctrl.
    connect(nextTab, &QShortcut::activated, this, [this] { Form_KeyDown(9, 2); });

    host_ = std::make_unique<TabStripHost>(tbsMain, picPages);
    // Both inputs are functions rather than values, so each call sees the current hook and menu
    // tick. A missing idle-controller hook reads as false.
    host_->SetModeInputs(
        [] {
            const auto& has = Shell_Hooks().LH23_HasCustomIdleController;
            return has ? has() : false;
        },
        [this] { return mnuToolsExperimentalFeatures->isChecked(); });
    shellHost_ = std::make_unique<Host>(*this);
    // Registers a raw pointer; shellHost_ keeps the ownership, so the destructor has to withdraw
    // it.
    GUI_SetHost(shellHost_.get());
    loadingWindow_ = std::make_unique<LoadingWindow>(*this);
    // loading_ is built on *loadingWindow_, so the adapter must be made first.
    loading_ = std::make_unique<ImageLoading>(*loadingWindow_);
    // Images downloaded from the PEMs at ignition-on come in as given images.
    EPROM_static_SetFileOpenHandler([this](std::shared_ptr<EPROM> image, int16_t pem) {
        loading_->LoadImage(FileOpenSource_Given(), image, nullptr, pem);
    });
    // A PEM marked or cleared on any page shows on the EPROM page at once.
    PEMPartial_SetChangeHandler([this] { UpdateEPROMInfo(); });
    PEMGiveBack_SetChangeHandler([this] { UpdateEPROMInfo(); });
    resize(1100, 760);
}

// Withdraws what the constructor and the window's activation registered, so that nothing global
// calls into a destroyed window. The wheel hook, the shell host and the main form are cleared only
// if they still refer to this window, so another window's registration survives.
frmMain::~frmMain() {
    if (MouseWheel_Target() == this) MouseWheel_Unhook();
    if (&GUI_Host() == shellHost_.get()) GUI_SetHost(nullptr);
    EPROM_static_SetFileOpenHandler(nullptr);
    PEMPartial_SetChangeHandler(nullptr);
    PEMGiveBack_SetChangeHandler(nullptr);
    if (Module1_MainForm() == this) Module1_SetMainForm(nullptr);
    SettingsHealth_Hold pagesGoing;  // as in Form_Unload, for a window never unloaded
    // Resets the host in the destructor body rather than leaving it to member destruction: the
    // hold above is still in force and the window's other members still exist while the pages go.
    host_.reset();
}

QAction* frmMain::addItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

QAction* frmMain::addSeparator(QMenu* menu, const char* name) {
    QAction* item = menu->addSeparator();
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    // Names both the menu and its title action, the latter with "Item" added: "mnuFile" gives
    // "mnuFileItem".
    auto newMenu = [bar](const char* name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
        return menu;
    };

    mnuFile = newMenu("mnuFile", QStringLiteral("&File"));
    mnuFileNew = addItem(mnuFile, "mnuFileNew", QStringLiteral("&New..."));
    mnuFileOpen = addItem(mnuFile, "mnuFileOpen", QStringLiteral("&Open..."));
    mnuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileDownload = addItem(mnuFile, "mnuFileDownload", QStringLiteral("&Load from PEM"));
    mnuFileSeparator1 = addSeparator(mnuFile, "mnuFileSeparator1");
    mnuFileSave = addItem(mnuFile, "mnuFileSave", QStringLiteral("&Save both EPROMs"));
    mnuFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveInj = addItem(mnuFile, "mnuFileSaveInj", QStringLiteral("Save LH (fuel) EPROM"));
    mnuFileSaveIgn = addItem(mnuFile, "mnuFileSaveIgn", QStringLiteral("Save EZK (ignition) EPROM"));
    mnuFileSeparator2 = addSeparator(mnuFile, "mnuFileSeparator2");
    mnuFileSaveInjAs = addItem(mnuFile, "mnuFileSaveInjAs", QStringLiteral("Save LH (fuel) EPROM As..."));
    mnuFileSaveIgnAs = addItem(mnuFile, "mnuFileSaveIgnAs", QStringLiteral("Save EZK (ignition) EPROM As..."));
    mnuFileSeparator4 = addSeparator(mnuFile, "mnuFileSeparator4");
    // Slots count from 1 as in the settings, the array from 0, so slot 1 is kept at index 0. The
    // captions "&1", "&2" and so on are placeholders until GUI_UpdateRecentFilesMenu fills them.
    // The slot is captured by value, so each item opens its own entry.
    for (int slot = 1; slot <= RECENT_FILES_COUNT; ++slot) {
        const QByteArray name = "mnuFileRecent" + QByteArray::number(slot);
        QAction* item = addItem(mnuFile, name.constData(), QStringLiteral("&") + QString::number(slot));
        mnuFileRecent[static_cast<size_t>(slot - 1)] = item;
        connect(item, &QAction::triggered, this, [this, slot] { mnuFileRecent_Click(slot); });
    }
    mnuFileSeparator3 = addSeparator(mnuFile, "mnuFileSeparator3");
    mnuFileExit = addItem(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));
    // These stay hidden until the loading code shows them through ShowSaveItems and ShowSaveMenu.
    for (QAction* hidden : {mnuFileSave, mnuFileSaveInj, mnuFileSaveIgn, mnuFileSaveInjAs, mnuFileSaveIgnAs})
        hidden->setVisible(false);

    mnuEdit = newMenu("mnuEdit", QStringLiteral("&Edit"));
    mnuEditCopy = addItem(mnuEdit, "mnuEditCopy", QStringLiteral("&Copy"));
    mnuEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste = addItem(mnuEdit, "mnuEditPaste", QStringLiteral("&Paste"));
    mnuEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // Copy and Paste start disabled; the pages switch them through the shell host.
    mnuEditCopy->setEnabled(false);
    mnuEditPaste->setEnabled(false);

    mnuTools = newMenu("mnuTools", QStringLiteral("&Tools"));
    mnuToolsOptions = addItem(mnuTools, "mnuToolsOptions", QStringLiteral("&Options..."));
    mnuToolsOptions->setVisible(false);
    mnuToolsOptions->setEnabled(false);
    mnuToolsAuxInputs = addItem(mnuTools, "mnuToolsAuxInputs", QStringLiteral("&Auxiliary inputs..."));
    mnuToolsWBO2 = addItem(mnuTools, "mnuToolsWBO2", QStringLiteral("&WBO2 law..."));
    mnuToolsFirmware = addItem(mnuTools, "mnuToolsFirmware", QStringLiteral("&Firmware upgrade..."));
    mnuToolsExperimentalFeatures =
        addItem(mnuTools, "mnuToolsExperimentalFeatures", QStringLiteral("&Enable experimental features"));
    mnuToolsExperimentalFeatures->setCheckable(true);
    mnuToolsIndivCylTrim =
        addItem(mnuTools, "mnuToolsIndivCylTrim", QStringLiteral("Activate &individual cylinder trim on EZK"));

    mnuHelp = newMenu("mnuHelp", QStringLiteral("&Help"));
    mnuHelpAbout = addItem(mnuHelp, "mnuHelpAbout", QStringLiteral("&About..."));

    // Pairs each plain command with its handler, so a new menu item needs a row here to do
    // anything. The recent-file items are connected above instead, because their handler takes a
    // slot number.
    const std::pair<QAction*, void (frmMain::*)()> commands[] = {
        {mnuFileNew, &frmMain::mnuFileNew_Click},
        {mnuFileOpen, &frmMain::mnuFileOpen_Click},
        {mnuFileDownload, &frmMain::mnuFileDownload_Click},
        {mnuFileSave, &frmMain::mnuFileSave_Click},
        {mnuFileSaveInj, &frmMain::mnuFileSaveInj_Click},
        {mnuFileSaveIgn, &frmMain::mnuFileSaveIgn_Click},
        {mnuFileSaveInjAs, &frmMain::mnuFileSaveInjAs_Click},
        {mnuFileSaveIgnAs, &frmMain::mnuFileSaveIgnAs_Click},
        {mnuFileExit, &frmMain::mnuFileExit_Click},
        {mnuEditCopy, &frmMain::mnuEditCopy_Click},
        {mnuEditPaste, &frmMain::mnuEditPaste_Click},
        {mnuToolsOptions, &frmMain::mnuToolsOptions_Click},
        {mnuToolsAuxInputs, &frmMain::mnuToolsAuxInputs_Click},
        {mnuToolsWBO2, &frmMain::mnuToolsWBO2_Click},
        {mnuToolsFirmware, &frmMain::mnuToolsFirmware_Click},
        {mnuToolsExperimentalFeatures, &frmMain::mnuToolsExperimentalFeatures_Click},
        {mnuToolsIndivCylTrim, &frmMain::mnuToolsIndivCylTrim_Click},
        {mnuHelpAbout, &frmMain::mnuHelpAbout_Click},
    };
    for (const auto& [item, handler] : commands) connect(item, &QAction::triggered, this, handler);

    // The group serves as one switch for all items in GUI_DisableMainMenus and
    // GUI_EnableMainMenus; without an exclusion policy it does not affect ticks. It is filled
    // last, so that it takes in every item added above.
    menuItems_ = new QActionGroup(this);
    menuItems_->setObjectName(QStringLiteral("menuItems"));
    menuItems_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (QMenu* menu : {mnuFile, mnuEdit, mnuTools, mnuHelp})
        for (QAction* item : menu->actions()) menuItems_->addAction(item);
}

// ---------------------------------------------------------------- window life

void frmMain::Form_Load() {
    // setChecked does not emit triggered, so restoring the tick does not run
    // mnuToolsExperimentalFeatures_Click and its checks. Any stored text other than "1" reads as
    // off.
    mnuToolsExperimentalFeatures->setChecked(Services().settings->GetSetting(kExperimental, QStringLiteral("Enable"),
                                                                             QStringLiteral("0")) == QLatin1String("1"));
    mnuToolsIndivCylTrim->setVisible(false);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Shrinks before centring, because the position is worked out from the final size. On a
        // free area of 1920 by 1040 a window of 1100 by 760 keeps its size and moves in by (1920 -
        // 1100) / 2 = 410 and (1040 - 760) / 2 = 140.
        resize(std::min(width(), available.width()), std::min(height(), available.height()));
        move(available.left() + (available.width() - width()) / 2, available.top() + (available.height() - height()) / 2);
    }
    UpdateEPROMInfo();
}

void frmMain::Form_Resize() {
    host_->GUI_ResizeTabPictures();
    // Pages that size part of themselves to the window (the map charts).
    for (int16_t index = 1; index <= TAB_COUNT; ++index) {
        // The cast gives null for an empty slot as well as for a page that does not resize itself,
        // so both are skipped.
        if (auto* page = dynamic_cast<IResizableTabForm*>(host_->Page(index))) page->Resize();
    }
}

void frmMain::Form_KeyDown(int keyCode, int shift) {
    // Reacts to Ctrl+Tab alone; other codes are dropped.
    if (keyCode != 9 || shift != 2) return;
    // While data logging or auto-tune holds the strip, the open page stays.
    if (host_->Locked()) return;
    host_->SelectNextTab();
}

// Returns true if the window must stay open and false once it is torn down; a repeated call
// returns false without asking again. Nothing is stopped or saved before the user has agreed, so a
// refusal leaves the program as it was.
bool frmMain::Form_Unload() {
    if (unloaded_) return false;
    // A recording and an auto-tune run go on until the user has agreed to end.
    if (!loading_->ConfirmShutDown()) return true;
    // Each of these hooks may be unset, and its step is then left out.
    if (const auto& stopRecording = Shell_Hooks().DataLog_StopRecording) stopRecording();
    if (const auto& stopAutotune = Shell_Hooks().Autotune_StopRun) stopAutotune();
    if (const auto& closeAutotune = Shell_Hooks().Autotune_CloseWindow) closeAutotune();
    // Strip positions start at 0, so -1 names no page. This comes before the connection is shut
    // down and the pages are destroyed.
    host_->SelectTab(-1);
    const Qt::WindowStates state = windowState();
    // Minimized is tested first, so a window that is both minimized and maximized is stored as
    // "1". A plain maximized one gives "2" and a normal one "0".
    const QString stateText = state.testFlag(Qt::WindowMinimized)   ? QStringLiteral("1")
                              : state.testFlag(Qt::WindowMaximized) ? QStringLiteral("2")
                                                                    : QStringLiteral("0");
    Services().settings->SaveSetting(kAppearance, kWindowState, stateText);
    Comms_ShutDown();
    {
        // Pages save settings as they go (the chart windows of the data-log
        // page); a message that they could not be saved waits until the
        // pages are gone, and shows over this window, still up.
        SettingsHealth_Hold pagesGoing;
        host_->GUI_DestroyTabForms();
    }
    // Set only after the whole teardown, so that closeEvent then lets the window go and
    // Form_Unload does not run twice.
    unloaded_ = true;
    return false;
}

// Form_Unload is the last condition tested, so its questions and teardown do not start while a
// progress window or a long operation is active. If any of the three conditions holds, the close
// is refused.
void frmMain::closeEvent(QCloseEvent* event) {
    if (unloaded_) {
        event->accept();
        return;
    }
    // A long operation (an upload, a firmware update) must run to its end,
    // also while one of its questions is up.
    if (Misc_ProgressIsActive() || Comms_LongOperationActive() || Form_Unload()) {
        event->ignore();
        return;
    }
    event->accept();
}

void frmMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // The wheel hook follows the active window. On deactivation it is removed only if it still
        // points here, since the newly active window may already have taken it over.
        if (isActiveWindow())
            MouseWheel_Hook(this);
        else if (MouseWheel_Target() == this)
            MouseWheel_Unhook();
    }
    QMainWindow::changeEvent(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed; the event still goes on to the pane.
    if (watched == picPages && event->type() == QEvent::Resize) Form_Resize();
    if (watched == tbsMain && event->type() == QEvent::Wheel) {
        // Returning true keeps the event from the strip, and ignoring it marks it as unhandled.
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- images

void frmMain::FileOpen(const QString& source, const std::shared_ptr<EPROM>& eprom,
                       const std::shared_ptr<EPROM>& target) {
    loading_->FileOpen(source, eprom, target);
}

QString frmMain::ShowFileNewDialog() { return loading_->ShowFileNewDialog(); }

MsgAnswer frmMain::ConfirmSaveChanges(const EPROM& image) { return loading_->ConfirmSaveChanges(image); }

MsgAnswer frmMain::SaveEPROM(EPROM& image) { return loading_->SaveEPROM(image); }

MsgAnswer frmMain::SaveEPROMAs(EPROM& image) { return loading_->SaveEPROMAs(image); }

// The two LH types select the fuel items; any other type counts as ignition. Save and Save As of
// one image are always shown or hidden together.
void frmMain::setSaveItems(int16_t ecuType, bool visible) {
    const bool fuel = ecuType == ECUTYPE_LH23 || ecuType == ECUTYPE_LH22;
    (fuel ? mnuFileSaveInj : mnuFileSaveIgn)->setVisible(visible);
    (fuel ? mnuFileSaveInjAs : mnuFileSaveIgnAs)->setVisible(visible);
}

// Called first by the commands that load images, so the first tab is selected before an image is
// replaced.
void frmMain::SelectFirstTab() {
    host_->SelectTab(0);
    update();
}

// ---------------------------------------------------------------- menu commands

void frmMain::mnuFileNew_Click() {
    SelectFirstTab();
    FileOpen(FileOpenSource_NewImage());
}

void frmMain::mnuFileOpen_Click() {
    SelectFirstTab();
    // An empty source names no file, so the user is asked for one.
    FileOpen(QString());
}

void frmMain::mnuFileDownload_Click() {
    SelectFirstTab();
    loading_->LoadFromPEM();
}

void frmMain::mnuFileSave_Click() { loading_->SaveBothEPROMs(); }

void frmMain::mnuFileSaveInj_Click() {
    // Without a fuel image the command does nothing; the other three single-image commands guard
    // their pointer in the same way.
    if (Module1_FuelEPROM) SaveEPROM(*Module1_FuelEPROM);
}

void frmMain::mnuFileSaveIgn_Click() {
    if (Module1_IgnitionEPROM) SaveEPROM(*Module1_IgnitionEPROM);
}

void frmMain::mnuFileSaveInjAs_Click() {
    if (Module1_FuelEPROM) SaveEPROMAs(*Module1_FuelEPROM);
}

void frmMain::mnuFileSaveIgnAs_Click() {
    if (Module1_IgnitionEPROM) SaveEPROMAs(*Module1_IgnitionEPROM);
}

void frmMain::mnuFileRecent_Click(int slot) {
    SelectFirstTab();
    // Reads the path from the settings at the click rather than from the caption, which may be cut
    // or out of date. The key is the slot number itself, such as "1".
    const QString path = Services().settings->GetSetting(QStringLiteral("RecentFiles"), QString::number(slot), QString());
    // A slot emptied meanwhile (by another instance of the program) asks for a file.
    FileOpen(path);
}

void frmMain::mnuFileExit_Click() { close(); }

void frmMain::mnuEditCopy_Click() { routeEditKey(kKeyCopy); }

void frmMain::mnuEditPaste_Click() { routeEditKey(kKeyPaste); }

// Passes a copy or paste to the page that holds the focused grid. The grid is recognised by its
// object name, so renaming FuelMap, IgnMap or LogData would silently cut it off from the Edit
// menu.
void frmMain::routeEditKey(int16_t keyCode) {
    QWidget* focus = focusWidget();
    if (!focus) return;
    const QString name = focus->objectName();
    const bool mapGrid = name == QLatin1String("FuelMap") || name == QLatin1String("IgnMap");
    const bool logGrid = name == QLatin1String("LogData");
    // The map grids take copy and paste, the data-log grid copy only.
    if (!mapGrid && !(logGrid && keyCode == kKeyCopy)) return;
    for (int16_t index = 1; index <= TAB_COUNT; ++index) {
        QWidget* picture = host_->Picture(index);
        // The page is found by asking which slot's picture contains the focused widget; slots
        // without a picture are passed over. The search ends at the first match, even if that page
        // takes no edit keys.
        if (!picture || !picture->isAncestorOf(focus)) continue;
        if (auto* target = dynamic_cast<IEditMenuTarget*>(host_->Page(index))) target->EditKeyPress(name, keyCode);
        return;
    }
}

// The tick has already changed when triggered arrives, so isChecked() gives the new state:
// unchecked here means the user is switching the features off.
void frmMain::mnuToolsExperimentalFeatures_Click() {
    // The fixed pulse width is switched off only on the Fuel testing page,
    // which leaves with the experimental features: the ECU would keep it.
    if (!mnuToolsExperimentalFeatures->isChecked() && TestFuel_FixedPWOn(Module1_FuelEPROM.get())) {
        // Puts the tick back and returns before the tabs or the setting are touched. setChecked
        // does not emit triggered, so this handler is not entered again.
        mnuToolsExperimentalFeatures->setChecked(true);
        Misc_MsgBox(QString::fromLatin1(TESTFUEL_MSG_FIXED_PW_ON), MsgButtons::OKOnly,
                    QString::fromLatin1(APP_TITLE), MsgIcon::Exclamation);
        return;
    }
    // The tabs are rebuilt only for a fuel image that holds something; the setting is saved either
    // way.
    if (Module1_FuelEPROM && !Module1_FuelEPROM->IsEmptyImage()) host_->GUI_UpdateTabs(QStringLiteral("LH"));
    Services().settings->SaveSetting(kExperimental, QStringLiteral("Enable"),
                                     mnuToolsExperimentalFeatures->isChecked() ? QStringLiteral("1")
                                                                               : QStringLiteral("0"));
}

void frmMain::mnuHelpAbout_Click() {
    frmAbout about(this);
    about.exec();
}

// ---------------------------------------------------------------- menu services

void frmMain::GUI_UpdateRecentFilesMenu() {
    const QStringList entries = RecentFiles_Read();
    for (int slot = 1; slot <= RECENT_FILES_COUNT; ++slot) {
        QAction* item = mnuFileRecent[static_cast<size_t>(slot - 1)];
        // Relies on the list having an entry for every slot, with an empty text for a free one; a
        // shorter list would be read past its end.
        const QString& path = entries.at(slot - 1);
        if (!path.isEmpty()) item->setText(RecentFiles_MenuCaption(slot, path));
        item->setVisible(!path.isEmpty());
    }
}

void frmMain::GUI_AddRecentFile(const QString& path) {
    RecentFiles_Add(path);
    // Rebuilt from the stored list after the addition, so captions and slot numbers match what
    // mnuFileRecent_Click will read.
    GUI_UpdateRecentFilesMenu();
}

void frmMain::GUI_EnableCopyPaste() {
    mnuEditCopy->setEnabled(true);
    mnuEditPaste->setEnabled(true);
}

// Touches Copy alone; Paste keeps the state it had.
void frmMain::GUI_EnableCopyOnly() { mnuEditCopy->setEnabled(true); }

void frmMain::GUI_DisableCopyPaste() {
    mnuEditCopy->setEnabled(false);
    mnuEditPaste->setEnabled(false);
}

void frmMain::GUI_DisableMainMenus() {
    // The menus themselves are disabled, not only their titles: a menu
    // follows its window's enabling (as a progress window disables and
    // enables the main window) and would switch its title back on.
    for (QMenu* menu : {mnuFile, mnuEdit, mnuTools, mnuHelp}) {
        menu->setEnabled(false);
        menu->menuAction()->setEnabled(false);
    }
    // Disabling the items as well also stops their shortcuts, such as Ctrl+O and Ctrl+S, which
    // would otherwise work with the menus closed.
    menuItems_->setEnabled(false);
    // The Ctrl+Tab shortcut is not in the item group; Form_KeyDown checks this lock instead.
    host_->GUI_LockTabStrip();
}

void frmMain::GUI_EnableMainMenus() {
    for (QMenu* menu : {mnuFile, mnuEdit, mnuTools, mnuHelp}) {
        menu->setEnabled(true);
        menu->menuAction()->setEnabled(true);
    }
    // The group turns its items back on except those disabled one by one, so Copy and Paste stay
    // off if a page had switched them off.
    menuItems_->setEnabled(true);
    host_->GUI_UnlockTabStrip();
}

// Once the dialog has returned, the selected tab is shown again and the data-log variable list
// refreshed, if that hook is set.
void frmMain::GUI_ShowAuxInputsDialog(int input) {
    const auto& show = Shell_Hooks().ShowAuxInputsDialog;
    if (!show) return;  // no aux-inputs dialog in this build
    show(input);
    host_->GUI_ShowSelectedTab();
    if (const auto& refresh = Shell_Hooks().DataLog_InitVariableList) refresh(QStringLiteral("Refresh"));
}

void frmMain::UpdateEPROMInfo() {
    // Does nothing while no page is registered, so the loading code and the PEM handlers may call
    // it at any time.
    if (IEPROMStatusPage* page = GUI_EPROMStatusPage()) page->UpdateEPROMInfo();
}
