#pragma once
// The program's pictures: its icon from the resources, and the maker's
// logo, name picture and shop banner painted at run time.

#include <QIcon>
#include <QPixmap>

namespace tamarack {

QIcon ProgramIcon();
QPixmap MakerLogo();
QPixmap MakerNamePicture();
QPixmap ShopBanner();

} // namespace tamarack
