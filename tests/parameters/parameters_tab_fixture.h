#pragma once
// The parameter pages on the simulated box: the ignition on for long enough
// to edit, the fuel ECU running on its PEM, the page's image as the fuel image
// and in the fuel PEM, live update on (every edit goes to the PEM through the
// real link, where the tests read it back), and a shell host that logs the
// tab rebuilds and exchanges the idle controller as the program does.

#include "device/box_protocol.h"
#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "image/idle_controller_exchange.h"
#include "image/running_pem_port.h"
#include "parameters/parameter_page.h"
#include "shared/tab_host.h"
#include "shared/up_down_control.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/qt_print.h"
#include "support/running_pem_writes.h"
#include "support/simulated_box.h"
#include "support/tab_page_test.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QList>
#include <QPalette>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class ParametersTestHost : public NullShellHost {
public:
    void GUI_UpdateTabs(const QString& mode) override { tabRebuilds << mode; }
    void UpdateEPROMInfo() override { ++epromInfoUpdates; }
    bool GUI_ChangeIdleController(bool enhanced, bool keepParameters) override {
        return Module1_FuelEPROM && IdleController_Exchange(*Module1_FuelEPROM, enhanced, keepParameters);
    }

    QStringList tabRebuilds;
    int epromInfoUpdates = 0;
};

// A fault at the second running-PEM write of an edit: a request the box never
// gets, a write the box answers as done without storing it (only the
// read-back tells), or the box dropping off the link (back half a second
// later, or for good).
struct SecondWriteFault {
    const char* name;
    BoxFault fault;
    double back;   // an unplug: seconds until the box is back, 0 for good
    bool pemBack;  // the undo can put the PEM back and read it back
};
inline void PrintTo(const SecondWriteFault& f, std::ostream* os) { *os << f.name; }
inline const SecondWriteFault kSecondWriteFaults[] = {
    {"LostRequest", BoxFault::LostRequest, 0, true},
    {"NotStored", BoxFault::NotStored, 0, true},
    {"UnpluggedBackSoon", BoxFault::Unplug, 0.5, true},
    {"UnpluggedForGood", BoxFault::Unplug, 0, false},
};

// An edit of a page that writes one value in several places, the fault it
// meets at its second write, and the round trip the box answers after.
struct SeveralPlacesEdit {
    const char* name;
    const char* control;  // a value box the Up key works, or an option clicked
};
struct SeveralPlacesCase {
    SeveralPlacesEdit edit;
    SecondWriteFault fault;
    double roundTrip;
};
inline void PrintTo(const SeveralPlacesCase& c, std::ostream* os) {
    *os << c.edit.name << "_" << c.fault.name << "_" << SimulatedBox_RoundTripParamName(c.roundTrip);
}
// Every edit with every fault, at each of the round trips the box may take.
inline std::vector<SeveralPlacesCase> SeveralPlacesCases(std::initializer_list<SeveralPlacesEdit> edits) {
    std::vector<SeveralPlacesCase> cases;
    for (const SeveralPlacesEdit& e : edits)
        for (const SecondWriteFault& f : kSecondWriteFaults)
            for (const double roundTrip : kOperationRoundTrips) cases.push_back({e, f, roundTrip});
    return cases;
}
inline std::string SeveralPlacesCaseName(const ::testing::TestParamInfo<SeveralPlacesCase>& info) {
    return std::string(info.param.edit.name) + "_" + info.param.fault.name + "_" +
           SimulatedBox_RoundTripParamName(info.param.roundTrip);
}

class ParametersTabTest : public TabPageTest {
protected:
    ParametersTabTest() {
        EPROM_static_Reset();
        EPROM_static_Init();
        GUI_SetHost(&host);
        RunningPEMPort_InstallLink();
    }
    ~ParametersTabTest() override {
        GUI_SetHost(nullptr);
        RunningPEMPort_Reset();
        EPROM_static_Reset();
    }

    // The image as the fuel image and in the fuel PEM; edits go to both.
    void Use(const std::shared_ptr<EPROM>& image) {
        Module1_FuelEPROM = image;
        box.PEM(1).content = image->GetImage().leftJustified(16384, char(0xFF));
        EPROM_static_SetLiveUpdate(true);
    }
    void Use(const char* baseImage) { Use(TestImage_Base(baseImage)); }
    // The image as the ignition image and in the ignition PEM; edits go to both.
    void UseIgnition(const std::shared_ptr<EPROM>& image) {
        Module1_IgnitionEPROM = image;
        box.PEM(2).content = image->GetImage().leftJustified(16384, char(0xFF));
        EPROM_static_SetLiveUpdate(true);
    }
    void UseIgnition(const char* baseImage) { UseIgnition(TestImage_Base(baseImage)); }
    static std::shared_ptr<EPROM> Built(const ImageBuilder& builder) { return TestImage_Built(builder); }

    // The user's clicks on an arrow pair (n times).
    static void Up(UpDownControl* ud, int n = 1) {
        for (int i = 0; i < n; ++i) QTest::mouseClick(ud->UpButton(), Qt::LeftButton);
    }
    static void Down(UpDownControl* ud, int n = 1) {
        for (int i = 0; i < n; ++i) QTest::mouseClick(ud->DownButton(), Qt::LeftButton);
    }
    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    const EPROM& Fuel() const { return *Module1_FuelEPROM; }
    uint8_t Byte(int32_t addr) const { return Fuel().ReadByte(addr); }
    uint8_t PemByte(int32_t addr) const { return static_cast<uint8_t>(box.PEM(1).content.at(addr)); }
    int PemWrites() const { return box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM))); }
    // Whether the running PEM holds what the image holds.
    ::testing::AssertionResult PemFollowsImage() const {
        const QByteArray pem = box.PEM(1).content.left(Fuel().GetImageSize());
        if (pem == Fuel().GetImage()) return ::testing::AssertionSuccess();
        for (qsizetype i = 0; i < std::min(pem.size(), Fuel().GetImage().size()); ++i) {
            if (pem.at(i) != Fuel().GetImage().at(i))
                return ::testing::AssertionFailure()
                       << "first difference at 0x" << QString::number(i, 16).toStdString();
        }
        return ::testing::AssertionFailure() << "sizes differ: " << pem.size() << " and " << Fuel().GetImage().size();
    }

    // An edit that writes one value in several places, made by `edit` (the
    // user's key or click on the open page) with `f` at its second
    // running-PEM write: all or nothing. Both images are as before the edit,
    // and either both running PEMs read as their images and the page says
    // its usual words, or the image is marked and the page names its PEM in
    // the common words (CodeChange_EditFailedText). False when the edit went
    // through after all (a write not stored that changed nothing), checked
    // against the PEMs.
    bool ExpectAllOrNothing(const SecondWriteFault& f, const std::function<void()>& edit) {
        const QByteArray before = Images();
        services.prompter.Clear();
        RunningPemWrites_InjectFault(box, {2, f.fault, f.back});
        edit();
        EXPECT_GE(PemWrites(), 2) << "the edit reached its second write";
        const EPROM* fuel = Module1_FuelEPROM.get();
        const EPROM* ignition = Module1_IgnitionEPROM.get();
        if (f.fault == BoxFault::NotStored && services.prompter.Messages().empty()) {
            // The write the box did not store held what the PEM held already
            // (a copy that keeps its value): the edit went through, and the
            // read-back found every PEM as its image.
            EXPECT_NE(Images(), before);
            EXPECT_TRUE(PemsFollowTheirImages());
            EXPECT_FALSE(fuel && fuel->PEMHoldsPartialChange());
            EXPECT_FALSE(ignition && ignition->PEMHoldsPartialChange());
            return false;
        }
        EXPECT_EQ(Images(), before);
        EXPECT_EQ(services.prompter.Messages().size(), 1u);
        if (services.prompter.Messages().empty()) return true;
        EXPECT_EQ(services.prompter.Messages()[0].title, "Error");
        const QString text = services.prompter.Messages()[0].text;
        if (f.pemBack) {
            EXPECT_TRUE(PemsFollowTheirImages());
            EXPECT_FALSE(fuel && fuel->PEMHoldsPartialChange());
            EXPECT_FALSE(ignition && ignition->PEMHoldsPartialChange());
            EXPECT_EQ(text, QString::fromLatin1(PARAMPAGE_MSG_WRITE_FAILED));
        } else {
            EXPECT_TRUE((fuel && fuel->PEMHoldsPartialChange()) || (ignition && ignition->PEMHoldsPartialChange()));
            EXPECT_EQ(text, QString::fromLatin1(CODECHANGE_MSG_EDIT_FAILED) + " " +
                                CodeChange_PartialText(fuel, ignition));
        }
        EXPECT_FALSE(services.progress.Active());
        return true;
    }
    // Whether each loaded image's running PEM holds what the image holds.
    ::testing::AssertionResult PemsFollowTheirImages() const {
        const std::pair<int, const EPROM*> images[] = {{1, Module1_FuelEPROM.get()}, {2, Module1_IgnitionEPROM.get()}};
        for (const auto& [target, image] : images) {
            if (image && box.PEM(target).content.left(image->GetImageSize()) != image->GetImage())
                return ::testing::AssertionFailure() << "PEM " << target << " differs from its image";
        }
        return ::testing::AssertionSuccess();
    }

    // Every value box of the open page as its user meets it. A box that
    // takes no typing looks like no field to type into (the window's colour,
    // not an entry field's white; the arrow pointer) but keeps the focus:
    // clicked and typed into, it stays read only, shows what it showed,
    // writes nothing and says nothing, and Up and Down there step the arrows
    // beside it. The boxes named in `typing` keep the look of a field to type
    // into (their keys ask for a value).
    void ExpectValueBoxesTakeNoTyping(ParameterPage& page, const QStringList& typing = {}) {
        page.resize(1024, 768);
        page.picTab->setGeometry(0, 0, 1024, 768);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        const QColor fieldWhite = QPalette().color(QPalette::Active, QPalette::Base);
        int typedInto = 0;
        for (QLineEdit* box : page.findChildren<QLineEdit*>()) {
            SCOPED_TRACE(box->objectName().toStdString());
            const QPalette palette = box->palette();
            if (typing.contains(box->objectName())) {
                EXPECT_EQ(palette.color(QPalette::Active, QPalette::Base), fieldWhite);
                EXPECT_EQ(box->cursor().shape(), Qt::IBeamCursor);
                continue;
            }
            EXPECT_TRUE(box->isReadOnly());
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                EXPECT_EQ(palette.color(group, QPalette::Base), palette.color(group, QPalette::Window));
            EXPECT_NE(palette.color(QPalette::Active, QPalette::Base), fieldWhite);
            EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);
            EXPECT_NE(box->focusPolicy(), Qt::NoFocus) << "the Up and Down keys reach it";
            if (!box->isVisibleTo(&page) || !box->isEnabled()) continue;

            const QString shown = box->text();
            const QByteArray images = Images();
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::keyClicks(box, QStringLiteral("12.5"));
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClick(box, Qt::Key_Return);
            ++typedInto;
            EXPECT_TRUE(box->isReadOnly());
            EXPECT_EQ(box->text(), shown);
            EXPECT_EQ(Images(), images);
            EXPECT_TRUE(services.prompter.Messages().empty());
            EXPECT_TRUE(services.prompter.InputPrompts().isEmpty());

            // The arrows beside it: the pair of the same name, or of the
            // value the box shows in another unit (..._1).
            const QString name = box->objectName().mid(3);
            auto* ud = page.findChild<UpDownControl*>(QStringLiteral("ud") + name);
            if (!ud) ud = page.findChild<UpDownControl*>(QStringLiteral("ud") + name.section(u'_', 0, 0));
            ASSERT_NE(ud, nullptr);
            if (!ud->isEnabled()) continue;
            const int32_t value = ud->Value();
            const bool atTop = value == ud->Max();
            QTest::keyClick(box, atTop ? Qt::Key_Down : Qt::Key_Up);
            EXPECT_EQ(ud->Value(), atTop ? std::max(ud->Min(), value - ud->Increment())
                                         : std::min(ud->Max(), value + ud->Increment()));
            QTest::keyClick(box, atTop ? Qt::Key_Up : Qt::Key_Down);
            EXPECT_EQ(ud->Value(), value);
            EXPECT_EQ(box->text(), shown);
            EXPECT_TRUE(services.prompter.Messages().empty());
        }
        EXPECT_GT(typedInto, 0);
        page.hide();
    }
    // Both images' bytes.
    static QByteArray Images() {
        return (Module1_FuelEPROM ? Module1_FuelEPROM->GetImage() : QByteArray()) + "|" +
               (Module1_IgnitionEPROM ? Module1_IgnitionEPROM->GetImage() : QByteArray());
    }


    ParametersTestHost host;
};

// A write to a running PEM as the box's journal holds it.
struct PemWrite {
    char target;  // 'L' the fuel ECU's, 'E' the ignition ECU's
    int32_t address;
    QByteArray bytes;
    bool operator==(const PemWrite&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const PemWrite& w) {
    return os << w.target << std::hex << " 0x" << w.address << ":" << w.bytes.toHex().toStdString();
}

// One parameter page on the simulated box, opened by the tab host and worked
// by its user; the derived fixture loads the images and makes the page.
template <class Page>
class ParameterPageTest : public ParametersTabTest {
protected:
    ~ParameterPageTest() override { page.reset(); }

    void OpenPage() { Open(*page); }
    void Tick() { page->tmrIgnOnOffCheck_Timer(); }
    // Opened, ticked and closed with the ignition on, off and on again; then
    // opened once more (what opening may write, it has written by now).
    void OpenThroughIgnitionCycle() {
        for (bool ignition : {true, false, true}) {
            Ignition(ignition);
            OpenPage();
            Tick();
            page->CloseTab();
        }
        OpenPage();
    }
    // Opened with the ignition on for long enough: editable at once.
    void OpenEditable() {
        OpenPage();
        box.ClearJournal();
        services.prompter.Clear();
    }
    // The ignition switched on under the open page, and the ticks until the
    // page has seen it on for half a second.
    void IgnitionOnSettled() {
        box.SetIgnition(true);
        services.clock.Advance(0.2);
        Tick();
        services.clock.Advance(0.6);
        Tick();
    }
    QWidget* Control(const QString& name) const {
        auto* w = page->template findChild<QWidget*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Those of the named controls that are enabled, in the names' order.
    QStringList Enabled(const QStringList& names) const {
        QStringList enabled;
        for (const QString& name : names)
            if (Control(name)->isEnabled()) enabled << name;
        return enabled;
    }
    static QStringList Without(QStringList names, const QStringList& excluded) {
        for (const QString& n : excluded) names.removeAll(n);
        return names;
    }
    // The edit worked as its user works it on the open page (the Up key in
    // its value box, or a click on its option) with the fault at its second
    // write: all or nothing (ExpectAllOrNothing), and the page shows what
    // the image holds, the value or the option as before.
    void ExpectSeveralPlacesEditAllOrNothing(const SeveralPlacesCase& c) {
        box.SetRoundTrip(c.roundTrip);
        OpenEditable();
        const QString name = QString::fromLatin1(c.edit.control);
        auto* valueBox = page->template findChild<QLineEdit*>(name);
        auto* option = valueBox ? nullptr : page->template findChild<QAbstractButton*>(name);
        ASSERT_TRUE(valueBox || option) << c.edit.control;
        const QString shown = valueBox ? valueBox->text() : QString();
        ASSERT_FALSE(option && option->isChecked());
        const bool undone = ExpectAllOrNothing(c.fault, [&] {
            if (valueBox)
                QTest::keyClick(valueBox, Qt::Key_Up);
            else
                Click(option);
        });
        if (!undone) {
            EXPECT_TRUE(valueBox ? valueBox->text() != shown : option->isChecked()) << "the page shows the new value";
        } else if (valueBox) {
            EXPECT_EQ(valueBox->text(), shown);
        } else {
            EXPECT_FALSE(option->isChecked());
        }
    }
    // The writes to the running PEMs since the journal was cleared.
    std::vector<PemWrite> Writes() const {
        std::vector<PemWrite> writes;
        for (const BoxRequest& r : box.Journal()) {
            if (r.bytes.size() < 5 || static_cast<uint8_t>(r.bytes.at(0)) != BOX_CMD_WRITE_RUNNING_PEM) continue;
            const int32_t address = (static_cast<uint8_t>(r.bytes.at(2)) << 8) | static_cast<uint8_t>(r.bytes.at(3));
            writes.push_back({r.bytes.at(1), address, r.bytes.mid(5, static_cast<uint8_t>(r.bytes.at(4)))});
        }
        return writes;
    }

    std::unique_ptr<Page> page;
};

// A parameter page under the live-page cases (support/live_page_cases.h): it
// has no live data, and its 1000 ms check only gates its controls. Setup
// loads the images (Setup::Images()) and names the controls the gate holds
// and the page leaves usable on them (Setup::GatedNames()).
template <class Page, class Setup>
struct ParameterLivePage {
    static constexpr bool kSendsList = false;
    static constexpr bool kRearms = false;
    explicit ParameterLivePage(SimulatedBoxServices&) {
        EPROM_static_Reset();
        EPROM_static_Init();
        Setup::Images();
        page = std::make_unique<Page>();
    }
    ~ParameterLivePage() {
        page.reset();
        EPROM_static_Reset();
    }
    ITabForm& Tab() { return *page; }
    void Tick() { page->tmrIgnOnOffCheck_Timer(); }
    QTimer* Timer() { return page->tmrIgnOnOffCheck; }
    QList<QWidget*> GatedControls() {
        QList<QWidget*> controls;
        for (const QString& name : Setup::GatedNames()) controls << page->template findChild<QWidget*>(name);
        return controls;
    }
    std::unique_ptr<Page> page;
};
