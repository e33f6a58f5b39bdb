#include "page/svgusegraph.h"

#include <QXmlStreamReader>

namespace {

const QLatin1String kSvgNamespace("http://www.w3.org/2000/svg");
const QLatin1String kXlinkNamespace("http://www.w3.org/1999/xlink");

// The id a use element names in its own document, empty for any other.
QString useReference(const QXmlStreamReader &reader)
{
    if (reader.namespaceUri() != kSvgNamespace || reader.name() != QLatin1String("use"))
        return QString();
    QStringRef href = reader.attributes().value(kXlinkNamespace, QLatin1String("href"));
    if (href.isEmpty())
        href = reader.attributes().value(QString(), QLatin1String("href"));
    const QStringRef trimmed = href.trimmed();
    return trimmed.startsWith(QLatin1Char('#')) ? trimmed.mid(1).toString() : QString();
}

} // namespace

SvgUseGraph::SvgUseGraph()
    : m_nodes(1)
    , m_path{0}
{
}

void SvgUseGraph::startElement(const QXmlStreamReader &reader)
{
    startElement(reader.attributes().value(QString(), QLatin1String("id")).toString(), useReference(reader));
}

void SvgUseGraph::startElement(const QString &id, const QString &reference)
{
    int opened = -1;
    if (!id.isEmpty()) {
        opened = m_nodes.size();
        m_nodes[m_path.last()].children.append(opened);
        m_nodes.append(Node());
        if (!m_ids.contains(id)) // the engine finds the first of two
            m_ids.insert(id, opened);
        m_path.append(opened);
    }
    m_open.append(opened);
    Node &here = m_nodes[m_path.last()];
    ++here.elements;
    if (!reference.isEmpty())
        here.uses.append(reference);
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

int SvgUseGraph::targetOf(const QString &id) const
{
    return m_ids.value(id, -1);
}

// Depth first without recursion, as reference chains may be long: each node's
// copies once, then added for every use that names it. A node met again while
// it is open is a cycle, copies without end.
qint64 SvgUseGraph::expansion(qint64 limit) const
{
    enum State : char { Unseen,
                        Open,
                        Done };
    QVector<State> state(m_nodes.size(), Unseen);
    QVector<qint64> copies(m_nodes.size(), 0); // what the uses below a node copy
    struct Frame {
        int node;
        int next; // uses first, then children
        qint64 sum;
    };
    QVector<Frame> stack{{0, 0, 0}};
    state[0] = Open;
    while (!stack.isEmpty()) {
        Frame &frame = stack.last();
        const Node &node = m_nodes.at(frame.node);
        if (frame.sum > limit)
            return limit + 1;
        const int item = frame.next++;
        if (item >= node.uses.size() + node.children.size()) {
            const Frame done = stack.takeLast();
            state[done.node] = Done;
            copies[done.node] = done.sum;
            if (stack.isEmpty())
                return qMin(done.sum, limit + 1);
            Frame &parent = stack.last();
            const bool byUse = parent.next - 1 < m_nodes.at(parent.node).uses.size();
            parent.sum += done.sum + (byUse ? m_nodes.at(done.node).elements : 0);
            continue;
        }
        const bool isUse = item < node.uses.size();
        const int target = isUse ? targetOf(node.uses.at(item)) : node.children.at(item - node.uses.size());
        if (target < 0)
            continue;
        if (state.at(target) == Open)
            return limit + 1;
        if (state.at(target) == Done) {
            frame.sum += copies.at(target) + (isUse ? m_nodes.at(target).elements : 0);
            continue;
        }
        state[target] = Open;
        stack.append({target, 0, 0});
    }
    return 0;
}
