#pragma once
// The contract between the tab pages and the application shell. Pages reach
// the shell's services only through ShellHost, so no page includes a shell
// header; the shell installs itself with GUI_SetHost at start-up.

#include <QString>
#include <cstdint>

class QWidget;

// Every tab page: opened when it becomes the visible page, closed when another
// page is selected, the selection is cleared, or before it is opened again.
class ITabForm {
public:
    virtual ~ITabForm() = default;
    // Fill the controls from the images and start the page's timers.
    virtual void OpenTab() = 0;
    // Stop the timers and end what the page does while open.
    virtual void CloseTab() = 0;
    // The page's form; its child "picTab" holds every control and carries
    // the page's tab key in its "Tag" property.
    virtual QWidget* Form() = 0;
};

// A page whose grids take the Edit menu's Copy and Paste. While one of its
// grids has the focus, the main window hands the grid's objectName and the
// key code of Ctrl+C (3) or Ctrl+V (22) to the page, which passes it on to
// that grid's own key handler.
class IEditMenuTarget {
public:
    virtual ~IEditMenuTarget() = default;
    virtual void EditKeyPress(const QString& gridName, int16_t keyCode) = 0;
};

// A page that sizes part of itself to the window: the main window calls
// Resize after every change of its size.
class IResizableTabForm {
public:
    virtual ~IResizableTabForm() = default;
    virtual void Resize() = 0;
};

class ShellHost {
public:
    virtual ~ShellHost() = default;
    virtual void GUI_EnableCopyPaste() = 0;
    virtual void GUI_EnableCopyOnly() = 0;
    virtual void GUI_DisableCopyPaste() = 0;
    virtual void GUI_DisableMainMenus() = 0;
    virtual void GUI_EnableMainMenus() = 0;
    virtual void GUI_UpdateTabs(const QString& mode) = 0;
    virtual void GUI_ShowSelectedTab() = 0;
    virtual void GUI_ShowAuxInputsDialog() = 0;
    // Exchanges the LH 2.3 idle controller; True when the exchange was made.
    virtual bool GUI_ChangeIdleController(bool enhanced, bool keepParameters) = 0;
    // Refreshes the EPROM tab's information on both images.
    virtual void UpdateEPROMInfo() = 0;
    // Whether the Tools menu's experimental features are switched on.
    virtual bool ExperimentalFeaturesEnabled() = 0;
    // The key of the selected tab of the main tab strip ("FuelMap", ...);
    // "" while none is selected.
    virtual QString GUI_SelectedTabKey() { return QString(); }
    // Selects the tab of that key as a click would, bringing its page to
    // the front; nothing when the strip has no such tab.
    virtual void GUI_SelectTab(const QString& key) {}
};

// A host that does nothing and says no: it stands in until the shell installs
// itself, and tests derive their hosts from it.
class NullShellHost : public ShellHost {
public:
    void GUI_EnableCopyPaste() override {}
    void GUI_EnableCopyOnly() override {}
    void GUI_DisableCopyPaste() override {}
    void GUI_DisableMainMenus() override {}
    void GUI_EnableMainMenus() override {}
    void GUI_UpdateTabs(const QString&) override {}
    void GUI_ShowSelectedTab() override {}
    void GUI_ShowAuxInputsDialog() override {}
    bool GUI_ChangeIdleController(bool, bool) override { return false; }
    void UpdateEPROMInfo() override {}
    bool ExperimentalFeaturesEnabled() override { return false; }
};

// The installed host; a NullShellHost stands in until the shell (or a test)
// installs one.
ShellHost& GUI_Host();
void GUI_SetHost(ShellHost* host);

// True while a tab page's OpenTab fills its controls: change handlers write
// nothing to an image while it is set.
extern bool Module1_TabOpening;

// Convenience forwarders, so pages read like the rest of the program.
inline void GUI_EnableCopyPaste() { GUI_Host().GUI_EnableCopyPaste(); }
inline void GUI_EnableCopyOnly() { GUI_Host().GUI_EnableCopyOnly(); }
inline void GUI_DisableCopyPaste() { GUI_Host().GUI_DisableCopyPaste(); }
inline void GUI_DisableMainMenus() { GUI_Host().GUI_DisableMainMenus(); }
inline void GUI_EnableMainMenus() { GUI_Host().GUI_EnableMainMenus(); }
inline void GUI_UpdateTabs(const QString& mode) { GUI_Host().GUI_UpdateTabs(mode); }
inline void GUI_ShowSelectedTab() { GUI_Host().GUI_ShowSelectedTab(); }
inline void GUI_ShowAuxInputsDialog() { GUI_Host().GUI_ShowAuxInputsDialog(); }
inline QString GUI_SelectedTabKey() { return GUI_Host().GUI_SelectedTabKey(); }
inline void GUI_SelectTab(const QString& key) { GUI_Host().GUI_SelectTab(key); }
inline bool GUI_ChangeIdleController(bool enhanced, bool keepParameters) {
    return GUI_Host().GUI_ChangeIdleController(enhanced, keepParameters);
}
