/*
 * Gives each test_paths constant its value from the matching KEST_PATH_ macro, so headers reach
 * the paths through these constants.
 */
#include "support/test_paths.h"

namespace test_paths {
const char* const source_dir = KEST_PATH_SOURCE_DIR;
const char* const binary = KEST_PATH_BINARY;
const char* const qt_widgets_dir = KEST_PATH_QT_WIDGETS_DIR;
const char* const seam_scan = KEST_PATH_SEAM_SCAN;
const char* const dll_kept = KEST_PATH_DLL_KEPT;
const char* const dll_once = KEST_PATH_DLL_ONCE;
}  // namespace test_paths
