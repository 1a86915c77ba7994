#pragma once
// What a page on the screen must hold whatever room it is given: every
// caption whole inside its widget (a wrapping caption breaks between words
// only, never inside one) and no frame over a frame beside it.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

inline QString Layout_Name(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The widest word of `text` (words as the spaces part them).
inline int Layout_LongestWord(const QWidget* w, const QString& text) {
    int longest = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        longest = std::max(longest, w->fontMetrics().horizontalAdvance(word));
    return longest;
}

// Every shown label under `root`: one that does not wrap has its text whole
// in its contents; one that wraps has the height its lines need and room for
// its longest word on a line, so that no word is broken.
inline void Layout_ExpectLabelsWhole(const QWidget* root) {
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        SCOPED_TRACE(Layout_Name(label).toStdString() + ": " + label->text().toStdString());
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
            EXPECT_GE(room.width(), Layout_LongestWord(label, label->text())) << "a word is broken";
        } else {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), room.width());
            EXPECT_LE(label->fontMetrics().height(), room.height());
        }
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
    }
}

// Every shown button under `root` whose caption wraps is at least as wide as
// its narrowest size, the one that holds its longest word beside the indicator.
inline void Layout_ExpectWrappingButtonsWhole(const QWidget* root) {
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty() || !button->hasHeightForWidth()) continue;
        SCOPED_TRACE(Layout_Name(button).toStdString() + ": " + button->text().toStdString());
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << "a word is broken";
        EXPECT_LE(button->heightForWidth(button->width()), button->height());
    }
}

// No shown frame under `root` over a shown frame beside it.
inline void Layout_ExpectFramesApart(const QWidget* root) {
    for (const QGroupBox* frame : root->findChildren<QGroupBox*>()) {
        if (!frame->isVisible()) continue;
        for (const QGroupBox* other : frame->parentWidget()->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
            if (other == frame || !other->isVisible()) continue;
            EXPECT_FALSE(frame->geometry().intersects(other->geometry()))
                << Layout_Name(frame).toStdString() << " over " << Layout_Name(other).toStdString();
        }
    }
}

// Every shown wrapping caption under `root` (labels and buttons) of at most
// `shortCaption` characters takes at most two lines: a column squeezed down to
// three or four lines of a short caption is a cramped column.
inline void Layout_ExpectShortCaptionsOnTwoLines(const QWidget* root, qsizetype shortCaption = 48) {
    const auto lines = [](const QWidget* w, int textWidth, const QString& text) {
        return w->fontMetrics()
                   .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text)
                   .height() /
               w->fontMetrics().lineSpacing();
    };
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->wordWrap() || label->text().size() > shortCaption) continue;
        EXPECT_LE(lines(label, label->contentsRect().width(), label->text()), 2)
            << Layout_Name(label).toStdString() << ": " << label->text().toStdString();
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->hasHeightForWidth() || button->text().size() > shortCaption) continue;
        // The text stands beside the indicator, which the narrowest size holds with the longest word.
        const int textWidth =
            button->width() - (button->minimumSizeHint().width() - Layout_LongestWord(button, button->text()));
        EXPECT_LE(lines(button, textWidth, button->text()), 2)
            << Layout_Name(button).toStdString() << ": " << button->text().toStdString();
    }
}

// The page under `root` readable: captions whole, no word broken, frames apart.
inline void Layout_ExpectPageWhole(const QWidget* root) {
    Layout_ExpectLabelsWhole(root);
    Layout_ExpectWrappingButtonsWhole(root);
    Layout_ExpectFramesApart(root);
    Layout_ExpectShortCaptionsOnTwoLines(root);
}

// The page area of the main window at its smallest (800 x 600) and at 1600 x 1000.
inline constexpr QSize LAYOUT_SMALL_PAGE{784, 540};
inline constexpr QSize LAYOUT_LARGE_PAGE{1584, 940};

// `picTab` of `form` placed by the tab host at the page area of the main
// window at each size, `open` opening the page, `check` run on it, and
// `close` closing it again.
inline void Layout_AtWindowSizes(QWidget* form, QWidget* picTab, const std::function<void()>& open,
                                 const std::function<void()>& close, const std::function<void(QSize)>& check) {
    form->show();
    for (const QSize size : {LAYOUT_SMALL_PAGE, LAYOUT_LARGE_PAGE}) {
        SCOPED_TRACE(size.width());
        form->setFixedSize(size);
        // The tab host places the page, whatever room its frames would like.
        picTab->setGeometry(QRect(QPoint(0, 0), size));
        open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(picTab->size(), size);
        check(size);
        close();
    }
}
