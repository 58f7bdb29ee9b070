/*
 * Makes a label act as a link by swapping its text colour through the palette. Entering, leaving,
 * pressing and releasing the mouse each pick a stored colour, and the active flag overrides the
 * hover and resting ones. A click is reported only on a left-button release over the label.
 */
#include "app/UrlLbl.h"

#include <QMouseEvent>

namespace tamarack {

TUrlLbl::TUrlLbl(QWidget* AOwner) : QLabel(AOwner)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    // Starts in the resting colour, blue unless changed.
    SetFontColor(FOldColor);
}

void TUrlLbl::SetActiveLbl(bool Value)
{
    FActiveLbl = Value;
    SetFontColor(Value ? FFontColorActiveLbl : FOldColor);
}

void TUrlLbl::SetFontColorActiveLbl(const QColor& Value)
{
    SetColourField(FFontColorActiveLbl, Value);
}

void TUrlLbl::SetFontColorMouseDown(const QColor& Value)
{
    SetColourField(FFontColorMouseDown, Value);
}

void TUrlLbl::SetFontColorMouseMove(const QColor& Value)
{
    SetColourField(FFontColorMouseMove, Value);
}

QColor TUrlLbl::FontColor() const
{
    return palette().color(QPalette::WindowText);
}

void TUrlLbl::enterEvent(QEnterEvent* Event)
{
    QLabel::enterEvent(Event);
    FMouseEnter = true;
    SetFontColor(FActiveLbl ? FFontColorActiveLbl : FFontColorMouseMove);
}

void TUrlLbl::leaveEvent(QEvent* Event)
{
    QLabel::leaveEvent(Event);
    FMouseEnter = false;
    SetFontColor(FActiveLbl ? FFontColorActiveLbl : FOldColor);
}

void TUrlLbl::mousePressEvent(QMouseEvent* Event)
{
    QLabel::mousePressEvent(Event);
    SetFontColor(FFontColorMouseDown);
}

void TUrlLbl::mouseReleaseEvent(QMouseEvent* Event)
{
    QLabel::mouseReleaseEvent(Event);
    // The active colour is set after the hover or resting one, so an active label stays purple
    // after a press.
    SetFontColor(FMouseEnter ? FFontColorMouseMove : FOldColor);
    if (FActiveLbl)
        SetFontColor(FFontColorActiveLbl);
    // A release outside the label, as after dragging off it, ends the press without a click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
}

void TUrlLbl::SetFontColor(const QColor& Colour)
{
    QPalette changed = palette();
    // WindowText is the role FontColor reads back.
    changed.setColor(QPalette::WindowText, Colour);
    setPalette(changed);
}

void TUrlLbl::SetColourField(QColor& Field, const QColor& Value)
{
    if (Field == Value)
        return;
    // A changed colour reaches the text only when the next event sets the text colour.
    Field = Value;
    update();
}

} // namespace tamarack
