// The window manager's seams wired as the program wires them, for every test
// of the programs that list this file (windows, connections and the
// encodings reach it).
#include "app/window_wiring.h"

namespace {

const bool wired = (app_wire_windows(), true);

}  // namespace
