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
// the fuel-map page for an O2 boundary. The multi-write changes of program
// code read back through their own change (eprom_code_change.h).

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

    // Stops noting, then reads back every byte sent since the check opened,
    // in as few reads as RUNNING_PEM_READ_MAX allows. A byte that differs,
    // or that could not be read, is written again and read again: every
    // byte gets CODECHANGE_ATTEMPTS tries in all, its first write included.
    // True when the PEM holds the image over every byte sent (also when
    // nothing was sent); otherwise marks the PEM of the image's ECU and
    // returns False.
    bool Confirm();

private:
    // The reads that cover the written bytes of `ranges` (joined), each at
    // most RUNNING_PEM_READ_MAX bytes long.
    static std::vector<ImageRange> Reads(const std::vector<ImageRange>& ranges);
    // The written bytes the PEM does not hold as the image does, or that it
    // did not answer for.
    std::vector<ImageRange> Differing(const std::vector<ImageRange>& ranges) const;
    void StopNoting();

    EPROM& image_;
    std::vector<ImageRange> sent_;
    std::vector<ImageRange>* outer_ = nullptr;
    bool noting_ = true;
};
