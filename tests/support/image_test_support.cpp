/*
 * Loads images for tests and stands in for the running PEM. The recording port registers its write
 * and read handlers on construction and resets the port on destruction; successful writes fill a
 * byte map from which reads are answered.
 */
#include "support/image_test_support.h"

#include "shared/misc_resources.h"
#include "support/image_builder.h"

std::shared_ptr<EPROM> TestImage_Base(const char* name) {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
    return e;
}

std::shared_ptr<EPROM> TestImage_Built(const ImageBuilder& builder) {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(builder.Bytes());
    return e;
}

std::shared_ptr<EPROM> TestImage_Forced(int16_t variant, const ImageBuilder& builder) {
    std::shared_ptr<EPROM> e = TestImage_Built(builder);
    EPROMTestAccess::SetVariant(*e, variant);
    return e;
}

RecordingPEMPort::RecordingPEMPort() {
    // The handlers capture this, so the object must stay in place until the destructor resets the
    // port.
    RunningPEMPort_Install([this](int32_t target, int32_t address, const QByteArray& bytes) {
        return Write(target, address, bytes);
    });
    RunningPEMPort_InstallReader(
        [this](int32_t target, int32_t address, int32_t count) { return Read(target, address, count); });
}

RecordingPEMPort::~RecordingPEMPort() { RunningPEMPort_Reset(); }

bool RecordingPEMPort::Write(int32_t target, int32_t address, const QByteArray& bytes) {
    // Recorded before the outcome is decided, so failed writes also appear in the list and count
    // towards the failure window.
    writes_.push_back({target, address, bytes});
    const int n = static_cast<int>(writes_.size());
    // After four writes, FailWrites(2, 3) sets failAt_ to 6, so writes 6, 7 and 8 fail.
    if (n >= failAt_ && n < failAt_ + failCount_) return false;
    if (!result_) return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) confirmed_[{target, address + static_cast<int32_t>(i)}] = bytes.at(i);
    return true;
}

QByteArray RecordingPEMPort::Read(int32_t target, int32_t address, int32_t count) const {
    if (failReads_) return {};
    QByteArray out;
    for (int32_t i = 0; i < count; ++i) {
        const auto it = confirmed_.find({target, address + i});
        // One unconfirmed byte empties the whole answer; no partial data is returned.
        if (it == confirmed_.end()) return {};
        out.append(it->second);
    }
    return out;
}
