#include "device/hidapi_transport.h"

#include <hidapi.h>

#include <algorithm>

HidapiTransport::HidapiTransport() { initialised_ = hid_init() == 0; }

HidapiTransport::~HidapiTransport() {
    Close();
    if (initialised_) hid_exit();
}

HidStatus HidapiTransport::Open(uint16_t vendorId, uint16_t productId) {
    Close();
    if (!initialised_) initialised_ = hid_init() == 0;
    if (!initialised_) return HidStatus::Error;
    device_ = hid_open(vendorId, productId, nullptr);
    if (!device_) return HidStatus::NotFound;
    hid_set_nonblocking(device_, 0);
    return HidStatus::Ok;
}

void HidapiTransport::Close() {
    if (device_) hid_close(device_);
    device_ = nullptr;
}

HidStatus HidapiTransport::Write(const HidReport& report, int32_t) {
    if (!device_) return HidStatus::DeviceGone;
    // Byte 0 is report id 0 (the box numbers no reports); hidraw sends the
    // 32 bytes after it.
    const int written = hid_write(device_, report.data(), report.size());
    // A hidraw write fails only when the device has gone (or its node no
    // longer works), which the link handles like an unplugged box.
    if (written < 0) return HidStatus::DeviceGone;
    return HidStatus::Ok;
}

HidReadResult HidapiTransport::Read(HidReport& report, int32_t timeoutMs) {
    report.fill(0);
    if (!device_) return {HidStatus::DeviceGone, 0};
    // hidraw hands over unnumbered reports without the id byte: the 32 bytes
    // go behind byte 0, which stays report id 0. A first look without waiting
    // tells a report that was already queued from one the read waited for.
    uint8_t* const into = report.data() + 1;
    const size_t room = report.size() - 1;
    bool queued = true;
    int got = hid_read_timeout(device_, into, room, 0);
    if (got == 0 && timeoutMs > 0) {
        queued = false;
        got = hid_read_timeout(device_, into, room, timeoutMs);
    }
    if (got < 0) return {HidStatus::DeviceGone, 0};
    if (got == 0) return {HidStatus::Timeout, 0};
    return {HidStatus::Ok, std::min<int32_t>(got + 1, HID_REPORT_SIZE), queued};
}
