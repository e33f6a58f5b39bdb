#ifndef SETTINGSFILESYNC_H
#define SETTINGSFILESYNC_H

#include <QObject>

#include <memory>

class QSettings;
class QThreadPool;

// Writes a QSettings object's changes to its file on a worker, not on the
// thread the object lives on. QSettings writes its file shortly after a
// change, on its own thread, through a lock file and a save file that are
// both flushed to disk: on a busy disk the GUI thread would wait for those
// flushes. Here the object's own write is held back; a QSettings of the same
// file on the worker writes the same changes (the objects of one process
// share them), and the object then only notes that nothing is pending.
// Made on the settings' thread; waits for a write under way when destroyed
// (a pool given must have ended its writes before).
class SettingsFileSync : public QObject
{
    Q_OBJECT

public:
    // pool, when given, runs the writes (a test holds them back with it);
    // else a thread of this object's own.
    explicit SettingsFileSync(QSettings *settings, QThreadPool *pool = nullptr);
    ~SettingsFileSync() override;

    // Returns once no write is under way (another may be asked for later).
    void waitForWrite();

signals:
    // The changes made before the write began are in the file.
    void written();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startWrite();
    void writeDone();

    QSettings *m_settings;
    QThreadPool *m_pool;
    std::unique_ptr<QThreadPool> m_ownPool;
    bool m_writing = false;
};

#endif // SETTINGSFILESYNC_H
