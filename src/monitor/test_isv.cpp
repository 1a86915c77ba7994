/*
 * Turns records of live idle-controller values into display texts and log lines, and edits one
 * scaling byte of the fuel image. TestISV_List fixes the order and size of the fields, and
 * TestISV_Texts takes them back in that same order, so the two must change together. Its texts
 * pass through TestISV_DataLine to TestISVLog::Write, which needs a successful Open first. The
 * scaling functions stand apart from this path and work on the image alone, where a byte and a
 * word derived from it are written as one change.
 */
#include "monitor/test_isv.h"

#include "device/live_record.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "monitor/monitor_common.h"
#include "shared/misc_byteorder.h"
#include "shared/numbers.h"

#include <cmath>

namespace {

constexpr int32_t RAM_FUEL_VALID = 0x11;
// The RAM of the idle controller that the page watches, in list order after
// the validity byte: address and size; the throttle switches (RAM variable
// 7) come last.
struct Watched {
    int32_t address;
    int32_t size;
};
// The bound is one less than TESTISV_VALUES because the throttle switches are added separately.
// The sizes here add up to 20 bytes, which with the validity byte and the throttle byte make the
// 22-byte record. Dropping an entry still compiles and leaves a zero address and size at the end.
constexpr Watched WATCHED[TESTISV_VALUES - 1] = {
    {0x43, 1}, {0x34, 2}, {0xF707, 2}, {0x3D, 2}, {0x3F, 2}, {0xF705, 2},
    {0xF701, 2}, {0xF703, 2}, {0x39, 1}, {0x36, 2}, {0x5A, 2},
};
constexpr int16_t VARIABLE_THROTTLE = 7;

const QString SIGNED_MASK = QStringLiteral("+0.00;-0.00;0.00");
const QString TAB = QStringLiteral("\t");
const QString CRLF = QStringLiteral("\r\n");

// Reads a 16-bit word as two's complement: 65408 becomes -128, which the callers divide by 256 to
// show -0.50.
int32_t Signed(int32_t w) { return w >= 32768 ? w - 65536 : w; }

// The last field gets a TAB too, so header and data lines end alike and their columns stay
// aligned.
QString Fields(const QStringList& fields) {
    QString line;
    for (const QString& f : fields) line += f + TAB;
    return line + CRLF;
}

}  // namespace

LiveVariableList TestISV_List(const EPROM& image) {
    MonitorListBuilder list(image, Misc_LHRamAddress);
    list.Add(RAM_FUEL_VALID, 1);
    for (const Watched& w : WATCHED) list.Add(w.address, w.size);
    // Added by variable number, not by address, and last, because TestISV_Texts reads the throttle
    // byte after all the words.
    list.Ram(VARIABLE_THROTTLE, 1);
    return list.List();
}

std::array<QString, TESTISV_VALUES> TestISV_Texts(const EPROM& image, const QByteArray& record) {
    std::array<QString, TESTISV_VALUES> t;
    LiveRecordReader r(record);
    const bool order = image.GetByteOrder();
    // Dereferences the optional without a test, so call it only behind a check that the field is
    // there.
    const auto word = [&](const std::optional<LiveField>& f) { return f->EcuWord(order); };

    // Each Next call takes the following field, so the calls below must run in list order, with
    // the sizes given in WATCHED, whether or not a field has data. The validity byte is not asked
    // for here: the first call is already for the engine speed.
    const auto rpm = r.Next(1);
    // One count is 25 rpm, so a byte of 40 shows 1000.
    t[0] = rpm ? Num_Format(rpm->Byte() * 25, QStringLiteral("0")) : Monitor_Dash();
    const auto valve = r.Next(2);
    // The factors make a word of 3840 the full 100 %, so 1920 shows 50.00.
    t[1] = valve ? Monitor_Text(word(valve) * 2.6666666667 / 10240 * 100, QStringLiteral("0.00"), QStringLiteral(" %"))
                 : QStringLiteral("- %");
    const auto target = r.Next(2);
    // The high byte counts steps of 25 rpm and the low byte is a fraction of a step: 8192 / 256 =
    // 32 steps, or 800 rpm.
    t[2] = target ? Num_Format(word(target) / 256.0 * 25, QStringLiteral("0")) : Monitor_Dash();
    const auto w3d = r.Next(2);
    t[3] = w3d ? Num_Format(word(w3d) / 256.0, QStringLiteral("0.00")) : Monitor_Dash();
    const auto w3f = r.Next(2);
    t[4] = w3f ? Num_Format(Signed(word(w3f)) / 256.0, SIGNED_MASK) : Monitor_Dash();
    const auto wf705 = r.Next(2);
    t[5] = wf705 ? Num_Format(word(wf705) / 256.0, QStringLiteral("0.00")) : Monitor_Dash();
    const auto wf701 = r.Next(2);
    t[6] = wf701 ? Num_Format(Signed(word(wf701)) / 256.0, SIGNED_MASK) : Monitor_Dash();
    const auto wf703 = r.Next(2);
    t[7] = wf703 ? Num_Format(Signed(word(wf703)) / 256.0, SIGNED_MASK) : Monitor_Dash();
    const auto b39 = r.Next(1);
    t[8] = b39 ? Num_Format(b39->Byte(), QStringLiteral("0")) : Monitor_Dash();
    const auto w36 = r.Next(2);
    t[9] = w36 ? Num_Format(Signed(word(w36)) / 256.0, SIGNED_MASK) : Monitor_Dash();
    const auto w5a = r.Next(2);
    t[10] = w5a ? Num_Format(word(w5a), QStringLiteral("0")) : Monitor_Dash();
    // Set beforehand so that both a missing byte and a switch state without a name leave the dash.
    t[11] = Monitor_Dash();
    if (const auto throttle = r.Next(1)) {
        // Only the two lowest bits decide; a byte of 5 gives 1 and shows "Idle".
        switch (throttle->Byte() & 3) {
        case 0: t[11] = QStringLiteral("Cruise"); break;
        case 1: t[11] = QStringLiteral("Idle"); break;
        case 2: t[11] = QStringLiteral("WOT"); break;
        default: break;  // both switches closed: no state
        }
    }
    return t;
}

QString TestISV_HeaderLine() {
    // Thirteen titles, the date and then the twelve values, in the order in which TestISV_DataLine
    // writes them. A value added to the list needs its title at the same place.
    return Fields({QStringLiteral("Date/time"), QStringLiteral("RPM"), QStringLiteral("ISV PW"),
                   QStringLiteral("Target RPM"), QStringLiteral("3Dh:3Eh"), QStringLiteral("3Fh:40h"),
                   QStringLiteral("F705h:F706h"), QStringLiteral("F701h:F702h"), QStringLiteral("F703h:F704h"),
                   QStringLiteral("39h"), QStringLiteral("36h:37h"), QStringLiteral("5Ah:5Bh"),
                   QStringLiteral("Throttle pos")});
}

QString TestISV_DataLine(const QString& dateTime, const std::array<QString, TESTISV_VALUES>& texts) {
    QStringList fields{dateTime};
    for (const QString& t : texts) fields << t;
    return Fields(fields);
}

QString TestISV_DateTimeText(const QDate& date, double secondsSinceMidnight) {
    // Drops the fraction and wraps at a full day, so 3661.9 gives 01:01:01 and 86400 gives
    // 00:00:00 with the date left as passed in.
    const auto whole = static_cast<int32_t>(std::floor(secondsSinceMidnight)) % 86400;
    const auto two = [](int32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return date.toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ') + two(whole / 3600) + QLatin1Char(':') +
           two(whole / 60 % 60) + QLatin1Char(':') + two(whole % 60);
}

// ---------------------------------------------------------------- load-signal scaling

bool TestISV_HasLoadScaling(const EPROM& image) { return image.HasStockLH23Code(); }

// Reads the fixed address without checking the image, so the byte means the scaling only where
// TestISV_HasLoadScaling is true.
int32_t TestISV_LoadScaling(const EPROM& image) { return image.ReadByte(TESTISV_LOAD_SCALING_ADDRESS); }

// The word falls as the byte rises: 22 gives 1759, and 44 gives 879.5, rounded to 880. A value of
// 0 would divide by zero, which the minimum of 1 in TestISV_SetLoadScaling keeps out of the image.
int32_t TestISV_LoadScalingWord(int32_t value) { return Num_ToInt32(1759 / (value / 22.0)); }

bool TestISV_SetLoadScaling(EPROM& image, int32_t value) {
    if (!TestISV_HasLoadScaling(image) || value < TESTISV_LOAD_SCALING_MIN || value > TESTISV_LOAD_SCALING_MAX)
        return false;
    EPROMCodeChange change(image);
    change.Byte(TESTISV_LOAD_SCALING_ADDRESS, static_cast<uint8_t>(value));
    // Must go into the same change as the byte, since a byte without its matching word would leave
    // the two scalings in disagreement.
    change.Word(TESTISV_LOAD_SCALING_WORD_ADDRESS, TestISV_LoadScalingWord(value));
    return change.Finish();
}

// ---------------------------------------------------------------- the log file

QString TestISVLog::Open(const QString& path) {
    // A QFile must not be given a new name while it is open, so an earlier log is closed first.
    Close();
    file_.setFileName(path);
    // Opened without text mode, so the CR LF that Fields adds reaches the file unchanged on every
    // platform.
    if (path.isEmpty() || !file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QString reason = file_.errorString();
        file_.close();
        // An empty result means success to the caller, so a failure must always return some text.
        return reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
    }
    return QString();
}

QString TestISVLog::Write(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Compares against the length in UTF-8 bytes, which can exceed the number of characters. The
    // flush pushes Qt's buffer out, so that an error shows up in this call and not in a later one.
    // A failure leaves the file open; closing it is up to the caller.
    if (!file_.isOpen() || file_.write(bytes) != bytes.size() || !file_.flush()) {
        const QString reason = file_.errorString();
        return reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
    }
    return QString();
}

void TestISVLog::Close() {
    if (file_.isOpen()) file_.close();
}
