#include "startup/fontconfigwarmup.h"

#include <dlfcn.h>

namespace {

// Looked up rather than linked: the font library comes with the platform
// plug-in, and a platform without it simply has nothing to warm.
void initialise()
{
    void *library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(library, "FcInit")))
        init();
    // Left loaded: the platform plug-in uses the same library.
}

} // namespace

FontConfigWarmUp::FontConfigWarmUp()
    : m_thread(initialise)
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
