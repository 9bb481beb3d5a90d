#pragma once
// The one validator of input boxes whose limit counts bytes of Shift-JIS text
// (nickname 30, chat line 255, ...): an edit that would pass the limit is refused.
#include <QValidator>

class TByteLimitValidator : public QValidator {
    Q_OBJECT
public:
    TByteLimitValidator(int maxBytes, QObject *parent = nullptr);

    int maxBytes() const { return m_maxBytes; }
    State validate(QString &input, int &pos) const override;

private:
    int m_maxBytes;
};
