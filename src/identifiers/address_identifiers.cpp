/*
 * Serves $ial and $ialchan. After the arguments are checked, the mask, the channel (for $ialchan
 * only), N and the property go with the kind to ial_query, whose text becomes the value.
 */
#include "identifiers/address_identifiers.h"

#include <cstdlib>
#include <string>

#include "irc/lists/address_list.h"
#include "script/exec/script_types.h"

namespace {

// Kind 1: $ial(mask[, N]), N 1 when not given; kind 0: $ialchan(mask,
// #channel, N).
int ial_ident(IdentCall& call, int kind)
{
    int r = kind == 1 ? ident_args_range(call, 1, 2, true) : ident_args_step(call, 3);
    if (r >= 0) return r;
    const std::string& mask = ident_arg(call, 0);
    const std::string channel = kind == 1 ? std::string() : ident_arg(call, 1);
    const int last = kind == 1 ? ident_arg_count(call) - 1 : 2;
    // For $ial with one argument, last is 0 and N is 1; with two arguments, N is the second one.
    const int n = last >= 1 ? std::atoi(ident_arg(call, last).c_str()) : 1;
    std::string out;
    ial_query(mask, channel, n, std::string(ident_property(call)), kind, out, call.conn());
    *call.value = out;
    return ident_finish(call);
}

}  // namespace

int id_ial(IdentCall& call)
{
    return ial_ident(call, 1);
}

int id_ialchan(IdentCall& call)
{
    return ial_ident(call, 0);
}

void ial_identifiers_register()
{
    ident_register_family("id_ial", id_ial);
    ident_register_family("id_ialchan", id_ialchan);
}
