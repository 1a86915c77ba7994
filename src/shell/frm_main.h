#pragma once
// The one window of the program: the menu bar, the tab strip tbsMain with the
// tab pages below it, and the shut-down. Its File menu loads and saves the two
// global images through ImageLoading (image_loading.h), for which it shows the
// wizard and keeps the Save items, the tabs and the recent files.
//
// The window also implements the services that tab pages reach through
// GUI_Host() (tab_host.h): it installs itself as the host when created and
// removes itself when destroyed.

#include "shared/services.h"
#include "shell/image_loading.h"
#include "shell/tab_pages.h"
#include "shell/tab_strip_host.h"

#include <QMainWindow>
#include <array>
#include <memory>

class EPROM;
class QAction;
class QActionGroup;
class QMenu;
class QTabBar;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    // ---- window life
    // Reads the experimental-features switch, hides the cylinder-trim item,
    // centres the window on the screen and refreshes the EPROM page.
    void Form_Load();
    // Fits the pages to the window.
    void Form_Resize();
    // Ctrl+Tab (key code 9, shift state 2 = Ctrl alone) selects the next tab,
    // the first after the last; nothing while the strip is locked.
    void Form_KeyDown(int keyCode, int shift);
    // The shut-down order: a recording or a live auto-tune that is on ends
    // (the fuel image's O2 loop restored), unsaved data-log runs, the save
    // prompts of the fuel and the ignition image, the auto-tune window
    // closed, deselecting the open tab, storing the window state, closing
    // the box and destroying the pages. True when the user cancelled and the
    // program keeps running.
    bool Form_Unload();
    bool Unloaded() const { return unloaded_; }

    // ---- images: loading and saving are ImageLoading's (image_loading.h);
    // these call it.
    void FileOpen(const QString& source, const std::shared_ptr<EPROM>& eprom = nullptr,
                  const std::shared_ptr<EPROM>& target = nullptr);
    QString ShowFileNewDialog();
    MsgAnswer ConfirmSaveChanges(const EPROM& image);
    MsgAnswer SaveEPROM(EPROM& image);
    MsgAnswer SaveEPROMAs(EPROM& image);
    ImageLoading& Loading() { return *loading_; }
    // Selects the "EPROM" tab as a click would (closing the open page).
    void SelectFirstTab();

    // ---- menu commands
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileDownload_Click();
    void mnuFileSave_Click();
    void mnuFileSaveInj_Click();
    void mnuFileSaveIgn_Click();
    void mnuFileSaveInjAs_Click();
    void mnuFileSaveIgnAs_Click();
    void mnuFileRecent_Click(int slot);
    void mnuFileExit_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    // The Tools commands but the experimental-features switch are in
    // frm_main_tools.cpp.
    void mnuToolsOptions_Click();
    void mnuToolsAuxInputs_Click();
    void mnuToolsWBO2_Click();
    // The box firmware from a file the user picks: the ignition warning, the
    // file's check and the question before the update.
    void mnuToolsFirmware_Click();
    // Runs after the item's check mark has been inverted by its click.
    void mnuToolsExperimentalFeatures_Click();
    // Activates individual cylinder trim in the ignition image with the
    // ignition on and the engine stopped; a write that fails puts the image
    // back as it was.
    void mnuToolsIndivCylTrim_Click();
    void mnuHelpAbout_Click();

    // ---- menu services
    void GUI_UpdateRecentFilesMenu();
    void GUI_AddRecentFile(const QString& path);
    void GUI_EnableCopyPaste();
    void GUI_EnableCopyOnly();
    void GUI_DisableCopyPaste();
    // Locks the File, Edit, Tools and Help menus and the tab strip while data
    // logging or auto-tune runs: no item runs, by a click or by its shortcut.
    // Unlocking gives every item back the state it would have had meanwhile,
    // so Copy and Paste follow the focus changes made during the lock.
    void GUI_DisableMainMenus();
    void GUI_EnableMainMenus();
    // The aux-inputs dialog opened on an input (1..5); afterwards the open
    // page is reopened and the data logger's list refreshed.
    void GUI_ShowAuxInputsDialog(int input = 1);
    void UpdateEPROMInfo();

    // The tab host.
    TabStripHost& GUI() { return *host_; }

    // ---- controls
    QTabBar* tbsMain = nullptr;
    QWidget* picPages = nullptr;  // where the tab pages sit, below the strip

    QMenu* mnuFile = nullptr;
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileDownload = nullptr;
    QAction* mnuFileSeparator1 = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveInj = nullptr;
    QAction* mnuFileSaveIgn = nullptr;
    QAction* mnuFileSeparator2 = nullptr;
    QAction* mnuFileSaveInjAs = nullptr;
    QAction* mnuFileSaveIgnAs = nullptr;
    QAction* mnuFileSeparator4 = nullptr;
    std::array<QAction*, 4> mnuFileRecent{};  // mnuFileRecent1 .. mnuFileRecent4
    QAction* mnuFileSeparator3 = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditPaste = nullptr;
    QMenu* mnuTools = nullptr;
    QAction* mnuToolsOptions = nullptr;
    QAction* mnuToolsAuxInputs = nullptr;
    QAction* mnuToolsWBO2 = nullptr;
    QAction* mnuToolsFirmware = nullptr;
    QAction* mnuToolsExperimentalFeatures = nullptr;
    QAction* mnuToolsIndivCylTrim = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;

protected:
    // Closing runs the shut-down order; it is refused while a long operation
    // runs (its progress shows, or a long box operation waits for an answer).
    void closeEvent(QCloseEvent* event) override;
    // Activation hooks the wheel, deactivation unhooks it.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host;
    class LoadingWindow;
    void buildMenus();
    QAction* addItem(QMenu* menu, const char* name, const QString& caption);
    QAction* addSeparator(QMenu* menu, const char* name);
    void setSaveItems(int16_t ecuType, bool visible);
    void routeEditKey(int16_t keyCode);

    std::unique_ptr<TabStripHost> host_;
    std::unique_ptr<Host> shellHost_;
    std::unique_ptr<LoadingWindow> loadingWindow_;
    std::unique_ptr<ImageLoading> loading_;
    // Every item of the four menus. A disabled menu still lets its items'
    // shortcuts through; a disabled group silences them and keeps each
    // item's own enabled state for when it is enabled again.
    QActionGroup* menuItems_ = nullptr;
    bool unloaded_ = false;
};
