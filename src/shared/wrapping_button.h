#pragma once
// An option button and a check box whose caption wraps over as many lines as
// the width they are given needs, so that a long caption does not force its
// frame wider than the window. The caption stays the button's text, and a
// click anywhere on it works the button. The indicator stands beside the
// first line.

#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

// How a kind of button is drawn: its indicator and the space beside it.
struct WrappingButtonKind {
    QStyle::PixelMetric indicatorWidth, indicatorHeight, spacing;
    QStyle::PrimitiveElement indicator;
};
inline constexpr WrappingButtonKind WRAPPING_RADIO{QStyle::PM_ExclusiveIndicatorWidth,
                                                   QStyle::PM_ExclusiveIndicatorHeight,
                                                   QStyle::PM_RadioButtonLabelSpacing, QStyle::PE_IndicatorRadioButton};
inline constexpr WrappingButtonKind WRAPPING_CHECK{QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight,
                                                   QStyle::PM_CheckBoxLabelSpacing, QStyle::PE_IndicatorCheckBox};

// The sizes and the painting both kinds share.
QSize WrappingButton_SizeHint(const QWidget& w, const WrappingButtonKind& k, const QString& text);
QSize WrappingButton_MinimumSizeHint(const QWidget& w, const WrappingButtonKind& k, const QString& text);
int WrappingButton_HeightForWidth(const QWidget& w, const WrappingButtonKind& k, const QString& text, int width);
void WrappingButton_Paint(QWidget& w, const WrappingButtonKind& k, const QStyleOptionButton& option);
QSizePolicy WrappingButton_SizePolicy();

template <class Button, const WrappingButtonKind& Kind>
class WrappingButton : public Button {
public:
    explicit WrappingButton(const QString& text, QWidget* parent = nullptr) : Button(text, parent) {
        this->setSizePolicy(WrappingButton_SizePolicy());
    }
    QSize sizeHint() const override { return WrappingButton_SizeHint(*this, Kind, this->text()); }
    QSize minimumSizeHint() const override { return WrappingButton_MinimumSizeHint(*this, Kind, this->text()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return WrappingButton_HeightForWidth(*this, Kind, this->text(), width);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionButton option;
        this->initStyleOption(&option);
        WrappingButton_Paint(*this, Kind, option);
    }
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

using WrappingRadioButton = WrappingButton<QRadioButton, WRAPPING_RADIO>;
using WrappingCheckBox = WrappingButton<QCheckBox, WRAPPING_CHECK>;
