/*
 * Keeps one unowned pointer to the registered page, null until set.
 */
#include "shell/eprom_status_page.h"

namespace {
IEPROMStatusPage* registered = nullptr;
}

IEPROMStatusPage* GUI_EPROMStatusPage() { return registered; }
void GUI_SetEPROMStatusPage(IEPROMStatusPage* page) { registered = page; }
