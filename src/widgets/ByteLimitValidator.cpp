/*
 * Accepts text up to the Shift-JIS byte limit and marks anything longer Invalid, never
 * Intermediate, so an edit that goes past the limit is not applied.
 */
#include "ByteLimitValidator.h"

#include "Sjis.h"

TByteLimitValidator::TByteLimitValidator(int maxBytes, QObject *parent)
    : QValidator(parent)
    , m_maxBytes(maxBytes)
{
}

QValidator::State TByteLimitValidator::validate(QString &input, int &) const
{
    return Sjis::byteLength(input) <= m_maxBytes ? Acceptable : Invalid;
}
