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
//   brightmoor-demo --shot FILE SECONDS saves a picture of the main window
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
    void shoot();
    bool record_ = false;
    QString shotFile_;
    double shotSeconds_ = 0;
};
