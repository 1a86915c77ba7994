#pragma once
// Just enough of the 8051 instruction set to tell whether the code bytes of a
// changed site form whole instructions: instruction lengths and jump targets.

#include <QByteArray>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Length of the instruction by its opcode; 0 for the reserved opcode A5.
inline int OpLength8051(uint8_t op) {
    // One row per high nibble, one digit per low nibble.
    static const char* const rows[16] = {
        "1231121111111111", "3231121111111111", "3211221111111111", "3211221111111111",
        "2223221111111111", "2223221111111111", "2223221111111111", "2221232222222222",
        "2221132222222222", "3221221111111111", "2221102222222222", "2221333333333333",
        "2221121111111111", "2221131122222222", "1211121111111111", "1211121111111111",
    };
    return rows[op >> 4][op & 0x0F] - '0';
}

// A stretch of code, first to last byte, entered at its first byte.
struct CodeSite {
    int32_t first;
    int32_t last;
};

class CodeWalker {
public:
    CodeWalker(const QByteArray& image, std::vector<CodeSite> sites) : image_(image), sites_(std::move(sites)) {}

    // Follows the control flow from every site's first byte and from every
    // extra entry (where the processor may stand from before the last write).
    // Every instruction met inside a site must be known and end inside it.
    // Returns "" or the first fault. `reached` receives the positions reached
    // from the sites' first bytes alone, `exits` every address outside the
    // sites that the code goes on to (fall-through or jump).
    std::string Check(const std::set<int32_t>& extraEntries, std::set<int32_t>* reached,
                      std::set<int32_t>* exits = nullptr) const {
        std::set<int32_t> fromStarts, out;
        for (const CodeSite& s : sites_) {
            const std::string fault = Walk(s.first, fromStarts, out);
            if (!fault.empty()) return fault;
        }
        for (int32_t e : extraEntries) {
            std::set<int32_t> seen;
            const std::string fault = Walk(e, seen, out);
            if (!fault.empty()) return fault + " (entered from before the write)";
        }
        if (reached) *reached = fromStarts;
        if (exits) *exits = out;
        return {};
    }

private:
    const CodeSite* SiteOf(int32_t p) const {
        for (const CodeSite& s : sites_) {
            if (p >= s.first && p <= s.last) return &s;
        }
        return nullptr;
    }
    uint8_t At(int32_t p) const { return static_cast<uint8_t>(image_[p]); }

    std::string Walk(int32_t entry, std::set<int32_t>& seen, std::set<int32_t>& exits) const {
        std::vector<int32_t> todo{entry};
        while (!todo.empty()) {
            const int32_t p = todo.back();
            todo.pop_back();
            const CodeSite* site = SiteOf(p);
            if (!site) {
                exits.insert(p);
                continue;
            }
            if (!seen.insert(p).second) continue;
            const uint8_t op = At(p);
            const int len = OpLength8051(op);
            if (len == 0) return "reserved opcode at " + std::to_string(p);
            if (p + len - 1 > site->last) return "instruction at " + std::to_string(p) + " runs past its site";
            const int32_t next = p + len;
            bool fallsThrough = true;
            const bool shortJump = op == 0x80 || op == 0x40 || op == 0x50 || op == 0x60 || op == 0x70 ||
                                   (op >= 0xD8 && op <= 0xDF) || op == 0x10 || op == 0x20 || op == 0x30 ||
                                   (op >= 0xB4 && op <= 0xBF) || op == 0xD5;
            if (shortJump) todo.push_back(next + static_cast<int8_t>(At(next - 1)));
            if (op == 0x02) todo.push_back(At(p + 1) * 256 + At(p + 2));
            if ((op & 0x1F) == 0x01) todo.push_back((next & 0xF800) | ((op >> 5) << 8) | At(p + 1));
            if (op == 0x80 || op == 0x02 || (op & 0x1F) == 0x01 || op == 0x22 || op == 0x32 || op == 0x73) {
                fallsThrough = false;
            }
            if (fallsThrough) todo.push_back(next);
        }
        return {};
    }

    const QByteArray& image_;
    std::vector<CodeSite> sites_;
};
