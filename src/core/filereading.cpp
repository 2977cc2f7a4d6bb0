// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/filereading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt90 {

FileRead ReadRegularFile(const std::string& path, std::size_t limit)
{
    FileRead r;
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        r.problem = std::strerror(errno);
        return r;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0)
        r.problem = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        r.problem = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        r.problem = "Not a regular file";
    char chunk[16384];
    while (r.problem.empty() && r.bytes.size() < limit) {
        const ssize_t n = read(fd, chunk, std::min(sizeof chunk, limit - r.bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            r.problem = std::strerror(errno);
        if (n <= 0)
            break;
        r.bytes.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return r;
}

} // namespace kt90
