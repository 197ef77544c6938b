// HTTP download against a local server: replies of every shape, cancels of
// a stalled transfer, the local file's name and place.
#include "tools/http_download.h"

#include "core/digest.h"
#include "core/file_type_rules.h"
#include "core/files.h"
#include "support/test_support.h"
#include "tools/local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Waits (bounded) until the worker has left status 1.
int wait_done(DownloadJob& job, int seconds = 20)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (job.status.load() == kDownloadRunning && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The join is called whether the status changed or the deadline passed, so the status read
    // after it is taken once the worker has been handed to http_download_join.
    http_download_join(job);
    return job.status.load();
}

// Builds a chunked 200 reply: each part becomes a lowercase hex size line, the part and CRLF, so
// "cdef" gives "4\r\ncdef\r\n" and 3000 bytes give "bb8\r\n...". With finished false the closing
// zero-size chunk is left out, so the body never properly ends.
std::string chunked(const std::vector<std::string>& parts, bool finished)
{
    std::string s = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (const std::string& p : parts) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", p.size());
        s += size + p + "\r\n";
    }
    if (finished)
        s += "0\r\n\r\n";
    return s;
}

// One reply to serve and its expected outcome. Every failing case expects an empty body, because
// the test also demands that count equals the body's size, so a failed job must hold no data and a
// count of 0.
struct ReplyCase {
    const char* name;
    std::string reply;
    int status;
    std::string body;  // expected data when done
};

// Each case's raw bytes are served on one path and fetched into memory. "redirect" must yield the
// target's body, not the "move" sent with the 302. "closed mid-body" and "chunks cut" deliver some
// bytes and must still end with no data. The twenty-nine length is above the largest 64-bit
// unsigned value, so it can't be parsed into a size.
TEST(HttpDownload, RepliesIntoMemory)
{
    LocalHttpServer server;
    ASSERT_GT(server.port(), 0);
    server.set_file("/target", "the redirected body");
    // An absolute URL of this same server, so the 302 case is followed to /target and its body is
    // the one expected.
    const std::string to_target = "Location: " + server.url("/target") + "\r\n";
    const std::vector<ReplyCase> cases = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", kDownloadDone, "hello"},
        {"chunked", chunked({"ab", "cdef", std::string(3000, 'x')}, true), kDownloadDone,
         "abcdef" + std::string(3000, 'x')},
        {"to close", "HTTP/1.0 200 OK\r\n\r\nuntil the end", kDownloadDone, "until the end"},
        {"one byte", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz", kDownloadDone, "z"},
        {"redirect", "HTTP/1.1 302 Found\r\n" + to_target + "Content-Length: 4\r\n\r\nmove", kDownloadDone,
         "the redirected body"},
        {"redirect to nothing", "HTTP/1.1 301 Moved\r\nLocation: /nowhere\r\nContent-Length: 0\r\n\r\n",
         kDownloadFailed, ""},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", kDownloadFailed, ""},
        {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nbad", kDownloadFailed,
         ""},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", kDownloadFailed, ""},
        {"partial", "HTTP/1.1 206 Partial Content\r\nContent-Length: 2\r\n\r\nab", kDownloadFailed, ""},
        {"closed mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..", kDownloadFailed, ""},
        {"chunks cut", chunked({"abc", "def"}, false), kDownloadFailed, ""},
        // A length no file can have, and a body that ends at once: cut short.
        {"length past every number",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\nConnection: close\r\n\r\nversion=9.9",
         kDownloadFailed, ""},
        {"not http", "SSH-2.0-something\r\n", kDownloadFailed, ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path gets the current case's reply each round, so one server serves every case
        // in turn.
        server.set("/case", {c.reply});
        DownloadJob job;
        job.url = server.url("/case");
        // A return of 1 means a worker was started, so wait_done has something to poll and join.
        ASSERT_EQ(http_download_start(job), 1);
        EXPECT_EQ(wait_done(job), c.status);
        EXPECT_EQ(job.data, c.body);
        // Count is an int while the body size is a size_t, hence the cast; a failed case must
        // leave the count at 0.
        EXPECT_EQ(job.count.load(), static_cast<int>(c.body.size()));
    }
}

// Exactly one request is expected, so the download itself may not retry. rfind with start position
// 0 is a starts-with test on the request line.
TEST(HttpDownload, RequestNamesTheAgentAndAsksNoCache)
{
    LocalHttpServer server;
    server.set_file("/a/b.txt", "x");
    DownloadJob job;
    job.url = server.url("/a/b.txt");
    ASSERT_EQ(http_download_start(job), 1);
    ASSERT_EQ(wait_done(job), kDownloadDone);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /a/b.txt HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("User-Agent: Kest\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("Cache-Control: no-cache\r\n"), std::string::npos);
    // content_length reports the 1 byte the server's file holds, taken from the reply's header.
    EXPECT_EQ(job.content_length.load(), 1);
}

// Addresses with no host, no path or a scheme other than http must fail. The start's return value
// is not checked because a bad address may fail either before or after a worker exists; wait_done
// copes with both.
TEST(HttpDownload, UnusableAddressesFailWithoutARequest)
{
    LocalHttpServer server;
    const std::vector<std::string> urls = {
        "", "nonsense", "http://", "http:///path",
        "http://127.0.0.1:" + std::to_string(server.port()),  // no path
        "file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        DownloadJob job;
        job.url = url;
        http_download_start(job);
        EXPECT_EQ(wait_done(job), kDownloadFailed);
        EXPECT_TRUE(job.data.empty());
    }
    // No request reached the server, so none of these addresses caused a connection to it.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpDownload, RedirectToAnotherSchemeIsRefused)
{
    LocalHttpServer server;
    // A redirect pointing at a local file scheme: the download must not follow it into the
    // filesystem.
    server.set("/r", {"HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n"});
    DownloadJob job;
    job.url = server.url("/r");
    ASSERT_EQ(http_download_start(job), 1);
    EXPECT_EQ(wait_done(job), kDownloadFailed);
    EXPECT_TRUE(job.data.empty());
}

// Checks both sides of the memory cap: one byte over fails and keeps no data, exactly
// kDownloadMemoryMax bytes succeed, so the limit is inclusive.
TEST(HttpDownload, BodyPastTheMemoryLimitFails)
{
    LocalHttpServer server;
    server.set_file("/big", std::string(kDownloadMemoryMax + 1, 'b'));
    server.set_file("/fits", std::string(kDownloadMemoryMax, 'b'));
    DownloadJob big;
    big.url = server.url("/big");
    ASSERT_EQ(http_download_start(big), 1);
    EXPECT_EQ(wait_done(big), kDownloadFailed);
    EXPECT_TRUE(big.data.empty());
    DownloadJob fits;
    fits.url = server.url("/fits");
    ASSERT_EQ(http_download_start(fits), 1);
    EXPECT_EQ(wait_done(fits), kDownloadDone);
    EXPECT_EQ(fits.data.size(), static_cast<std::size_t>(kDownloadMemoryMax));
}

TEST(HttpDownload, CancelOfAStalledTransferEndsItAndRemovesTheFile)
{
    TempDir dir("kest_http_stall");
    ASSERT_TRUE(dir.made());
    LocalHttpServer server;
    // The reply promises 1000 bytes but carries only the 11 of "first bytes", so the transfer
    // stops and waits after them.
    server.set("/stall.bin", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst bytes", true});
    DownloadJob job;
    job.url = server.url("/stall.bin");
    job.to_file = true;
    job.target_folder = dir.path;
    ASSERT_EQ(http_download_start(job), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 5 ms for up to 20 seconds until all 11 bytes sent have been counted.
    while (job.count.load() < 11 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(job.count.load(), 11);
    // All bytes sent were received yet the job is still running: the worker is waiting for the
    // missing 989, not finished.
    EXPECT_EQ(job.status.load(), kDownloadRunning);
    EXPECT_EQ(job.content_length.load(), 1000);
    // The body so far is kept under a temporary name, not the final one.
    EXPECT_FALSE(file_exists(dir.path + "stall.bin", 1));
    std::vector<std::string> during;
    ASSERT_TRUE(file_list_dir(dir.path, during));
    // Exactly one entry in the folder while the body comes: the temporary file, under a name other
    // than stall.bin.
    EXPECT_EQ(during.size(), 1u);

    const auto before = std::chrono::steady_clock::now();
    http_download_cancel(job);
    // Cancel must return well inside half of kDownloadStallSeconds, so it has to interrupt the
    // stalled read rather than wait for the stall timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(kDownloadStallSeconds / 2));
    // After cancel the worker thread is no longer joinable, so the job can be reused or destroyed
    // without a join.
    EXPECT_FALSE(job.worker.joinable());
    EXPECT_EQ(job.status.load(), kDownloadFailed);
    EXPECT_FALSE(file_exists(dir.path + "stall.bin", 1));
    std::vector<std::string> after;
    ASSERT_TRUE(file_list_dir(dir.path, after));
    EXPECT_TRUE(after.empty()) << "the cancelled body's temporary file is removed";

    // Cancelled twice, and a job whose worker is gone: nothing changes.
    http_download_cancel(job);
    EXPECT_EQ(job.status.load(), kDownloadFailed);
}

// A second start on a running job is refused with 0. Clearing then stops the worker, resets status
// to 0 and empties the data, and the same job can be started again at once.
TEST(HttpDownload, ClearingARunningJobStopsItsWorkerFirst)
{
    LocalHttpServer server;
    server.set("/stall", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", true});
    auto job = std::make_unique<DownloadJob>();
    job->url = server.url("/stall");
    ASSERT_EQ(http_download_start(*job), 1);
    EXPECT_EQ(http_download_start(*job), 0) << "a running job is not started twice";
    http_download_clear(*job);
    EXPECT_FALSE(job->worker.joinable());
    EXPECT_EQ(job->status.load(), 0);
    EXPECT_TRUE(job->data.empty());
    // The job reused at once, then destroyed while running.
    server.set_file("/again", "again");
    job->url = server.url("/again");
    ASSERT_EQ(http_download_start(*job), 1);
    EXPECT_EQ(wait_done(*job), kDownloadDone);
    EXPECT_EQ(job->data, "again");
    // The job is started on the stalling path again so that it is still running when destroyed
    // below.
    job->url = server.url("/stall");
    ASSERT_EQ(http_download_start(*job), 1);
    job.reset();  // must cancel and join, not leave the worker on freed memory
}

// Three starts of the same job each end with "first" and a count of 5, so every start resets data
// and count rather than appending to the last round's.
TEST(HttpDownload, RepeatedStartsGiveFreshData)
{
    LocalHttpServer server;
    server.set_file("/one", "first");
    DownloadJob job;
    job.url = server.url("/one");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(http_download_start(job), 1);
        ASSERT_EQ(wait_done(job), kDownloadDone);
        EXPECT_EQ(job.data, "first");
        EXPECT_EQ(job.count.load(), 5);
    }
}

// A URL, whether the file is an update, and the local file name expected.
struct NameCase {
    const char* url;
    bool update;
    const char* name;
};

TEST(HttpDownload, LocalFileNames)
{
    // The name comes from the last path segment, with query and fragment dropped and backslashes
    // counted as separators. An empty or ".." segment gives "download"; a leading dot and a tab
    // become "_". An update with no usable extension is named "update.exe". Escapes are decoded
    // only when they form whole non-ASCII UTF-8 letters; "%2f", "%20", lone, overlong, surrogate
    // or cut sequences stay as written, and a bad escape such as "%G1" does not stop a later valid
    // one from being decoded.
    const NameCase cases[] = {
        {"http://h/dir/setup.exe", false, "setup.exe"},
        {"http://h/dir/setup.exe", true, "setup.exe"},
        {"http://h/dir/Setup.EXE", true, "Setup.EXE"},
        {"http://h/get.php?x=1", true, "update.exe"},
        {"http://h/get.php?x=1/../../y", false, "get.php"},
        {"http://h/pkg.zip#part", false, "pkg.zip"},
        {"http://h/noext", false, "noext"},
        {"http://h/noext", true, "update.exe"},
        {"http://h/", false, "download"},
        {"http://h", false, "download"},
        {"http://h/a/..", false, "download"},
        {"http://h/../../etc/passwd", false, "passwd"},
        {"http://h/.profile", false, "_profile"},
        {"http://h/a%2f..%2fb.txt", false, "a%2f..%2fb.txt"},
        {"http://h/x/a\\..\\b.txt", false, "b.txt"},
        {"http://h/x/ta\tb.txt", false, "ta_b.txt"},
        {"http://h/x/a", false, "a"},
        // The extension after a one-character name counts; a leading dot is
        // no extension.
        {"http://h/x/a.exe", true, "a.exe"},
        {"http://h/x/ab.exe", true, "ab.exe"},
        {"http://h/x/.exe", true, "update.exe"},
        {"http://h/x/a.", true, "update.exe"},
        // Letters of other alphabets written as escapes (as servers and
        // browsers write them) name the file with the letters themselves;
        // an escape of a 7-bit character, or bytes that make no letter,
        // stay as written.
        {"http://h/x/g%C3%BCncelleme.exe", true, "güncelleme.exe"},
        {"http://h/x/%c4%b0zmir%C5%9F.zip", false, "İzmirş.zip"},
        {"http://h/x/%C3%87ay%20listesi.txt", false, "Çay%20listesi.txt"},
        {"http://h/x/a%C3%BC%2f..%2fb.txt", false, "aü%2f..%2fb.txt"},
        {"http://h/x/%C3.txt", false, "%C3.txt"},
        {"http://h/x/%C3%28.txt", false, "%C3%28.txt"},
        {"http://h/x/%C0%AF.txt", false, "%C0%AF.txt"},
        {"http://h/x/%ED%A0%80.txt", false, "%ED%A0%80.txt"},
        {"http://h/x/%C3%BC%C3", false, "%C3%BC%C3"},
        {"http://h/x/%C3%A7", true, "update.exe"},
        {"http://h/x/%", false, "%"},
        {"http://h/x/%C", false, "%C"},
        {"http://h/x/%G1%C3%BC", false, "%G1ü"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.url);
        // Only the name function is called here; no server or file is involved.
        EXPECT_EQ(http_download_file_name(c.url, c.update), c.name);
    }
}

// The target folder does not exist yet and must be made by the download. Two rounds write the same
// name, and the folder ends with just one update.exe, so a second download overwrites rather than
// numbering.
TEST(HttpDownload, FileIntoTheTargetFolderOverwrites)
{
    TempDir dir("kest_http_target");
    ASSERT_TRUE(dir.made());
    const std::string folder = dir.path + "updates";  // made by the download
    LocalHttpServer server;
    // The parts "pack" and "age" join into the "package" expected in the file.
    const std::string body = chunked({"pack", "age"}, true);
    server.set("/pkg/update.exe", {body});
    DownloadJob job;
    job.url = server.url("/pkg/update.exe");
    job.to_file = true;
    job.target_folder = folder;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(http_download_start(job), 1);
        ASSERT_EQ(wait_done(job), kDownloadDone);
        // target_folder has no trailing slash, so the separator in the local path is added by the
        // download.
        EXPECT_EQ(job.local_path, folder + "/update.exe");
        EXPECT_EQ(slurp(job.local_path), "package");
        // With to_file set the body goes to disk only, and job.data stays empty.
        EXPECT_TRUE(job.data.empty()) << "a file download keeps nothing in memory";
    }
    std::vector<std::string> names;
    ASSERT_TRUE(file_list_dir(folder, names));
    EXPECT_EQ(names, std::vector<std::string>{"update.exe"});
}

TEST(HttpDownload, DefaultFolderTakesTheNextFreeNumber)
{
    TempSettingsDir settings("kest_http_default");
    ASSERT_TRUE(settings.made());
    std::string folder;
    // An older setup.exe is put into the folder the settings give for that name, so the name is
    // already taken before either download.
    ASSERT_EQ(dcc_folder_for_file("setup.exe", folder, 2, nullptr), 1);
    file_add_trailing_slash(folder);
    file_make_dir(folder);
    spit(folder + "setup.exe", "older");
    LocalHttpServer server;
    server.set_file("/setup.exe", "newer");
    const char* expected[] = {"setup2.exe", "setup3.exe"};
    // No target folder is set. Each download takes the next free number, setup2.exe then
    // setup3.exe, while the older file keeps its content.
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        DownloadJob job;
        job.url = server.url("/setup.exe");
        job.to_file = true;
        ASSERT_EQ(http_download_start(job), 1);
        ASSERT_EQ(wait_done(job), kDownloadDone);
        EXPECT_EQ(job.local_path, folder + name);
        EXPECT_EQ(slurp(job.local_path), "newer");
    }
    EXPECT_EQ(slurp(folder + "setup.exe"), "older");
}

// A file already present with the expected CRC-32 counts as done without any request. Any other
// expected value fetches and replaces it, shown by one request and the new content.
TEST(HttpDownload, FilePresentWithTheExpectedChecksumIsNotFetched)
{
    TempDir dir("kest_http_crc");
    ASSERT_TRUE(dir.made());
    LocalHttpServer server;
    server.set_file("/p.zip", "fresh copy");
    spit(dir.path + "p.zip", "kept copy");
    const std::uint32_t kept = crc32_file(dir.path + "p.zip");

    DownloadJob same;
    same.url = server.url("/p.zip");
    same.to_file = true;
    same.target_folder = dir.path;
    same.expected_crc = kept;
    ASSERT_EQ(http_download_start(same), 1);
    EXPECT_EQ(wait_done(same), kDownloadDone);
    EXPECT_EQ(slurp(dir.path + "p.zip"), "kept copy");
    EXPECT_TRUE(server.requests().empty());

    DownloadJob other;
    other.url = server.url("/p.zip");
    other.to_file = true;
    other.target_folder = dir.path;
    // Flipping the lowest bit makes a value that is certain to differ from the kept file's
    // checksum.
    other.expected_crc = kept ^ 1u;
    ASSERT_EQ(http_download_start(other), 1);
    EXPECT_EQ(wait_done(other), kDownloadDone);
    EXPECT_EQ(slurp(dir.path + "p.zip"), "fresh copy");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpDownload, FailedFileDownloadsLeaveNoFile)
{
    TempDir dir("kest_http_fail");
    ASSERT_TRUE(dir.made());
    LocalHttpServer server;
    server.set("/cut.bin", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nsome"});
    server.set("/err.bin", {"HTTP/1.1 500 Oops\r\nContent-Length: 5\r\n\r\nerror"});
    // A body cut short, an error reply and a path the server lacks must each fail and leave no
    // file.
    for (const char* path : {"/cut.bin", "/err.bin", "/missing.bin"}) {
        SCOPED_TRACE(path);
        DownloadJob job;
        job.url = server.url(path);
        job.to_file = true;
        job.target_folder = dir.path;
        ASSERT_EQ(http_download_start(job), 1);
        EXPECT_EQ(wait_done(job), kDownloadFailed);
        // path + 1 drops the leading slash, so "/cut.bin" is looked for as "cut.bin" in the
        // folder.
        EXPECT_FALSE(file_exists(dir.path + (path + 1), 1));
    }
    std::vector<std::string> names;
    ASSERT_TRUE(file_list_dir(dir.path, names));
    EXPECT_TRUE(names.empty());
}

// A download onto a name that already holds a file (the package of an
// earlier check) replaces it only when the whole body has come: a body cut
// short, an error reply or a cancel leave the old file as it was, and while
// the transfer runs the name still holds the old file, never half a new one.
TEST(HttpDownload, AFailedDownloadLeavesTheFileAlreadyThereAsItWas)
{
    TempDir dir("kest_http_keep");
    ASSERT_TRUE(dir.made());
    LocalHttpServer server;
    server.set("/cut/pkg.bin", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nnew but short"});
    server.set("/err/pkg.bin", {"HTTP/1.1 500 Oops\r\nContent-Length: 5\r\n\r\nerror"});
    server.set("/stall/pkg.bin", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst bytes", true});
    server.set("/whole/pkg.bin", {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nnew package"});
    const std::string target = dir.path + "pkg.bin";
    // After each case the folder must hold just pkg.bin, so neither a temporary file nor a second
    // copy is left behind.
    auto only_the_target = [&] {
        std::vector<std::string> names;
        EXPECT_TRUE(file_list_dir(dir.path, names));
        EXPECT_EQ(names, std::vector<std::string>{"pkg.bin"}) << "no temporary file stays behind";
    };
    struct Case {
        const char* path;
        bool cancel;
    };
    // The cut case is run again after the cancel, showing a failure after a cancelled job still
    // keeps the old file.
    for (const Case& c : {Case{"/cut/pkg.bin", false}, Case{"/err/pkg.bin", false}, Case{"/stall/pkg.bin", true},
                          Case{"/cut/pkg.bin", false}}) {
        SCOPED_TRACE(c.path);
        // Each round starts from the old content, so a replacement by any round would show in the
        // check below.
        spit(target, "old package");
        DownloadJob job;
        job.url = server.url(c.path);
        job.to_file = true;
        job.target_folder = dir.path;
        ASSERT_EQ(http_download_start(job), 1);
        if (c.cancel) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (job.count.load() < 11 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(job.count.load(), 11);
            EXPECT_EQ(slurp(target), "old package") << "the name holds the old file while the body comes";
            http_download_cancel(job);
        }
        // After a cancel the job is no longer running, so wait_done returns at once with the
        // failed status.
        EXPECT_EQ(wait_done(job), kDownloadFailed);
        // Even on failure local_path names the target the download would have replaced.
        EXPECT_EQ(job.local_path, target);
        EXPECT_EQ(slurp(target), "old package");
        only_the_target();
    }
    DownloadJob job;
    job.url = server.url("/whole/pkg.bin");
    job.to_file = true;
    job.target_folder = dir.path;
    ASSERT_EQ(http_download_start(job), 1);
    ASSERT_EQ(wait_done(job), kDownloadDone);
    EXPECT_EQ(slurp(target), "new package");
    only_the_target();
}

TEST(HttpDownload, ALinkInThePlaceOfTheFileIsNotFollowed)
{
    TempDir dir("kest_http_link");
    ASSERT_TRUE(dir.made());
    spit(dir.path + "elsewhere.txt", "untouched");
    file_make_dir(dir.path + "in");
    // The place where x.txt would go holds a link to a file outside the target folder.
    ASSERT_EQ(::symlink((dir.path + "elsewhere.txt").c_str(), (dir.path + "in/x.txt").c_str()), 0);
    LocalHttpServer server;
    server.set_file("/x.txt", "payload");
    DownloadJob job;
    job.url = server.url("/x.txt");
    job.to_file = true;
    job.target_folder = dir.path + "in";
    ASSERT_EQ(http_download_start(job), 1);
    // The download fails without writing through the link, and with no request made, so the link
    // is found before any connection.
    EXPECT_EQ(wait_done(job), kDownloadFailed);
    EXPECT_EQ(slurp(dir.path + "elsewhere.txt"), "untouched");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace

namespace {

// Scans the process's memory map line by line for the text; a match means a shared object whose
// path contains it is mapped in this process.
bool maps_name(const char* part)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace

// The HTTP library is loaded on the first download only; without it a
// download fails at its start, sends nothing, and a later start fails the
// same way. A library seen once can't be taken away, so the test runs itself
// once more in a fresh process pointed at a missing library.
TEST(HttpDownloadLibrary, MissingLibraryFailsEveryStartAndNothingIsMappedBefore)
{
    // In the normal run the test re-runs its own binary with the variable set, filtered to this
    // suite, under a 120-second timeout and with output discarded. std::system returns 0 only when
    // that child exits with 0, that is when all its tests passed.
    if (!std::getenv("KEST_HTTP_NO_LIBRARY")) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string cmd = "KEST_HTTP_NO_LIBRARY=1 timeout 120 '" + self +
                                "' --gtest_filter=HttpDownloadLibrary.* >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return;
    }
    // No download has run yet in this fresh process, so the HTTP library must not be mapped.
    EXPECT_FALSE(maps_name("libcurl"));
    // Set before any start, so the first load looks for a library name that no system has.
    curl_library_name = "libkest-no-such-http-library.so.4";
    LocalHttpServer server;
    server.set_file("/f", "body");
    // Two attempts: a failed load is not cached as success, and the second start fails the same
    // way as the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        DownloadJob job;
        job.url = server.url("/f");
        // start returns 0 and the status is already failed, with no worker to wait for.
        EXPECT_EQ(http_download_start(job), 0);
        EXPECT_EQ(job.status.load(), kDownloadFailed);
        EXPECT_TRUE(job.data.empty());
    }
    EXPECT_TRUE(server.requests().empty());
    // The failed loads left nothing of the HTTP library mapped.
    EXPECT_FALSE(maps_name("libcurl"));
}
