// EPROM files: the raw content of a 27C32, 27C128, 27C256 or 27C512 chip. A
// larger chip holds the image in its top 16 kB; saving repeats the image to
// fill the chip. Files hold the file form of an image, memory the working
// form: the two patch lists turn one into the other.

#include "image/eprom.h"

#include <QFile>
#include <QFileInfo>

namespace {

struct ChipFormat {
    int16_t format;
    qint64 fileLength;
    qint64 imageOffset;   // where the image starts in the file
    int32_t imageLength;  // bytes of image a file of this length gives
};

constexpr ChipFormat CHIP_FORMATS[] = {
    {EPROMFILEFORMAT_27C32, 4096, 0, 4096},
    {EPROMFILEFORMAT_27C128, 16384, 0, 16384},
    {EPROMFILEFORMAT_27C256, 32768, 16384, 16384},
    {EPROMFILEFORMAT_27C512, 65536, 49152, 16384},
};

const ChipFormat* FormatOfLength(qint64 length) {
    for (const ChipFormat& f : CHIP_FORMATS)
        if (f.fileLength == length) return &f;
    return nullptr;
}

const ChipFormat* FormatOfCode(int16_t format) {
    for (const ChipFormat& f : CHIP_FORMATS)
        if (f.format == format) return &f;
    return nullptr;
}

bool HasSmallChips(int16_t ecuType) { return ecuType == ECUTYPE_LH22 || ecuType == ECUTYPE_EZF; }

}  // namespace

// ---------------------------------------------------------------- patches and signature

void EPROM::ApplyPatchList(const std::array<int32_t, EPROM_PATCH_LIST_LENGTH>& list, QByteArray& buffer) {
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const int32_t address = list[i];
        if (address > 0 && address < buffer.size())  // pairs at address 0 are unused
            buffer[address] = static_cast<char>(list[i + 1] & 0xFF);
    }
}

void EPROM::ApplyWorkingPatches() {
    ApplyPatchList(workingPatches_, image_);
    ApplyPatchList(workingPatches_, saved_);
}

void EPROM::ReapplyWorkingPatches() { ApplyWorkingPatches(); }

bool EPROM::AddSignature(QByteArray& buffer) {
    if (buffer.size() < EPROM_SIGNATURE_ADDRESS + EPROM_SIGNATURE_LENGTH) return false;
    for (int32_t i = 0; i < EPROM_SIGNATURE_LENGTH; ++i)
        if (static_cast<uint8_t>(buffer[EPROM_SIGNATURE_ADDRESS + i]) != 0xFF) return false;
    buffer.replace(EPROM_SIGNATURE_ADDRESS, EPROM_SIGNATURE_LENGTH, EPROM_SIGNATURE, EPROM_SIGNATURE_LENGTH);
    return true;
}

void EPROM::ApplyFilePatches(QByteArray& fileImage) const {
    ApplyPatchList(filePatches_, fileImage);
    AddSignature(fileImage);
}

// ---------------------------------------------------------------- loading

QString EPROM::LoadFromFile(const QString& name) {
    // Everything is read and checked before the object changes, so a failed
    // load leaves it as it was.
    if (name.isEmpty()) return QString::fromLatin1(EPROM_MSG_OPEN_FAILED);
    // Only ordinary files that the file system lists to the user are images;
    // a hidden one is refused like a missing one.
    const QFileInfo info(name);
    if (!info.isFile() || info.isHidden()) return QString::fromLatin1(EPROM_MSG_OPEN_FAILED);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return QString::fromLatin1(EPROM_MSG_OPEN_FAILED);

    const ChipFormat* chip = FormatOfLength(file.size());
    if (!chip) return QString::fromLatin1(EPROM_MSG_UNRECOGNIZED_FORMAT);
    if (!file.seek(chip->imageOffset)) return QString::fromLatin1(EPROM_MSG_READ_ERROR);
    const QByteArray content = file.read(chip->imageLength);
    if (content.size() != chip->imageLength) return QString::fromLatin1(EPROM_MSG_READ_ERROR);
    file.close();

    saved_ = content;
    image_ = content;
    fileFormat_ = chip->format;
    IdentifyImage();
    ApplyWorkingPatches();
    fileName_ = name;
    return QString();
}

QString EPROM::LoadFromArray(const QByteArray& bytes) {
    saved_ = bytes;
    image_ = bytes;
    IdentifyImage();
    ApplyWorkingPatches();
    fileName_.clear();
    fileFormat_ = EPROMFILEFORMAT_NONE;
    return QString();
}

// ---------------------------------------------------------------- saving

SaveResult EPROM::SaveToFile(const QString& name, int16_t format) {
    if (name.isEmpty()) return SaveResult::Failed(QStringLiteral("No file name was given"));
    if (format == EPROMFILEFORMAT_NONE) format = fileFormat_;
    if (format == EPROMFILEFORMAT_NONE) format = EPROMFILEFORMAT_27C256;
    const ChipFormat* chip = FormatOfCode(format);
    if (!chip) return SaveResult::Failed(QStringLiteral("Unknown EPROM file format"));
    // The chip must hold a whole number of images; anything else would write
    // a file of the wrong size (or nothing at all) and call it saved.
    if (image_.isEmpty() || chip->fileLength % image_.size() != 0)
        return SaveResult::Failed(QStringLiteral("The image does not fit the chosen EPROM size"));

    QByteArray fileImage = image_;
    ApplyFilePatches(fileImage);
    const QByteArray content = fileImage.repeated(static_cast<qsizetype>(chip->fileLength / image_.size()));

    // The new file replaces the old one only once it is complete.
    const SaveResult result = Misc_SaveFile(name, content);
    if (!result) return result;

    // The signature stays with the image; everything else returns to the working form.
    AddSignature(image_);
    saved_ = image_;
    ReapplyWorkingPatches();
    fileName_ = name;
    fileFormat_ = format;
    return result;
}

// ---------------------------------------------------------------- formats and state

QString EPROM::GetFileDialogFormats() const {
    QString filter;
    if (HasSmallChips(GetECUType())) filter = QStringLiteral("27C32 EPROM image (4 kB) (*.bin)|*.bin|");
    return filter + QStringLiteral("27C128 EPROM image (16 kB) (*.bin)|*.bin"
                                   "|27C256 EPROM image (32 kB) (*.bin)|*.bin"
                                   "|27C512 EPROM image (64 kB) (*.bin)|*.bin");
}

int16_t EPROM::GetDefaultSaveFormat() const { return EPROMFILEFORMAT_27C256; }

int16_t EPROM::FileDialogFormat2FileFormat(int16_t index) const {
    if (HasSmallChips(GetECUType())) return index >= 1 && index <= 4 ? index : 0;
    return index >= 1 && index <= 3 ? static_cast<int16_t>(index + 1) : 0;
}

int16_t EPROM::FileFormat2FileDialogFormat(int16_t format) const {
    if (HasSmallChips(GetECUType())) return format >= 1 && format <= 4 ? format : 0;
    return format >= 2 && format <= 4 ? static_cast<int16_t>(format - 1) : 0;
}

bool EPROM::HasBeenModified() const { return image_ != saved_; }

QString EPROM::GetFileFormatName(int16_t format) {
    switch (format) {
    case EPROMFILEFORMAT_27C32: return QStringLiteral("27C32 EPROM binary (4 kB)");
    case EPROMFILEFORMAT_27C128: return QStringLiteral("27C128 EPROM binary (16 kB)");
    case EPROMFILEFORMAT_27C256: return QStringLiteral("27C256 EPROM binary (32 kB)");
    case EPROMFILEFORMAT_27C512: return QStringLiteral("27C512 EPROM binary (64 kB)");
    default: return QString();
    }
}
