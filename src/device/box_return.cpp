#include "device/box_return.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "shared/misc_sleep.h"
#include "shared/services.h"

#include <algorithm>
#include <cmath>

namespace {

// How often the wait looks for the box.
constexpr double kStepSeconds = 0.25;

}  // namespace

bool BoxReturnWait::Await(const std::function<bool()>& lookForBox) {
    if (left <= 0) return false;
    const auto look = [&lookForBox] { return lookForBox ? lookForBox() : Comms_Reopen(); };
    // Progress updates let tab ticks run; none of them may talk to the box meanwhile.
    LongBoxOperationGuard boxBusy;
    Clock* clock = Services().clock;
    const double start = clock->SteadySeconds();
    Misc_ProgressBorrow window(QString::fromLatin1(BOX_RETURN_CAPTION),
                               std::max(1, static_cast<int32_t>(std::ceil(left / kStepSeconds))));
    Misc_ProgressSetCancel(true);
    bool back = false;
    for (int32_t step = 1;; ++step) {
        back = look();
        if (back || clock->SteadySeconds() - start >= left) break;
        Misc_ProgressUpdate(step);
        if (Misc_ProgressCancelled()) {
            left = 0;  // the user gave up on the box: no later wait of this operation
            break;
        }
        Misc_Sleep(static_cast<float>(kStepSeconds));
    }
    left = std::max(0.0, left - (clock->SteadySeconds() - start));
    return back;
}
