// The settings layer keeps each file it read with the file's status (see
// core/ini.cpp). A second change within one tick of the file system's clock
// keeps the file's times, so a kept copy is compared with the file's text on
// every use until its change time lies far enough in the past: this many
// milliseconds for a file whose times hold whole seconds only, at most 50
// for one with finer times. Tests set it to 0 to see the status checks alone.
#pragma once

extern long long ini_cache_settle_ms;
