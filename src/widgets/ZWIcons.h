#pragma once
// The program's pictures: its icon (window, tray, splash) and the small
// pictures of the login and logout commands.
#include <QIcon>
#include <QPixmap>

// The application's icon in every size it ships.
QIcon AppIcon();
// The icon drawn at one size (splash, version window).
QPixmap AppIconPixmap(int size);
// 16 x 16 pictures of the toolbar commands.
QIcon LoginIcon();
QIcon LogoutIcon();
