#pragma once
// What every parameter page does with a value between the image and its
// controls: a spinner holds the raw image quantity (often negated or offset)
// within its range, a loader shows a stored value clamped into that range
// without writing it, and a write at an address-table entry is refused where
// the image's table has no address for it, so that no edit ever lands at
// image address 0.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

class EPROM;
class EPROMCodeChange;

// The range of a spinner: Min, Max and the step of one click.
struct SpinRange {
    int32_t min = 0;
    int32_t max = 0;
    int32_t increment = 1;
};

// The value a loader shows for a stored quantity: above max gives max, then
// below min gives min (min wins where a coupled limit has crossed the other).
int32_t Param_ClampForDisplay(int64_t value, int32_t min, int32_t max);
inline int32_t Param_ClampForDisplay(int64_t value, const SpinRange& range) {
    return Param_ClampForDisplay(value, range.min, range.max);
}

// A whole number as a hidden value label carries it ("-12").
QString Param_PlainText(int32_t value);

// The byte a negated spinner stands for: (-value) mod 256.
uint8_t Param_NegatedByte(int32_t value);

// The injector size options: the preset whose size byte matches, or the
// custom option after the presets when none does.
int32_t Param_InjectorPresetOption(std::span<const uint8_t> presets, uint8_t sizeByte);
// The injector size in lb/hr, "0.0", of the spinner value of a size byte:
// the stock size at byte 128, a larger byte a smaller injector.
QString Param_InjectorSizeText(float stockLbHr, int32_t value);

// The global fuel and ignition images as the pages edit them; before any
// image is in place, an empty image, which every write refuses.
EPROM& Param_FuelImage();
EPROM& Param_IgnitionImage();

// The image address of entry `entry`; 0 where the image's table has none.
int32_t Param_EntryAddress(const EPROM& image, int16_t entry);
// True when the image's table has an address for every one of the entries.
bool Param_HasEntries(const EPROM& image, std::initializer_list<int16_t> entries);
// The byte at entry + offset; 0xFF where the entry has no address.
uint8_t Param_ReadEntryByte(const EPROM& image, int16_t entry, int32_t offset = 0);
// The word at entry + offset in the image's byte order; 0 where the entry has no address.
int32_t Param_ReadEntryWord(const EPROM& image, int16_t entry, int32_t offset = 0);
// Writes at entry + offset through the image's writes (and so, with live
// update on, to the running PEM). False when the entry has no address
// (nothing written), when the image refuses the place, or when the running
// PEM did not confirm the write (the image keeps the new bytes).
bool Param_WriteEntryByte(EPROM& image, int16_t entry, uint8_t value, int32_t offset = 0);
bool Param_WriteEntryWord(EPROM& image, int16_t entry, int32_t value, int32_t offset = 0);
bool Param_WriteEntryBlock(EPROM& image, int16_t entry, const QByteArray& bytes);

// An edit that writes one value in several places (a value and its copies,
// a table and its scaled twins) is one change of the running ECU: the
// writes `writes` makes through the change go to the image and the running
// PEM one by one, each checked; the first that fails ends the change and
// every byte it wrote goes back (EPROMCodeChange: the PEM read back, the
// image marked when its PEM may hold part of the change). `writes` returns
// False for an edit it refuses; whatever it wrote goes back then too. True
// when every write went through.
bool Param_OneChange(EPROM& image, const std::function<bool(EPROMCodeChange& change)>& writes);
// One write of such a change at entry + offset of the change's image. False,
// with nothing written, where the entry has no address, or when the write
// (or an earlier one of the change) failed.
bool Param_WriteEntryByte(EPROMCodeChange& change, int16_t entry, uint8_t value, int32_t offset = 0);
bool Param_WriteEntryWord(EPROMCodeChange& change, int16_t entry, int32_t value, int32_t offset = 0);
bool Param_WriteEntryBlock(EPROMCodeChange& change, int16_t entry, const QByteArray& bytes);
