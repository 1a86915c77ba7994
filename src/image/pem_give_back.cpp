#include "image/pem_give_back.h"

#include "device/comms.h"
#include "device/pem_block_transfer.h"
#include "image/eprom.h"
#include "image/pem_partial_change.h"

#include <utility>

namespace {

BoxHold& owed() {
    static BoxHold hold;
    return hold;
}

std::function<void()>& changeHandler() {
    static std::function<void()> handler;
    return handler;
}

void setOwed(const BoxHold& hold) {
    BoxHold& o = owed();
    if (o.pems == hold.pems && o.scan == hold.scan) return;
    o = hold;
    // A copy: the handler may install another one meanwhile.
    if (const std::function<void()> handler = changeHandler()) handler();
}

// The ECUs (PEMScanMask) as a message names them.
QString ecusText(int16_t ecus, const char* one, const char* both) {
    if (ecus == (PEM_SCAN_FUEL | PEM_SCAN_IGNITION)) return QString::fromLatin1(both);
    return QString::fromLatin1(one).arg(ecus == PEM_SCAN_FUEL ? QStringLiteral("LH") : QStringLiteral("EZK"));
}

int16_t scanBitOf(int16_t ecuType) {
    if (ecuType == ECUTYPE_LH23) return PEM_SCAN_FUEL;
    if (ecuType == ECUTYPE_EZK) return PEM_SCAN_IGNITION;
    return 0;
}

}  // namespace

void PEMGiveBack_Run(BoxHold& hold, BoxReturnWait* wait, int16_t selected,
                     const std::function<void(int16_t target)>& handedBack) {
    // What an earlier operation left goes back now too.
    const BoxHold before = owed();
    hold.pems = static_cast<int16_t>(hold.pems | before.pems);
    hold.scan = static_cast<int16_t>(hold.scan | before.scan);
    // Any scan end the box confirms ends every scan, this one and one started before.
    if (hold.scan != 0 && PEM_EndScan(wait)) hold.scan = 0;
    for (const int16_t target : {PEM_TARGET_FUEL, PEM_TARGET_IGNITION}) {
        if ((hold.pems & target) && PEM_HandBack(target, target == selected, wait))
            hold.pems = static_cast<int16_t>(hold.pems & ~target);
        if (handedBack) handedBack(target);
    }
    setOwed(hold);
}

QString PEMGiveBack_Text(const BoxHold& left) {
    if (left.scan != 0) {
        // The scan takes the PEMs it asked for at every ignition-on: only a
        // scan end gets those ECUs running, and the box must be there for it.
        const int16_t ecus = static_cast<int16_t>(left.scan | left.pems);
        return ecusText(ecus, "The Brightmoor device did not confirm that it ended its scan for the PEM of the %1 ECU. "
                              "While it scans, it takes that PEM at every ignition-on and the ECU does not run: "
                              "switching the ignition off and on is not enough. ",
                        "The Brightmoor device did not confirm that it ended its scan for the PEMs of the LH and "
                        "EZK ECUs. While it scans, it takes those PEMs at every ignition-on and the ECUs do not run: "
                        "switching the ignition off and on is not enough. ") +
               QStringLiteral("Connect the Brightmoor device to the computer and open the EPROM page: the scan is "
                              "ended there as soon as the device answers, and the page shows until then ") +
               (ecus == (PEM_SCAN_FUEL | PEM_SCAN_IGNITION) ? QStringLiteral("which ECUs may not run.")
                                                            : QStringLiteral("that the ECU may not run."));
    }
    if (left.pems == 0) return QString();
    return ecusText(left.pems, "The Brightmoor device did not confirm that it gave the PEM back to the %1 ECU",
                    "The Brightmoor device did not confirm that it gave the PEMs back to the LH and EZK ECUs") +
           QStringLiteral(", which may not run. Switch the ignition off and on again before starting the engine.");
}

BoxHold PEMGiveBack_Owed() { return owed(); }

bool PEMGiveBack_SettleOwed() {
    BoxHold hold;
    if (!owed().Empty()) PEMGiveBack_Run(hold, nullptr);
    return owed().Empty();
}

QString PEMGiveBack_Note(int16_t ecuType) {
    // Beside the ECU's own frame, under a partial-change note maybe: short
    // enough for both to read whole in the smallest window.
    const int16_t ecu = scanBitOf(ecuType);
    const BoxHold& o = owed();
    if (o.scan & ecu)
        return QStringLiteral("The Brightmoor device may still scan for this PEM and take it at every ignition-on: "
                              "the ECU does not run, even after the ignition is switched off and on. Connect the "
                              "device; this page ends the scan once it answers.");
    if (o.pems & ecu)
        return QStringLiteral("The Brightmoor device may still hold this PEM: the ECU does not run. Switch the "
                              "ignition off and on before starting the engine; this page gives the PEM back once the "
                              "device answers.");
    return QString();
}

void PEMGiveBack_SetChangeHandler(std::function<void()> handler) { changeHandler() = std::move(handler); }

void PEMGiveBack_Reset() { owed() = BoxHold{}; }
