// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/atomicfile.h"

#include "core/errors.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt90 {

namespace {

[[noreturn]] void fail(int err) { throw Error(std::strerror(err)); }

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A target that is a symbolic link is written where the link points, but
// only when the link and the file it names belong to whoever runs this: a
// link another user planted (in /tmp, in a shared or portable folder) would
// otherwise have us replace a file of that user's choosing, as root too.
std::string resolved(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    if (st.st_uid != geteuid())
        throw Error("Not following a symbolic link that belongs to another user");
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return path; // it names nothing: the link itself is replaced
    struct stat target;
    if (stat(real, &target) == 0 && target.st_uid != geteuid())
        throw Error("Not following a symbolic link to a file of another user");
    return real;
}

// "<name>.tmp-<pid>-<n>" files of the target whose writer no longer runs.
void removeLeftovers(const std::string& path)
{
    const std::string prefix = fileNameOf(path) + ".tmp-";
    DIR* dir = opendir(directoryOf(path).c_str());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '-' || pid == getpid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

void WriteFileAtomically(const std::string& wanted, const void* data, std::size_t size)
{
    const std::string path = resolved(wanted);
    // Renamed over a FIFO or a device node, the file would take its place
    // and whatever reads it would never know.
    struct stat target;
    if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        throw Error(S_ISDIR(target.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    static std::atomic<unsigned> counter{0};
    std::string temp;
    Fd out;
    for (int attempt = 0; out.fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        // 0666 before the umask, as for any new file; an existing target's
        // permissions are kept below.
        out.fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd < 0 && (errno != EEXIST || attempt > 100))
            fail(errno);
    }
    auto abandon = [&](int err) {
        unlink(temp.c_str());
        fail(err);
    };
    // The file keeps its owner and mode; a file that would change hands
    // (root saving another user's file it cannot give back) is not written.
    struct stat old;
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        struct stat now;
        if (fstat(out.fd, &now) != 0)
            abandon(errno);
        if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
            fchown(out.fd, old.st_uid, old.st_gid) != 0) {
            unlink(temp.c_str());
            throw Error(std::string("Cannot keep the file's owner: ") + std::strerror(errno));
        }
        if (fchmod(out.fd, old.st_mode & 07777) != 0)
            abandon(errno);
    }

    const char* p = static_cast<const char*>(data);
    for (std::size_t left = size; left > 0;) {
        const ssize_t n = write(out.fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon(n < 0 ? errno : EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fsync(out.fd) != 0)
        abandon(errno);
    const int fd = out.fd;
    out.fd = -1;
    if (close(fd) != 0)
        abandon(errno);
    if (rename(temp.c_str(), path.c_str()) != 0)
        abandon(errno);
    // The rename itself reaches the disk with the directory.
    Fd dir;
    dir.fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0)
        fsync(dir.fd);
    removeLeftovers(path);
}

} // namespace kt90
