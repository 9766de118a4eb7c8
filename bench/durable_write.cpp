// The disk's own time for a save: writes the bytes of a file to a new file
// beside it, syncs them, renames it over the old one and syncs the folder,
// as a save that survives a power cut must. Prints one line:
//   durable_write_ms=...
// The bytes are read before the clock starts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const std::string &what)
{
    std::fprintf(stderr, "durable_write: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

bool writeAll(int descriptor, const std::vector<char> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string folder = path.find('/') == std::string::npos
        ? std::string(".")
        : path.substr(0, path.rfind('/') + 1);
    const std::string fresh = path + ".new";

    std::vector<char> bytes;
    {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
            return fail("cannot read " + path);
        bytes.resize(static_cast<size_t>(status.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                return fail("cannot read " + path);
            done += static_cast<size_t>(got);
        }
        ::close(descriptor);
    }

    const auto started = std::chrono::steady_clock::now();
    const int descriptor = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return fail("cannot create " + fresh);
    if (!writeAll(descriptor, bytes) || ::fsync(descriptor) != 0)
        return fail("cannot write " + fresh);
    ::close(descriptor);
    if (::rename(fresh.c_str(), path.c_str()) != 0)
        return fail("cannot rename " + fresh);
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || (::fsync(directory) != 0 && errno != EINVAL))
        return fail("cannot sync " + folder);
    ::close(directory);
    const auto ended = std::chrono::steady_clock::now();

    std::printf("durable_write_ms=%.3f\n",
                std::chrono::duration<double, std::milli>(ended - started).count());
    return 0;
}
