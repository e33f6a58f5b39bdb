#include "page/bookfilepreparation.h"
#include "log/logcategories.h"

#include "page/bookfiles.h"
#include "page/bookmedia.h"
#include "css/cssclamps.h"
#include "css/cssimports.h"
#include "css/epubcss.h"
#include "page/pageload.h"
#include "page/pageuses.h"
#include "page/servedimage.h"

#include <QDebug>
#include <QFile>
#include <QScopeGuard>

namespace BookFilePreparation {

namespace {

Prepared outcome(Prepared::Outcome kind, const QString &why)
{
    Prepared prepared;
    prepared.outcome = kind;
    prepared.why = why;
    return prepared;
}

// An HTML page that is an XHTML chapter gets the anchors it would get as one;
// any other is served as it is. Always true.
bool anchoredHtml(const QByteArray &content, const QString &name, QByteArray *anchored)
{
    QString why;
    if (BookDocument::withHtmlAnchors(content, anchored, &why))
        return true;
    qCDebug(lcReader).noquote() << "no anchors in" << name << "-" << why;
    *anchored = content;
    return true;
}

// The images a page names, in its elements and its styles: they share the page's pixels.
int imageReferencesOf(const QByteArray &document)
{
    const QByteArray lower = document.toLower();
    return lower.count("<img") + lower.count("<image") + lower.count(":image") + lower.count("url(");
}

// The sheet without the imports the page does not follow: past the depth
// bound, or of a sheet the page has named already (a loop or a repeat,
// either of which the engine would parse again).
QByteArray withImportsFollowed(const QByteArray &css, const Job &job, QVector<QUrl> *followed)
{
    QVector<CssImports::Import> cut;
    QSet<QString> named = job.namedSheets;
    for (const CssImports::Import &import : CssImports::importsOf(css, job.url)) {
        const QString key = PageLoad::sheetKey(import.url);
        if (job.sheetDepth >= job.limits.maxImportDepth || named.contains(key)) {
            cut.append(import);
        } else {
            named.insert(key);
            followed->append(import.url);
        }
    }
    if (!cut.isEmpty())
        qCDebug(lcReader).noquote() << "imports not followed in" << job.inContainerPath << "-" << cut.size();
    return CssImports::without(css, cut);
}

// A file not named as a style sheet that a page in quirks mode may take for
// one all the same: text, or of no type the reader knows.
bool mayBeStyleSheet(const QString &type)
{
    return !BookFiles::isFont(type) && !type.startsWith(QLatin1String("image/"))
            && !type.startsWith(QLatin1String("audio/")) && !type.startsWith(QLatin1String("video/"));
}

// Such a file gets no import followed: it is counted as no style sheet.
QByteArray withoutImports(const QByteArray &content, const Job &job)
{
    const QVector<CssImports::Import> imports = CssImports::importsOf(content, job.url);
    if (imports.isEmpty())
        return content;
    qCDebug(lcReader).noquote() << "imports not followed in" << job.inContainerPath << "- not named as a style sheet";
    return CssImports::without(content, imports);
}

// The file with its data: URLs made the page's own, in its markup or, for a
// style sheet, its CSS; together they hold no more bytes than a document may.
QByteArray withDataUrls(const QByteArray &content, const Job &job, Prepared *prepared, bool styleSheet)
{
    DataUrls urls(job.root, job.limits.maxDocumentBytes);
    const QByteArray out = styleSheet ? urls.inStyleSheet(QString::fromLatin1(content)).toLatin1()
                                      : BookDocument::withDataUrlsServed(content, &urls);
    if (urls.passed() > 0)
        qWarning().noquote() << "not shown:" << urls.passed() << "data: URLs of" << job.inContainerPath << "- past"
                             << job.limits.maxDocumentBytes << "bytes in all";
    prepared->dataUrls = urls.held();
    return out;
}

// The file's bytes, or the data: URL's the page holds.
bool readContent(const Job &job, QByteArray *content, Prepared *failed)
{
    if (job.isHeld) {
        *content = job.held;
        return true;
    }
    QFile source(job.file);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "cannot read" << job.file << source.errorString();
        *failed = outcome(Prepared::Outcome::Unreadable, source.errorString());
        return false;
    }
    *content = source.readAll();
    source.close();
    QString encrypted;
    if (!job.encryption.decode(job.inContainerPath, content, &encrypted)) {
        qWarning().noquote() << "cannot read" << job.inContainerPath << "- it is" << encrypted;
        *failed = outcome(Prepared::Outcome::Encrypted, encrypted);
        return false;
    }
    return true;
}

// An image gets no more pixels than its share of the page's: past it, it is
// served scaled down; past the per-image bound or the page's pixels, not at all.
Prepared image(const QByteArray &content, const Job &job)
{
    const QSize size = ServedImage::sizeOf(content);
    if (!size.isValid())
        return outcome(Prepared::Outcome::Refused, QStringLiteral("an image whose size cannot be read"));
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > job.limits.maxImagePixels) {
        const qint64 most = job.limits.maxImagePixels;
        return outcome(Prepared::Outcome::Refused, QStringLiteral("an image of %1 pixels, more than %2").arg(pixels).arg(most));
    }
    const QSize shown = ServedImage::fitted(size, job.imageShare);
    const qint64 shownPixels = qint64(shown.width()) * shown.height();
    if (!job.pixelTurn || !job.pixelTurn->take(shownPixels))
        return outcome(Prepared::Outcome::Refused,
                       QStringLiteral("the page's images have their %1 pixels").arg(job.limits.maxPagePixels));
    Prepared prepared;
    prepared.content = content;
    prepared.contentType = job.type;
    if (shown == size)
        return prepared;
    QString why;
    if (!ServedImage::scaled(content, shown, &prepared.content, &prepared.contentType, &why)) {
        job.pixelTurn->giveBack();
        return outcome(Prepared::Outcome::Refused, QStringLiteral("an image that cannot be decoded: ") + why);
    }
    return prepared;
}

// The document with the runs of its text and its animations of filters
// bounded, each change logged.
bool withRunsBounded(QByteArray *content, const Job &job, QString *why)
{
    QStringList changes;
    QByteArray bounded;
    if (!BookDocument::withBoundedRuns(*content, job.kind, job.limits, &bounded, &changes, why))
        return false;
    for (const QString &change : changes)
        qWarning().noquote() << "bounded:" << job.inContainerPath << "-" << change;
    *content = bounded;
    return true;
}

// The style sheets and style of every file take the bounds of the settings.
void useStyleBounds(const BookLimits &limits)
{
    CssClamps::Bounds bounds;
    bounds.maxGeneratedContentLength = limits.maxGeneratedContentLength;
    bounds.maxAnimationIterations = limits.maxAnimationIterations;
    CssClamps::setBounds(bounds);
}

} // namespace

Prepared prepare(const Job &job, const std::atomic<bool> &cancelled)
{
    useStyleBounds(job.limits);
    // Files after this one wait for its turn until it is seen to be no image.
    const auto passTurn = qScopeGuard([&job] {
        if (job.pixelTurn)
            job.pixelTurn->pass();
    });
    QByteArray content;
    Prepared failed;
    if (!readContent(job, &content, &failed))
        return failed;
    if (cancelled.load())
        return Prepared();

    Prepared prepared;
    QByteArray served;
    QString why;
    bool ok = true;
    switch (job.kind) {
    case BookDocument::Kind::XhtmlPage: {
        job.uses->clearMissing();
        QByteArray anchored;
        // Anchors before the runs: the line breaks of long blocks are no element to number.
        ok = BookDocument::withinBounds(content, job.url, job.uses->graph(), job.limits, &why)
                && !cancelled.load() && BookDocument::withAnchors(withDataUrls(content, job, &prepared, false), &anchored, &why)
                && !cancelled.load() && withRunsBounded(&anchored, job, &why)
                && !cancelled.load() && BookDocument::withPolicyXhtml(anchored, job.policyMeta, &served, &why);
        prepared.imageReferences = imageReferencesOf(content);
        break;
    }
    case BookDocument::Kind::HtmlPage: {
        job.uses->clearMissing();
        QByteArray anchored;
        ok = BookDocument::htmlWithinBounds(content, job.url, job.uses->graph(), job.limits, &why)
                && !cancelled.load() && anchoredHtml(withDataUrls(content, job, &prepared, false), job.inContainerPath, &anchored)
                && !cancelled.load() && withRunsBounded(&anchored, job, &why)
                && !cancelled.load() && BookDocument::withPolicyHtml(anchored, job.policyMeta, &served, &why);
        prepared.imageReferences = imageReferencesOf(content);
        break;
    }
    case BookDocument::Kind::XmlDocument:
        job.uses->clearMissing();
        ok = BookDocument::withinBounds(content, job.url, job.uses->graph(), job.limits, &why)
                && !cancelled.load() && withRunsBounded(&content, job, &why)
                && !cancelled.load() && BookDocument::withoutScripts(withDataUrls(content, job, &prepared, false), &served, &why);
        break;
    case BookDocument::Kind::Data:
        if (ServedImage::looksLikeImage(content))
            return image(content, job);
        if (job.sheetDepth >= 0)
            content = EpubCss::withEngineNames(
                    withImportsFollowed(withDataUrls(content, job, &prepared, true), job, &prepared.imports));
        else if (mayBeStyleSheet(job.type))
            content = withoutImports(content, job);
        prepared.content = content;
        prepared.contentType = job.type;
        return prepared;
    }
    if (cancelled.load())
        return Prepared();
    prepared.missingUses = job.uses->missing();
    if (ok)
        ok = BookMedia::withMediaInside(served, job.kind, job.url, job.root, &served, &why);
    if (!ok) {
        prepared.outcome = Prepared::Outcome::NotShown;
        prepared.why = why;
        return prepared;
    }
    prepared.content = served;
    prepared.contentType = job.type;
    return prepared;
}

} // namespace BookFilePreparation
