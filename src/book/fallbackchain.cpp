/*
 * Walks a manifest item's fallbacks, asking wanted of each until one is taken.
 */
#include "book/fallbackchain.h"

#include "epub/epubreader.h"

#include <QDebug>
#include <QVarLengthArray>

#include <algorithm>

FallbackChain::FallbackChain(const EpubPackage &package, int maxLength)
    : m_package(package)
    , m_maxLength(qMax(maxLength, 1))
{
}

QString FallbackChain::find(const QString &id, const std::function<bool(const QString &fallbackId)> &wanted)
{
    // Short by the bound: the items passed are looked through, not hashed.
    QVarLengthArray<QString, 32> passed{id};
    for (QString at = m_package.fallbacks.value(id); !at.isEmpty() && m_package.manifest.contains(at);
         at = m_package.fallbacks.value(at)) {
        // A cycle ends the walk empty, without a log line.
        if (std::find(passed.cbegin(), passed.cend(), at) != passed.cend())
            return QString();
        // passed holds id and each item tried, so maxLength 2 tries two items: at the third,
        // passed has 3 and the walk stops.
        if (passed.size() > m_maxLength) {
            if (!m_cutLogged)
                qWarning().noquote() << "a fallback chain longer than" << m_maxLength << "items ends there: that of" << id;
            m_cutLogged = true;
            return QString();
        }
        if (wanted(at))
            return at;
        passed.append(at);
    }
    return QString();
}
