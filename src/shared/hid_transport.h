#pragma once
// The USB HID connection to the box, reduced to what the link needs: open the
// device by vendor and product id, write one 33-byte report, read one report
// with a timeout, close. Production runs on hidapi; tests run the simulated box.
//
// The box talks on two channels, the command replies and the streamed live
// and data-log records. Both arrive through the one input pipe of the device,
// in the order the box sends them; byte 1 of every input report (its type)
// tells them apart, and the link files them into one receive ring per channel.
// A transport therefore delivers the reports of both channels interleaved, as
// they come, and knows nothing of channels itself.

#include <array>
#include <cstdint>

inline constexpr int32_t HID_REPORT_SIZE = 33;

// Byte 0 is the report id (0), byte 1 the first message byte or the report
// type, bytes 2..32 the payload.
using HidReport = std::array<uint8_t, HID_REPORT_SIZE>;

enum class HidStatus {
    Ok,
    Timeout,     // nothing came (read) or the write did not complete in time
    DeviceGone,  // the device was unplugged or the handle is no longer valid
    NotFound,    // open: no device with that vendor and product id
    Error,       // any other failure
};

struct HidReadResult {
    HidStatus status = HidStatus::Timeout;
    // Bytes filled in, counting the report id at byte 0; the transport leaves
    // the rest of the report zero. Only meaningful when status is Ok.
    int32_t length = 0;
    // The report was already waiting in the system's input buffer when the
    // read began (the read did not have to wait for it to come).
    bool queued = false;
};

class HidTransport {
public:
    virtual ~HidTransport() = default;
    // Opens the first device with these ids. Reports that arrived before the
    // open are not delivered. Opening while open closes the old handle first.
    virtual HidStatus Open(uint16_t vendorId, uint16_t productId) = 0;
    // Closes the handle; harmless when nothing is open.
    virtual void Close() = 0;
    // Writes one whole report (byte 0 is the report id).
    virtual HidStatus Write(const HidReport& report, int32_t timeoutMs) = 0;
    // Waits up to timeoutMs for one input report. On success byte 0 is the
    // report id (0), byte 1 the report type and bytes 2..32 the payload; a
    // report shorter than 33 bytes is zero-filled.
    virtual HidReadResult Read(HidReport& report, int32_t timeoutMs) = 0;
    // How many input reports the system keeps for an open handle that is not
    // read; what comes while that many wait is lost before anyone sees it.
    virtual int32_t InputBufferReports() const = 0;
};
