#include "image_test_support.h"

RecordingPEMPort::RecordingPEMPort() {
    RunningPEMPort_Install([this](int32_t target, int32_t address, const QByteArray& bytes) {
        return Write(target, address, bytes);
    });
}

RecordingPEMPort::~RecordingPEMPort() { RunningPEMPort_Reset(); }

bool RecordingPEMPort::Write(int32_t target, int32_t address, const QByteArray& bytes) {
    writes_.push_back({target, address, bytes});
    const int n = static_cast<int>(writes_.size());
    if (n >= failAt_ && n < failAt_ + failCount_) return false;
    return result_;
}
