// The widgets that follow the colours: the bars and every window's
// background, text area, editboxes and list box paint again when the
// palette or the items change, and an editbox takes its colours by focus.
#pragma once

class QWidget;

// Colours an editbox (or combo) by its focus: text from the Editbox text
// item, background from the Editbox item when focused, else from Inactive.
// Also keeps it recoloured on later focus changes.
void color_editbox_apply(QWidget* box, int focused);

// Fills a colour combo box with `count` entries drawn as swatches, no text
// (each entry is made with "color %d" as its accessible name): entry k shows
// palette index k - `first`, an index below 0 is drawn hatched (no colour).
// Selects `selected` (0 when out of range).
class QComboBox;
void colour_combo_fill(QComboBox* combo, int count, int first, int selected);

// Listens to colours_applied.
void colour_widgets_install();
