#ifndef JSONSERIALIZER_H
#define JSONSERIALIZER_H

#include <QByteArray>
#include <QVariant>

#include "store/jsonparser.h"

// Variant trees to compact JSON text. A value JSON cannot represent (NaN or an
// infinity anywhere in the tree) or one nested deeper than the parser reads
// back (JsonParser::maxDepth) makes the whole call fail with empty text.
class JsonSerializer
{
public:
    // maxDepth: how deep value may nest, less than JsonParser::maxDepth for a
    // value that will stand inside others.
    QByteArray serialize(const QVariant &value, bool *ok = nullptr, int maxDepth = JsonParser::maxDepth) const;
    QString errorMessage() const { return m_error; }

    // How deep arrays and objects nest in value (0 for a scalar), counted no
    // further than one past stopAt.
    static int nestingDepth(const QVariant &value, int stopAt = JsonParser::maxDepth);

private:
    mutable QString m_error;
};

#endif // JSONSERIALIZER_H
