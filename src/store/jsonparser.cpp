#include "store/jsonparser.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace {

// A member of an object whose key comes again later in the same object.
struct Repeated {
    int memberStart; // its key's opening quote
    int nextMemberStart; // the next member's key's opening quote
    int keyEnd; // its key's closing quote
};

// The key as Qt reads it, escapes resolved.
QString keyText(const char *text, int size)
{
    if (!std::memchr(text, '\\', size_t(size)))
        return QString::fromUtf8(text, size);
    QString key;
    int plain = 0;
    for (int i = 0; i < size; ++i) {
        if (text[i] != '\\' || i + 1 >= size)
            continue;
        key += QString::fromUtf8(text + plain, i - plain);
        const char escaped = text[++i];
        switch (escaped) {
        case 'b': key += QLatin1Char('\b'); break;
        case 'f': key += QLatin1Char('\f'); break;
        case 'n': key += QLatin1Char('\n'); break;
        case 'r': key += QLatin1Char('\r'); break;
        case 't': key += QLatin1Char('\t'); break;
        case 'u':
            if (i + 4 < size) {
                key += QChar(ushort(QByteArray(text + i + 1, 4).toUShort(nullptr, 16)));
                i += 4;
            }
            break;
        default: key += QLatin1Char(escaped); break;
        }
        plain = i + 1;
    }
    return key + QString::fromUtf8(text + plain, size - plain);
}

// The members of objects that repeat a key, all but each key's last. Read
// with JSON's own string and nesting rules, without checking the rest.
QVector<Repeated> repeatedMembers(const QByteArray &json)
{
    struct Frame {
        bool object;
        bool expectKey;
        QVector<int> memberStarts;
        QVector<int> keyEnds;
        QHash<QString, int> lastMember;
    };
    QVector<Repeated> repeated;
    QVector<Frame> frames;
    const char *text = json.constData();
    const int size = json.size();
    for (int i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '"') {
            int end = i + 1;
            while (end < size && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            if (end >= size)
                break;
            if (!frames.isEmpty() && frames.last().object && frames.last().expectKey) {
                Frame &frame = frames.last();
                const int member = frame.memberStarts.size();
                frame.memberStarts.append(i);
                frame.keyEnds.append(end);
                const QString key = keyText(text + i + 1, end - i - 1);
                const auto earlier = frame.lastMember.find(key);
                if (earlier != frame.lastMember.end()) {
                    repeated.append({frame.memberStarts.at(*earlier), frame.memberStarts.at(*earlier + 1),
                                     frame.keyEnds.at(*earlier)});
                    *earlier = member;
                } else {
                    frame.lastMember.insert(key, member);
                }
                frame.expectKey = false;
            }
            i = end;
        } else if (c == '{' || c == '[') {
            frames.append({c == '{', c == '{', {}, {}, {}});
        } else if (c == '}' || c == ']') {
            if (frames.isEmpty())
                break;
            frames.removeLast();
        } else if (c == ',' && !frames.isEmpty() && frames.last().object) {
            frames.last().expectKey = true;
        }
    }
    return repeated;
}

QVariant parseDocument(const QByteArray &wrapped, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        *error = parseError.errorString();
        return QVariant();
    }
    error->clear();
    return document.array().first().toVariant();
}

} // namespace

// Qt's parser loses the memory of a repeated key's earlier value when that
// value is an object or an array, and keeps the last value. A text with
// repeated keys is therefore checked with those keys made unique (which
// reads as valid exactly when the text does) and then read without the
// earlier members, which gives what Qt would.
QVariant JsonParser::parse(const QByteArray &json, bool *ok) const
{
    // QJsonDocument takes only objects and arrays at the top: wrap the text so
    // that scalars ("null", "3", "\"x\"") parse too.
    const QByteArray wrapped = '[' + json + ']';
    QVector<Repeated> repeated = repeatedMembers(wrapped);
    QVariant value;
    if (repeated.isEmpty()) {
        value = parseDocument(wrapped, &m_error);
    } else {
        std::sort(repeated.begin(), repeated.end(),
                  [](const Repeated &a, const Repeated &b) { return a.memberStart < b.memberStart; });
        QByteArray unique;
        QByteArray shortened;
        int uniqueFrom = 0;
        int shortenedFrom = 0;
        for (int n = 0; n < repeated.size(); ++n) {
            const Repeated &member = repeated.at(n);
            unique += wrapped.mid(uniqueFrom, member.keyEnd - uniqueFrom) + "\\u0000" + QByteArray::number(n);
            uniqueFrom = member.keyEnd;
            // Members inside a member already left out go with it.
            if (member.memberStart >= shortenedFrom) {
                shortened += wrapped.mid(shortenedFrom, member.memberStart - shortenedFrom);
                shortenedFrom = member.nextMemberStart;
            }
        }
        unique += wrapped.mid(uniqueFrom);
        shortened += wrapped.mid(shortenedFrom);
        parseDocument(unique, &m_error);
        if (m_error.isEmpty())
            value = parseDocument(shortened, &m_error);
    }
    const bool parsed = m_error.isEmpty();
    if (ok)
        *ok = parsed;
    return parsed ? value : QVariant();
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
