// Modal dialogs stay up. A window manager may offer a minimise button on
// any dialog and, for a dialog that belongs to the main window, minimise
// the whole program with it; a modal dialog that goes that way leaves
// nothing to click. The guard watches every top-level window: a modal one
// that is minimised without having asked for a minimise box comes straight
// back, with the windows it belongs to, and takes the activation again.
#pragma once

void modal_guard_install();
void modal_guard_uninstall();
