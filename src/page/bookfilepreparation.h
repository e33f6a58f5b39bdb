#ifndef BOOKFILEPREPARATION_H
#define BOOKFILEPREPARATION_H

#include "archive/booklimits.h"
#include "bookencryption.h"
#include "page/bookdocument.h"
#include "page/dataurls.h"
#include "page/pagepixels.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

#include <atomic>
#include <memory>

class PageUses;

// The reading and preparing of a file of the book for the reader's page,
// done on a worker thread with everything it needs passed in: a page's
// bounds, policy and anchors, a drawing without scripts, a style sheet with
// the engine's names and only the imports the page may follow, an image
// within the page's pixels.
namespace BookFilePreparation {

struct Job {
    QString file; // its real path; none for bytes the page holds
    // The bytes of a data: URL the page holds, served in place of a file's.
    QByteArray held;
    bool isHeld = false;
    QString inContainerPath;
    QUrl url; // as the page asked for it
    QString root; // the book's id folder
    QString type;
    BookDocument::Kind kind = BookDocument::Kind::Data;
    BookEncryption encryption;
    BookLimits limits;
    QByteArray policyMeta;
    // A document's: the page's use copies.
    std::shared_ptr<PageUses> uses;
    // A style sheet's: its import depth (-1 for any other file), and the
    // sheets the page has named, an import of which is a repeat.
    int sheetDepth = -1;
    QSet<QString> namedSheets;
    // For any file that may be an image: the pixels it may be served with,
    // and its turn to take them from the page's.
    qint64 imageShare = 0;
    std::shared_ptr<PagePixels::Turn> pixelTurn;
};

struct Prepared {
    enum class Outcome { Served,
                         Unreadable, // why: the file's error
                         Encrypted, // why: how
                         NotShown, // a document the reader will not show; why: which bound it passes
                         Refused }; // an image past its bounds; why: which
    Outcome outcome = Outcome::Served;
    QByteArray content;
    QString contentType;
    QString why;
    // A style sheet's imports the page may follow.
    QVector<QUrl> imports;
    // How many images a page's document names.
    int imageReferences = 0;
    // What a document's use elements named that was no file of the book.
    QVector<QUrl> missingUses;
    // The bytes of the data: URLs a document or style sheet names, which it
    // is served naming by URLs of the reader's own.
    QVector<DataUrls::Held> dataUrls;
};

// Gives up early, with an empty result, once cancelled turns true.
Prepared prepare(const Job &job, const std::atomic<bool> &cancelled);

} // namespace BookFilePreparation

#endif // BOOKFILEPREPARATION_H
