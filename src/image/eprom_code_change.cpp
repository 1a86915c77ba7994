#include "image/eprom_code_change.h"

#include "image/eprom.h"
#include "image/eprom_static.h"

#include <algorithm>

EPROMCodeChange::EPROMCodeChange(EPROM& image) : image_(image) {}

EPROMCodeChange::~EPROMCodeChange() {
    if (!finished_) Finish();
}

bool EPROMCodeChange::Byte(int32_t addr, uint8_t value, int32_t attempts) {
    return Write(Kind::Byte, addr, 1, value, QByteArray(), attempts);
}

bool EPROMCodeChange::Word(int32_t addr, int32_t w, int32_t attempts) {
    return Write(Kind::Word, addr, 2, w, QByteArray(), attempts);
}

bool EPROMCodeChange::Block(int32_t addr, const QByteArray& bytes, int32_t attempts) {
    return Write(Kind::Block, addr, static_cast<int32_t>(bytes.size()), 0, bytes, attempts);
}

bool EPROMCodeChange::Bytes(std::span<const ByteWrite> writes) {
    for (const ByteWrite& w : writes) {
        if (!Byte(w.addr, w.value)) return false;
    }
    return true;
}

bool EPROMCodeChange::Write(Kind kind, int32_t addr, int32_t length, int32_t value, const QByteArray& bytes,
                            int32_t attempts) {
    if (failed_ || finished_) return false;
    const auto size = static_cast<int64_t>(image_.GetImage().size());
    if (addr < 0 || int64_t{addr} + length > size) {
        failed_ = true;  // nothing stored, nothing to put back
        return false;
    }
    journal_.push_back({addr, image_.GetImage().mid(addr, length), std::max(1, attempts)});
    for (int32_t i = 0; i < journal_.back().attempts; ++i) {
        bool ok = false;
        switch (kind) {
        case Kind::Byte: ok = image_.WriteByte(addr, static_cast<uint8_t>(value & 0xFF)); break;
        case Kind::Word: ok = image_.WriteWord(addr, value); break;
        case Kind::Block: ok = image_.WriteBlock(addr, bytes); break;
        }
        if (ok) return true;
    }
    failed_ = true;
    return false;
}

bool EPROMCodeChange::Finish() {
    if (finished_) return !failed_;
    finished_ = true;
    if (failed_) Undo();
    journal_.clear();
    return !failed_;
}

void EPROMCodeChange::Revert() {
    if (finished_) return;
    failed_ = true;
    Finish();
}

void EPROMCodeChange::Undo() {
    bool reachPEM = EPROM_static_GetLiveUpdate();
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
        if (reachPEM) {
            bool ok = false;
            for (int32_t i = 0; i < it->attempts && !ok; ++i) ok = image_.WriteBlock(it->addr, it->old);
            reachPEM = ok;  // WriteBlock has stored the bytes in the image either way
        } else {
            image_.StoreBytes(it->addr, it->old);
        }
    }
}
