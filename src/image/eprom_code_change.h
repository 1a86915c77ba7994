#pragma once
// A change of an image made of several writes, all or nothing.
//
// Every write goes through the image's own write operations, so with live
// update on it reaches the running PEM at once, and every write is checked.
// The first write that is still unconfirmed after its attempts ends the
// change: later writes are skipped (they return False). Finish then puts back
// every byte the change wrote, newest first. Program code is changed in an
// order that keeps whole instructions in place at every step; putting the
// bytes back in reverse order passes the running ECU back through those same
// states, so undoing is as safe as doing. Bytes go back to the running PEM as
// long as it confirms them; after the first restore it does not confirm, the
// rest go back into the image only, leaving the PEM in one of the complete
// states it passed through.

#include <QByteArray>
#include <cstdint>
#include <span>
#include <vector>

class EPROM;

// One byte of a fixed write sequence.
struct ByteWrite {
    int32_t addr;
    uint8_t value;
};

class EPROMCodeChange {
public:
    explicit EPROMCodeChange(EPROM& image);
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
    // True when every write went through. Otherwise puts back the bytes the
    // change wrote and returns False. The change is closed afterwards.
    bool Finish();
    // Puts back every byte the change wrote, as a failed change does, also
    // when each write went through: the change was one part of a larger one
    // (two images changed together) whose other part failed. The change is
    // closed afterwards.
    void Revert();

private:
    enum class Kind { Byte, Word, Block };
    struct Entry {
        int32_t addr;
        QByteArray old;
        int32_t attempts;
    };
    bool Write(Kind kind, int32_t addr, int32_t length, int32_t value, const QByteArray& bytes, int32_t attempts);
    void Undo();

    EPROM& image_;
    bool failed_ = false;
    bool finished_ = false;
    std::vector<Entry> journal_;
};
