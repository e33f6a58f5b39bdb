/*
 * Lets tests replace the network access managers NetworkAccess makes with ones that answer from a
 * queue of scripted replies. ScriptedNetwork owns the State and installs a maker whose managers
 * hold it only weakly. Each request is recorded, takes the next script and gets a ScriptedReply.
 * That reply is tracked by a QPointer so running() can count the live ones, and parse turns text
 * into scripts.
 */
#include "scriptednetwork.h"

#include "net/networkaccess.h"

#include <QPointer>

struct ScriptedNetwork::State {
    QList<ReplyScript> replies;
    QList<Request> requests;
    QList<QPointer<QNetworkReply>> handedOut;
};

namespace {

class ScriptedAccessManager : public QNetworkAccessManager
{
public:
    ScriptedAccessManager(QObject *parent, std::weak_ptr<ScriptedNetwork::State> state)
        : QNetworkAccessManager(parent)
        , m_state(std::move(state))
    { }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        const std::shared_ptr<ScriptedNetwork::State> state = m_state.lock();
        ReplyScript script;
        // Kept when the State is gone or the queue is empty, so the reply fails as refused.
        script.httpStatus = 0; // nobody listens any more
        if (state) {
            // The upload's bytes are read out here to record them as the request's body.
            state->requests.append({op, request.url(), outgoingData ? outgoingData->readAll() : QByteArray()});
            if (!state->replies.isEmpty())
                script = state->replies.takeFirst();
        }
        auto *reply = new ScriptedReply(request, op, script, this);
        if (state)
            state->handedOut.append(reply);
        return reply;
    }

private:
    std::weak_ptr<ScriptedNetwork::State> m_state;
};

ReplyScript parsedReply(const QByteArray &text)
{
    ReplyScript reply;
    if (!text.startsWith("HTTP ")) {
        reply.body = text;
        return reply;
    }
    const int lineEnd = text.indexOf('\n');
    const QList<QByteArray> words = text.left(lineEnd < 0 ? text.size() : lineEnd).split(' ');
    reply.body = lineEnd < 0 ? QByteArray() : text.mid(lineEnd + 1);
    bool ok = false;
    const int status = words.value(1).toInt(&ok);
    // A missing or unreadable status, or one outside three digits, becomes 200: "HTTP x" gives
    // 200.
    reply.httpStatus = ok && status >= 100 && status <= 999 ? status : 200;
    for (const QByteArray &word : words.mid(2)) {
        if (word == "cut") {
            reply.failure = QNetworkReply::RemoteHostClosedError;
        } else if (word == "refused") {
            reply.httpStatus = 0;
        } else if (word == "length=none") {
            reply.announcedLength = -2;
        } else if (word.startsWith("length=")) {
            const qint64 length = word.mid(7).toLongLong(&ok);
            // A negative or unreadable length leaves the default, the body's own size.
            if (ok && length >= 0)
                reply.announcedLength = length;
        } else if (word.startsWith("pieces=")) {
            // Not bounded here; ScriptedReply clamps pieces to 1..1024.
            const int pieces = word.mid(7).toInt(&ok);
            if (ok)
                reply.pieces = pieces;
        }
    }
    return reply;
}

} // namespace

ScriptedNetwork::ScriptedNetwork(const QList<ReplyScript> &replies)
    : m_state(std::make_shared<State>())
{
    m_state->replies = replies;
    // A weak copy, so the managers never keep the State alive after this object is gone.
    const std::weak_ptr<State> state = m_state;
    NetworkAccess::setMaker([state](QObject *parent) { return new ScriptedAccessManager(parent, state); });
}

ScriptedNetwork::~ScriptedNetwork()
{
    NetworkAccess::setMaker(nullptr);
}

QList<ScriptedNetwork::Request> ScriptedNetwork::requests() const
{
    return m_state->requests;
}

int ScriptedNetwork::running() const
{
    int count = 0;
    for (const QPointer<QNetworkReply> &reply : qAsConst(m_state->handedOut))
        count += reply && !reply->isFinished();
    return count;
}

QList<ReplyScript> ScriptedNetwork::parse(const QByteArray &text)
{
    QList<ReplyScript> replies;
    int from = 0;
    while (true) {
        // "a\n%%\nHTTP 404\nb" gives a body "a" and a 404 with body "b". Text with no separator
        // gives one reply, even when the text is empty.
        const int at = text.indexOf(separator(), from);
        replies.append(parsedReply(text.mid(from, at < 0 ? -1 : at - from)));
        if (at < 0)
            break;
        from = at + separator().size();
    }
    return replies;
}
