// Put in front of a process with LD_PRELOAD: before every call that gives
// a file the link file's name, appends to the file named by
// TOVRANE_NAME_WATCH the call and whether that name was taken already.

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs before the real call, since afterwards a successful one would leave the name taken in any
// case. It logs attempts, so a call that then fails has its line too.
void record(const char *call, const char *path)
{
    const char *log = std::getenv("TOVRANE_NAME_WATCH");
    const char *slash = std::strrchr(path, '/');
    // Compares just the last path component: "/tmp/a/Tovrane.txt" and "Tovrane.txt" match,
    // "Tovrane.txt.bak" does not.
    if (!log || std::strcmp(slash ? slash + 1 : path, "Tovrane.txt") != 0)
        return;
    struct stat status;
    const bool taken = ::stat(path, &status) == 0;
    // Opened and closed for each line, so that what is written outlasts a process killed soon
    // after.
    if (FILE *file = std::fopen(log, "a")) {
        std::fprintf(file, "%s %s\n", call, taken ? "taken" : "free");
        std::fclose(file);
    }
}

template <typename Function>
Function original(const char *name)
{
    // RTLD_NEXT looks past this library; a plain lookup could find the wrapper itself and recurse
    // without end. The cast is unchecked, so Function must match the real signature.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// C linkage keeps the name unmangled, which lets the dynamic linker bind callers here.
extern "C" int rename(const char *from, const char *to)
{
    record("rename", to);
    return original<int (*)(const char *, const char *)>("rename")(from, to);
}

extern "C" int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    record("renameat", to);
    return original<int (*)(int, const char *, int, const char *)>("renameat")(fromFolder, from,
                                                                              toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned int flags)
{
    record("renameat2", to);
    return original<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2")(
        fromFolder, from, toFolder, to, flags);
}

extern "C" int link(const char *from, const char *to)
{
    // Unlike rename, link never replaces: "link taken" precedes a call due to fail with EEXIST.
    record("link", to);
    return original<int (*)(const char *, const char *)>("link")(from, to);
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    record("linkat", to);
    return original<int (*)(int, const char *, int, const char *, int)>("linkat")(
        fromFolder, from, toFolder, to, flags);
}
