#include "store/settingsfilesync.h"

#include <QEvent>
#include <QSettings>
#include <QThreadPool>

SettingsFileSync::SettingsFileSync(QSettings *settings, QThreadPool *pool)
    : m_settings(settings)
    , m_pool(pool)
{
    if (!m_pool) {
        m_ownPool = std::make_unique<QThreadPool>();
        m_ownPool->setMaxThreadCount(1);
        m_pool = m_ownPool.get();
    }
    m_settings->installEventFilter(this);
}

SettingsFileSync::~SettingsFileSync()
{
    m_settings->removeEventFilter(this);
    if (m_ownPool)
        m_ownPool->waitForDone();
}

void SettingsFileSync::waitForWrite()
{
    m_pool->waitForDone();
}

bool SettingsFileSync::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_settings || event->type() != QEvent::UpdateRequest)
        return false;
    if (!m_writing)
        startWrite();
    return true;
}

void SettingsFileSync::startWrite()
{
    m_writing = true;
    const QString fileName = m_settings->fileName();
    const QSettings::Format format = m_settings->format();
    // The pool is waited for before this object goes.
    m_pool->start([this, fileName, format] {
        QSettings(fileName, format).sync();
        QMetaObject::invokeMethod(
                this, [this] { writeDone(); }, Qt::QueuedConnection);
    });
}

// What the worker wrote is no longer pending here, so this sync only looks
// at the file (it writes only a change made while the worker wrote); it also
// lets the next change ask for a write again.
void SettingsFileSync::writeDone()
{
    m_writing = false;
    m_settings->sync();
    emit written();
}
