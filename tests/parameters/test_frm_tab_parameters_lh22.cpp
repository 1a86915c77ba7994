// The "Fuel parameters" page of an LH 2.2 image (a forced variant: image
// identification never yields one) as its user works it: opened without
// writing, stored values out of range shown clamped and left alone, gated by
// the ignition, and every click writing its bytes into the image.

#include "parameters/frm_tab_parameters_lh22.h"
#include "hidden_pages_fixture.h"
#include "support/layout_checks.h"
#include "support/live_page_cases.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

namespace {

class LH22ParametersTab : public HiddenPageTest<frmTabParametersLH22> {
protected:
    LH22ParametersTab() { Module1_FuelEPROM = HiddenPages_LH22(); }
};

// The page under the live-page cases: what the gate holds and the page
// leaves usable (not the custom size while a preset is chosen).
struct LH22ParametersSetup {
    static void Images() { Module1_FuelEPROM = HiddenPages_LH22(); }
    static QStringList GatedNames() {
        return {"udLH22RevLimiter",       "txtLH22RevLimiter",       "udInjectorOpeningTimeLH22",
                "udCrankingPWLH22",       "chkEnable21PulsingLH22",  "radioInjectorSizeLH22_0",
                "radioInjectorSizeLH22_1", "radioInjectorSizeLH22_2", "radioInjectorSizeLH22_3",
                "radioInjectorSizeLH22_4", "radioLH22O2Enable_0",     "radioLH22O2Enable_1"};
    }
};
using LH22ParametersLivePage = ParameterLivePage<frmTabParametersLH22, LH22ParametersSetup>;

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(LH22Parameters, LivePage, LH22ParametersLivePage);

namespace {

TEST_F(LH22ParametersTab, ValueBoxesTakeNoTypingAndTheArrowsStepThem) {
    OpenEditable();
    ExpectValueBoxesTakeNoTyping(*page);
    page->CloseTab();
}

TEST_F(LH22ParametersTab, OpeningShowsTheImageAndWritesNothing) {
    OpenPage();
    EXPECT_EQ(page->picTab->property("Tag").toString(), "ParametersLH22");
    EXPECT_EQ(page->udLH22RevLimiter->Value(), 200);
    EXPECT_EQ(page->txtLH22RevLimiter->text(), "4680");
    EXPECT_TRUE(page->radioInjectorSizeLH22[1]->isChecked());
    EXPECT_EQ(page->udInjectorSizeLH22Custom->Value(), -128);
    EXPECT_EQ(page->txtInjectorSizeLH22Custom->text(), "24.0");
    EXPECT_FALSE(page->udInjectorSizeLH22Custom->isEnabled());
    EXPECT_EQ(page->udCrankingPWLH22->Value(), 84);
    EXPECT_EQ(page->txtCrankingPWLH22->text(), "4.20");
    EXPECT_EQ(page->udInjectorOpeningTimeLH22->Value(), 100);
    EXPECT_EQ(page->txtInjectorOpeningTimeLH22->text(), "2.77");
    EXPECT_TRUE(page->chkEnable21PulsingLH22->isChecked());
    EXPECT_TRUE(page->radioLH22O2Enable[1]->isChecked());
    // The raw-value labels are never shown, but keep their values.
    for (QLabel* l : {page->lblLH22RevLimiterByte, page->lblInjectorSizeLH22CustomByte, page->lblCrankingPWLH22,
                      page->lblInjOpeningTimeLH22})
        EXPECT_TRUE(l->isHidden()) << l->objectName().toStdString();
    EXPECT_EQ(page->lblCrankingPWLH22->text(), "1174");
    page->CloseTab();

    // Images with every value outside its range, and the stock ones.
    const ImageBuilder outOfRange = std::move(HiddenPages_LH22Bytes()
                                                  .Byte(0x0CB5, 250)                // cut-off above 229
                                                  .Byte(0x0CA0, 20)                 // injector byte below 31
                                                  .Bytes(0x04BD, {0xFF}).Byte(0x04BB, 0xFF)  // cranking beyond 10 ms
                                                  .Bytes(0x062B, {0xFF, 0x00}).Byte(0x0629, 0xFF)  // opening time
                                                  .Byte(0x0C4E, 3)                  // 2:1 switch neither value
                                                  .Bytes(0x006C, {0x11, 0x22}));    // O2 loop neither value
    for (const std::shared_ptr<EPROM>& image :
         {HiddenPages_LH22(), HiddenPages_LH22(outOfRange), TestImage_Forced(IMAGEVARIANT_LH22_USA, ImageBuilder(4096))}) {
        Module1_FuelEPROM = image;
        ExpectOpeningWritesNothing(*image);
    }
}

TEST_F(LH22ParametersTab, StoredValuesOutOfRangeShowClampedAndStayUntilTheirControlChanges) {
    const ImageBuilder stored = std::move(HiddenPages_LH22Bytes()
                                              .Byte(0x0CB5, 250)
                                              .Byte(0x0CA0, 20)
                                              .Byte(0x04BD, 0xFF)
                                              .Byte(0x04BB, 0xFF)
                                              .Byte(0x062B, 0xFF)
                                              .Byte(0x0629, 0xFF)
                                              .Byte(0x0C4E, 3));
    Module1_FuelEPROM = HiddenPages_LH22(stored);
    OpenPage();
    EXPECT_EQ(page->udLH22RevLimiter->Value(), 229);
    EXPECT_TRUE(page->radioInjectorSizeLH22[4]->isChecked());  // 20 matches no preset
    EXPECT_EQ(page->udInjectorSizeLH22Custom->Value(), -31);
    EXPECT_TRUE(page->udInjectorSizeLH22Custom->isEnabled());
    EXPECT_EQ(page->udCrankingPWLH22->Value(), 200);
    EXPECT_EQ(page->udInjectorOpeningTimeLH22->Value(), 716);
    EXPECT_FALSE(page->chkEnable21PulsingLH22->isChecked());

    // An edit elsewhere leaves every clamped value as stored.
    Down(page->udLH22RevLimiter);
    EXPECT_EQ(Fuel().ReadByte(0x0CB5), 228);
    EXPECT_EQ(Fuel().ReadByte(0x0CA0), 20);
    EXPECT_EQ(At(Fuel(), {0x04BD, 0x04BB, 0x062B, 0x0629, 0x0C4E}), QByteArray::fromHex("ffffffff03"));
    // The user's own change of a clamped control writes its shown value moved by the click.
    Down(page->udCrankingPWLH22);
    EXPECT_EQ(At(Fuel(), {0x04BD, 0x04BB, 0x04C5}), QByteArray::fromHex("0adede"));  // 199: 2782
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(LH22ParametersTab, APresetWritesTheSizeTheCrankingAndTheCorrectionTable) {
    OpenPage();
    Click(page->radioInjectorSizeLH22[0]);  // 19 lb/hr
    EXPECT_EQ(Fuel().ReadByte(0x0CA0), 162);
    EXPECT_EQ(page->txtInjectorSizeLH22Custom->text(), "19.0");
    EXPECT_EQ(page->udCrankingPWLH22->Value(), 97);
    EXPECT_EQ(page->txtCrankingPWLH22->text(), "4.85");
    EXPECT_EQ(At(Fuel(), {0x04BD, 0x04BB, 0x04C5}), QByteArray::fromHex("054c4c"));  // the word 1356
    EXPECT_EQ(Fuel().GetImage().mid(0x0845, 9).toHex(' '), "09 09 09 0b 0f 11 21 21 21");
    EXPECT_FALSE(page->udInjectorSizeLH22Custom->isEnabled());
    EXPECT_FALSE(page->txtInjectorSizeLH22Custom->isEnabled());

    // Custom: the spinner is the user's; choosing it writes nothing by itself.
    const QByteArray before = Fuel().GetImage();
    Click(page->radioInjectorSizeLH22[4]);
    EXPECT_EQ(Fuel().GetImage(), before);
    EXPECT_TRUE(page->udInjectorSizeLH22Custom->isEnabled());
    Up(page->udInjectorSizeLH22Custom);  // byte 161
    EXPECT_EQ(Fuel().ReadByte(0x0CA0), 161);
    EXPECT_EQ(page->lblInjectorSizeLH22CustomByte->text(), "161");

    // Back to the stock size: the stock cranking and table again.
    Click(page->radioInjectorSizeLH22[1]);
    EXPECT_EQ(Fuel().GetImage(), HiddenPages_LH22()->GetImage());
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(LH22ParametersTab, APresetThatLeavesTheSizeAsItIsWritesNothing) {
    OpenPage();
    Click(page->radioInjectorSizeLH22[4]);  // custom, still 128
    const QByteArray before = Fuel().GetImage();
    Click(page->radioInjectorSizeLH22[1]);  // 24 lb/hr: 128 again
    EXPECT_EQ(Fuel().GetImage(), before);
}

TEST_F(LH22ParametersTab, EveryOtherControlWritesItsBytes) {
    OpenPage();
    Up(page->udLH22RevLimiter, 29);
    EXPECT_EQ(Fuel().ReadByte(0x0CB5), 229);
    EXPECT_EQ(page->txtLH22RevLimiter->text(), "9710");
    EXPECT_EQ(page->lblLH22RevLimiterByte->text(), "229");
    Up(page->udLH22RevLimiter);  // at its Max: nothing moves
    EXPECT_EQ(Fuel().ReadByte(0x0CB5), 229);

    Down(page->udCrankingPWLH22);  // 83: 1160
    EXPECT_EQ(At(Fuel(), {0x04BD, 0x04BB, 0x04C5}), QByteArray::fromHex("048888"));
    Down(page->udInjectorOpeningTimeLH22, 100);  // 0
    EXPECT_EQ(At(Fuel(), {0x062B, 0x0629}), QByteArray::fromHex("0000"));
    EXPECT_EQ(page->txtInjectorOpeningTimeLH22->text(), "0.46");

    Click(page->chkEnable21PulsingLH22);
    EXPECT_EQ(Fuel().ReadByte(0x0C4E), 151);
    Click(page->chkEnable21PulsingLH22);
    EXPECT_EQ(Fuel().ReadByte(0x0C4E), 167);

    Click(page->radioLH22O2Enable[0]);
    EXPECT_EQ(At(Fuel(), {0x006C, 0x006D}), QByteArray::fromHex("047d"));
    Click(page->radioLH22O2Enable[1]);
    EXPECT_EQ(At(Fuel(), {0x006C, 0x006D}), QByteArray::fromHex("f674"));
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(LH22ParametersTab, WithLiveUpdateOnTheEditStaysInTheImageAndTheUserIsTold) {
    // The program reaches no LH 2.2 ECU: nothing goes to the box, and the
    // user hears once that the running ECU did not get the change.
    EPROM_static_SetLiveUpdate(true);
    OpenPage();
    box.ClearJournal();
    Click(page->radioInjectorSizeLH22[2]);  // 30 lb/hr: size, cranking and table
    EXPECT_EQ(Fuel().ReadByte(0x0CA0), 102);
    EXPECT_EQ(PemWrites(), 0);
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(services.prompter.Messages()[0].text, QString::fromLatin1(PARAMPAGE_MSG_WRITE_FAILED));
    // The page shows what the image holds.
    EXPECT_TRUE(page->radioInjectorSizeLH22[2]->isChecked());
    EXPECT_EQ(page->udCrankingPWLH22->Value(), 74);
}

// Every caption, value and button text reads whole in every window from the
// smallest up.
TEST_F(LH22ParametersTab, EveryTextReadsWholeAtEveryWindowSize) {
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { OpenPage(); }, [this] { page->CloseTab(); },
                         [this](QSize) { Layout_ExpectPageWhole(page->picTab); });
}

}  // namespace
