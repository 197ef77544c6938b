// $line(window, N [, list flag]): a line of a window's buffer or list box.
#pragma once

struct IdentCall;

int id_line(IdentCall& call);
