/*
 * Records the link under a mouse release, or the focused link at Return or Enter, and starts a
 * timer at each record. isUsersLink() matches a navigation's URL against that record for half a
 * second.
 */
#include "page/userlinkclick.h"

#include <QKeyEvent>
#include <QPoint>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHitTestResult>
#include <QWebPage>

namespace {

constexpr qint64 kUserActionMs = 500;

QUrl comparable(const QUrl &url)
{
    // Removes "." and ".." segments, so "/a/../b.html" and "/b.html" compare equal.
    return url.adjusted(QUrl::NormalizePathSegments);
}

// The focused link of the focused frame, resolved as the page resolves it.
QUrl focusedLink(QWebPage *page)
{
    // currentFrame is the frame with focus, so a focused link inside a child frame is found.
    QWebFrame *frame = page ? page->currentFrame() : nullptr;
    if (!frame)
        return QUrl();
    const QWebElement focused = frame->findFirstElement(QStringLiteral("a:focus, area:focus"));
    if (focused.isNull() || !focused.hasAttribute(QStringLiteral("href")))
        return QUrl();
    return frame->baseUrl().resolved(QUrl(focused.attribute(QStringLiteral("href")).trimmed()));
}

} // namespace

void UserLinkClick::mouseReleased(QWebPage *page, const QPoint &position)
{
    take(page && page->mainFrame() ? page->mainFrame()->hitTestContent(position).linkUrl() : QUrl());
}

void UserLinkClick::keyPressed(QWebPage *page, const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        take(focusedLink(page));
}

void UserLinkClick::take(const QUrl &link)
{
    // Each release overwrites the record, with an empty URL where no link was hit, and that
    // matches nothing.
    m_link = link;
    m_when.start();
}

bool UserLinkClick::isUsersLink(const QUrl &url) const
{
    return m_when.isValid() && m_when.elapsed() < kUserActionMs && m_link.isValid() && !m_link.isEmpty()
            && comparable(m_link) == comparable(url);
}
