#include "core/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool file_append_whole(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Every byte of ours went to the end of the file: take them off.
            struct stat st;
            if (done > 0 && ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= done &&
                ::ftruncate(fd, st.st_size - static_cast<off_t>(done)) != 0) {
                // nothing more can be done; the caller reports the failure
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool file_append_whole(const std::string& path, const std::string& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && file_append_whole(fd, data.data(), data.size());
    ok = ::close(fd) == 0 && ok;
    return ok;
}
