#pragma once
// The PEM scan at ignition-on and the download of both PEMs; the transfers of
// one image to and from its PEM are methods of EPROM.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class EPROM;
struct BoxReturnWait;

// What a wait for ignition-on may leave with the box besides the PEMs found.
struct PEMScanLeft {
    // The scan start went out on an open link: the box may have taken it,
    // whatever it answered.
    bool startSent = false;
    // The box confirmed the scan end: no scan runs, neither this one nor one
    // started before.
    bool scanEnded = false;
    // The PEMs wanted (PEMScanMask) that may have reported, and be held,
    // although the box never said so: the scan may still run, or the box
    // never answered whether it holds them after it ended the scan.
    int16_t mayHold = 0;

    bool ScanMayRun() const { return startSent && !scanEnded; }
};

// Asks the user to switch the ignition on ("Turn ignition ON", with Cancel)
// while the box scans for PEMs. mask holds the PEMs wanted (PEMScanMask: bit 0
// the fuel-injection ECU's, bit 1 the ignition ECU's) on entry and the PEMs
// found on return. The wait ends once every wanted PEM has reported, or once
// the ignition has been seen on in 4 polls in a row; a box that does not
// confirm the scan start is polled all the same. A poll the box does not
// answer finds nothing. The scan end is sent until the box confirms it; a
// wanted PEM no poll told of may have reported after the last one, until the
// box ended the scan, so the box is then asked whether it holds it (a select,
// which leaves such a PEM selected), and a PEM it holds is one found.
// `left` (when given) tells what may remain: a scan left running takes the
// PEMs it asked for at every ignition-on. Returns "" or "Cancelled by user";
// the PEMs found stay with the box, also after a Cancel, for the caller to
// hand back. The scan end and the question whether the box holds a PEM are
// sent again once a box that dropped off the link is back, within the
// caller's `wait` for it (a wait of its own when null).
QString EPROM_static_WaitForIgnitionOn(int16_t& mask, PEMScanLeft* left = nullptr, BoxReturnWait* wait = nullptr);

// File > Load from PEM when every ECU answered that it does not run: waits
// for ignition-on, downloads the PEM of each enabled ECU that reported, opens
// each image that arrived through the file-open handler, then hands every
// PEM that reported back to its ECU, also after a failed download or a
// Cancel (pem_give_back.h). Tells the user what was not found or failed,
// and which ECU may not run and what gets it running where the box never
// confirmed the scan end or a hand-back (title "Brightmoor").
void EPROM_static_DownloadAtIgnitionOn();

// How a downloaded image becomes a global image: the shell installs its
// image loading here (the given-image source: no upload, no questions), and
// is told the PEM the image came from (PEMTarget: 1 fuel, 2 ignition). With
// none installed, the image simply replaces the global image of its ECU
// function; an image of no function (an erased PEM) replaces the image of
// the PEM's own ECU.
using EPROMFileOpenHandler = std::function<void(std::shared_ptr<EPROM> image, int16_t pem)>;
void EPROM_static_SetFileOpenHandler(EPROMFileOpenHandler handler);
