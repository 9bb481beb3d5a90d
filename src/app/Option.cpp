#include "Option.h"

#include <QDir>

static QString g_baseFolder;

void SetBaseFolder(const QString &folder) { g_baseFolder = folder; }
QString BaseFolder() { return g_baseFolder; }
QString BaseFile(const QString &fileName) { return QDir(g_baseFolder).filePath(fileName); }

QString TEventSound::keyName(int index)
{
    static const char *const names[kSoundEventCount] = {"SelfLogin", "SelfLogout", "Lobby", "LobbyLogout",
        "RoomEnter", "RoomLeave", "PrvMsg", "FTReceive", "FTFinish"};
    return (index >= 0 && index < kSoundEventCount) ? QString::fromLatin1(names[index]) : QString();
}

TOption::TOption(const QString &iniPath, const QString &baseFolder, TOptionToggles *toggles)
{
    if (!iniPath.isEmpty())
        load(iniPath, baseFolder, toggles);
}

void TOption::load(const QString &, const QString &, TOptionToggles *) {}
bool TOption::save(const QString &, const TOptionToggles *) const { return false; }
bool TOption::saveSounds(const QString &) const { return false; }
TWindowPlacement TOption::loadWindowPlacement(const QString &, const QPoint &) { return {}; }
bool TOption::saveWindowPlacement(const QString &, const TWindowPlacement &) { return false; }
