// Time from process start to the main window shown on the X display, for the
// reader and, in the same run, for a minimal Qt program that shows one
// maximized QWebView.
//
//   bench_startup --baseline             the minimal program itself
//   bench_startup READER [RUNS]          measures both, alternating
//
// A window counts as shown once the X server reports it viewable; each program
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
        if (!openDisplay || !queryTree || !fetchName || !windowAttributes || !sendEvent)
            return false;
        display = openDisplay(nullptr);
        return display != nullptr;
    }

    // The viewable top-level window with this title, or 0.
    Window shownWindow(const char *title)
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
                    && attributes.map_state == IsViewable)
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

// Milliseconds from the start of the process to its window shown; -1 on failure.
double timeToShown(X11 &x11, const QString &program, const QStringList &arguments, const char *title)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Window window = 0;
    while (!(window = x11.shownWindow(title))) {
        if (clock.elapsed() > 60000 || process.state() == QProcess::NotRunning)
            return -1;
        QThread::usleep(500);
    }
    const double elapsed = clock.nsecsElapsed() / 1e6;
    // A close that arrives before the program's event loop runs would be lost.
    QThread::msleep(500);
    x11.askToClose(window);
    if (!process.waitForFinished(10000)) {
        std::fprintf(stderr, "%s did not close; killed\n", qPrintable(program));
        process.kill();
        process.waitForFinished();
    }
    return elapsed;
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

    std::vector<double> baseline, tarvello;
    for (int i = 0; i < runs; ++i) {
        const double b = timeToShown(x11, self, {"--baseline"}, baselineTitle);
        const double t = timeToShown(x11, reader, {}, readerTitle);
        if (b < 0 || t < 0) {
            std::fprintf(stderr, "a program did not show its window\n");
            return 1;
        }
        baseline.push_back(b);
        tarvello.push_back(t);
    }
    const double b = median(baseline), t = median(tarvello);
    std::printf("start to window shown, median of %d runs:\n", runs);
    std::printf("  minimal QWebView program  %8.1f ms\n", b);
    std::printf("  tarvello-reader           %8.1f ms\n", t);
    std::printf("  ratio %.2f (goal <= 1.50): %s\n", t / b, t / b <= 1.5 ? "met" : "NOT met");
    x11.closeDisplay(x11.display);
    return 0;
}
