// A disk that runs full, for one test: while a FileSizeLimit lives, no file
// of this process can grow past the given size. A write that crosses it
// stops there (as on a full disk) and the next one fails with EFBIG; the
// signal the system sends for it is ignored meanwhile. Both are restored
// when the limit goes.
#ifndef KEST_TESTS_SUPPORT_FILE_SIZE_LIMIT_H
#define KEST_TESTS_SUPPORT_FILE_SIZE_LIMIT_H

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
    bool ok_ = false;
};

#endif
