#pragma once
// The five 16 x 16 status pictures of the user list and the status box
// (ImageUserStats), indexed by the status byte: 0 使用中 (cyan figure),
// 1 ゲーム中 (the same figure with an orange "G"), 2 休憩中 (green figure),
// 3 また～り中 (brown figure with a thought bubble), 4 退席中 (pale yellow figure).
#include <QIcon>
#include <QPixmap>
#include <QString>

inline constexpr int kUserStatCount = 5;
inline constexpr int kUserStatIconSize = 16;

// The picture of a status; an empty pixmap for an index outside 0 to 4.
QPixmap UserStatPixmap(int index);
QIcon UserStatIcon(int index);

// The status text of a status byte with its top bit cleared: "使用中" ..
// "退席中", empty for any other value.
QString UserStatText(int stat);
