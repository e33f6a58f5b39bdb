// Time from process start to the main window's first painted frame on the X
// display (and, beside it, to the window shown), for the reader and, in the
// same run, for a minimal Qt program that shows one maximized QWebView.
//
//   bench_startup --baseline             the minimal program itself
//   bench_startup READER [RUNS]          measures both, alternating
//
// A window counts as shown once the X server reports it viewable, and as
// painted at the first change of its contents that the X server's DAMAGE
// extension reports after that; each program
// is then closed the way a user closes it (WM_DELETE_WINDOW), so every start
// is a normal one, not the take-over of a killed instance's guard. Runs under Xvfb (see run.sh).

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWebView>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <vector>

namespace {

const char *const baselineTitle = "startup baseline";
const char *const readerTitle = "Tarvello Reader 2.2.1";

// libX11 is loaded at run time, so the benchmark needs nothing beyond what the
// reader links.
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
    // libXdamage, declared here: its development header is not needed.
    using Damage = XID;
    Bool (*damageQueryExtension)(Display *, int *, int *) = nullptr;
    Damage (*damageCreate)(Display *, Drawable, int) = nullptr;
    void (*damageDestroy)(Display *, Damage) = nullptr;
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
        void *damage = dlopen("libXdamage.so.1", RTLD_NOW);
        if (!openDisplay || !queryTree || !fetchName || !windowAttributes || !sendEvent || !pending || !nextEvent
            || !damage)
            return false;
        damageQueryExtension = reinterpret_cast<decltype(damageQueryExtension)>(dlsym(damage, "XDamageQueryExtension"));
        damageCreate = reinterpret_cast<decltype(damageCreate)>(dlsym(damage, "XDamageCreate"));
        damageDestroy = reinterpret_cast<decltype(damageDestroy)>(dlsym(damage, "XDamageDestroy"));
        display = openDisplay(nullptr);
        int errorBase = 0;
        return display && damageQueryExtension && damageCreate && damageDestroy
                && damageQueryExtension(display, &damageEventBase, &errorBase);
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
    double painted = -1; // and to its first painted frame
};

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
    // Watched from the moment the window exists, so no paint goes unseen.
    while (times.painted < 0) {
        if (clock.elapsed() > 60000 || process.state() == QProcess::NotRunning)
            return StartTimes();
        if (!window && (window = x11.namedWindow(title, false))) {
            damage = x11.damageCreate(x11.display, window, 3 /* XDamageReportNonEmpty */);
            x11.flush(x11.display);
        }
        if (window && times.shown < 0 && x11.namedWindow(title, true))
            times.shown = clock.nsecsElapsed() / 1e6;
        if (window && x11.damaged() && times.shown >= 0)
            times.painted = clock.nsecsElapsed() / 1e6;
        if (times.painted < 0)
            QThread::usleep(200);
    }
    x11.damageDestroy(x11.display, damage);
    // A close that arrives before the program's event loop runs would be lost.
    QThread::msleep(500);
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

int runBaseline(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWebView view;
    view.setWindowTitle(QLatin1String(baselineTitle));
    view.showMaximized();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--baseline") == 0)
        return runBaseline(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s READER [RUNS] | --baseline\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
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
    timeToShown(x11, reader, {}, readerTitle);

    std::vector<double> baseline, tarvello, baselineShown, tarvelloShown;
    for (int i = 0; i < runs; ++i) {
        const StartTimes b = timeToShown(x11, self, {"--baseline"}, baselineTitle);
        const StartTimes t = timeToShown(x11, reader, {}, readerTitle);
        if (b.painted < 0 || t.painted < 0) {
            std::fprintf(stderr, "a program did not show and paint its window\n");
            return 1;
        }
        baseline.push_back(b.painted);
        tarvello.push_back(t.painted);
        baselineShown.push_back(b.shown);
        tarvelloShown.push_back(t.shown);
    }
    const double b = median(baseline), t = median(tarvello);
    std::printf("start to first painted frame (to window shown), median of %d alternating runs:\n", runs);
    std::printf("  minimal QWebView program  %8.1f ms (%.1f ms)\n", b, median(baselineShown));
    std::printf("  tarvello-reader           %8.1f ms (%.1f ms)\n", t, median(tarvelloShown));
    std::printf("  ratio %.2f (goal <= 1.50): %s\n", t / b, t / b <= 1.5 ? "met" : "NOT met");
    x11.closeDisplay(x11.display);
    return t / b <= 1.5 ? 0 : 1;
}
