#ifndef SVGUSEGRAPH_H
#define SVGUSEGRAPH_H

#include <QHash>
#include <QString>
#include <QUrl>
#include <QVector>

#include <functional>

class QXmlStreamReader;

// The elements of a page's documents as far as SVG use elements copy them:
// fed a document's start and end tags in order, it tells how many element
// copies all its use elements make together, each use copying the element
// its reference names with everything below it, the use elements in there
// included. A reference names an element of the same document ("#id") or of
// another file of the book ("b.svg#id", resolved like the engine does), whose
// elements are read once and then kept for every later count. The engine
// keeps a document for every URL of a file, and resolves the references in
// it against that URL: so does the graph, reading each file once and taking
// it under at most kMaxSpellings URLs, as the page is served it; a reference
// to a further one copies without end. A use that reaches itself again,
// through its own element or the copies of another use, in one file or
// across files, would copy without end.
class SvgUseGraph
{
public:
    // The file of the book a URL names (fragment aside), the same for every
    // spelling of its URL; empty when it names none or one the page is not
    // given.
    using FileOf = std::function<QString(const QUrl &url)>;
    // The file's content as the page is served it; false when it cannot be read.
    using Read = std::function<bool(const QString &file, QByteArray *content)>;

    // Follows no reference to another file.
    SvgUseGraph();
    SvgUseGraph(FileOf fileOf, Read read);

    // Starts the document served at url, whose elements follow. The document
    // started before is forgotten unless another file was read after it.
    void startDocument(const QUrl &url);
    void startElement(const QXmlStreamReader &reader);
    // An element by its id (empty when it has none).
    void startElement(const QString &id);
    // The element just started is a use element with these references
    // (either may be empty): which the engine follows is its own choice, so
    // both count.
    void addUse(const QString &xlinkHref, const QString &href);
    // The element just started is a base element with this href: it is the
    // base of the references that follow, unless an earlier one was.
    void setBase(const QString &href);
    void endElement();
    // Reads the rest of reader's document into the one started as far as it
    // is well-formed; false when its elements nest deeper than maxDepth.
    bool readXml(QXmlStreamReader *reader, int maxDepth);

    // The number of copies the use elements of the document started make, or
    // limit + 1 once it is over limit; also when a file they name nests
    // deeper than maxDepth. Every count of one graph takes the same limits.
    qint64 expansion(qint64 limit, int maxDepth);

    // URLs one file is taken under (BookNetworkAccessManager serves no more).
    static constexpr int kMaxSpellings = 4;

private:
    static constexpr int kOwnDocument = -1;
    static constexpr int kUnresolved = -2;
    static constexpr int kNoDocument = -3;
    static constexpr int kRefused = -4;

    struct Use {
        int target; // in m_targets, or kOwnDocument
        QString id;
    };
    // An element with an id, or a document: what lies below it up to the
    // next elements with an id.
    struct Node {
        int document = 0;
        qint64 elements = 0; // all of them, those below nested nodes included
        QVector<Use> uses;
        QVector<int> children; // the nested nodes
    };
    struct Document {
        QUrl url;
        QUrl base;
        bool baseSet = false;
        int root = 0;
        QHash<QString, int> ids;
    };
    // Another document's URL, resolved to a document once a count needs it.
    struct Target {
        QUrl url;
        int document = kUnresolved;
    };
    enum State : char { Unseen,
                        Open,
                        Done };
    struct Frame {
        int node;
        int next; // uses first, then children
        qint64 sum;
    };
    // A file other documents name, read once.
    struct File {
        bool tried = false;
        bool readable = false;
        bool refused = false; // nested too deep
        QByteArray content;
        int spellings = 0; // the URLs it was taken under
    };

    void beginDocument(const QUrl &url);
    void finishDocument();
    void forgetDocument();
    void addReference(const QString &href);
    int targetIndex(const QUrl &url);
    int targetOf(int node, int use, int maxDepth);
    int documentOf(const QUrl &url, int maxDepth);
    qint64 over(const QVector<Frame> &stack, qint64 limit);

    FileOf m_fileOf;
    Read m_read;
    QVector<Node> m_nodes;
    QVector<State> m_state; // per node, kept from count to count
    QVector<qint64> m_copies; // per node done, what the uses below it copy
    QVector<Document> m_documents;
    QVector<Target> m_targets;
    QHash<QUrl, int> m_targetIndex;
    QHash<QString, File> m_files;
    int m_main = -1; // the document started, which a count counts
    // Of the document being read:
    QVector<int> m_open; // per open element the node it opened, or -1
    QVector<int> m_path; // the open nodes, the document first
};

#endif // SVGUSEGRAPH_H
