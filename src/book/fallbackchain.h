#ifndef FALLBACKCHAIN_H
#define FALLBACKCHAIN_H

#include <QString>

#include <functional>

struct EpubPackage;

// Walks the manifest fallback chains of a package: from an item to the one
// its fallback names, and on. A chain ends at an id the manifest lacks, where
// it comes back to an item it has passed, or after maxLength items; a chain
// cut there is logged, once for all the walks of one walker.
class FallbackChain
{
public:
    FallbackChain(const EpubPackage &package, int maxLength);

    // The first item after id in its chain that wanted takes; empty when none.
    QString find(const QString &id, const std::function<bool(const QString &fallbackId)> &wanted);

private:
    const EpubPackage &m_package;
    int m_maxLength;
    bool m_cutLogged = false;
};

#endif // FALLBACKCHAIN_H
