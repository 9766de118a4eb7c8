// Put in front of the program with LD_PRELOAD: once the process has put a
// file in the place of Tovrane.txt, every sync of a folder fails with an I/O
// error, as a disk that fails under a save's last step does; with
// TOVRANE_FOLDER_SYNC_FAILS set, every sync of a folder does.

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool renamed = false;

void note(const char *to)
{
    const char *slash = std::strrchr(to, '/');
    if (std::strcmp(slash ? slash + 1 : to, "Tovrane.txt") == 0)
        renamed = true;
}

template <typename Function> Function original(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool isFolder(int descriptor)
{
    struct stat status;
    return ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

extern "C" int rename(const char *from, const char *to)
{
    note(to);
    return original<int (*)(const char *, const char *)>("rename")(from, to);
}

extern "C" int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    note(to);
    return original<int (*)(int, const char *, int, const char *)>("renameat")(
        fromFolder, from, toFolder, to);
}

extern "C" int renameat2(
    int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    note(to);
    return original<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2")(
        fromFolder, from, toFolder, to, flags);
}

extern "C" int fsync(int descriptor)
{
    if ((renamed || std::getenv("TOVRANE_FOLDER_SYNC_FAILS")) && isFolder(descriptor)) {
        errno = EIO;
        return -1;
    }
    return original<int (*)(int)>("fsync")(descriptor);
}
