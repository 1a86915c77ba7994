#pragma once
// Test helpers around the image model: a recording stand-in for the device
// link's running-PEM write, and access to EPROM internals that no production
// path reaches (forcing a variant that identification never yields, setting an
// address-table entry, the private pattern search).

#include "image/eprom.h"
#include "image/running_pem_port.h"

#include <QByteArray>
#include <map>
#include <memory>
#include <vector>

class ImageBuilder;

// An image object loaded from a built-in base image, or from hand-made bytes,
// shared as the program shares its global images.
std::shared_ptr<EPROM> TestImage_Base(const char* name);
std::shared_ptr<EPROM> TestImage_Built(const ImageBuilder& builder);
// An image of the builder's bytes with the identity and tables of a variant
// that identification never yields (IMAGEVARIANT_LH22_USA, _LH22_EURO,
// _EZF), so that the pages of those ECUs can be opened in tests. No program
// path can give an image such a variant.
std::shared_ptr<EPROM> TestImage_Forced(int16_t variant, const ImageBuilder& builder);

struct PEMWrite {
    int32_t target;
    int32_t address;
    QByteArray bytes;
    bool operator==(const PEMWrite&) const = default;
};

// Installs itself as the running-PEM writer for its lifetime and records
// every write; answers True unless told otherwise. As the running-PEM reader
// it answers with the bytes its confirmed writes left, per target; a read
// that takes in a byte no confirmed write reached fails, as does every read
// after FailReads.
class RecordingPEMPort {
public:
    RecordingPEMPort();
    ~RecordingPEMPort();
    RecordingPEMPort(const RecordingPEMPort&) = delete;
    RecordingPEMPort& operator=(const RecordingPEMPort&) = delete;

    // Every write answers ok.
    void SetResult(bool ok) { result_ = ok; }
    // Only the n-th write from now (1-based) fails.
    void FailWrite(int n) { FailWrites(n, 1); }
    // The n-th write from now (1-based) and the count - 1 after it fail.
    void FailWrites(int n, int count) {
        failAt_ = static_cast<int>(writes_.size()) + n;
        failCount_ = count;
    }

    void FailReads(bool fail) { failReads_ = fail; }

    const std::vector<PEMWrite>& Writes() const { return writes_; }
    void Clear() { writes_.clear(); }

private:
    bool Write(int32_t target, int32_t address, const QByteArray& bytes);
    QByteArray Read(int32_t target, int32_t address, int32_t count) const;
    std::vector<PEMWrite> writes_;
    std::map<std::pair<int32_t, int32_t>, char> confirmed_;  // (target, address) -> byte
    bool failReads_ = false;
    bool result_ = true;
    int failAt_ = -1;
    int failCount_ = 0;
};

struct EPROMTestAccess {
    // Gives the object the identity and tables of a variant, as identification would.
    static void SetVariant(EPROM& e, int16_t variant) {
        e.imageVariant_ = variant;
        e.SetIdentityFromVariant();
        e.InitTables();
    }
    static void SetEPROMAddress(EPROM& e, int16_t id, int32_t address) {
        e.addressTable_[static_cast<size_t>(id - 1)] = address;
    }
    static int32_t FindPattern(const EPROM& e, const std::vector<int32_t>& pattern) { return e.FindPattern(pattern); }
    static const QByteArray& SavedCopy(const EPROM& e) { return e.saved_; }
    // The box-memory upload, which no ECU configured in this program reaches.
    static QString LoadToDevice(EPROM& e) { return e.LoadToDevice(); }
    static void ExtractSubImage(EPROM& e) { e.ExtractSubImage(); }
};
