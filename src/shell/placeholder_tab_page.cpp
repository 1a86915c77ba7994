#include "shell/placeholder_tab_page.h"

#include "shell/tab_set.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderTabPage::PlaceholderTabPage(int16_t index) {
    const TabPageInfo& info = TabSet_Page(index);
    setObjectName(QString::fromLatin1(info.form));
    picTab = new QWidget(this);
    picTab->setObjectName(QStringLiteral("picTab"));
    picTab->setProperty("Tag", QString::fromLatin1(info.key));

    lblCaption = new QLabel(QString::fromLatin1(info.caption), picTab);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    QFont big = lblCaption->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblCaption->setFont(big);
    auto* note = new QLabel(QStringLiteral("This page is not available in this build yet."), picTab);
    note->setObjectName(QStringLiteral("lblNote"));

    // The layout belongs to picTab and places both labels; the stretch at the end takes the spare
    // height, keeping them at the top.
    auto* layout = new QVBoxLayout(picTab);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addWidget(lblCaption);
    layout->addWidget(note);
    layout->addStretch();
}
