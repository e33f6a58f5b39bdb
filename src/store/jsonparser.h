#ifndef JSONPARSER_H
#define JSONPARSER_H

#include <QByteArray>
#include <QVariant>

// JSON text to variant trees. Objects become QVariantMap, arrays QVariantList,
// whole numbers qlonglong, other numbers double.
class JsonParser
{
public:
    // The deepest nesting of arrays and objects a text may have to be read
    // (the outermost object or array counts 1).
    static const int maxDepth = 1023;

    // An invalid QVariant when the text is not JSON; *ok tells which.
    QVariant parse(const QByteArray &json, bool *ok = nullptr) const;

    // The top-level object, or an empty map when the text is no JSON object.
    QVariantMap parseObject(const QByteArray &json, bool *ok = nullptr) const;

    QString errorString() const { return m_error; }

private:
    mutable QString m_error;
};

#endif // JSONPARSER_H
