#include "shell/frm_main.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/eprom_transfer.h"
#include "image/frm_file_new.h"
#include "shared/ecu_enabled.h"
#include "shared/main_window_ref.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "shared/tab_host.h"
#include "shell/app_version.h"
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
    explicit Host(frmMain& main) : main_(main) {}
    void GUI_EnableCopyPaste() override { main_.GUI_EnableCopyPaste(); }
    void GUI_EnableCopyOnly() override { main_.GUI_EnableCopyOnly(); }
    void GUI_DisableCopyPaste() override { main_.GUI_DisableCopyPaste(); }
    void GUI_DisableMainMenus() override { main_.GUI_DisableMainMenus(); }
    void GUI_EnableMainMenus() override { main_.GUI_EnableMainMenus(); }
    void GUI_UpdateTabs(const QString& mode) override { main_.GUI().GUI_UpdateTabs(mode); }
    void GUI_ShowSelectedTab() override { main_.GUI().GUI_ShowSelectedTab(); }
    void GUI_ShowAuxInputsDialog() override { main_.GUI_ShowAuxInputsDialog(1); }
    bool GUI_ChangeIdleController(bool enhanced, bool keepParameters) override {
        const auto& change = Shell_Hooks().GUI_ChangeIdleController;
        return change ? change(enhanced, keepParameters) : false;
    }
    void UpdateEPROMInfo() override { main_.UpdateEPROMInfo(); }
    bool ExperimentalFeaturesEnabled() override { return main_.mnuToolsExperimentalFeatures->isChecked(); }

private:
    frmMain& main_;
};

namespace {

const QString kAppearance = QStringLiteral("Appearance");
const QString kWindowState = QStringLiteral("WindowState");
const QString kExperimental = QStringLiteral("ExperimentalFeatures");

// Key codes the grids' own key handlers take for Ctrl+C and Ctrl+V.
constexpr int16_t kKeyCopy = 3;
constexpr int16_t kKeyPaste = 22;

QString saveTypeText(int16_t ecuType) {
    switch (ecuType) {
    case ECUTYPE_LH23:
    case ECUTYPE_LH22: return QStringLiteral("LH (fuel)");
    case ECUTYPE_EZK: return QStringLiteral("EZK (ignition)");
    case ECUTYPE_EZF: return QStringLiteral("EZF (ignition)");
    default: return QString();
    }
}

QString promptTypeText(int16_t ecuType) {
    switch (ecuType) {
    case ECUTYPE_LH23:
    case ECUTYPE_LH22: return QStringLiteral("fuel injection (LH)");
    case ECUTYPE_EZK: return QStringLiteral("ignition (EZK)");
    case ECUTYPE_EZF: return QStringLiteral("ignition (EZF)");
    default: return QString();
    }
}

// The tab-set code of an ECU type ("" for none).
QString tabMode(int16_t ecuType) {
    switch (ecuType) {
    case ECUTYPE_LH23: return QStringLiteral("LH");
    case ECUTYPE_EZK: return QStringLiteral("EZK");
    case ECUTYPE_LH22: return QStringLiteral("LH22");
    case ECUTYPE_EZF: return QStringLiteral("EZF");
    default: return QString();
    }
}

const QString kCrLf = QStringLiteral("\r\n");

// A failed save says so, and why, below the program's own message.
void showSaveFailure(const SaveResult& saved) {
    Misc_MsgBox(QStringLiteral("Save failed - disk I/O error") + kCrLf + kCrLf + saved.error, MsgButtons::OKOnly,
                QStringLiteral("Error"));
}

// Where frmMain::FileOpen takes an image from.
enum class LoadSource { Emulator, NewImage, RunningECU, Given, Path };

LoadSource loadSourceOf(const QString& source) {
    if (source == FileOpenSource_Emulator()) return LoadSource::Emulator;
    if (source == FileOpenSource_NewImage()) return LoadSource::NewImage;
    // Only the first character marks a running ECU; the second names it.
    if (source.at(0) == FileOpenSource_RunningECU(0).at(0)) return LoadSource::RunningECU;
    if (source == FileOpenSource_Given()) return LoadSource::Given;
    return LoadSource::Path;
}

// The ECU named by the running-ECU source's second character; 0 (no ECU) when missing.
int16_t runningECUOf(const QString& source) {
    return source.size() >= 2 ? static_cast<int16_t>(std::min<int>(source.at(1).unicode(), INT16_MAX)) : int16_t{0};
}

// Puts the name of the ECU type in place of every "{1}".
QString withTypeName(QString text, int16_t ecuType) {
    QString name;
    switch (ecuType) {
    case ECUTYPE_LH23: name = QStringLiteral("LH 2.3 (fuel injection)"); break;
    case ECUTYPE_EZK: name = QStringLiteral("EZK (ignition)"); break;
    case ECUTYPE_LH22: name = QStringLiteral("LH 2.2 (fuel injection)"); break;
    case ECUTYPE_EZF: name = QStringLiteral("EZF (ignition)"); break;
    default: break;
    }
    return text.replace(QStringLiteral("{1}"), name);
}

// The user confirms what a file holds; an ECU without a PEM takes no image.
// False when the load stops.
bool confirmImageType(const EPROM& image, LoadSource kind) {
    const int16_t ecuType = image.GetECUType();
    if (ecuType < ECUTYPE_LH23 || ecuType > ECUTYPE_EZF) return true;
    const QString brightmoor = QString::fromLatin1(APP_TITLE);
    if (Misc_IsECUEnabled(ecuType) == ECU_NOT_ENABLED) {
        Misc_MsgBox(withTypeName(QStringLiteral("The selected file is an {1} EPROM but according to the system "
                                                "configuration, there is no Brightmoor enabled {1} ECU in the system. "
                                                "Please check the settings under Tools -> Options."),
                                 ecuType),
                    MsgButtons::OKOnly, brightmoor);
        return false;
    }
    // A new image from the wizard is what the user just chose.
    if (kind != LoadSource::Path) return true;
    return Misc_MsgBox(withTypeName(QStringLiteral("The selected file is an {1} EPROM. Click OK to continue loading or "
                                                   "Cancel to cancel loading."),
                                    ecuType),
                       MsgButtons::OKCancel, brightmoor) == MsgAnswer::OK;
}

// A later program's image is refused; an earlier one's is upgraded from the
// base image of its own kind, after the user agreed. False when the load stops.
bool bringToCurrentRevision(std::shared_ptr<EPROM>& image, LoadSource kind, bool& upgraded) {
    const QString brightmoor = QString::fromLatin1(APP_TITLE);
    switch (image->CheckRevision()) {
    case EPROM::RevisionCheck::Newer:
        Misc_MsgBox(QStringLiteral("The selected EPROM image was created in a later version of the Brightmoor "
                                   "software and is not ") +
                        QStringLiteral("compatible with this version (") + QString::number(App_MajorVersion()) +
                        QStringLiteral(".") + QString::number(App_MinorVersion()) + QStringLiteral(".") +
                        QString::number(App_Revision()) + QStringLiteral("). ") + kCrLf + kCrLf +
                        QStringLiteral("Please contact Harrowdale to get the latest version of the software."),
                    MsgButtons::OKOnly, brightmoor);
        return false;
    case EPROM::RevisionCheck::Older: {
        const QString question =
            QStringLiteral("The selected EPROM image was created in an earlier version of Brightmoor. It will now ") +
            QStringLiteral("automatically be upgraded to the new version compatible with this version of "
                           "Brightmoor. ") +
            QStringLiteral("Note that if you then save the image, it will NOT be compatible with older versions of "
                           "Brightmoor. ") +
            kCrLf + kCrLf + QStringLiteral("Click OK to continue or Cancel to cancel loading the image.");
        if (Misc_MsgBox(question, MsgButtons::OKCancel, brightmoor) != MsgAnswer::OK) return false;
        // An image handed in stays as its owner gave it, whatever happens next.
        if (kind == LoadSource::Given) image = std::make_shared<EPROM>(*image);
        const QString failed = image->UpgradeFromBaseImage();
        if (!failed.isEmpty()) {
            Misc_MsgBox(failed, MsgButtons::OKOnly, brightmoor);
            return false;
        }
        upgraded = true;
        return true;
    }
    default: return true;
    }
}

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
    picPages->installEventFilter(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    layout->addWidget(tbsMain);
    layout->addWidget(picPages, 1);
    setCentralWidget(central);

    buildMenus();

    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    nextTab->setObjectName(QStringLiteral("shortcutNextTab"));
    nextTab->setContext(Qt::WindowShortcut);
    connect(nextTab, &QShortcut::activated, this, [this] { Form_KeyDown(9, 2); });

    host_ = std::make_unique<TabStripHost>(tbsMain, picPages);
    host_->SetModeInputs(
        [] {
            const auto& has = Shell_Hooks().LH23_HasCustomIdleController;
            return has ? has() : false;
        },
        [this] { return mnuToolsExperimentalFeatures->isChecked(); });
    shellHost_ = std::make_unique<Host>(*this);
    GUI_SetHost(shellHost_.get());
    // Images downloaded from the PEMs at ignition-on come in as given images.
    EPROM_static_SetFileOpenHandler([this](std::shared_ptr<EPROM> image, int16_t pem) {
        LoadImage(FileOpenSource_Given(), image, nullptr, pem);
    });
    resize(1100, 760);
}

frmMain::~frmMain() {
    if (MouseWheel_Target() == this) MouseWheel_Unhook();
    if (&GUI_Host() == shellHost_.get()) GUI_SetHost(nullptr);
    EPROM_static_SetFileOpenHandler(nullptr);
    if (Module1_MainForm() == this) Module1_SetMainForm(nullptr);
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
    for (int slot = 1; slot <= RECENT_FILES_COUNT; ++slot) {
        const QByteArray name = "mnuFileRecent" + QByteArray::number(slot);
        QAction* item = addItem(mnuFile, name.constData(), QStringLiteral("&") + QString::number(slot));
        mnuFileRecent[static_cast<size_t>(slot - 1)] = item;
        connect(item, &QAction::triggered, this, [this, slot] { mnuFileRecent_Click(slot); });
    }
    mnuFileSeparator3 = addSeparator(mnuFile, "mnuFileSeparator3");
    mnuFileExit = addItem(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));
    for (QAction* hidden : {mnuFileSave, mnuFileSaveInj, mnuFileSaveIgn, mnuFileSaveInjAs, mnuFileSaveIgnAs})
        hidden->setVisible(false);

    mnuEdit = newMenu("mnuEdit", QStringLiteral("&Edit"));
    mnuEditCopy = addItem(mnuEdit, "mnuEditCopy", QStringLiteral("&Copy"));
    mnuEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste = addItem(mnuEdit, "mnuEditPaste", QStringLiteral("&Paste"));
    mnuEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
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

    menuItems_ = new QActionGroup(this);
    menuItems_->setObjectName(QStringLiteral("menuItems"));
    menuItems_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (QMenu* menu : {mnuFile, mnuEdit, mnuTools, mnuHelp})
        for (QAction* item : menu->actions()) menuItems_->addAction(item);
}

// ---------------------------------------------------------------- window life

void frmMain::Form_Load() {
    mnuToolsExperimentalFeatures->setChecked(Services().settings->GetSetting(kExperimental, QStringLiteral("Enable"),
                                                                             QStringLiteral("0")) == QLatin1String("1"));
    mnuToolsIndivCylTrim->setVisible(false);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(std::min(width(), available.width()), std::min(height(), available.height()));
        move(available.left() + (available.width() - width()) / 2, available.top() + (available.height() - height()) / 2);
    }
    UpdateEPROMInfo();
}

void frmMain::Form_Resize() {
    host_->GUI_ResizeTabPictures();
    // Pages that size part of themselves to the window (the map charts).
    for (int16_t index = 1; index <= TAB_COUNT; ++index) {
        if (auto* page = dynamic_cast<IResizableTabForm*>(host_->Page(index))) page->Resize();
    }
}

void frmMain::Form_KeyDown(int keyCode, int shift) {
    if (keyCode != 9 || shift != 2) return;
    // While data logging or auto-tune holds the strip, the open page stays.
    if (host_->Locked()) return;
    host_->SelectNextTab();
}

bool frmMain::Form_Unload() {
    if (unloaded_) return false;
    if (const auto& unsaved = Shell_Hooks().DataLog_HasUnsavedRuns; unsaved && unsaved()) {
        const MsgAnswer a =
            Misc_MsgBox(QStringLiteral("There are unsaved data logging runs in the Data logging tab. ") +
                            QStringLiteral("Are you sure you want to quit and discard them?"),
                        MsgButtons::YesNoCancel, QString::fromLatin1(APP_TITLE));
        if (a != MsgAnswer::Yes) return true;
    }
    for (const std::shared_ptr<EPROM>& image : {Module1_FuelEPROM, Module1_IgnitionEPROM}) {
        if (!image) continue;
        const MsgAnswer a = ConfirmSaveChanges(*image);
        if (a == MsgAnswer::Cancel) return true;
        if (a == MsgAnswer::Yes && SaveEPROM(*image) == MsgAnswer::Cancel) return true;
    }
    host_->SelectTab(-1);
    const Qt::WindowStates state = windowState();
    const QString stateText = state.testFlag(Qt::WindowMinimized)   ? QStringLiteral("1")
                              : state.testFlag(Qt::WindowMaximized) ? QStringLiteral("2")
                                                                    : QStringLiteral("0");
    Services().settings->SaveSetting(kAppearance, kWindowState, stateText);
    Comms_ShutDown();
    host_->GUI_DestroyTabForms();
    unloaded_ = true;
    return false;
}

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
        if (isActiveWindow())
            MouseWheel_Hook(this);
        else if (MouseWheel_Target() == this)
            MouseWheel_Unhook();
    }
    QMainWindow::changeEvent(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picPages && event->type() == QEvent::Resize) Form_Resize();
    if (watched == tbsMain && event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- images

void frmMain::FileOpen(const QString& source, const std::shared_ptr<EPROM>& eprom,
                       const std::shared_ptr<EPROM>& target) {
    LoadImage(source, eprom, target, 0);
}

QString frmMain::ShowFileNewDialog() {
    const auto& wizard = Shell_Hooks().ShowFileNewWizard;
    const NewEPROMWizardResult result = wizard ? wizard() : NewEPROM_ShowWizard();
    // A cancelled wizard leaves the debug flag of the last finished one.
    if (!result.resourceName.isEmpty()) WizardDebugMode = result.debugMode ? 1 : 0;
    return result.resourceName;
}

std::shared_ptr<EPROM> frmMain::ReadImage(const QString& source, const std::shared_ptr<EPROM>& eprom, QString& error) {
    const LoadSource kind = loadSourceOf(source);
    if (kind == LoadSource::Given) return eprom;
    std::shared_ptr<EPROM> image = std::make_shared<EPROM>();
    if (kind == LoadSource::NewImage) {
        const QString name = ShowFileNewDialog();
        if (name.isEmpty()) return nullptr;
        Misc_SetBusyCursor(true);
        const QByteArray bytes = Misc_LoadBaseImage(name);
        if (bytes.size() <= 1) {
            Misc_SetBusyCursor(false);
            Misc_MsgBox(QStringLiteral("Sorry, the selected EPROM is not yet supported"), MsgButtons::OKOnly,
                        QString::fromLatin1(APP_TITLE));
            return nullptr;
        }
        error = image->LoadFromArray(bytes);
        Misc_SetBusyCursor(false);
        return image;
    }
    Misc_SetBusyCursor(true);
    if (kind == LoadSource::Emulator)
        error = image->LoadFromEmulator();
    else if (kind == LoadSource::RunningECU)
        error = image->LoadFromECU_Running(runningECUOf(source));
    else
        error = image->LoadFromFile(source);
    Misc_SetBusyCursor(false);
    return image;
}

void frmMain::LoadImage(QString source, const std::shared_ptr<EPROM>& eprom, const std::shared_ptr<EPROM>& target,
                        int16_t pem) {
    if (source.isEmpty()) {
        source = Services().prompter->OpenFileName(QStringLiteral("Load EPROM image"),
                                                   QStringLiteral("EPROM images (*.bin)|*.bin"), QString());
        if (source.isEmpty()) return;
    }
    const LoadSource kind = loadSourceOf(source);
    if (kind == LoadSource::RunningECU) pem = runningECUOf(source);

    QString readError;
    std::shared_ptr<EPROM> image = ReadImage(source, eprom, readError);
    if (!image) return;
    if ((kind == LoadSource::Path || kind == LoadSource::NewImage) && !confirmImageType(*image, kind)) return;

    // Only recognised images, or erased ones, go on.
    if (readError.isEmpty() && image->GetECUType() == ECUTYPE_NONE && !image->IsEmptyImage())
        readError =
            QStringLiteral("Unrecognized EPROM. Only special EPROMs from Harrowdale are supported by Brightmoor.");
    if (!readError.isEmpty()) {
        Misc_MsgBox(QStringLiteral("Failed to load EPROM image: ") + readError, MsgButtons::OKOnly,
                    QStringLiteral("Error"));
        return;
    }

    // The image to replace; unless the caller named it, it is offered for saving first.
    std::shared_ptr<EPROM> replaced = target;
    bool toFuel = replaced && replaced == Module1_FuelEPROM;
    if (!replaced) {
        const int16_t function = image->GetECUFunction();
        // An erased PEM's image belongs to the ECU of that PEM.
        toFuel = function == ECUFUNCTION_FUEL || (function == ECUFUNCTION_NONE && pem == PEM_TARGET_FUEL);
        replaced = toFuel ? Module1_FuelEPROM : Module1_IgnitionEPROM;
        if (replaced) {
            const MsgAnswer answer = ConfirmSaveChanges(*replaced);
            if (answer == MsgAnswer::Cancel) return;
            if (answer == MsgAnswer::Yes && SaveEPROM(*replaced) == MsgAnswer::Cancel) return;
        }
    }

    bool upgraded = false;
    if (!bringToCurrentRevision(image, kind, upgraded)) return;

    // Into the PEM of its ECU.
    if (kind == LoadSource::Path || kind == LoadSource::NewImage || upgraded) {
        const QString failed = image->LoadToEmulator();
        if (!failed.isEmpty()) {
            Misc_MsgBox(failed, MsgButtons::OKOnly, QStringLiteral("Error"));
            return;
        }
    }

    Misc_SetByteOrder(image->GetCreator() != IMAGECREATOR_QVLC);
    const int16_t ecuType = image->GetECUType();
    if (ecuType != ECUTYPE_NONE && !(ecuType == ECUTYPE_EZF ? Comms_SetModeE() : Comms_SetModeL()))
        Misc_MsgBox(QStringLiteral("Error communicating with Brightmoor device"), MsgButtons::OKOnly,
                    QStringLiteral("Error"));
    if (WizardDebugMode == 1 && ecuType == ECUTYPE_EZF) {
        for (size_t i = 0; i + 1 < EPROM_static_EZFPatchList.size(); i += 2) {
            const int32_t address = EPROM_static_EZFPatchList[i];
            if (address != 0) image->WriteByte(address, static_cast<uint8_t>(EPROM_static_EZFPatchList[i + 1] & 0xFF));
        }
    }

    // The image takes its place; the replaced one is released when this ends.
    (toFuel ? Module1_FuelEPROM : Module1_IgnitionEPROM) = image;
    UpdateEPROMInfo();
    const EPROM none;
    ShowReplacedImage(replaced ? *replaced : none, *image, source);
}

void frmMain::ShowReplacedImage(const EPROM& old, const EPROM& loaded, const QString& source) {
    const QString oldMode = tabMode(old.GetECUType());
    if (!oldMode.isEmpty()) {
        host_->GUI_UpdateTabs(QStringLiteral("!") + oldMode);
        setSaveItems(old.GetECUType(), false);
    }
    const QString newMode = tabMode(loaded.GetECUType());
    if (!newMode.isEmpty()) {
        host_->GUI_UpdateTabs(newMode);
        setSaveItems(loaded.GetECUType(), true);
    }
    mnuFileSave->setText(mnuFileSaveInj->isVisible() && mnuFileSaveIgn->isVisible()
                             ? QStringLiteral("&Save both EPROMs")
                             : QStringLiteral("&Save EPROM"));
    mnuFileSave->setVisible(true);
    if (FileOpenSource_IsPath(source)) GUI_AddRecentFile(source);
}

void frmMain::setSaveItems(int16_t ecuType, bool visible) {
    const bool fuel = ecuType == ECUTYPE_LH23 || ecuType == ECUTYPE_LH22;
    (fuel ? mnuFileSaveInj : mnuFileSaveIgn)->setVisible(visible);
    (fuel ? mnuFileSaveInjAs : mnuFileSaveIgnAs)->setVisible(visible);
}

void frmMain::SelectFirstTab() {
    host_->SelectTab(0);
    update();
}

MsgAnswer frmMain::ConfirmSaveChanges(const EPROM& image) {
    if (!image.HasBeenModified()) return MsgAnswer::No;
    QString name = image.GetFileName();
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    return Misc_MsgBox(QStringLiteral("Save changes to ") + promptTypeText(image.GetECUType()) +
                           QStringLiteral(" EPROM ") + name + QStringLiteral("?"),
                       MsgButtons::YesNoCancel, QStringLiteral("Warning"));
}

MsgAnswer frmMain::SaveEPROM(EPROM& image) {
    if (image.GetECUType() == ECUTYPE_NONE) return MsgAnswer::Yes;
    if (image.GetFileName().isEmpty()) return SaveEPROMAs(image);
    Misc_SetBusyCursor(true);
    const SaveResult saved = image.SaveToFile(image.GetFileName(), EPROMFILEFORMAT_NONE);
    Misc_SetBusyCursor(false);
    if (!saved) {
        showSaveFailure(saved);
        return MsgAnswer::Cancel;
    }
    return MsgAnswer::Yes;
}

MsgAnswer frmMain::SaveEPROMAs(EPROM& image) {
    const int16_t type = image.GetECUType();
    if (type == ECUTYPE_NONE) return MsgAnswer::Yes;
    int16_t format = image.GetFileFormat();
    if (format == EPROMFILEFORMAT_NONE) format = image.GetDefaultSaveFormat();
    int32_t filterIndex = image.FileFormat2FileDialogFormat(format);
    const QString path = Services().prompter->SaveFileNameWithFilter(
        QStringLiteral("Save ") + saveTypeText(type) + QStringLiteral(" EPROM image"), image.GetFileDialogFormats(),
        image.GetFileName(), filterIndex);
    if (path.isEmpty()) return MsgAnswer::Cancel;
    const int16_t chosen = filterIndex >= 1 && filterIndex <= 4 ? static_cast<int16_t>(filterIndex) : int16_t{0};
    Misc_SetBusyCursor(true);
    const SaveResult saved = image.SaveToFile(path, image.FileDialogFormat2FileFormat(chosen));
    Misc_SetBusyCursor(false);
    if (!saved) showSaveFailure(saved);
    UpdateEPROMInfo();
    GUI_AddRecentFile(path);
    return saved ? MsgAnswer::Yes : MsgAnswer::Cancel;
}

// ---------------------------------------------------------------- menu commands

void frmMain::mnuFileNew_Click() {
    SelectFirstTab();
    FileOpen(FileOpenSource_NewImage());
}

void frmMain::mnuFileOpen_Click() {
    SelectFirstTab();
    FileOpen(QString());
}

void frmMain::mnuFileDownload_Click() {
    SelectFirstTab();
    const bool fuelPEM = Misc_IsECUEnabled(ECUTYPE_LH23) == ECU_VIA_PEM;
    const bool ignitionPEM = Misc_IsECUEnabled(ECUTYPE_EZK) == ECU_VIA_PEM;
    if (!fuelPEM && !ignitionPEM) return;
    // The running ECUs give their PEMs' images at once; with none running,
    // the PEMs are read when the ignition comes on.
    bool opened = false;
    for (const auto& [enabled, ecu] : {std::pair{fuelPEM, PEM_TARGET_FUEL}, {ignitionPEM, PEM_TARGET_IGNITION}}) {
        if (enabled && Comms_CheckECU(ecu)) {
            FileOpen(FileOpenSource_RunningECU(ecu));
            opened = true;
        }
    }
    if (!opened) EPROM_static_DownloadAtIgnitionOn();
}

void frmMain::mnuFileSave_Click() {
    if (Module1_FuelEPROM && SaveEPROM(*Module1_FuelEPROM) == MsgAnswer::Cancel) return;
    if (Module1_IgnitionEPROM) SaveEPROM(*Module1_IgnitionEPROM);
}

void frmMain::mnuFileSaveInj_Click() {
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
    const QString path = Services().settings->GetSetting(QStringLiteral("RecentFiles"), QString::number(slot), QString());
    // A slot emptied meanwhile (by another instance of the program) asks for a file.
    FileOpen(path);
}

void frmMain::mnuFileExit_Click() { close(); }

void frmMain::mnuEditCopy_Click() { routeEditKey(kKeyCopy); }

void frmMain::mnuEditPaste_Click() { routeEditKey(kKeyPaste); }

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
        if (!picture || !picture->isAncestorOf(focus)) continue;
        if (auto* target = dynamic_cast<IEditMenuTarget*>(host_->Page(index))) target->EditKeyPress(name, keyCode);
        return;
    }
}

void frmMain::mnuToolsExperimentalFeatures_Click() {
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
        const QString& path = entries.at(slot - 1);
        if (!path.isEmpty()) item->setText(RecentFiles_MenuCaption(slot, path));
        item->setVisible(!path.isEmpty());
    }
}

void frmMain::GUI_AddRecentFile(const QString& path) {
    RecentFiles_Add(path);
    GUI_UpdateRecentFilesMenu();
}

void frmMain::GUI_EnableCopyPaste() {
    mnuEditCopy->setEnabled(true);
    mnuEditPaste->setEnabled(true);
}

void frmMain::GUI_EnableCopyOnly() { mnuEditCopy->setEnabled(true); }

void frmMain::GUI_DisableCopyPaste() {
    mnuEditCopy->setEnabled(false);
    mnuEditPaste->setEnabled(false);
}

void frmMain::GUI_DisableMainMenus() {
    for (QMenu* menu : {mnuFile, mnuEdit, mnuTools, mnuHelp}) menu->menuAction()->setEnabled(false);
    menuItems_->setEnabled(false);
    host_->GUI_LockTabStrip();
}

void frmMain::GUI_EnableMainMenus() {
    for (QMenu* menu : {mnuFile, mnuEdit, mnuTools, mnuHelp}) menu->menuAction()->setEnabled(true);
    menuItems_->setEnabled(true);
    host_->GUI_UnlockTabStrip();
}

void frmMain::GUI_ShowAuxInputsDialog(int input) {
    const auto& show = Shell_Hooks().ShowAuxInputsDialog;
    if (!show) return;  // no aux-inputs dialog in this build
    show(input);
    host_->GUI_ShowSelectedTab();
    if (const auto& refresh = Shell_Hooks().DataLog_InitVariableList) refresh(QStringLiteral("Refresh"));
}

void frmMain::UpdateEPROMInfo() {
    if (IEPROMStatusPage* page = GUI_EPROMStatusPage()) page->UpdateEPROMInfo();
}
