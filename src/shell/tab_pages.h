#pragma once
// The program's page of each host slot (1..15, see tab_set.h). A page plugs
// into its slot by being created here.

#include "shared/tab_host.h"

#include <cstdint>
#include <memory>

std::unique_ptr<ITabForm> GUI_NewTabForm(int16_t index);
