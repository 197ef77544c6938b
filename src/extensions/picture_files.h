// The image cache of /drawpic: at most 50 pictures by their resolved path
// (case ignored), in the order they were added, each with a use count; and
// the icons of icon files, for /drawpic and the picture controls of dialogs.
#pragma once

#include <QImage>

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kPictureCacheSize = 50;
// The pixels it holds in all, in bytes: fifty of the largest pictures would
// take five gigabytes.
constexpr long long kPictureCacheBytes = 400LL << 20;

// The cached picture of the file (its use count raised), or a null image.
QImage picture_cache_find(const std::string& file);
// Adds the picture unless the file is cached; a full cache, or one that
// would pass its bytes, first drops its least-used entries (the earliest of
// equal counts).
void picture_cache_add(const std::string& file, const QImage& bitmap);
// Drops the file's entry.
void picture_cache_forget(const std::string& file);
// Empties the cache.
void picture_cache_free_all();

// The image of that index in an icon file, at size by size pixels (0: its
// own size). Null when there is none.
QImage picture_load_icon(const std::string& path, int index, int size);
