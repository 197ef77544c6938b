#pragma once

#include <cstddef>
#include <string>

// Appending that never leaves half a write behind: a file that takes an
// append either gets all of it or ends where it ended before (a full disk, a
// size limit or a write error stops the append and cuts off what it had
// added). Used for logs and for the commands that add to a user's file.

// Appends all of data to fd, a file opened for appending. False when the
// write stopped short; the bytes it had added are removed again.
bool file_append_whole(int fd, const char* data, std::size_t size);

// Opens path for appending (made, mode 0644 less the umask, when missing),
// appends data whole as above and closes it. False when the file cannot be
// opened, is no plain file, or the write or the close fails.
bool file_append_whole(const std::string& path, const std::string& data);
