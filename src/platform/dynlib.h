// Shared libraries loaded at run time.
#pragma once

#include <string>

// Loads a library by path or name; returns its handle or null.
void *dynlib_open(const std::string &path);
// The address of an exported symbol, or null.
void *dynlib_symbol(void *library, const char *name);
// Releases a library; returns 1 on success.
int dynlib_close(void *library);
