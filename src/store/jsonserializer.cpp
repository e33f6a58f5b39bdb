#include "store/jsonserializer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include "store/jsonparser.h"

#include <cmath>
#include <vector>

namespace {

// Visits every value of the tree with its depth (containers count from 1),
// without recursion, so that no depth can exhaust the stack; stops when visit
// returns false.
template <typename Visit>
void walk(const QVariant &root, Visit visit)
{
    struct Node {
        QVariant value;
        int depth;
    };
    std::vector<Node> pending{{root, 0}};
    while (!pending.empty()) {
        const Node node = std::move(pending.back());
        pending.pop_back();
        const int type = node.value.userType();
        const bool container = type == QMetaType::QVariantMap || type == QMetaType::QVariantHash
                || type == QMetaType::QVariantList || type == QMetaType::QStringList;
        const int depth = container ? node.depth + 1 : node.depth;
        if (!visit(node.value, depth))
            return;
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = node.value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                pending.push_back({it.value(), depth});
        } else if (type == QMetaType::QVariantHash) {
            const QVariantHash hash = node.value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                pending.push_back({it.value(), depth});
        } else if (type == QMetaType::QVariantList) {
            const QVariantList list = node.value.toList();
            for (const QVariant &item : list)
                pending.push_back({item, depth});
        }
    }
}

// Empty when the tree can be written and read back, else what is wrong.
QString unwritable(const QVariant &root, int maxDepth)
{
    QString problem;
    walk(root, [&problem, maxDepth](const QVariant &value, int depth) {
        const int type = value.userType();
        if ((type == QMetaType::Double || type == QMetaType::Float) && !std::isfinite(value.toDouble()))
            problem = QStringLiteral("value holds NaN or infinity");
        else if (depth > maxDepth)
            problem = QStringLiteral("value nests deeper than %1 levels").arg(maxDepth);
        return problem.isEmpty();
    });
    return problem;
}

} // namespace

int JsonSerializer::nestingDepth(const QVariant &value, int stopAt)
{
    int deepest = 0;
    walk(value, [&deepest, stopAt](const QVariant &, int depth) {
        deepest = qMax(deepest, depth);
        return deepest <= stopAt;
    });
    return deepest;
}

QByteArray JsonSerializer::serialize(const QVariant &value, bool *ok, int maxDepth) const
{
    m_error = unwritable(value, maxDepth);
    if (!m_error.isEmpty()) {
        if (ok)
            *ok = false;
        return QByteArray();
    }
    // QJsonDocument writes only objects and arrays: wrap the value in an array
    // and cut the brackets off again, so scalars serialize too.
    const QJsonArray wrapper{QJsonValue::fromVariant(value)};
    const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    if (ok)
        *ok = true;
    return text.mid(1, text.size() - 2);
}
