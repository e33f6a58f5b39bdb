#include "page/svgusegraph.h"

#include <QXmlStreamReader>

namespace {

const QLatin1String kSvgNamespace("http://www.w3.org/2000/svg");
const QLatin1String kXhtmlNamespace("http://www.w3.org/1999/xhtml");
const QLatin1String kXlinkNamespace("http://www.w3.org/1999/xlink");

// What a URL parser strips around a reference and drops inside it.
QString withoutSpace(const QString &href)
{
    int from = 0;
    int to = href.size();
    while (from < to && href.at(from) <= QLatin1Char(' '))
        ++from;
    while (to > from && href.at(to - 1) <= QLatin1Char(' '))
        --to;
    QString clean = href.mid(from, to - from);
    clean.remove(QLatin1Char('\t'));
    clean.remove(QLatin1Char('\n'));
    clean.remove(QLatin1Char('\r'));
    return clean;
}

// The URL a reference (fragment aside) names from base; a backslash in its
// path is a slash to the engine.
QUrl resolved(const QUrl &base, QString reference)
{
    const int query = reference.indexOf(QLatin1Char('?'));
    for (int i = 0; i < (query < 0 ? reference.size() : query); ++i) {
        if (reference.at(i) == QLatin1Char('\\'))
            reference[i] = QLatin1Char('/');
    }
    return base.resolved(QUrl(reference)).adjusted(QUrl::RemoveFragment);
}

} // namespace

SvgUseGraph::SvgUseGraph() = default;

SvgUseGraph::SvgUseGraph(FileOf fileOf, Read read)
    : m_fileOf(std::move(fileOf))
    , m_read(std::move(read))
{
}

void SvgUseGraph::startDocument(const QUrl &url)
{
    forgetDocument();
    beginDocument(url);
    m_main = m_documents.size() - 1;
}

void SvgUseGraph::beginDocument(const QUrl &url)
{
    finishDocument();
    Document document;
    document.url = url.adjusted(QUrl::RemoveFragment);
    document.base = document.url;
    document.root = m_nodes.size();
    m_documents.append(document);
    Node root;
    root.document = m_documents.size() - 1;
    m_nodes.append(root);
    m_path = {document.root};
}

void SvgUseGraph::startElement(const QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    startElement(attributes.value(QString(), QLatin1String("id")).toString());
    if (reader.namespaceUri() == kSvgNamespace && reader.name() == QLatin1String("use")) {
        addUse(attributes.value(kXlinkNamespace, QLatin1String("href")).toString(),
               attributes.value(QString(), QLatin1String("href")).toString());
    } else if (reader.namespaceUri() == kXhtmlNamespace && reader.name() == QLatin1String("base")
               && attributes.hasAttribute(QString(), QLatin1String("href"))) {
        setBase(attributes.value(QString(), QLatin1String("href")).toString());
    }
}

void SvgUseGraph::startElement(const QString &id)
{
    int opened = -1;
    if (!id.isEmpty()) {
        opened = m_nodes.size();
        m_nodes[m_path.last()].children.append(opened);
        Node node;
        node.document = m_documents.size() - 1;
        m_nodes.append(node);
        QHash<QString, int> &ids = m_documents.last().ids;
        if (!ids.contains(id)) // the engine finds the first of two
            ids.insert(id, opened);
        m_path.append(opened);
    }
    m_open.append(opened);
    ++m_nodes[m_path.last()].elements;
}

void SvgUseGraph::addUse(const QString &xlinkHref, const QString &href)
{
    addReference(xlinkHref);
    if (href != xlinkHref)
        addReference(href);
}

// A reference names an element of its own document when it is only a
// fragment or its URL is the document's own, like the engine takes it.
void SvgUseGraph::addReference(const QString &href)
{
    const QString reference = withoutSpace(href);
    const int hash = reference.indexOf(QLatin1Char('#'));
    if (hash < 0 || hash == reference.size() - 1)
        return;
    Use use{kOwnDocument, reference.mid(hash + 1)};
    const Document &document = m_documents.last();
    if (hash > 0) {
        const QUrl url = resolved(document.base, reference.left(hash));
        if (url != document.url)
            use.target = targetIndex(url);
    }
    m_nodes[m_path.last()].uses.append(use);
}

void SvgUseGraph::setBase(const QString &href)
{
    Document &document = m_documents.last();
    if (document.baseSet)
        return;
    document.baseSet = true;
    document.base = resolved(document.url, withoutSpace(href));
}

void SvgUseGraph::endElement()
{
    if (m_open.isEmpty())
        return;
    if (m_open.takeLast() < 0)
        return;
    const int closed = m_path.takeLast();
    m_nodes[m_path.last()].elements += m_nodes.at(closed).elements;
}

bool SvgUseGraph::readXml(QXmlStreamReader *reader, int maxDepth)
{
    int depth = 0;
    while (!reader->atEnd()) {
        const QXmlStreamReader::TokenType token = reader->readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxDepth)
                return false;
            startElement(*reader);
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            endElement();
        }
    }
    return true;
}

// Elements left open at the end hold what came after them, as the parser
// closes them there.
void SvgUseGraph::finishDocument()
{
    while (!m_open.isEmpty())
        endElement();
}

// A document only a count read needs nothing kept once no other file came
// after it.
void SvgUseGraph::forgetDocument()
{
    if (m_main < 0 || m_main != m_documents.size() - 1)
        return;
    const int root = m_documents.last().root;
    m_nodes.resize(root);
    m_state.resize(qMin(m_state.size(), root));
    m_copies.resize(qMin(m_copies.size(), root));
    m_documents.removeLast();
    m_open.clear();
    m_path.clear();
    m_main = -1;
}

int SvgUseGraph::targetIndex(const QUrl &url)
{
    const auto known = m_targetIndex.constFind(url);
    if (known != m_targetIndex.constEnd())
        return known.value();
    m_targets.append(Target{url, kUnresolved});
    m_targetIndex.insert(url, m_targets.size() - 1);
    return m_targets.size() - 1;
}

// Each file is read once, whatever URL names it, and is a document of its own
// for each URL, as the engine's references in it are resolved against the URL
// it was loaded by; what it holds up to an error is what the engine's parser
// leaves of it.
int SvgUseGraph::documentOf(const QUrl &url, int maxDepth)
{
    const QString file = m_fileOf ? m_fileOf(url) : QString();
    if (file.isEmpty())
        return kNoDocument;
    File &named = m_files[file];
    if (!named.tried) {
        named.tried = true;
        named.readable = m_read && m_read(file, &named.content);
    }
    if (!named.readable)
        return kNoDocument;
    if (named.refused || named.spellings == kMaxSpellings)
        return kRefused;
    ++named.spellings;
    beginDocument(url);
    QXmlStreamReader reader(named.content);
    named.refused = !readXml(&reader, maxDepth);
    finishDocument();
    return named.refused ? kRefused : m_documents.size() - 1;
}

// The node a use names, reading the file it names first when needed; -1 for
// none.
int SvgUseGraph::targetOf(int node, int use, int maxDepth)
{
    const Use reference = m_nodes.at(node).uses.at(use);
    int document = m_nodes.at(node).document;
    if (reference.target != kOwnDocument) {
        if (m_targets.at(reference.target).document == kUnresolved) {
            const int read = documentOf(m_targets.at(reference.target).url, maxDepth);
            m_targets[reference.target].document = read;
        }
        document = m_targets.at(reference.target).document;
        if (document < 0)
            return document == kRefused ? kRefused : -1;
    }
    return m_documents.at(document).ids.value(reference.id, -1);
}

// Every node on the way to where the count passed the limit copies more
// than it, a cycle without end: none needs counting again.
qint64 SvgUseGraph::over(const QVector<Frame> &stack, qint64 limit)
{
    for (const Frame &frame : stack) {
        m_state[frame.node] = Done;
        m_copies[frame.node] = limit + 1;
    }
    return limit + 1;
}

// Depth first without recursion, as reference chains may be long: each node's
// copies once, then added for every use that names it. A node met again while
// it is open is a cycle, copies without end. What the nodes of files read
// copy is kept for the counts that follow.
qint64 SvgUseGraph::expansion(qint64 limit, int maxDepth)
{
    if (m_main < 0)
        return 0;
    finishDocument();
    m_state.resize(m_nodes.size());
    m_copies.resize(m_nodes.size());
    const int root = m_documents.at(m_main).root;
    if (m_state.at(root) == Done)
        return qMin(m_copies.at(root), limit + 1);
    QVector<Frame> stack{{root, 0, 0}};
    m_state[root] = Open;
    while (!stack.isEmpty()) {
        Frame &frame = stack.last();
        if (frame.sum > limit)
            return over(stack, limit);
        const int item = frame.next++;
        const int uses = m_nodes.at(frame.node).uses.size();
        if (item >= uses + m_nodes.at(frame.node).children.size()) {
            const Frame done = stack.takeLast();
            m_state[done.node] = Done;
            m_copies[done.node] = done.sum;
            if (stack.isEmpty())
                return done.sum;
            Frame &parent = stack.last();
            const bool byUse = parent.next - 1 < m_nodes.at(parent.node).uses.size();
            parent.sum += done.sum + (byUse ? m_nodes.at(done.node).elements : 0);
            continue;
        }
        const bool isUse = item < uses;
        const int target = isUse ? targetOf(frame.node, item, maxDepth) : m_nodes.at(frame.node).children.at(item - uses);
        if (target == kRefused)
            return over(stack, limit);
        if (target < 0)
            continue;
        m_state.resize(m_nodes.size());
        m_copies.resize(m_nodes.size());
        if (m_state.at(target) == Open)
            return over(stack, limit);
        if (m_state.at(target) == Done) {
            frame.sum += m_copies.at(target) + (isUse ? m_nodes.at(target).elements : 0);
            continue;
        }
        m_state[target] = Open;
        stack.append({target, 0, 0});
    }
    return 0;
}
