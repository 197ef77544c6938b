// HTTP download through libcurl on a worker thread.
#include "tools/http_download.h"

#include "core/number_text.h"
#include "core/digest.h"
#include "core/encodings.h"
#include "core/file_type_rules.h"
#include "core/files.h"
#include "dcc/download_folders.h"

#include "platform/dynlib.h"

// Types and constants only: the library itself is loaded on the first
// download, so a session without one never maps it (nor the TLS libraries
// it pulls in).
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <unistd.h>

const char* curl_library_name = "libcurl.so.4";

namespace {

// The entry points used here, resolved by name when the library loads.
struct CurlApi {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* curl);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

CurlApi g_curl{};
std::mutex g_curl_lock;
bool g_curl_tried = false;
bool g_curl_ready = false;

template <class F>
bool resolve(void* lib, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(dynlib_symbol(lib, name));
    return slot != nullptr;
}

// Loads the library once (a failed load is not tried again); true when every
// entry point is there and the library is initialised.
bool curl_ready()
{
    std::lock_guard<std::mutex> hold(g_curl_lock);
    if (g_curl_tried)
        return g_curl_ready;
    g_curl_tried = true;
    void* lib = dynlib_open(curl_library_name);
    if (!lib)
        return false;
    CurlApi api{};
    const bool all = resolve(lib, api.global_init, "curl_global_init") &&
                     resolve(lib, api.easy_init, "curl_easy_init") &&
                     resolve(lib, api.easy_setopt, "curl_easy_setopt") &&
                     resolve(lib, api.easy_perform, "curl_easy_perform") &&
                     resolve(lib, api.easy_getinfo, "curl_easy_getinfo") &&
                     resolve(lib, api.easy_cleanup, "curl_easy_cleanup") &&
                     resolve(lib, api.slist_append, "curl_slist_append") &&
                     resolve(lib, api.slist_free_all, "curl_slist_free_all");
    if (!all || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dynlib_close(lib);
        return false;
    }
    g_curl = api;  // the library stays loaded to the end
    g_curl_ready = true;
    return true;
}

struct Transfer {
    DownloadJob* job;
    CURL* curl;
    std::FILE* file = nullptr;
    bool failed = false;  // a write failed or the memory limit was passed
};

bool still_running(const DownloadJob& job)
{
    return job.status.load() == kDownloadRunning;
}

bool starts_nocase(const char* s, std::size_t n, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= n)
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Each header line: a status line starts a new reply (a redirect's or the
// final one), so the length and the body start over.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    if (!still_running(*t->job))
        return 0;
    if (starts_nocase(data, len, "http/")) {
        t->job->content_length = 0;
        t->job->count = 0;
        t->job->data.clear();
        if (t->file) {
            std::fflush(t->file);
            if (::ftruncate(::fileno(t->file), 0) != 0) {
                t->failed = true;
                return 0;
            }
            std::rewind(t->file);
        }
    } else if (starts_nocase(data, len, "content-length:")) {
        std::string value(data + 15, len - 15);
        const long long v = std::strtoll(value.c_str(), nullptr, 10);
        t->job->content_length = v < 0 || v > 0x7fffffff ? 0 : static_cast<int>(v);
    }
    return len;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    DownloadJob& job = *t->job;
    if (!still_running(job))
        return 0;
    long code = 0;
    g_curl.easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    if (code != 200)
        return len;  // a redirect's own body: not the file
    if (static_cast<long long>(job.count.load()) + static_cast<long long>(len) > 0x7fffffffLL) {
        t->failed = true;
        return 0;
    }
    if (t->file) {
        if (std::fwrite(data, 1, len, t->file) != len) {
            t->failed = true;
            return 0;
        }
    } else {
        if (job.data.size() + len > static_cast<std::size_t>(kDownloadMemoryMax)) {
            t->failed = true;
            return 0;
        }
        job.data.append(data, len);
    }
    job.count += static_cast<int>(len);
    return len;
}

// Called while the transfer waits too: a cancel ends it at once.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return still_running(*static_cast<Transfer*>(user)->job) ? 0 : 1;
}

// The URL must name a host and a path after "://".
bool url_has_host_and_path(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    const std::size_t slash = url.find('/', scheme + 3);
    return slash != std::string::npos && slash > scheme + 3;
}

bool fetch(DownloadJob& job, std::FILE* file)
{
    CURL* curl = g_curl.easy_init();
    if (!curl)
        return false;
    Transfer t{&job, curl, file};
    curl_slist* headers = g_curl.slist_append(nullptr, "Cache-Control: no-cache");
    g_curl.easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    g_curl.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(curl, CURLOPT_USERAGENT, "Kest");
    g_curl.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    g_curl.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    g_curl.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    g_curl.easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    g_curl.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A length beyond what the job can hold fails at once; without this a
    // length too large for any number would be ignored and a body cut
    // short by the server's close taken as whole.
    const curl_off_t most = job.to_file ? 0x7fffffff : kDownloadMemoryMax;
    g_curl.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, most);
    g_curl.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kDownloadStallSeconds));
    g_curl.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    g_curl.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kDownloadStallSeconds));
    g_curl.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    g_curl.easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    g_curl.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    g_curl.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    g_curl.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    g_curl.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    g_curl.easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = g_curl.easy_perform(curl);
    long code = 0;
    g_curl.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    job.http_code = static_cast<int>(code);
    g_curl.slist_free_all(headers);
    g_curl.easy_cleanup(curl);
    if (t.file && std::fflush(t.file) != 0)
        t.failed = true;
    return rc == CURLE_OK && code == 200 && !t.failed && still_running(job);
}

// The body goes to a temporary file beside the local path, which takes the
// local name only once the whole body is there: a download that fails or is
// cancelled leaves a file already at that name as it was, and nobody finds a
// half package under the final name while it runs.
bool fetch_to_file(DownloadJob& job, const std::string& path)
{
    return file_safe_save_with(path,
                               [&job](int fd) {
                                   const int own = ::dup(fd);
                                   if (own < 0)
                                       return false;
                                   std::FILE* file = ::fdopen(own, "wb");
                                   if (!file) {
                                       ::close(own);
                                       return false;
                                   }
                                   const bool ok = fetch(job, file);
                                   return std::fclose(file) == 0 && ok;
                               },
                               0) == 1;
}

void worker(DownloadJob* job)
{
    bool ok = false;
    if (!url_has_host_and_path(job->url)) {
        job->status = kDownloadFailed;
        return;
    }
    if (job->to_file) {
        std::string path;
        int present = 0;
        if (!http_download_local_path(*job, path, &present)) {
            job->status = kDownloadFailed;
            return;
        }
        job->local_path = path;
        if (present) {
            job->status = kDownloadDone;
            return;
        }
        ok = fetch_to_file(*job, path);
    } else {
        ok = fetch(*job, nullptr);
    }
    if (ok) {
        job->status = kDownloadDone;
        return;
    }
    job->data.clear();
    job->count = 0;
    job->status = kDownloadFailed;
}

}  // namespace

DownloadJob::~DownloadJob()
{
    http_download_cancel(*this);
}

int http_download_start(DownloadJob& job)
{
    if (job.worker.joinable()) {
        if (job.status.load() == kDownloadRunning)
            return 0;
        job.worker.join();
    }
    if (!curl_ready()) {
        job.status = kDownloadFailed;
        return 0;
    }
    job.data.clear();
    job.count = 0;
    job.content_length = 0;
    job.local_path.clear();
    job.http_code = 0;
    job.status = kDownloadRunning;
    try {
        job.worker = std::thread(worker, &job);
    } catch (...) {
        job.status = kDownloadFailed;
        return 0;
    }
    return 1;
}

void http_download_stop(DownloadJob& job)
{
    int running = kDownloadRunning;
    job.status.compare_exchange_strong(running, kDownloadCancel);
}

void http_download_cancel(DownloadJob& job)
{
    http_download_stop(job);
    http_download_join(job);
}

void http_download_join(DownloadJob& job)
{
    if (job.worker.joinable() && job.worker.get_id() != std::this_thread::get_id())
        job.worker.join();
}

void http_download_clear(DownloadJob& job)
{
    http_download_cancel(job);
    job.data.clear();
    job.data.shrink_to_fit();
    job.count = 0;
    job.status = 0;
    job.content_length = 0;
    job.local_path.clear();
    job.http_code = 0;
}

namespace {

// The escapes of 8-bit bytes turned into those bytes when together they
// make whole characters (a Turkish letter written "%C3%BC"); otherwise the
// name as written. Escapes of 7-bit characters stay: they could make a
// separator of a name.
std::string letters_unescaped(const std::string& name)
{
    std::string out;
    bool any = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size()) {
            const int hi = number_hex_digit(name[i + 1]), lo = number_hex_digit(name[i + 2]);
            if (hi >= 8 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                any = true;
                continue;
            }
        }
        out += name[i];
    }
    if (!any)
        return name;
    for (std::size_t i = 0; i < out.size();) {
        if (static_cast<unsigned char>(out[i]) < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8_legal_length_at(out, i);
        if (n == 0)
            return name;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace

std::string http_download_file_name(const std::string& url, bool update)
{
    std::string last = url;
    if (const std::size_t scheme = last.find("://"); scheme != std::string::npos)
        last.erase(0, scheme + 3);
    // Only what follows the host counts; a bare host gives no name.
    const std::size_t first_slash = last.find('/');
    last = first_slash == std::string::npos ? std::string() : last.substr(first_slash);
    const std::string raw = last;
    if (const std::size_t q = last.find_first_of("?#"); q != std::string::npos)
        last.erase(q);
    if (const std::size_t slash = last.find_last_of('/'); slash != std::string::npos)
        last.erase(0, slash + 1);
    last = letters_unescaped(last);
    std::string name, ext;
    const std::size_t dot = last.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name = last.substr(0, dot);
        ext = last.substr(dot);
    } else {
        name = last;
    }
    if (update) {
        std::string lower = ext;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (lower != ".exe") {
            name = "update";
            ext = ".exe";
        }
    }
    std::string clean;
    if (!dcc_clean_file_name(name + ext, clean) || clean.empty())
        return "download";
    return clean;
}

int http_download_local_path(const DownloadJob& job, std::string& out, int* present)
{
    if (present)
        *present = 0;
    // A file already there with the wanted checksum is the download itself.
    auto already_there = [&](const std::string& path) {
        if (job.expected_crc && file_exists(path, 1) && crc32_file(path) == job.expected_crc) {
            out = path;
            if (present)
                *present = 1;
            return true;
        }
        return false;
    };
    const std::string file = http_download_file_name(job.url, job.update);
    std::string folder;
    if (!job.target_folder.empty()) {
        folder = job.target_folder;
        file_add_trailing_slash(folder);
        if (!file_make_dir(folder))
            return 0;
        std::string path;
        if (!dcc_receive_path(folder, file, path))
            return 0;
        if (!already_there(path))
            out = path;
        return 1;
    }
    if (!dcc_folder_for_file(file, folder, 2, nullptr) || folder.empty())
        return 0;
    file_add_trailing_slash(folder);
    file_make_dir(folder);
    std::string path;
    if (!dcc_receive_path(folder, file, path))
        return 0;
    if (already_there(path))
        return 1;
    if (file_exists(path, 1)) {
        const std::size_t dot = file.find_last_of('.');
        const std::string name = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
        const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot);
        for (int i = 2; i <= 99; ++i) {
            std::string numbered;
            if (!dcc_receive_path(folder, name + std::to_string(i) + ext, numbered))
                return 0;
            if (!file_exists(numbered, 1)) {
                path = numbered;
                break;
            }
        }
    }
    out = path;
    return 1;
}
