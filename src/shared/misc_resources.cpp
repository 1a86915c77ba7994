#include "misc_resources.h"

#include "fp_container.h"

#include <QFile>
#include <vector>

namespace {

constexpr int CYLTRIM_CODE_SIZE = 84;
constexpr int CYLTRIM_MAP = 0x0780;
constexpr int CYLTRIM_CODE = 0x0789;
constexpr int CYLTRIM_HOOK = 0x0C2C;
constexpr int EZK_REVISION = 0x3FE5;

const uint8_t* Bytes(const QByteArray& data) { return reinterpret_cast<const uint8_t*>(data.constData()); }

}  // namespace

std::optional<QByteArray> Misc_LoadCustomResource(const QString& name) {
    if (name.isEmpty() || name.contains('/')) return std::nullopt;
    QFile file(QStringLiteral(":/custom/") + name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

void Misc_DescrambleResource(QByteArray& data) {
    FP_Scramble(reinterpret_cast<uint8_t*>(data.data()), static_cast<size_t>(data.size()));
}

QByteArray Misc_DecodeResource(QByteArray& data) {
    if (!FP_IsContainer(Bytes(data), static_cast<size_t>(data.size()))) return data;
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

bool Misc_ApplyCylTrimCode(QByteArray& image) {
    if (image.size() <= EZK_REVISION) return false;
    const std::optional<QByteArray> code = Misc_LoadCustomResource(QStringLiteral("EZK-CYLTRIM-CODE"));
    if (!code || code->size() != CYLTRIM_CODE_SIZE) return false;
    for (int a = CYLTRIM_MAP; a < CYLTRIM_CODE; ++a) image[a] = 0;
    image.replace(CYLTRIM_CODE, CYLTRIM_CODE_SIZE, *code);
    // A long jump (0x02) of the ECU's 8051 to the code.
    image[CYLTRIM_HOOK] = 0x02;
    image[CYLTRIM_HOOK + 1] = static_cast<char>(CYLTRIM_CODE >> 8);
    image[CYLTRIM_HOOK + 2] = static_cast<char>(CYLTRIM_CODE & 0xFF);
    image[EZK_REVISION] = static_cast<char>((static_cast<uint8_t>(image[EZK_REVISION]) + 1) & 0xFF);
    return true;
}

QByteArray Misc_LoadKnockSound() { return Misc_LoadCustomResource(QStringLiteral("KNOCK.WAV")).value_or(QByteArray()); }
