#ifndef SCRIPTEDNETWORK_H
#define SCRIPTEDNETWORK_H

#include "scriptedreply.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

// Replies written in advance, handed out in the order the requests come by
// every network access manager that NetworkAccess makes while this object
// lives (the service client's, the downloads', the version check's). A
// request beyond them finds nothing listening.
class ScriptedNetwork
{
public:
    struct Request {
        QNetworkAccessManager::Operation operation = QNetworkAccessManager::GetOperation;
        QUrl url;
        QByteArray body;
    };

    explicit ScriptedNetwork(const QList<ReplyScript> &replies);
    ~ScriptedNetwork();
    ScriptedNetwork(const ScriptedNetwork &) = delete;
    ScriptedNetwork &operator=(const ScriptedNetwork &) = delete;

    QList<Request> requests() const;
    // Replies handed out that neither finished nor were freed.
    int running() const;

    // Replies as text, separated by a line "%%": each is its body, or a first
    // line "HTTP <status> [length=<n>|length=none] [pieces=<n>] [cut|refused]"
    // and the body after it ("cut": the connection breaks after the body;
    // "refused": no answer at all).
    static QList<ReplyScript> parse(const QByteArray &text);
    static QByteArray separator() { return QByteArrayLiteral("\n%%\n"); }

    // What the managers share with this object; they outlive it harmlessly.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

#endif // SCRIPTEDNETWORK_H
