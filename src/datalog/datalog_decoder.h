#pragma once
// The record walk of a recording: every streamed DataLogRecord becomes one
// row of the recording's run, its values in the ticked variables' columns
// and its time in "Time [s]".
//
// A record holds the values of the acquisition list in list order, then a
// 4-byte trailer: b0 (the sample periods between the stream's start and the
// first record) and a 24-bit sample counter, low byte first. The blocks of
// the LH 2.3, EZK, LH 2.2, EZF and aux quantities run in the list's order;
// a block whose flag is set consumes its bytes, and a ticked box writes its
// cell in the next column. So the flags alone decide how many bytes are
// consumed and the ticks alone which cells are written, in the order of the
// headers (datalog_acquisition.h).
//
// Words of an ECU's RAM are assembled in the byte order of that ECU's own
// image, so loading one image never changes how the other ECU's values
// read; values the box measures itself (the wide-band and aux inputs, the
// LH 2.2 and EZF measurements) come low byte first.

#include "datalog/datalog_acquisition.h"
#include "shared/knock_counter.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class EPROM;
class LogRunModel;
class RunTable;

// What the images say about their values, taken when a recording starts.
struct DataLogImageFacts {
    bool fuelByteOrder = true;
    bool ignitionByteOrder = true;
    QString mafType;          // the fuel image's MAF type
    int16_t fuelCreator = 0;  // for the O2 correction's percentage
    // Masks of the fuel image's bit variables 1..4 and the ignition image's 1..2.
    std::array<uint8_t, 5> fuelMask{};
    std::array<uint8_t, 3> ignitionMask{};
    uint8_t ezfPressureOffset = 0;  // the ignition image's byte at address entry 57 (0 without it)
    static DataLogImageFacts Of(const EPROM& fuel, const EPROM& ignition);
};

// The quantities the blocks decoded. They start at 0 (false) with every
// timer tick and keep the last record's values from record to record, so a
// later block can use what an earlier one decoded and the trigger re-check
// reads the batch's last record.
struct DataLogValues {
    // LH 2.3
    double lhPeriodSeconds = 0;  // time of two revolutions
    int32_t lhRpm = 0;
    int32_t mafSignal = 0;
    int32_t mafAdc = 0;
    float pulseWidthMs = 0;
    bool bitA = false, bitB = false, bitC = false;
    int32_t throttleByte = 0;
    // The wide-band input, from whichever group carried it last.
    bool hasWideband = false;
    int32_t widebandRaw = 0;
    // EZK
    int32_t ezkRpm = 0;
    int32_t ezkIdle = 0, ezkWot = 0;
    bool ezkFullThrottle = false;
    // LH 2.2
    int32_t lh22Ticks = 0;
    double lh22RevolutionSeconds = 0;
    int32_t lh22Airflow = 0;
    float lh22PulseWidthMs = 0;
    bool lh22FullThrottle = false;
    // EZF
    int32_t ezfPeriod = 0, ezfDelay = 0;
    int32_t ezfRpm = 0;
    bool ezfFullThrottle = false;
};

// The EZK knock counter as a recording follows it: the knock-count display's
// total, and the last raw value (base of each record's "Knock count" cell);
// a last value below 0 takes the next record's counter as the base.
struct DataLogKnock {
    KnockCounter counter;
    int32_t lastRaw = -1;
    // After a (re)start of the stream: the next record seeds both.
    void SeedFromNextRecord() {
        lastRaw = -1;
        counter.SyncOnNextValue();
    }
};

// The "Time [s]" column: the time of the newest row, which every record's
// step (datalog_stream_check.h) and every pause the recorder adds move on.
struct DataLogTimeBase {
    double seconds = 0;  // the time of the newest row
    double samplePeriod = 0.1;
};

// A record's decoded values as they come, for code that follows a recording
// live; the time is the record's "Time [s]".
using DataLogRecordHook = std::function<void(const DataLogValues& values, double time)>;

// What the walk changes besides the run.
struct DataLogWalkState {
    DataLogTimeBase time;
    DataLogValues values;
    DataLogKnock knock;
    const DataLogRecordHook* onRecord = nullptr;
};

class DataLogDecoder {
public:
    DataLogDecoder() = default;
    // `valueSize`: the bytes of a record before its trailer (the list's RecordSize).
    DataLogDecoder(const DataLogFlags& flags, const DataLogTicks& ticks, const DataLogImageFacts& facts, int32_t valueSize);

    int32_t ValueSize() const { return valueSize_; }
    int32_t RecordLength() const { return valueSize_ + DATALOG_TRAILER_SIZE; }

    // Decodes the values part of one record (`size` bytes; nothing beyond it
    // is read) into row `row` of `table` from column 1 on; returns the bytes
    // the blocks consumed. `boxes`, when given, receives the box of every
    // cell written, in column order.
    int32_t DecodeValues(const uint8_t* record, int32_t size, RunTable& table, int32_t row, DataLogValues& values,
                         DataLogKnock& knock, std::vector<int16_t>* boxes = nullptr) const;

    // Writes one whole record (RecordLength() bytes) as a new row of `run`:
    // its values, then its time, `step` seconds after the row before. The
    // row is begun, not yet shown (LogRunModel::CommitRows).
    void WriteRecord(const QByteArray& record, double step, LogRunModel& run, DataLogWalkState& state) const;

private:
    DataLogFlags flags_{};
    DataLogTicks ticks_{};
    DataLogImageFacts facts_;
    std::array<int16_t, 4> auxDecimals_{};
    int32_t valueSize_ = 0;
};
