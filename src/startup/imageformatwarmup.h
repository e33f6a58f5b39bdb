#ifndef IMAGEFORMATWARMUP_H
#define IMAGEFORMATWARMUP_H

#include <thread>

// The first image read without a format named (an icon of a form, an image
// of the style sheet) makes the image reader load every image format plug-in
// to ask each whether it reads the image: 4-6 ms of the GUI thread while the
// main window is built. Loaded here on a thread of their own as the program
// starts, they are in place by then. The plug-in loader allows it: it is
// guarded by its own lock and hands the plug-ins to the main thread.
class ImageFormatWarmUp
{
public:
    // After the library paths are set: the plug-ins are looked for along them.
    ImageFormatWarmUp();
    ~ImageFormatWarmUp();
    ImageFormatWarmUp(const ImageFormatWarmUp &) = delete;
    ImageFormatWarmUp &operator=(const ImageFormatWarmUp &) = delete;

    // Waits until the plug-ins are loaded; at once when they are.
    void wait();

private:
    std::thread m_thread;
};

#endif // IMAGEFORMATWARMUP_H
