#include "page/bookmediasource.h"

#include "book/mediafileguard.h"
#include "page/moviereferences.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kFactoryName = "tarvellobookmediasrc";

// The engine registers sources of its own when it first plays media, after
// this one: its web source (http, https, blob) and its source of media source
// extensions, both at this rank. Made on the GUI thread they load through the
// page's network access; its web source made on another loads nothing, and
// the GUI thread waits for it forever once the page is left.
constexpr guint kEngineSourceRank = GST_RANK_PRIMARY + 100;
constexpr const char *kEngineProtocols[] = {"http", "https", "blob", "mediasourceblob"};

struct Source {
    GstBaseSrc parent;
    gchar *uri; // under the object lock
    int fd;
    guint64 size;
    bool refused; // and said so: a source is started again for each way of reading it tried
};

struct SourceClass {
    GstBaseSrcClass parent;
};

// Reference movies leading to reference movies are followed this far.
constexpr int kMostHops = 4;

gpointer s_parentClass = nullptr;
// Both written once, before the source is registered.
guint s_rank = kEngineSourceRank + 1;
QByteArrayList s_protocolNames;
std::vector<const gchar *> s_protocols;

Source *sourceOf(gpointer object)
{
    return static_cast<Source *>(object);
}

bool openFile(Source *self, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("A file of the book cannot be read."), (nullptr));
        return false;
    }
    self->fd = fd;
    self->size = guint64(info.st_size);
    return true;
}

// Up to length bytes at offset into data, fewer only at the end of the file.
bool readAt(int fd, guint8 *data, gsize length, guint64 offset, gsize *done)
{
    *done = 0;
    while (*done < length) {
        const ssize_t got = ::pread(fd, data + *done, length - *done, off_t(offset + *done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        *done += gsize(got);
    }
    return true;
}

gboolean refuse(Source *self, const QString &error)
{
    if (!std::exchange(self->refused, true))
        qWarning().noquote() << error;
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Not a file of the open book."), (nullptr));
    return FALSE;
}

void closeFile(Source *self)
{
    if (self->fd >= 0)
        ::close(self->fd);
    self->fd = -1;
    self->size = 0;
}

// The first of a reference movie's locations that names a file of the book,
// resolved against the movie's URI; else the refusal of the first.
bool followReference(const QStringList &locations, QByteArray *uri, QString *path, QString *error)
{
    const QUrl base = QUrl::fromEncoded(*uri);
    QString firstRefusal;
    for (const QString &location : locations) {
        const QByteArray next = base.resolved(QUrl(location)).toEncoded();
        QString refusal;
        if (MediaFileGuard::localFileOf(next, path, &refusal)) {
            *uri = next;
            return true;
        }
        if (firstRefusal.isEmpty())
            firstRefusal = refusal;
    }
    *error = locations.isEmpty() ? QStringLiteral("media outside the open book refused: a reference movie without a location")
                                 : firstRefusal;
    return false;
}

// A reference movie is followed here, to a file of the book or nowhere: the
// demuxer's redirect is followed at once by the player on the demuxer's
// streaming thread and by the engine on the GUI thread, and there the two
// now and then deadlock inside the player for good. The demuxer is served
// the file the movie leads to instead, and never sees a reference.
gboolean start(GstBaseSrc *base)
{
    Source *self = sourceOf(base);
    GST_OBJECT_LOCK(self);
    QByteArray uri(self->uri);
    GST_OBJECT_UNLOCK(self);
    QString path;
    QString error;
    if (!MediaFileGuard::localFileOf(uri, &path, &error))
        return refuse(self, error);
    const MovieReferences::Read read = [self](quint64 offset, char *data, int length) {
        gsize done = 0;
        return readAt(self->fd, reinterpret_cast<guint8 *>(data), gsize(length), offset, &done) && done == gsize(length);
    };
    for (int hop = 0;; ++hop) {
        if (!openFile(self, path))
            return FALSE;
        bool reference = false;
        QStringList locations;
        if (!MovieReferences::find(read, self->size, &reference, &locations, &error)) {
            closeFile(self);
            return refuse(self, QStringLiteral("a media file of the book refused: %1").arg(error));
        }
        if (!reference)
            return TRUE;
        closeFile(self);
        if (hop == kMostHops)
            return refuse(self, QStringLiteral("media outside the open book refused: reference movies leading on"));
        if (!followReference(locations, &uri, &path, &error))
            return refuse(self, error);
    }
}

gboolean stop(GstBaseSrc *base)
{
    closeFile(sourceOf(base));
    return TRUE;
}

gboolean getSize(GstBaseSrc *base, guint64 *size)
{
    *size = sourceOf(base)->size;
    return TRUE;
}

gboolean isSeekable(GstBaseSrc *)
{
    return TRUE;
}

GstFlowReturn fill(GstBaseSrc *base, guint64 offset, guint length, GstBuffer *buffer)
{
    Source *self = sourceOf(base);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    gsize done = 0;
    const bool read = readAt(self->fd, map.data, length, offset, &done);
    gst_buffer_unmap(buffer, &map);
    if (!read) {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("A file of the book cannot be read."), (nullptr));
        return GST_FLOW_ERROR;
    }
    if (done == 0)
        return GST_FLOW_EOS;
    gst_buffer_resize(buffer, 0, gssize(done));
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + done;
    return GST_FLOW_OK;
}

// Demuxers and playlists ask upstream for the URI that relative locations are resolved against.
gboolean query(GstBaseSrc *base, GstQuery *query)
{
    if (GST_QUERY_TYPE(query) == GST_QUERY_URI) {
        GST_OBJECT_LOCK(base);
        gst_query_set_uri(query, sourceOf(base)->uri);
        GST_OBJECT_UNLOCK(base);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(s_parentClass)->query(base, query);
}

void finalize(GObject *object)
{
    g_free(sourceOf(object)->uri);
    G_OBJECT_CLASS(s_parentClass)->finalize(object);
}

GstURIType uriType(GType)
{
    return GST_URI_SRC;
}

const gchar *const *protocols(GType)
{
    return s_protocols.data();
}

gchar *getUri(GstURIHandler *handler)
{
    GST_OBJECT_LOCK(handler);
    gchar *uri = g_strdup(sourceOf(handler)->uri);
    GST_OBJECT_UNLOCK(handler);
    return uri;
}

bool isEngineProtocol(const gchar *protocol)
{
    return std::any_of(std::begin(kEngineProtocols), std::end(kEngineProtocols),
                       [protocol](const char *engine) { return g_ascii_strcasecmp(protocol, engine) == 0; });
}

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Media the engine itself loads from the web: it makes its pipelines on the
// GUI thread, the player makes the sources of the locations it follows on
// its streaming threads.
bool isForTheEngine(const gchar *uri)
{
    gchar *protocol = gst_uri_get_protocol(uri);
    const bool engine = protocol && isEngineProtocol(protocol);
    g_free(protocol);
    return engine && onGuiThread();
}

// Every URI is taken but those of the engine's web media: one refused here
// goes to the next source for its protocol, which reads anything from
// anywhere. The check comes when the source is started.
gboolean setUri(GstURIHandler *handler, const gchar *uri, GError **error)
{
    if (isForTheEngine(uri)) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_UNSUPPORTED_PROTOCOL, "Left to the engine's own source.");
        return FALSE;
    }
    Source *self = sourceOf(handler);
    GST_OBJECT_LOCK(self);
    const bool idle = GST_STATE(self) == GST_STATE_NULL || GST_STATE(self) == GST_STATE_READY;
    if (idle) {
        g_free(self->uri);
        self->uri = g_strdup(uri);
        self->refused = false;
    }
    GST_OBJECT_UNLOCK(self);
    if (!idle)
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "The location cannot change while reading.");
    return idle;
}

void uriHandlerInit(gpointer interface, gpointer)
{
    auto *handler = static_cast<GstURIHandlerInterface *>(interface);
    handler->get_type = uriType;
    handler->get_protocols = protocols;
    handler->get_uri = getUri;
    handler->set_uri = setUri;
}

void classInit(gpointer klass, gpointer)
{
    s_parentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = finalize;
    static GstStaticPadTemplate sourcePad = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sourcePad);
    gst_element_class_set_static_metadata(element, "Book file source", "Source/File",
                                          "Reads the files of the open book and no other", "Tarvello Reader");
    GstBaseSrcClass *base = GST_BASE_SRC_CLASS(klass);
    base->start = start;
    base->stop = stop;
    base->get_size = getSize;
    base->is_seekable = isSeekable;
    base->fill = fill;
    base->query = query;
}

void instanceInit(GTypeInstance *instance, gpointer)
{
    Source *self = sourceOf(instance);
    self->uri = nullptr;
    self->fd = -1;
    self->size = 0;
    self->refused = false;
}

GType sourceType()
{
    static const GType type = [] {
        const GType registered = g_type_register_static_simple(GST_TYPE_BASE_SRC, "TarvelloBookMediaSrc", sizeof(SourceClass),
                                                               classInit, sizeof(Source), instanceInit, GTypeFlags(0));
        const GInterfaceInfo handler{uriHandlerInit, nullptr, nullptr};
        g_type_add_interface_static(registered, GST_TYPE_URI_HANDLER, &handler);
        return registered;
    }();
    return type;
}

// "file", the engine's protocols and those of every installed source but
// "data" (whose URI holds its media), ranked above all of those sources.
void claimProtocols()
{
    s_protocolNames = QByteArrayList{"file"};
    for (const char *engine : kEngineProtocols)
        s_protocolNames << engine;
    guint highest = kEngineSourceRank;
    GList *sources = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SRC, GST_RANK_NONE);
    for (GList *item = sources; item; item = item->next) {
        GstElementFactory *factory = GST_ELEMENT_FACTORY(item->data);
        if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC)
            continue;
        highest = std::max(highest, gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)));
        const gchar *const *protocols = gst_element_factory_get_uri_protocols(factory);
        for (; protocols && *protocols; ++protocols) {
            const QByteArray protocol = QByteArray(*protocols).toLower();
            if (protocol != "data" && !s_protocolNames.contains(protocol))
                s_protocolNames << protocol;
        }
    }
    gst_plugin_feature_list_free(sources);
    s_rank = highest + 1;
    s_protocols.clear();
    for (const QByteArray &protocol : qAsConst(s_protocolNames))
        s_protocols.push_back(protocol.constData());
    s_protocols.push_back(nullptr);
}

// Demuxers of adaptive streams (HLS, DASH, Smooth Streaming) download what
// their manifests name, some by themselves past every source, the others
// through sources made on their own threads, which this one refuses. None is
// plugged: the back end reaches the network through the engine only.
void keepOutAdaptiveDemuxers()
{
    GList *demuxers = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DEMUXER, GST_RANK_MARGINAL);
    for (GList *item = demuxers; item; item = item->next) {
        GstElementFactory *factory = GST_ELEMENT_FACTORY(item->data);
        const QByteArray klass(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS));
        if (klass.split('/').contains("Adaptive"))
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
    }
    gst_plugin_feature_list_free(demuxers);
}

gboolean pluginInit(GstPlugin *plugin)
{
    return gst_element_register(plugin, kFactoryName, s_rank, sourceType());
}

// The protocol, of those claimed and not the engine's, for which the back end
// now makes another source; empty when it makes this one for all of them.
QByteArray protocolTakenElsewhere()
{
    for (const QByteArray &protocol : qAsConst(s_protocolNames)) {
        if (isEngineProtocol(protocol.constData()))
            continue;
        GstElement *element = gst_element_make_from_uri(GST_URI_SRC, (protocol + ":///").constData(), nullptr, nullptr);
        const bool ours = element && G_TYPE_CHECK_INSTANCE_TYPE(element, sourceType());
        if (element)
            gst_object_unref(element);
        if (!ours)
            return protocol;
    }
    return QByteArray();
}

} // namespace

bool BookMediaSource::registerSource(QString *error)
{
    claimProtocols();
    keepOutAdaptiveDemuxers();
    if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "tarvellobookmedia",
                                    "The open book's media files", pluginInit, "1.0", GST_LICENSE_UNKNOWN,
                                    "tarvello", "Tarvello Reader", "https://tarvello.invalid/")) {
        if (error)
            *error = QStringLiteral("the book's media source was not registered");
        return false;
    }
    const QByteArray elsewhere = protocolTakenElsewhere();
    if (!elsewhere.isEmpty()) {
        if (error)
            *error = QStringLiteral("another source of \"%1\" comes before the book's").arg(QString::fromLatin1(elsewhere));
        return false;
    }
    return true;
}
