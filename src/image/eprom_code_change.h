#pragma once
// A change of an image made of several writes, all or nothing: the one piece
// of code through which every multi-write change of a running ECU goes.
//
// Every write goes through the image's own write operations, so with live
// update on it reaches the running PEM at once, and every write is checked.
// A read-back open on the image around the change (running_pem_check.h)
// notes none of the change's writes: the change reads them back itself.
// The first write that is still unconfirmed after its attempts ends the
// change: later writes are skipped (they return False). A change whose writes
// all went through is done only once every range it touched reads back from
// the PEM as the image holds it: a box can confirm a write the PEM did not
// take. Finish puts back every byte of a change that failed either way,
// newest first. Program code is changed in an order that keeps whole
// instructions in place at every step; putting the bytes back in reverse
// order passes the running ECU back through those same states, so undoing is
// as safe as doing.
//
// Putting back checks its own work. Bytes go back to the running PEM as long
// as it confirms them, each tried again when the box, still on the link,
// gives no answer; a box that dropped off the link (its USB lost) is
// waited for, a few seconds at most in all, in the progress window with
// Cancel, while the link's reconnect looks for it, and the undo goes on
// where it stopped once it is back. Whatever the PEM did not confirm goes
// back into the image only, leaving the PEM in one of the complete states it
// passed through. Then every range the change touched is read back from the
// PEM: only a PEM that reads as the image counts as put back. Otherwise the
// PEM is marked as one that may hold part of a change
// (EPROM::PEMHoldsPartialChange, kept in memory and in the settings:
// pem_partial_change.h)
// until an image is next uploaded into it whole, the EPROM page shows that,
// and every failure message says so in the same words (CodeChange_UndoneText).
// Settings changed for a while (during a run) and put back at its end go
// back the same way (PutBackSaved).

#include "device/box_return.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

class EPROM;

// One byte of a fixed write sequence.
struct ByteWrite {
    int32_t addr;
    uint8_t value;
};

// Bytes of an image as they were before a change that went through and was
// kept for a while (a setting held during a run), to be put back later.
struct SavedBytes {
    int32_t addr;
    QByteArray old;
};

// What putting back a change achieved.
enum class CodeChangeUndo {
    NotNeeded,   // every write went through, or none was made
    PutBack,     // the image is as before, and so is the PEM: read back to confirm (or live update off: no PEM)
    PEMPartial,  // the image is as before; the PEM could not be confirmed and may hold part of the change
};

// The longest the undo of one change waits, in all, for a box that dropped
// off the link or tries again what a box on the link did not answer, and the
// caption of its progress window while it waits for the box.
inline constexpr double CODECHANGE_BOX_WAIT_SECONDS = BOX_RETURN_WAIT_SECONDS;
inline constexpr const char* CODECHANGE_WAIT_CAPTION = BOX_RETURN_CAPTION;
// Attempts of one read-back piece, and at least of one put-back, while the
// box is on the link.
inline constexpr int32_t CODECHANGE_ATTEMPTS = 3;

class EPROMCodeChange {
public:
    explicit EPROMCodeChange(EPROM& image);
    // A change that is one part of a larger one (two images changed
    // together): it shares the other part's wait for the box, so the user
    // waits, and cancels, once for the whole.
    EPROMCodeChange(EPROM& image, EPROMCodeChange& sharesWaitWith);
    // A change left unfinished is finished here: a failed one is undone.
    ~EPROMCodeChange();
    EPROMCodeChange(const EPROMCodeChange&) = delete;
    EPROMCodeChange& operator=(const EPROMCodeChange&) = delete;

    // One write of WriteByte, WriteWord or WriteBlock, tried up to `attempts`
    // times until the running PEM confirms it. False when it failed, or when
    // an earlier write of this change failed (then nothing is written).
    bool Byte(int32_t addr, uint8_t value, int32_t attempts = 1);
    bool Word(int32_t addr, int32_t w, int32_t attempts = 1);
    bool Block(int32_t addr, const QByteArray& bytes, int32_t attempts = 1);
    // The bytes one write each, in order; False as soon as one fails.
    bool Bytes(std::span<const ByteWrite> writes);

    bool Failed() const { return failed_; }
    // The image the change writes.
    const EPROM& Image() const { return image_; }
    // True when every write went through and the PEM reads back as the image
    // over every range the change touched (read only once after the last
    // write; without live update there is no PEM to read). A PEM that does
    // not read as the image fails the change. Leaves the change open: the
    // two parts of a change of both images are both confirmed before either
    // is finished.
    bool Confirm();
    // True when every write went through and was confirmed (Confirm).
    // Otherwise puts back the bytes the change wrote and returns False. The
    // change is closed afterwards.
    bool Finish();
    // Puts back every byte the change wrote, as a failed change does, also
    // when each write went through: the change was one part of a larger one
    // (two images changed together) whose other part failed. The change is
    // closed afterwards.
    void Revert();
    // What the undo of Finish or Revert achieved.
    CodeChangeUndo Undone() const { return undone_; }

    // Puts saved bytes back into the image and its running PEM as the undo
    // of a failed change does, the last saved first, each write tried up to
    // `attempts` times: a box that dropped off is waited for, every range is
    // read back, and a PEM that does not read as the image is marked
    // (EPROM::PEMHoldsPartialChange). Saved bytes outside the image are
    // left out. NotNeeded when nothing was saved.
    static CodeChangeUndo PutBackSaved(EPROM& image, std::span<const SavedBytes> saved, int32_t attempts = 1);

private:
    enum class Kind { Byte, Word, Block };
    struct Entry {
        int32_t addr;
        QByteArray old;
        int32_t attempts;
    };
    bool Write(Kind kind, int32_t addr, int32_t length, int32_t value, const QByteArray& bytes, int32_t attempts);
    void Undo();
    // One entry's bytes back, tried again while the box is on the link.
    bool PutBack(const Entry& entry);
    // True when every range the change touched reads back from the PEM as the image holds it.
    bool ReadBackMatches();
    // One piece of the read-back, read again when no answer or one that
    // differs came, and after a box that dropped off is back.
    bool PieceReadsBack(int32_t addr, int32_t n);
    // Whether a put-back or a read-back piece may be tried once more: the
    // box is on the link and the change's wait has time left.
    bool MayRetry() const;
    // Runs attempt number `attempt` of a put-back or read-back piece; tries
    // beyond the first spend the change's wait.
    template <class Attempt>
    bool RetriedWithin(int32_t attempt, Attempt&& run);
    // Waits for a box that has gone from the link to come back, within what
    // is left of the change's wait; True once it is back.
    bool WaitForBox();

    EPROM& image_;
    bool failed_ = false;
    bool finished_ = false;
    bool confirmed_ = false;  // read back since the last write
    CodeChangeUndo undone_ = CodeChangeUndo::NotNeeded;
    BoxReturnWait ownWait_;
    BoxReturnWait* wait_ = &ownWait_;  // the time left to wait for the box
    std::vector<Entry> journal_;
};

// What a failed change left, in the words every change uses: the text that
// names the PEMs that may hold part of a change and what to do before
// starting the engine, when the PEM of image a (or of b, for a change of both
// images) may; otherwise the text saying that the image and its PEM (both
// images and their PEMs) are as they were before the change.
QString CodeChange_UndoneText(const EPROM* a, const EPROM* b = nullptr);
// The first of those texts; empty when neither PEM may hold part of a change.
QString CodeChange_PartialText(const EPROM* a, const EPROM* b = nullptr);
// The whole message of a failed change: what failed, what it left
// (CodeChange_UndoneText), and, only when both image and PEM are as before,
// the advice to try again (none when empty).
QString CodeChange_FailureText(const QString& failure, const QString& tryAgain, const EPROM* a,
                               const EPROM* b = nullptr);
// The advice after a change of a running ECU that failed and left nothing
// behind: the ECU starts afresh from its PEM.
inline constexpr const char* CODECHANGE_MSG_TRY_AGAIN =
    "Please try again after turning ignition off for more than 10 seconds.";
// What a page says after an edit that could not be sent to the running ECU:
// its usual text, or, when the PEM of image a or b may hold part of a
// change, CODECHANGE_MSG_EDIT_FAILED followed by the text naming that PEM.
inline constexpr const char* CODECHANGE_MSG_EDIT_FAILED =
    "The change could not be sent to the running ECU: the Brightmoor device did not confirm it. The page now shows "
    "what the EPROM image holds.";
QString CodeChange_EditFailedText(const QString& usual, const EPROM* a, const EPROM* b = nullptr);
