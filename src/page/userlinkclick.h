#ifndef USERLINKCLICK_H
#define USERLINKCLICK_H

#include <QElapsedTimer>
#include <QUrl>

class QKeyEvent;
class QPoint;
class QWebPage;

// The link the user has just activated in a web view: the one under the
// mouse where the button was released, or the focused one at Return or
// Enter, taken as the view receives the input, before the page does. A
// navigation is the user's only for that link, for a short while; a link a
// page's script makes and clicks meanwhile, anywhere else, is not.
class UserLinkClick
{
public:
    void mouseReleased(QWebPage *page, const QPoint &position);
    void keyPressed(QWebPage *page, const QKeyEvent *event);

    // Whether url is the link the user activated just now.
    bool isUsersLink(const QUrl &url) const;

private:
    void take(const QUrl &link);

    QUrl m_link;
    QElapsedTimer m_when;
};

#endif // USERLINKCLICK_H
