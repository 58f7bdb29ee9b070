#pragma once
// The program's pictures: its icon from the resources, and the maker's
// logo, name picture and shop banner painted at run time.

#include <QIcon>
#include <QPixmap>

class QStyle;

namespace tamarack {

QIcon ProgramIcon();
// A check box as Style draws it, checked or not: the pictures of the mark buttons.
QIcon CheckBoxPicture(const QStyle& Style, bool Checked);
QPixmap MakerLogo();
QPixmap MakerNamePicture();
QPixmap ShopBanner();

} // namespace tamarack
