#ifndef JSONSERIALIZER_H
#define JSONSERIALIZER_H

#include <QByteArray>
#include <QVariant>

// Variant trees to compact JSON text. A value JSON cannot represent (NaN or an
// infinity anywhere in the tree) makes the whole call fail with empty text.
class JsonSerializer
{
public:
    QByteArray serialize(const QVariant &value, bool *ok = nullptr) const;
    QString errorMessage() const { return m_error; }

private:
    mutable QString m_error;
};

#endif // JSONSERIALIZER_H
