// The developer page "TEST ISV" (the tab strip never shows it): its live list
// and the texts of a record as tables, its log file, the load-signal scaling
// byte, and the page on the simulated box: under the live-page cases, a
// recording into the file the user chose, a write that fails ending the
// recording with a message, and a stored scaling byte out of range left alone.

#include "device/box_protocol.h"
#include "image/eprom_code_change.h"
#include "image/running_pem_port.h"
#include "monitor/frm_tab_test_isv.h"
#include "monitor_fixture.h"
#include "shared/up_down_control.h"
#include "support/image_builder.h"
#include "support/layout_checks.h"
#include "support/live_page_cases.h"
#include "support/qt_print.h"
#include "support/round_trip_fixture.h"
#include "support/running_pem_writes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A record of the page's list: validity, then each value's bytes as the ECU
// sends them (words in the live order of a stock image: low byte first).
struct ISVRecord {
    int rpm = 32, isv = 1920, target = 0x2000, w3d = 0x0180, w3f = 0xFF00, f705 = 0x0200, f701 = 0x0180,
        f703 = 0, b39 = 7, w36 = 0x8000, w5a = 1234, throttle = 0x05;
    QByteArray Bytes(bool lowFirst = true) const {
        const auto word = [&](int w) {
            return lowFirst ? QByteArray() + char(w & 0xFF) + char(w >> 8) : QByteArray() + char(w >> 8) + char(w & 0xFF);
        };
        return QByteArray(1, 1) + char(rpm) + word(isv) + word(target) + word(w3d) + word(w3f) + word(f705) +
               word(f701) + word(f703) + char(b39) + word(w36) + word(w5a) + char(throttle);
    }
};

class TestISVValues : public ::testing::Test {
protected:
    TestISVValues() { EPROM_static_ResetLiveUpdate(); }
    FakeServices services;
    std::shared_ptr<EPROM> stock = TestImage_Base("QVL_D");
};

TEST_F(TestISVValues, TheListAndTheTextsOfARecord) {
    const LiveVariableList list = TestISV_List(*stock);
    EXPECT_EQ(list.addresses.toHex(' '), "11 43 34 87 3d 3f 85 81 83 39 36 5a 29");
    EXPECT_EQ(list.sizes.toHex(' '), "01 01 02 02 02 02 02 02 02 01 02 02 01");
    EXPECT_EQ(list.RecordSize(), 22);

    const std::array<QString, TESTISV_VALUES> shown{"800",  "50.00 %", "800",   "1.50", "-1.00", "2.00",
                                                    "+1.50", "0.00",   "7",     "-128.00", "1234", "Idle"};
    ASSERT_EQ(ISVRecord().Bytes().size(), 22);
    EXPECT_EQ(TestISV_Texts(*stock, ISVRecord().Bytes()), shown);
    // An image of the maker's layout takes its live words high byte first.
    const auto maker = TestImage_Built(std::move(ImageBuilder().LH23().DebugMark()));
    EXPECT_EQ(TestISV_Texts(*maker, ISVRecord().Bytes(false)), shown);

    struct Throttle {
        int byte;
        const char* text;
    };
    for (const Throttle& t : {Throttle{0x07, "-"}, Throttle{0x04, "Cruise"}, Throttle{0x05, "Idle"}, Throttle{0x06, "WOT"}}) {
        ISVRecord r;
        r.throttle = t.byte;
        EXPECT_EQ(TestISV_Texts(*stock, r.Bytes())[11], t.text) << t.byte;
    }
    ISVRecord zero;
    zero.w3f = 0;
    EXPECT_EQ(TestISV_Texts(*stock, zero.Bytes())[4], "0.00");

    // No data: "-" everywhere, "- %" for the valve.
    std::array<QString, TESTISV_VALUES> none;
    none.fill(QStringLiteral("-"));
    none[1] = QStringLiteral("- %");
    EXPECT_EQ(TestISV_Texts(*stock, QByteArray()), none);
    QByteArray invalid = ISVRecord().Bytes();
    invalid[0] = 0;
    EXPECT_EQ(TestISV_Texts(*stock, invalid), none);
}

TEST_F(TestISVValues, TheLogLines) {
    EXPECT_EQ(TestISV_HeaderLine(),
              "Date/time\tRPM\tISV PW\tTarget RPM\t3Dh:3Eh\t3Fh:40h\tF705h:F706h\tF701h:F702h\tF703h:F704h\t39h\t"
              "36h:37h\t5Ah:5Bh\tThrottle pos\t\r\n");
    EXPECT_EQ(TestISV_DateTimeText(QDate(2024, 3, 5), 3661.7), "03-05-2024 01:01:01");
    EXPECT_EQ(TestISV_DateTimeText(QDate(1999, 12, 31), 86399.99), "12-31-1999 23:59:59");
    std::array<QString, TESTISV_VALUES> texts;
    texts.fill(QStringLiteral("-"));
    texts[1] = QStringLiteral("- %");
    EXPECT_EQ(TestISV_DataLine("d t", texts), "d t\t-\t- %\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t\r\n");
}

TEST_F(TestISVValues, TheLoadSignalScalingByteAndItsWord) {
    struct Case {
        int32_t value, word;
    };
    for (const Case& c : {Case{22, 1759}, Case{15, 2580}, Case{18, 2150}, Case{63, 614}, Case{1, 38698}}) {
        EXPECT_EQ(TestISV_LoadScalingWord(c.value), c.word) << c.value;
        ASSERT_TRUE(TestISV_SetLoadScaling(*stock, c.value));
        EXPECT_EQ(stock->ReadByte(0x307D), c.value);
        EXPECT_EQ(stock->ReadWord(0x3084), c.word);
        EXPECT_EQ(stock->GetImage().at(0x3084), static_cast<char>(c.word >> 8));  // high byte first
    }
    const QByteArray before = stock->GetImage();
    EXPECT_FALSE(TestISV_SetLoadScaling(*stock, 0));
    EXPECT_FALSE(TestISV_SetLoadScaling(*stock, 64));
    EXPECT_EQ(stock->GetImage(), before);
    const auto maker = TestImage_Built(std::move(ImageBuilder().LH23().DebugMark()));
    const QByteArray makerBefore = maker->GetImage();
    EXPECT_FALSE(TestISV_HasLoadScaling(*maker));
    EXPECT_FALSE(TestISV_SetLoadScaling(*maker, 22));
    EXPECT_EQ(maker->GetImage(), makerBefore);
}

TEST(TestISVLogFile, AppendsAndSaysWhyItCannot) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isv.txt"));
    TestISVLog log;
    ASSERT_EQ(log.Open(path), "");
    EXPECT_EQ(log.Write(QStringLiteral("one\r\n")), "");
    log.Close();
    ASSERT_EQ(log.Open(path), "");
    EXPECT_EQ(log.Write(QStringLiteral("two\r\n")), "");
    EXPECT_EQ(ReadAll(path), "one\r\ntwo\r\n");  // on the disk at once, appended
    log.Close();
    EXPECT_FALSE(log.Open(dir.filePath(QStringLiteral("missing/isv.txt"))).isEmpty());
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Write(QStringLiteral("x")).isEmpty());
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        ASSERT_EQ(log.Open(QStringLiteral("/dev/full")), "");
        EXPECT_FALSE(log.Write(QStringLiteral("no space")).isEmpty());
    }
}

// ---------------------------------------------------------------- the page

bool PageShowsNoData(const frmTabTestISV& p) {
    for (size_t k = 0; k < p.lblValue.size(); ++k) {
        if (p.lblValue[k]->text() != (k == 1 ? QStringLiteral("- %") : QStringLiteral("-"))) return false;
    }
    return true;
}

QStringList Texts(const frmTabTestISV& p) {
    QStringList texts;
    for (const QLabel* l : p.lblValue) texts << l->text();
    return texts;
}

// The page under the live-page cases: its list goes like the monitors'; it
// gates nothing and keeps its 50 ms interval.
struct ISVLivePage : MonitorLivePage<frmTabTestISV> {
    static constexpr bool kRearms = false;
    static constexpr bool kRearmsWithoutRecord = false;
    explicit ISVLivePage(SimulatedBoxServices& services) {
        Module1_FuelEPROM = TestImage_Base("QVL_D");
        services.box.SetRam(1, 0x43, QByteArray(1, 32));
        page = std::make_unique<frmTabTestISV>();
    }
    void Tick() { page->tmrTestMonitor_Timer(); }
    QTimer* Timer() { return page->tmrTestMonitor; }
    QList<QWidget*> GatedControls() { return {}; }
    QStringList LiveTexts() { return Texts(*page); }
    bool ShowsNoData() { return PageShowsNoData(*page); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(TestISV, LivePage, ISVLivePage);

namespace {

class ISVPage : public MonitorPageTest<frmTabTestISV, &frmTabTestISV::tmrTestMonitor_Timer> {
protected:
    ISVPage() {
        Module1_FuelEPROM = Base("QVL_D");
        box.SetRam(1, 0x43, QByteArray(1, 32));
        page = std::make_unique<frmTabTestISV>();
        page->show();
    }
    void StartLogging(const QString& path) {
        services.prompter.QueueSaveFile(path);
        QTest::mouseClick(page->cmdStartStopLogging, Qt::LeftButton);
    }
    QTemporaryDir dir;
};

TEST_F(ISVPage, OpeningShowsTheRecordAndTheScalingByteAndWritesNothing) {
    const QByteArray before = Module1_FuelEPROM->GetImage();
    Open();
    EXPECT_EQ(page->picTab->property("Tag").toString(), "TEST ISV");
    EXPECT_EQ(page->tmrTestMonitor->interval(), 50);
    EXPECT_TRUE(page->tmrTestMonitor->isActive());
    EXPECT_EQ(page->lblValue[0]->text(), "800");
    EXPECT_EQ(page->lblValue[0]->objectName(), "lblRPM");
    EXPECT_EQ(page->lblValue[11]->objectName(), "lblThrottlePos");
    EXPECT_EQ(page->udLoadSignalScaling->Value(), 22);
    EXPECT_EQ(page->txtLoadSignalScaling->text(), "22");
    EXPECT_EQ(page->lblLoggingStatus->text(), "Stopped");
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
    page->CloseTab();
    EXPECT_FALSE(page->tmrTestMonitor->isActive());
}

TEST_F(ISVPage, AStoredScalingByteOutOfRangeShowsClampedAndIsNotWritten) {
    for (int stored : {0, 0xFF}) {
        SCOPED_TRACE(stored);
        auto image = Base("QVL_D");
        ASSERT_TRUE(image->WriteByte(0x307D, static_cast<uint8_t>(stored)));
        Module1_FuelEPROM = image;
        const QByteArray before = image->GetImage();
        Open();
        EXPECT_EQ(page->udLoadSignalScaling->Value(), stored == 0 ? 1 : 63);
        TickAfter(0.05);
        page->CloseTab();
        Open();
        EXPECT_EQ(image->GetImage(), before);
        // The user's click writes the byte and its word.
        QTest::mouseClick(stored == 0 ? page->udLoadSignalScaling->UpButton() : page->udLoadSignalScaling->DownButton(),
                          Qt::LeftButton);
        const int32_t value = stored == 0 ? 2 : 62;
        EXPECT_EQ(image->ReadByte(0x307D), value);
        EXPECT_EQ(image->ReadWord(0x3084), TestISV_LoadScalingWord(value));
        page->CloseTab();
    }
}

// The page's change against a box that fails, answering after each of the
// round trips it may take.
using ISVPageFaults = AtRoundTrip<ISVPage>;

INSTANTIATE_TEST_SUITE_P(RoundTrips, ISVPageFaults, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

// The scaling byte and its word are one change of the running ECU: a fault
// at the word leaves neither, the page shows the image's value again and says
// what the PEM holds, in the common words when it may hold part of it.
TEST_P(ISVPageFaults, AScalingTheBoxDoesNotConfirmGoesBackWholeAndIsTold) {
    struct PortReset {
        ~PortReset() { RunningPEMPort_Reset(); }
    } portReset;
    const EPROM& image = *Module1_FuelEPROM;
    const QByteArray before = image.GetImage();
    box.PEM(1).content = before.leftJustified(16384, char(0xFF));
    EPROM_static_SetLiveUpdate(true);
    Open();
    // A request lost on the way, then the box gone for good.
    for (const auto& [fault, pemBack] : {std::pair{BoxFault::LostRequest, true}, std::pair{BoxFault::Unplug, false}}) {
        SCOPED_TRACE(pemBack ? "lost request" : "unplugged for good");
        services.prompter.Clear();
        box.ClearJournal();
        RunningPemWrites_InjectFault(box, {2, fault, 0});
        QTest::mouseClick(page->udLoadSignalScaling->UpButton(), Qt::LeftButton);
        EXPECT_GE(box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM))), 2);
        EXPECT_EQ(image.GetImage(), before);
        EXPECT_EQ(page->udLoadSignalScaling->Value(), 22);
        EXPECT_EQ(page->txtLoadSignalScaling->text(), "22");
        ASSERT_EQ(services.prompter.Messages().size(), 1u);
        EXPECT_EQ(services.prompter.Messages()[0].title, "Error");
        const QString text = services.prompter.Messages()[0].text;
        EXPECT_EQ(image.PEMHoldsPartialChange(), !pemBack);
        if (pemBack) {
            EXPECT_EQ(box.PEM(1).content.left(before.size()), before);
            EXPECT_EQ(text, QString::fromLatin1(TESTISV_MSG_WRITE_FAILED));
        } else {
            EXPECT_EQ(text, QString::fromLatin1(CODECHANGE_MSG_EDIT_FAILED) + " " + CodeChange_PartialText(&image));
        }
    }
    page->CloseTab();
}

TEST_F(ISVPage, ARecordingGoesToTheChosenFileALineATick) {
    Open();
    const QString path = dir.filePath(QStringLiteral("idle.txt"));
    StartLogging(path);
    EXPECT_EQ(services.prompter.FileDialogTitles(), QStringList({"Save ISV test log"}));
    EXPECT_TRUE(page->Logging());
    EXPECT_EQ(page->lblLoggingStatus->text(), "Logging to " + path);
    EXPECT_EQ(page->cmdStartStopLogging->text(), "Stop logging");
    TickAfter(0.05);
    box.SetIgnition(false);
    TickAfter(0.2);  // no data: "-" lines all the same
    QTest::mouseClick(page->cmdStartStopLogging, Qt::LeftButton);
    EXPECT_EQ(page->lblLoggingStatus->text(), "Stopped");
    EXPECT_EQ(page->cmdStartStopLogging->text(), "Start logging");
    TickAfter(0.05);
    // Started again: a second header below the lines already there.
    StartLogging(path);
    page->CloseTab();
    EXPECT_FALSE(page->Logging());
    EXPECT_EQ(page->lblLoggingStatus->text(), "Stopped");

    const QStringList lines = QString::fromUtf8(ReadAll(path)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);  // header, two lines, header, and the empty rest
    EXPECT_EQ(lines[0] + "\r\n", TestISV_HeaderLine());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} 12:00:0\\d\t800\t")).match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\t-\t- %\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t"))) << lines[2].toStdString();
    EXPECT_EQ(lines[3] + "\r\n", TestISV_HeaderLine());
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(ISVPage, CancellingTheDialogStartsNothing) {
    Open();
    StartLogging(QString());
    EXPECT_FALSE(page->Logging());
    EXPECT_EQ(page->lblLoggingStatus->text(), "Stopped");
    page->CloseTab();
}

TEST_F(ISVPage, AFileThatCannotBeWrittenIsReportedAndNothingRecords) {
    Open();
    StartLogging(dir.filePath(QStringLiteral("missing/idle.txt")));
    EXPECT_FALSE(page->Logging());
    EXPECT_EQ(page->lblLoggingStatus->text(), "Stopped");
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(services.prompter.Messages()[0].title, "Error");
    EXPECT_TRUE(services.prompter.Messages()[0].text.startsWith("The ISV log could not be written to "));
    page->CloseTab();
}

// The process may write files of at most `bytes` bytes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(ISVPage, AWriteThatFailsWhileRecordingStopsItAndSaysWhy) {
    Open();
    const QString path = dir.filePath(QStringLiteral("idle.txt"));
    {
        // Room for the header and about two lines.
        FileSizeLimit limit(TestISV_HeaderLine().size() + 100);
        StartLogging(path);
        ASSERT_TRUE(page->Logging());
        for (int i = 0; i < 5 && page->Logging(); ++i) TickAfter(0.05);
    }
    EXPECT_FALSE(page->Logging());
    EXPECT_EQ(page->lblLoggingStatus->text(), "Stopped");
    EXPECT_EQ(page->cmdStartStopLogging->text(), "Start logging");
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_TRUE(services.prompter.Messages()[0].text.endsWith(". Logging has stopped."));
    EXPECT_TRUE(services.prompter.Messages()[0].text.contains(path));
    // Later ticks write nothing more and say nothing more.
    const QByteArray written = ReadAll(path);
    TickAfter(0.05);
    EXPECT_EQ(ReadAll(path), written);
    EXPECT_EQ(services.prompter.Messages().size(), 1u);
    page->CloseTab();
}

// Every caption, value and button text reads whole in every window from the
// smallest up.
TEST_F(ISVPage, EveryTextReadsWholeAtEveryWindowSize) {
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { Open(); }, [this] { page->CloseTab(); },
                         [this](QSize) { Layout_ExpectPageWhole(page->picTab); });
}

}  // namespace
