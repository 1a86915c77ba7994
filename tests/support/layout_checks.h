#pragma once
// What a page on the screen must hold whatever room it is given: every
// caption whole inside its widget (a wrapping caption breaks between words
// only, never inside one; a caption shortened with "…" offers the whole as
// its tool tip), every frame at least as wide as its caption, and no frame
// over a frame beside it. One set of checks for every page, at every size
// of the main window from the smallest up.

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>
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

// A text shortened with "…" offers the whole as the tool tip of its widget.
inline void Layout_ExpectShortenedTextInToolTip(const QWidget* w, const QString& text) {
    const qsizetype cut = text.indexOf(u'\u2026');
    if (cut < 0) return;
    EXPECT_TRUE(w->toolTip().startsWith(text.left(cut)) && w->toolTip().size() > cut)
        << "shortened without the whole in its tool tip: \"" << w->toolTip().toStdString() << "\"";
}

// The text a label shows, as plain text (a rich-text label's without its markup).
inline QString Layout_PlainText(const QLabel* label) {
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// Every shown label under `root` reads whole in its rectangle. One that wraps
// is as high as its lines need at its width (its height for its width), with
// room for its longest word on a line, so that no word is broken; any other
// is at least as large as its text as the label lays it out (its size hint:
// every line of it, its margins and indent). Each lies inside the widget it
// stands on.
inline void Layout_ExpectLabelsWhole(const QWidget* root) {
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        SCOPED_TRACE(Layout_Name(label).toStdString() + ": " + label->text().toStdString() + " in " +
                     std::to_string(label->width()) + "x" + std::to_string(label->height()));
        Layout_ExpectShortenedTextInToolTip(label, Layout_PlainText(label));
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "its last lines are cut";
            EXPECT_GE(label->contentsRect().width(), Layout_LongestWord(label, Layout_PlainText(label)))
                << "a word is broken";
        } else {
            const QSize text = label->sizeHint();
            EXPECT_LE(text.width(), label->width()) << "its text is cut at the side";
            EXPECT_LE(text.height(), label->height()) << "its text is cut at the top or bottom";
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

// Every shown button under `root` whose caption does not wrap has it whole:
// a push button's text within its contents with a little room on each side,
// a check box's or option button's beside its indicator (its size hint is
// exactly that). Each lies inside the widget it stands on.
inline void Layout_ExpectButtonTextsWhole(const QWidget* root) {
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        SCOPED_TRACE(Layout_Name(button).toStdString() + ": " + button->text().toStdString());
        EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));
        if (button->hasHeightForWidth()) continue;  // Layout_ExpectWrappingButtonsWhole
        if (qobject_cast<const QPushButton*>(button)) {
            QString text = button->text();
            text.remove(u'&');
            EXPECT_LE(button->fontMetrics().horizontalAdvance(text) + 8, button->contentsRect().width());
        } else if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
            EXPECT_GE(button->width(), button->sizeHint().width());
        }
    }
}

// Every shown frame under `root` shows its whole caption: the place the
// style gives the caption lies inside the frame, which is at least as wide
// as its least size (the caption with the margins round it, and what the
// frame holds); the frame lies inside the widget it stands on. A caption
// shortened with "…" offers the whole as the frame's tool tip.
inline void Layout_ExpectFrameCaptionsWhole(const QWidget* root) {
    for (const QGroupBox* frame : root->findChildren<QGroupBox*>()) {
        if (!frame->isVisible() || frame->title().isEmpty()) continue;
        SCOPED_TRACE(Layout_Name(frame).toStdString() + ": " + frame->title().toStdString());
        // As the frame describes itself to the style when it draws.
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.lineWidth = 1;
        option.textAlignment = frame->alignment();
        option.features = frame->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (frame->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect caption =
            frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        QString text = frame->title();
        text.remove(u'&');
        EXPECT_GE(caption.width(), frame->fontMetrics().horizontalAdvance(text));
        EXPECT_TRUE(frame->rect().contains(caption)) << "the caption ends at " << caption.right() + 1
                                                      << " in a frame " << frame->width() << " wide";
        EXPECT_GE(frame->width(), frame->minimumSizeHint().width());
        EXPECT_TRUE(frame->parentWidget()->rect().contains(frame->geometry()));
        Layout_ExpectShortenedTextInToolTip(frame, frame->title());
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

// Every text under `root` whole: labels, button captions, frame captions.
inline void Layout_ExpectTextsWhole(const QWidget* root) {
    Layout_ExpectLabelsWhole(root);
    Layout_ExpectButtonTextsWhole(root);
    Layout_ExpectWrappingButtonsWhole(root);
    Layout_ExpectFrameCaptionsWhole(root);
}

// The page under `root` readable: every text whole, no word broken, frames
// apart, no short caption squeezed over many lines.
inline void Layout_ExpectPageWhole(const QWidget* root) {
    Layout_ExpectTextsWhole(root);
    Layout_ExpectFramesApart(root);
    Layout_ExpectShortCaptionsOnTwoLines(root);
}

// The page area of the main window at its smallest (800 x 600) and at 1600 x 1000.
inline constexpr QSize LAYOUT_SMALL_PAGE{784, 540};
inline constexpr QSize LAYOUT_LARGE_PAGE{1584, 940};

// The sizes of the main window a page must read whole at: the smallest
// (800 x 600), common screens, the size the program opens at (1100 x 760),
// a large one, and every 40 px of width from the smallest to the large.
inline QList<QSize> Layout_WindowSizes() {
    QList<QSize> sizes = {{800, 600}, {1024, 768}, {1100, 760}, {1600, 1000}};
    for (int width = 800; width <= 1600; width += 40) sizes << QSize(width, 760);
    return sizes;
}

// The page area the tab host gives a page in a main window of `window`'s size.
inline QSize Layout_PageArea(QSize window) { return window - (QSize(800, 600) - LAYOUT_SMALL_PAGE); }

// `picTab` of `form` placed by the tab host at the page area of the main
// window at each of Layout_WindowSizes, `open` opening the page, `check` run
// on it with the page's size, and `close` closing it again.
inline void Layout_AtWindowSizes(QWidget* form, QWidget* picTab, const std::function<void()>& open,
                                 const std::function<void()>& close, const std::function<void(QSize)>& check) {
    form->show();
    for (const QSize window : Layout_WindowSizes()) {
        SCOPED_TRACE(QStringLiteral("window %1x%2").arg(window.width()).arg(window.height()).toStdString());
        const QSize size = Layout_PageArea(window);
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
