/*
 * Measures and paints a caption that wraps to the right of its indicator. Both size hints choose a
 * width and take the height for it from WrappingButton_HeightForWidth. WrappingButton_Paint uses
 * the same TextLeft and TEXT_FLAGS as the measuring; if the two differed, lines could break
 * elsewhere than measured and be cut off.
 */
#include "shared/wrapping_button.h"

#include <QStyleOption>
#include <QStylePainter>
#include <algorithm>

namespace {

// The caption's width when the button may choose it: long captions wrap at this width.
constexpr int PREFERRED_TEXT_WIDTH = 300;
constexpr int TEXT_FLAGS = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;

int Metric(const QWidget& w, QStyle::PixelMetric m) { return w.style()->pixelMetric(m, nullptr, &w); }

// Where the caption starts.
int TextLeft(const QWidget& w, const WrappingButtonKind& k) { return Metric(w, k.indicatorWidth) + Metric(w, k.spacing); }

}  // namespace

QSizePolicy WrappingButton_SizePolicy() {
    // Preferred lets a layout go below the size hint, and the caption then wraps over more lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

int WrappingButton_HeightForWidth(const QWidget& w, const WrappingButtonKind& k, const QString& text, int width) {
    // At least 1, for a width smaller than the indicator and its spacing.
    const int textWidth = std::max(1, width - TextLeft(w, k));
    const int textHeight = w.fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 20), TEXT_FLAGS, text).height();
    // Of the 2 spare pixels one lies above the text, which is painted from 1 down.
    return std::max(textHeight, Metric(w, k.indicatorHeight)) + 2;
}

QSize WrappingButton_SizeHint(const QWidget& w, const WrappingButtonKind& k, const QString& text) {
    const int full = w.fontMetrics().horizontalAdvance(text) + 2;
    // A caption 120 pixels wide asks for 122 and stays on one line; one of 500 asks for 300 and
    // wraps.
    const int width = TextLeft(w, k) + std::min(full, PREFERRED_TEXT_WIDTH);
    return {width, WrappingButton_HeightForWidth(w, k, text, width)};
}

QSize WrappingButton_MinimumSizeHint(const QWidget& w, const WrappingButtonKind& k, const QString& text) {
    int longestWord = 0;
    // Lines break between words, so the longest word sets the narrowest width.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, w.fontMetrics().horizontalAdvance(word));
    const int width = TextLeft(w, k) + longestWord + 2;
    return {width, WrappingButton_HeightForWidth(w, k, text, width)};
}

void WrappingButton_Paint(QWidget& w, const WrappingButtonKind& k, const QStyleOptionButton& option) {
    QStylePainter p(&w);
    const int indicatorHeight = Metric(w, k.indicatorHeight);
    QStyleOptionButton indicator = option;
    // Beside the first line of the caption.
    indicator.rect = QRect(0, std::max(0, (w.fontMetrics().height() - indicatorHeight) / 2) + 1,
                           Metric(w, k.indicatorWidth), indicatorHeight);
    p.drawPrimitive(k.indicator, indicator);

    const QRect textRect = w.rect().adjusted(TextLeft(w, k), 1, 0, 0);
    w.style()->drawItemText(&p, textRect, TEXT_FLAGS, option.palette, w.isEnabled(), option.text, QPalette::WindowText);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(&w);
        // The rectangle the wrapped lines really take, so the focus frame fits the caption and not
        // the whole button.
        focus.rect = w.style()->itemTextRect(w.fontMetrics(), textRect, TEXT_FLAGS, w.isEnabled(), option.text);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
