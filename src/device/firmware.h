#pragma once
// Box and PEM firmware updates.
//
// Box firmware comes in a firmware file (".dat") or built into the program as
// the resource "FIRMWARE", in the same layout: a 33-byte little-endian header
// followed by the payload that the box's loader takes as it is.
//
//   offset size field
//   0      8    magic: "QVLK40", 0xF1, 0x02
//   8      4    total length of the file
//   12     4    CRC-16 of the whole file computed with bytes 12..15 as 0, in
//               bytes 12 and 13, low byte first; 14 and 15 are not checked
//   16     1    type: 1 or 2
//   17     8    version text, filled with spaces on the right
//   25     4    payload offset from the start of the file
//   29     4    payload length
//
// One source is open at a time. Callers go Firmware_Open, Firmware_Verify,
// Firmware_GetVersion (for their question), Firmware_Upgrade when the user
// agrees, Firmware_Close. A file is read in chunks and never held whole.
//
// PEM firmware is built in as "NVRAM-FIRMWARE"; its first 16256 bytes go
// into the selected PEM block by block and are read back before the PEM is
// told to take them.
//
// Nothing here shows a message: every failure is a False result (the
// callers say "Firmware upgrade failed!"). Progress captions are shown, and
// the operations that talk to the box hold a LongBoxOperationGuard.

#include <QByteArray>
#include <QString>
#include <cstdint>

struct BoxReturnWait;

// The source text that selects the built-in "FIRMWARE" resource: the one
// character of code 1.
inline const QString FIRMWARE_BUILTIN_SOURCE = QString(QChar(1));
inline constexpr int32_t FIRMWARE_HEADER_SIZE = 33;
// Bytes of PEM firmware written into a PEM (254 blocks of 64).
inline constexpr int32_t FIRMWARE_PEM_SIZE = 16256;

// Opens a firmware file by path, or the built-in firmware for
// FIRMWARE_BUILTIN_SOURCE, and reads its header. Replaces the source open
// before. False when the file cannot be opened or is shorter than a header,
// or the resource is missing or shorter than a header.
bool Firmware_Open(const QString& source);
// As Firmware_Open of the built-in firmware, with these resource bytes as
// stored (a packed container is unpacked first).
bool Firmware_OpenResourceBytes(QByteArray stored);

// Checks the open source: magic, total length (equal to the file's length,
// or within the resource's bytes), type 1 or 2, a payload of at least one
// byte that lies after the header and inside the total length, and the
// CRC-16 over the whole file (progress "Checking"). False on any failure.
bool Firmware_Verify();

// The header's version text with spaces trimmed at both ends ("" when no
// source is open).
QString Firmware_GetVersion();

// Flashes the box with the payload of the open, verified source: enters the
// loader, sends the payload in 256-byte blocks (the last one filled up with
// 0xFF), restarts the box and waits up to 11 steps of about 1 s for it to
// answer again. False when nothing verified is open, the loader does not
// answer, or a block does not go in: refused four times, or its answer never
// came (the loader may hold it, so it is not sent again). No restart is sent
// then: the box stays in its loader, and an update run again starts the
// transfer over from the loader's entry. True once the
// restart was sent, also when the box has not answered within the 11 steps:
// every block was taken by the loader, and the box may just take longer to
// come back (the status tab shows whether it is there).
bool Firmware_Upgrade();

// Ends the use of the source (closes the file, drops the resource bytes).
void Firmware_Close();

// Flashes the PEM of target (1 the fuel-injection ECU, 2 the ignition ECU),
// which the box must hold selected, with the built-in PEM firmware: writes
// it, reads it back (a block that differs is written once more), and only
// when the PEM holds all of it arms the update, waits for the PEM to restart
// and report to a scan (22 polls 0.33 s apart), ends the scan and selects
// the PEM again, both sent until the box confirms them; a PEM no poll told
// of is selected when the box, once it ended the scan, answers that it holds
// it (it may have reported after the last poll). True when the PEM
// reported, the scan end was confirmed and the PEM selected; False, and
// nothing armed, when the firmware did not read back whole. After any other
// False the scan may still run: the caller ends it before it gives the PEM
// back. The scan end and the select are sent again once a box that dropped
// off is back, within the caller's `wait` for it (pem_block_transfer.h).
bool Firmware_UpdatePEM(int16_t target, BoxReturnWait* wait = nullptr);
// As Firmware_UpdatePEM with these resource bytes as stored (a packed
// container is unpacked first). Firmware shorter than FIRMWARE_PEM_SIZE is
// refused before anything is sent.
bool Firmware_UpdatePEMFrom(int16_t target, QByteArray stored, BoxReturnWait* wait = nullptr);
