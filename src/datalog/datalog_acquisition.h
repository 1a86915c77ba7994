#pragma once
// What a recording asks of the box and which columns its run gets, derived
// from the ticked logged variables (numbers 0..50 of the catalogue) and the
// trigger when the recording starts:
//
// - the acquisition flags: raw quantities 0..43 that every record carries.
//   Flags decide which bytes a record holds; ticks decide which columns are
//   written. One quantity can feed several columns (the fuel ECU's engine
//   period feeds RPM, the MAF percentage and the duty cycle), and a flag can
//   be set with no column at all (a quantity only the trigger needs, the EZK
//   knock counter that every EZK recording follows);
// - the LiveVariableList: one (address byte, size) entry per set flag in a
//   fixed order, which is the order of the values in every streamed record;
// - the run's columns: "Time [s]", then the ticked variables' columns in a
//   fixed order that is not the order of their numbers (LH 2.3, EZK,
//   LH 2.2, EZF, aux inputs).
//
// The record decoder (datalog_decoder.h) walks the same flags and ticks in
// the same orders, so bytes, values and columns line up without any marker
// in the data.

#include "datalog/datalog_catalogue.h"
#include "device/live_stream.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class EPROM;

inline constexpr int16_t DATALOG_FLAG_COUNT = 44;
using DataLogTicks = std::array<bool, DATALOG_VARIABLE_COUNT>;
using DataLogFlags = std::array<bool, DATALOG_FLAG_COUNT>;

// The ECU whose quantity the trigger watches.
inline constexpr int32_t DATALOG_SOURCE_NONE = 0;
inline constexpr int32_t DATALOG_SOURCE_LH23 = 1;
inline constexpr int32_t DATALOG_SOURCE_EZK = 2;
inline constexpr int32_t DATALOG_SOURCE_LH22 = 3;
inline constexpr int32_t DATALOG_SOURCE_EZF = 4;

// The flags of the quantities the decoder and the trigger name.
inline constexpr int16_t DATALOG_FLAG_LH_HEAD = 0;
inline constexpr int16_t DATALOG_FLAG_LH_PERIOD = 1;
inline constexpr int16_t DATALOG_FLAG_LH_THROTTLE = 7;
inline constexpr int16_t DATALOG_FLAG_EZK_HEAD = 19;
inline constexpr int16_t DATALOG_FLAG_EZK_PERIOD = 20;
inline constexpr int16_t DATALOG_FLAG_EZK_KNOCK = 23;
inline constexpr int16_t DATALOG_FLAG_EZK_WOT = 27;
inline constexpr int16_t DATALOG_FLAG_LH22_PERIOD = 29;
inline constexpr int16_t DATALOG_FLAG_LH22_THROTTLE2 = 35;
inline constexpr int16_t DATALOG_FLAG_EZF_PERIOD = 36;
inline constexpr int16_t DATALOG_FLAG_EZF_THROTTLE2 = 42;
// Aux input i (1..4) is flag 39 + i; flags 40..42 also stand for EZF inputs.
inline constexpr int16_t DATALOG_FLAG_AUX_BASE = 39;

// The ticks of the catalogue's boxes as they stand now.
DataLogTicks DataLog_CurrentTicks();

// The flags of a recording: the ticks, the trigger option (DATALOG_TRIGGER_*)
// and its source, and the ignition image's ECU type (an EZK image always
// has its knock counter followed).
DataLogFlags DataLog_AcquisitionFlags(const DataLogTicks& ticks, int16_t trigger, int32_t triggerSource,
                                      int16_t ignitionEcuType);

// The list for the flags, with the RAM and bit-variable addresses of the two
// images; every address goes through Misc_LHRamAddress and is sent as its
// low byte.
LiveVariableList DataLog_AcquisitionList(const DataLogFlags& flags, const EPROM& fuel, const EPROM& ignition);

// "" when every image the flags need addresses from has its table of RAM
// variables; otherwise the message that refuses the recording (an image
// variant without such a table would have address 0 logged for each entry).
QString DataLog_CheckVariableTables(const DataLogFlags& flags, const EPROM& fuel, const EPROM& ignition);

// One column of a run: its caption, its width in twips (0: the grid's
// default) and the box whose value it shows (-1 for "Time [s]").
struct DataLogColumn {
    QString caption;
    int32_t width = 0;
    int16_t box = -1;
};
inline constexpr char16_t DATALOG_TIME_CAPTION[] = u"Time [s]";
// The columns of a run for the ticks: "Time [s]" first. Aux captions are
// composed from the aux inputs' settings as they stand.
std::vector<DataLogColumn> DataLog_RunColumns(const DataLogTicks& ticks);
// The captions and widths of the columns, as a run's header takes them.
QStringList DataLog_ColumnCaptions(const std::vector<DataLogColumn>& columns);
QList<int32_t> DataLog_ColumnWidths(const std::vector<DataLogColumn>& columns);

// A text as a column caption: TAB, CR and LF become blanks and characters
// that Windows-1252 cannot hold become "?", so that a saved run's header
// line reads back into the same columns.
QString DataLog_CaptionText(const QString& text);
