// The program's widget style: the toolkit's own, with the standard icons
// (the title-bar and system-menu icons every window frame asks for) made
// once and shared by every window.
#pragma once

class QStyle;

// Makes the shared-icon style the application's style, once; the style
// chosen on the command line (-style) or by the desktop stays underneath.
// Call before the first window is made. Returns the application style.
QStyle* app_share_style_icons();
