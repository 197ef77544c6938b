// A bound on a test step that a fault could make endless (a loop that never
// sees its break, a wait for an answer that never comes): when the step has
// not ended within the limit, the test program stops at once with a message
// naming the step, instead of holding the whole run until the test runner's
// own limit. The limit is generous: it only catches a step that never ends,
// so a loaded machine does not trip it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class TimeLimit {
public:
    TimeLimit(int seconds, std::string what)
        : what_(std::move(what)), watch_([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "\n*** %s did not end within %d s: stopped\n", what_.c_str(), seconds);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~TimeLimit()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watch_.join();
    }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watch_;
};
