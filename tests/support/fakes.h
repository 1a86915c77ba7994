#pragma once
// Test doubles of the services: a clock that only moves when slept or
// advanced, a prompter that records every text and answers from a queue, a
// progress recorder, settings, sound and clipboard in memory.

#include "shared/services.h"
#include "shared/tab_host.h"

#include <QHash>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class FakeClock : public Clock {
public:
    // Starts at noon so that nothing wraps at midnight unless a test asks for it.
    explicit FakeClock(double secondsSinceMidnight = 43200.0) : midnightBase_(secondsSinceMidnight) {}

    double SecondsSinceMidnight() override;
    double SteadySeconds() override { return elapsed_; }
    void SleepMs(int32_t milliseconds) override;

    // Moves time on without a sleep (as if work took that long).
    void Advance(double seconds);
    // Sets the time of day on or back by `seconds` (a time sync, summer
    // time), the steady time standing still.
    void StepWallClock(double seconds) { midnightBase_ += seconds; }
    // Called after every change of time with the new elapsed seconds; the
    // simulated box uses it to follow its timeline.
    void OnTimeChanged(std::function<void(double)> fn) { listeners_.push_back(std::move(fn)); }

    double Elapsed() const { return elapsed_; }
    const std::vector<int32_t>& Sleeps() const { return sleeps_; }
    double TotalSlept() const;

private:
    void changed();
    double midnightBase_;
    double elapsed_ = 0;
    std::vector<int32_t> sleeps_;
    std::vector<std::function<void(double)>> listeners_;
};

struct ShownMessage {
    QString text;
    QString title;
    MsgButtons buttons;
    MsgIcon icon;
};

class ScriptedPrompter : public Prompter {
public:
    MsgAnswer MsgBox(const QString& text, MsgButtons buttons, const QString& title, MsgIcon icon) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString OpenFileName(const QString& title, const QString& filter, const QString& initialPath) override;
    QString SaveFileName(const QString& title, const QString& filter, const QString& initialPath) override;
    // Records the filter index offered; answers the next queued save path and,
    // when one is queued, the next queued filter index.
    QString SaveFileNameWithFilter(const QString& title, const QString& filter, const QString& initialPath,
                                   int32_t& filterIndex) override;

    // Answers are taken in order; with the queue empty a message box gets its
    // "no" answer (OK for OK-only, No for Yes/No, Cancel otherwise) and the
    // call is counted as unanswered.
    void QueueAnswer(MsgAnswer a) { answers_.push_back(a); }
    // A message box whose text contains `textPart` gets answer `a` every time
    // (checked before the queue).
    void AnswerWhen(const QString& textPart, MsgAnswer a) { rules_.emplace_back(textPart, a); }
    // An action run when a message box whose text contains `textPart` is shown
    // (e.g. the user switching the ignition on while the box is up).
    void OnMessage(const QString& textPart, std::function<void()> fn) { actions_.emplace_back(textPart, std::move(fn)); }
    void QueueInput(std::optional<QString> text) { inputs_.push_back(std::move(text)); }
    void QueueOpenFile(const QString& path) { openFiles_.push_back(path); }
    void QueueSaveFile(const QString& path) { saveFiles_.push_back(path); }
    void QueueSaveFilterIndex(int32_t index) { saveFilterIndices_.push_back(index); }

    const std::vector<ShownMessage>& Messages() const { return messages_; }
    QStringList Texts() const;
    bool Shown(const QString& textPart) const;
    int Unanswered() const { return unanswered_; }
    QStringList InputPrompts() const { return inputPrompts_; }
    // The answer each input box offered.
    QStringList InputDefaults() const { return inputDefaults_; }
    QStringList FileDialogTitles() const { return fileTitles_; }
    QStringList FileDialogFilters() const { return fileFilters_; }
    // The initial path and the filter index each save dialog was opened with.
    QStringList SaveDialogPaths() const { return savePaths_; }
    std::vector<int32_t> SaveDialogFilterIndices() const { return offeredFilterIndices_; }
    void Clear();

private:
    std::deque<MsgAnswer> answers_;
    std::vector<std::pair<QString, MsgAnswer>> rules_;
    std::vector<std::pair<QString, std::function<void()>>> actions_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<QString> openFiles_, saveFiles_;
    std::deque<int32_t> saveFilterIndices_;
    std::vector<int32_t> offeredFilterIndices_;
    QStringList savePaths_;
    std::vector<ShownMessage> messages_;
    QStringList inputPrompts_, inputDefaults_, fileTitles_, fileFilters_;
    int unanswered_ = 0;
};

// Records the progress operations; can press Cancel at a chosen update and run
// a callback at every update (as pending timer ticks would run).
class ProgressRecorder : public Progress {
public:
    void Start(const QString& caption, int32_t total) override;
    void Update(int32_t count) override;
    void UpdateSingle() override;
    void SetCancel(bool show) override;
    bool Cancelled() override { return cancelled_; }
    void End() override;
    bool Active() override { return active_; }
    void SetBusyCursor(bool busy) override;
    ProgressShown Shown() override;
    // Puts the caption back as shown anew (Captions).
    void Show(const ProgressShown& shown) override;

    // Cancel is clicked during the n-th update (1-based, counted over the whole test).
    void CancelAtUpdate(int n) { cancelAt_ = n; }
    void OnUpdate(std::function<void()> fn) { onUpdate_ = std::move(fn); }

    // Every caption shown, in order; the last is the one shown now.
    QStringList Captions() const { return captions_; }
    int Updates() const { return updates_; }
    int32_t LastCount() const { return lastCount_; }
    int32_t Total() const { return total_; }
    int Starts() const { return starts_; }
    int Ends() const { return ends_; }
    bool CancelShown() const { return cancelShown_; }
    bool Busy() const { return busy_; }
    int BusyChanges() const { return busyChanges_; }

private:
    bool active_ = false, cancelled_ = false, cancelShown_ = false, busy_ = false;
    int updates_ = 0, starts_ = 0, ends_ = 0, cancelAt_ = -1, busyChanges_ = 0;
    int32_t total_ = 0, lastCount_ = 0;
    QStringList captions_;
    std::function<void()> onUpdate_;
};

// Settings in memory. In its failing mode it reads what it holds and takes
// no write, answering each with the reason given, as a store on a disk
// that is full or read-only does.
class MemorySettingsStore : public SettingsStore {
public:
    QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) override;
    bool Has(const QString& section, const QString& key) const { return values_.contains(section + '/' + key); }
    QString Value(const QString& section, const QString& key) const { return values_.value(section + '/' + key); }
    void Clear() { values_.clear(); }
    // Every write from now on fails for `why`; an empty reason takes writes again.
    void FailWrites(const QString& why = QStringLiteral("the file /home/user/.config/Brightmoor/Brightmoor.conf "
                                                        "could not be written")) {
        failure_ = why;
    }
    // The writes that failed.
    int FailedWrites() const { return failedWrites_; }

protected:
    QString Store(const QString& section, const QString& key, const QString& value) override;
    QString Remove(const QString& section, const QString& key) override;

private:
    QHash<QString, QString> values_;
    QString failure_;
    int failedWrites_ = 0;
};

class RecordingSoundPlayer : public SoundPlayer {
public:
    void Play(const QByteArray& wav) override {
        ++plays_;
        last_ = wav;
    }
    void Stop() override { ++stops_; }
    int Plays() const { return plays_; }
    int Stops() const { return stops_; }
    const QByteArray& Last() const { return last_; }

private:
    int plays_ = 0, stops_ = 0;
    QByteArray last_;
};

class MemoryClipboardFake : public Clipboard {
public:
    std::optional<QString> GetText() override {
        if (failRead_) return std::nullopt;
        return text_;
    }
    bool SetText(const QString& text) override {
        text_ = text;
        return true;
    }
    void FailReads(bool f) { failRead_ = f; }
    const QString& Text() const { return text_; }

private:
    QString text_;
    bool failRead_ = false;
};

// Installs one fresh set of fakes into the service registry for its lifetime.
// A tab host for page tests: installed for its lifetime, it counts what the
// pages ask of the shell; the aux-input dialog runs `onAuxInputsDialog` (a
// test stands in for the user and for the host's reopening of the page).
class RecordingShellHost : public ShellHost {
public:
    RecordingShellHost() { GUI_SetHost(this); }
    ~RecordingShellHost() override { GUI_SetHost(nullptr); }
    RecordingShellHost(const RecordingShellHost&) = delete;
    RecordingShellHost& operator=(const RecordingShellHost&) = delete;

    void GUI_EnableCopyPaste() override {}
    void GUI_EnableCopyOnly() override {}
    void GUI_DisableCopyPaste() override {}
    void GUI_DisableMainMenus() override {}
    void GUI_EnableMainMenus() override {}
    void GUI_UpdateTabs(const QString& mode) override { updates.push_back(mode); }
    void GUI_ShowSelectedTab() override { ++showSelectedTab; }
    void GUI_ShowAuxInputsDialog() override {
        ++auxInputsDialogs;
        if (onAuxInputsDialog) onAuxInputsDialog();
    }
    bool GUI_ChangeIdleController(bool, bool) override { return false; }
    void UpdateEPROMInfo() override {}
    bool ExperimentalFeaturesEnabled() override { return experimental; }

    std::vector<QString> updates;
    int showSelectedTab = 0;
    int auxInputsDialogs = 0;
    std::function<void()> onAuxInputsDialog;
    bool experimental = false;
};

class FakeServices {
public:
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    FakeClock clock;
    ScriptedPrompter prompter;
    ProgressRecorder progress;
    MemorySettingsStore settings;
    RecordingSoundPlayer sound;
    MemoryClipboardFake clipboard;
};
