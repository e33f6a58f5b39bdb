#ifndef DATAURLS_H
#define DATAURLS_H

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

// The data: URLs of one file of the book, made the reader's own: each one of
// an image, a drawing, a font or a style sheet gets a URL of the reader's
// below the book's folder for the same bytes, which the page's network
// access serves as it serves the book's files, through the same bounds and
// budgets (the page loads no data: URL itself). The bytes one file's data:
// URLs hold together are bounded; past the bound a data: URL stays as
// written, and is not loaded.
class DataUrls
{
public:
    // The bytes of one data: URL, to be served at path.
    struct Held {
        QString path;
        QString type;
        QByteArray bytes;
    };

    DataUrls(const QString &root, qint64 maxBytes);

    // The reader's URL in place of url (as the engine reads it, white space
    // within taken out), ready to be written in markup or CSS without
    // escapes; null when it stays: no data: URL of those kinds, one that
    // cannot be read, or past the bound.
    QString served(const QString &url);
    // CSS text with the data: URLs in its url()s, @import strings and
    // image-set() strings replaced so.
    QString inStyleSheet(const QString &css);

    const QVector<Held> &held() const { return m_held; }
    // How many stayed as written for the bound.
    int passed() const { return m_passed; }

    // Whether url names a file below the folder of the reader's own URLs for
    // the book at root.
    static bool isReaderUrl(const QUrl &url, const QString &root);

private:
    QString m_folder;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    int m_passed = 0;
    QVector<Held> m_held;
    QSet<QString> m_paths;
};

#endif // DATAURLS_H
