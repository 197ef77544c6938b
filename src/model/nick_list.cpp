#include "model/nick_list.h"
#include "model/nick_holders.h"
#include "model/nick_renames.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "core/hash_table.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "model/connection.h"
#include "model/window_record.h"

int nicklist_change_carry = 0;
unsigned nicklist_changes = 0;

int (*nicklist_colour_hook)(WindowRecord*, const std::string&, int, int, int) = nullptr;
int (*nicklist_saved_entry_hook)(WindowRecord*, const std::string&, int*, int*, int*) = nullptr;

Signal<bool(WindowRecord*, int, int)> nick_row_removing;
Signal<void(WindowRecord*, int, int, const NickEntry*, bool)> nick_row_adding;
Signal<void(WindowRecord*, int, int, const NickEntry*)> nick_row_renamed;

namespace {

// The colour of a member removed during a nick change, for its re-add.
int carry_colour = 99;

// ---- The ordered index ----

// A member's place: rank (its highest bit) first, larger first; then the
// nick, case ignored (the lower-cased nick is kept for the holders).
struct OrderKey {
    int rank = 0;
    std::string lower;
};

struct OrderLess {
    bool operator()(const OrderKey& a, const OrderKey& b) const
    {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        // Case ignored, the Turkish letters in their places (as sorted
        // windows keep them); nicks that differ only where that order sees
        // no difference (İ and i) by their bytes. Where the two first differ
        // in plain ASCII (or one ends), that order is the bytes' own.
        const auto [pa, pb] = std::mismatch(a.lower.begin(), a.lower.end(), b.lower.begin(), b.lower.end());
        if ((pa == a.lower.end() || static_cast<unsigned char>(*pa) < 0x80) &&
            (pb == b.lower.end() || static_cast<unsigned char>(*pb) < 0x80))
            return a.lower < b.lower;
        const int order = text_sort_compare(a.lower, b.lower);
        return order != 0 ? order < 0 : a.lower < b.lower;
    }
};

using OrderTree = __gnu_pbds::tree<OrderKey, NickEntry*, OrderLess, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

// The channel windows each nick (lower-cased) is a member of, across every
// connection, so that "which channels hold this nick" does not walk every
// window. A window is in a nick's entry while its ordered index holds the
// nick; the index takes its window out of every entry as it goes. The
// windows are in no set order: a window leaves by taking the last one's
// place. Once a nick is on many channels the places of its windows are
// kept in a table too, so that a NICK of a user on k channels costs k steps,
// not k * k.
struct Holders {
    std::vector<WindowRecord*> windows;
    // The places of the windows, open addressing by the window's address:
    // each slot holds a place in `windows` plus one, or 0 when free. Its
    // size is a power of two, more than twice the windows; empty while the
    // nick is on few channels. A table of its own rather than a map of
    // nodes: a user on a thousand channels who changes nick moves a
    // thousand windows from one nick's entry to another's, and a node made
    // and freed for each cost more than the rest of the move.
    std::vector<std::uint32_t> table;
};

// A nick on more channels than this has a table of places; on fewer than
// half as many it goes again.
constexpr std::size_t kHoldersPlaced = 16;

// Kept for the life of the program: records may be freed as it ends.
std::unordered_map<std::string, Holders>& g_holders = *new std::unordered_map<std::string, Holders>;

// The slot a window's place is looked for from.
std::size_t home_slot(const WindowRecord* rec, std::size_t mask)
{
    const std::uint64_t spread = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(rec)) *
                                 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(spread >> 32) & mask;
}

// The slot that holds the window's place, or npos.
std::size_t slot_of(const Holders& h, const WindowRecord* rec)
{
    const std::size_t mask = h.table.size() - 1;
    for (std::size_t s = home_slot(rec, mask);; s = (s + 1) & mask) {
        const std::uint32_t held = h.table[s];
        if (held == 0)
            return std::string::npos;
        if (h.windows[held - 1] == rec)
            return s;
    }
}

// Puts the place of windows[at] in the first free slot from its home.
void slot_put(Holders& h, std::size_t at)
{
    const std::size_t mask = h.table.size() - 1;
    std::size_t s = home_slot(h.windows[at], mask);
    while (h.table[s] != 0)
        s = (s + 1) & mask;
    h.table[s] = static_cast<std::uint32_t>(at + 1);
}

// Makes the table anew for the windows there are.
void slots_remake(Holders& h)
{
    std::size_t size = 4 * kHoldersPlaced;
    while (size < 2 * h.windows.size() + 2)
        size *= 2;
    h.table.assign(size, 0);
    for (std::size_t k = 0; k < h.windows.size(); ++k)
        slot_put(h, k);
}

// Frees slot s; the slots after it that a look-up would no longer reach
// move back into the gap.
void slot_free(Holders& h, std::size_t s)
{
    const std::size_t mask = h.table.size() - 1;
    std::size_t gap = s;
    for (std::size_t j = (s + 1) & mask; h.table[j] != 0; j = (j + 1) & mask) {
        const std::size_t home = home_slot(h.windows[h.table[j] - 1], mask);
        // Slot j may move back when the gap lies between its home and it.
        if (((j - home) & mask) >= ((j - gap) & mask)) {
            h.table[gap] = h.table[j];
            gap = j;
        }
    }
    h.table[gap] = 0;
}

// The place of a window among a nick's holders, or npos.
std::size_t holder_place(const Holders& h, const WindowRecord* rec)
{
    if (!h.table.empty()) {
        const std::size_t s = slot_of(h, rec);
        return s == std::string::npos ? s : h.table[s] - 1;
    }
    for (std::size_t i = 0; i < h.windows.size(); ++i)
        if (h.windows[i] == rec)
            return i;
    return std::string::npos;
}

void holder_add(const std::string& lower, WindowRecord* rec)
{
    Holders& h = g_holders[lower];
    if (holder_place(h, rec) != std::string::npos)
        return;
    h.windows.push_back(rec);
    if (h.table.empty() ? h.windows.size() > kHoldersPlaced : 2 * h.windows.size() + 2 > h.table.size())
        slots_remake(h);
    else if (!h.table.empty())
        slot_put(h, h.windows.size() - 1);
}

void holder_drop(const std::string& lower, WindowRecord* rec)
{
    auto it = g_holders.find(lower);
    if (it == g_holders.end())
        return;
    Holders& h = it->second;
    if (!h.table.empty()) {
        const std::size_t s = slot_of(h, rec);
        if (s == std::string::npos)
            return;
        const std::size_t at = h.table[s] - 1;
        // The last window takes the place that came free: its slot is
        // pointed there before the windows move, while it can be found.
        WindowRecord* last = h.windows.back();
        if (last != rec)
            h.table[slot_of(h, last)] = static_cast<std::uint32_t>(at + 1);
        h.windows[at] = last;
        h.windows.pop_back();
        slot_free(h, s);
        if (h.windows.size() < kHoldersPlaced / 2)
            h.table = {};
    } else {
        const std::size_t at = holder_place(h, rec);
        if (at == std::string::npos)
            return;
        h.windows[at] = h.windows.back();
        h.windows.pop_back();
    }
    if (h.windows.empty())
        g_holders.erase(it);
}

struct ChannelIndex {
    OrderTree tree;
    WindowRecord* owner = nullptr;

    ChannelIndex() = default;
    ChannelIndex(const ChannelIndex&) = delete;
    ChannelIndex& operator=(const ChannelIndex&) = delete;
    ~ChannelIndex() { drop_holders(); }

    void drop_holders()
    {
        if (owner)
            for (const auto& entry : tree)
                holder_drop(entry.first.lower, owner);
    }
};

// The index of a channel window, kept on its record.
RecordSlot<ChannelIndex> g_index_slot;

int highest_bit(int bits)
{
    if (bits <= 0)
        return 0;
    int b = 1;
    while ((bits >> 1) >= b)
        b <<= 1;
    return b;
}

OrderKey key_of(const NickEntry* node)
{
    return OrderKey{highest_bit(node->number), text_lower_copy(node->text)};
}

// The index of a channel, made anew from its list when it is missing or out
// of step with it.
ChannelIndex& index_of(WindowRecord* rec)
{
    ChannelIndex& idx = rec->state_slots.get(g_index_slot);
    idx.owner = rec;
    bool stale = !rec->nick_list && !idx.tree.empty();
    if (stale || (rec->nick_list && idx.tree.empty())) {
        idx.drop_holders();
        idx.tree.clear();
        for (NickEntry* n = rec->nick_list; n; n = n->next) {
            OrderKey key = key_of(n);
            holder_add(key.lower, rec);
            idx.tree.insert(std::make_pair(std::move(key), n));
        }
    }
    return idx;
}

int is_member_window(WindowRecord* rec)
{
    return win_is_record(rec) && rec->type == kWinChannel && conn_is_live(rec->conn);
}

// Removes the member (node known); the list pane takes its row out first.
// Returns the removed bits.
int remove_member(WindowRecord* rec, NickEntry* node, int* was_selected, int* colour)
{
    ChannelIndex& idx = index_of(rec);
    OrderKey key = key_of(node);
    int row = static_cast<int>(idx.tree.order_of_key(key));
    int members = static_cast<int>(idx.tree.size());
    int bits = node->number;
    if (colour)
        *colour = static_cast<int>(node->extra[kNickColour]);
    bool selected = nick_row_removing.fire(rec, row, members);
    if (was_selected)
        *was_selected = selected ? 1 : 0;
    idx.tree.erase(key);
    holder_drop(key.lower, rec);
    ++nicklist_changes;
    hash_delete(node->text, &rec->nick_hash);
    rec->nick_list = strlist_remove(rec->nick_list, node);
    return bits;
}

// Inserts a member with its bits at its place.
NickEntry* insert_member(WindowRecord* rec, const std::string& nick, int bits, int colour_state,
                         int second, int colour, int selected)
{
    ChannelIndex& idx = index_of(rec);
    StringNode* node = strlist_append(nullptr, std::string_view(nick), bits);
    if (!node)
        return nullptr;
    node->extra[kNickColourState] = colour_state;
    node->extra[kNickSecond] = second;
    unsigned char first = nick.empty() ? 0 : static_cast<unsigned char>(nick[0]);
    node->extra[kNickFirstClass] = static_cast<unsigned char>(text_lower_char(static_cast<char>(first)));
    node->extra[kNickColour] = colour;
    OrderKey key = key_of(node);
    auto after = idx.tree.lower_bound(key);
    StringNode* position = after == idx.tree.end() ? nullptr : after->second;
    int row = static_cast<int>(idx.tree.order_of_key(key));
    int members = static_cast<int>(idx.tree.size());
    nick_row_adding.fire(rec, row, members, node, selected != 0);
    rec->nick_list = strlist_splice(rec->nick_list, position, node);
    holder_add(key.lower, rec);
    idx.tree.insert(std::make_pair(key, node));
    ++nicklist_changes;
    hash_set(nick, node, bits, &rec->nick_hash);
    return node;
}

int colour_of_rules(WindowRecord* rec, const std::string& nick, int bits, int second, int method)
{
    int c = nicklist_colour_hook ? nicklist_colour_hook(rec, nick, bits, second, method) : -1;
    return (c >= 0 && c <= 15) ? c : 99;
}

int nick_length_ok(const std::string& nick)
{
    return !nick.empty() && nick.size() <= kShortText;
}

// The colour a renamed member keeps: its old item's, as the re-add takes it
// from the carry (a colour past the palette is none; below it, the rules').
int carried_colour(WindowRecord* rec, const std::string& nick, int colour, int bits)
{
    if (colour < 0)
        return colour_of_rules(rec, nick, bits, 0, 2);
    return colour > 15 ? 99 : colour;
}

}  // namespace

// ---- Prefixes ----

std::string nicklist_prefix_chars(Connection* conn)
{
    if (conn_is_live(conn) && !conn->nick_prefixes.empty())
        return conn->nick_prefixes;
    return "@%+";
}

int nicklist_prefix_bit(Connection* conn, char c)
{
    if (!c)
        return 0;
    std::string prefixes = nicklist_prefix_chars(conn);
    std::size_t n = prefixes.size();
    std::size_t at = prefixes.find(c);
    // The top of at most 30 prefixes has the bit 2^30, as the server's
    // prefix table gives it.
    if (at == std::string::npos || n - at > 30)
        return 0;
    return 1 << (n - at);
}

char nicklist_top_prefix(Connection* conn, int bits)
{
    std::string prefixes = nicklist_prefix_chars(conn);
    std::size_t n = prefixes.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (n - i > 30)
            continue;
        if (bits & (1 << (n - i)))
            return prefixes[i];
    }
    return 0;
}

// ---- Members ----

NickEntry* nicklist_find(WindowRecord* rec, const std::string& nick)
{
    if (!win_is_record(rec) || !nick_length_ok(nick) || rec->nick_hash.size == 0)
        return nullptr;
    return static_cast<NickEntry*>(hash_find(nick, nullptr, &rec->nick_hash));
}

int nicklist_row_of(WindowRecord* rec, const NickEntry* entry)
{
    if (!win_is_record(rec) || !entry)
        return -1;
    ChannelIndex& idx = index_of(rec);
    OrderKey key = key_of(entry);
    auto it = idx.tree.find(key);
    if (it == idx.tree.end() || it->second != entry)
        return -1;
    return static_cast<int>(idx.tree.order_of_key(key));
}

int nicklist_count(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return 0;
    return static_cast<int>(index_of(rec).tree.size());
}

NickEntry* nicklist_entry_at(WindowRecord* rec, int row)
{
    if (!win_is_record(rec) || row < 0)
        return nullptr;
    ChannelIndex& idx = index_of(rec);
    if (static_cast<std::size_t>(row) >= idx.tree.size())
        return nullptr;
    return idx.tree.find_by_order(static_cast<std::size_t>(row))->second;
}

int nicklist_update(const std::string& nick, WindowRecord* rec, int op, int value)
{
    if (!is_member_window(rec) || !nick_length_ok(nick) || rec->nick_hash.size == 0)
        return 0;
    NickEntry* node = static_cast<NickEntry*>(hash_find(nick, nullptr, &rec->nick_hash));
    switch (op) {
    case kNickTest:
        if (!node)
            return 0;
        if (value == 0)
            return node->number;
        return (node->number & value) ? value : 0;
    case kNickSetValue:
        if (!node)
            return 0;
        node->extra[kNickValue] = value;
        return node->number;
    case kNickRemove: {
        if (!node)
            return 0;
        int selected = 0;
        int colour = 99;
        int bits = remove_member(rec, node, &selected, &colour);
        if (nicklist_change_carry) {
            nicklist_change_carry |= selected ? 4 : 8;
            carry_colour = colour;
        }
        return bits;
    }
    case kNickAddOrChange:
        break;
    default:
        return node ? node->number : 0;
    }

    int old_bits = node ? node->number : 0;
    int bits = old_bits;
    if (value > 0)
        bits |= value;
    else if (value < 0 && value != INT32_MIN)
        bits &= ~(-value);
    if (node && bits == old_bits)
        return bits;
    if (!node && bits == 0)
        return 0;

    int colour_state = 0;
    int second = 0;
    int colour = -1;
    int selected = 0;
    std::string name = nick;
    if (node) {
        name = node->text;  // a re-ranked member keeps the case it joined with
        colour_state = static_cast<int>(node->extra[kNickColourState]);
        second = static_cast<int>(node->extra[kNickSecond]);
        int kept_colour = 99;
        remove_member(rec, node, &selected, &kept_colour);
        if (colour_state == 2)
            colour = kept_colour;
    }
    if (nicklist_change_carry) {
        colour = carry_colour;
        selected = (nicklist_change_carry & 4) ? 1 : 0;
    } else {
        int saved_state = 0, saved_second = 0, saved_colour = -1;
        if (nicklist_saved_entry_hook &&
            nicklist_saved_entry_hook(rec, name, &saved_state, &saved_second, &saved_colour)) {
            colour_state = saved_state;
            second = saved_second;
            if (colour < 0)
                colour = saved_colour;
        }
    }
    if (colour < 0 || colour > 15)
        colour = colour < 0 ? colour_of_rules(rec, name, bits, second, 2) : 99;
    insert_member(rec, name, bits, colour_state, second, colour, selected);
    nicklist_change_carry = 0;
    return bits;
}

namespace {

// A rename whose new nick takes the same place in the order (no other member
// sorts between the old and the new nick) changes the node where it stands:
// the list pane changes one row's text instead of taking the row out and
// putting it back, which lays out the whole list again. The node ends as the
// remove-and-add below would leave it: the new nick, the same bits, colour
// and selection, the words the colour rules keep cleared. Null when the place
// changes or the new nick is another member already.
NickEntry* rename_in_place(WindowRecord* rec, NickEntry* node, const std::string& new_nick)
{
    NickEntry* other = static_cast<NickEntry*>(hash_find(new_nick, nullptr, &rec->nick_hash));
    if (other && other != node)
        return nullptr;
    ChannelIndex& idx = index_of(rec);
    const OrderKey old_key = key_of(node);
    OrderKey new_key{old_key.rank, text_lower_copy(new_nick)};
    auto at = idx.tree.find(old_key);
    if (at == idx.tree.end() || at->second != node)
        return nullptr;
    const OrderLess less;
    if (at != idx.tree.begin()) {
        auto before = std::prev(at);
        if (!less(before->first, new_key))
            return nullptr;
    }
    if (auto after = std::next(at); after != idx.tree.end() && !less(new_key, after->first))
        return nullptr;
    const int row = static_cast<int>(idx.tree.order_of_key(old_key));
    const int members = static_cast<int>(idx.tree.size());
    const int bits = node->number;

    const int old_colour = static_cast<int>(node->extra[kNickColour]);
    hash_delete(node->text, &rec->nick_hash);
    idx.tree.erase(old_key);
    holder_drop(old_key.lower, rec);
    node->text = new_nick;
    for (std::intptr_t& word : node->extra)
        word = 0;
    node->extra[kNickColour] = carried_colour(rec, new_nick, old_colour, bits);
    unsigned char first = static_cast<unsigned char>(new_nick[0]);
    node->extra[kNickFirstClass] = static_cast<unsigned char>(text_lower_char(static_cast<char>(first)));
    holder_add(new_key.lower, rec);
    idx.tree.insert(std::make_pair(std::move(new_key), node));
    hash_set(new_nick, node, bits, &rec->nick_hash);
    nicklist_changes += 2;
    nick_row_renamed.fire(rec, row, members, node);
    return node;
}

}  // namespace

int nicklist_rename(WindowRecord* rec, const std::string& old_nick, const std::string& new_nick)
{
    NickEntry* node = nicklist_find(rec, old_nick);
    if (!node || !is_member_window(rec) || !nick_length_ok(new_nick))
        return 0;
    int bits = node->number;
    if (rename_in_place(rec, node, new_nick))
        return bits;
    nicklist_change_carry = 1;
    nicklist_update(old_nick, rec, kNickRemove, 0);
    int result = nicklist_update(new_nick, rec, kNickAddOrChange, bits);
    nicklist_change_carry = 0;
    return result;
}

void nicklist_reshow_ranked(WindowRecord* rec)
{
    if (!is_member_window(rec))
        return;
    const int members = nicklist_count(rec);
    int row = 0;
    // The list runs in row order; a plain member (bit 1 alone) shows no prefix.
    for (NickEntry* n = rec->nick_list; n; n = n->next, ++row)
        if (n->number & ~1)
            nick_row_renamed.fire(rec, row, members, n);
}

// ---- The printed form ----

std::string nick_display_form(WindowRecord* rec, int kind, const std::string& nick,
                              Connection* conn)
{
    if (nick.size() > kShortText)
        return nick;
    bool channel = win_is_record(rec) && rec->type == kWinChannel;
    return nick_display_form_of(rec, kind, nick, channel ? nicklist_find(rec, nick) : nullptr, conn);
}

std::string nick_display_form_of(WindowRecord* rec, int kind, const std::string& nick,
                                 NickEntry* member, Connection* conn)
{
    if (nick.size() > kShortText)
        return nick;
    bool channel = win_is_record(rec) && rec->type == kWinChannel;
    if (!channel)
        member = nullptr;
    int bits = member ? member->number : 0;
    char prefix = 0;
    if (member && opt(OPT_SHOW_NICK_PREFIX))
        prefix = nicklist_top_prefix(conn_is_live(conn) ? conn : rec->conn, bits);
    std::string plain;
    if (prefix)
        plain += prefix;
    plain += nick;
    if (kind == 2 || (kind == 1 && !opt(OPT_NICK_COLOURS_ENABLED)))
        return plain;

    int colour = -1;
    if (member && member->extra[kNickColourState] == 2 && member->extra[kNickColour] >= 0 &&
        member->extra[kNickColour] <= 15)
        colour = static_cast<int>(member->extra[kNickColour]);
    else {
        int c = nicklist_colour_hook
                    ? nicklist_colour_hook(channel ? rec : nullptr, nick, bits,
                                           member ? static_cast<int>(member->extra[kNickSecond]) : 0,
                                           1)
                    : -1;
        if (c >= 0 && c <= 15)
            colour = c;
    }
    if (colour < 0)
        return plain;
    // The colour is a palette index (0..15): always two digits.
    std::string out;
    out.reserve(plain.size() + 4);
    out += '\x03';
    out += static_cast<char>('0' + colour / 10);
    out += static_cast<char>('0' + colour % 10);
    out += plain;
    out += '\x0F';
    return out;
}

std::vector<std::string> nicklist_clear(WindowRecord* rec)
{
    std::vector<std::string> nicks;
    if (!rec)
        return nicks;
    for (StringNode* n = rec->nick_list; n; n = n->next)
        nicks.push_back(n->text);
    for (auto it = nicks.rbegin(); it != nicks.rend(); ++it)
        nicklist_update(*it, rec, kNickRemove, 0);
    return nicks;
}

namespace {

// The windows whose index holds a nick, or none for a nick no list can hold.
const std::vector<WindowRecord*>& holders_of(const std::string& nick)
{
    static const std::vector<WindowRecord*> none;
    if (!nick_length_ok(nick))
        return none;
    auto it = g_holders.find(text_lower_copy(nick));
    return it == g_holders.end() ? none : it->second.windows;
}

// Whether holder `w` is an open channel of the connection with the nick in
// its list.
bool open_channel_holding(WindowRecord* w, const std::string& nick, Connection* conn)
{
    return win_is_record(w) && w->type == kWinChannel && w->conn == conn && w->hwnd.get() &&
           nicklist_find(w, nick);
}

}  // namespace

std::vector<WindowRecord*> nicklist_channels_with(const std::string& nick, Connection* conn)
{
    std::vector<WindowRecord*> found;
    for (WindowRecord* w : holders_of(nick))
        if (open_channel_holding(w, nick, conn))
            found.push_back(w);
    return found;
}

bool nicklist_any_channel_with(const std::string& nick, Connection* conn, const WindowRecord* skip)
{
    for (WindowRecord* w : holders_of(nick))
        if (w != skip && open_channel_holding(w, nick, conn))
            return true;
    return false;
}

std::vector<NickEntry*> nicklist_members_named(const std::string& nick)
{
    std::vector<NickEntry*> found;
    for (WindowRecord* w : holders_of(nick))
        if (win_is_record(w) && w->nick_hash.size != 0)
            if (auto* member = static_cast<NickEntry*>(hash_find(nick, nullptr, &w->nick_hash)))
                found.push_back(member);
    return found;
}
