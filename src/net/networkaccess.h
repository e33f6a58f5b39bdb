#ifndef NETWORKACCESS_H
#define NETWORKACCESS_H

#include <functional>

class QNetworkAccessManager;
class QObject;

// Where the service client, the downloads and the version check get their
// network access manager: a plain QNetworkAccessManager, unless a test or a
// fuzz target has put a maker of its own in place (one that hands out replies
// it writes itself, say).
namespace NetworkAccess {

using Maker = std::function<QNetworkAccessManager *(QObject *parent)>;

QNetworkAccessManager *newManager(QObject *parent);

// An empty maker puts the plain manager back.
void setMaker(Maker maker);

} // namespace NetworkAccess

#endif // NETWORKACCESS_H
