// The Lock page of the options dialog: the password, what the lock hides
// and the commands it leaves open.
#pragma once

void page_lock_install();
void page_lock_uninstall();
