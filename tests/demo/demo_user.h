#pragma once
// A scripted user for brightmoor-demo, for showing a recording without
// clicking through it by hand:
//
//   brightmoor-demo --record            once the ignition is on, reads both
//                                       images from the PEMs, opens the Data
//                                       logging tab, ticks engine speed, air
//                                       flow, A/F ratio, pulse width, coolant,
//                                       throttle, ignition advance, knock
//                                       count and the aux inputs, and starts
//                                       a recording at 10 samples per second;
//   brightmoor-demo --autotune          once the ignition is on, reads both
//                                       images from the PEMs, opens the Fuel
//                                       maps tab on the cat base map, opens
//                                       the auto-tune window and starts a
//                                       live auto-tune;
//   brightmoor-demo --shot FILE SECONDS saves a picture of the main window
//                                       (and of the auto-tune window beside
//                                       it, when open, into FILE with
//                                       "-autotune" before its extension)
//                                       SECONDS after the start, then quits.
//
// The user's steps go through the program's own menu items and controls.

#include <QObject>
#include <QString>
#include <QStringList>

class DemoUser : public QObject {
public:
    // Takes the options it knows from the program's arguments.
    explicit DemoUser(const QStringList& arguments);
    // Schedules the steps; nothing without options.
    void Start();

private:
    void record();
    // Reads the PEMs and opens the Fuel maps tab; then, once the tab lets
    // the user edit, opens the auto-tune window and starts it.
    void autotune();
    void startAutotune(int attemptsLeft);
    void shoot();
    bool record_ = false;
    bool autotune_ = false;
    QString shotFile_;
    double shotSeconds_ = 0;
};
