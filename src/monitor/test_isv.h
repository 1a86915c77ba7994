#pragma once
// The logic of the developer page "TEST ISV", which watches the stock LH 2.3
// idle controller at work: its live list of twelve fuel-ECU values, the
// texts of a record, the lines of its log file, the log file itself and the
// load-signal scaling byte of the fuel image that the page edits.

#include "device/live_stream.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>

class EPROM;

// The values in list order: engine speed, idle valve, target speed, the
// words at 3Dh, 3Fh, F705h, F701h, F703h, the byte at 39h, the words at 36h
// and 5Ah, the throttle switches.
inline constexpr int32_t TESTISV_VALUES = 12;
// The load-signal scaling byte (22 = 100 %) and the word that follows from
// it, at fixed addresses of a stock LH 2.3 image.
inline constexpr int32_t TESTISV_LOAD_SCALING_ADDRESS = 0x307D;
inline constexpr int32_t TESTISV_LOAD_SCALING_WORD_ADDRESS = 0x3084;
inline constexpr int32_t TESTISV_LOAD_SCALING_MIN = 1;
inline constexpr int32_t TESTISV_LOAD_SCALING_MAX = 63;

// The page's list: the fuel ECU's validity byte and the twelve values, every
// address as the box takes it from the fuel side; the record is 22 bytes.
LiveVariableList TestISV_List(const EPROM& image);
// The twelve texts of a record of that list (words in the live order of the
// image); without data every text is "-", the idle valve's "- %".
std::array<QString, TESTISV_VALUES> TestISV_Texts(const EPROM& image, const QByteArray& record);

// The log file's lines, each field followed by a TAB and the line by CR LF:
// the header, and a line of the date and time ("mm-dd-yyyy hh:mm:ss", local
// time) and the texts as shown.
QString TestISV_HeaderLine();
QString TestISV_DataLine(const QString& dateTime, const std::array<QString, TESTISV_VALUES>& texts);
// A date and the time of `secondsSinceMidnight` as the log writes them.
QString TestISV_DateTimeText(const QDate& date, double secondsSinceMidnight);

// The load-signal scaling: whether the image holds it (a stock LH 2.3 image),
// the stored byte (unclamped) and the word of a byte, 1759 / (byte / 22)
// rounded halves to even.
bool TestISV_HasLoadScaling(const EPROM& image);
int32_t TestISV_LoadScaling(const EPROM& image);
int32_t TestISV_LoadScalingWord(int32_t value);
// Writes the byte and the word as one change of the running ECU, all or
// nothing (EPROMCodeChange); refused (false, nothing written) on an image
// that does not hold them or for a value outside 1..63; false too when the
// running PEM did not confirm a write (the image as before, and marked when
// its PEM may hold part of the change).
bool TestISV_SetLoadScaling(EPROM& image, int32_t value);
// What the page says when the running PEM did not confirm the scaling; when
// the PEM may hold part of it, the common words instead (CodeChange_EditFailedText).
inline constexpr const char* TESTISV_MSG_WRITE_FAILED =
    "The change could not be sent to the running ECU: the Brightmoor device did not confirm it. The page now shows "
    "what the EPROM image holds. Check the connection to the Brightmoor device and make the change again.";

// The log file a recording appends to. Every write goes to the disk at once
// and is checked, so a full disk or a removed drive ends the recording with
// the reason instead of losing lines silently.
class TestISVLog {
public:
    // Opens the file for appending (created when missing); "" or the reason it failed.
    QString Open(const QString& path);
    // Appends the text; "" or the reason it failed.
    QString Write(const QString& text);
    void Close();
    bool IsOpen() const { return file_.isOpen(); }
    QString Path() const { return file_.fileName(); }

private:
    QFile file_;
};
