/*
 * Loads embedded resources and turns packed base images into ready ones. A base image goes from
 * lookup through decoding to the cylinder-trim patch, which is applied only when the name starts
 * with "EZK_D-". A failure at any of these stages gives the same one-byte result.
 */
#include "shared/misc_resources.h"

#include "shared/fp_container.h"

#include <QFile>
#include <vector>

namespace {

constexpr int EZK_REVISION = 0x3FE5;

const uint8_t* Bytes(const QByteArray& data) { return reinterpret_cast<const uint8_t*>(data.constData()); }

}  // namespace

std::optional<QByteArray> Misc_LoadCustomResource(const QString& name) {
    // Refusing a slash keeps the lookup to entries directly under the custom prefix.
    if (name.isEmpty() || name.contains(u'/')) return std::nullopt;
    QFile file(QStringLiteral(":/custom/") + name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

void Misc_DescrambleResource(QByteArray& data) {
    FP_Scramble(reinterpret_cast<uint8_t*>(data.data()), static_cast<size_t>(data.size()));
}

QByteArray Misc_DecodeResource(QByteArray& data) {
    if (!FP_IsContainer(Bytes(data), static_cast<size_t>(data.size()))) return data;
    // This changes the caller's bytes but not the mode at byte 2, as scrambling starts at offset
    // 3; a second decode would therefore scramble the data again.
    if (static_cast<uint8_t>(data[2]) == FP_MODE_SCRAMBLED) Misc_DescrambleResource(data);
    std::vector<uint8_t> out;
    if (FP_DecodeTokens(Bytes(data), static_cast<size_t>(data.size()), out) != FpStatus::Ok) return {};
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()));
}

QByteArray Misc_LoadBaseImage(const QString& name) {
    const QByteArray failed(1, '\0');
    std::optional<QByteArray> stored = Misc_LoadCustomResource(name);
    if (!stored) return failed;
    QByteArray image = Misc_DecodeResource(*stored);
    if (image.isEmpty()) return failed;
    if (name.startsWith(QStringLiteral("EZK_D-")) && !Misc_ApplyCylTrimCode(image)) return failed;
    return image;
}

std::optional<QByteArray> Misc_LoadCylTrimCode() {
    std::optional<QByteArray> code = Misc_LoadCustomResource(QStringLiteral("EZK-CYLTRIM-CODE"));
    if (!code || code->size() != CYLTRIM_CODE_SIZE) return std::nullopt;
    return code;
}

bool Misc_ApplyCylTrimCode(QByteArray& image) {
    // Both checks come before the first write, so a false return leaves the image untouched.
    // 0x3FE5 is the highest offset written, so this one size test covers the map, code and hook
    // too.
    if (image.size() <= EZK_REVISION) return false;
    const std::optional<QByteArray> code = Misc_LoadCylTrimCode();
    if (!code) return false;
    for (int a = CYLTRIM_MAP; a < CYLTRIM_CODE; ++a) image[a] = 0;
    image.replace(CYLTRIM_CODE, CYLTRIM_CODE_SIZE, *code);
    // The hook receives 02 07 89, a long jump to 0x0789.
    for (int i = 0; i < 3; ++i) image[CYLTRIM_HOOK + i] = static_cast<char>(CYLTRIM_JUMP[i]);
    image[EZK_REVISION] = static_cast<char>((static_cast<uint8_t>(image[EZK_REVISION]) + 1) & 0xFF);
    return true;
}

QByteArray Misc_LoadKnockSound() { return Misc_LoadCustomResource(QStringLiteral("KNOCK.WAV")).value_or(QByteArray()); }
