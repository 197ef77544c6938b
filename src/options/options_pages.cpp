/*
 * Installs every options-page module in a fixed order: the default servers, the shared sub-dialogs
 * and the staged dialogs first, then the pages and the file-dialog sound. Removal calls each
 * matching uninstall in exactly the reverse order.
 */
#include "options/options_pages.h"

#include "options/agent_page.h"
#include "options/default_servers.h"
#include "options/file_dialog_sound.h"
#include "options/options_subdialogs.h"
#include "options/pages_connection.h"
#include "options/pages_irc.h"
#include "options/pages_display.h"
#include "options/pages_dcc.h"
#include "options/page_dragdrop.h"
#include "options/page_lock.h"
#include "options/pages_servers.h"
#include "options/small_option_dialogs.h"
#include "options/staged_dialogs.h"

void options_pages_install()
{
    default_servers_install();
    options_subdialogs_install();
    small_option_dialogs_install();
    options_staged_dialogs_install();
    pages_connection_install();
    pages_servers_install();
    pages_irc_install();
    pages_display_install();
    pages_sounds_install();
    agent_page_install();
    pages_dcc_install();
    page_dragdrop_install();
    page_lock_install();
    file_dialog_sound_install();
}

// Each module is removed before any module that was installed ahead of it. A new module needs its
// install and uninstall calls at mirrored places in both lists.
void options_pages_uninstall()
{
    file_dialog_sound_uninstall();
    page_lock_uninstall();
    page_dragdrop_uninstall();
    pages_dcc_uninstall();
    agent_page_uninstall();
    pages_sounds_uninstall();
    pages_display_uninstall();
    pages_irc_uninstall();
    pages_servers_uninstall();
    pages_connection_uninstall();
    options_staged_dialogs_uninstall();
    small_option_dialogs_uninstall();
    options_subdialogs_uninstall();
    default_servers_uninstall();
}
