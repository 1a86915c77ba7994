#pragma once
// Whether an edit of an image reached the PEM of its running ECU. A box can
// answer "done" to a write the PEM did not keep, and a write whose answer
// was lost may have gone in all the same: only the PEM itself tells. While a
// check is open, every range the image sends to its running PEM is noted;
// once the edit is done, Confirm reads those bytes back, writes again what
// the PEM does not hold as the image does, and reads that again. A PEM that
// may still differ from its image is marked (pem_partial_change.h) until an
// image is next uploaded into it whole.
//
// One check per user operation: the map grid opens one for a typed value, a
// step or percentage over the selection, a paste or an auto-tune correction,
// the fuel-map page for an O2 boundary, a parameter page for each edit of its
// user's, the feed-forward calibration for the switch it makes before its
// sweep. The multi-write changes of program code read back through their own
// change (eprom_code_change.h): their writes are left out of the check open
// around them (Aside), so that no byte is read back twice.

#include <cstddef>
#include <cstdint>
#include <vector>

class EPROM;

// The most bytes one read of the running PEM carries.
inline constexpr int32_t RUNNING_PEM_READ_MAX = 255;

// A range of image addresses, `to` exclusive.
struct ImageRange {
    int32_t from;
    int32_t to;
};

// The ranges sorted and joined where they overlap or touch.
std::vector<ImageRange> ImageRange_Join(std::vector<ImageRange> ranges);

class RunningPEMCheck {
public:
    // Notes what the image sends to its running PEM from now on. A check
    // opened inside another hands what it noted on to the outer one when it
    // goes.
    explicit RunningPEMCheck(EPROM& image);
    ~RunningPEMCheck();
    RunningPEMCheck(const RunningPEMCheck&) = delete;
    RunningPEMCheck& operator=(const RunningPEMCheck&) = delete;

    // Whether the image sent anything to its running PEM since the check opened.
    bool Sent() const { return !sent_.empty(); }
    // How many writes went to the running PEM since the check opened. A write
    // that went there is judged by the read-back, whatever its own answer
    // said: the answer of a write the PEM took may be lost, and a box may
    // answer "done" to one the PEM did not keep.
    size_t Writes() const { return sent_.size(); }

    // Stops noting, then reads back every byte sent since the check opened,
    // in as few reads as RUNNING_PEM_READ_MAX allows. A byte that differs,
    // or that could not be read, is written again and read again: every
    // byte gets CODECHANGE_ATTEMPTS tries in all, its first write included.
    // True when the PEM holds the image over every byte sent (also when
    // nothing was sent); otherwise marks the PEM of the image's ECU and
    // returns False. A check confirmed hands nothing on to the check around
    // it: its bytes have been read back. Within a periodic tick that stopped
    // at an unanswered request (Comms_TickStopped) the PEM could not be
    // asked: False, nothing marked, and the caller writes the bytes again at
    // a later tick (live auto-tune's corrections, the one write-through a
    // tick makes).
    bool Confirm();
    // As Confirm, but a PEM that may still differ is not marked: for writes
    // that a put-back with a read-back of its own follows on every way out
    // (a setting held for a while), which marks the PEM when it fails.
    bool ConfirmUnmarked();

    // Runs `writes` (writes of `image` that read back through a change of
    // their own) outside whatever check is open on the image.
    template <class Run>
    static bool Aside(EPROM& image, Run&& writes);

private:
    // The reads that cover the written bytes of `ranges` (joined), each at
    // most RUNNING_PEM_READ_MAX bytes long.
    static std::vector<ImageRange> Reads(const std::vector<ImageRange>& ranges);
    // The written bytes the PEM does not hold as the image does, or that it
    // did not answer for.
    std::vector<ImageRange> Differing(const std::vector<ImageRange>& ranges) const;
    void StopNoting();
    static std::vector<ImageRange>*& Log(EPROM& image);

    EPROM& image_;
    std::vector<ImageRange> sent_;
    std::vector<ImageRange>* outer_ = nullptr;
    bool noting_ = true;
    bool confirmed_ = false;
};

template <class Run>
bool RunningPEMCheck::Aside(EPROM& image, Run&& writes) {
    std::vector<ImageRange>*& log = Log(image);
    std::vector<ImageRange>* const noting = log;
    log = nullptr;
    const bool ok = writes();
    log = noting;
    return ok;
}
