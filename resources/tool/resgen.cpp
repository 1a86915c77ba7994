// Build-time generator of the built-in resources.
//
//   bm_resgen <description folder> <output folder> <resource name>...
//
// Reads <description folder>/<name>.txt for every name, builds the resource,
// checks it and writes <output folder>/custom/<name> (the stored form that is
// embedded) and, for images, <output folder>/images/<name>.bin (the decoded
// bytes). Nothing is written when any check fails; the exit code is then 1.
//
// A description is a list of directives, one per line; "#" starts a comment.
// Numbers are decimal or 0x-prefixed hexadecimal; the operands of "bytes" are
// always hexadecimal. Ranges are inclusive. Later directives overwrite earlier
// ones, except "code" and "data", which fill only bytes that are still unset;
// every byte must be set in the end.
//
//   image NAME                      the resource name (must match the file name)
//   kind lh23|ezk maf|rangemaf|tps|map [isv]
//   kind plain | image | pemfirmware | firmware | wave
//   form fp|raw                     stored as an FP container (mode 1) or as is
//   size N                          number of bytes (all unset)
//   base NAME                       everything NAME.txt does, except image/kind/form
//   fill A B V                      bytes A..B := V
//   clear A B                       bytes A..B become unset again
//   label A...                      instruction boundaries for "code"
//   code A B SEED                   unset bytes of A..B := 8051-style instructions
//   data A B SEED                   unset bytes of A..B := data bytes 0x01..0x7F
//   bytes A hh hh ...               consecutive bytes, hexadecimal
//   dec A n n ...                   consecutive bytes, decimal
//   words A w w ...                 consecutive 16-bit words, high byte first
//   text A "TEXT"                   the characters of TEXT
//   lhrpm A p0 .. p15               LH RPM axis codes -> 16 delta bytes at A
//   lhload A STEP p0 .. p15         LH load axis -> 15 step bytes at A, top word at A+15
//   header A U points p.. cells c.. inline-axis map: U, n, n deltas, n cells
//   ezkrpm A rpm0 .. rpm15          EZK RPM axis (falling RPM) -> 15 deltas, base at A+15
//   ezkloadscale V                  the 53 EZK load bytes for a load scaling of V/22
//   param KEY=VALUE ...             settings of the firmware file and the sound

#include "device/crc16.h"
#include "shared/fp_container.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- reporting

[[noreturn]] void Fatal(const std::string& where, const std::string& what) {
    // Does not return, so functions such as Num and Param can end on it without a result. The
    // parser and the builders use it for errors after which there is nothing sensible to go on
    // with, while the Checker collects its findings instead.
    std::cerr << "resgen: " << where << ": " << what << "\n";
    std::exit(1);
}

// Pads with zeros to at least the given number of digits, so Hex(0x54) gives "0x0054" and
// addresses line up in the messages.
std::string Hex(long v, int digits = 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*lX", digits, v);
    return buf;
}

// ---------------------------------------------------------------- the 8051

// Length of an 8051 instruction by its opcode; 0 for the reserved opcode.
int OpLength(uint8_t op) {
    // Callers must treat 0 as a stop. Loops that move forward by the returned length would
    // otherwise stay on this byte for good.
    if (op == 0xA5) return 0;
    const int lo = op & 0x0F;
    const int hi = op >> 4;
    if (lo == 0x01) return 2;  // AJMP, ACALL
    if (lo >= 0x06) {          // @Ri and Rn forms
        // The high digit alone decides here, except in row D: 0xD6 and 0xD7 are one byte long,
        // while 0xD8..0xDF carry a jump offset and take two.
        switch (hi) {
            case 0x7: case 0x8: case 0xA: return 2;
            case 0xB: return 3;
            case 0xD: return lo >= 0x08 ? 2 : 1;
            default: return 1;
        }
    }
    // One row per high digit. The columns cover only the low digits that the branches above have
    // not already answered.
    static const uint8_t table[16][5] = {
        // lo = 0, 2, 3, 4, 5
        {1, 3, 1, 1, 2}, {3, 3, 1, 1, 2}, {3, 1, 1, 2, 2}, {3, 1, 1, 2, 2},
        {2, 2, 3, 2, 2}, {2, 2, 3, 2, 2}, {2, 2, 3, 2, 2}, {2, 2, 1, 2, 3},
        {2, 2, 1, 1, 3}, {3, 2, 1, 2, 2}, {2, 2, 1, 1, 0}, {2, 2, 1, 3, 3},
        {2, 2, 1, 1, 2}, {2, 2, 1, 1, 3}, {1, 1, 1, 1, 2}, {1, 1, 1, 1, 2},
    };
    // Closes the gap left by low digit 1: 0 stays column 0, and 2..5 become columns 1..4. Opcode
    // 0x75 reads row 7, column 4, and gives 3 bytes.
    const int col = lo == 0 ? 0 : lo - 1;
    return table[hi][col];
}

// Opcodes whose last operand is a relative jump offset.
bool IsRelativeJump(uint8_t op) {
    // In all of these the offset is the last byte and counts from the address after the
    // instruction. Absolute jumps such as 0x02 are not included, so a check that asks for a
    // relative jump rejects them.
    switch (op) {
        case 0x10: case 0x20: case 0x30: case 0x40: case 0x50: case 0x60: case 0x70: case 0x80:
        case 0xB4: case 0xB5: case 0xB6: case 0xB7: case 0xD5:
            return true;
        default:
            return (op >= 0xB8 && op <= 0xBF) || (op >= 0xD8 && op <= 0xDF);
    }
}

// Deterministic generator of filler contents (xorshift32).
class Rng {
public:
    // The product wraps at 32 bits, which is well defined for unsigned numbers. The seed fixes the
    // whole sequence, so a change to either constant or to Next changes every filler byte and
    // sound sample that is generated.
    explicit Rng(uint32_t seed) : s_(seed * 2654435761u ^ 0x9E3779B9u) {
        // Zero is the one state that xorshift cannot leave: it would return 0 forever.
        if (s_ == 0) s_ = 1;
    }
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // Gives 0..n-1. The result is cut to one byte, so n must lie in 1..256. Below(0xFF) ends at
    // 0xFE, which is how FillCode keeps 0xFF out of its output.
    uint8_t Below(uint32_t n) { return static_cast<uint8_t>(Next() % n); }

private:
    uint32_t s_;
};

// ---------------------------------------------------------------- fixed data

// Stock values of the 53 EZK load bytes (three rows of 16, then five bytes).
const std::vector<int> EZK_LOAD_ADDRESSES = [] {
    // The order matters: entry k belongs to entry k of EZK_LOAD_STOCK, both when the bytes are
    // written and when they are checked. The three rows lie 0x400 apart.
    std::vector<int> a;
    for (int row : {0x12C0, 0x16C0, 0x1AC0})
        for (int i = 0; i < 16; ++i) a.push_back(row + i);
    for (int x : {0x0A2A, 0x0A59, 0x0AF9, 0x0B14, 0x0B83}) a.push_back(x);
    return a;
}();
// Must stay as long as EZK_LOAD_ADDRESSES and in the same order, because loops over the addresses
// index this list without a check of its own. The same 16 values serve all three rows.
const std::vector<int> EZK_LOAD_STOCK = [] {
    const int row[16] = {103, 103, 109, 116, 123, 129, 136, 143, 149, 149, 143, 129, 116, 109, 116, 129};
    std::vector<int> v;
    for (int r = 0; r < 3; ++r) v.insert(v.end(), row, row + 16);
    for (int x : {155, 188, 128, 186, 68}) v.push_back(x);
    return v;
}();

// Decimal, or hexadecimal with "0x" (never octal: "010" is ten).
std::optional<long> ParseNumber(const std::string& t) {
    // std::stol throws on text without digits and on overflow; both end as nullopt. Comparing used
    // with the length rejects trailing characters, so "12x" is no number. A lone "0x" is read as
    // decimal, stops after the zero and is rejected too. A minus sign works only with decimal
    // numbers.
    try {
        size_t used = 0;
        const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
        const long v = std::stol(t, &used, hex ? 16 : 10);
        if (used == t.size()) return v;
    } catch (...) {
    }
    return std::nullopt;
}

// std::nearbyint follows the current rounding mode, which by default takes ties to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4. std::lround would take ties away from zero and change
// some stored bytes.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Scales the distance of the stock byte from 256, not the byte itself. Scaling 22 returns the
// stock value. Scaling 11 halves the distance: for 103 it is 256 - 153 x 0.5 = 179.5, which rounds
// to 180. EzkScaling reverses this.
int ScaledLoadByte(int stock, int scaling) {
    return std::min(255, RoundHalfEven(256.0 - (256.0 - stock) * (scaling / 22.0)));
}

// Idle-speed tables that the parameter page offers as presets.
const std::array<uint8_t, 32> IDLE_PRESET_1 = {0x1B, 0x21, 0x25, 0x26, 0x19, 0x1E, 0x20, 0x20, 0x22, 0x2E, 0x32,
                                               0x41, 0x28, 0x35, 0x3A, 0x46, 0x5C, 0x9B, 0xCB, 0xFD, 0x62, 0xA5,
                                               0xD4, 0xFD, 0x78, 0x50, 0x68, 0xE6, 0xFF, 0xFF, 0xFF, 0xFF};
// The two presets differ from their first byte on, so a table can equal at most one of them.
// CheckLh23 demands exactly one match.
const std::array<uint8_t, 32> IDLE_PRESET_2 = {0x1F, 0x21, 0x25, 0x26, 0x1D, 0x1F, 0x23, 0x24, 0x24, 0x31, 0x32,
                                               0x41, 0x28, 0x35, 0x3A, 0x46, 0x74, 0xA4, 0xCB, 0xFD, 0x62, 0xA5,
                                               0xD4, 0xFD, 0x78, 0x50, 0x68, 0xE6, 0xFF, 0xFF, 0xFF, 0xFF};

// Addresses of the LH 2.3 address table and of the fixed locations that the
// program reads; an inline-axis map must end before the next of them.
const std::vector<int> LH_KNOWN_ADDRESSES = {
    0x304C, 0x3FF5, 0x307B, 0x3064, 0x398D, 0x398B, 0x3045, 0x3044, 0x3FF6, 0x3991, 0x303E, 0x3040, 0x3934,
    0x30AE, 0x3206, 0x3208, 0x308A, 0x307C, 0x3A00, 0x312F, 0x3052, 0x3053, 0x3110, 0x3108, 0x302A, 0x302B,
    0x308D, 0x307D, 0x3084, 0x32DB, 0x3500, 0x3600, 0x3300, 0x3778, 0x379C, 0x3720, 0x3740, 0x3760, 0x376C,
    0x3946, 0x3958, 0x380E, 0x3FC3, 0x3FD7, 0x396A, 0x311F, 0x3976, 0x3118, 0x3100, 0x3700, 0x3710, 0x3A80,
    0x3FC0, 0x3FC1, 0x3FE9, 0x3FEF, 0x3FF0};
// Each of these is also listed in LH_KNOWN_ADDRESSES. A new entry needs some known address above
// it, because CheckLh23 looks up the next higher one and uses it without testing for the end of
// the list.
const std::vector<int> LH_HEADER_MAPS = {0x3778, 0x379C, 0x3720, 0x3740, 0x3760, 0x376C, 0x3946,
                                         0x3958, 0x380E, 0x3FC3, 0x3FD7, 0x396A, 0x3976};

// ---------------------------------------------------------------- resources

struct Resource {
    std::string name;
    // Selects how main builds the resource and which checks it gets. Only "lh23" and "ezk" carry
    // an air metering type in sub.
    std::string kind;
    std::string sub;
    bool isv = false;
    std::string form = "raw";
    std::vector<uint8_t> bytes;
    // Runs parallel to bytes and tells a described byte from one that merely holds its initial
    // zero. "code" and "data" fill by it, and main refuses a resource in which a flag is still
    // false.
    std::vector<bool> set;
    // Addresses at which FillCode must begin a new instruction.
    std::set<long> labels;
    std::map<std::string, std::string> params;
    std::vector<uint8_t> stored;  // as embedded
    std::vector<uint8_t> plain;   // as decoded

    bool IsImage() const { return kind == "lh23" || kind == "ezk"; }
    // Addresses outside the resource read as 0xFF, like erased memory. The checks record errors
    // and carry on, so they can run over an image of the wrong size without leaving the vector.
    int Byte(long a) const { return (a >= 0 && a < static_cast<long>(bytes.size())) ? bytes[a] : 0xFF; }
    // High byte first, the order in which the "words" directive stores.
    int Word(long a) const { return Byte(a) * 256 + Byte(a + 1); }
};

// Applies the directives to one Resource strictly in file order. It keeps a reference, so the
// Resource must outlive the parser. A "base" line calls Run again on the same Resource, so both
// files write into the same bytes, labels and params.
class Parser {
public:
    Parser(fs::path folder, Resource& r) : folder_(std::move(folder)), r_(r) {}

    void Run(const std::string& name, bool asBase, int depth = 0) {
        // Stops descriptions that name each other as base, which would otherwise recurse without
        // end. The file named on the command line has depth 0, so eight bases can be nested below
        // it.
        if (depth > 8) Fatal(name, "base chain too deep");
        const fs::path path = folder_ / (name + ".txt");
        std::ifstream in(path);
        if (!in) Fatal(path.string(), "cannot read the description");
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            // Updated before the line is handled, because the helpers below report errors with
            // where_ and are not told the line themselves.
            where_ = path.filename().string() + ":" + std::to_string(lineNo);
            std::vector<std::string> tok = Tokens(line);
            if (tok.empty()) continue;
            Directive(tok, name, asBase, depth);
        }
    }

private:
    static std::vector<std::string> Tokens(const std::string& line) {
        std::vector<std::string> out;
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            // Reached only between tokens, so a "#" inside quotes remains text.
            if (c == '#') break;
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            // The quotes stay part of the token; "text" uses them to recognise its operand and
            // strips them. There is no escape, so a text cannot contain a quote. The line: text
            // 0x10 "AB #1" gives three tokens, the last with its blank and "#".
            if (c == '"') {
                const size_t end = line.find('"', i + 1);
                if (end == std::string::npos) Fatal(line, "unterminated text");
                out.push_back(line.substr(i, end - i + 1));
                i = end + 1;
                continue;
            }
            // A word also ends at "#", so a comment may follow a number without a blank: 5#x gives
            // the token 5.
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) && line[end] != '#') ++end;
            out.push_back(line.substr(i, end - i));
            i = end;
        }
        return out;
    }

    long Num(const std::string& t) const {
        if (std::optional<long> v = ParseNumber(t)) return *v;
        Fatal(where_, "not a number: " + t);
    }

    // Base 16 applies with or without a 0x prefix, so "10" is sixteen here while Num would read
    // ten.
    long HexByte(const std::string& t) const {
        try {
            size_t used = 0;
            const long v = std::stol(t, &used, 16);
            if (used == t.size() && v >= 0 && v <= 255) return v;
        } catch (...) {
        }
        Fatal(where_, "not a hexadecimal byte: " + t);
    }

    // n counts the directive word too: Need(t, 4) asks for three operands. Callers must do this
    // before they index t.
    void Need(const std::vector<std::string>& t, size_t n) const {
        if (t.size() < n) Fatal(where_, "too few operands for " + t[0]);
    }

    // The parser stores described values only through here, which keeps bytes and set in step and
    // catches every bad address or value with its line. Before a "size" line the resource is
    // empty, so any address is refused.
    void Put(long a, long v) {
        if (a < 0 || a >= static_cast<long>(r_.bytes.size())) Fatal(where_, "address " + Hex(a) + " outside the resource");
        if (v < 0 || v > 255) Fatal(where_, "byte value " + std::to_string(v) + " at " + Hex(a));
        r_.bytes[a] = static_cast<uint8_t>(v);
        r_.set[a] = true;
    }

    // Both ends belong to the range, so a equal to b is one byte, while b below a is an error and
    // not an empty range.
    void CheckRange(long a, long b) const {
        if (a < 0 || b < a || b >= static_cast<long>(r_.bytes.size()))
            Fatal(where_, "range " + Hex(a) + ".." + Hex(b) + " outside the resource");
    }

    std::vector<long> Nums(const std::vector<std::string>& t, size_t from) const {
        std::vector<long> v;
        for (size_t i = from; i < t.size(); ++i) v.push_back(Num(t[i]));
        return v;
    }

    // With asBase, the lines that give the resource its identity (image, kind, form) are passed
    // over, so a derived file keeps its own. All the others take effect as if they stood in place
    // of the "base" line.
    void Directive(const std::vector<std::string>& t, const std::string& file, bool asBase, int depth) {
        const std::string& d = t[0];
        if (d == "image") {
            Need(t, 2);
            // A base carries its own name, which would not match the derived resource; only the
            // outermost file is compared and sets the name.
            if (!asBase) {
                if (t[1] != file) Fatal(where_, "image name " + t[1] + " differs from the file name");
                r_.name = t[1];
            }
        } else if (d == "kind") {
            Need(t, 2);
            // Leaves before anything is stored, so a derived file may state its kind before or
            // after the "base" line.
            if (asBase) return;
            r_.kind = t[1];
            if (r_.kind == "lh23" || r_.kind == "ezk") {
                Need(t, 3);
                r_.sub = t[2];
                if (r_.sub != "maf" && r_.sub != "rangemaf" && r_.sub != "tps" && r_.sub != "map")
                    Fatal(where_, "unknown air metering " + r_.sub);
                r_.isv = t.size() > 3 && t[3] == "isv";
            } else if (r_.kind != "plain" && r_.kind != "image" && r_.kind != "pemfirmware" && r_.kind != "firmware" &&
                       r_.kind != "wave") {
                Fatal(where_, "unknown kind " + r_.kind);
            }
        } else if (d == "form") {
            Need(t, 2);
            if (t[1] != "fp" && t[1] != "raw") Fatal(where_, "unknown form " + t[1]);
            if (!asBase) r_.form = t[1];
        } else if (d == "size") {
            Need(t, 2);
            const long n = Num(t[1]);
            if (n <= 0 || n > 65536) Fatal(where_, "bad size");
            // Discards everything described so far, labels included. A "base" whose file has a
            // "size" line does the same, so changes to a base must come after the "base" line.
            // Params are kept.
            r_.bytes.assign(n, 0);
            r_.set.assign(n, false);
            r_.labels.clear();
        } else if (d == "base") {
            Need(t, 2);
            // The nested Run moves where_ on to lines of the base file. Without restoring it,
            // later messages about this line would name the wrong file.
            const std::string saved = where_;
            Run(t[1], true, depth + 1);
            where_ = saved;
        } else if (d == "fill") {
            Need(t, 4);
            const long a = Num(t[1]), b = Num(t[2]), v = Num(t[3]);
            CheckRange(a, b);
            for (long x = a; x <= b; ++x) Put(x, v);
        } else if (d == "clear") {
            Need(t, 3);
            const long a = Num(t[1]), b = Num(t[2]);
            CheckRange(a, b);
            // Only the flag is reset. The old value stays in bytes but counts as missing until
            // something sets it again; this is how a derived file reopens part of its base for
            // "code" or "data".
            for (long x = a; x <= b; ++x) r_.set[x] = false;
        } else if (d == "label") {
            // Takes effect only in "code" directives that come later.
            for (long a : Nums(t, 1)) r_.labels.insert(a);
        } else if (d == "code") {
            Need(t, 4);
            FillCode(Num(t[1]), Num(t[2]), static_cast<uint32_t>(Num(t[3])));
        } else if (d == "data") {
            Need(t, 4);
            const long a = Num(t[1]), b = Num(t[2]);
            CheckRange(a, b);
            // A number is drawn only for each unset byte. Setting one more byte inside the range
            // therefore shifts the filler of all the bytes behind it.
            Rng rng(static_cast<uint32_t>(Num(t[3])));
            for (long x = a; x <= b; ++x)
                if (!r_.set[x]) Put(x, 1 + rng.Below(0x7F));
        } else if (d == "bytes") {
            Need(t, 3);
            long a = Num(t[1]);
            for (size_t i = 2; i < t.size(); ++i) Put(a++, HexByte(t[i]));
        } else if (d == "dec") {
            Need(t, 3);
            long a = Num(t[1]);
            // Keeps the low eight bits, so negative numbers are stored in two's complement: -8
            // becomes 0xF8.
            for (long v : Nums(t, 2)) Put(a++, v & 0xFF);
        } else if (d == "words") {
            Need(t, 3);
            long a = Num(t[1]);
            for (long v : Nums(t, 2)) {
                if (v < 0 || v > 0xFFFF) Fatal(where_, "word out of range");
                // The high byte goes first: 0x3600 is stored as 36 00, which Resource::Word reads
                // back.
                Put(a++, v >> 8);
                Put(a++, v & 0xFF);
            }
        } else if (d == "text") {
            Need(t, 3);
            const std::string& s = t[2];
            if (s.size() < 2 || s.front() != '"') Fatal(where_, "text must be quoted");
            long a = Num(t[1]);
            // Starts behind the opening quote and stops before the closing one, which Tokens has
            // made sure of. An empty text writes nothing.
            for (size_t i = 1; i + 1 < s.size(); ++i) Put(a++, static_cast<uint8_t>(s[i]));
        } else if (d == "lhrpm") {
            LhRpm(t);
        } else if (d == "lhload") {
            LhLoad(t);
        } else if (d == "header") {
            Header(t);
        } else if (d == "ezkrpm") {
            EzkRpm(t);
        } else if (d == "ezkloadscale") {
            Need(t, 2);
            const long v = Num(t[1]);
            // Within these limits the distance from 256 can shrink but not grow, so no byte falls
            // below its stock value.
            if (v < 1 || v > 22) Fatal(where_, "scaling outside 1..22");
            for (size_t k = 0; k < EZK_LOAD_ADDRESSES.size(); ++k)
                Put(EZK_LOAD_ADDRESSES[k], ScaledLoadByte(EZK_LOAD_STOCK[k], static_cast<int>(v)));
        } else if (d == "param") {
            for (size_t i = 1; i < t.size(); ++i) {
                // Splits at the first "=", so the value may contain more of them. A later line
                // with the same key replaces the value, which lets a derived file override its
                // base.
                const size_t eq = t[i].find('=');
                if (eq == std::string::npos) Fatal(where_, "param needs KEY=VALUE");
                r_.params[t[i].substr(0, eq)] = t[i].substr(eq + 1);
            }
        } else {
            Fatal(where_, "unknown directive " + d);
        }
    }

    // Fills the unset bytes of a..b with a stream of whole 8051 instructions
    // that never holds the byte 0xFF. Every run of unset bytes, split at the
    // labels, starts on an instruction boundary; where the next instruction
    // would not fit, one-byte instructions pad the run.
    void FillCode(long a, long b, uint32_t seed) {
        CheckRange(a, b);
        Rng rng(seed);
        // Built once, on first use. The loop stops at 0xFE, so the one-byte opcode 0xFF is not
        // among the padding.
        static const std::vector<uint8_t> oneByte = [] {
            std::vector<uint8_t> v;
            for (int op = 0; op < 0xFF; ++op)
                if (OpLength(static_cast<uint8_t>(op)) == 1) v.push_back(static_cast<uint8_t>(op));
            return v;
        }();
        long x = a;
        while (x <= b) {
            // Bytes that are already described are stepped over and keep their values; the stream
            // starts afresh behind them.
            if (r_.set[x]) {
                ++x;
                continue;
            }
            // The run ends before the next described byte, before the next label or at b,
            // whichever comes first. A label at x itself needs no test, since the run starts there
            // anyway.
            long end = x;
            while (end + 1 <= b && !r_.set[end + 1] && !r_.labels.count(end + 1)) ++end;
            long p = x;
            while (p <= end) {
                uint8_t op = rng.Below(0xFF);
                int len = OpLength(op);
                // With two bytes left (p + 1 equal to end), a three-byte opcode gives p + 2 > end
                // and is replaced. The reserved opcode is replaced for the same reason: it has no
                // length to move on by. Checks that walk the code depend on both.
                if (len == 0 || p + len - 1 > end) {
                    op = oneByte[rng.Below(static_cast<uint32_t>(oneByte.size()))];
                    len = 1;
                }
                Put(p, op);
                // Operands are drawn without 0xFF as well, so generated code cannot add to the
                // 0xFF runs that LongestFF measures.
                for (int k = 1; k < len; ++k) Put(p + k, rng.Below(0xFF));
                p += len;
            }
            x = end + 1;
        }
    }

    // Stores an axis as distances that add up to 256 when counted from the first code: fifteen
    // gaps, then the distance from the last code to 256. A reader starts at 256 and subtracts
    // backwards.
    void LhRpm(const std::vector<std::string>& t) {
        Need(t, 18);
        const long a = Num(t[1]);
        const std::vector<long> p = Nums(t, 2);
        if (p.size() != 16) Fatal(where_, "lhrpm needs 16 codes");
        for (int i = 0; i < 16; ++i) {
            // With a last code of 156, the final byte is 256 - 156 = 100. A last code of 256 or
            // more gives a distance below 1 and is refused by the same test as codes that do not
            // rise.
            const long delta = i < 15 ? p[i + 1] - p[i] : 256 - p[15];
            if (delta < 1 || delta > 255) Fatal(where_, "RPM codes must rise, each below 256");
            Put(a + i, delta);
        }
    }

    // Needs 19 tokens: the word, the address, the step and 16 points. The gaps are stored in units
    // of the step, so a step of 4 lets one byte span up to 1020.
    void LhLoad(const std::vector<std::string>& t) {
        Need(t, 19);
        const long a = Num(t[1]);
        const long step = Num(t[2]);
        const std::vector<long> p = Nums(t, 3);
        if (p.size() != 16 || step < 1) Fatal(where_, "lhload needs a step and 16 points");
        for (int i = 0; i < 15; ++i) {
            const long diff = p[i + 1] - p[i];
            // The first comparison also catches equal and falling points. With step 4, the points
            // 20 and 28 store 2, while 20 and 30 are refused because the remainder would be lost.
            if (diff < step || diff % step != 0 || diff / step > 255)
                Fatal(where_, "load points must rise by whole steps of at most 255");
            Put(a + i, diff / step);
        }
        // The last point is stored as its distance from 65536: 612 gives 64924, the bytes FD 9C. A
        // last point of 0 would need 65536, which does not fit a word, and is refused.
        const long top = 65536 - p[15];
        if (top < 0 || top > 0xFFFF) Fatal(where_, "top load point out of range");
        Put(a + 15, top >> 8);
        Put(a + 16, top & 0xFF);
    }

    // Writes 2 + 2n bytes: the unused byte, n, the n axis distances and then the n cells.
    // CheckLh23 uses that length to see whether the map reaches the next known address.
    void Header(const std::vector<std::string>& t) {
        Need(t, 4);
        const long a = Num(t[1]);
        const long unused = Num(t[2]);
        std::vector<long> points, cells;
        std::vector<long>* into = nullptr;
        // The two keywords only switch the list that receives the numbers after them, so their
        // order does not matter, and a repeated keyword continues its list.
        for (size_t i = 3; i < t.size(); ++i) {
            if (t[i] == "points") into = &points;
            else if (t[i] == "cells") into = &cells;
            else if (!into) Fatal(where_, "header needs 'points' and 'cells'");
            else into->push_back(Num(t[i]));
        }
        const long n = static_cast<long>(points.size());
        if (n < 1 || cells.size() != points.size()) Fatal(where_, "header needs as many cells as points");
        Put(a, unused);
        Put(a + 1, n);
        for (long k = 0; k < n; ++k) {
            // As in LhRpm, the last distance runs to 256: the points 50, 100, 200 are stored as
            // 50, 100, 56. Checker::Points turns them back.
            const long delta = k < n - 1 ? points[k + 1] - points[k] : 256 - points[n - 1];
            if (delta < 1 || delta > 255) Fatal(where_, "header points must rise, each below 256");
            Put(a + 2 + k, delta);
        }
        for (long k = 0; k < n; ++k) Put(a + 2 + n + k, cells[k]);
    }

    // The axis holds ignition periods of 1.5 us per 4/60 revolution:
    // point 0 = base + 255, point i = base + 256 + 4 x (d0 + .. + d(i-1)).
    void EzkRpm(const std::vector<std::string>& t) {
        // The speeds must fall so that the periods rise. For 6000 and 600 rpm the periods are
        // about 444.4 and 4444.4 units.
        Need(t, 18);
        const long a = Num(t[1]);
        const std::vector<long> rpm = Nums(t, 2);
        if (rpm.size() != 16) Fatal(where_, "ezkrpm needs 16 speeds");
        std::vector<double> period;
        for (long r : rpm) period.push_back(4.0 / (static_cast<double>(r) * 0.0000015));
        // Point 0 is base + 255, so the first period must round to 255..510. With 6000 rpm it is
        // 444, and base becomes 189.
        const long base = RoundHalfEven(period[0]) - 255;
        if (base < 0 || base > 255) Fatal(where_, "the highest speed gives no storable base");
        long sum = 0;
        for (int i = 1; i < 16; ++i) {
            // The rounded position is measured from the base, not from the previous point, so
            // rounding errors do not add up along the axis. For 600 rpm behind base 189 it is
            // (4444.4 - 445) / 4, rounded to 1000, and the axis reads back as 4445.
            const long target = RoundHalfEven((period[i] - base - 256) / 4.0);
            const long delta = target - sum;
            if (delta < 1 || delta > 255) Fatal(where_, "EZK speeds must fall with gaps of 1..255 steps");
            // The distance for point i is stored one place earlier, which leaves the last of the
            // 16 bytes free for the base.
            Put(a + i - 1, delta);
            sum = target;
        }
        Put(a + 15, base);
    }

    fs::path folder_;
    Resource& r_;
    std::string where_;
};

// ---------------------------------------------------------------- synthesis

// The box's CRC-16 of the first n bytes of data.
uint16_t CrcOf(const std::vector<uint8_t>& data, size_t n) {
    // The three calls take no context, so the running CRC is state behind them. One calculation
    // must be finished before the next begins.
    CRC_Init();
    for (size_t i = 0; i < n; ++i) CRC_Update(data[i]);
    return CRC_Finish();
}

// Lowest byte first, as the firmware header and RIFF files need it, unlike the 16-bit words inside
// the images. The four bytes must already exist in v.
void PutLE32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
}

std::string Param(const Resource& r, const std::string& key) {
    auto it = r.params.find(key);
    if (it == r.params.end()) Fatal(r.name, "missing param " + key);
    return it->second;
}

// Accepts the same notation as the descriptions: decimal, or hexadecimal with 0x.
long ParamNum(const Resource& r, const std::string& key) {
    if (std::optional<long> v = ParseNumber(Param(r, key))) return *v;
    Fatal(r.name, "param " + key + " is not a number");
}

// A box firmware file: 33-byte header, the payload, then a few zero bytes.
// The last two payload bytes are chosen so that the file's CRC-16 is the
// wanted one.
void BuildFirmware(Resource& r) {
    constexpr size_t HEADER = 33;
    const std::vector<uint8_t>& payload = r.bytes;
    // The search below overwrites the last two payload bytes, so there must be two. Whatever the
    // description puts there does not reach the file.
    if (payload.size() < 2) Fatal(r.name, "payload too short");
    const std::string version = Param(r, "version");
    if (version.size() > 8) Fatal(r.name, "version longer than 8 characters");
    // This total goes into the header and bounds the CRC. The zero bytes added at the end are not
    // counted in it.
    const size_t total = HEADER + payload.size();
    std::vector<uint8_t> f(total, 0);
    const uint8_t magic[8] = {'Q', 'V', 'L', 'K', '4', '0', 0xF1, 0x02};
    std::copy(magic, magic + 8, f.begin());
    PutLE32(f, 8, static_cast<uint32_t>(total));
    f[16] = static_cast<uint8_t>(ParamNum(r, "type"));
    // A short version is filled up with blanks to 8 characters, without a terminating zero.
    for (size_t i = 0; i < 8; ++i) f[17 + i] = i < version.size() ? static_cast<uint8_t>(version[i]) : ' ';
    // Bytes 25..28 hold the length of the header, which is where the payload starts; bytes 29..32
    // hold the payload length.
    PutLE32(f, 25, HEADER);
    PutLE32(f, 29, static_cast<uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), f.begin() + HEADER);
    // The CRC is computed with bytes 12..15 at zero, as they are now. It is
    // affine in the message bits: turning the last two bytes from 00 00 into
    // hi lo flips the same CRC bits in the file as in the two-byte message
    // 00 00, so a candidate costs two bytes, not the whole file.
    const long wanted = ParamNum(r, "crc");
    // Both bytes must be zero here, because endingZero is the starting point from which each
    // candidate's difference is applied.
    f[total - 2] = 0;
    f[total - 1] = 0;
    const uint16_t endingZero = CrcOf(f, total);
    const uint16_t pairZero = CrcOf({0, 0}, 2);
    bool found = false;
    for (int x = 0; x < 0x10000 && !found; ++x) {
        const uint8_t hi = static_cast<uint8_t>(x >> 8), lo = static_cast<uint8_t>(x & 0xFF);
        // pairZero cancels what the two-byte CRC contributes by itself, leaving only the change
        // caused by hi and lo. For hi = lo = 0 the last two terms cancel and endingZero remains.
        if ((endingZero ^ pairZero ^ CrcOf({hi, lo}, 2)) == wanted) {
            f[total - 2] = hi;
            f[total - 1] = lo;
            found = true;
        }
    }
    // Also reached when the param "crc" does not fit 16 bits, since no candidate can then equal
    // it.
    if (!found) Fatal(r.name, "no payload ending gives the wanted CRC");
    // Computed over the real file, not taken from the search. It goes in low byte first; bytes 14
    // and 15 stay zero. It must be stored after this call, because the CRC covers bytes 12..15 as
    // zeros.
    const uint16_t crc = CrcOf(f, total);
    f[12] = static_cast<uint8_t>(crc & 0xFF);
    f[13] = static_cast<uint8_t>(crc >> 8);
    // Must follow the CRC, since the tail is outside the length given in the header. main cuts it
    // off again before it tests the CRC.
    f.resize(total + static_cast<size_t>(ParamNum(r, "tail")), 0);
    r.plain = f;
}

// A knock: a short burst of noise with two metallic resonances and an
// exponential decay, then silence, as 16-bit mono RIFF PCM.
void BuildWave(Resource& r) {
    // The sound comes from the params alone; r.bytes is not used, which is why main does not ask
    // for described bytes in a "wave".
    const long rate = ParamNum(r, "rate");
    const long samples = ParamNum(r, "samples");
    const double ring1 = static_cast<double>(ParamNum(r, "ring1"));
    const double ring2 = static_cast<double>(ParamNum(r, "ring2"));
    const double decayMs = static_cast<double>(ParamNum(r, "decay_ms"));
    const double peak = static_cast<double>(ParamNum(r, "peak"));
    Rng rng(static_cast<uint32_t>(ParamNum(r, "seed")));
    const double pi = 3.14159265358979323846;
    // 44 bytes of header, then two bytes per sample.
    std::vector<uint8_t> w(44 + 2 * samples, 0);
    // Copies exactly four characters and not the terminating zero, which would spill into the next
    // field.
    auto tag = [&](size_t at, const char* s) { std::copy(s, s + 4, w.begin() + at); };
    tag(0, "RIFF");
    // RIFF counts what follows this field, so the first eight bytes are left out.
    PutLE32(w, 4, static_cast<uint32_t>(w.size() - 8));
    tag(8, "WAVE");
    tag(12, "fmt ");
    // Length of the format block that follows, in its plain PCM form.
    PutLE32(w, 16, 16);
    w[20] = 1;  // PCM
    w[22] = 1;  // mono
    PutLE32(w, 24, static_cast<uint32_t>(rate));
    PutLE32(w, 28, static_cast<uint32_t>(rate * 2));
    w[32] = 2;   // block align
    w[34] = 16;  // bits per sample
    tag(36, "data");
    PutLE32(w, 40, static_cast<uint32_t>(2 * samples));
    for (long i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        // Raises the volume from 0 to full within 0.8 ms, so the sound does not start with a jump.
        // At 0.4 ms the factor is 0.5.
        const double attack = std::min(1.0, t / 0.0008);
        // After decay_ms milliseconds the decay factor is down to 1/e, about 37 percent.
        const double env = attack * std::exp(-t * 1000.0 / decayMs);
        // The remainder 0..20000 maps to -1.0..+1.0. One number is drawn per sample, so the sound
        // depends only on the params.
        const double noise = static_cast<double>(rng.Next() % 20001) / 10000.0 - 1.0;
        const double s = 0.45 * std::sin(2 * pi * ring1 * t) + 0.30 * std::sin(2 * pi * ring2 * t + 0.7) + 0.35 * noise;
        // The three weights add up to 1.10, so a sample may exceed peak; the clamp keeps it from
        // wrapping round to the opposite sign.
        const long v = std::clamp<long>(std::lround(env * s * peak), -32767, 32767);
        // Going through int16_t gives the two's complement pattern, so -1 is stored as FF FF, low
        // byte first.
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        w[44 + 2 * i] = static_cast<uint8_t>(u & 0xFF);
        w[44 + 2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    r.plain = w;
}

// ---------------------------------------------------------------- checks

class Checker {
public:
    explicit Checker(const Resource& r) : r_(r) {}
    const std::vector<std::string>& Errors() const { return errors_; }

    // Records and carries on, so one run reports all that is wrong. Code after a failed Expect
    // must therefore cope with the bad value.
    void Expect(bool ok, const std::string& what) {
        if (!ok) errors_.push_back(r_.name + ": " + what);
    }

    // Compares every byte but reports one error for the whole group, with its start address.
    void ExpectBytes(long a, const std::vector<int>& v, const std::string& what) {
        bool ok = true;
        for (size_t i = 0; i < v.size(); ++i) ok = ok && r_.Byte(a + static_cast<long>(i)) == v[i];
        Expect(ok, what + " at " + Hex(a));
    }

    void ExpectAll(long a, long b, int v, const std::string& what) {
        bool ok = true;
        for (long x = a; x <= b; ++x) ok = ok && r_.Byte(x) == v;
        Expect(ok, what + " (" + Hex(a) + ".." + Hex(b) + ")");
    }

    // Longest run of 0xFF bytes within a..b.
    long LongestFF(long a, long b) const {
        long best = 0, run = 0;
        for (long x = a; x <= b; ++x) {
            // Any other byte starts the count again, so only unbroken runs count. Addresses beyond
            // the resource read as 0xFF and would lengthen a run.
            run = r_.Byte(x) == 0xFF ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    }

    // Every start address of the pattern in the whole image; -1 matches any byte.
    std::vector<long> Find(const std::vector<int>& pattern) const {
        std::vector<long> hits;
        // Becomes negative when the pattern is longer than the resource, and the loop then finds
        // nothing. Overlapping matches are all returned.
        const long n = static_cast<long>(r_.bytes.size()) - static_cast<long>(pattern.size());
        for (long s = 0; s <= n; ++s) {
            bool ok = true;
            for (size_t j = 0; j < pattern.size() && ok; ++j) ok = pattern[j] < 0 || r_.Byte(s + static_cast<long>(j)) == pattern[j];
            if (ok) hits.push_back(s);
        }
        return hits;
    }

    // Walks whole instructions from a; true when one of them starts at b.
    bool Walks(long a, long b) const {
        // An instruction that reaches across b leaves p beyond it and gives false; a reserved
        // opcode ends the walk as well. With a equal to b the answer is true at once.
        long p = a;
        while (p < b) {
            const int len = OpLength(static_cast<uint8_t>(r_.Byte(p)));
            if (len == 0) return false;
            p += len;
        }
        return p == b;
    }

    // Start of the instruction, walking whole instructions from a, that ends
    // just before end; -1 when none does.
    long InstructionBefore(long a, long end) const {
        long p = a;
        while (p < end) {
            const int len = OpLength(static_cast<uint8_t>(r_.Byte(p)));
            if (len == 0) return -1;
            // The end must be met exactly. An instruction that crosses it ends the loop, and the
            // result is -1.
            if (p + len == end) return p;
            p += len;
        }
        return -1;
    }

    // Address of the first instruction from a (within limit bytes) equal to
    // the given bytes; -1 when none.
    long FindInstruction(long a, const std::vector<int>& instr, long limit) const {
        long p = a;
        // The limit applies to where an instruction starts; its operands may lie behind it. Only
        // instruction starts are compared, so equal bytes inside an operand do not count.
        while (p < a + limit) {
            const int len = OpLength(static_cast<uint8_t>(r_.Byte(p)));
            if (len == 0) return -1;
            bool same = static_cast<size_t>(len) == instr.size();
            for (int k = 0; k < len && same; ++k) same = r_.Byte(p + k) == instr[k];
            if (same) return p;
            p += len;
        }
        return -1;
    }

    // The image variant that identification gives.
    int Variant() const {
        auto str = [&](long a, long n) {
            std::string s;
            for (long i = 0; i < n; ++i) s += static_cast<char>(r_.Byte(a + i));
            return s;
        };
        const std::string s1 = str(0x3FF0, 5), s2 = str(0x3FE0, 5);
        // A later match overrides an earlier one, so the order of the tests is their priority: a
        // "qvl-c" text beats every other mark. CheckLh23 requires 3 and CheckEzk 5.
        int v = 0;
        if (s1 == std::string("QVL\xFF\xFF", 5)) v = 1;
        if (s1 == "QVL-D") v = 3;
        if (s1 == std::string("\x22QD\x93\x22", 5)) v = 3;
        if (s2 == "QVL-A") v = 4;
        if (s2 == "QVL-D") v = 5;
        if (HasQvlc()) v = 2;
        return v;
    }

    bool HasQvlc() const {
        std::string s;
        // Folding to lower case makes the search ignore case.
        for (long a = 0x3F00; a <= 0x3F7F; ++a) s += static_cast<char>(std::tolower(r_.Byte(a)));
        return s.find("qvl-c") != std::string::npos;
    }

    std::string LhMafType() const {
        const int b = r_.Byte(0x3FF6);
        if (b < 0x80) {
            // With bit 7 clear, bits 5 and 6 decide: both set is "tps", both clear is "map". One
            // alone gives an empty string, which equals no air metering type, so the check fails.
            if ((b & 0x60) == 0x60) return "tps";
            if ((b & 0x60) == 0) return "map";
            return "";
        }
        // The word at 0x331E tells the two apart: zero marks "rangemaf". CheckLh23 tests the same
        // word again with the load map.
        return r_.Word(0x3300 + 30) == 0 ? "rangemaf" : "maf";
    }

    // Reverses Header: it starts at 256 and subtracts the distances from the last point to the
    // first. The distances 50, 100, 56 give 200, 100, 50, filed from the back. Bad data can make
    // the first points negative, so callers must test points[0].
    static long Points(const Resource& r, long t, std::vector<long>& points) {
        const long n = r.Byte(t + 1);
        points.assign(n, 0);
        long v = 256;
        for (long k = n - 1; k >= 0; --k) {
            v -= r.Byte(t + 2 + k);
            points[k] = v;
        }
        return n;
    }

private:
    const Resource& r_;
    std::vector<std::string> errors_;
};

// The open byte at index 10 is the duration that CheckLh23 reads once it has found the pattern;
// moving it means changing that offset too.
const std::vector<int> IDE_DURATION = {0xE0, 0xFA, 0x54, 0xF0, 0x70, 0x06, 0xEA, 0x54, 0x0F, 0x44, -1, 0xF0};
// The open byte at index 4 is the pulse counter, compared with the duration found before it.
const std::vector<int> IDE_COUNTER = {0x60, 0x31, 0xC4, 0x7A, -1, 0xCA};
const std::vector<int> IDE_AMOUNTS = {0xCA, 0xC3, 0x9A, 0x83, 0x80, 0x10};

// A wrong size is recorded but does not stop the checks that follow; they then see 0xFF for the
// bytes that do not exist.
void CheckCommonImage(Checker& c, const Resource& r) {
    c.Expect(r.bytes.size() == 16384, "an image must hold 16,384 bytes");
    c.Expect(r.form == "fp", "images are stored as FP containers");
    c.ExpectAll(0x31C2, 0x31DE, 0xFF, "the signature area must be erased");
    c.Expect(!c.HasQvlc(), "\"qvl-c\" must not appear in 0x3F00..0x3F7F");
}

void CheckLh23(Checker& c, const Resource& r) {
    CheckCommonImage(c, r);
    c.Expect(c.Variant() == 3, "does not identify as an LH 2.3 image");
    // at() throws for an unknown key, but the parser accepts only these four types for an image.
    const std::map<std::string, int> revision = {{"maf", 8}, {"rangemaf", 8}, {"tps", 9}, {"map", 10}};
    c.Expect(r.Byte(0x3FEF) == revision.at(r.sub), "revision at 0x3FEF is " + std::to_string(r.Byte(0x3FEF)));
    c.Expect(c.LhMafType() == r.sub, "air metering reads as \"" + c.LhMafType() + "\"");
    c.Expect((r.Byte(0x3FF6) & 0x03) == 0x03, "0x3FF6 must obey the coding plug");

    // Patch sites in file form, and the code the fixed injection restores.
    c.ExpectBytes(0x30AE, {0x00}, "file form");
    c.ExpectBytes(0x0054, {0x90}, "file form");
    c.ExpectBytes(0x2C26, {0x90}, "file form");
    for (long a : {0x2567, 0x2751, 0x2778}) c.ExpectBytes(a, {0xC2, 0xB1}, "file form");
    c.ExpectBytes(0x03DD, {0x30, 0x6C, 0x03, 0x20, 0x6E, 0x2A}, "stock injection code");
    c.ExpectBytes(0x0320, {0x2A}, "stock injection code");
    c.ExpectBytes(0x304E, {0x02, 0x02}, "stock injection interval");

    // In "tps" and "map" images this code sits four bytes lower, at 0x0450 and 0x0453.
    const long d = (r.sub == "tps" || r.sub == "map") ? -4 : 0;
    c.ExpectBytes(0x0454 + d, {0xE5, 0x35}, "idle-valve code");
    c.ExpectBytes(0x0457 + d, {0xE5, 0x34}, "idle-valve code");
    // The two instructions around it take two bytes each, so one byte is left at 0x0456. A longer
    // instruction there would swallow the start of the second one.
    c.Expect(OpLength(static_cast<uint8_t>(r.Byte(0x0456 + d))) == 1, "idle-valve code needs a one-byte instruction in the middle");
    // 0xFFFF, the erased state, is accepted beside the range 0..3840.
    const int isvpw = r.Word(0x3FE9);
    c.Expect(isvpw == 0xFFFF || isvpw <= 3840, "fixed idle-valve pulse width out of range");

    // The offset F9 is -7, counted from 0x1089, so the jump goes to 0x1082. The next check makes
    // sure that instructions starting there lead exactly to this jump.
    c.ExpectBytes(0x1086, {0x30, 0x4E, 0xF9}, "O2 mode by the coding plug");
    c.Expect(c.Walks(0x1082, 0x1086), "the O2 mode jump target 0x1082 is no instruction");
    for (int i = 0; i < 16; ++i) {
        // Thresholds use only the high digit of each byte. The upper one may equal the lower one
        // but not be below it: 0x30 and 0x30 pass, 0x20 and 0x30 fail.
        const int up = r.Byte(0x3700 + i), lo = r.Byte(0x3710 + i);
        c.Expect((up & 0x0F) == 0 && (lo & 0x0F) == 0 && (up >> 4) + 1 > (lo >> 4), "O2 thresholds at " + Hex(0x3700 + i));
    }

    // Deceleration enrichment code: each pattern exactly once, in the code
    // outside the idle-controller area.
    long durationAt = -1;
    // The duration pattern must come before the counter pattern, because the counter check uses
    // durationAt.
    for (const auto* p : {&IDE_DURATION, &IDE_COUNTER, &IDE_AMOUNTS}) {
        const std::vector<long> hits = c.Find(*p);
        c.Expect(hits.size() == 1, "an IDE pattern occurs " + std::to_string(hits.size()) + " times");
        // Without a single clear hit there is no position to test, so the remaining checks of this
        // pattern are skipped.
        if (hits.size() != 1) continue;
        const long h = hits[0];
        // The amount pattern is followed by its 16-byte table.
        const long end = h + static_cast<long>(p->size()) + (p == &IDE_AMOUNTS ? 16 : 0);
        c.Expect(end <= 0x3000 && (end <= 0x11B6 || h > 0x177F),
                 "an IDE pattern lies outside the code or inside the idle controller");
        if (p == &IDE_DURATION) durationAt = h + 10;
        // The high digit of the duration byte counts: with 0x5 there, the counter must be 7. The
        // comparison is left out when the duration was not found exactly once.
        if (p == &IDE_COUNTER && durationAt >= 0)
            c.Expect(r.Byte(h + 4) == (r.Byte(durationAt) >> 4) + 2, "IDE pulse counter must be the duration + 2");
    }

    // Idle-controller area.
    c.Expect(r.Byte(0x118A) == 0x2B && r.Byte(0x118E) == 0x27, "idle-controller jump offsets");
    // The byte at 0x118E is the last of its instruction, so the jump is found by walking to the
    // instruction that ends there. Counted from 0x118B and 0x118F, the offsets 0x2B and 0x27 both
    // lead to 0x11B6, the start of the controller area.
    const long secondJump = c.InstructionBefore(0x118B, 0x118F);
    c.Expect(c.Walks(0x1188, 0x118B) && IsRelativeJump(static_cast<uint8_t>(r.Byte(0x1188))) && secondJump >= 0 &&
                 IsRelativeJump(static_cast<uint8_t>(r.Byte(secondJump))),
             "idle-controller jumps at 0x1188..0x118E");
    // These five bytes end at 0x11B5, directly before the controller area.
    c.ExpectBytes(0x11B1, {0x90, 0xF7, 0x19, 0xEB, 0xF0}, "idle-controller switch");
    // A run of eight 0xFF bytes separates the two kinds: a stock image may not hold one anywhere
    // in the code, while an image marked "isv" must hold one in 0x11B6..0x174F and nowhere outside
    // the area's limits tested below.
    if (!r.isv) {
        c.Expect(c.LongestFF(0x11B6, 0x1F80) < 8, "the stock idle controller area holds a run of 8 x 0xFF");
        c.Expect(c.LongestFF(0x0000, 0x2FFF) < 8, "the code holds a run of 8 x 0xFF");
    } else {
        c.Expect(c.LongestFF(0x11B6, 0x174F) >= 8, "the enhanced controller needs 0xFF padding");
        c.Expect(c.LongestFF(0x0000, 0x11B5) < 8 && c.LongestFF(0x1750, 0x2FFF) < 8, "the code holds a run of 8 x 0xFF");
        c.Expect(r.Byte(0x11B6) != 0xFF, "the enhanced controller must start at 0x11B6");
        c.Expect(r.Byte(0x175B) == 7, "the enhanced controller must be version 7");
        c.Expect(r.Byte(0x175A) <= 12, "hysteresis at 0x175A above 12");
        c.Expect(r.Byte(0x1757) <= 127, "proportional limit at 0x1757 above 127");
    }

    // MAF filter patch: free area, the code it bypasses and the routine it calls.
    c.ExpectAll(0x3A80, 0x3ADF, 0xFF, "the MAF filter area must be erased");
    // MAF-FILTER-CODE jumps to 0x08A9 when it is done, so that address must be the start of an
    // instruction.
    c.Expect(c.Walks(0x088B, 0x08A9), "the code at 0x088B does not end at 0x08A9");
    c.Expect(c.FindInstruction(0x229F, {0x22}, 40) >= 0, "no routine returning from 0x229F");

    // Axes.
    const long R = 0x32DB;
    // Must equal the step given to "lhload" for the image, since the stored bytes do not tell it.
    const long step = (r.sub == "tps" || r.sub == "map") ? 4 : 1;
    std::vector<long> maf(16);
    // Reverses LhLoad, whose data starts at R + 2: the top word gives the last point, and the step
    // bytes are subtracted backwards from it.
    maf[15] = 65536 - r.Word(R + 17);
    for (int k = 14; k >= 0; --k) maf[k] = maf[k + 1] - step * r.Byte(R + 2 + k);
    const std::map<std::string, long> mafMax = {{"maf", 612}, {"rangemaf", 400}, {"tps", 1972}, {"map", 2047}};
    bool rising = true;
    for (int k = 0; k < 15; ++k) rising = rising && maf[k] < maf[k + 1];
    c.Expect(rising && maf[0] >= 20 && maf[15] <= mafMax.at(r.sub), "load axis must rise within its bounds");
    if (r.sub == "rangemaf") {
        const std::vector<long> expected = {30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 180, 210, 236};
        c.Expect(maf == expected, "the RangeMAF axis must read 30..236");
    }
    long sum = 0;
    bool rpmOk = true;
    for (int k = 0; k < 16; ++k) {
        sum += r.Byte(R + 21 + k);
        rpmOk = rpmOk && r.Byte(R + 21 + k) >= 1;
    }
    // The distances add up to 256 minus the first code, and the last one alone gives the last
    // code. For an axis from 19 to 156 the sum is 237 and the last byte 100.
    const long lowest = 256 - sum, highest = 256 - r.Byte(R + 36);
    c.Expect(rpmOk && sum <= 256 && lowest >= 19 && highest <= 156, "RPM axis must rise within codes 19..156");

    // Maps.
    for (long base : {0x3500L, 0x3600L})
        for (long a = base; a < base + 256; ++a)
            c.Expect(std::abs(r.Byte(a) - 128) <= 12, "base fuel map cell " + Hex(a) + " far from neutral");
    // A "rangemaf" image has a zero inside the map, which LhMafType relies on, so its words cannot
    // rise throughout and are not tested for it.
    if (r.sub == "rangemaf") {
        c.Expect(r.Word(0x331E) == 0, "the RangeMAF load map needs 0 at 0x331E");
    } else {
        bool up = true;
        // Compares neighbouring words; the limit lets the last comparison read the word at 0x34FE,
        // the final one of the 256.
        for (long a = 0x3300; a < 0x34FE; a += 2) up = up && r.Word(a) < r.Word(a + 2);
        c.Expect(up && r.Word(0x331E) != 0, "the primary load map must rise");
    }
    // upper_bound needs sorted input, and the list of addresses is not kept in order.
    std::vector<int> known(LH_KNOWN_ADDRESSES.begin(), LH_KNOWN_ADDRESSES.end());
    std::sort(known.begin(), known.end());
    for (long t : LH_HEADER_MAPS) {
        std::vector<long> pts;
        const long n = Checker::Points(r, t, pts);
        // Takes the first known address strictly above t, since t itself is in the list.
        const long next = *std::upper_bound(known.begin(), known.end(), t);
        // The map at 0x3760 has 12 bytes up to 0x376C. With 2 + 2n bytes needed, it can hold at
        // most 5 points.
        bool ok = n >= 1 && t + 2 + 2 * n <= next && pts[0] >= 0;
        for (long k = 0; k + 1 < n; ++k) ok = ok && pts[k] < pts[k + 1];
        for (long k = 0; k < n; ++k) ok = ok && r.Byte(t + 2 + k) >= 1;
        c.Expect(ok, "inline-axis map at " + Hex(t) + " overruns its gap or has a bad axis");
    }
    for (long a : {0x3108L, 0x3110L}) c.ExpectBytes(a, {143, 215, 255, 255, 255, 255, 255, 255}, "injector scaling");
    c.ExpectBytes(0x307B, {128}, "injector size byte");
    c.ExpectBytes(0x312F, {16, 16, 16, 16}, "acceleration enrichment widths");

    // Scalars.
    c.Expect((r.Byte(0x3064) & 0x03) == 0x03, "deceleration cut-off must be on");
    c.Expect(r.Word(0x3208) == 0x3600, "the O2 loop must use the map at 0x3600");
    int presets = 0;
    for (const auto* p : {&IDLE_PRESET_1, &IDLE_PRESET_2}) {
        bool same = true;
        for (int i = 0; i < 32; ++i) same = same && r.Byte(0x3A00 + i) == (*p)[i];
        presets += same;
    }
    c.Expect(presets == 1, "the idle-speed table must equal one preset");
    const int scaling = r.sub == "rangemaf" ? 11 : 22;
    c.Expect(r.Byte(0x307D) == scaling, "load scaling byte");
    // Half the scaling doubles the word: 22 needs 1759 and 11 needs 3518.
    c.Expect(r.Word(0x3084) == RoundHalfEven(1759.0 / (scaling / 22.0)), "load scaling word");
    c.Expect(r.Byte(0x3FC0) >= 1 && r.Word(0x3FC1) >= 1 && r.Word(0x3FC1) <= 3840, "idle-valve TPS contribution");
}

// cyltrim is null when that resource is not part of the run; the comparison with it is then
// skipped and the rest still applies.
void CheckEzk(Checker& c, const Resource& r, const Resource* cyltrim) {
    CheckCommonImage(c, r);
    c.Expect(c.Variant() == 5, "does not identify as an EZK image");
    const std::map<std::string, int> revision = {{"maf", 8}, {"rangemaf", 8}, {"tps", 9}, {"map", 10}};
    c.Expect(r.Byte(0x3FE5) == revision.at(r.sub), "stored revision at 0x3FE5 is " + std::to_string(r.Byte(0x3FE5)));
    std::string maps;
    for (long a = 0x3FE6; a <= 0x3FEA; ++a)
        if (r.Byte(a) != 0xFF) maps += static_cast<char>(r.Byte(a));
    // The name was gathered by skipping 0xFF, so a gap inside it would go unseen there. Testing
    // the bytes behind its length finds it: 'S', 0xFF, '4' gives "S4", but the '4' at 0x3FE8 is
    // not 0xFF.
    bool padded = true;
    for (long a = 0x3FE6 + static_cast<long>(maps.size()); a <= 0x3FEA; ++a) padded = padded && r.Byte(a) == 0xFF;
    c.Expect(padded && (maps == "S4" || maps == "GT" || maps == "GTS"), "base-map name at 0x3FE6");
    const std::map<std::string, int> code = {{"maf", 0}, {"rangemaf", 1}, {"tps", 2}, {"map", 3}};
    c.Expect(r.Byte(0x3FEB) == code.at(r.sub), "air metering byte 0x3FEB");

    c.ExpectAll(0x0780, 0x07DC, 0xFF, "the cylinder-trim area must be erased");
    c.Expect(OpLength(static_cast<uint8_t>(r.Byte(0x0C2C))) == 3, "0x0C2C must hold a 3-byte instruction");
    if (cyltrim) {
        // Bytes 78..80 of the trim code repeat this instruction and 81..83 jump to 0x0C2F, right
        // behind it. A change at 0x0C2C must therefore be made in both descriptions.
        const auto& k = cyltrim->plain;
        c.Expect(k.size() == 84 && r.Byte(0x0C2C) == k[78] && r.Byte(0x0C2D) == k[79] && r.Byte(0x0C2E) == k[80],
                 "the cylinder-trim code does not repeat the instruction at 0x0C2C");
    }
    // Two ACALL instructions of two bytes each, to 0x04D5 and 0x04E4. They end at 0x04BB, the
    // address to which the routine at 0x2E79 must jump back.
    c.ExpectBytes(0x04B7, {0x91, 0xD5, 0x91, 0xE4}, "file form");
    c.ExpectBytes(0x043F, {0x00}, "file form");
    c.Expect(c.FindInstruction(0x2E79, {0x02, 0x04, 0xBB}, 48) >= 0, "the routine at 0x2E79 must jump back to 0x04BB");
    c.Expect(c.LongestFF(0x0000, 0x077F) < 8 && c.LongestFF(0x07DD, 0x0FFF) < 8 && c.LongestFF(0x1C00, 0x2FFF) < 8,
             "the code holds a run of 8 x 0xFF");

    // No byte may be smaller than its left or upper neighbour. Read with the message, a larger
    // byte means fewer degrees, and x runs from high to low speed, like the points of "ezkrpm".
    for (long base : {0x1000L, 0x1400L, 0x1800L}) {
        bool ok = true;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int v = r.Byte(base + x + 16 * y);
                ok = ok && v >= 53 && v <= 133;
                if (y < 15) ok = ok && r.Byte(base + x + 16 * (y + 1)) >= v;
                if (x < 15) ok = ok && r.Byte(base + x + 1 + 16 * y) >= v;
            }
        c.Expect(ok, "ignition map at " + Hex(base) + " must hold 10..40 degrees, falling with load, rising with speed");
    }
    for (long a : {0x11B0L, 0x11C0L, 0x11D0L}) {
        // Reverses EzkRpm. With base 189 and distances that add up to 1000, the first point is 444
        // and the last 189 + 256 + 4000 = 4445, both within the limits below.
        const long base = r.Byte(a + 15);
        long p = base + 255, prev = -1;
        bool ok = true;
        for (int i = 0; i < 16; ++i) {
            if (i > 0) {
                long s = 0;
                for (int k = 0; k < i; ++k) s += r.Byte(a + k);
                p = base + 256 + 4 * s;
            }
            ok = ok && p > prev;
            prev = p;
            if (i == 0) ok = ok && p >= 380 && p <= 450;
        }
        c.Expect(ok && prev >= 4300 && prev <= 4600, "EZK RPM axis at " + Hex(a));
    }
    for (long a = 0x1300; a < 0x1310; ++a) {
        // The byte is signed: 0xF8 is -8 and just passes.
        const int v = static_cast<int8_t>(r.Byte(a));
        c.Expect(v >= -8 && v <= 8, "RPM compensation at " + Hex(a));
    }
    const int scaling = r.sub == "rangemaf" ? 11 : 22;
    // Uses the same formula as the "ezkloadscale" directive, so an image that sets these bytes by
    // hand must match its rounding as well.
    for (size_t k = 0; k < EZK_LOAD_ADDRESSES.size(); ++k)
        c.Expect(r.Byte(EZK_LOAD_ADDRESSES[k]) == ScaledLoadByte(EZK_LOAD_STOCK[k], scaling),
                 "load profile byte at " + Hex(EZK_LOAD_ADDRESSES[k]));
    c.ExpectBytes(0x0BF2, {0x6E}, "full-throttle option");
    c.ExpectBytes(0x064C, {0}, "coding-plug override");
    c.ExpectBytes(0x0650, {4}, "coding-plug override");
    c.ExpectBytes(0x0654, {8}, "coding-plug override");
    for (long block : {0x0000L, 0x0400L, 0x0800L}) {
        for (long a = 0x1310 + block; a < 0x1330 + block; ++a)
            c.Expect(r.Byte(a) >= 53 && r.Byte(a) <= 133, "idle or full-throttle map cell " + Hex(a));
        for (long a = 0x12E0 + block; a < 0x12F0 + block; ++a) c.Expect(r.Byte(a) <= 54, "knock retard limit " + Hex(a));
    }
    for (long t : {0x1180L, 0x1190L, 0x11A0L})
        for (long a = t + 1; a <= t + 15; ++a) c.Expect(r.Byte(a) <= 176, "warm-up compensation " + Hex(a));
}

// Recovers the scaling from the first load byte, whose stock value 103 lies 153 below 256. The
// stored value 180 gives 76 / 153 x 22 = 10.9, rounded to 11.
int EzkScaling(const Resource& r) { return RoundHalfEven((256.0 - r.Byte(0x12C0)) / 153.0 * 22.0); }

}  // namespace

// Works in phases: build all the resources, check each one, compare them with each other, and only
// then write. Wrong usage returns 2, so it can be told from a failed build.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: bm_resgen <description folder> <output folder> <resource name>...\n";
        return 2;
    }
    const fs::path in = argv[1];
    const fs::path out = argv[2];
    // The map serves lookups by name; order keeps the sequence of the command line for checks,
    // messages and output. The map must be complete before find hands out pointers into it.
    std::map<std::string, Resource> all;
    std::vector<std::string> order;
    for (int i = 3; i < argc; ++i) {
        Resource r;
        Parser(in, r).Run(argv[i], false);
        // The name stays empty when the file has no "image" line of its own; one in a base does
        // not count.
        if (r.name != argv[i]) Fatal(argv[i], "description has no image line");
        if (r.kind.empty()) Fatal(r.name, "description has no kind");
        if (r.kind != "wave") {
            for (size_t a = 0; a < r.bytes.size(); ++a)
                if (!r.set[a]) Fatal(r.name, "byte " + Hex(static_cast<long>(a)) + " is not described");
        }
        // From here on, plain is the content to embed. For firmware it holds header, payload and
        // tail, while bytes remains the payload only, and the Checker's byte tests look at bytes.
        if (r.kind == "firmware") BuildFirmware(r);
        else if (r.kind == "wave") BuildWave(r);
        else r.plain = r.bytes;
        if (r.form == "fp") {
            r.stored = FP_Pack(r.plain, FP_MODE_SCRAMBLED);
            // Works on a copy, because FP_Scramble changes its buffer in place and stored must
            // stay as packed. The container is accepted only if unpacking it gives back exactly
            // the same bytes.
            std::vector<uint8_t> copy = r.stored, back;
            FP_Scramble(copy.data(), copy.size());
            if (r.stored.empty() || FP_DecodeTokens(copy.data(), copy.size(), back) != FpStatus::Ok || back != r.plain)
                Fatal(r.name, "the FP container does not decode back to the resource");
        } else {
            r.stored = r.plain;
        }
        // Must stand before the next line, which moves the resource and its name away.
        order.push_back(r.name);
        all[r.name] = std::move(r);
    }

    // Null for a resource that was not named on the command line. Checks that need two resources
    // are then skipped, so a run over a few names tests less than a full one.
    auto find = [&](const std::string& n) -> const Resource* {
        auto it = all.find(n);
        return it == all.end() ? nullptr : &it->second;
    };
    std::vector<std::string> errors;
    auto report = [&](const Checker& c) { errors.insert(errors.end(), c.Errors().begin(), c.Errors().end()); };
    const std::map<std::string, size_t> plainSizes = {
        {"EZK-CYLTRIM-CODE", 84}, {"MAF-FILTER-CODE", 96},   {"EZF_EURO", 2048},
        {"EZF_USA", 2048},        {"QVL_LH22_EURO", 4096},   {"QVL_LH22_USA", 4096},
    };
    for (const std::string& n : order) {
        const Resource& r = all[n];
        Checker c(r);
        if (r.kind == "lh23") CheckLh23(c, r);
        if (r.kind == "ezk") CheckEzk(c, r, find("EZK-CYLTRIM-CODE"));
        if (auto it = plainSizes.find(n); it != plainSizes.end())
            c.Expect(r.plain.size() == it->second && r.form == "raw", "must be " + std::to_string(it->second) + " plain bytes");
        if (r.kind == "pemfirmware") c.Expect(r.plain.size() >= 16256 && r.form == "fp", "PEM firmware too short");
        if (r.kind == "firmware") {
            uint32_t total = 0;
            // Reads bytes 11 down to 8, which rebuilds the value that PutLE32 stored low byte
            // first.
            for (int k = 3; k >= 0; --k) total = total << 8 | r.plain[8 + k];
            // Ends the run at once instead of recording an error, because the lines below copy
            // total bytes and index the header.
            if (total < 33 || total > r.plain.size()) Fatal(r.name, "bad total length in the firmware header");
            std::vector<uint8_t> f(r.plain.begin(), r.plain.begin() + total);
            // The stored CRC is taken out, its field is zeroed as it was during the calculation,
            // and the two bytes are appended low byte first. The CRC over the message and its own
            // CRC must then be 0.
            const uint8_t lo = f[12], hi = f[13];
            std::fill(f.begin() + 12, f.begin() + 16, 0);
            f.push_back(lo);
            f.push_back(hi);
            c.Expect(CrcOf(f, f.size()) == 0 && r.form == "raw", "the firmware file does not pass its CRC test");
        }
        if (r.form == "fp") c.Expect(r.stored.size() <= FP_MAX_INDEX + 1, "container too large");
        report(c);
    }

    // Between images.
    if (const Resource *stock = find("QVL_D"), *isv = find("QVL_D-ISV"); stock && isv) {
        // The error is charged to the "isv" image, which is expected to follow the stock one.
        Checker c(*isv);
        bool same = true;
        for (long a = 0; a < 0x4000; ++a)
            if (a < 0x11B6 || a > 0x177F) same = same && stock->Byte(a) == isv->Byte(a);
        c.Expect(same, "must equal QVL_D outside the idle-controller area");
        report(c);
    }
    if (const Resource *stock = find("QVL_D"), *range = find("QVL_D-RANGEMAF"); stock && range) {
        // Exactly what turning the stock image into a RangeMAF image changes.
        Checker c(*range);
        for (long a = 0; a < 0x4000; ++a) {
            // The ranges are the load map, the load axis with its 15 steps and top word (17 bytes
            // from 0x32DD), the byte at 0x307C, and the load scaling byte and word.
            const bool allowed = (a >= 0x3300 && a <= 0x34FF) || (a >= 0x32DD && a <= 0x32ED) || a == 0x307C ||
                                 a == 0x307D || a == 0x3084 || a == 0x3085;
            if (!allowed && stock->Byte(a) != range->Byte(a)) {
                c.Expect(false, "differs from QVL_D at " + Hex(a) + " beyond the RangeMAF conversion");
                // One difference is enough; without the break, a shifted image could produce
                // thousands of messages.
                break;
            }
        }
        c.Expect(range->Byte(0x307C) == 3, "RangeMAF byte at 0x307C");
        report(c);
    }
    // Every LH 2.3 image is compared with every EZK image of the same air metering type, since
    // both must carry the same load scaling.
    for (const char* sub : {"maf", "rangemaf", "tps", "map"}) {
        for (const std::string& ln : order) {
            const Resource& lh = all[ln];
            if (lh.kind != "lh23" || lh.sub != sub) continue;
            for (const std::string& en : order) {
                const Resource& ezk = all[en];
                if (ezk.kind != "ezk" || ezk.sub != sub) continue;
                Checker c(ezk);
                c.Expect(EzkScaling(ezk) == lh.Byte(0x307D), "load scaling differs from " + ln);
                report(c);
            }
        }
    }
    if (const Resource* k = find("EZK-CYLTRIM-CODE")) {
        Checker c(*k);
        // 0x02 is a long jump with its target high byte first.
        c.Expect(k->plain.size() == 84 && k->plain[81] == 0x02 && k->plain[82] == 0x0C && k->plain[83] == 0x2F,
                 "must end with a long jump to 0x0C2F");
        report(c);
    }
    if (const Resource* m = find("MAF-FILTER-CODE")) {
        Checker c(*m);
        // The first pattern is a long call, expected twice, and the second a long jump, expected
        // once. Both targets are tested in CheckLh23: 0x229F must lead to a return, and 0x08A9
        // must start an instruction.
        c.Expect(c.Find({0x12, 0x22, 0x9F}).size() == 2 && c.Find({0x02, 0x08, 0xA9}).size() == 1,
                 "must call 0x229F and return to 0x08A9");
        report(c);
    }

    // This stands before the first write, so a failed check leaves earlier output untouched.
    if (!errors.empty()) {
        for (const std::string& e : errors) std::cerr << "resgen: " << e << "\n";
        std::cerr << "resgen: " << errors.size() << " check(s) failed; no resource written\n";
        return 1;
    }

    // Folders that already exist are no error.
    fs::create_directories(out / "custom");
    fs::create_directories(out / "images");
    auto write = [](const fs::path& p, const std::vector<uint8_t>& v) {
        // Binary mode keeps bytes of value 0x0A unchanged on Windows; trunc drops what an earlier,
        // longer file held.
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
        if (!f) Fatal(p.string(), "cannot write");
    };
    for (const std::string& n : order) {
        const Resource& r = all[n];
        write(out / "custom" / n, r.stored);
        // A decoded copy is written only for these kinds; firmware and sounds exist in their
        // stored form alone.
        if (r.IsImage() || r.kind == "image" || r.kind == "pemfirmware") write(out / "images" / (n + ".bin"), r.plain);
    }
    return 0;
}
