#pragma once
// The production HID transport on hidapi (hidraw backend on Linux).

#include "shared/hid_transport.h"

struct hid_device_;

class HidapiTransport : public HidTransport {
public:
    HidapiTransport();
    ~HidapiTransport() override;
    HidapiTransport(const HidapiTransport&) = delete;
    HidapiTransport& operator=(const HidapiTransport&) = delete;

    HidStatus Open(uint16_t vendorId, uint16_t productId) override;
    void Close() override;
    // hidraw writes block until the report is out; the timeout is not used.
    HidStatus Write(const HidReport& report, int32_t timeoutMs) override;
    HidReadResult Read(HidReport& report, int32_t timeoutMs) override;
    // hidraw keeps a ring of 64 report slots per open handle, one of which
    // always stays free: 63 reports.
    int32_t InputBufferReports() const override { return 63; }

private:
    hid_device_* device_ = nullptr;
    bool initialised_ = false;
};
