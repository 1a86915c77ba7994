#pragma once
// The seams between the program and the outside world: time, settings,
// questions to the user, the progress display, sound and the clipboard.
// main() installs the production implementations; every test fixture installs
// fakes, so behaviour that waits, asks or plays sound runs instantly and
// deterministically under test.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since local midnight, with sub-second resolution (wraps at 86400).
    virtual double SecondsSinceMidnight() = 0;
    // A monotonic time in seconds, for measuring durations.
    virtual double SteadySeconds() = 0;
    // Blocks the calling thread; no events are processed meanwhile.
    virtual void SleepMs(int32_t milliseconds) = 0;
};

// Settings by section and key. A value that cannot be read (no store, a
// store that holds garbage) reads as the default given.
class SettingsStore {
public:
    SettingsStore();
    virtual ~SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    // Different for every store made in the process, also one made where an
    // earlier one was: what is kept in memory from one store's settings (the
    // PEM marks) is never taken for another's.
    int64_t Identity() const { return identity_; }
    virtual QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) = 0;
    // Stores the value, or removes the key, and checks that the store took
    // it: the empty text when it did, otherwise why not, in words that
    // follow "The settings could not be saved: " ("the file ... is
    // read-only"). A write that failed is reported to the settings health
    // (settings_health.h), which tells the user once in a run.
    QString SaveSetting(const QString& section, const QString& key, const QString& value);
    QString DeleteSetting(const QString& section, const QString& key);

protected:
    // The write itself, checked: the empty text, or why it did not reach the store.
    virtual QString Store(const QString& section, const QString& key, const QString& value) = 0;
    virtual QString Remove(const QString& section, const QString& key) = 0;

private:
    int64_t identity_;
};

// Message box button sets and answers, with the classic numeric codes so that
// the code reads like the descriptions of each dialog.
enum class MsgButtons { OKOnly = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class MsgIcon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class MsgAnswer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

class Prompter {
public:
    virtual ~Prompter() = default;
    // An empty title shows the application's title.
    virtual MsgAnswer MsgBox(const QString& text, MsgButtons buttons, const QString& title, MsgIcon icon) = 0;
    // Returns nothing when the user cancels.
    virtual std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // Filters use the "Description (*.ext)|*.ext" form. An empty result means cancelled.
    virtual QString OpenFileName(const QString& title, const QString& filter, const QString& initialPath) = 0;
    virtual QString SaveFileName(const QString& title, const QString& filter, const QString& initialPath) = 0;
    // A save dialog offering several filters: filterIndex (1-based) chooses the
    // filter shown first and receives the one the user chose. The file name
    // gets the chosen filter's extension when the user typed none. This
    // default asks SaveFileName and leaves the index as it was.
    virtual QString SaveFileNameWithFilter(const QString& title, const QString& filter, const QString& initialPath,
                                           int32_t& filterIndex) {
        return SaveFileName(title, filter, initialPath);
    }
};

// What the progress display shows: kept by a wait of its own inside a
// longer operation, and put back afterwards (Misc_ProgressBorrow).
struct ProgressShown {
    QString caption;
    int32_t total = 0;
    int32_t count = 0;
    bool cancelOffered = false;
    bool cancelled = false;  // Cancel clicked and not yet cleared
};

// The shared progress display of long operations and the busy cursor.
class Progress {
public:
    virtual ~Progress() = default;
    // What the open display shows; for a closed one, nothing shown.
    virtual ProgressShown Shown() = 0;
    // Puts what the open display shows back as kept (Shown); nothing while closed.
    virtual void Show(const ProgressShown& shown) = 0;
    virtual void Start(const QString& caption, int32_t total) = 0;
    virtual void Update(int32_t count) = 0;
    virtual void UpdateSingle() = 0;
    virtual void SetCancel(bool show) = 0;
    virtual bool Cancelled() = 0;
    virtual void End() = 0;
    virtual bool Active() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Stops whatever plays and starts the given RIFF WAVE bytes; returns at once.
    virtual void Play(const QByteArray& wav) = 0;
    virtual void Stop() = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Nothing when the clipboard cannot be read.
    virtual std::optional<QString> GetText() = 0;
    virtual bool SetText(const QString& text) = 0;
};

class HidTransport;

// The one registry of installed services. Every member is always set: until
// something is installed, harmless defaults stand in (real clock, settings in
// memory, a prompter that answers Cancel, no sound, a clipboard in memory).
struct ServiceRegistry {
    Clock* clock = nullptr;
    SettingsStore* settings = nullptr;
    Prompter* prompter = nullptr;
    Progress* progress = nullptr;
    SoundPlayer* sound = nullptr;
    Clipboard* clipboard = nullptr;
    HidTransport* hid = nullptr;
};

ServiceRegistry& Services();
// Puts the harmless defaults back (used by test fixtures on tear-down).
void Services_ResetToDefaults();

// The message box helpers every caller uses; an empty title means "Brightmoor".
MsgAnswer Misc_MsgBox(const QString& text, MsgButtons buttons = MsgButtons::OKOnly, const QString& title = QString(),
                      MsgIcon icon = MsgIcon::None);

inline constexpr const char* APP_TITLE = "Brightmoor";

// The shared progress display, through the installed Progress service.
void Misc_ProgressStart(const QString& caption, int32_t total);
void Misc_ProgressUpdate(int32_t count);
void Misc_ProgressUpdateSingle();
void Misc_ProgressSetCancel(bool show);
bool Misc_ProgressCancelled();
void Misc_ProgressEnd();
bool Misc_ProgressIsActive();
void Misc_SetBusyCursor(bool busy);

// A wait of its own (caption, bar, Cancel) in the progress display while it
// lives. Inside a longer operation whose display is up it borrows that
// display and gives it back as it was: caption, bar, Cancel button and
// whether Cancel was clicked; otherwise it opens the display and closes it
// again.
class Misc_ProgressBorrow {
public:
    Misc_ProgressBorrow(const QString& caption, int32_t total);
    ~Misc_ProgressBorrow();
    Misc_ProgressBorrow(const Misc_ProgressBorrow&) = delete;
    Misc_ProgressBorrow& operator=(const Misc_ProgressBorrow&) = delete;

private:
    std::optional<ProgressShown> outer_;
};
