#ifndef EPUBRENDITION_H
#define EPUBRENDITION_H

#include <QHash>
#include <QString>

struct EpubPackage;

// How the book asks its pages to be shown: its rendition:layout and
// rendition:flow, which the properties of a spine item override for that
// item. Items are named by their path below the container root.
class EpubRendition
{
public:
    enum class Layout { Unspecified, Reflowable, PrePaginated };
    enum class Flow { Auto, Paginated, Scrolled };

    EpubRendition() = default;
    explicit EpubRendition(const EpubPackage &package);

    Flow bookFlow() const { return m_flow; }
    Layout layoutOf(const QString &containerPath) const;
    // The item's own flow; Auto when it names none.
    Flow itemFlow(const QString &containerPath) const;

private:
    static QString key(const QString &containerPath);

    Layout m_layout = Layout::Unspecified;
    Flow m_flow = Flow::Auto;
    QHash<QString, Layout> m_itemLayouts;
    QHash<QString, Flow> m_itemFlows;
};

#endif // EPUBRENDITION_H
