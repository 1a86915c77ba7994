// The image object, its identification and identity, and byte, word and
// block access with the write-through to the running ECU.

#include "device/comms.h"
#include "image/eprom.h"

#include "image/eprom_static.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_check.h"
#include "image/running_pem_port.h"
#include "shared/ecu_enabled.h"
#include "shared/misc_byteorder.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>

namespace {

constexpr int32_t FULL_IMAGE_SIZE = 16384;

// A running-PEM write carries its length in one byte.
constexpr int32_t MAX_RUNNING_PEM_WRITE = 255;

// Sends the pieces in address order: 600 bytes go as 255, 255 and 90, at offsets 0, 255 and 510.
// False can come after earlier pieces went in, so it does not mean that the PEM is unchanged. No
// bytes means no send, and True.
bool WriteRunningPEMInPieces(int32_t target, int32_t address, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size(); done += MAX_RUNNING_PEM_WRITE) {
        const QByteArray piece = bytes.mid(done, MAX_RUNNING_PEM_WRITE);
        if (!RunningPEMPort_Write(target, address + static_cast<int32_t>(done), piece)) return false;
    }
    return true;
}

}  // namespace

EPROM::EPROM() { ResizeImage(FULL_IMAGE_SIZE); }

// ---------------------------------------------------------------- identity

bool EPROM::IsEmptyImage() const {
    // Without the cast an erased byte would compare as -1 where char is signed, and would never
    // equal 0xFF.
    return std::all_of(image_.cbegin(), image_.cend(), [](char c) { return static_cast<uint8_t>(c) == 0xFF; });
}

QString EPROM::GetName() const {
    switch (imageVariant_) {
    case IMAGEVARIANT_LH_TYPE_A: return QStringLiteral("K40 LH S4/GT/GTS Harrowdale Type A");
    case IMAGEVARIANT_LH_TYPE_C: return QStringLiteral("K40 LH S4/GT/GTS Harrowdale Type C");
    case IMAGEVARIANT_LH23: return QStringLiteral("K40 LH S4/GT/GTS");
    case IMAGEVARIANT_EZK_TYPE_A: return QStringLiteral("K40 EZK S4/GT/GTS Harrowdale Type A");
    case IMAGEVARIANT_EZK: return QStringLiteral("K40 EZK S4/GT/GTS");
    case IMAGEVARIANT_LH22_USA: return QStringLiteral("K40 LH '85 - '86 32-valve USA");
    case IMAGEVARIANT_LH22_EURO: return QStringLiteral("K40 LH S2 16-valve Euro");
    case IMAGEVARIANT_EZF: return QStringLiteral("K40 EZF");
    default: return QString();
    }
}

// The addresses count from the start of the image, not of the PEM window: 0x0FDB lies inside the
// 4096 bytes of LH 2.2, 0x06FF inside the 2048 of EZF. An erased revision byte reads as 255.
int16_t EPROM::GetRevision() const {
    switch (imageVariant_) {
    case IMAGEVARIANT_LH23: return ReadByte(0x3FEF);
    case IMAGEVARIANT_EZK: return ReadByte(0x3FE5);
    case IMAGEVARIANT_LH22_USA:
    case IMAGEVARIANT_LH22_EURO: return ReadByte(0x0FDB);
    case IMAGEVARIANT_EZF: return ReadByte(0x06FF);
    default: return 0;
    }
}

// An unrecognised image counts as stock too, so this result alone does not tell that the image was
// identified.
int16_t EPROM::GetCreator() const {
    return imageVariant_ == IMAGEVARIANT_LH_TYPE_C ? IMAGECREATOR_QVLC : IMAGECREATOR_STOCK;
}

int16_t EPROM::GetECUType() const {
    switch (imageVariant_) {
    case IMAGEVARIANT_LH_TYPE_A:
    case IMAGEVARIANT_LH_TYPE_C:
    case IMAGEVARIANT_LH23: return ECUTYPE_LH23;
    case IMAGEVARIANT_EZK_TYPE_A:
    case IMAGEVARIANT_EZK: return ECUTYPE_EZK;
    case IMAGEVARIANT_LH22_USA:
    case IMAGEVARIANT_LH22_EURO: return ECUTYPE_LH22;
    case IMAGEVARIANT_EZF: return ECUTYPE_EZF;
    default: return ECUTYPE_NONE;
    }
}

int16_t EPROM::GetECUFunction() const {
    switch (GetECUType()) {
    case ECUTYPE_LH23:
    case ECUTYPE_LH22: return ECUFUNCTION_FUEL;
    case ECUTYPE_EZK:
    case ECUTYPE_EZF: return ECUFUNCTION_IGNITION;
    default: return ECUFUNCTION_NONE;
    }
}

// WordAt and WriteWord both ask here, which is what makes a word read back as it was written.
bool EPROM::GetByteOrder() const { return GetCreator() != IMAGECREATOR_QVLC; }

QString EPROM::LH23EZK_GetMAFType() const {
    if (GetECUType() == ECUTYPE_LH23) {
        const uint8_t b = ReadByte(0x3FF6);
        // From 0x80 up, an erased 0xFF included, the image is one of the two MAF kinds. Below that
        // bits 5 and 6 decide: 0x60 to 0x7F is TPS, 0x00 to 0x1F is MAP, and with just one of the
        // bits set, as in 0x20, the type is unknown.
        if (b < 0x80) {
            switch (b & 0x60) {
            case 0x60: return QStringLiteral("TPS");
            case 0x00: return QStringLiteral("MAP");
            default: return QString();
            }
        }
        // The primary load map's cell (15, 0) is 0 only in RangeMAF images.
        return WordAt(int64_t{GetEPROMAddress(103)} + 30) == 0 ? QStringLiteral("RangeMAF")
                                                               : QStringLiteral("Standard MAF");
    }
    if (GetECUType() == ECUTYPE_EZK) {
        // Unlike the LH 2.3 case, no value gives an empty name here: an erased byte reads as
        // Standard MAF.
        switch (ReadByte(0x3FEB)) {
        case 1: return QStringLiteral("RangeMAF");
        case 2: return QStringLiteral("TPS");
        case 3: return QStringLiteral("MAP");
        default: return QStringLiteral("Standard MAF");
        }
    }
    return QString();
}

QString EPROM::GetBaseMapsName() const {
    if (GetECUType() != ECUTYPE_EZK) return QString();
    QString name;
    // Five bytes, 0x3FE6 to 0x3FEA; the next one, 0x3FEB, is the MAF type byte.
    for (int32_t a = 0x3FE6; a < 0x3FE6 + 5; ++a) {
        const uint8_t b = ReadByte(a);
        // Erased bytes become blanks so that the trimming below removes the unused tail: 53 34 FF
        // FF FF gives "S4".
        name += b == 0xFF ? QChar(u' ') : QChar(QLatin1Char(static_cast<char>(b)));
    }
    // Only blanks are trimmed: other characters are part of the name.
    qsizetype first = 0, last = name.size();
    while (first < last && name.at(first) == QLatin1Char(' ')) ++first;
    while (last > first && name.at(last - 1) == QLatin1Char(' ')) --last;
    // With nothing but blanks, first has run up to last and the name is empty.
    return name.mid(first, last - first);
}

// Keeps nothing of the earlier contents: the working image and the saved copy both become n erased
// bytes.
void EPROM::ResizeImage(int32_t n) {
    image_ = QByteArray(n, static_cast<char>(0xFF));
    saved_ = image_;
}

// Positions past the image end come back as 0xFF, so a short image can be tested for its markers
// without a length check.
QByteArray EPROM::ReadString(int32_t addr, int32_t n) const {
    QByteArray text(n, '\0');
    for (int32_t i = 0; i < n; ++i) text[i] = static_cast<char>(ByteAt(int64_t{addr} + i));
    return text;
}

// Derives everything from the bytes in image_, so it has to run again whenever they are replaced
// by another image. The order matters: clear what the earlier image left, choose the variant, then
// set size, PEM offset and tables from it.
void EPROM::IdentifyImage() {
    static const QByteArray typeA("QVL\xFF\xFF", 5);
    static const QByteArray quotedQD("\x22QD\x93\x22", 5);

    // Tables left from an earlier load of this object would point into another
    // variant's layout: start from empty ones.
    addressTable_.fill(0);
    variableTable_.fill(0);
    bitVariableTable_.fill(0);
    ideAddresses_.fill(0);  // code found in the earlier image is not in this one
    workingPatches_.fill(0);
    filePatches_.fill(0);

    // Stays so when no test below holds; the image then gets the full size and offset 0.
    imageVariant_ = IMAGEVARIANT_NONE;
    const QByteArray s1 = ReadString(0x3FF0, 5);
    const QByteArray s2 = ReadString(0x3FE0, 5);
    // The marker looked for in these bytes, 0x3F00 to 0x3F7F, may start at any position and be in
    // either case.
    const QByteArray s3 = ReadString(0x3F00, 128);

    // Every test that holds sets the variant; a later one overrides an earlier one.
    if (s1 == typeA) imageVariant_ = IMAGEVARIANT_LH_TYPE_A;
    if (s1 == "QVL-D") imageVariant_ = IMAGEVARIANT_LH23;
    if (s1 == quotedQD) imageVariant_ = IMAGEVARIANT_LH23;
    // Being tested after 0x3FF0, the marker at 0x3FE0 wins: an image with "QVL-D" at both places
    // is an EZK one.
    if (s2 == "QVL-A") imageVariant_ = IMAGEVARIANT_EZK_TYPE_A;
    if (s2 == "QVL-D") imageVariant_ = IMAGEVARIANT_EZK;
    // The maker's layout carries no tables and so no patches either.
    if (s3.toUpper().contains("QVL-C")) imageVariant_ = IMAGEVARIANT_LH_TYPE_C;
    // Needs the final variant, so it comes after the last test.
    SetIdentityFromVariant();
    InitTables();
}

// The smaller images sit at the top of the 16 kB window: 0x3000 + 4096 and 0x3800 + 2048 both end
// at 0x4000. Only the two numbers are set; image_ keeps its length.
void EPROM::SetIdentityFromVariant() {
    switch (imageVariant_) {
    case IMAGEVARIANT_LH22_USA:
    case IMAGEVARIANT_LH22_EURO:
        imageSize_ = 4096;
        pemOffset_ = 0x3000;
        break;
    case IMAGEVARIANT_EZF:
        imageSize_ = 2048;
        pemOffset_ = 0x3800;
        break;
    default:
        imageSize_ = FULL_IMAGE_SIZE;
        pemOffset_ = 0;
        break;
    }
}

// Scales the distance of b below 256, not b itself: 156 with factor 0.5 gives 256 - 100 * 0.5 =
// 206. The cap is for results of 256, as with factor 0, which do not fit a byte. There is no lower
// limit, so a factor above 1 can give a negative result.
int32_t EPROM::ScaleLoadByte(int32_t b, double factor) {
    return std::min(255, Num_ToInt32(256.0 - (256 - b) * factor));
}

// ---------------------------------------------------------------- byte access

uint8_t EPROM::ByteAt(int64_t addr) const {
    // The limit is the actual length of image_, not imageSize_. The 64-bit address lets callers
    // add offsets without overflow.
    if (addr < 0 || addr >= image_.size()) return 0xFF;
    return static_cast<uint8_t>(image_[static_cast<qsizetype>(addr)]);
}

// The bytes 12 34 read as 0x1234 in the stock layout and as 0x3412 in the maker's. A word that
// hangs over the image end takes 0xFF for the missing byte.
int32_t EPROM::WordAt(int64_t addr) const {
    const int32_t first = ByteAt(addr), second = ByteAt(addr + 1);
    return GetByteOrder() ? first * 256 + second : second * 256 + first;
}

// The sum is taken in 64 bits and cannot wrap for 32-bit addresses. In a 16384-byte image, 2 bytes
// at 16383 are refused, while 0 bytes at 16384 are inside.
bool EPROM::InImage(int64_t addr, int64_t length) const {
    return addr >= 0 && length >= 0 && addr + length <= image_.size();
}

uint8_t EPROM::ReadByte(int32_t addr) const { return ByteAt(addr); }

int32_t EPROM::ReadWord(int32_t addr) const { return WordAt(addr); }

// Turns an image address into a window address by adding pemOffset_: 0x0FDB of an LH 2.2 image
// goes to 0x3FDB. Only the PEM route is cut into pieces; the box memory gets the block in one
// call.
bool EPROM::SendToECU(int32_t addr, const QByteArray& bytes) const {
    const int16_t ecuType = GetECUType();
    switch (Misc_IsECUEnabled(ecuType)) {
    case ECU_VIA_PEM: return WriteRunningPEMInPieces(ecuType, pemOffset_ + addr, bytes);
    case ECU_VIA_BOX_MEMORY: return RunningPEMPort_WriteEmulatorMemory(pemOffset_ + addr, bytes);
    default: return false;  // no PEM to reach: the edit stays in the image
    }
}

bool EPROM::PEMHoldsPartialChange() const { return PEMPartial_IsMarked(GetECUType()); }

// The box memory route does not count, so WriteBlock logs no range for it.
bool EPROM::ReachesRunningPEM() const {
    return EPROM_static_GetLiveUpdate() && Misc_IsECUEnabled(GetECUType()) == ECU_VIA_PEM;
}

bool EPROM::WriteBlock(int32_t addr, const QByteArray& bytes) {
    if (!InImage(addr, bytes.size())) return false;
    if (bytes.isEmpty()) return true;
    // Noted before the send and whatever its result, because a failed send may already have put
    // some pieces into the PEM.
    if (sendLog_.ranges && ReachesRunningPEM())
        sendLog_.ranges->push_back({addr, addr + static_cast<int32_t>(bytes.size())});
    const bool sent = EPROM_static_GetLiveUpdate() ? SendToECU(addr, bytes) : true;
    // The image takes the bytes whatever the send gave.
    std::copy(bytes.cbegin(), bytes.cend(), image_.begin() + addr);
    return sent;
}

bool EPROM::WriteByte(int32_t addr, uint8_t value) {
    return WriteBlock(addr, QByteArray(1, static_cast<char>(value)));
}

// Both bytes travel in one block, so they are sent or refused together: 0x1234 is stored as 12 34
// in the stock layout and as 34 12 in the maker's.
bool EPROM::WriteWord(int32_t addr, int32_t w) {
    if (!InImage(addr, 2)) return false;
    const auto high = static_cast<char>(Misc_HighByte(w) & 0xFF);
    const auto low = static_cast<char>(Misc_LowByte(w) & 0xFF);
    QByteArray bytes(2, '\0');
    bytes[0] = GetByteOrder() ? high : low;
    bytes[1] = GetByteOrder() ? low : high;
    return WriteBlock(addr, bytes);
}

// Bypasses SendToECU and WriteBlock: addr is the PEM address as it stands, without pemOffset_, and
// no range is noted in sendLog_.
QString EPROM::WriteBlockDebug(int32_t addr, const QByteArray& bytes) {
    Clock* clock = Services().clock;
    const double start = clock->SecondsSinceMidnight();
    bool sent = false;
    // A block that is empty or not wholly inside the image is neither sent nor stored, but still
    // gets its report, as FAILED.
    if (InImage(addr, bytes.size()) && !bytes.isEmpty()) {
        sent = WriteRunningPEMInPieces(PEM_TARGET_FUEL, addr, bytes);
        std::copy(bytes.cbegin(), bytes.cend(), image_.begin() + addr);
    }
    // The clock restarts at midnight: from 86399.9 to 0.2 the difference is -86399.7, and adding a
    // day gives 0.3 s.
    double elapsed = clock->SecondsSinceMidnight() - start;
    if (elapsed < 0) elapsed += 86400.0;  // passed midnight
    // The unsigned cast prints a negative address as eight hex digits, -1 as FFFFFFFF, not with a
    // minus sign.
    return QStringLiteral("Addr=") + QString::number(static_cast<uint32_t>(addr), 16).toUpper() +
           QStringLiteral(" len=") + Num_Format(static_cast<double>(bytes.size()), QStringLiteral("0")) +
           QStringLiteral(" ") + (sent ? QStringLiteral("OK") : QStringLiteral("FAILED")) + QStringLiteral(" time=") +
           Num_Format(elapsed * 1000.0, QStringLiteral("0")) + QStringLiteral(" ms\r\n");
}

// Gives the lowest address that matches, or -1 when there is none, when the pattern is empty or
// when it is longer than the image. An entry of -1 matches any byte: {0x12, -1, 0x34} finds 12 00
// 34 as well as 12 FF 34.
int32_t EPROM::FindPattern(const std::vector<int32_t>& pattern) const {
    const auto length = static_cast<int64_t>(pattern.size());
    if (length == 0) return -1;
    for (int64_t s = 0; s + length <= image_.size(); ++s) {
        bool match = true;
        for (int64_t j = 0; j < length && match; ++j) {
            const int32_t want = pattern[static_cast<size_t>(j)];
            match = want == -1 || want == ByteAt(s + j);
        }
        if (match) return static_cast<int32_t>(s);
    }
    return -1;
}
