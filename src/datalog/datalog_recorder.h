#pragma once
// Recording: the Start/Stop of the data-logging page and the timer that
// drives a recording.
//
// A start opens a new run, checks the request (something ticked, a rate, a
// trigger source when a trigger is chosen, the ignition on, images that
// say where their variables are), sends the box the acquisition list, the
// aux filters and the sampling period, writes the run's header and, without
// a trigger, starts the stream. Every tick of the page's timer then either
// waits for the trigger condition (one read of the trigger quantity) or,
// while running, follows the ignition, keeps the stream alive, downloads
// the records that arrived and writes one row per record, and falls back to
// waiting when the trigger condition has gone.
//
// "Time [s]" stays continuous: each record adds its sample-counter steps
// times the sample period, and every pause of the stream (trigger gone,
// ignition off, a restart, the box away, the roll-over to a new run) adds
// its real length once an earlier stream of the recording has run: from
// when the newest row was sampled to the request that started the stream
// again, which is also where the new stream's sample times are carried on
// from, on the steady clock, so setting the time of day never moves the
// column and no restart leaves an error for the next to add to. The counter
// is re-based at every restart of the stream. A run holds at most
// DATALOG_MAX_ROWS rows: the recording goes on in a new run, the rest of a
// batch included.
//
// A running recording whose keep-alive the box denies, or that gets no
// record for a second and two sample periods while the ignition is on
// (before a stream's first record, for as long as the box may put it off by
// its largest start offset, while it confirms the keep-alives), asks the
// box afresh whether the ignition is on (the box ends its stream with the
// ignition, and the watcher's last answer may be older than that): when it
// is, it sets the box's log up again as after an ignition-off, and tries
// again on every tick; meanwhile its status says so instead of "Running".
// The box takes a start also while the ignition is off, so a stream is
// started, the first one too, only on such a fresh answer that the ignition
// is on and has been long enough, and is the recording's only once the box
// says, asked after it took the start, that the ignition is still on; a
// stream found running while the ignition is off is ended, and what the
// link holds of it then is no part of the recording. It says
// "Waiting for ignition" while the box says the ignition is off (a question
// it did not answer leaves the last answer standing) and until the ignition
// has been on long enough for the stream to start again; a stream that waits
// as it should for its first record is "Running". Only records whose reports all
// came whole and in order become rows, and only when their sample counter
// fits (datalog_stream_check.h); every other record is dropped and counted,
// and so are the records the system's input buffer lost: by the counter of
// the record after them, or, where the stream ended first, as many as the
// time shows at least (DroppedAtLeast). Samples the box left out are a
// longer step, never a count. Nothing the link holds is thrown away unseen:
// before every start of the stream, and at Stop, a record whose reports are
// on their way is waited for (a sample period at most), the box ends the
// stream, and every whole record the link holds is collected and judged;
// what cannot become a row is counted. The link keeps what it holds when
// anyone opens it again.
//
// Every stream command's outcome is one of three: the box took it, it said
// it did not, or its answer never came (lost or late), and then it may have
// carried it out or not. A start whose answer never came is taken as a
// start: its pause counts in the time column and the stream's first record
// is awaited as after any start, but what it sends waits, judged and not yet
// a row, until the box says, asked after it, that the ignition is on (an
// answer the link lets no request ask for until a late answer can no longer
// come: meanwhile every tick only collects what arrived). Found off instead,
// the stream is ended, what it sent counted as dropped (it cannot tell
// whether the box sampled it before the ignition went off) and the rest
// discarded. A keep-alive whose answer never came leaves the stream as it
// was: the next one, or the quiet, tells. A tick never waits for the link
// (CommsTick): while a late answer is awaited it only collects what arrived
// and sends the box the keep-alive its stream needs (one whose answer nobody
// takes, once the last that went out is a second old: the box ends its
// stream two seconds after the last keep-alive it got), and at its first
// request that goes unanswered it leaves the rest for a later tick; a
// request the tick may not send goes nowhere and counts as never sent.
//
// The recording writes into the run it created (Slot()), whichever run the
// page shows meanwhile (a log file loaded during a recording gets a run of
// its own). The page hears of every change through `changed` (the status
// text, the Start/Stop state, its lock and its timer) and `knockChanged`
// (the knock-count display).

#include "datalog/datalog_acquisition.h"
#include "datalog/datalog_decoder.h"
#include "datalog/datalog_stream_check.h"
#include "shared/ign_on_off_watcher.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// While the link waits for a late answer, a running recording's tick sends
// the box a keep-alive whose answer nobody takes once the last keep-alive
// that went out is this old: well within the time the box streams without
// one (BOX_STREAM_KEEPALIVE_SECONDS), whatever the pace of the ticks.
inline constexpr double DATALOG_KEEPALIVE_UNANSWERED_AFTER_SECONDS = 1.0;

// DataLogState.
inline constexpr int32_t DATALOG_STOPPED = 0;
inline constexpr int32_t DATALOG_WAITING = 1;
inline constexpr int32_t DATALOG_RUNNING = 2;

class DataLogRecorder : public QObject {
    Q_OBJECT
public:
    DataLogRecorder();
    ~DataLogRecorder() override;

    int32_t State() const { return state_; }
    // A recording is on (running or waiting for its trigger): the page is
    // locked and its timer runs.
    bool Recording() const { return state_ != DATALOG_STOPPED; }
    // "Stopped", "Running" or "Waiting for trigger condition"; while a
    // running recording gets no records, what it waits for instead of
    // "Running" ("Waiting for ignition", "No data from box, retrying").
    const QString& Status() const { return status_; }

    // The knock-count display: whether it counts (an EZK recording) or shows
    // "-", whether it is enabled, and its total and highlight.
    bool KnockShown() const { return knockShown_; }
    bool KnockEnabled() const { return knockEnabled_; }
    const KnockCounter& Knock() const { return walk_.knock.counter; }

    // The run being recorded (the last one after a stop); -1 before any.
    int32_t Slot() const { return slot_; }
    int32_t TriggerSource() const { return triggerSource_; }
    // The box's log is set up for the recording (and its stream started or
    // waiting for the trigger).
    bool DeviceLogActive() const { return stream_ != Stream::Down && stream_ != Stream::Ending; }
    double TimeBase() const { return walk_.time.seconds; }
    int32_t LastSampleCounter() const { return check_.LastCounter(); }
    // The grid row the next record fills (row 0 is the header).
    int32_t NextRow() const;
    const DataLogFlags& Flags() const { return flags_; }
    const LiveVariableList& List() const { return list_; }
    const DataLogDecoder& Decoder() const { return decoder_; }
    // Records of this recording that did not become rows, each counted
    // once: records whose reports came broken or out of order or found the
    // link's ring full, strays found by their sample counter, records the
    // system's input buffer lost (by the counter of the record after them,
    // else as many as the time shows at least), a record of several reports
    // such a loss may lie within, records of another list, a record still
    // waiting for its continuation or for its judgment when the stream
    // restarted or stopped, records left when the roll-over found no room
    // for a new run, and records of a stream whose start the box left
    // unanswered found with the ignition off before the box could be asked
    // again. Samples the box left out are none of them.
    int32_t DroppedRecords() const { return dropped_; }
    // Part of that count is only a lower bound: records the system's input
    // buffer lost where no later record's counter told how many.
    bool DroppedAtLeast() const { return droppedAtLeast_; }

    // Called with the decoded values of every record written (live
    // follow-ups of a recording); empty to stop.
    void SetRecordHook(DataLogRecordHook hook) { hook_ = std::move(hook); }

    // Everything back to program start, without box traffic (test fixtures).
    void Reset();

signals:
    void changed();
    void knockChanged();

private:
    friend void DataLog_StartStop();
    friend QString DataLog_PrepareRun();
    friend bool DataLog_StartDeviceLog();
    friend void DataLog_Timer();
    friend void DataLog_StopRecording();

    void start();
    void stop();
    void waitingTick();
    // The trigger condition holds: the log set up when it is not, and the
    // stream started.
    void startOnTrigger();
    void runningTick();
    bool triggerGone() const;
    // Collects the records the link holds, as many collections as it takes
    // to empty it (waiting for a record on its way at the end of a stream),
    // and writes the whole, trusted ones as rows (the knock
    // display told of what they changed); true when rows were written. A
    // roll-over among them restarts the stream once they are all written.
    bool collectAll(bool waitForRecordOnItsWay = false);
    // One collection, waiting for a record whose first report has come
    // when asked to; `full`: it ended at its size limit.
    bool collect(bool& full, bool waitForRecordOnItsWay);
    void writeRows(const std::vector<DataLogStreamCheck::Row>& rows);
    // Sets the box's log up again and, once what the old stream sent is
    // collected, restarts the stream; the device log stays inactive when
    // that fails.
    void restartDeviceLog();
    // The status of a running recording after a tick.
    void showProgress();
    // The ignition as the watcher tells it (its last answer may be 0.1 s
    // old), and as the box answers now (a question it does not answer leaves
    // the last answer standing); both kept in ignition_. Asked now, an
    // ignition found off, or not on long enough, is noted (noteIgnitionOff).
    int32_t ignition();
    int32_t ignitionAskedNow();
    // The ignition is off: the stream has ended with it, and what the link
    // holds of it is collected.
    void ignitionFoundOff();
    void countDropped(int32_t records);
    // Counts what the input buffer lost that no record came to tell.
    void countLostUnseen();
    // No record for this long (a second and two sample periods): the stream
    // has stopped.
    double stallSeconds() const;
    // How long the stream may send nothing before it counts as stopped, and
    // whether it has been quiet longer.
    double quietAllowed() const;
    bool stalled() const;
    // Rows come, or the recording waits for them as it should.
    bool rowsComeAsTheyShould() const;
    // Sends the keep-alive of the tick: true when the box confirmed it, false
    // when it denied it (its stream has ended), nothing when no answer came
    // (or the tick may not send it: then nothing went out).
    std::optional<bool> keepAlive();
    // While the link waits for a late answer: the keep-alive whose answer
    // nobody takes, once the last one that went out is
    // DATALOG_KEEPALIVE_UNANSWERED_AFTER_SECONDS old, so that the box keeps a
    // stream of the recording's; noted as one whose answer never came.
    void keepAliveUnanswered();
    // Asks the box now whether the ignition is on: the watcher's state, or
    // nothing when the question went unanswered.
    std::optional<int32_t> ignitionAnswered();
    // Until when the box may have streamed (steady seconds), reckoned from
    // the requests that kept it alive or ended it, as the newest row's time
    // is from the request that started it.
    double streamedUntil() const;
    // A keep-alive went out at `sent`, and the box confirmed it or not.
    void keptAlive(double sent, bool confirmed);
    // The latest the box can have sampled a record of the stream: it ends
    // the stream when it gets no keep-alive in time, and with the ignition.
    double streamEndsBy() const;
    // Tells the box to end its stream.
    void endStream();
    void noteIgnitionOff();
    bool openNextRun();
    void resumeAfterRollOver();
    // How a start of the stream went.
    enum class StreamStart {
        Started,             // the box took it, or may have: the stream is Unconfirmed or Running
        IgnitionNotOn,       // the box said the ignition is off or not on long enough, before or after the start
        IgnitionUnanswered,  // the question before the start went unanswered
        Refused,             // the box said it did not start
        NotSent,             // the tick may send no request now: nothing went out
    };
    // Starts the stream (the start discards what the link still holds) once
    // the box says afresh that the ignition is on and has been long enough,
    // and asks again once the box took the start (confirmStream).
    StreamStart startStream();
    // A stream the box took, or may have, is the recording's once the box
    // says, asked now, that the ignition is on and has been long enough:
    // then what it sent becomes rows. Found off, the stream is ended; left
    // unanswered, asked again on a later tick. Nothing while the link waits
    // for a late answer. `rightAfterStart`: the box has sent nothing yet
    // that the recording collected.
    void confirmStream(bool rightAfterStart = false);
    // The records of a stream that was never confirmed are no rows: counted
    // as dropped.
    void dropUnconfirmed();
    // A stream of the recording (re)started, its request sent at `requested`
    // and answered now (`sure`: the box said it took it; otherwise its answer
    // never came and it may have): the pause from the newest row's sample
    // time to the request counts once an earlier stream has run; the counter
    // and the knock base are taken afresh from the next record.
    void streamStarted(double requested, bool sure);
    // The tick may send no request now (CommsTick): the link waits for a
    // late answer, or a request of this tick went unanswered. Outside ticks
    // requests wait for the link instead, and this is false.
    bool tickRefuses() const;
    // The box can be asked nothing now (a late answer awaited, or
    // tickRefuses): the tick only keeps the stream alive, collects what
    // arrived and tells its status. True when so.
    bool boxBusy();
    void setStatus(int32_t state, const QString& status);
    void setKnockEnabled(bool enabled);

    int32_t state_ = DATALOG_STOPPED;
    QString status_;
    int16_t trigger_ = 0;
    int32_t triggerSource_ = 0;
    std::unique_ptr<IgnOnOffWatcher> watcher_;
    // The questions the box answered, and the ignition state read last.
    std::shared_ptr<int32_t> ignitionAnswers_;
    int32_t ignition_ = IGNITION_OFF;
    // The box's log and stream as far as the box's answers tell: Down, the
    // log is set up again before the next start (not yet, the ignition went
    // off, a command failed, a start was refused) and nothing the box sends
    // is the recording's; Ending, the same while a stream whose records are
    // rows may still send (a restart under way, the roll-over's start put off
    // for a late answer); SetUp, set up with no stream started (waiting for
    // the trigger); Unconfirmed, a stream the box took, or may have, before
    // it said that the ignition is still on, whose rows wait in pending_;
    // Running, its records are rows.
    enum class Stream { Down, Ending, SetUp, Unconfirmed, Running };
    Stream stream_ = Stream::Down;
    std::vector<DataLogStreamCheck::Row> pending_;
    bool streamRan_ = false;
    bool inTick_ = false;
    bool inCollect_ = false;
    // The recording stopped within a collection, which collects once more
    // at its end.
    bool stoppedInCollect_ = false;
    bool stopping_ = false;
    // A roll-over stopped the stream during the collection.
    bool rolledOver_ = false;
    // The last collection left a record in the link whose continuation has
    // not come yet.
    bool unfinished_ = false;
    int32_t slot_ = -1;
    int32_t periodMs_ = 0;
    double rate_ = 0;
    DataLogTicks ticks_{};
    DataLogFlags flags_{};
    LiveVariableList list_;
    std::vector<DataLogColumn> columns_;
    DataLogDecoder decoder_;
    DataLogWalkState walk_;
    DataLogStreamCheck check_;
    // Steady seconds: the last (re)start of the stream, the last tick that
    // brought rows, written or pending (or the start of the running
    // recording), and the last that wrote rows.
    double streamStartedAt_ = 0;
    // How long the answer to the last start the box answered took.
    double wayToLink_ = 0;
    double rowsArrivedAt_ = 0;
    double rowsWrittenAt_ = 0;
    // The keep-alives of the stream (its start the first of them): when the
    // last went out and the last the box confirmed, the first it denied
    // since (infinity: none), whether each went out before the box stopped
    // waiting for it and was confirmed, and the latest the box can stream:
    // as long as it waits for the next after the last one that went out
    // while it could still stream (one that reaches a stream that ended
    // starts nothing), from its exchange's end.
    struct KeepAlives {
        double lastSent = 0;
        double confirmed = 0;
        double denied = 0;
        bool inTime = false;
        double keptUntil = 0;
    };
    KeepAlives keepAlives_;
    // When the recording told the box to end the stream (infinity while it
    // runs).
    double streamEndedAt_ = 0;
    bool firstRecordCame_ = false;
    // When the ignition was first found off since the stream started
    // (infinity: not yet).
    double ignitionSeenOffAt_ = std::numeric_limits<double>::infinity();
    // The stream was started again because it stopped, or would not start,
    // and no row has come since; whether the running stream was started for
    // another reason (a start, the ignition back, a roll-over, the trigger),
    // and when the last such start was.
    bool afterFault_ = false;
    bool streamInGoodStanding_ = false;
    double goodStartAt_ = 0;
    DataLogRecordHook hook_;
    int32_t dropped_ = 0;
    bool droppedAtLeast_ = false;
    bool knockShown_ = false;
    bool knockEnabled_ = false;
};

DataLogRecorder& DataLog_Recorder();

// The page's Start/Stop: starts a recording when none is on, else stops it.
void DataLog_StartStop();
// The checks and preparation of a new recording, whose run has just been
// created: "" when it may start, else the message to show.
QString DataLog_PrepareRun();
// (Re)configures the box's data log: stop, the list, the aux filters, the
// sampling period in milliseconds. True when the box took all of it.
bool DataLog_StartDeviceLog();
// One tick of the page's timer during a recording: a tick of the link
// (CommsTick), which never waits for the box.
void DataLog_Timer();
// The one read of the trigger quantity while a recording waits: true when
// the condition of the trigger option (DATALOG_TRIGGER_*) holds for the
// source's ECU. A read that fails never satisfies it.
bool DataLog_ReadTriggerCondition(int16_t trigger, int32_t source);
// Ends a recording on any way out (the window closing): the stream stopped,
// the rows kept, the page unlocked. Nothing when none is on.
void DataLog_StopRecording();
