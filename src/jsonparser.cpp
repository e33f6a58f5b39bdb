#include "jsonparser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

QVariant JsonParser::parse(const QByteArray &json, bool *ok) const
{
    QJsonParseError error;
    // QJsonDocument takes only objects and arrays at the top: wrap the text so
    // that scalars ("null", "3", "\"x\"") parse too.
    const QByteArray wrapped = '[' + json + ']';
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    const bool parsed = error.error == QJsonParseError::NoError && document.isArray()
            && document.array().size() == 1;
    m_error = parsed ? QString() : error.errorString();
    if (ok)
        *ok = parsed;
    return parsed ? document.array().first().toVariant() : QVariant();
}

QVariantMap JsonParser::parseObject(const QByteArray &json, bool *ok) const
{
    bool parsed = false;
    const QVariant value = parse(json, &parsed);
    const bool isObject = parsed && value.type() == QVariant::Map;
    if (ok)
        *ok = isObject;
    return isObject ? value.toMap() : QVariantMap();
}
