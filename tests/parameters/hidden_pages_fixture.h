#pragma once
// The parameter pages the tab strip never shows, on the simulated box with
// the ignition on for long enough to edit. The LH 2.2 and EZF pages work on
// images of forced variants; their ECUs have no PEM the program reaches, so
// these tests keep live update off (every edit stays in the image) unless a
// test says otherwise.

#include "image/eprom_static.h"
#include "parameters_tab_fixture.h"
#include "hidden_pages_images.h"

#include <QLineEdit>

template <class Page>
class HiddenPageTest : public ParameterPageTest<Page> {
protected:
    HiddenPageTest() {
        EPROM_static_SetLiveUpdate(false);
        this->page = std::make_unique<Page>();
        this->page->show();
    }

    // The image's bytes at a list of addresses.
    static QByteArray At(const EPROM& image, std::initializer_list<int32_t> addresses) {
        QByteArray out;
        for (int32_t a : addresses) out.append(static_cast<char>(image.ReadByte(a)));
        return out;
    }
    // Opening, ticking and closing with the ignition on and off leaves the
    // image and the box's PEMs as they were, and says nothing.
    void ExpectOpeningWritesNothing(const EPROM& image) {
        const QByteArray before = image.GetImage();
        const QByteArray pem1 = this->box.PEM(1).content, pem2 = this->box.PEM(2).content;
        this->box.ClearJournal();
        this->services.prompter.Clear();
        this->OpenThroughIgnitionCycle();
        this->page->CloseTab();
        EXPECT_EQ(image.GetImage(), before);
        EXPECT_FALSE(image.HasBeenModified());
        EXPECT_EQ(this->PemWrites(), 0);
        EXPECT_EQ(this->box.PEM(1).content, pem1);
        EXPECT_EQ(this->box.PEM(2).content, pem2);
        EXPECT_TRUE(this->services.prompter.Messages().empty())
            << this->services.prompter.Texts().join(" | ").toStdString();
    }
};
