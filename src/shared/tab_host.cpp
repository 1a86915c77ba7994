#include "shared/tab_host.h"

bool Module1_TabOpening = false;

namespace {
class NullHost : public ShellHost {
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

NullHost nullHost;
ShellHost* installed = &nullHost;
}  // namespace

ShellHost& GUI_Host() { return *installed; }
void GUI_SetHost(ShellHost* host) { installed = host ? host : &nullHost; }
