// The bytes this process has read from files so far (its "rchar" count):
// the measure for tests that bound how much of a file an operation reads.
#pragma once

#include <fstream>
#include <string>

inline long long bytes_read_so_far()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long n = -1;
    while (io >> key >> n)
        if (key == "rchar:")
            return n;
    return -1;
}
