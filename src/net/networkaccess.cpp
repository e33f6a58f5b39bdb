/*
 * Keeps a replaceable factory for network access managers in a function-local static; newManager
 * uses it when set, else a plain manager.
 */
#include "net/networkaccess.h"

#include <QNetworkAccessManager>

namespace {

NetworkAccess::Maker &maker()
{
    static NetworkAccess::Maker current;
    return current;
}

} // namespace

namespace NetworkAccess {

QNetworkAccessManager *newManager(QObject *parent)
{
    return maker() ? maker()(parent) : new QNetworkAccessManager(parent);
}

void setMaker(Maker newMaker)
{
    maker() = std::move(newMaker);
}

} // namespace NetworkAccess
