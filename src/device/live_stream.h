#pragma once
// The live-data commands of the box: the list of values it samples, single
// samples for the monitors and traces, and the timed record stream of the
// data logger.
//
// LiveVariableList (sent by DataLog_Configure): count, then (address, size)
// pairs. LiveRecord: the values in list order, each its size in bytes, no
// framing. DataLogRecord: a LiveRecord followed by a 4-byte trailer (start
// offset in sample periods, then a 24-bit sample counter, low byte first).

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr int32_t DATALOG_TRAILER_SIZE = 4;

// A LiveVariableList as a page builds it: the address byte and the size byte
// of each entry, in list order.
struct LiveVariableList {
    QByteArray addresses;
    QByteArray sizes;
    // Appends an entry: the low byte of `address` (an ECU RAM address already
    // mapped to the byte the box takes, or a box source) and its size.
    void Add(int32_t address, int32_t size);
    int32_t Count() const { return static_cast<int32_t>(addresses.size()); }
    // The bytes of one LiveRecord of this list.
    int32_t RecordSize() const;
};

// Sends the list (equal lengths, at most 255 entries). The record size
// becomes the list's, also when the box cannot be reached.
bool DataLog_Configure(const LiveVariableList& list);
// The same with addresses and sizes as two arrays in list order.
bool DataLog_Configure(const QByteArray& addresses, const QByteArray& sizes);
// The stream's sampling period in milliseconds (the data logger sends 200,
// 100 or 50 for 5, 10 or 20 samples per second).
bool DataLog_SetRate(uint8_t periodMs);
// Discards pending records, then starts the stream.
bool DataLog_StartStreaming();
bool DataLog_StopStreaming();
// Sent on every data-logger tick while streaming.
bool DataLog_KeepAlive();
// The same, telling what the box made of it: true when it took it, false
// when it said it did not, nothing when no such answer came (the box may
// then have carried it out or not).
std::optional<bool> DataLog_TryStartStreaming();
std::optional<bool> DataLog_TryKeepAlive();
// The keep-alive sent while the link waits for a late answer: the box gets
// it in time, its answer is taken by nobody (Comms_SendUnanswered). False
// when the box is away.
bool DataLog_SendKeepAliveUnanswered();
// One LiveRecord (record-size bytes), or nothing. A sample whose answer did
// not come in time is awaited like any reply given up on
// (Comms_LateReplyAwaited): no later sample takes it.
QByteArray DataLog_ReadSample();
// What one collection of streamed records brought.
struct DataLogDownload {
    // The DataLogRecords that arrived whole, back to back in order of arrival.
    QByteArray records;
    // Records given up: one whose reports came cut short, or out of order (a
    // first report cut off by the next first report), or that lost reports
    // to a full ring of the link. Each is counted once, by its first report,
    // however many of its reports come late or twice, and none of its bytes
    // is kept. Continuations without their first report make no count.
    int32_t broken = 0;
    // The collection ended at its size limit: more records may be waiting.
    bool full = false;
    // A record whose continuation has not come yet waits in the link for the
    // next collection (a start of the stream would discard it).
    bool unfinished = false;
    // For each record: its first report cut off a record that still waited
    // for its continuations, so its own continuations may be that record's,
    // come late (its counter then is that record's, not its own).
    std::vector<bool> afterCutOff;
    // For each record: the records given up (counted in `broken`) since the
    // whole record before it, or since the collection began for its first
    // (those of the collection before that came after its last whole record
    // are that collection's `broken` beyond its records' own). Each took a
    // counter value of the box, so a record whose counter steps on further
    // comes after records that were lost before the link saw them.
    std::vector<int32_t> givenUpBefore;
    // For each record: the system's input buffer may have run over since the
    // whole record before it (or, for its first, since the collection before
    // that ended), so records the box sent may have been lost in between
    // before the link saw them (Comms_StreamLossPending).
    std::vector<bool> afterPossibleLoss;
    // For each record: such a possible loss lies between its first report
    // and its last, so its continuations (and its counter, in the last) may
    // be of a later record, or its last report a middle one of another.
    std::vector<bool> possibleLossWithin;
    // Such a possible loss came after the last whole record (or, with none,
    // since the collection before), and no whole record has followed it yet.
    bool possibleLossAfter = false;
    // When the link began reading the run of waiting reports that showed the
    // latest possible loss (steady seconds): what the buffer lost came
    // before then.
    double lossResumedAt = 0;
};
// The streamed DataLogRecords that have arrived. A record is taken only when
// its first report and as many continuation reports as its length needs came
// whole and in order; a record whose continuation is still on its way is
// left for the next collection. What the link holds is collected also after
// the box went away (the record it cut off then counted) and after the link
// was opened again (a record cut off by the reopen is counted, never
// finished by reports of the new handle). Bounded however the box streams.
// Reports lost before the link saw them (the system's input buffer full)
// cannot be seen here, only where they may have been lost: a record put
// together across such a loss looks whole but says so (possibleLossWithin),
// and the counter of one after it, judged against the records before it,
// tells how many were lost (afterPossibleLoss, givenUpBefore).
// `recordWait`: how long at most to wait for the rest of a record whose
// first report has come (0: only as long as for any report, 1 ms; a tick
// leaves such a record for the next collection, while the end of a stream
// waits for it).
DataLogDownload DataLog_DownloadRecords(double recordWait = 0);
// Discards the streamed reports the link holds and those on their way.
void DataLog_DiscardRecords();
// How many collections at most it takes to empty the link of what it holds.
int32_t DataLog_CollectionsToEmptyLink();
// The records of DataLog_DownloadRecords alone; nothing when none was whole.
QByteArray DataLog_Download();
// The record size of the last configuration (LiveRecord length).
int32_t DataLog_GetRecordSize();
