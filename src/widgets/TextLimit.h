#pragma once
// Input limits for multi-line text boxes, which have no validator: an edit
// after which the text no longer fits is taken back at once (the text and
// cursor return to what they were) and `refused` is called, so the user is
// told and nothing is cut silently. Edits that shorten a text that already
// did not fit are let through.
#include <QString>

#include <functional>

class QPlainTextEdit;
class QTextEdit;

using TTextFits = std::function<bool(const QString &text)>;

// `accepted` is called after each edit that is let through.
void LimitText(QPlainTextEdit *edit, TTextFits fits, std::function<void()> refused = {},
               std::function<void()> accepted = {});
void LimitText(QTextEdit *edit, TTextFits fits, std::function<void()> refused = {},
               std::function<void()> accepted = {});

// Puts a text into a limited box from the program (not typed), whatever its
// length; the limit applies to the edits that follow.
void SetLimitedText(QPlainTextEdit *edit, const QString &text);
void SetLimitedText(QTextEdit *edit, const QString &text);
