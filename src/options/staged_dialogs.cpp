/*
 * Passes the options dialog's staging calls on to the perform, tips, tray, style and marker
 * sub-dialogs, each of which keeps its own copy. Begin, commit and drop call them in one fixed
 * order, and uninstall undoes install in reverse. Tips is not installed here, since its template
 * is in small_option_dialogs' list.
 */
#include "options/staged_dialogs.h"

#include "options/marker_dialog.h"
#include "options/perform_dialog.h"
#include "options/small_option_dialogs.h"
#include "options/style_dialog.h"
#include "options/tray_dialog.h"

void options_staged_dialogs_begin()
{
    perform_staging_begin();
    tips_staging_begin();
    tray_staging_begin();
    style_staging_begin();
    marker_staging_begin();
}

void options_staged_dialogs_commit()
{
    perform_staging_commit();
    tips_staging_commit();
    tray_staging_commit();
    style_staging_commit();
    marker_staging_commit();
}

void options_staged_dialogs_drop()
{
    perform_staging_drop();
    tips_staging_drop();
    tray_staging_drop();
    style_staging_drop();
    marker_staging_drop();
}

void options_staged_dialogs_install()
{
    perform_dialog_install();
    tray_dialog_install();
    style_dialog_install();
    marker_dialog_install();
}

void options_staged_dialogs_uninstall()
{
    marker_dialog_uninstall();
    style_dialog_uninstall();
    tray_dialog_uninstall();
    perform_dialog_uninstall();
}
