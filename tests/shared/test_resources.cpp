/*
 * Checks the built-in binary resources from the packed container up to the finished base images. A
 * name goes through Misc_LoadCustomResource to the stored bytes, Misc_DecodeResource unpacks them,
 * and Misc_LoadBaseImage does both and adds the cylinder trim code to EZK images. The tests follow
 * that path: first the token stream with good and broken input, then each resource's size and
 * content, then the loader's patching, and last the fixed addresses and bytes the images must
 * hold. Decoding can change its argument in place, so the tests hand it a local copy.
 */
#include "shared/fp_container.h"
#include "shared/misc_resources.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Both ends of the range are included, and an empty range counts as true.
bool AllAre(const QByteArray& a, int from, int to, int v) {
    for (int i = from; i <= to; ++i)
        if (ByteAt(a, i) != v) return false;
    return true;
}

// A missing resource becomes an empty array, so it shows up as a failed size or content check in
// the test that asked for it.
QByteArray Stored(const char* name) { return Misc_LoadCustomResource(name).value_or(QByteArray()); }

// ------------------------------------------------------------------ container

TEST(FpContainer, DecodesLiteralFillAndOverlappingBackReference) {
    // The back-reference of 4 bytes at distance 3 copies c, x, x and then the c it has just written.
    const QByteArray plain = Bytes({0x46, 0x50, 0x00, 0x00, 0x03, 'a', 'b', 'c', 0x40, 0x02, 'x', 0x80, 0x04, 0x00, 0x03, 0xC0});
    // After the three header bytes, the top two bits of a token choose its kind and the other 14
    // bits hold a count. 00 03 copies three literals, 40 02 writes x twice, 80 04 00 03 copies
    // four bytes from three back, and C0 ends the stream.
    QByteArray mode0 = plain;
    EXPECT_EQ(Misc_DecodeResource(mode0), QByteArray("abcxxcxxc"));

    QByteArray mode1 = plain;
    // The mode byte lies in the header, which scrambling leaves alone. Scrambling is its own
    // inverse, so the descrambling call also serves to make a mode-1 container.
    mode1[2] = 1;
    Misc_DescrambleResource(mode1);
    EXPECT_NE(mode1.mid(3), plain.mid(3));
    EXPECT_EQ(Misc_DecodeResource(mode1), QByteArray("abcxxcxxc"));
    EXPECT_EQ(mode1.mid(3), plain.mid(3)) << "a mode-1 container is descrambled in place";
}

TEST(FpContainer, ScramblingTwiceRestoresAndLeavesTheHeader) {
    QByteArray data;
    // Byte 2 comes out as 2 x 37 + 11 = 85, and the data does not begin with FP.
    // Misc_DescrambleResource must change it all the same: the header is judged by
    // Misc_DecodeResource, not here.
    for (int i = 0; i < 100; ++i) data.append(static_cast<char>(i * 37 + 11));
    const QByteArray original = data;
    Misc_DescrambleResource(data);
    EXPECT_EQ(data.left(3), original.left(3));
    for (int i = 3; i < 100; ++i) EXPECT_NE(data[i], original[i]) << "the key has no zero byte, so every byte changes: " << i;
    Misc_DescrambleResource(data);
    EXPECT_EQ(data, original);

    // Shorter than the three-byte header, so there is nothing to change.
    QByteArray tiny("FP");
    Misc_DescrambleResource(tiny);
    EXPECT_EQ(tiny, QByteArray("FP"));
}

// Passing unknown data through lets callers decode every resource the same way, whether it is
// packed or stored plain. The second check makes sure the argument was not descrambled on the way.
TEST(FpContainer, DataThatIsNoContainerComesBackUnchanged) {
    const QByteArray cases[] = {
        Bytes({0x46, 0x50, 0x02, 0x00, 0x01, 'a', 0xC0}),  // mode 2: not descrambled either
        Bytes({0x46, 0x51, 0x00, 0x00, 0x01, 'a', 0xC0}),
        Bytes({0x66, 0x70, 0x00, 0x00, 0x01, 'a', 0xC0}),  // "fp"
        QByteArray("FP"),
        QByteArray(),
    };
    for (const QByteArray& c : cases) {
        QByteArray data = c;
        EXPECT_EQ(Misc_DecodeResource(data), c);
        EXPECT_EQ(data, c);
    }
}

// A valid header with a bad stream gives an empty result, in contrast to data without a valid
// header, which comes back whole. No partial output may escape.
TEST(FpContainer, MalformedStreamsGiveNothingAndReadNothingOutOfBounds) {
    struct Case {
        const char* what;
        QByteArray data;
    };
    // A literal run of 16,383 bytes; two of them read container bytes past index 32,767.
    QByteArray twoLongLiterals = Bytes({0x46, 0x50, 0x00});
    // Builds 3 + 2 x 16,385 + 1 = 32,774 container bytes. The output would be 32,766 bytes, still
    // within its limit, so it is the limit on reading that must refuse this stream.
    for (int k = 0; k < 2; ++k) {
        twoLongLiterals += Bytes({0x3F, 0xFF});
        twoLongLiterals += QByteArray(0x3FFF, 'z');
    }
    twoLongLiterals += Bytes({0xC0});
    // Each entry breaks one rule. In the output case two fills of 16,383 and one of 2 add up to
    // 32,768, a single byte too many; in the case before the start, a distance of 2 meets an
    // output of one byte.
    const Case cases[] = {
        {"empty stream", Bytes({0x46, 0x50, 0x00})},
        {"empty scrambled stream", Bytes({0x46, 0x50, 0x01})},
        {"no end token", Bytes({0x46, 0x50, 0x00, 0x00, 0x01, 'a'})},
        {"token without its count", Bytes({0x46, 0x50, 0x00, 0x00})},
        {"literal run past the data", Bytes({0x46, 0x50, 0x00, 0x00, 0x05, 'a', 'b'})},
        {"fill run without its value", Bytes({0x46, 0x50, 0x00, 0x40, 0x03})},
        {"cut back-reference", Bytes({0x46, 0x50, 0x00, 0x00, 0x01, 'a', 0x80, 0x01, 0x00})},
        {"back-reference before the start", Bytes({0x46, 0x50, 0x00, 0x00, 0x01, 'a', 0x80, 0x02, 0x00, 0x02, 0xC0})},
        {"back-reference into empty output", Bytes({0x46, 0x50, 0x00, 0x80, 0x01, 0x00, 0x01, 0xC0})},
        {"back-reference of distance 0", Bytes({0x46, 0x50, 0x00, 0x00, 0x01, 'a', 0x80, 0x01, 0x00, 0x00, 0xC0})},
        {"output past 32,767 bytes", Bytes({0x46, 0x50, 0x00, 0x7F, 0xFF, 0x00, 0x7F, 0xFF, 0x00, 0x40, 0x02, 0x00, 0xC0})},
        {"container read past index 32,767", twoLongLiterals},
    };
    for (const Case& c : cases) {
        QByteArray data = c.data;
        EXPECT_TRUE(Misc_DecodeResource(data).isEmpty()) << c.what;
    }
}

TEST(FpContainer, OutputGrowsPastOneImageAndStopsAtTheLimit) {
    // 16,384 and 16,385 bytes from fill runs; 32,767 is the largest output.
    for (int size : {16384, 16385, 32767}) {
        QByteArray data = Bytes({0x46, 0x50, 0x00});
        for (int left = size; left > 0;) {
            // A count has 14 bits, so a longer fill is split. 16,385 becomes 16,383 and 2, written
            // as 7F FF 5A and 40 02 5A.
            const int n = std::min(left, 0x3FFF);
            data += Bytes({0x40 | (n >> 8), n & 0xFF, 0x5A});
            left -= n;
        }
        data += Bytes({0xC0});
        const QByteArray out = Misc_DecodeResource(data);
        ASSERT_EQ(out.size(), size);
        EXPECT_EQ(out.count('\x5A'), size);
    }
}

TEST(FpContainer, PackerOutputDecodesBackInBothModes) {
    std::vector<uint8_t> plain;
    // A fixed seed gives the same pseudo-random bytes on every run. They offer the packer little
    // to shorten, so the long fill is what makes the packed form smaller.
    uint32_t s = 12345;
    for (int i = 0; i < 9000; ++i) {
        s = s * 1103515245u + 12345u;
        plain.push_back(static_cast<uint8_t>(s >> 16));
    }
    plain.insert(plain.end(), 5000, 0xFF);                              // a long fill
    plain.insert(plain.end(), plain.begin() + 100, plain.begin() + 600);  // a repeat
    plain.push_back(7);
    for (uint8_t mode : {FP_MODE_PLAIN, FP_MODE_SCRAMBLED}) {
        std::vector<uint8_t> packed = FP_Pack(plain, mode);
        ASSERT_GE(packed.size(), 4u);
        EXPECT_EQ(packed[2], mode);
        EXPECT_LT(packed.size(), plain.size());
        QByteArray data(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(packed.size()));
        const QByteArray out = Misc_DecodeResource(data);
        EXPECT_EQ(out, QByteArray(reinterpret_cast<const char*>(plain.data()), static_cast<qsizetype>(plain.size())));
    }
    // One byte more than the format can address is refused with an empty vector, which cannot be
    // mistaken for packed empty input: that still has a header and an end token.
    EXPECT_TRUE(FP_Pack(std::vector<uint8_t>(FP_MAX_INDEX + 1, 0), FP_MODE_PLAIN).empty());
    std::vector<uint8_t> out;
    // Four bytes are the header and the end token. The status tells a valid empty stream from a
    // failed one, which an empty output alone could not. The packed temporary lives until the call
    // has returned.
    EXPECT_EQ(FP_DecodeTokens(FP_Pack({}, FP_MODE_PLAIN).data(), 4, out), FpStatus::Ok);
    EXPECT_TRUE(out.empty());
}

// ------------------------------------------------------------------ resources

TEST(BuiltinResources, EveryResourceIsEmbeddedInItsFormAndSize) {
    // For entries that are not containers, decodedSize is simply the stored size, since decoding
    // passes them through.
    struct Case {
        const char* name;
        bool container;
        int decodedSize;
    };
    const Case cases[] = {
        {"QVL_D", true, 16384},          {"QVL_D-ISV", true, 16384},      {"QVL_D-RANGEMAF", true, 16384},
        {"QVL_D-TPS-GT", true, 16384},   {"QVL_D-TPS-ITB", true, 16384},  {"QVL_D-MAP", true, 16384},
        {"EZK_D-S4", true, 16384},       {"EZK_D-GT", true, 16384},       {"EZK_D-GTS", true, 16384},
        {"EZK_D-S4-RANGEMAF", true, 16384}, {"EZK_D-GT-RANGEMAF", true, 16384}, {"EZK_D-GTS-RANGEMAF", true, 16384},
        {"EZK_D-TPS-GT", true, 16384},   {"EZK_D-MAP", true, 16384},      {"NVRAM-FIRMWARE", true, 16384},
        {"FIRMWARE", false, 10836},      {"EZK-CYLTRIM-CODE", false, 84}, {"MAF-FILTER-CODE", false, 96},
        {"KNOCK.WAV", false, 28020},     {"EZF_EURO", false, 2048},       {"EZF_USA", false, 2048},
        {"QVL_LH22_EURO", false, 4096},  {"QVL_LH22_USA", false, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QByteArray> stored = Misc_LoadCustomResource(c.name);
        ASSERT_TRUE(stored.has_value());
        // The length of 3 is given so that the mode byte is compared too: every packed resource is
        // stored in mode 1.
        EXPECT_EQ(stored->startsWith(QByteArray("FP\x01", 3)), c.container);
        EXPECT_LT(stored->size(), 32768);
        QByteArray data = *stored;
        EXPECT_EQ(Misc_DecodeResource(data).size(), c.decodedSize);
    }
    // An unknown name, an empty one and one that looks like a path must all be reported as
    // missing, not resolved to some neighbouring resource.
    EXPECT_FALSE(Misc_LoadCustomResource("NO-SUCH-RESOURCE").has_value());
    EXPECT_FALSE(Misc_LoadCustomResource("").has_value());
    EXPECT_FALSE(Misc_LoadCustomResource("../custom/QVL_D").has_value());
}

TEST(BuiltinResources, BoxFirmwareFileHasAValidHeaderAndCrc) {
    QByteArray data = Stored("FIRMWARE");
    const QByteArray file = Misc_DecodeResource(data);
    ASSERT_EQ(file.size(), 10836);
    auto le32 = [&](int i) { return LowFirstAt(file, i, 4); };
    EXPECT_EQ(file.left(8), QByteArray("QVLK40\xF1\x02", 8));
    // The three lengths have to agree: 33 + 10,800 = 10,833, and three zero bytes bring the file
    // to 10,836.
    EXPECT_EQ(le32(8), 10833);
    EXPECT_EQ(ByteAt(file, 16), 1);
    EXPECT_EQ(file.mid(17, 8), QByteArray("6.004   "));
    EXPECT_EQ(le32(25), 33);
    EXPECT_EQ(le32(29), 10800);
    EXPECT_EQ(file.right(3), QByteArray(3, '\0'));

    // The CRC-16 in its direct form, worked out apart from the program's code.
    ASSERT_EQ(DirectCrc("123456789"), 0xE892);
    // The checksum lies inside the range it covers, so its four bytes at 12 are zeroed before the
    // sum is worked out. The three zero bytes at the end are left out.
    QByteArray covered = file.left(10833);
    covered.replace(12, 4, QByteArray(4, '\0'));
    EXPECT_EQ(DirectCrc(covered), 0x4F2C);
    EXPECT_EQ(LowFirstAt(file, 12, 2), 0x4F2Cu);
}

TEST(BuiltinResources, KnockSoundIsShortMono16BitPcm) {
    const QByteArray wav = Misc_LoadKnockSound();
    ASSERT_EQ(wav.size(), 28020);
    EXPECT_EQ(wav, Stored("KNOCK.WAV"));
    auto le16 = [&](int i) { return LowFirstAt(wav, i, 2); };
    auto le32 = [&](int i) { return LowFirstAt(wav, i, 4); };
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    // The RIFF size leaves out the first eight bytes: 28,020 - 8 = 28,012. The data size further
    // down leaves out the 44-byte header.
    EXPECT_EQ(le32(4), 28012);
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(le16(20), 1);   // PCM
    EXPECT_EQ(le16(22), 1);   // mono
    EXPECT_EQ(le32(24), 22050);
    EXPECT_EQ(le16(34), 16);
    EXPECT_EQ(wav.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(le32(40), 28020 - 44);
    // Largest absolute sample between two times. At 22,050 Hz one millisecond is 22.05 samples, so
    // 20 ms ends at sample 441, byte 44 + 882 = 926.
    auto peakBetween = [&](double fromMs, double toMs) {
        int peak = 0;
        // The sample number is cut to a whole number before it is doubled, which keeps the offset
        // even; an odd one would join halves of two samples.
        for (int i = 44 + 2 * static_cast<int>(fromMs * 22.05); i < 44 + 2 * static_cast<int>(toMs * 22.05); i += 2)
            peak = std::max(peak, std::abs(static_cast<int16_t>(le16(i))));
        return peak;
    };
    EXPECT_GT(peakBetween(0, 20), 10000) << "a loud click";
    EXPECT_LT(peakBetween(150, 600), 200) << "that has died away";
}

TEST(BuiltinResources, MafFilterCodeIsTheStatedPatch) {
    const QByteArray expected = Bytes({
        0xE5, 0x31, 0xB4, 0x55, 0x00, 0x50, 0x04, 0x7C, 0x01, 0x80, 0x0B, 0xB4, 0x66, 0x00, 0x50, 0x04,
        0x7C, 0x01, 0x80, 0x02, 0x7C, 0x01, 0xBC, 0x00, 0x0C, 0xC2, 0xAF, 0x85, 0x46, 0x48, 0x85, 0x47,
        0x49, 0xD2, 0xAF, 0x80, 0x35, 0xC3, 0xC2, 0xAF, 0xE5, 0x47, 0x95, 0x49, 0xF5, 0xF0, 0xE5, 0x46,
        0xD2, 0xAF, 0x95, 0x48, 0x20, 0xE7, 0x10, 0xC5, 0xF0, 0x60, 0x1F, 0xC5, 0xF0, 0x12, 0x22, 0x9F,
        0xC5, 0xF0, 0x70, 0x08, 0x04, 0x80, 0x05, 0x12, 0x22, 0x9F, 0xC5, 0xF0, 0x25, 0x49, 0xC2, 0xAF,
        0xF5, 0x49, 0xE5, 0xF0, 0x35, 0x48, 0xF5, 0x48, 0xD2, 0xAF, 0x02, 0x08, 0xA9, 0x00, 0x00, 0x00,
    });
    EXPECT_EQ(Stored("MAF-FILTER-CODE"), expected);
}

TEST(BuiltinResources, PemFirmwareCoversTheWholeModule) {
    QByteArray data = Stored("NVRAM-FIRMWARE");
    const QByteArray fw = Misc_DecodeResource(data);
    ASSERT_GE(fw.size(), 16256);
    EXPECT_TRUE(fw.contains("1.00"));
}

// ------------------------------------------------------------------ base images

TEST(BaseImageLoader, MissingResourceGivesOneZeroByte) {
    // Failure is a single zero byte rather than an empty array, so callers have to test for the
    // size of an image, not for emptiness.
    EXPECT_EQ(Misc_LoadBaseImage("QVL_X"), QByteArray(1, '\0'));
    EXPECT_EQ(Misc_LoadBaseImage(""), QByteArray(1, '\0'));
}

TEST(BaseImageLoader, LhImagesComeAsStored) {
    QByteArray stored = Stored("QVL_D");
    // Only EZK images are patched on loading; this one must equal its decoded resource byte for
    // byte.
    EXPECT_EQ(Misc_LoadBaseImage("QVL_D"), Misc_DecodeResource(stored));
}

TEST(BaseImageLoader, EzkImagesReceiveTheCylinderTrimCode) {
    const QByteArray code = Stored("EZK-CYLTRIM-CODE");
    ASSERT_EQ(code.size(), 84);
    // One image from each kind of air measurement.
    for (const char* name : {"EZK_D-S4", "EZK_D-GT-RANGEMAF", "EZK_D-TPS-GT", "EZK_D-MAP"}) {
        SCOPED_TRACE(name);
        QByteArray stored = Stored(name);
        const QByteArray raw = Misc_DecodeResource(stored);
        const QByteArray image = Misc_LoadBaseImage(name);
        ASSERT_EQ(image.size(), 16384);
        // The area must be unused in the stored image: 0x0780 to 0x07DC is 93 bytes, nine zeros
        // followed by the 84 bytes of code.
        EXPECT_TRUE(AllAre(raw, 0x0780, 0x07DC, 0xFF));
        EXPECT_TRUE(AllAre(image, 0x0780, 0x0788, 0x00));
        EXPECT_EQ(image.mid(0x0789, 84), code);
        // The three bytes are a jump, address high byte first, to 0x0789, where the code has just
        // been placed.
        EXPECT_EQ(image.mid(0x0C2C, 3), Bytes({0x02, 0x07, 0x89}));
        // The code repeats the instruction it replaced and jumps back behind it.
        EXPECT_EQ(code.mid(78, 3), raw.mid(0x0C2C, 3));
        // Returns to 0x0C2F, which is 0x0C2C plus the three bytes the jump replaced. These are the
        // last three of the 84 bytes.
        EXPECT_EQ(code.mid(81, 3), Bytes({0x02, 0x0C, 0x2F}));
        // Loading raises the revision by one, so an image stored with 8 is seen as 9.
        EXPECT_EQ(ByteAt(image, 0x3FE5), ByteAt(raw, 0x3FE5) + 1);
        // Nothing else changes.
        QByteArray restored = image;
        // Both replacements put back as many bytes as they take out, so later addresses do not
        // shift.
        restored.replace(0x0780, 0x07DD - 0x0780, raw.mid(0x0780, 0x07DD - 0x0780));
        restored.replace(0x0C2C, 3, raw.mid(0x0C2C, 3));
        restored[0x3FE5] = raw[0x3FE5];
        EXPECT_EQ(restored, raw);
    }
}

TEST(BaseImageLoader, CylinderTrimRevisionWrapsAndShortImagesAreRefused) {
    QByteArray image(16384, '\xFF');
    ASSERT_TRUE(Misc_ApplyCylTrimCode(image));
    // The revision is one byte: 0xFF + 1 becomes 0x00 and must not carry into a neighbour.
    EXPECT_EQ(ByteAt(image, 0x3FE5), 0x00);

    // The last index is 0x3FE4, so the revision byte at 0x3FE5 is just out of reach. The patch
    // must be refused before its first write, not left half applied.
    QByteArray shortImage(0x3FE5, '\xFF');
    const QByteArray before = shortImage;
    EXPECT_FALSE(Misc_ApplyCylTrimCode(shortImage));
    EXPECT_EQ(shortImage, before);
}

struct ImageCase {
    const char* name;
    bool ezk;
    const char* air;   // "maf", "rangemaf", "tps" or "map"
    int revision;      // after loading
};

// EZK revisions are one higher than in the stored resource, because the trim code raises them on
// loading. A new revision of an image has to be entered here as well.
const ImageCase IMAGES[] = {
    {"QVL_D", false, "maf", 8},           {"QVL_D-ISV", false, "maf", 8},        {"QVL_D-RANGEMAF", false, "rangemaf", 8},
    {"QVL_D-TPS-GT", false, "tps", 9},    {"QVL_D-TPS-ITB", false, "tps", 9},    {"QVL_D-MAP", false, "map", 10},
    {"EZK_D-S4", true, "maf", 9},         {"EZK_D-GT", true, "maf", 9},          {"EZK_D-GTS", true, "maf", 9},
    {"EZK_D-S4-RANGEMAF", true, "rangemaf", 9}, {"EZK_D-GT-RANGEMAF", true, "rangemaf", 9},
    {"EZK_D-GTS-RANGEMAF", true, "rangemaf", 9}, {"EZK_D-TPS-GT", true, "tps", 10}, {"EZK_D-MAP", true, "map", 11},
};

// Every start address of the pattern; -1 matches any byte.
std::vector<int> FindAll(const QByteArray& image, const std::vector<int>& pattern) {
    std::vector<int> hits;
    // The start moves on by one byte even after a hit, so overlapping matches are counted. A
    // pattern longer than the image gives no hits.
    for (int s = 0; s + static_cast<int>(pattern.size()) <= image.size(); ++s) {
        bool ok = true;
        for (size_t j = 0; j < pattern.size() && ok; ++j) ok = pattern[j] < 0 || ByteAt(image, s + static_cast<int>(j)) == pattern[j];
        if (ok) hits.push_back(s);
    }
    return hits;
}

int LongestFFRun(const QByteArray& image, int from, int to) {
    int best = 0, run = 0;
    for (int a = from; a <= to; ++a) {
        // Any other byte sets the run back to 0. For FF FF 00 FF the result is 2.
        run = ByteAt(image, a) == 0xFF ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

TEST(BaseImages, IdentifyAsTheirKindWithTheCurrentRevision) {
    for (const ImageCase& c : IMAGES) {
        SCOPED_TRACE(c.name);
        const QByteArray image = Misc_LoadBaseImage(c.name);
        ASSERT_EQ(image.size(), 16384);
        const std::string air = c.air;
        EXPECT_TRUE(AllAre(image, 0x31C2, 0x31DE, 0xFF)) << "the first save writes the signature";
        // Compared in lower case, so the mark is found however it is written.
        EXPECT_FALSE(image.mid(0x3F00, 0x80).toLower().contains("qvl-c"));
        if (!c.ezk) {
            // The place of the signature tells the two kinds apart: 0x3FF0 here, 0x3FE0 for EZK.
            // The two checks that follow make sure an LH image cannot pass for the other kind.
            EXPECT_EQ(image.mid(0x3FF0, 5), QByteArray("QVL-D"));
            EXPECT_NE(image.mid(0x3FE0, 5), QByteArray("QVL-D"));
            EXPECT_NE(image.mid(0x3FE0, 5), QByteArray("QVL-A"));
            EXPECT_EQ(ByteAt(image, 0x3FEF), c.revision);
            // The low two bits must be set in each LH image, while the top bits follow the air
            // measurement: 0x63 would fit tps, since 0x63 & 0xE0 is 0x60.
            const int coding = ByteAt(image, 0x3FF6);
            EXPECT_EQ(coding & 0x03, 0x03);
            if (air == "tps") {
                EXPECT_EQ(coding & 0xE0, 0x60);
            }
            if (air == "map") {
                EXPECT_EQ(coding & 0xE0, 0x00);
            }
            if (air == "maf" || air == "rangemaf") {
                EXPECT_GE(coding, 0x80);
                // Both MAF variants have the top bit set, so the coding byte cannot separate them.
                // The word at 0x331E does: it is zero for rangemaf and for nothing else in this
                // branch.
                EXPECT_EQ(WordAt(image, 0x331E) == 0, air == "rangemaf");
            }
        } else {
            EXPECT_EQ(image.mid(0x3FE0, 5), QByteArray("QVL-D"));
            EXPECT_EQ(ByteAt(image, 0x3FE5), c.revision);
            // Numbers the kinds 0 to 3 in the order maf, rangemaf, tps, map; the last one is the
            // fallback, so a new name in the table would be taken for map.
            const int kind = air == "maf" ? 0 : air == "rangemaf" ? 1 : air == "tps" ? 2 : 3;
            EXPECT_EQ(ByteAt(image, 0x3FEB), kind);
        }
    }
}

TEST(BaseImages, LhImagesCarryTheSearchedCodeExactlyOnce) {
    // The -1 marks a byte that may differ between images. A second match would make the place
    // ambiguous, and a missing one would leave nothing to find, hence exactly one hit.
    const std::vector<int> duration = {0xE0, 0xFA, 0x54, 0xF0, 0x70, 0x06, 0xEA, 0x54, 0x0F, 0x44, -1, 0xF0};
    const std::vector<int> counter = {0x60, 0x31, 0xC4, 0x7A, -1, 0xCA};
    const std::vector<int> amounts = {0xCA, 0xC3, 0x9A, 0x83, 0x80, 0x10};
    for (const ImageCase& c : IMAGES) {
        if (c.ezk) continue;
        SCOPED_TRACE(c.name);
        const QByteArray image = Misc_LoadBaseImage(c.name);
        for (const auto* p : {&duration, &counter, &amounts}) {
            const std::vector<int> hits = FindAll(image, *p);
            ASSERT_EQ(hits.size(), 1u);
            // The hit must end by 0x11B6 or lie wholly between 0x1780 and 0x3000. The stretch
            // between those areas is not allowed.
            EXPECT_TRUE(hits[0] + static_cast<int>(p->size()) <= 0x11B6 ||
                        (hits[0] > 0x177F && hits[0] + static_cast<int>(p->size()) <= 0x3000));
        }
        // Ties the two free bytes together: the high half of the one in duration plus 2 is the one
        // in counter, so 0x50 would go with 7. Indexing hit 0 relies on the assertion above having
        // found one in each case.
        EXPECT_EQ(ByteAt(image, FindAll(image, counter)[0] + 4), (ByteAt(image, FindAll(image, duration)[0] + 10) >> 4) + 2);

        // 0x3A80 to 0x3ADF is 96 bytes, exactly the size of MAF-FILTER-CODE.
        EXPECT_TRUE(AllAre(image, 0x3A80, 0x3ADF, 0xFF)) << "room for the MAF filter patch";
        EXPECT_EQ(image.mid(0x11B1, 5), Bytes({0x90, 0xF7, 0x19, 0xEB, 0xF0}));
        EXPECT_EQ(ByteAt(image, 0x118A), 0x2B);
        EXPECT_EQ(ByteAt(image, 0x118E), 0x27);
        EXPECT_EQ(image.mid(0x1086, 3), Bytes({0x30, 0x4E, 0xF9}));
        EXPECT_EQ(image.mid(0x03DD, 6), Bytes({0x30, 0x6C, 0x03, 0x20, 0x6E, 0x2A}));
        // In tps and map images this stretch of code sits four bytes earlier, at 0x0450 and
        // 0x0453.
        const int d = (std::string(c.air) == "tps" || std::string(c.air) == "map") ? -4 : 0;
        EXPECT_EQ(ByteAt(image, 0x0454 + d), 0xE5);
        EXPECT_EQ(ByteAt(image, 0x0457 + d), 0xE5);
        // File form of the patch sites.
        EXPECT_EQ(ByteAt(image, 0x30AE), 0x00);
        EXPECT_EQ(ByteAt(image, 0x0054), 0x90);
        EXPECT_EQ(ByteAt(image, 0x2C26), 0x90);
        for (int a : {0x2567, 0x2751, 0x2778}) EXPECT_EQ(image.mid(a, 2), Bytes({0xC2, 0xB1}));

        const bool enhanced = std::string(c.name) == "QVL_D-ISV";
        // A run of at least eight FF bytes in this range must occur in QVL_D-ISV and in no other
        // LH image. Filling or opening such a gap would make an image look like the other kind.
        EXPECT_EQ(LongestFFRun(image, 0x11B6, 0x1F80) >= 8, enhanced) << "tells the two idle controllers apart";
        if (enhanced) {
            EXPECT_EQ(ByteAt(image, 0x175B), 7);
            EXPECT_LE(ByteAt(image, 0x175A), 12);
        }
    }
}

TEST(BaseImages, EzkImagesHoldTheirFileFormAndLoadProfile) {
    const int stockRow[16] = {103, 103, 109, 116, 123, 129, 136, 143, 149, 149, 143, 129, 116, 109, 116, 129};
    for (const ImageCase& c : IMAGES) {
        if (!c.ezk) continue;
        SCOPED_TRACE(c.name);
        QByteArray stored = Stored(c.name);
        // Reads the stored form, not the loaded one, as loading would already have changed the
        // trim area and the revision.
        const QByteArray raw = Misc_DecodeResource(stored);
        EXPECT_EQ(raw.mid(0x04B7, 4), Bytes({0x91, 0xD5, 0x91, 0xE4}));
        EXPECT_EQ(ByteAt(raw, 0x043F), 0x00);
        EXPECT_EQ(ByteAt(raw, 0x0BF2), 0x6E);
        EXPECT_EQ(ByteAt(raw, 0x064C), 0);
        EXPECT_EQ(ByteAt(raw, 0x0650), 4);
        EXPECT_EQ(ByteAt(raw, 0x0654), 8);
        // The distance from 256 is halved for rangemaf. 103 becomes 256 - 76.5 = 179.5 and is
        // stored as 180, while 109 gives 182.5 and is stored as 182, because nearbyint takes
        // halves to the even number by default.
        const double f = std::string(c.air) == "rangemaf" ? 0.5 : 1.0;
        for (int row : {0x12C0, 0x16C0, 0x1AC0})
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(ByteAt(raw, row + i), static_cast<int>(std::nearbyint(256 - (256 - stockRow[i]) * f))) << row + i;
        // Advance = 60 - 0.375 x code: about 10 to 40 degrees.
        for (int base : {0x1000, 0x1400, 0x1800})
            for (int i = 0; i < 256; ++i) {
                // 53 stands for 60 - 19.875 = 40.125 degrees and 133 for 10.125, so a larger code
                // means less advance.
                EXPECT_GE(ByteAt(raw, base + i), 53) << base + i;
                EXPECT_LE(ByteAt(raw, base + i), 133) << base + i;
            }
    }
}

TEST(BaseImages, LoadScalingIsEqualInPairedImages) {
    auto lh = [](const char* name) { return ByteAt(Misc_LoadBaseImage(name), 0x307D); };
    // Works the load scaling back from the first byte of the profile, with 256 - 103 = 153
    // standing for 22. The rangemaf byte 180 gives 76 / 153 x 22 = 10.93, rounded to 11.
    auto ezk = [](const char* name) {
        return static_cast<int>(std::nearbyint((256.0 - ByteAt(Misc_LoadBaseImage(name), 0x12C0)) / 153.0 * 22.0));
    };
    EXPECT_EQ(lh("QVL_D"), 22);
    EXPECT_EQ(lh("QVL_D-RANGEMAF"), 11);
    // An LH image and the EZK image used with it must scale load alike, so a change to one side
    // has to be made on the other too.
    for (const char* e : {"EZK_D-S4", "EZK_D-GT", "EZK_D-GTS"}) EXPECT_EQ(ezk(e), lh("QVL_D")) << e;
    for (const char* e : {"EZK_D-S4-RANGEMAF", "EZK_D-GT-RANGEMAF", "EZK_D-GTS-RANGEMAF"}) EXPECT_EQ(ezk(e), lh("QVL_D-RANGEMAF")) << e;
    EXPECT_EQ(ezk("EZK_D-TPS-GT"), lh("QVL_D-TPS-GT"));
    EXPECT_EQ(ezk("EZK_D-MAP"), lh("QVL_D-MAP"));
}

}  // namespace
