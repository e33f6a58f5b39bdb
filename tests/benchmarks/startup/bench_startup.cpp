// Time from process start to the main window's first painted frame on the X
// display (and, beside it, to the window shown), for the reader and, in the
// same run, for a minimal Qt program that shows one maximized QWebView with
// plain raster windows, as the reader's are. Goal: the reader at most 1.5 times
// that program. The same program started as Qt starts it by default (loading
// OpenGL) is printed beside it.
//
// The display has no window manager, so no window is maximized: each keeps
// the size it starts with. The minimal program starts at the reader's size,
// so both paint and hand over as many pixels; at Qt's default size (about a
// third of them) it is printed beside.
//
//   bench_startup --baseline             the minimal program as Qt starts it
//   bench_startup --baseline-raster      the same with plain raster windows
//   bench_startup --baseline-raster-default-size
//                                        the raster one at Qt's default size
//   bench_startup READER [RUNS]          measures them all, alternating
//
// A window counts as shown once the X server reports it viewable, and as
// painted at the first change of its contents that the X server's DAMAGE
// extension reports after that. That frame must already be the window as it
// stays: a run whose first frame differs from the window half a second later
// (a blank or half-built window painted early) fails. Each program is then
// closed the way a user closes it (WM_DELETE_WINDOW), so every start is a
// normal one, not the take-over of a killed instance's guard. The reader is
// pointed at hosts that never answer, so no network reply or error box comes
// into its start. Runs under Xvfb (see run.sh).

#include "testenvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QThread>
#include <QWebView>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace {

const char *const baselineTitle = "startup baseline";
const char *const readerTitle = "Tarvello Reader 2.2.1";
// The size the reader's main window starts with.
constexpr QSize readerSize(1600, 800);

// libX11 is loaded at run time, so the benchmark needs nothing beyond what the
// reader links. The screen is read through shared memory: a picture after
// every change of the window, each read in about a millisecond, so reading
// does not hold up the watching.
struct X11 {
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultRootWindow) rootWindow = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XFetchName) fetchName = nullptr;
    decltype(&XGetWindowAttributes) windowAttributes = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XPending) pending = nullptr;
    decltype(&XNextEvent) nextEvent = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XShmCreateImage) shmCreateImage = nullptr;
    decltype(&XShmAttach) shmAttach = nullptr;
    decltype(&XShmGetImage) shmGetImage = nullptr;
    XShmSegmentInfo shm = {};
    XImage *screenImage = nullptr;
    // libXdamage, declared here: its development header is not needed.
    using Damage = XID;
    Bool (*damageQueryExtension)(Display *, int *, int *) = nullptr;
    Damage (*damageCreate)(Display *, Drawable, int) = nullptr;
    void (*damageDestroy)(Display *, Damage) = nullptr;
    void (*damageSubtract)(Display *, Damage, XID, XID) = nullptr;
    int damageEventBase = 0;
    Display *display = nullptr;

    bool load()
    {
        void *lib = dlopen("libX11.so.6", RTLD_NOW);
        if (!lib)
            return false;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(lib, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(lib, "XCloseDisplay"));
        rootWindow = reinterpret_cast<decltype(rootWindow)>(dlsym(lib, "XDefaultRootWindow"));
        queryTree = reinterpret_cast<decltype(queryTree)>(dlsym(lib, "XQueryTree"));
        fetchName = reinterpret_cast<decltype(fetchName)>(dlsym(lib, "XFetchName"));
        windowAttributes = reinterpret_cast<decltype(windowAttributes)>(dlsym(lib, "XGetWindowAttributes"));
        internAtom = reinterpret_cast<decltype(internAtom)>(dlsym(lib, "XInternAtom"));
        sendEvent = reinterpret_cast<decltype(sendEvent)>(dlsym(lib, "XSendEvent"));
        flush = reinterpret_cast<decltype(flush)>(dlsym(lib, "XFlush"));
        free = reinterpret_cast<decltype(free)>(dlsym(lib, "XFree"));
        pending = reinterpret_cast<decltype(pending)>(dlsym(lib, "XPending"));
        nextEvent = reinterpret_cast<decltype(nextEvent)>(dlsym(lib, "XNextEvent"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(lib, "XSync"));
        void *damage = dlopen("libXdamage.so.1", RTLD_NOW);
        void *ext = dlopen("libXext.so.6", RTLD_NOW);
        if (ext) {
            shmCreateImage = reinterpret_cast<decltype(shmCreateImage)>(dlsym(ext, "XShmCreateImage"));
            shmAttach = reinterpret_cast<decltype(shmAttach)>(dlsym(ext, "XShmAttach"));
            shmGetImage = reinterpret_cast<decltype(shmGetImage)>(dlsym(ext, "XShmGetImage"));
        }
        if (!openDisplay || !queryTree || !fetchName || !windowAttributes || !sendEvent || !pending || !nextEvent
            || !sync || !shmCreateImage || !shmAttach
            || !shmGetImage || !damage)
            return false;
        damageQueryExtension = reinterpret_cast<decltype(damageQueryExtension)>(dlsym(damage, "XDamageQueryExtension"));
        damageCreate = reinterpret_cast<decltype(damageCreate)>(dlsym(damage, "XDamageCreate"));
        damageDestroy = reinterpret_cast<decltype(damageDestroy)>(dlsym(damage, "XDamageDestroy"));
        damageSubtract = reinterpret_cast<decltype(damageSubtract)>(dlsym(damage, "XDamageSubtract"));
        display = openDisplay(nullptr);
        int errorBase = 0;
        return display && damageQueryExtension && damageCreate && damageDestroy && damageSubtract
                && damageQueryExtension(display, &damageEventBase, &errorBase) && attachScreenImage();
    }

    bool attachScreenImage()
    {
        XWindowAttributes screen;
        if (!windowAttributes(display, rootWindow(display), &screen))
            return false;
        screenImage = shmCreateImage(display, screen.visual, unsigned(screen.depth), ZPixmap, nullptr, &shm,
                                     unsigned(screen.width), unsigned(screen.height));
        if (!screenImage)
            return false;
        shm.shmid = shmget(IPC_PRIVATE, size_t(screenImage->bytes_per_line) * size_t(screenImage->height),
                           IPC_CREAT | 0600);
        if (shm.shmid < 0)
            return false;
        shm.shmaddr = screenImage->data = static_cast<char *>(shmat(shm.shmid, nullptr, 0));
        shm.readOnly = False;
        const bool attached = shmAttach(display, &shm);
        sync(display, False);
        // Freed by the system once both sides are gone.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        return attached;
    }

    // Whether a damage report has come since the last call; reads them all.
    bool damaged()
    {
        bool any = false;
        while (pending(display)) {
            XEvent event;
            nextEvent(display, &event);
            any = any || event.type == damageEventBase; // XDamageNotify is the extension's first event
        }
        return any;
    }

    // The top-level window with this title (viewable only, when asked), or 0.
    Window namedWindow(const char *title, bool viewable)
    {
        Window root = rootWindow(display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!queryTree(display, root, &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char *name = nullptr;
            if (fetchName(display, children[i], &name) && name) {
                XWindowAttributes attributes;
                if (qstrcmp(name, title) == 0 && windowAttributes(display, children[i], &attributes)
                    && (!viewable || attributes.map_state == IsViewable))
                    found = children[i];
                free(name);
            }
        }
        if (children)
            free(children);
        return found;
    }

    // The pixels of the part of a top-level window that lies on the screen, as
    // the screen shows them (a window may be larger than the screen).
    QByteArray contents(Window window)
    {
        XWindowAttributes attributes;
        if (!windowAttributes(display, window, &attributes)
            || !shmGetImage(display, rootWindow(display), screenImage, 0, 0, AllPlanes))
            return QByteArray();
        const int left = std::max(attributes.x, 0), top = std::max(attributes.y, 0);
        const int right = std::min(attributes.x + attributes.width, screenImage->width);
        const int bottom = std::min(attributes.y + attributes.height, screenImage->height);
        if (right <= left || bottom <= top)
            return QByteArray();
        const int pixelBytes = screenImage->bits_per_pixel / 8;
        const int rowBytes = (right - left) * pixelBytes;
        QByteArray bytes(rowBytes * (bottom - top), Qt::Uninitialized);
        for (int y = top; y < bottom; ++y)
            std::memcpy(bytes.data() + (y - top) * rowBytes,
                        screenImage->data + y * screenImage->bytes_per_line + left * pixelBytes, size_t(rowBytes));
        return bytes;
    }

    void askToClose(Window window)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sendEvent(display, window, False, NoEventMask, &event);
        flush(display);
    }
};

struct StartTimes {
    double shown = -1; // milliseconds from the start of the process to its window viewable
    double changed = -1; // to the first change of its contents
    double painted = -1; // to the first frame that already shows the window as it stays
    double cpu = -1; // processor time the program had used by then, all its threads
};

// A blinking text cursor changes a few bytes; a frame painted before the
// window was built, or hidden behind the splash screen, most of them.
const double kMostlySettled = 0.02;
// How long after its first change a window is watched before its picture
// counts as the one that stays.
const int kSettleMs = 1000;

// Processor time of a running process, all threads, in milliseconds: what
// the machine's load changes least.
double cpuMs(qint64 pid)
{
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += QString::fromLatin1(stat.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() / 1e6;
    }
    return total;
}

double changedShare(const QByteArray &first, const QByteArray &later)
{
    if (first.isEmpty() || first.size() != later.size())
        return 1;
    qint64 changed = 0;
    for (int i = 0; i < first.size(); ++i)
        changed += first.at(i) != later.at(i);
    return double(changed) / first.size();
}

StartTimes timeToShown(X11 &x11, const QString &program, const QStringList &arguments, const char *title)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    StartTimes times;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Window window = 0;
    X11::Damage damage = 0;
    // What the screen showed of the window after each of its changes.
    std::vector<std::pair<double, QByteArray>> frames;
    std::vector<double> cpuAtFrames;
    // Watched from the moment the window exists, so no paint goes unseen.
    while (frames.empty() || clock.elapsed() - frames.front().first < kSettleMs) {
        if (clock.elapsed() > 60000 || process.state() == QProcess::NotRunning)
            return StartTimes();
        if (!window && (window = x11.namedWindow(title, false))) {
            damage = x11.damageCreate(x11.display, window, 3 /* XDamageReportNonEmpty */);
            x11.flush(x11.display);
        }
        if (window && times.shown < 0 && x11.namedWindow(title, true))
            times.shown = clock.nsecsElapsed() / 1e6;
        if (window && x11.damaged()) {
            const double at = clock.nsecsElapsed() / 1e6;
            // Cleared before the picture is read, so a later change reports again.
            x11.damageSubtract(x11.display, damage, 0, 0);
            if (times.shown >= 0)
            {
                cpuAtFrames.push_back(cpuMs(process.processId()));
                frames.emplace_back(at, x11.contents(window));
            }
        }
        QThread::usleep(200);
    }
    const QByteArray settled = x11.contents(window);
    times.changed = frames.front().first;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (changedShare(frames[i].second, settled) <= kMostlySettled) {
            times.painted = frames[i].first;
            times.cpu = cpuAtFrames[i];
            break;
        }
    }
    x11.damageDestroy(x11.display, damage);
    x11.askToClose(window);
    if (!process.waitForFinished(10000)) {
        std::fprintf(stderr, "%s did not close; killed\n", qPrintable(program));
        process.kill();
        process.waitForFinished();
    }
    x11.damaged();
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int runBaseline(int argc, char **argv, bool raster, bool readerSized)
{
    if (raster)
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    QWebView view;
    view.setWindowTitle(QLatin1String(baselineTitle));
    if (readerSized)
        view.resize(readerSize);
    view.showMaximized();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--baseline") == 0)
        return runBaseline(argc, argv, false, true);
    if (argc > 1 && qstrcmp(argv[1], "--baseline-raster") == 0)
        return runBaseline(argc, argv, true, true);
    if (argc > 1 && qstrcmp(argv[1], "--baseline-raster-default-size") == 0)
        return runBaseline(argc, argv, true, false);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s READER [RUNS] | --baseline | --baseline-raster"
                             " | --baseline-raster-default-size\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    TestEnvironment::prepare();
    TestEnvironment::useSilentHosts();
    // The settings store writes its file from the event loop.
    QCoreApplication::processEvents();
    X11 x11;
    if (!x11.load()) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 2;
    }
    const QString reader = QString::fromLocal8Bit(argv[1]);
    const QString self = QCoreApplication::applicationFilePath();
    const int runs = argc > 2 ? atoi(argv[2]) : 10;

    // One unmeasured start of each warms the file cache.
    timeToShown(x11, self, {"--baseline"}, baselineTitle);
    timeToShown(x11, self, {"--baseline-raster"}, baselineTitle);
    timeToShown(x11, self, {"--baseline-raster-default-size"}, baselineTitle);
    timeToShown(x11, reader, {}, readerTitle);

    std::vector<StartTimes> baseline, raster, defaultSized, tarvello;
    for (int i = 0; i < runs; ++i) {
        baseline.push_back(timeToShown(x11, self, {"--baseline"}, baselineTitle));
        tarvello.push_back(timeToShown(x11, reader, {}, readerTitle));
        raster.push_back(timeToShown(x11, self, {"--baseline-raster"}, baselineTitle));
        defaultSized.push_back(timeToShown(x11, self, {"--baseline-raster-default-size"}, baselineTitle));
        for (const std::vector<StartTimes> *started : {&baseline, &tarvello, &raster, &defaultSized}) {
            if (started->back().painted < 0) {
                std::fprintf(stderr, "a program did not show and paint its window\n");
                return 1;
            }
        }
    }
    auto medianOf = [](const std::vector<StartTimes> &runs, double StartTimes::*time) {
        std::vector<double> values;
        for (const StartTimes &run : runs)
            values.push_back(run.*time);
        return median(values);
    };
    std::printf("start to the first frame that shows the window as it stays (to its first change; to the window\n"
                "shown; processor time used by that frame), median of %d alternating runs:\n",
                runs);
    const auto printRow = [&medianOf](const char *label, const std::vector<StartTimes> &runs, const char *after) {
        std::printf("  %-30s%8.1f ms (%.1f ms; %.1f ms; %.1f ms)%s\n", label, medianOf(runs, &StartTimes::painted),
                    medianOf(runs, &StartTimes::changed), medianOf(runs, &StartTimes::shown),
                    medianOf(runs, &StartTimes::cpu), after);
    };
    printRow("minimal QWebView program", baseline, "");
    printRow("tarvello-reader", tarvello, "");
    printRow("minimal program, raster", raster, "");
    printRow("the same at Qt's default size", defaultSized, ", not judged");
    // The reader's windows are raster ones: that program is the fair floor.
    const double ratio = medianOf(tarvello, &StartTimes::painted) / medianOf(raster, &StartTimes::painted);
    std::printf("  for reference, the minimal program as it starts by default (OpenGL): %.1f ms; "
                "the reader takes %.2f times that\n",
                medianOf(baseline, &StartTimes::painted),
                medianOf(tarvello, &StartTimes::painted) / medianOf(baseline, &StartTimes::painted));
    std::printf("  reader / minimal raster program: ratio %.2f (goal <= 1.50): %s\n", ratio,
                ratio <= 1.5 ? "met" : "NOT met");
    x11.closeDisplay(x11.display);
    return ratio <= 1.5 ? 0 : 1;
}
