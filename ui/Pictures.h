#pragma once
// The program's pictures, compiled in from resources/pictures: the mail
// list's row pictures (ImageList1), the account tree's pictures (ImageList2),
// the toolbar's buttons, the banner, the splash picture and the program icon.
#include <QIcon>
#include <QPixmap>

namespace ui {

// ImageList1, 16 x 16, indexes 0 to 11 (a null pixmap outside).
inline constexpr int kRowPictureCount = 12;
QPixmap RowPicture(int index);
// ImageList2, 16 x 16, indexes 0 to 14 (a null pixmap outside).
inline constexpr int kTreePictureCount = 15;
QPixmap TreePicture(int index);

enum class ToolbarPicture { CheckHeader, CheckBody, Stop, Delete, Configure, Properties, MailProgram };
QIcon ToolbarIcon(ToolbarPicture picture);

QIcon ProgramIcon();
QPixmap BannerPicture();
QPixmap SplashPicture();

} // namespace ui
