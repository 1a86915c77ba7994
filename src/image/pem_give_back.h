#pragma once
// The PEMs given back to their ECUs at the end of every upload, download and
// PEM firmware update, whatever failed: the box ends any scan that may still
// run and lets go of every PEM it may hold, so that every ECU runs now and at
// the next ignition-on. Each command is sent until the box confirms it, and
// again once a box that dropped off the link a moment is back, within the
// operation's wait for it.
//
// What the box still never confirmed is owed from then on: the EPROM page
// shows it beside the ECU that may not run and sends it again once the box
// answers there (PEMGiveBack_SettleOwed), and the next give-back of any
// operation sends it too. While a scan may run, switching the ignition off
// and on does not get the ECU running (the scan takes its PEM at every
// ignition-on): only a scan end the box takes does, and the user is told to
// connect the box for it. A PEM held without a scan goes back to its ECU at
// an ignition-off too. Kept in memory: the box keeps what it holds only
// while it is powered.

#include <QString>
#include <cstdint>
#include <functional>

struct BoxReturnWait;

// What an operation may have left with the box, as PEMScanMask: the PEMs it
// may hold, and the PEMs asked for by a scan whose end the box did not
// confirm (that scan takes them at this ignition-on or a later one).
struct BoxHold {
    int16_t pems = 0;
    int16_t scan = 0;

    bool Empty() const { return pems == 0 && scan == 0; }
};

// Ends a scan that may still run, then hands back every PEM the box may hold
// (`selected`: the PEM the box confirmed selected last, 0 when none is
// known; one the box answers that it does not hold needs nothing), with
// what was owed before; `handedBack` hears of each PEM in turn, held or not.
// A box that dropped off the link is waited for within `wait` (none when
// null). Afterwards `hold` is what the box never confirmed, now owed.
void PEMGiveBack_Run(BoxHold& hold, BoxReturnWait* wait, int16_t selected = 0,
                     const std::function<void(int16_t target)>& handedBack = {});

// What the user is told about what a give-back left (`left`), with what
// gets the ECUs running: empty when nothing.
QString PEMGiveBack_Text(const BoxHold& left);

// What the box owes the ECUs now.
BoxHold PEMGiveBack_Owed();
// Sends what is owed once more, without waiting for the box (a periodic
// tick of the EPROM page once the box answered). True once nothing is owed.
bool PEMGiveBack_SettleOwed();
// The note on the PEM of the ECU type (LH 2.3 or EZK) while the box owes
// its ECU a scan end or the PEM's hand-back: that the ECU may not run and
// what gets it running. Empty otherwise.
QString PEMGiveBack_Note(int16_t ecuType);
// Told whenever what is owed changes. None when empty.
void PEMGiveBack_SetChangeHandler(std::function<void()> handler);
// Forgets what is owed (test fixtures, with EPROM_static_Reset).
void PEMGiveBack_Reset();
