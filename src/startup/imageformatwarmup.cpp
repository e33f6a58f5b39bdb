#include "startup/imageformatwarmup.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace {

void loadPlugins()
{
    // Bytes no format reads: the reader asks every plug-in before it gives up.
    QByteArray bytes(16, '\0');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.canRead();
}

} // namespace

ImageFormatWarmUp::ImageFormatWarmUp()
    : m_thread(loadPlugins)
{
}

ImageFormatWarmUp::~ImageFormatWarmUp()
{
    wait();
}

void ImageFormatWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
