/*
 * Plays event sounds and other sound files through the platform player, and builds paths to the
 * sounds shipped in the base folder's Sounds subfolder.
 */
#include "EventSound.h"

#include "Platform.h"

#include <QDir>

void PlaySoundFile(const QString &path)
{
    Platform::instance().playSound(path);
}

void PlayEventSound(const TEventSound &sounds, int index)
{
    // The index is checked before sounds[index], because the array operator does no range check.
    if (index < 0 || index >= kSoundEventCount)
        return;
    const TSoundItem &item = sounds[index];
    if (!item.Enabled || item.FileName.isEmpty())
        return;
    PlaySoundFile(item.FileName);
}

QString ShippedSoundFolder()
{
    return BaseFile(QStringLiteral("Sounds"));
}

QString ShippedSoundFile(int index)
{
    const QString key = TEventSound::keyName(index);
    if (key.isEmpty())
        return QString();
    // For example, index 0 gives "<base>/Sounds/SelfLogin.wav"; an index outside 0 to 8 gives an
    // empty string.
    return QDir(ShippedSoundFolder()).filePath(key + QStringLiteral(".wav"));
}
