#ifndef FONTCONFIGWARMUP_H
#define FONTCONFIGWARMUP_H

#include <thread>

// The first widget that measures text makes the font library read its whole
// configuration (dozens of small files) and its caches: 15-20 ms of the GUI
// thread, before the main window can be built. Read on a thread of its own
// from the start of the program, alongside the application object's own
// start, that is done by the time the first text is laid out. The library
// allows it: its set-up is safe from any thread, and a second caller simply
// finds it made.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    // Waits until the set-up is done; at once when it already is.
    void wait();

private:
    std::thread m_thread;
};

#endif // FONTCONFIGWARMUP_H
