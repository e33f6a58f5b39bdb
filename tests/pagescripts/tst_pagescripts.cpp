#include "bridgerecorder.h"
#include "pagescriptloader.h"
#include "testenvironment.h"

#include <QtTest>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

class TestPageScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void init();
    void cleanup();

    void explore();

private:
    void openChapter(const QString &body);
    QVariant js(const QString &script) { return m_view->page()->mainFrame()->evaluateJavaScript(script); }

    QWebView *m_view = nullptr;
    BridgeRecorder *m_bridge = nullptr;
};

void TestPageScripts::init()
{
    m_view = new QWebView;
    m_view->resize(800, 600);
    m_view->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    m_bridge = new BridgeRecorder(m_view->page()->mainFrame(), m_view);
    QWebFrame *frame = m_view->page()->mainFrame();
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, m_view, [this, frame] {
        frame->addToJavaScriptWindowObject(QStringLiteral("qml"), m_bridge);
    });
    m_view->show();
}

void TestPageScripts::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

void TestPageScripts::openChapter(const QString &body)
{
    QWebFrame *frame = m_view->page()->mainFrame();
    QVERIFY(PageScriptLoader::loadContent(frame, PageScriptLoader::xhtmlChapter(body),
                                          QStringLiteral("application/xhtml+xml")));
    PageScriptLoader::evaluateScripts(frame);
}

void TestPageScripts::explore()
{
    openChapter(QStringLiteral("<p uid=\"p1\">First one.</p>\n  <p uid=\"p2\">Second <em>two</em> three.</p>"));
    qDebug() << PageScriptLoader::scriptNames();
    qDebug() << js("typeof setHighlights + ' ' + typeof rangy + ' ' + window.bookScriptRan + ' ' + typeof qml.highlightAdded + ' ' + typeof qml.showPublicNote");
    qDebug() << js("var b=document.body; var r=document.createRange(); r.setStart(b, 2); r.setEnd(b.childNodes[2].firstChild, 3);"
                   "var s=window.getSelection(); s.removeAllRanges(); s.addRange(r); var g=s.getRangeAt(0);"
                   "g.startContainer.nodeName + ':' + g.startOffset + ' ' + g.endContainer.nodeName + ':' + g.endOffset + ' ' + String(getUserSelection())");
    qDebug() << js("var p=document.querySelector('[uid=p1]'); var r=document.createRange(); r.setStart(p, 0); r.setEnd(p, 1);"
                   "var s=window.getSelection(); s.removeAllRanges(); s.addRange(r); var g=s.getRangeAt(0);"
                   "g.startContainer.nodeName + ':' + g.startOffset + ' ' + g.endContainer.nodeName + ':' + g.endOffset + ' ' + String(getUserSelection())");
    qDebug() << js("var p=document.querySelector('[uid=p1]'); var r=document.createRange(); r.setStart(p.firstChild, 0); r.setEnd(document.querySelector('[uid=p2]'), 0);"
                   "var s=window.getSelection(); s.removeAllRanges(); s.addRange(r); var g=s.getRangeAt(0);"
                   "g.startContainer.nodeName + ':' + g.startOffset + ' ' + g.endContainer.nodeName + ':' + g.endOffset + ' ' + String(getUserSelection())");
    qDebug() << js("setHighlights(JSON.stringify([{data:'js3;5;p2_0_-1', category:'2', modified:'2024-01-02 03:04:05'}]), '1'); document.body.innerHTML");
    qDebug() << js("var x = getElementsByAttribute(document,'*','hid','5')[0].getClientRects(); x");
}

QTEST_MAIN(TestPageScripts)
#include "tst_pagescripts.moc"
