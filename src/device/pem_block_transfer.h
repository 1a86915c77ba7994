#pragma once
// Block transfers into and out of the PEM the box holds selected, with their
// retries, and the write that reads every block back before it counts: the
// upload of an image and the PEM firmware update go through the same one.
// Around them the commands that take a PEM and give it back: the select, the
// end of a PEM scan and the hand-back, each sent until the box confirms it,
// as the download at ignition-on, the upload and the PEM firmware update use
// them. Each is sent up to COMMS_CONFIRM_ATTEMPTS times (a question asked
// up to COMMS_QUESTION_ATTEMPTS times). Given the operation's `wait` for a
// box that dropped off, an attempt the link could not send, or lost with
// the box, does not count: it is sent again once the box is back, within
// that wait (none without one: a periodic tick never waits).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct BoxReturnWait;

// How often a block transfer moves the progress bar.
enum class PEMBlockPace { EveryBlock, EveryEighthBlock };

// Moves the bar at every block, or only at every 8th (a block counter that
// runs 1, 2, ... 7, 0 and shows the step when it wraps to 0).
class PEMProgressPacer {
public:
    explicit PEMProgressPacer(PEMBlockPace pace) : pace_(pace) {}
    void Next(int32_t step);

private:
    PEMBlockPace pace_;
    int32_t counter_ = 0;
};

// One 64-byte block: where it goes in the PEM and its bytes.
struct PEMBlock {
    int32_t address;
    QByteArray bytes;
};

// The 64 bytes of a block (CRC-checked), tried up to 10 times; empty when
// every attempt failed. The answers to an attempt given up on are drained
// before the next, so that a late one is never taken for a later request's.
QByteArray PEMBlocks_Read(int32_t address);

// Writes a block, tried up to 8 times 0.01 s apart, draining late answers
// before each retry. True once the box confirmed it; a confirmation does not
// tell that the PEM kept the bytes (PEMBlocks_WriteVerified does).
bool PEMBlocks_Write(int32_t address, const QByteArray& bytes);

enum class PEMBlocksOutcome { Done, ConnectionLost, ReadBackDiffers };

// Writes every block (progress `caption`), then reads them all back
// ("Verifying") and compares. A status byte carries no block identity, so a
// late "1" for one block can be taken as the answer for the next, whose
// request was lost, and a PEM can confirm a block it did not keep: only the
// read-back shows what the PEM holds. Blocks that differ are written once
// more and read again. Done only when every block reads back as sent;
// ConnectionLost when a block could not be written or read; ReadBackDiffers
// when one still differs.
PEMBlocksOutcome PEMBlocks_WriteVerified(const std::vector<PEMBlock>& blocks, const QString& caption,
                                         PEMBlockPace pace);

// Selects the PEM of target (PEMTarget) for the block transfers that follow,
// sent until the box confirms it. The box selects only a PEM it holds.
bool PEM_Select(int16_t target, BoxReturnWait* wait = nullptr);

// Ends the PEM scan, sent until the box confirms it. False when it never
// did: the scan may still run, and every PEM it asked for that boots
// meanwhile, at this ignition-on or a later one, is held by the box and its
// ECU does not run.
bool PEM_EndScan(BoxReturnWait* wait = nullptr);

// Whether the box holds the PEM of target, asked by selecting it (the box
// selects only a PEM it holds), asked again while the box does not answer,
// up to COMMS_QUESTION_ATTEMPTS times: true once the box selected it, false
// when it answered that it does not hold it, nothing when it never answered.
// Once no scan runs, what the box holds changes only with the ignition: a
// PEM that may have reported to a scan after its last poll is found so.
std::optional<bool> PEM_SelectIfHeld(int16_t target, BoxReturnWait* wait = nullptr);

// Hands the PEM of target back to its ECU, which then runs: selects it
// (unless `selected`: the box confirmed it selected, and nothing was
// selected since) and releases it. A release frees whichever PEM the box
// has selected, so it is sent only after the select of this one was
// confirmed. A PEM the box answers that it does not hold needs nothing:
// True; so is one the box, refusing a release sent again (its first one
// went through, only its answer was lost), answers that it no longer holds.
// False when the box never answered the select or never confirmed the
// release: the box may still hold the PEM.
bool PEM_HandBack(int16_t target, bool selected = false, BoxReturnWait* wait = nullptr);
