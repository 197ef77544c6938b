// The log viewer window: folder, sort order, search with its history, the
// list of log files and the show, merge, rename and delete buttons.
#pragma once

// Opens the viewer over the log folder (modal). 1 when it was shown.
int logview_dialog_open();
