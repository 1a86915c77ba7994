#pragma once
// Whether the settings reach their store, and the user told when they do not.
//
// Every settings write is checked by its store (SettingsStore::SaveSetting,
// DeleteSetting), and every one that did not reach the store is reported
// here. The first in a run tells the user that the settings could not be
// saved and why, once: after that the user knows that what is changed may
// not be kept, and a message at every later write would only be noise.
//
// A message box waits for its answer in an event loop of its own, where
// timers and other events run. Where windows are being taken down (the main
// window closing its pages) one of those events could reach a window half
// gone: there the message waits (SettingsHealth_Hold) and is shown as soon
// as the windows are down, before the program goes on.

#include <QString>

// Told by a settings store of a write that did not reach it; `why` says
// why, in words that follow "The settings could not be saved: ". The first
// such write of a run is told to the user (title "Brightmoor"), unless the
// writer tells it itself (SettingsHealth_ToldByWriter).
void SettingsHealth_WriteFailed(const QString& why);
// Shows a message about settings that could not be saved (title
// "Brightmoor", with the exclamation mark) now, or, while a hold lasts, once
// the last hold has gone.
void SettingsHealth_Show(const QString& text);
// A new run: no write has failed, nothing is held (test fixtures).
void SettingsHealth_Reset();

// The message told once, for the reason given.
QString SettingsHealth_FailureText(const QString& why);

// While one lives, a settings write that fails is left to the code that
// made it to tell: it has more to say than that the settings could not be
// saved (the mark of a PEM that may hold part of a change). The failure is
// not counted as the one told in this run.
class SettingsHealth_ToldByWriter {
public:
    SettingsHealth_ToldByWriter();
    ~SettingsHealth_ToldByWriter();
    SettingsHealth_ToldByWriter(const SettingsHealth_ToldByWriter&) = delete;
    SettingsHealth_ToldByWriter& operator=(const SettingsHealth_ToldByWriter&) = delete;
};

// While one lives, messages about the settings wait (see above); the last
// one to go shows what waited, in the order it came.
class SettingsHealth_Hold {
public:
    SettingsHealth_Hold();
    ~SettingsHealth_Hold();
    SettingsHealth_Hold(const SettingsHealth_Hold&) = delete;
    SettingsHealth_Hold& operator=(const SettingsHealth_Hold&) = delete;
};
