// A member renamed in its own row of a channel's nick list.
#pragma once

#include "core/signal.h"
#include "model/nick_list.h"

// A member was renamed and keeps its row (`members` rows, before and after):
// the node holds the new nick, bits and colour.
enum NickRowRenamedOrder {
    kNickRowRenamedPane = 10,  // the list pane shows the new text
};
extern Signal<void(WindowRecord* rec, int row, int members, const NickEntry* node)> nick_row_renamed;
