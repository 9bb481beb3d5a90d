#pragma once
// Playing sound files: the nine event sounds, the word-reaction sound and the
// options dialog's test play all go through Platform::playSound (asynchronous;
// the default alert when a file cannot be played).
#include "Option.h"

#include <QString>

// Starts playing a sound file and returns at once.
void PlaySoundFile(const QString &path);

// Event sound `index` (a TSoundEvent): plays its file when the entry is
// enabled and has one; does nothing otherwise (an index out of range too).
void PlayEventSound(const TEventSound &sounds, int index);

// The sounds shipped with the program: base folder, "Sounds", and a file
// named after the event's settings key ("Sounds/SelfLogin.wav", ...).
QString ShippedSoundFolder();
QString ShippedSoundFile(int index);
