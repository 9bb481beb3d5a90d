/*
 * Watches text for any configured word and reacts in the chosen way through Platform::instance, so
 * an installed Platform receives every call. configure must run before check; while off, check
 * does nothing and returns false.
 */
#include "WordReaction.h"

#include "Dialogs.h"
#include "Platform.h"

#include <QWidget>

namespace {
// Trims characters up to the blank (spaces, tabs, line breaks); full-width
// spaces are part of a word.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code points up to 32 cover space, tab, CR and LF; a full-width space is above that range and
    // stays.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
}  // namespace

TWordReaction::TWordReaction(QWidget *window) : m_window(window) {}

QStringList TWordReaction::splitWords(const QString &text)
{
    QStringList words;
    // Only ASCII spaces separate words: " foo  bar " gives ["foo","bar"], with empty pieces
    // dropped, while "a\tb" stays one word.
    const QStringList pieces = trimBlanks(text).split(QLatin1Char(' '));
    for (const QString &piece : pieces) {
        const QString word = trimBlanks(piece);
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

void TWordReaction::configure(bool on, const QString &words, bool reactOnActive, int way)
{
    m_on = on;
    m_wordsText = words;
    m_words = splitWords(words);
    m_way = way;
    m_reactOnActive = reactOnActive;
}

bool TWordReaction::check(const QString &text)
{
    if (!m_on)
        return false;
    bool matched = false;
    for (const QString &word : std::as_const(m_words)) {
        // This is a case-sensitive substring test, so the word "cat" matches "concatenate".
        if (text.contains(word, Qt::CaseSensitive)) {
            matched = true;
            break;
        }
    }
    if (!matched)
        return false;

    Platform &platform = Platform::instance();
    QWidget *window = m_window ? m_window->window() : nullptr;
    // With reactOnActive off, nothing happens while this window has the focus, and the caller is
    // told there was no reaction.
    if (!m_reactOnActive && window && platform.activeWindow() == window)
        return false;

    switch (m_way) {
    case wrPlaySound:
        // An empty or missing sound path makes playSound give the default alert instead.
        platform.playSound(m_soundPath);
        return true;
    case wrBringToFront:
        platform.bringToFront(window);
        return true;
    case wrFrontAndDialog:
        platform.bringToFront(window);
        Dialogs::instance().information(window, text);
        return true;
    case wrFlash:
        platform.flashWindow(window);
        return true;
    // An unknown way value means no reaction, and the result is false.
    default:
        return false;
    }
}
