#pragma once
// Wire constants of the box, shared by the link and by the simulated box of
// the tests so that both speak the same protocol.

#include <cstdint>

inline constexpr uint16_t BOX_VENDOR_ID = 0x1234;
inline constexpr uint16_t BOX_PRODUCT_ID = 0x4D42;

// Every report is 33 bytes: report id, then the first message byte (host to
// box) or the report type (box to host), then 31 payload bytes.
inline constexpr int32_t BOX_REPORT_PAYLOAD = 31;
// Byte 1 of a host continuation report; no command begins with it.
inline constexpr uint8_t BOX_CONTINUATION_MARK = 0xFF;

// Report types of the two channels from the box.
inline constexpr uint8_t BOX_REPLY_FIRST = 0x10;
inline constexpr uint8_t BOX_REPLY_NEXT = 0x11;
inline constexpr uint8_t BOX_DATALOG_FIRST = 0x20;
inline constexpr uint8_t BOX_DATALOG_NEXT = 0x21;

// Status bytes.
inline constexpr uint8_t BOX_STATUS_OK = '1';
inline constexpr uint8_t BOX_STATUS_FAILED = '0';
inline constexpr uint8_t BOX_PING_ANSWER = 'T';
inline constexpr uint8_t BOX_LOADER_ANSWER = 'F';
inline constexpr uint8_t BOX_RESTART_ANSWER = '2';

// Target letters of PEM and ECU commands.
inline constexpr uint8_t BOX_TARGET_FUEL = 'L';
inline constexpr uint8_t BOX_TARGET_IGNITION = 'E';
inline constexpr uint8_t BOX_TARGET_UNKNOWN = '?';

// Request bytes.
inline constexpr uint8_t BOX_CMD_PING = 't';
inline constexpr uint8_t BOX_CMD_WRITE_MEMORY = 'w';
inline constexpr uint8_t BOX_CMD_READ_MEMORY = 'r';
inline constexpr uint8_t BOX_CMD_ENTER_LOADER = 'F';
inline constexpr uint8_t BOX_CMD_FIRMWARE_BLOCK_1 = 0x12;
inline constexpr uint8_t BOX_CMD_FIRMWARE_BLOCK_2 = 0x34;
inline constexpr uint8_t BOX_CMD_RESTART_1 = 0xD1;
inline constexpr uint8_t BOX_CMD_RESTART_2 = 0xE0;
inline constexpr uint8_t BOX_CMD_VERSION = 'v';
inline constexpr uint8_t BOX_CMD_ANALOG = 'a';
inline constexpr uint8_t BOX_CMD_PERIOD = 'p';
inline constexpr uint8_t BOX_CMD_FILTER = 'f';
inline constexpr uint8_t BOX_CMD_MODE = 'm';
inline constexpr uint8_t BOX_CMD_IGNITION = 0x81;
inline constexpr uint8_t BOX_CMD_START_SCAN = 0x82;
inline constexpr uint8_t BOX_CMD_READ_VARIABLE = 0x84;
inline constexpr uint8_t BOX_CMD_READ_RUNNING_PEM = 0x85;
inline constexpr uint8_t BOX_CMD_WRITE_RUNNING_PEM = 0x86;
inline constexpr uint8_t BOX_CMD_CHECK_ECU = 0x88;
inline constexpr uint8_t BOX_CMD_RESET_O2 = 0x89;
inline constexpr uint8_t BOX_CMD_SCAN_RESULT = 0x8B;
inline constexpr uint8_t BOX_CMD_END_SCAN = 0x8C;
inline constexpr uint8_t BOX_CMD_WRITE_PEM_BLOCK = 0x91;
inline constexpr uint8_t BOX_CMD_READ_PEM_BLOCK = 0x92;
inline constexpr uint8_t BOX_CMD_RELEASE_PEM = 0x93;
inline constexpr uint8_t BOX_CMD_ARM_PEM_FIRMWARE = 0x94;
inline constexpr uint8_t BOX_CMD_SELECT_PEM = 0x95;
inline constexpr uint8_t BOX_CMD_PEM_VERSION = 0x96;
inline constexpr uint8_t BOX_RELEASE_CODE_1 = 0xBE;
inline constexpr uint8_t BOX_RELEASE_CODE_2 = 0xEF;

// The live-data family: 'l' followed by the operation letter.
inline constexpr uint8_t BOX_CMD_LIVE = 'l';
inline constexpr uint8_t BOX_LIVE_CONFIGURE = 'c';
inline constexpr uint8_t BOX_LIVE_RATE = 'r';
inline constexpr uint8_t BOX_LIVE_START = 'q';
inline constexpr uint8_t BOX_LIVE_STOP = '0';
inline constexpr uint8_t BOX_LIVE_KEEPALIVE = 'k';
inline constexpr uint8_t BOX_LIVE_SAMPLE = 'o';

// A data-log stream runs on for at least this long after the box took its
// start or its last keep-alive ("l", "k"); a stream that gets none for longer
// may end. The start offset of its first record counts at most 255 sample
// periods.
inline constexpr double BOX_STREAM_KEEPALIVE_SECONDS = 2.0;
inline constexpr int32_t BOX_STREAM_MAX_START_OFFSET = 255;

// Guard codes of the two commands that hand control to a loader, so that no
// stray message can start one, and the handshake the box's loader answers
// with 'F' once it runs.
inline constexpr uint8_t BOX_LOADER_GUARD[2] = {0xA7, 0x5C};
inline constexpr uint8_t BOX_PEM_FIRMWARE_GUARD[2] = {0xC3, 0x3C};
inline constexpr char BOX_LOADER_HANDSHAKE[4] = {'B', 'M', 'L', 'D'};

// Box firmware blocks are 256 bytes; PEM blocks 64; a PEM holds 16 kB.
inline constexpr int32_t BOX_FIRMWARE_BLOCK_SIZE = 256;
inline constexpr int32_t BOX_PEM_BLOCK_SIZE = 64;
inline constexpr int32_t BOX_PEM_SIZE = 16384;

// Reports a host message of `length` bytes takes: the first carries 32
// message bytes, each continuation 31 more.
constexpr int32_t Box_RequestReports(int32_t length) {
    return length <= 32 ? 1 : 1 + (length - 32 + BOX_REPORT_PAYLOAD - 1) / BOX_REPORT_PAYLOAD;
}
// Reports a reply of `length` bytes takes: 31 payload bytes each.
constexpr int32_t Box_ReplyReports(int32_t length) { return (length + BOX_REPORT_PAYLOAD - 1) / BOX_REPORT_PAYLOAD; }
