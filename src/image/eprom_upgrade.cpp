// Version upgrade: the program code of an image made by an earlier release is
// replaced by the code of the current base image of the same kind and MAF
// type, while the user's maps and parameters stay.

#include "image/eprom.h"

#include "shared/misc_resources.h"

namespace {

constexpr int32_t FULL_IMAGE_SIZE = 16384;

struct Range {
    int32_t first;
    int32_t last;
};

// LH 2.3: the program, the load scaling, the acceleration-enrichment code
// tables and the code and identification at the top. The coding byte 0x3FF6
// and 0x3FF5 stay.
//
// The program range holds the hook of the MAF signal filtering patch
// (0x088B): an upgrade puts the standard code back there, while the patch's
// own area 0x3A80..0x3ADF, outside these ranges, keeps its code and the
// user's filter settings. The patch is then not in use; MafFilter_Check
// reports it so, the fuel test page says so, and applying the patch again
// puts back only the jump.
constexpr Range LH23_CODE[] = {{0x0000, 0x2FFF}, {0x307D, 0x307D}, {0x3084, 0x3085}, {0x3180, 0x31FF},
                               {0x3254, 0x3257}, {0x3B00, 0x3B29}, {0x3BD0, 0x3FF4}, {0x3FF7, 0x3FFF}};

// EZK: everything outside the maps (0x1000..0x1BFF), the knock data at
// 0x3E00..0x3E8A and the base-map name at 0x3FE6..0x3FEA.
constexpr Range EZK_CODE[] = {{0x0000, 0x0FFF}, {0x1C00, 0x3DFF}, {0x3E8B, 0x3FE5}, {0x3FEB, 0x3FFF}};

// The EZK load-scaling rows belong to the code's load signal, so they always
// come from the base.
constexpr Range EZK_LOAD_ROWS[] = {{0x12C0, 0x12CF}, {0x16C0, 0x16CF}, {0x1AC0, 0x1ACF}};

constexpr int32_t EZK_MAIN_MAPS[] = {0x1000, 0x1400, 0x1800};
constexpr int32_t EZK_MAF_TYPE = 0x3FEB;
constexpr int32_t EZK_LOAD_ROW = 0x12C0;

bool IsMAFKind(const QString& mafType) { return mafType.contains(QLatin1String("MAF")); }

}  // namespace

int16_t EPROM::CurrentRevision(int16_t ecuType, const QString& mafType) {
    const bool maf = IsMAFKind(mafType);
    const bool tps = mafType == QLatin1String("TPS");
    const bool map = mafType == QLatin1String("MAP");
    if (ecuType == ECUTYPE_LH23) return maf ? 8 : tps ? 9 : map ? 10 : 0;
    if (ecuType == ECUTYPE_EZK) return maf ? 9 : tps ? 10 : map ? 11 : 0;
    return 0;
}

QString EPROM::UpgradeBaseImageName(int16_t ecuType, const QString& mafType) {
    if (CurrentRevision(ecuType, mafType) == 0) return QString();
    const bool rangeMAF = mafType == QLatin1String("RangeMAF");
    const bool tps = mafType == QLatin1String("TPS");
    const bool map = mafType == QLatin1String("MAP");
    // The base must be of the image's own load sensing: it brings the load
    // scaling, the MAF type byte and the code that reads the sensor.
    if (ecuType == ECUTYPE_LH23) {
        if (tps) return QStringLiteral("QVL_D-TPS-GT");
        if (map) return QStringLiteral("QVL_D-MAP");
        return rangeMAF ? QStringLiteral("QVL_D-RANGEMAF") : QStringLiteral("QVL_D");
    }
    if (tps) return QStringLiteral("EZK_D-TPS-GT");
    if (map) return QStringLiteral("EZK_D-MAP");
    return rangeMAF ? QStringLiteral("EZK_D-S4-RANGEMAF") : QStringLiteral("EZK_D-S4");
}

int16_t EPROM::GetCurrentRevision() const {
    // An image of the maker's own layout is never offered the upgrade: the
    // upgrade copies stock code over fixed address ranges, which in that
    // layout hold the maker's code, tables and maps, and the image would
    // then be identified as a stock one around maps that are not where stock
    // code looks for them. Such an image loads as it is.
    if (GetCreator() == IMAGECREATOR_QVLC) return 0;
    return CurrentRevision(GetECUType(), LH23EZK_GetMAFType());
}

EPROM::RevisionCheck EPROM::CheckRevision() const {
    const int16_t current = GetCurrentRevision();
    if (current == 0) return RevisionCheck::None;
    const int16_t revision = GetRevision();
    if (revision > current) return RevisionCheck::Newer;
    if (revision < current) return RevisionCheck::Older;
    return RevisionCheck::Current;
}

bool EPROM::EZK_HasRangeMAFLayout() const {
    return GetECUType() == ECUTYPE_EZK && GetRevision() == 6 && ReadByte(EZK_LOAD_ROW) == 0xCC;
}

QString EPROM::GetUpgradeBaseImageName() const {
    if (GetCurrentRevision() == 0) return QString();
    // Such an image is marked RangeMAF by the upgrade, so it takes the
    // RangeMAF load scaling too.
    if (EZK_HasRangeMAFLayout()) return UpgradeBaseImageName(ECUTYPE_EZK, QStringLiteral("RangeMAF"));
    return UpgradeBaseImageName(GetECUType(), LH23EZK_GetMAFType());
}

QString EPROM::UpgradeFromBaseImage() {
    const QString failed = QStringLiteral("Upgrading of the EPROM image failed");
    const QString name = GetUpgradeBaseImageName();
    if (name.isEmpty()) return failed;
    const QByteArray bytes = Misc_LoadBaseImage(name);
    if (bytes.size() != FULL_IMAGE_SIZE) return failed;

    // Every LH 2.3 base brings the stock idle controller, which would silently
    // throw away an enhanced controller the user installed and tuned. Such an
    // image gets the current enhanced controller instead, with its own
    // parameters carried over as the idle-controller exchange keeps them. They
    // are taken now: the first version kept one of them in its code.
    QByteArray enhancedIdle;
    if (GetECUType() == ECUTYPE_LH23 && LH23_HasCustomIdleController()) {
        enhancedIdle = Misc_LoadBaseImage(QStringLiteral("QVL_D-ISV"));
        if (enhancedIdle.size() != FULL_IMAGE_SIZE || !LH23_KeepIdleControllerParameters(enhancedIdle)) return failed;
    }

    EPROM base;
    base.LoadFromArray(bytes);
    // A RangeMAF base halves the load signal the ignition maps are read with.
    if (!UpgradeVersion(base, name.endsWith(QLatin1String("RANGEMAF")))) return failed;
    if (!enhancedIdle.isEmpty()) {
        const int32_t start = LH23_GetIdleControllerStartAddress();
        const int32_t length = LH23_GetIdleControllerEndAddress() - start + 1;
        image_.replace(start, length, enhancedIdle.constData() + start, length);
    }
    return QString();
}

bool EPROM::UpgradeVersion(const EPROM& newBase, bool relayoutMaps) {
    const int16_t ecuType = GetECUType();
    if (ecuType != ECUTYPE_LH23 && ecuType != ECUTYPE_EZK) return false;
    if (GetCreator() == IMAGECREATOR_QVLC || image_.size() < FULL_IMAGE_SIZE) return false;

    const QString mafType = LH23EZK_GetMAFType();
    const int16_t revision = GetRevision();

    // EZK code one step below current lacks only the cylinder-trim code.
    if (ecuType == ECUTYPE_EZK) {
        const bool codeCurrent = (mafType.contains(QLatin1String("MAF"), Qt::CaseInsensitive) && revision == 8) ||
                                 (mafType == QLatin1String("TPS") && revision == 9) ||
                                 (mafType == QLatin1String("MAP") && revision == 10);
        if (codeCurrent) {
            if (!Misc_ApplyCylTrimCode(image_)) return false;
            IdentifyImage();
            return true;
        }
    }

    // Code of another ECU, or of an image that is not whole, must never land here.
    const int16_t wantedVariant = ecuType == ECUTYPE_LH23 ? IMAGEVARIANT_LH23 : IMAGEVARIANT_EZK;
    if (newBase.GetImageVariant() != wantedVariant || newBase.image_.size() < FULL_IMAGE_SIZE) return false;

    auto copy = [&](const Range& r, bool guarded) {
        for (int32_t a = r.first; a <= r.last; ++a) {
            if (guarded && IsProtectedAddress(a)) continue;
            image_[a] = static_cast<char>(newBase.ReadByte(a));
        }
    };

    if (ecuType == ECUTYPE_LH23) {
        for (const Range& r : LH23_CODE) copy(r, false);
    } else {
        const bool keep = EZK_HasRangeMAFLayout();
        if (revision < 7 && relayoutMaps && !keep) RelayoutEZKMaps();
        for (const Range& r : EZK_CODE) copy(r, true);
        for (const Range& r : EZK_LOAD_ROWS) copy(r, false);
        if (keep) image_[EZK_MAF_TYPE] = 1;  // RangeMAF
    }

    // The copied identification and code decide what the image is now.
    IdentifyImage();
    return true;
}

bool EPROM::IsProtectedAddress(int32_t addr) const {
    for (int16_t id : {36, 40, 41, 42, 43}) {
        const int32_t entry = GetEPROMAddress(id);
        if (entry != 0 && entry == (addr & 0xFFFF)) return true;
    }
    return false;
}

void EPROM::ShiftMapRows(int32_t base) {
    if (!InImage(base, 256)) return;
    for (int32_t k = 1; k <= 8; ++k) {
        for (int32_t a = base + 16 * k + 16; a <= base + 255; ++a) image_[a - 16] = image_[a];
    }
}

void EPROM::RelayoutEZKMaps() {
    for (int32_t base : EZK_MAIN_MAPS) ShiftMapRows(base);
}
