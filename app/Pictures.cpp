/*
 * Supplies the program's pictures: the icon from the Qt resource file, and the rest painted with
 * QPainter onto transparent pixmaps of fixed pixel sizes. Each call paints a new picture. The
 * maker's logo and name picture share the same two colours.
 */
#include "app/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

namespace tamarack {

namespace {

const QColor MakerGreen(46, 110, 58);
const QColor MakerBrown(122, 74, 33);

// A new QPixmap's content is undefined, so it is filled with transparency first; everything left
// unpainted stays see-through.
QPixmap Transparent(int Width, int Height)
{
    QPixmap picture(Width, Height);
    picture.fill(Qt::transparent);
    return picture;
}

} // namespace

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/tamarack.png"));
}

QIcon CheckBoxPicture(const QStyle& Style, bool Checked)
{
    QPixmap picture = Transparent(16, 16);
    QPainter painter(&picture);
    QStyleOptionButton option;
    // The 14-pixel indicator sits one pixel in from each edge of the 16 by 16 picture.
    option.rect = QRect(1, 1, 14, 14);
    option.state = QStyle::State_Enabled | (Checked ? QStyle::State_On : QStyle::State_Off);
    // The style does the drawing, so the mark matches the check boxes of the current theme.
    Style.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return QIcon(picture);
}

QPixmap MakerLogo()
{
    // Three stacked fir crowns: the wood in the maker's name.
    QPixmap picture = Transparent(60, 45);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MakerBrown);
    painter.drawRect(27, 36, 6, 9);
    painter.setBrush(MakerGreen);
    // Each tier starts 11 pixels lower, is 12 pixels wider and is 14 high, centred on x 30. Tier 0
    // spans x 20 to 40 from y 2 to 16, and tier 2 spans x 8 to 52 from y 24 to 38, covering the
    // top of the trunk drawn before it.
    for (int tier = 0; tier < 3; ++tier) {
        const int top = 2 + tier * 11;
        const int half = 10 + tier * 6;
        painter.drawPolygon(QPolygon({QPoint(30, top), QPoint(30 + half, top + 14), QPoint(30 - half, top + 14)}));
    }
    return picture;
}

QPixmap MakerNamePicture()
{
    QPixmap picture = Transparent(145, 20);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Serif"));
    font.setPixelSize(17);
    font.setBold(true);
    // 110 percent spacing widens the gaps between letters by a tenth.
    font.setLetterSpacing(QFont::PercentageSpacing, 110);
    painter.setFont(font);
    painter.setPen(MakerGreen);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("FERNWOOD"));
    return picture;
}

QPixmap ShopBanner()
{
    QPixmap picture = Transparent(99, 34);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(QColor(255, 255, 255));
    // The half-pixel offset puts the one-pixel antialiased outline on pixel centres, so it stays
    // sharp.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 98, 33), 4, 4);
    QFont font;
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(QRect(0, 2, 99, 18), Qt::AlignCenter, QStringLiteral("amazon.de"));
    painter.setPen(QColor(255, 153, 0));
    painter.setBrush(Qt::NoBrush);
    QPainterPath smile;
    // A quadratic curve from x 28 to x 72 under the text; with its control point at y 31 its
    // middle dips to y 26.5.
    smile.moveTo(28, 22);
    smile.quadTo(50, 31, 72, 22);
    painter.drawPath(smile);
    return picture;
}

} // namespace tamarack
