// Every parameter write sequence against a recording running PEM: the exact
// writes in their order, whole 8051 instructions at the changed code after
// every single write, and all-or-nothing behaviour when a write fails.

#include "base_image.h"
#include "code_8051.h"
#include "device/comms.h"
#include "image/eprom_code_change.h"
#include "image/eprom_maf_filter.h"
#include "image_fixture.h"
#include "shared/services.h"
#include "support/bytes.h"

#include <functional>
#include <initializer_list>

namespace {

// One PEM write as the test expects it. The bytes of one entry must arrive together: {0x3084,
// {0x0D, 0xBE}} matches a single two-byte write and not two writes of one byte.
struct Expected {
    int32_t address;
    std::vector<int> bytes;
};

// One case, run by each TEST_P below. A null prepare leaves the base image as loaded. The name
// becomes part of the gtest name, so it must be unique and hold only letters, digits or
// underscores. Without sites the instruction check passes at once, which suits changes that touch
// only data.
struct Sequence {
    const char* name;
    const char* base;
    std::function<void(EPROM&)> prepare;  // run with live update off
    std::function<bool(EPROM&)> op;
    std::vector<Expected> writes;
    std::vector<CodeSite> sites;  // program code the sequence changes
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

// Gives every pair its own entry, so each byte is expected as a separate write, in list order.
std::vector<Expected> Singles(std::initializer_list<std::pair<int32_t, int>> writes) {
    std::vector<Expected> out;
    for (const auto& [a, v] : writes) out.push_back({a, {v}});
    return out;
}

// Applies the writes one at a time and checks the code sites after each: the
// processor may stand wherever the code before the write let it stand, and
// the code may lead only where the code before the change or the finished
// change leads.
std::string CheckEveryStep(QByteArray state, const QByteArray& finished, const std::vector<PEMWrite>& writes,
                           const std::vector<CodeSite>& sites, size_t lost = SIZE_MAX) {
    // An empty string means that no fault was found, here and at the end. Callers therefore
    // compare the result with "".
    if (sites.empty()) return {};
    std::set<int32_t> reached, allowed, finishedExits;
    // Walking the untouched code first yields two baselines: the addresses where the processor may
    // stand, and those to which the sites lead. A fault here means that the case's site range is
    // wrong, before any write is judged.
    std::string fault = CodeWalker(state, sites).Check({}, &reached, &allowed);
    if (!fault.empty()) return "before the first write: " + fault;
    fault = CodeWalker(finished, sites).Check({}, nullptr, &finishedExits);
    if (!fault.empty()) return "the finished change: " + fault;
    // Half-way states may use the exits of either end state, but no third one. This catches a jump
    // whose opcode is already new while its target bytes are still old.
    allowed.insert(finishedExits.begin(), finishedExits.end());
    for (size_t i = 0; i < writes.size(); ++i) {
        // A lost write never reached the PEM, so the code stays as it was and the reached
        // addresses stay valid for the next step.
        if (i == lost) continue;
        // Replaces as many bytes as it inserts, so the image keeps its length and later addresses
        // do not shift.
        state.replace(writes[i].address, writes[i].bytes.size(), writes[i].bytes);
        std::set<int32_t> now, exits;
        // The walk also starts from every place reached before this write. Otherwise a write that
        // cuts through an instruction the processor is about to fetch would go unnoticed when the
        // new code no longer leads there.
        fault = CodeWalker(state, sites).Check(reached, &now, &exits);
        if (!fault.empty()) return "after write " + std::to_string(i + 1) + ": " + fault;
        for (int32_t x : exits) {
            // The address is printed in decimal: an unexpected exit to 0x03E3 reads as 995.
            if (!allowed.count(x)) return "after write " + std::to_string(i + 1) + ": leads to " + std::to_string(x);
        }
        // Replaced and not added to, because only places possible immediately before the next
        // write matter.
        reached = now;
    }
    return {};
}

// Addresses of the inverse deceleration enrichment bytes in "QVL_D".
constexpr int32_t IDE_DURATION = 0x241A;
// Like the duration, this is the address of an operand. The site in the IDEDuration case starts
// one byte earlier, so that the walker sees the instruction from its opcode.
constexpr int32_t IDE_COUNTER = 0x2444;
constexpr int32_t IDE_AMOUNTS = 0x2486;

// Both bounds belong to the site, so this one covers six bytes and the next one exactly one.
const CodeSite INJ_SITE{0x03DD, 0x03E2};
// A single opcode byte changes here, 0x2A (ADD A,R2) to 0xEA (MOV A,R2) and back. Both are
// one-byte instructions, so one write can never leave half of one.
const CodeSite INJ_ADD_SITE{0x0320, 0x0320};
// With the coding plug in use the bytes are 30 4E F9, a JNB to 0x1089 - 7 = 0x1082. Forced off
// they become 00 80 F9, a NOP and an SJMP to the same 0x1082. Changing the middle byte first gives
// 30 80 F9, still one whole JNB, and only then may the opcode turn into the NOP. Forced on, offset
// 0 makes both branches continue at 0x1089.
const CodeSite O2_SITE{0x1086, 0x1088};
// The writes change the offsets at 0x118A and 0x118E. Offset 0x2B counted from 0x118B and 0x27
// from 0x118F both give 0x11B6; 0x26 and 0x22 both give 0x11B1, the start of the detour site.
const CodeSite DETOUR_JUMPS{0x1188, 0x118E};
// Holds 02 17 80 00 00 while the detour is in, an LJMP to 0x1780 and two NOPs. Going in, the
// detour is finished before the jumps are turned to it; going out, the jumps are turned away
// before its bytes change.
const CodeSite DETOUR_SITE{0x11B1, 0x11B5};

// One two-byte write at 0x32EC, then fifteen single bytes going down from 0x32EB to 0x32DD.
std::vector<Expected> SurgeMAFWrites() {
    std::vector<Expected> w{{0x32DB + 17, {0xFE, 0x63}}};
    const int steps[] = {128, 64, 64, 16, 9, 7, 11, 8, 7, 8, 13, 9, 11, 16, 20};
    // The steps are listed in write order, so steps[0] belongs to the highest address.
    for (int k = 0; k < 15; ++k) w.push_back({0x32DB + 16 - k, {steps[k]}});
    return w;
}

// The MAF filter patch: its block with the default thresholds (48 and 80 at
// +3 and +0x0C), then the jump, opcode last.
std::vector<Expected> MafFilterJump() {
    // Read upwards from 0x088B the bytes are 02 3A 80 00: LJMP 0x3A80 and a NOP. Until the last
    // write, 0x088B keeps its old opcode and the hook does not lead to the block.
    return {{0x088E, {0x00}}, {0x088D, {0x80}}, {0x088C, {0x3A}}, {0x088B, {0x02}}};
}
std::vector<Expected> MafFilterWrites() {
    // The 96 bytes go out as one write, which is possible because the hook does not jump there
    // yet. Near its end stands 02 08 A9, the LJMP back to 0x08A9.
    std::vector<Expected> w{{0x3A80,
                             {0xE5, 0x31, 0xB4, 0x30, 0x00, 0x50, 0x04, 0x7C, 0x01, 0x80, 0x0B, 0xB4, 0x50, 0x00, 0x50,
                              0x04, 0x7C, 0x01, 0x80, 0x02, 0x7C, 0x01, 0xBC, 0x00, 0x0C, 0xC2, 0xAF, 0x85, 0x46, 0x48,
                              0x85, 0x47, 0x49, 0xD2, 0xAF, 0x80, 0x35, 0xC3, 0xC2, 0xAF, 0xE5, 0x47, 0x95, 0x49, 0xF5,
                              0xF0, 0xE5, 0x46, 0xD2, 0xAF, 0x95, 0x48, 0x20, 0xE7, 0x10, 0xC5, 0xF0, 0x60, 0x1F, 0xC5,
                              0xF0, 0x12, 0x22, 0x9F, 0xC5, 0xF0, 0x70, 0x08, 0x04, 0x80, 0x05, 0x12, 0x22, 0x9F, 0xC5,
                              0xF0, 0x25, 0x49, 0xC2, 0xAF, 0xF5, 0x49, 0xE5, 0xF0, 0x35, 0x48, 0xF5, 0x48, 0xD2, 0xAF,
                              0x02, 0x08, 0xA9, 0x00, 0x00, 0x00}}};
    for (const Expected& j : MafFilterJump()) w.push_back(j);
    return w;
}
// Reaches well beyond the four patched bytes, so that the return address 0x08A9 is inside the
// walked range too.
const CodeSite MAF_FILTER_HOOK{0x088B, 0x08AA};

// The order within each case is the point of the test. FixedInjectionOn starts from 30 6C 03 20 6E
// 2A at 0x03DD. Writing 04 and then the opcode 80 makes an SJMP to 0x03DF + 4 = 0x03E3, past the
// site. Behind that jump the four bytes become 7C 12 7D 34, which load R4 and R5 with 0x12 and
// 0x34. Setting the offset to 0 last lets the processor run into them, once they are complete.
const Sequence kSequences[] = {
    {"FixedInjectionOn", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_EnableFixedInjPW(true, 0x1234, 5); },
     Singles({{0x03DE, 0x04}, {0x03DD, 0x80}, {0x03DF, 0x7C}, {0x03E1, 0x7D}, {0x0320, 0xEA}, {0x03E0, 0x12},
              {0x03E2, 0x34}, {0x304E, 5}, {0x304F, 5}, {0x03DE, 0x00}}),
     {INJ_SITE, INJ_ADD_SITE}},
    {"FixedInjectionOff", "QVL_D", [](EPROM& e) { e.LH23_EnableFixedInjPW(true, 0x74B5, 7); },
     [](EPROM& e) { return e.LH23_EnableFixedInjPW(false, 0, 2); },
     Singles({{0x03DE, 0x04}, {0x03DF, 0x03}, {0x03E0, 0x20}, {0x03E1, 0x6E}, {0x03E2, 0x2A}, {0x03DD, 0x30},
              {0x03DE, 0x6C}, {0x0320, 0x2A}, {0x304E, 0x02}, {0x304F, 0x02}}),
     {INJ_SITE, INJ_ADD_SITE}},
    {"FixedInjectionPulseWidth", "QVL_D", [](EPROM& e) { e.LH23_EnableFixedInjPW(true, 0x1234, 5); },
     [](EPROM& e) { return e.LH23_SetFixedInjPW(0x0175); }, Singles({{0x03E0, 0x01}, {0x03E2, 0x75}}), {INJ_SITE}},
    {"FixedInjectionInterval", "QVL_D", [](EPROM& e) { e.LH23_EnableFixedInjPW(true, 0x1234, 5); },
     [](EPROM& e) { return e.LH23_SetFixedInjInterval(9); }, Singles({{0x304E, 9}, {0x304F, 9}}), {}},
    {"FixedIdleValveOn", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_EnableFixedISVPW(true); },
     Singles({{0x0454, 0x74}, {0x0455, 0x80}, {0x0457, 0x74}, {0x0458, 0x07}}), {{0x0454, 0x0458}}},
    {"FixedIdleValveOnPressureSensor", "QVL_D-MAP", nullptr, [](EPROM& e) { return e.LH23_EnableFixedISVPW(true); },
     Singles({{0x0450, 0x74}, {0x0451, 0x80}, {0x0453, 0x74}, {0x0454, 0x07}}), {{0x0450, 0x0454}}},
    {"FixedIdleValveOffThrottleSensor", "QVL_D-TPS-GT", [](EPROM& e) { e.LH23_EnableFixedISVPW(true); },
     [](EPROM& e) { return e.LH23_EnableFixedISVPW(false); },
     Singles({{0x0450, 0xE5}, {0x0451, 0x35}, {0x0453, 0xE5}, {0x0454, 0x34}}), {{0x0450, 0x0454}}},
    {"FixedIdleValveOff", "QVL_D", [](EPROM& e) { e.LH23_EnableFixedISVPW(true); },
     [](EPROM& e) { return e.LH23_EnableFixedISVPW(false); },
     Singles({{0x0454, 0xE5}, {0x0455, 0x35}, {0x0457, 0xE5}, {0x0458, 0x34}}), {{0x0454, 0x0458}}},
    {"FixedIdleValveWidthWhileOn", "QVL_D", [](EPROM& e) { e.LH23_EnableFixedISVPW(true); },
     [](EPROM& e) { return e.LH23_SetFixedISVPW(1000); },
     Singles({{0x0458, 0x03}, {0x0455, 0xE8}, {0x3FE9, 0x03}, {0x3FEA, 0xE8}}), {{0x0454, 0x0458}}},
    {"FixedIdleValveWidthWhileOff", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_SetFixedISVPW(1000); },
     Singles({{0x3FE9, 0x03}, {0x3FEA, 0xE8}}), {}},
    {"FixedIdleValveWidthErasedFor1920", "QVL_D", [](EPROM& e) { e.LH23_SetFixedISVPW(1000); },
     [](EPROM& e) { return e.LH23_SetFixedISVPW(1920); }, Singles({{0x3FE9, 0xFF}, {0x3FEA, 0xFF}}), {}},
    {"O2ModeForcedOff", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_SetO2Mode(0); },
     Singles({{0x1088, 0xF9}, {0x1087, 0x80}, {0x1086, 0x00}}), {O2_SITE}},
    {"O2ModeForcedOn", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_SetO2Mode(1); },
     Singles({{0x1088, 0x00}, {0x1086, 0x30}, {0x1087, 0x4E}}), {O2_SITE}},
    {"O2ModeOffToOn", "QVL_D", [](EPROM& e) { e.LH23_SetO2Mode(0); }, [](EPROM& e) { return e.LH23_SetO2Mode(1); },
     Singles({{0x1088, 0x00}, {0x1086, 0x30}, {0x1087, 0x4E}}), {O2_SITE}},
    {"O2ModeOnToOff", "QVL_D", [](EPROM& e) { e.LH23_SetO2Mode(1); }, [](EPROM& e) { return e.LH23_SetO2Mode(0); },
     Singles({{0x1088, 0xF9}, {0x1087, 0x80}, {0x1086, 0x00}}), {O2_SITE}},
    {"O2ModeOffToCodingPlug", "QVL_D", [](EPROM& e) { e.LH23_SetO2Mode(0); },
     [](EPROM& e) { return e.LH23_SetO2Mode(2); }, Singles({{0x1088, 0xF9}, {0x1086, 0x30}, {0x1087, 0x4E}}),
     {O2_SITE}},
    {"O2ModeOnToCodingPlug", "QVL_D", [](EPROM& e) { e.LH23_SetO2Mode(1); },
     [](EPROM& e) { return e.LH23_SetO2Mode(2); }, Singles({{0x1088, 0xF9}, {0x1086, 0x30}, {0x1087, 0x4E}}),
     {O2_SITE}},
    {"IdleControllerDetourIn", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_DisableIdleController(); },
     Singles({{0x11B5, 0x00}, {0x11B4, 0x00}, {0x11B2, 0x17}, {0x11B3, 0x80}, {0x11B1, 0x02}, {0x118A, 0x26},
              {0x118E, 0x22}}),
     {DETOUR_JUMPS, DETOUR_SITE}},
    {"IdleControllerDetourOut", "QVL_D", [](EPROM& e) { e.LH23_DisableIdleController(); },
     [](EPROM& e) { return e.LH23_EnableIdleController(); },
     Singles({{0x118A, 0x2B}, {0x118E, 0x27}, {0x11B1, 0x90}, {0x11B2, 0xF7}, {0x11B3, 0x19}, {0x11B4, 0xEB},
              {0x11B5, 0xF0}}),
     {DETOUR_JUMPS, DETOUR_SITE}},
    {"IDEDuration", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_IDE_SetDuration(4); },
     Singles({{IDE_COUNTER, 6}, {IDE_DURATION, 0x40}}),
     {{IDE_COUNTER - 1, IDE_COUNTER}, {IDE_DURATION - 1, IDE_DURATION}}},
    {"IDEAmount", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_IDE_SetAmount(2, 50); },
     Singles({{IDE_AMOUNTS + 2, 50}}), {}},
    {"FuelCutOffOff", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_EnableFuelCutOffUnderDecel(false); },
     Singles({{0x3064, 0x00}}), {}},
    {"FuelCutOffOn", "QVL_D", [](EPROM& e) { e.LH23_EnableFuelCutOffUnderDecel(false); },
     [](EPROM& e) { return e.LH23_EnableFuelCutOffUnderDecel(true); }, Singles({{0x3064, 0x03}}), {}},
    {"O2ThresholdLow", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_SetO2ActivationThresholdLow(3, 20); },
     Singles({{0x371C, 0xF0}}), {}},
    {"O2ThresholdHigh", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_SetO2ActivationThresholdHigh(0, 0); },
     Singles({{0x370F, 0x00}}), {}},
    {"ISVTPSZeroCalibration", "QVL_D-TPS-GT", nullptr,
     [](EPROM& e) { return e.LH23_SetISVTPSCompensationZeroCalibration(0x0456); }, {{0x3FC1, {0x04, 0x56}}}, {}},
    {"ISVTPSRate", "QVL_D-TPS-GT", nullptr, [](EPROM& e) { return e.LH23_SetISVTPSCompensationRate(7); },
     Singles({{0x3FC0, 7}}), {}},
    {"LoadSignalScalingLH", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_SetLoadSignalScaling(11); },
     {{0x307D, {11}}, {0x3084, {0x0D, 0xBE}}}, {}},
    {"SurgeMAF", "QVL_D", nullptr, [](EPROM& e) { return e.LH23_MakeSurgeMAF(); }, SurgeMAFWrites(), {}},
    {"MafFilterPatch", "QVL_D", nullptr, [](EPROM& e) { return MafFilter_Apply(e, MafFilter_LoadCode()); },
     MafFilterWrites(), {MAF_FILTER_HOOK}},
    // After a version upgrade put the standard code back at the hook.
    {"MafFilterBackInUse", "QVL_D",
     [](EPROM& e) {
         // Leaves the filter block at 0x3A80 while the next line takes only the hook back. The
         // operation must then find its block in place and write just the four jump bytes.
         MafFilter_Apply(e, MafFilter_LoadCode());
         e.WriteBlock(0x088B, QByteArray::fromHex("C3E54795"));
     },
     [](EPROM& e) { return MafFilter_Apply(e, MafFilter_LoadCode()); }, MafFilterJump(), {MAF_FILTER_HOOK}},
    {"FullThrottleMapIgnored", "EZK_D-S4", nullptr, [](EPROM& e) { return e.EZK_SetWOTIgnored(true); },
     Singles({{0x0BF2, 0x3F}}), {}},
    {"FullThrottleMapUsed", "EZK_D-GT", [](EPROM& e) { e.EZK_SetWOTIgnored(true); },
     [](EPROM& e) { return e.EZK_SetWOTIgnored(false); }, Singles({{0x0BF2, 0x6E}}), {}},
};

class WriteSequences : public ImageTest, public ::testing::WithParamInterface<Sequence> {
protected:
    // Every call loads and prepares a fresh object, so two calls give equal but independent
    // starting points.
    EPROM Prepared() const {
        const Sequence& s = GetParam();
        EPROM e = LoadBaseEPROM(s.base);
        if (s.prepare) s.prepare(e);
        return e;
    }
    // The expected target is the ECU type of the image, so a write sent to the wrong control unit
    // fails the comparison even if address and bytes match.
    std::vector<PEMWrite> ExpectedWrites(const EPROM& e) const {
        std::vector<PEMWrite> out;
        for (const Expected& w : GetParam().writes) out.push_back({e.GetECUType(), w.address, Bytes(w.bytes)});
        return out;
    }
};

TEST_P(WriteSequences, WritesExactlyInOrderKeepingWholeInstructions) {
    const Sequence& s = GetParam();
    EPROM e = Prepared();
    const QByteArray before = e.GetImage();
    // Switched on only after the preparation, so that the recorder holds nothing but the writes of
    // the operation.
    EPROM_static_SetLiveUpdate(true);

    ASSERT_TRUE(s.op(e));
    EXPECT_EQ(pem.Writes(), ExpectedWrites(e));
    // Replaying the recorded writes on the old image must give the new one, which proves that PEM
    // and image ended up equal.
    EXPECT_EQ(ReplayPEM(before, pem.Writes()), e.GetImage());
    EXPECT_EQ(CheckEveryStep(before, e.GetImage(), pem.Writes(), s.sites), "");
}

TEST_P(WriteSequences, AFailedWriteStopsAndPutsEveryByteBack) {
    const Sequence& s = GetParam();
    const size_t n = s.writes.size();
    // k counts from 1, as FailWrites does; the index of the failing write is therefore k - 1.
    for (size_t k = 1; k <= n; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " fails");
        EPROM e = Prepared();
        const QByteArray before = e.GetImage();
        // A second object carries the change through. The step check needs the finished image, and
        // e will be rolled back.
        EPROM done = Prepared();
        s.op(done);
        EPROM_static_SetLiveUpdate(true);
        // Drops what earlier passes recorded, so that the counts and indexes below start at this
        // pass's first write.
        pem.Clear();
        pem.FailWrites(static_cast<int>(k), 1);

        EXPECT_FALSE(s.op(e));
        if (n == 1) {
            // A single write stays in the image, as every plain edit does.
            EXPECT_EQ(pem.Writes().size(), 1u);
            EXPECT_EQ(e.GetImage(), ReplayPEM(before, pem.Writes()));
            continue;
        }
        EXPECT_EQ(e.GetImage(), before);
        // Nothing after the failed write; then the bytes go back newest first.
        ASSERT_EQ(pem.Writes().size(), 2 * k);
        for (size_t i = 0; i < k; ++i) EXPECT_EQ(pem.Writes()[i].address, s.writes[i].address);
        // Example with the writes 0x03E0, 0x03E2 and k = 2: the record is 0x03E0, 0x03E2 (failed),
        // 0x03E2, 0x03E0. The failed address is put back as well, because a reported failure does
        // not tell whether the byte arrived.
        for (size_t i = 0; i < k; ++i) EXPECT_EQ(pem.Writes()[k + i].address, s.writes[k - 1 - i].address);
        // Whether or not the failed write reached the PEM, it ends as it was,
        // through whole instructions all the way.
        EXPECT_EQ(ReplayPEM(before, pem.Writes()), before);
        // Here the replay leaves out the failed write; the line above counts it as having arrived.
        EXPECT_EQ(ReplayPEM(before, pem.Writes(), k - 1), before);
        EXPECT_EQ(CheckEveryStep(before, done.GetImage(), pem.Writes(), s.sites), "");
        EXPECT_EQ(CheckEveryStep(before, done.GetImage(), pem.Writes(), s.sites, k - 1), "");
    }
}

TEST_P(WriteSequences, APEMThatStopsAnsweringGetsNoMoreWrites) {
    const Sequence& s = GetParam();
    if (s.writes.size() < 2) return;  // one write has nothing to put back
    EPROM e = Prepared();
    const QByteArray before = e.GetImage();
    EPROM done = Prepared();
    s.op(done);
    EPROM_static_SetLiveUpdate(true);
    // The second write and the next 999 fail, more than the sequence can attempt, so the PEM stays
    // silent to the end.
    pem.FailWrites(2, 1000);

    EXPECT_FALSE(s.op(e));
    EXPECT_EQ(e.GetImage(), before);
    // The first write went through, the second failed, putting it back
    // failed at every attempt: the PEM keeps the complete state after the
    // first write.
    ASSERT_EQ(pem.Writes().size(), 2u + CODECHANGE_ATTEMPTS);
    // All attempts go to the address of the failed write. Rolling back stops there and does not
    // move on to the first write, since skipping one could leave the PEM in a state that no step
    // ever had.
    for (size_t i = 2; i < pem.Writes().size(); ++i) EXPECT_EQ(pem.Writes()[i].address, s.writes[1].address);
    // Only the first write took effect, so it alone is replayed against the rules for half-way
    // states.
    EXPECT_EQ(CheckEveryStep(before, done.GetImage(), {pem.Writes()[0]}, s.sites), "");
}

TEST_P(WriteSequences, WithLiveUpdateOffOnlyTheImageChanges) {
    const Sequence& s = GetParam();
    EPROM e = Prepared();
    EXPECT_TRUE(s.op(e));
    EXPECT_TRUE(pem.Writes().empty());
    // Prepared before live update is switched on, like e, so the two runs differ only in whether
    // the PEM is written.
    EPROM f = Prepared();
    EPROM_static_SetLiveUpdate(true);
    s.op(f);
    EXPECT_EQ(e.GetImage(), f.GetImage());
}

INSTANTIATE_TEST_SUITE_P(Parameters, WriteSequences, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; });

// The 53 load bytes of the EZK scaling: rows at 0x12C0, 0x16C0, 0x1AC0, then
// five single bytes, each as one write, with eleven progress steps among them.
TEST_F(ImageTest, EZKLoadScalingWritesItsProfileInOrder) {
    EPROM e = LoadBaseEPROM("EZK_D-S4");
    EPROM_static_SetLiveUpdate(true);
    std::vector<size_t> writesAtStep;
    // Notes at each progress update how many writes have been made so far, which ties the progress
    // bar to the write sequence.
    services.progress.OnUpdate([&] { writesAtStep.push_back(pem.Writes().size()); });
    Misc_ProgressStart(QStringLiteral("Applying change"), 11);
    ASSERT_TRUE(e.EZK_SetLoadSignalScaling(11));
    std::vector<int32_t> order;
    for (int32_t row : {0x12C0, 0x16C0, 0x1AC0}) {
        for (int32_t i = 0; i < 16; ++i) order.push_back(row + i);
    }
    for (int32_t a : {0x0A2A, 0x0A59, 0x0AF9, 0x0B14, 0x0B83}) order.push_back(a);
    // Must stop the test on a mismatch, because the loop indexes both lists: 3 * 16 + 5 = 53
    // entries.
    ASSERT_EQ(pem.Writes().size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(pem.Writes()[k].target, PEM_TARGET_IGNITION);
        EXPECT_EQ(pem.Writes()[k].address, order[k]);
        EXPECT_EQ(pem.Writes()[k].bytes.size(), 1);
    }
    // The first step comes after 2 writes and the others 5 apart, 2 + 10 * 5 = 52, so one write
    // still follows the last step.
    EXPECT_EQ(writesAtStep, (std::vector<size_t>{2, 7, 12, 17, 22, 27, 32, 37, 42, 47, 52}));
}

TEST_F(ImageTest, EZKLoadScalingThatFailsLeavesTheImageAsItWas) {
    EPROM e = LoadBaseEPROM("EZK_D-S4");
    const QByteArray before = e.GetImage();
    EPROM_static_SetLiveUpdate(true);
    pem.FailWrites(30, 1);
    EXPECT_FALSE(e.EZK_SetLoadSignalScaling(11));
    EXPECT_EQ(e.GetImage(), before);
    EXPECT_EQ(ReplayPEM(before, pem.Writes()), before);
    // 30 writes including the failed one, then 30 that put the bytes back.
    EXPECT_EQ(pem.Writes().size(), 60u);
}

}  // namespace
