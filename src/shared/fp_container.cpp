/*
 * Packs bytes into a token stream and unpacks them again. FP_Pack runs a Packer over the plain
 * bytes and, in mode 1, scrambles the finished stream as its last step. On the way back the caller
 * sets the order: FP_DecodeTokens accepts a mode 1 header but does not descramble, so FP_Scramble
 * must have run once before it. FP_Scramble leaves the mode byte at 1, so the container does not
 * show whether that was done.
 */
#include "shared/fp_container.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint8_t TOKEN_LITERAL = 0;
constexpr uint8_t TOKEN_FILL = 1;
constexpr uint8_t TOKEN_BACKREF = 2;
constexpr uint8_t TOKEN_END = 3;

// The key is not stored as a table: it is rebuilt from a seed and a step each
// time, so that it does not show up as a plain byte string in the program.
std::array<uint8_t, 7> ScrambleKey() {
    std::array<uint8_t, 7> key{};
    uint32_t v = 0x6D;
    for (size_t i = 0; i < key.size(); ++i) {
        // Each round builds on the v of the round before, cut to 8 bits. Changing a constant here
        // makes mode 1 containers packed earlier unreadable.
        v = (v * 0x35u + 0xA7u + static_cast<uint32_t>(i) * 0x1Bu) & 0xFFu;
        key[i] = static_cast<uint8_t>(v ^ 0x5Cu);
    }
    return key;
}

}  // namespace

bool FP_IsContainer(const uint8_t* data, size_t size) {
    // The size is tested first, so the three header bytes are read only when they exist.
    return size >= FP_HEADER_SIZE && data[0] == 'F' && data[1] == 'P' &&
           (data[2] == FP_MODE_PLAIN || data[2] == FP_MODE_SCRAMBLED);
}

void FP_Scramble(uint8_t* data, size_t size) {
    const std::array<uint8_t, 7> key = ScrambleKey();
    // XOR undoes itself when applied twice. The key position counts from the end of the header:
    // offsets 3 and 10 both meet key[0].
    for (size_t i = FP_HEADER_SIZE; i < size; ++i) data[i] ^= key[(i - FP_HEADER_SIZE) % key.size()];
}

FpStatus FP_DecodeTokens(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (!FP_IsContainer(data, size)) return FpStatus::NotContainer;
    // Reading index i needs i < size (else the stream is cut short) and
    // i <= FP_MAX_INDEX (else the position counter would overflow).
    auto readable = [size](size_t last) -> FpStatus {
        // Tested before the size, so an index that breaks both limits reports TooLarge, not
        // Truncated.
        if (last > FP_MAX_INDEX) return FpStatus::TooLarge;
        if (last >= size) return FpStatus::Truncated;
        return FpStatus::Ok;
    };
    size_t in = FP_HEADER_SIZE;
    for (;;) {
        if (FpStatus s = readable(in); s != FpStatus::Ok) return s;
        const uint8_t t = data[in];
        const uint8_t kind = t >> 6;
        if (kind == TOKEN_END) return FpStatus::Ok;
        if (FpStatus s = readable(in + 1); s != FpStatus::Ok) return s;
        // A 14-bit length: the bytes 0x41 0x02 are a fill run of 1 x 256 + 2 = 258.
        const size_t n = static_cast<size_t>(t & 0x3F) * 256 + data[in + 1];
        // Checked before the token's remaining bytes are read and before out grows, so out never
        // holds more than 32767 bytes.
        if (out.size() + n > FP_MAX_INDEX) return FpStatus::TooLarge;
        if (kind == TOKEN_LITERAL) {
            if (n > 0) {
                if (FpStatus s = readable(in + 1 + n); s != FpStatus::Ok) return s;
                out.insert(out.end(), data + in + 2, data + in + 2 + n);
            }
            in += 2 + n;
        } else if (kind == TOKEN_FILL) {
            if (FpStatus s = readable(in + 2); s != FpStatus::Ok) return s;
            out.insert(out.end(), n, data[in + 2]);
            in += 3;
        } else {
            if (FpStatus s = readable(in + 3); s != FpStatus::Ok) return s;
            const size_t distance = static_cast<size_t>(data[in + 2]) * 256 + data[in + 3];
            // Distance 1 is the last byte written and out.size() the first one; 0 would read one
            // past the end.
            if (distance == 0 || distance > out.size()) return FpStatus::BadReference;
            // Byte by byte: the source may overlap the bytes being appended.
            for (size_t k = 0; k < n; ++k) out.push_back(out[out.size() - distance]);
            in += 4;
        }
    }
}

namespace {

// A greedy packer that goes through src_ once. head_ holds the newest position for each hash and
// prev_ links each position to the one before it with the same hash. Both keep their positions
// after Run, so one Packer serves one Run.
class Packer {
public:
    explicit Packer(const std::vector<uint8_t>& plain) : src_(plain), head_(1u << 16, NONE), prev_(plain.size(), NONE) {}

    std::vector<uint8_t> Run(uint8_t mode) {
        out_ = {'F', 'P', mode};
        size_t literalStart = 0;
        size_t i = 0;
        while (i < src_.size()) {
            const size_t run = FillLength(i);
            size_t matchDistance = 0;
            const size_t match = BestMatch(i, matchDistance);
            // A fill run costs 3 bytes and a back-reference 4, against one
            // byte per literal: take them only when they save something.
            size_t taken = 0;
            // Four equal bytes shrink to 3, five matched bytes to 4. On equal length the fill run
            // wins, being a byte shorter.
            if (run >= 4 && run >= match) {
                // Tokens decode in order, so the literals waiting since literalStart must go out
                // before this one.
                FlushLiterals(literalStart, i);
                Emit(TOKEN_FILL, run);
                out_.push_back(src_[i]);
                taken = run;
            } else if (match >= 5) {
                FlushLiterals(literalStart, i);
                Emit(TOKEN_BACKREF, match);
                out_.push_back(static_cast<uint8_t>(matchDistance >> 8));
                out_.push_back(static_cast<uint8_t>(matchDistance & 0xFF));
                taken = match;
            }
            if (taken == 0) {
                // Only after BestMatch has looked at i, or the position would match itself at
                // distance 0.
                Insert(i);
                ++i;
                continue;
            }
            // Positions inside the token are indexed too, so later matches can start in the middle
            // of it.
            for (size_t k = 0; k < taken; ++k) Insert(i + k);
            i += taken;
            literalStart = i;
        }
        FlushLiterals(literalStart, src_.size());
        out_.push_back(TOKEN_END << 6);
        return std::move(out_);
    }

private:
    static constexpr size_t NONE = static_cast<size_t>(-1);
    static constexpr size_t MIN_MATCH = 3;
    static constexpr size_t MAX_DISTANCE = 0xFFFF;
    // Bounds the search on repetitive data; a longer match further down the chain may be missed.
    static constexpr int MAX_CHAIN = 256;

    size_t FillLength(size_t i) const {
        size_t n = 1;
        while (i + n < src_.size() && n < FP_MAX_RUN && src_[i + n] == src_[i]) ++n;
        return n;
    }

    // Reads three bytes, so callers first check i + MIN_MATCH. Collisions do no harm, since
    // BestMatch compares the bytes themselves.
    uint32_t Hash(size_t i) const { return (src_[i] * 0x2F1u ^ src_[i + 1] * 0x9Du ^ src_[i + 2]) & 0xFFFFu; }

    void Insert(size_t i) {
        if (i + MIN_MATCH > src_.size()) return;
        const uint32_t h = Hash(i);
        prev_[i] = head_[h];
        head_[h] = i;
    }

    size_t BestMatch(size_t i, size_t& distance) const {
        size_t best = 0;
        if (i + MIN_MATCH > src_.size()) return 0;
        const size_t limit = std::min(FP_MAX_RUN, src_.size() - i);
        int chain = MAX_CHAIN;
        for (size_t j = head_[Hash(i)]; j != NONE && chain-- > 0; j = prev_[j]) {
            // Positions only get older along the chain, so every later one would be too far as
            // well.
            if (i - j > MAX_DISTANCE) break;
            size_t n = 0;
            // The source may run into the bytes being produced (i - j < n).
            while (n < limit && src_[j + n] == src_[i + n]) ++n;
            // Strictly greater, so among equally long matches the nearest is kept.
            if (n > best) {
                best = n;
                distance = i - j;
                if (n == limit) break;
            }
        }
        return best;
    }

    // n must not exceed FP_MAX_RUN, or its high bits would spill into the kind. Kind 1 with n =
    // 258 gives 0x41 0x02.
    void Emit(uint8_t kind, size_t n) {
        out_.push_back(static_cast<uint8_t>((kind << 6) | (n >> 8)));
        out_.push_back(static_cast<uint8_t>(n & 0xFF));
    }

    void FlushLiterals(size_t from, size_t to) {
        while (from < to) {
            const size_t n = std::min(FP_MAX_RUN, to - from);
            Emit(TOKEN_LITERAL, n);
            out_.insert(out_.end(), src_.begin() + static_cast<std::ptrdiff_t>(from),
                        src_.begin() + static_cast<std::ptrdiff_t>(from + n));
            from += n;
        }
    }

    const std::vector<uint8_t>& src_;
    std::vector<size_t> head_;
    std::vector<size_t> prev_;
    std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> FP_Pack(const std::vector<uint8_t>& plain, uint8_t mode) {
    if (plain.size() > FP_MAX_INDEX || (mode != FP_MODE_PLAIN && mode != FP_MODE_SCRAMBLED)) return {};
    std::vector<uint8_t> packed = Packer(plain).Run(mode);
    // An index of 32767 allows 32768 bytes. Data that does not shrink can fail here although plain
    // passed the first check: 32767 literals take three runs, so 6 bytes of tokens, 3 of header
    // and 1 end token make 32777.
    if (packed.size() > FP_MAX_INDEX + 1) return {};
    if (mode == FP_MODE_SCRAMBLED) FP_Scramble(packed.data(), packed.size());
    return packed;
}
