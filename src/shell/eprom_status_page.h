#pragma once
// The EPROM and device status page (slot 1) also keeps the main window's
// title and shows the box's state; the shell calls these two operations
// whether or not the page is open. The tab host registers the page of slot 1
// here when it implements this interface.

class IEPROMStatusPage {
public:
    virtual ~IEPROMStatusPage() = default;
    // Shows what the two global images hold and sets the main window's title.
    virtual void UpdateEPROMInfo() = 0;
    // Shows whether the box answers (always when force is on, else only on a
    // change); True when it answered.
    virtual bool UpdateEmulatorStatus(bool force) = 0;
};

// The registered page; null while there is none.
IEPROMStatusPage* GUI_EPROMStatusPage();
void GUI_SetEPROMStatusPage(IEPROMStatusPage* page);
