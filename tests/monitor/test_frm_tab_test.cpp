// The developer page "TEST" (the tab strip never shows it): its numbers, its
// watch rows reading the running fuel ECU, peek and poke of the fuel image
// (never past the image's end), and the page worked with the mouse and the
// keyboard on the simulated box.

#include "device/box_protocol.h"
#include "device/comms_long_operation.h"
#include "monitor/frm_tab_test.h"
#include "image/eprom_code_change.h"
#include "image/running_pem_port.h"
#include "monitor_fixture.h"
#include "support/image_builder.h"
#include "support/layout_checks.h"
#include "support/qt_print.h"
#include "support/one_fault.h"
#include "support/running_pem_writes.h"
#include "support/ui_hold_meter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <tuple>

namespace {

TEST(TestTab, NumbersAreDecimalOrPositiveHexadecimal) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"&H29", 0x29},      {"&HF739", 63289},  {"&hff", 255},     {" 12 ", 12},          {"-5", -5},
        {"&H0", 0},          {"16383", 16383},   {"&H7FFFFFFF", INT32_MAX},
        {"1.5", std::nullopt}, {"", std::nullopt}, {"&H", std::nullopt}, {"&HG1", std::nullopt},
        {"&H-1", std::nullopt}, {"&H123456789", std::nullopt}, {"&HFFFFFFFF", std::nullopt},
        {"99999999999", std::nullopt}, {"0x10", std::nullopt}, {"12abc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TestTab_Number(c.text), c.value) << c.text;
}

class TestTabImage : public ::testing::Test {
protected:
    TestTabImage() { EPROM_static_ResetLiveUpdate(); }
    FakeServices services;
    // Stock layout: words high byte first. The maker's layout: low byte first.
    std::shared_ptr<EPROM> stock = TestImage_Built(std::move(ImageBuilder().LH23().Bytes(0x1000, {0x12, 0x34, 0x56})));
    std::shared_ptr<EPROM> maker =
        TestImage_Built(std::move(ImageBuilder().LH23().DebugMark().Bytes(0x1000, {0x12, 0x34, 0x56})));
};

TEST_F(TestTabImage, PeekReadsOneToThreeBytesInTheImagesOrder) {
    ASSERT_TRUE(stock->GetByteOrder());
    ASSERT_FALSE(maker->GetByteOrder());
    struct Case {
        int32_t address, size;
        std::optional<int32_t> stock, maker;
    };
    const Case cases[] = {
        {0x1000, 1, 0x12, 0x12},         {0x1000, 2, 0x1234, 0x3412},     {0x1000, 3, 1193046, 5649426},
        {0x1000, 0, std::nullopt, std::nullopt}, {0x1000, 4, std::nullopt, std::nullopt},
        {-1, 1, std::nullopt, std::nullopt}, {16384, 1, std::nullopt, std::nullopt},
        // The last byte is inside; a word or three bytes from there would reach past the image.
        {16383, 1, 0xFF, 0xFF}, {16383, 2, std::nullopt, std::nullopt}, {16382, 3, std::nullopt, std::nullopt},
        {16382, 2, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TestTab_Peek(*stock, c.address, c.size), c.stock) << c.address << " " << c.size;
        EXPECT_EQ(TestTab_Peek(*maker, c.address, c.size), c.maker) << c.address << " " << c.size;
    }
    // A 4 kB image ends at 4095.
    const auto lh22 = TestImage_Forced(IMAGEVARIANT_LH22_USA, std::move(ImageBuilder(4096).Byte(4095, 7)));
    EXPECT_EQ(TestTab_Peek(*lh22, 4095, 1), 7);
    EXPECT_EQ(TestTab_Peek(*lh22, 4095, 2), std::nullopt);
    EXPECT_EQ(TestTab_Peek(*lh22, 4096, 1), std::nullopt);
}

TEST_F(TestTabImage, PokeWritesWhatFitsWhollyInsideTheImage) {
    struct Case {
        int32_t address, size;
        int64_t value;
        const char* stock;  // the three bytes from the address on, or "" for nothing written
        const char* maker;
    };
    const Case cases[] = {
        {0x2000, 1, 0xAB, "abffff", "abffff"},
        {0x2000, 2, 0x1234, "1234ff", "3412ff"},
        {0x2000, 3, 0x123456, "123456", "563412"},
        {0x2000, 1, 300, "", ""},  {0x2000, 2, 65536, "", ""}, {0x2000, 3, 0x1000000, "", ""},
        {0x2000, 1, -1, "", ""},   {0x2000, 4, 1, "", ""},     {16384, 1, 1, "", ""},
        {16383, 2, 0x0101, "", ""}, {16382, 3, 0x010101, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << " " << c.size << " " << c.value);
        for (const auto& [image, expected] : {std::pair{stock, c.stock}, std::pair{maker, c.maker}}) {
            const std::shared_ptr<EPROM> copy = TestImage_Built(std::move(ImageBuilder().Bytes(0, image->GetImage())));
            const QByteArray before = copy->GetImage();
            const bool written = TestTab_Poke(*copy, c.address, c.size, c.value) == TestTabPoke::Written;
            EXPECT_EQ(written, *expected != '\0');
            if (written) {
                EXPECT_EQ(copy->GetImage().mid(c.address, 3).toHex(), expected);
            }
            else EXPECT_EQ(copy->GetImage(), before);
        }
    }
    // The highest byte first in both orders.
    RecordingPEMPort pem;
    EPROM_static_SetLiveUpdate(true);
    ASSERT_EQ(TestTab_Poke(*maker, 0x2000, 3, 0x123456), TestTabPoke::Written);
    ASSERT_EQ(pem.Writes().size(), 3u);
    EXPECT_EQ(pem.Writes()[0].address, 0x2002);
    EXPECT_EQ(pem.Writes()[0].bytes.toHex(), "12");
    EPROM_static_ResetLiveUpdate();
}

// ---------------------------------------------------------------- the page on the box

class TestPage : public MonitorTest {
protected:
    TestPage() {
        Module1_FuelEPROM = Base("QVL_D");
        page = std::make_unique<frmTabTest>();
        page->show();
    }
    ~TestPage() override { page.reset(); }

    // The fuel-ECU RAM reads sent since the journal was cleared: address byte and count.
    QStringList RamReads() const {
        QStringList reads;
        for (const BoxRequest& r : box.Journal()) {
            if (r.bytes.size() == 4 && static_cast<uint8_t>(r.bytes.at(0)) == BOX_CMD_READ_VARIABLE && r.bytes.at(1) == 'L')
                reads << r.bytes.mid(2).toHex(' ');
        }
        return reads;
    }
    static void Type(QLineEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }
    void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    std::unique_ptr<frmTabTest> page;
};

TEST_F(TestPage, TheWatchRowsReadTheFuelECUOnlyWhereItsRAMIs) {
    box.SetRam(1, 0x29, QByteArray("\x80", 1));
    box.SetRam(1, 0x48, QByteArray("\x34\x12", 2));
    Module1_TabOpening = true;
    page->OpenTab();
    Module1_TabOpening = false;
    EXPECT_FALSE(page->tmrTestMonitor->isActive());  // started only by the user
    Click(page->cmdTestStartStop);
    EXPECT_TRUE(page->tmrTestMonitor->isActive());
    EXPECT_EQ(page->lblTestMonitorEnabled->text(), "True");
    EXPECT_EQ(page->tmrTestMonitor->interval(), 100);

    Type(page->txtTestVarAddr[3], "128");       // not RAM
    Type(page->txtTestVarAddr[4], "&HF780");    // not RAM either
    Type(page->txtTestVarSize[2], "4");         // no such count
    Type(page->txtTestVarAddr[1], "&H48");
    Type(page->txtTestBitNum[1], "128");        // no such bit
    Type(page->txtTestBitNum[2], "x");
    box.ClearJournal();
    page->tmrTestMonitor_Timer();
    // The rows that can be read, then the bit rows' bytes (0x20 + bit / 8).
    EXPECT_EQ(RamReads(), QStringList({"29 01", "48 02", "b9 02", "91 01", "92 01", "29 01", "27 01", "2f 01",
                                       "20 01", "20 01", "20 01"}));
    EXPECT_EQ(page->lblTestVarResult[0]->text(), "128");
    EXPECT_EQ(page->lblTestVarResult[1]->text(), "4660");  // low byte first from the ECU
    for (size_t k : {2, 3, 4}) EXPECT_EQ(page->lblTestVarResult[k]->text(), "-") << k;
    EXPECT_EQ(page->lblTestBitValue[0]->text(), "1");  // bit 0x4F: bit 7 of byte 0x29
    EXPECT_EQ(page->lblTestBitValue[1]->text(), "-");
    EXPECT_EQ(page->lblTestBitValue[2]->text(), "-");

    // While a long box operation runs the rows leave the box alone.
    {
        LongBoxOperationGuard upload;
        box.ClearJournal();
        page->tmrTestMonitor_Timer();
        EXPECT_TRUE(box.Journal().empty());
    }
    // Closing the page stops the rows.
    page->CloseTab();
    EXPECT_FALSE(page->tmrTestMonitor->isActive());
    EXPECT_EQ(page->lblTestMonitorEnabled->text(), "False");
}

// The watch rows never wait for the box: one fault of a box that keeps its
// protocol (a reply lost, a request lost, a reply late by 1 or 2.5 s) at
// each read of a tick in turn, with the box answering at the instant and
// after a real box's round trip. The tick holds the window well under a
// second and shows no wait; the row left unanswered and the rows after it
// keep what they show (never the 0 of a read that got no answer) and are
// read at a later tick; a box that leaves that one unanswered too shows as
// before.
TEST_F(TestPage, ARowLeftUnansweredKeepsWhatItShowsAndTheTickNeverWaits) {
    // Every RAM byte the rows read holds something else than 0.
    for (int a = 0; a < 256; ++a) box.SetRam(1, static_cast<uint8_t>(a), QByteArray(1, static_cast<char>(0x80 | (a & 0x7F))));
    Module1_TabOpening = true;
    page->OpenTab();
    Module1_TabOpening = false;
    QTest::mouseClick(page->cmdTestStartStop, Qt::LeftButton);
    page->tmrTestMonitor->stop();  // ticked by the test
    const auto tickAfter = [this](double seconds) {
        services.clock.Advance(seconds);
        page->tmrTestMonitor_Timer();
    };
    UiHoldMeter meter(services);
    struct Armed {
        int k = 0;
        int count = 0;
        OneFault fault{};
    };
    auto armed = std::make_shared<Armed>();
    box.OnRequest(QByteArray(), [armed, this] {
        if (++armed->count == armed->k) box.InjectFault(QByteArray(), armed->fault.fault, 1, armed->fault.delay);
    });
    const auto texts = [this] {
        QStringList t;
        for (const QLabel* l : page->lblTestVarResult) t << l->text();
        for (const QLabel* l : page->lblTestBitValue) t << l->text();
        return t;
    };
    page->tmrTestMonitor_Timer();
    const QStringList shown = texts();
    for (const double roundTrip : {0.0, 0.003}) {
        box.SetRoundTrip(roundTrip);
        *armed = Armed{};
        tickAfter(0.1);
        const int requests = armed->count;
        ASSERT_GT(requests, 1);
        EachOneFault(QStringLiteral("round trip %1 s").arg(roundTrip), requests, [&](int k, const OneFault& f) {
            *armed = Armed{k, 0, f};
            services.clock.Advance(0.1);
            meter.Measure([&] { page->tmrTestMonitor_Timer(); });
            EXPECT_LT(meter.Held(), 0.5) << "one reply time at most, never the late answer's";
            EXPECT_FALSE(meter.Shown());
            EXPECT_EQ(texts(), shown) << "what the rows show stays";
            const int sent = armed->count;
            tickAfter(0.1);
            EXPECT_EQ(armed->count, sent) << "nothing asked while the answer may still come";
            EXPECT_EQ(texts(), shown);
            tickAfter(COMMS_LATE_REPLY_SECONDS);
            EXPECT_EQ(armed->count, sent + requests) << "every row read again";
            EXPECT_EQ(texts(), shown);
        });
        if (HasFailure()) return;
    }
    // A box that leaves every read unanswered: the first row, at its second
    // tick in a row, shows what it shows for a box that is away.
    box.InjectFault(QByteArray(), BoxFault::NoReply, -1);
    tickAfter(0.1);
    EXPECT_EQ(texts(), shown);
    tickAfter(0.1 + COMMS_LATE_REPLY_SECONDS);
    EXPECT_EQ(page->lblTestVarResult[0]->text(), QStringLiteral("0"));
    page->CloseTab();
}

TEST_F(TestPage, PeekAndPokeFromTheKeyboardAndTheButtons) {
    EPROM_static_SetLiveUpdate(false);
    Type(page->txtPokePeekAddr, "&H1000");
    Type(page->txtPokePeekSize, "3");
    Type(page->txtPokePeekValue, "1193046");
    Click(page->cmdPoke);
    EXPECT_EQ(Module1_FuelEPROM->GetImage().mid(0x1000, 3).toHex(), "123456");
    EXPECT_EQ(page->txtPokePeekValue->text(), "1193046");  // stays as typed
    Type(page->txtPokePeekValue, "");
    Click(page->cmdPeek);
    EXPECT_EQ(page->txtPokePeekValue->text(), "1193046");

    // A word at the last address would reach past the image: nothing read or written.
    const QByteArray before = Module1_FuelEPROM->GetImage();
    Type(page->txtPokePeekAddr, "16383");
    Type(page->txtPokePeekSize, "2");
    Type(page->txtPokePeekValue, "257");
    Click(page->cmdPoke);
    EXPECT_EQ(page->txtPokePeekValue->text(), "-");
    Click(page->cmdPeek);
    EXPECT_EQ(page->txtPokePeekValue->text(), "-");
    Type(page->txtPokePeekSize, "1");
    Type(page->txtPokePeekValue, "300");
    Click(page->cmdPoke);
    EXPECT_EQ(page->txtPokePeekValue->text(), "-");
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
}

TEST_F(TestPage, TheMAFConversionsActOnlyOnTheirImages) {
    EPROM_static_SetLiveUpdate(false);
    for (const std::shared_ptr<EPROM>& other : {Base("EZK_D-S4"), std::make_shared<EPROM>()}) {
        Module1_FuelEPROM = other;
        const QByteArray before = other->GetImage();
        Click(page->cmdRangeMAF);
        Click(page->cmdSurgeMAF);
        EXPECT_EQ(other->GetImage(), before);
    }
    Module1_FuelEPROM = Base("QVL_D");
    Click(page->cmdRangeMAF);
    EXPECT_EQ(Module1_FuelEPROM->LH23EZK_GetMAFType(), "RangeMAF");
    Module1_FuelEPROM = Base("QVL_D");
    const QByteArray stock = Module1_FuelEPROM->GetImage();
    Click(page->cmdSurgeMAF);
    EXPECT_NE(Module1_FuelEPROM->GetImage(), stock);

    // An LH 2.2 image takes its own range conversion and no surge conversion.
    const auto lh22 = TestImage_Forced(IMAGEVARIANT_LH22_EURO, std::move(ImageBuilder(4096).Fill(0x0990, 10, 0xF0)));
    EPROM expected = *lh22;
    ASSERT_TRUE(expected.LH22_MakeRangeMAF());
    Module1_FuelEPROM = lh22;
    const QByteArray unconverted = lh22->GetImage();
    Click(page->cmdSurgeMAF);
    EXPECT_EQ(lh22->GetImage(), unconverted);
    Click(page->cmdRangeMAF);
    EXPECT_NE(lh22->GetImage(), unconverted);
    EXPECT_EQ(lh22->GetImage(), expected.GetImage());
    EXPECT_TRUE(services.prompter.Messages().empty());
}

// Every caption, value and button text reads whole in every window from the
// smallest up.
TEST_F(TestPage, EveryTextReadsWholeAtEveryWindowSize) {
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { page->OpenTab(); }, [this] { page->CloseTab(); },
                         [this](QSize) { Layout_ExpectPageWhole(page->picTab); });
}

// The conversions and a poke of three bytes on the running fuel ECU, each
// with a fault at its second write: the image goes back whole, and the page
// says what failed and what the image and the PEM hold in the words every
// change uses, never nothing.
struct NotConfirmedCase {
    const char* name;
    BoxFault fault;
    double back;   // an unplug: seconds until the box is back, 0 for good
    bool pemBack;  // the undo can put the PEM back and read it back
};
void PrintTo(const NotConfirmedCase& c, std::ostream* os) { *os << c.name; }
const NotConfirmedCase kNotConfirmedCases[] = {
    {"LostRequest", BoxFault::LostRequest, 0, true},
    {"UnpluggedForGood", BoxFault::Unplug, 0, false},
};

// Each case with the box answering after each of the round trips it may take.
class TestPageOnTheCar : public TestPage,
                         public ::testing::WithParamInterface<std::tuple<NotConfirmedCase, double>> {
protected:
    TestPageOnTheCar() {
        box.SetRoundTrip(std::get<1>(GetParam()));
        box.PEM(1).content = Module1_FuelEPROM->GetImage().leftJustified(16384, char(0xFF));
        EPROM_static_SetLiveUpdate(true);
        RunningPemWrites_InjectFault(box, {2, Case().fault, Case().back});
    }
    static const NotConfirmedCase& Case() { return std::get<0>(GetParam()); }
    ~TestPageOnTheCar() override {
        RunningPEMPort_Reset();
        EPROM_static_ResetLiveUpdate();
    }
    // Clicks `button` and checks that it reports `failure` as every change does.
    void ExpectReported(QPushButton* button, const char* failure) {
        const NotConfirmedCase& c = Case();
        const EPROM& image = *Module1_FuelEPROM;
        const QByteArray before = image.GetImage();
        Click(button);
        EXPECT_GE(box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM))), 2);
        EXPECT_EQ(image.GetImage(), before);
        ASSERT_EQ(services.prompter.Messages().size(), 1u);
        EXPECT_EQ(services.prompter.Messages()[0].title, "Error");
        const QString text = services.prompter.Messages()[0].text;
        if (c.pemBack) {
            EXPECT_EQ(box.PEM(1).content.left(before.size()), before);
            EXPECT_FALSE(image.PEMHoldsPartialChange());
            EXPECT_EQ(text, QString::fromLatin1(failure) +
                                " The EPROM image and the PEM of the LH (fuel) ECU are as they were before the change. "
                                "Check the connection to the Brightmoor device and try again.");
        } else {
            EXPECT_TRUE(image.PEMHoldsPartialChange());
            EXPECT_EQ(text, QString::fromLatin1(failure) + " " + CodeChange_PartialText(&image));
        }
    }
};

TEST_P(TestPageOnTheCar, ARangeMAFConversionThatFailsSaysWhatHolds) {
    ExpectReported(page->cmdRangeMAF, TESTTAB_MSG_RANGEMAF_FAILED);
    EXPECT_NE(Module1_FuelEPROM->LH23EZK_GetMAFType(), "RangeMAF");
}

TEST_P(TestPageOnTheCar, ASurgeMAFConversionThatFailsSaysWhatHolds) {
    ExpectReported(page->cmdSurgeMAF, TESTTAB_MSG_SURGEMAF_FAILED);
}

TEST_P(TestPageOnTheCar, APokeThatFailsSaysWhatHoldsAndKeepsTheValueTyped) {
    Type(page->txtPokePeekAddr, "&H2000");
    Type(page->txtPokePeekSize, "3");
    Type(page->txtPokePeekValue, "1193046");
    ExpectReported(page->cmdPoke, TESTTAB_MSG_POKE_FAILED);
    EXPECT_EQ(page->txtPokePeekValue->text(), "1193046");
}

INSTANTIATE_TEST_SUITE_P(Faults, TestPageOnTheCar,
                         ::testing::Combine(::testing::ValuesIn(kNotConfirmedCases),
                                            ::testing::ValuesIn(kOperationRoundTrips)),
                         [](const ::testing::TestParamInfo<std::tuple<NotConfirmedCase, double>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    SimulatedBox_RoundTripParamName(std::get<1>(info.param));
                         });

}  // namespace
