#pragma once
// The hourglass for the time of one operation, off again however it ends.

#include "shared/services.h"

class BusyCursor {
public:
    BusyCursor() { Misc_SetBusyCursor(true); }
    ~BusyCursor() { Misc_SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
