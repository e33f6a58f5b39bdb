/*
 * Turns the package's book-wide layout and flow names into enums, and reads each spine item's
 * space-separated properties for overrides of its own. Overrides are stored under a key made from
 * the item's path. The path is cleaned and lowercased, and lookups build their key the same way,
 * so paths that differ only in case or in "." segments find the same entry. Names that are not
 * recognised count as Unspecified or Auto.
 */
#include "epubrendition.h"

#include "epubreader.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

EpubRendition::Layout layoutNamed(const QString &value)
{
    if (value == QLatin1String("pre-paginated"))
        return EpubRendition::Layout::PrePaginated;
    if (value == QLatin1String("reflowable"))
        return EpubRendition::Layout::Reflowable;
    return EpubRendition::Layout::Unspecified;
}

EpubRendition::Flow flowNamed(const QString &value)
{
    if (value == QLatin1String("paginated"))
        return EpubRendition::Flow::Paginated;
    // Both scrolled variants map to one Flow value.
    if (value == QLatin1String("scrolled-doc") || value == QLatin1String("scrolled-continuous"))
        return EpubRendition::Flow::Scrolled;
    return EpubRendition::Flow::Auto;
}

} // namespace

EpubRendition::EpubRendition(const EpubPackage &package)
    : m_layout(layoutNamed(package.layout))
    , m_flow(flowNamed(package.flow))
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (auto it = package.itemrefProperties.cbegin(); it != package.itemrefProperties.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        Layout layout = Layout::Unspecified;
        Flow flow = Flow::Auto;
        for (const QString &property : it.value().split(spaces, Qt::SkipEmptyParts)) {
            // "rendition:layout-" is 17 characters and "rendition:flow-" is 15, so mid() leaves
            // just the value, for example "pre-paginated".
            if (property.startsWith(QLatin1String("rendition:layout-")))
                layout = layoutNamed(property.mid(17));
            else if (property.startsWith(QLatin1String("rendition:flow-")))
                flow = flowNamed(property.mid(15));
        }
        const QString href = package.manifest.value(it.key());
        // Items without a manifest href, or with no recognised override, are skipped, so the
        // hashes hold only real overrides.
        if (href.isEmpty() || (layout == Layout::Unspecified && flow == Flow::Auto))
            continue;
        // The fragment after '#' is dropped and the href is percent-decoded before it is joined to
        // the package folder.
        const QString name = key(package.opfDir + QUrl::fromPercentEncoding(href.section(QLatin1Char('#'), 0, 0).toUtf8()));
        if (layout != Layout::Unspecified)
            m_itemLayouts.insert(name, layout);
        if (flow != Flow::Auto)
            m_itemFlows.insert(name, flow);
    }
}

QString EpubRendition::key(const QString &containerPath)
{
    return QDir::cleanPath(containerPath).toLower();
}

EpubRendition::Layout EpubRendition::layoutOf(const QString &containerPath) const
{
    // Falls back to the book-wide layout, whereas itemFlow falls back to Auto and leaves the book
    // flow to bookFlow.
    return m_itemLayouts.value(key(containerPath), m_layout);
}

EpubRendition::Flow EpubRendition::itemFlow(const QString &containerPath) const
{
    return m_itemFlows.value(key(containerPath), Flow::Auto);
}
