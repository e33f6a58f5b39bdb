/*
 * Turns a variant tree into compact JSON text. A recursive check first rejects any non-finite
 * number anywhere in nested maps, hashes or lists. The value is then written inside a one-element
 * array, and the array's brackets are cut off again.
 */
#include "jsonserializer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

// A double or float passes only when finite. A container passes only when every value in it does,
// checked depth first. Any other type passes.
bool isRepresentable(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble());
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!isRepresentable(it.value()))
                return false;
        return true;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            if (!isRepresentable(it.value()))
                return false;
        return true;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            if (!isRepresentable(item))
                return false;
        return true;
    }
    default:
        return true;
    }
}

} // namespace

QByteArray JsonSerializer::serialize(const QVariant &value, bool *ok) const
{
    if (!isRepresentable(value)) {
        m_error = QStringLiteral("value holds NaN or infinity");
        if (ok)
            *ok = false;
        return QByteArray();
    }
    // Cleared here so that errorMessage describes only the latest call.
    m_error.clear();
    // QJsonDocument writes only objects and arrays: wrap the value in an array
    // and cut the brackets off again, so scalars serialize too.
    const QJsonArray wrapper{QJsonValue::fromVariant(value)};
    const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    if (ok)
        *ok = true;
    // The string x is written as ["x"], and mid(1, size - 2) leaves "x". An object {"a":1} comes
    // out as [{"a":1}] and keeps its braces.
    return text.mid(1, text.size() - 2);
}
