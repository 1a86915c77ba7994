#include "image/idle_controller_exchange.h"

#include "device/comms_long_operation.h"

#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "image/running_pem_port.h"
#include "shared/misc_resources.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>

namespace {

bool StockLayoutLH23(const EPROM& e) { return e.GetECUType() == ECUTYPE_LH23 && e.GetCreator() == IMAGECREATOR_STOCK; }

}  // namespace

bool IdleController_Exchange(EPROM& fuel, bool enhanced, bool keepParameters) {
    if (!StockLayoutLH23(fuel)) {
        Misc_MsgBox(QString::fromLatin1(IDLE_EXCHANGE_UNAVAILABLE), MsgButtons::OKOnly);
        return false;
    }
    if (Misc_MsgBox(QString::fromLatin1(IDLE_EXCHANGE_QUESTION), MsgButtons::OKCancel,
                    QString::fromLatin1(APP_TITLE)) != MsgAnswer::OK) {
        return false;
    }

    // The exchange rewrites code of the running ECU block by block; no tab tick
    // may put its own box requests in between.
    LongBoxOperationGuard boxBusy;
    // The question may have stood open while the ignition went off: the
    // change would then fail at its first write for a reason the user knows.
    if (EPROM_static_GetLiveUpdate() && !RunningPEMPort_EcuRunning(fuel.GetECUType())) {
        Misc_MsgBox(QString::fromLatin1(IDLE_EXCHANGE_IGNITION_OFF), MsgButtons::OKOnly, QString::fromLatin1(APP_TITLE));
        return false;
    }
    const int32_t start = fuel.LH23_GetIdleControllerStartAddress();
    const int32_t end = fuel.LH23_GetIdleControllerEndAddress();
    Misc_ProgressStart(QString::fromLatin1(IDLE_EXCHANGE_PROGRESS_CAPTION),
                       Num_ToInt32((end - start) / static_cast<double>(IDLE_EXCHANGE_BLOCK) + 3));
    int32_t steps = 0;

    QByteArray area = Misc_LoadBaseImage(QString::fromLatin1(enhanced ? "QVL_D-ISV" : "QVL_D"));
    if (area.size() <= end) {
        Misc_MsgBox(QString::fromLatin1(IDLE_EXCHANGE_UNAVAILABLE), MsgButtons::OKOnly);
        Misc_ProgressEnd();
        return false;
    }
    if (enhanced && keepParameters && fuel.LH23_HasCustomIdleController()) fuel.LH23_KeepIdleControllerParameters(area);

    EPROMCodeChange change(fuel);
    bool ok = fuel.LH23_DisableIdleController(change);
    if (ok) Misc_ProgressUpdate(++steps);
    for (int32_t a = start; ok && a <= end; a += IDLE_EXCHANGE_BLOCK) {
        const int32_t length = std::min(IDLE_EXCHANGE_BLOCK, end - a + 1);
        ok = change.Block(a, area.mid(a, length), IDLE_EXCHANGE_ATTEMPTS);
        if (ok) Misc_ProgressUpdate(++steps);
    }
    ok = ok && fuel.LH23_EnableIdleController(change);
    // A failed exchange puts every changed byte back, the detour last.
    if (!change.Finish() || !ok) {
        // A box that answers, with an ECU that no longer runs: the ignition went off.
        const bool ignitionOff = EPROM_static_GetLiveUpdate() && RunningPEMPort_BoxPresent(false) &&
                                 !RunningPEMPort_EcuRunning(fuel.GetECUType());
        Misc_MsgBox(CodeChange_FailureText(QString::fromLatin1(ignitionOff ? IDLE_EXCHANGE_FAILED_IGNITION_OFF
                                                                           : IDLE_EXCHANGE_FAILED),
                                           QString::fromLatin1(CODECHANGE_MSG_TRY_AGAIN), &fuel),
                    MsgButtons::OKOnly, QString::fromLatin1(APP_TITLE));
        Misc_ProgressEnd();
        return false;
    }
    Misc_ProgressEnd();
    return true;
}
