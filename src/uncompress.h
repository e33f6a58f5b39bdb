#ifndef UNCOMPRESS_H
#define UNCOMPRESS_H

#include <QString>
#include <QThread>

// Unpacks one book archive into its folder on a worker thread. The folder is
// emptied first; only regular files are written, and only inside it.
class Uncompress : public QThread
{
    Q_OBJECT

public:
    explicit Uncompress(QObject *parent = nullptr);
    ~Uncompress() override;

    QString archivePath;
    QString targetFolder;

protected:
    void run() override;
};

#endif // UNCOMPRESS_H
