/*
 * Holds the registered window kinds in one program-wide vector, searched linearly by type and
 * subtype. Registering a key already present replaces its kind in place, and removing erases the
 * first match. win_kind_of sends picture windows to the (kWinKindPicture, 0) key before trying the
 * window's own type and subtype.
 */
#include "display/window_kinds.h"

#include "model/window_record.h"

#include <vector>

namespace {

struct KindEntry {
    int type;
    int subtype;
    WindowKind kind;
};

// A handful of kinds: a short list is searched faster than a map is.
std::vector<KindEntry>& kinds()
{
    static std::vector<KindEntry> list;
    return list;
}

}  // namespace

void win_kind_register(int type, int subtype, const WindowKind& kind)
{
    for (KindEntry& e : kinds())
        if (e.type == type && e.subtype == subtype) {
            e.kind = kind;
            return;
        }
    // A push_back may move the vector's elements, so a pointer from win_kind_find holds only until
    // the next new key is registered or a kind is removed.
    kinds().push_back({type, subtype, kind});
}

void win_kind_remove(int type, int subtype)
{
    std::vector<KindEntry>& list = kinds();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->type == type && it->subtype == subtype) {
            list.erase(it);
            return;
        }
}

const WindowKind* win_kind_find(int type, int subtype)
{
    for (const KindEntry& e : kinds())
        if (e.type == type && e.subtype == subtype)
            return &e.kind;
    return nullptr;
}

const WindowKind* win_kind_of(const WindowRecord* rec)
{
    if (!rec)
        return nullptr;
    if (rec->picture)
        return win_kind_find(kWinKindPicture, 0);
    return win_kind_find(rec->type, rec->subtype);
}
