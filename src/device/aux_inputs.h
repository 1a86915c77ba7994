#pragma once
// The five analog inputs of the box besides its ECU connections: inputs 1 to
// 4 are general-purpose aux inputs, input 5 is the wide-band air/fuel-ratio
// input. Each has a name, an enable flag, a conversion law from volts to the
// displayed value, a unit, a number of decimals and a filter coefficient that
// the box applies to the signal.
//
// The settings live in the settings store, section "AuxInputs", one record
// per input under the keys "1" to "5":
//   Name=<escaped>;Enabled=1|0;Unit=<escaped>;Dec=<n>;Filter=<n>;LawIn=<v>|<v>...;LawOut=<v>|<v>...
//
// Whatever the store holds, the settings stay sound: decimals 0..10, filter
// 0..5, law points finite and strictly ascending in volts (so conversion never
// divides by zero), every law with at least one point. Input numbers outside
// 1..5 and rows outside the law are ignored by setters and give neutral values
// from getters.

#include <QString>
#include <cstdint>

inline constexpr int16_t AUX_INPUT_COUNT = 5;
inline constexpr int16_t AUX_INPUT_WIDEBAND = 5;
inline constexpr int16_t AUX_DECIMALS_MAX = 10;
inline constexpr int16_t AUX_FILTER_MAX = 5;  // 0 no filtering, 5 most filtering

// Reads the five records and sends each input's filter to the box (start-up),
// telling the user when the box did not confirm one.
void AuxInputs_Init();
// Reads all five records from the store and sends each input's filter until
// the box confirms it (AuxInputs_SetFilterUntilConfirmed); True once the box
// confirmed every filter sent. After one it never confirmed, the rest are
// only read.
bool AuxInputs_Load();
// Writes all five records to the store.
void AuxInputs_Save();
// Puts every input back to its state without a stored record, sending nothing
// (test fixtures).
void AuxInputs_ResetState();

bool AuxInputs_IsEnabled(int16_t input);
void AuxInputs_SetEnabled(int16_t input, bool enabled);
QString AuxInputs_GetName(int16_t input);
void AuxInputs_SetName(int16_t input, const QString& name);
QString AuxInputs_GetUnit(int16_t input);
void AuxInputs_SetUnit(int16_t input, const QString& unit);
int16_t AuxInputs_GetDecimals(int16_t input);
// Limited to 0..AUX_DECIMALS_MAX.
void AuxInputs_SetDecimals(int16_t input, int16_t decimals);
int16_t AuxInputs_GetFilter(int16_t input);
// Stores the coefficient (limited to 0..AUX_FILTER_MAX) and sends it to the
// box at once on the input's channel; the result is the box command's. A
// failed command is not retried and the stored coefficient stays.
bool AuxInputs_SetFilter(int16_t input, int16_t coefficient);

// Every filter the box must hold goes to it until the box confirms it
// (Comms_SendUntilConfirmed): a filter request or its answer lost now and
// then on a working link would otherwise leave the box filtering an input
// otherwise than the program shows and stores, untold. Each of these returns
// True once the box confirmed it. Within a periodic tick the tick's first
// unanswered request ends the tries (CommsTick), and the tick's caller sends
// the filters again at a later tick; a click (or the start-up) that gets
// False tells the user (AuxInputs_TellUnlessConfirmed).
//
// AuxInputs_SetFilter until the box confirms it.
bool AuxInputs_SetFilterUntilConfirmed(int16_t input, int16_t coefficient);
// Channel filter presets of the ECUs that read a sensor through the box's
// inputs, as a mask.
inline constexpr int AUX_PRESETS_LH22 = 1;
inline constexpr int AUX_PRESETS_EZF = 2;
// The stored filters of inputs 1 to 4, then the channel filters of
// `presets` (LH 2.2 before EZF), each until the box confirms it; True once it
// confirmed all. The first one it never confirmed ends the sending.
bool AuxInputs_SendFiltersUntilConfirmed(int presets = 0);
inline constexpr const char* AUX_MSG_FILTER_NOT_CONFIRMED =
    "The Brightmoor device did not confirm the filtering coefficient of an aux input, so it may filter that input "
    "otherwise than set. Check the connection to the Brightmoor device, then click Save in Configure aux inputs to "
    "send the coefficients again.";
// After the filters of a click or the start-up: AUX_MSG_FILTER_NOT_CONFIRMED
// unless `confirmed`, or unless the box is away (the dialog's live test and
// the live pages, which show it away, send every filter again once they find
// it; the recording's start does).
void AuxInputs_TellUnlessConfirmed(bool confirmed);

// "<name> (aux <n>)" when enabled with a name that is not only blanks,
// otherwise "(aux <n>)".
QString AuxInputs_GetCaption(int16_t input);
// Box analog channel: inputs 1..4 -> 2..5, input 5 and any other number -> 0.
int32_t AuxInputs_GetChannel(int16_t input);
// Live-data source: inputs 1..4 -> 5..8, input 5 and any other number -> 11.
int32_t AuxInputs_GetLogSource(int16_t input);

// The law applied to a raw box reading (65536 = 5.0 V): the first output at or
// below the first point, the last output at or above the last point, the
// straight line between neighbouring points otherwise.
double AuxInputs_Convert(int16_t input, int32_t raw);
// The converted value with the input's decimals ("0", "0.0", ...) and the
// user's decimal separator.
QString AuxInputs_FormatValue(int16_t input, int32_t raw);
// AuxInputs_FormatValue, then a space and the unit when there is one.
QString AuxInputs_FormatValueWithUnit(int16_t input, int32_t raw);

// Sends the stored filters of inputs 1 to 4 (AuxInputs_SendFiltersUntilConfirmed);
// always false.
bool AuxInputs_SendFilters();
// Channel filter presets for LH 2.2 and EZF images, each sent until the box
// confirms it; true whatever the box answers.
bool AuxInputs_SetFiltersLH22();
bool AuxInputs_SetFiltersEZF();

// The conversion law, rows from 0.
int32_t AuxInputs_GetLawSize(int16_t input);
double AuxInputs_GetLawIn(int16_t input, int32_t row);
double AuxInputs_GetLawOut(int16_t input, int32_t row);
// Moves one point to other volts; refused (false) when the volts are not
// finite or would not lie strictly between the neighbouring points.
bool AuxInputs_SetLawIn(int16_t input, int32_t row, double volts);
// Refused (false) for a value that is not finite.
bool AuxInputs_SetLawOut(int16_t input, int32_t row, double value);
// True while the law is only the placeholder point (0 V, 0).
bool AuxInputs_IsLawUndefined(int16_t input);
// Puts the point in its sorted place: an equal voltage replaces that point's
// output; an undefined law has its placeholder replaced. Values that are not
// finite are ignored.
void AuxInputs_InsertLawRow(int16_t input, double volts, double value);
// Removes a row (rows beyond the law are ignored); deleting the only row
// leaves the undefined placeholder (0 V, 0).
void AuxInputs_DeleteLawRow(int16_t input, int32_t row);

// The record texts of the store, and their escaping: every character below 32,
// ";", "=", "%" and from 127 on is written as "%" and four upper-case
// hexadecimal digits of its 16-bit code.
QString AuxInputs_Escape(const QString& text);
// "%" and four hexadecimal digits give that character; four characters that
// are no hexadecimal number give a space.
QString AuxInputs_Unescape(const QString& text);
// The value of `key` in a record (unescaped), or `defaultValue` unchanged
// when the record has no such field. Keys are compared case-sensitively.
QString AuxInputs_GetField(const QString& record, const QString& key, const QString& defaultValue);

// The air/fuel ratio of a raw wide-band reading: aux input 5's law, as a single.
float Misc_AFRFromWideband(int32_t raw);
// 14.7 / Misc_AFRFromWideband(raw). Not a number when the law gives an air/fuel
// ratio of 0: Num_Format shows it as "-", and auto-tune must skip it.
double Misc_EquivalenceRatioFromWideband(int32_t raw);
