#include "process/restartinplace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

std::vector<std::string> &keptArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

// Nothing the old program opened reaches the new one: each descriptor but
// the standard three closes with the exec.
void closeOnExec()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return;
    const int own = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO || fd == own)
            continue;
        const int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0)
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(folder);
}

} // namespace

namespace RestartInPlace {

void keepArguments(int argc, char **argv)
{
    keptArguments().assign(argv, argv + argc);
}

bool restart(QString *error)
{
    std::vector<char *> argv;
    for (std::string &argument : keptArguments())
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    if (argv.size() == 1) {
        if (error)
            *error = QStringLiteral("the program's arguments were not kept");
        return false;
    }
    closeOnExec();
    // The new program starts with no signal blocked, whatever this thread blocked.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    std::fflush(nullptr);
    ::execv("/proc/self/exe", argv.data());
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace RestartInPlace
