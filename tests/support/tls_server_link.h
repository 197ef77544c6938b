// The server's side of an SSL link for tests: the system's libssl, loaded
// by name as the program loads it, on a socket the test accepted.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>

// One link, played by hand on a blocking socket.
class TlsServerLink {
public:
    TlsServerLink()
    {
        lib_ = ::dlopen("libssl.so.3", RTLD_NOW);
        if (!lib_)
            return;
        auto get = [this](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib_, name));
            return fn != nullptr;
        };
        ok_ = get(server_method_, "TLS_server_method") && get(ctx_new_, "SSL_CTX_new") &&
              get(ctx_free_, "SSL_CTX_free") && get(use_chain_, "SSL_CTX_use_certificate_chain_file") &&
              get(use_key_, "SSL_CTX_use_PrivateKey_file") && get(new_, "SSL_new") && get(free_, "SSL_free") &&
              get(set_fd_, "SSL_set_fd") && get(accept_, "SSL_accept") && get(read_, "SSL_read") &&
              get(write_, "SSL_write") && get(shutdown_, "SSL_shutdown");
    }
    ~TlsServerLink()
    {
        if (ssl_)
            free_(ssl_);
        if (ctx_)
            ctx_free_(ctx_);
        if (lib_)
            ::dlclose(lib_);
    }
    bool ok() const { return ok_; }
    // The handshake on an accepted socket, which becomes blocking with a
    // bound on every read and write.
    bool accept(int fd, const std::string& cert, const std::string& key, int bound_ms)
    {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return false;
        timeval bound{bound_ms / 1000, (bound_ms % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        ctx_ = ctx_new_(server_method_());
        if (!ctx_ || use_chain_(ctx_, cert.c_str()) != 1 || use_key_(ctx_, key.c_str(), 1) != 1)
            return false;
        ssl_ = new_(ctx_);
        return ssl_ && set_fd_(ssl_, fd) == 1 && accept_(ssl_) == 1;
    }
    // The next line without its CR LF; false when the link ends first.
    bool read_line(std::string& line)
    {
        for (;;) {
            const std::size_t lf = in_.find('\n');
            if (lf != std::string::npos) {
                line = in_.substr(0, lf);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                in_.erase(0, lf + 1);
                return true;
            }
            char buf[4096];
            const int n = read_(ssl_, buf, sizeof buf);
            if (n <= 0)
                return false;
            in_.append(buf, static_cast<std::size_t>(n));
        }
    }
    bool write_all(const std::string& data)
    {
        for (std::size_t done = 0; done < data.size();) {
            const int n = write_(ssl_, data.data() + done, static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 16)));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Ends the link cleanly: the close notice and the end of the stream go
    // after everything written, then what the client still sends is read
    // until it closes. Closing with the client's bytes unread would reset
    // the link, and a reset drops what the client has not read yet.
    void shut_down(int fd)
    {
        shutdown_(ssl_);
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }

private:
    void* lib_ = nullptr;
    bool ok_ = false;
    void* ctx_ = nullptr;
    void* ssl_ = nullptr;
    std::string in_;
    const void* (*server_method_)() = nullptr;
    void* (*ctx_new_)(const void*) = nullptr;
    void (*ctx_free_)(void*) = nullptr;
    int (*use_chain_)(void*, const char*) = nullptr;
    int (*use_key_)(void*, const char*, int) = nullptr;
    void* (*new_)(void*) = nullptr;
    void (*free_)(void*) = nullptr;
    int (*set_fd_)(void*, int) = nullptr;
    int (*accept_)(void*) = nullptr;
    int (*read_)(void*, void*, int) = nullptr;
    int (*write_)(void*, const void*, int) = nullptr;
    int (*shutdown_)(void*) = nullptr;
};

