#pragma once

// Where this build's program, source tree and helper programs are. The
// paths are compiled into test_paths.cpp alone: every test file reads the
// same in any build folder, so a tree built in another folder finds the
// test files in the compiler cache.
namespace test_paths {
extern const char* const source_dir;
extern const char* const binary;
extern const char* const qt_widgets_dir;
extern const char* const seam_scan;
extern const char* const dll_kept;
extern const char* const dll_once;
}  // namespace test_paths

#define KEST_SOURCE_DIR (test_paths::source_dir)
#define KEST_BINARY (test_paths::binary)
#define KEST_QT_WIDGETS_DIR (test_paths::qt_widgets_dir)
#define KEST_SEAM_SCAN (test_paths::seam_scan)
#define KEST_TEST_DLL_KEPT (test_paths::dll_kept)
#define KEST_TEST_DLL_ONCE (test_paths::dll_once)
