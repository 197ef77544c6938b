#include "tools/tool_lists.h"

#include "tools/address_book.h"
#include "tools/address_book_dialog.h"
#include "tools/channels_folder_dialog.h"
#include "tools/channels_list.h"
#include "tools/channels_list_options.h"
#include "tools/channels_list_window.h"
#include "tools/channel_central.h"

void tool_lists_install()
{
    channels_list_install();
    channels_list_window_install();
    address_book_install();
    address_book_dialog_install();
    channels_list_options_install();
    channel_central_install();
    channels_folder_install();
}
