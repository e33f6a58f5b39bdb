#ifndef FILEBROWSER_H
#define FILEBROWSER_H

#include "jsonparser.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

// Prepares a book for reading: unpacks its archive into the book folder on a
// worker thread and reads its table of contents and details. Never shown.
class FileBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit FileBrowser(QWidget *parent = nullptr);
    ~FileBrowser() override;

    // The archive read by getIndexOfContents and getBookDetails.
    QString ebookFile;

    QVariantList getIndexOfContents();
    QVariantMap getBookDetails();

    // Where the book with this id is unpacked: the private temporary folder,
    // "/", the decimal id. Empty when there is no private temporary folder.
    static QString bookFolder(int bookId);

signals:
    void filePrepared(QString ebookFileName, bool isLocal, int bookId, int myChapter, bool showFirstPage, float percentage);
    void importNewFile(QString ebookFileName, bool isLocal, int bookId, int myChapter, bool showFirstPage);
    // Emitted instead of filePrepared when the archive was refused while it
    // was unpacked (too big, damaged, hostile); its folder is removed by then.
    void preparationFailed(QString ebookFileName, int bookId);

public slots:
    void fileSelected(QString file);
    void fileSelected(QString file, bool isLocal, int bookId, int chapterId, bool showFirstPage, float percentage = 0);

public:
    Q_INVOKABLE void showFileSelection();
    Q_INVOKABLE QString archiveFiles(QString path);
    Q_INVOKABLE QString getEpubLocation();

private:
    QVariant envelopeData(bool tableOfContents);
    QString unpack(const QString &file, const QString &folder, QVariantList previous, bool *failed);
    bool isPrepared(const QString &file) const;

    JsonParser parser;

    // What the last preparation read from its archive, handed to
    // getIndexOfContents and getBookDetails while ebookFile names that archive.
    struct Prepared {
        QString file;
        QDateTime modified;
        qint64 size = -1;
        QVariantList contents;
        QVariantMap details;
    };
    Prepared m_prepared;
};

#endif // FILEBROWSER_H
