/*
 * Keeps the host pointer from ever being null: installing null brings back nullHost.
 */
#include "shared/tab_host.h"

bool Module1_TabOpening = false;

namespace {
NullShellHost nullHost;
ShellHost* installed = &nullHost;
}  // namespace

ShellHost& GUI_Host() { return *installed; }
void GUI_SetHost(ShellHost* host) { installed = host ? host : &nullHost; }
