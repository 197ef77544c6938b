// The internal address list of a connection.
#include "irc/lists/address_list.h"

#include <cstdint>
#include <list>
#include <string_view>
#include <unordered_map>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "model/nick_list.h"
#include "model/nick_holders.h"
#include "irc/numerics/isupport.h"

// The on state a new or reset list starts with; ial_set_on(0) clears it, so later lists start off
// too, and nothing shown sets it back to 1.
int ial_default_on = 1;
// Fired with the nick whose entry changed, or with null when the whole list or many entries
// changed.
Signal<int(const std::string*, Connection*)> ial_changed;

namespace {

// 26 buckets for the folded first letter a to z of a key and one for any other first character.
constexpr int kBuckets = 27;

using EntryList = std::list<IalEntry>;

// Members of the channel windows of a connection may hold a link to their
// nick's entry (kNickAddressLink). An entry that goes clears the links to it
// first, and a list emptied clears every link of its connection's windows.
void unlink_members(const IalEntry& entry)
{
    // The nick is the text before the first "!"; a member's link is compared with this entry's
    // address, so this must run before the entry is erased.
    const std::size_t bang = entry.text.find('!');
    const std::string nick = entry.text.substr(0, bang);
    const auto link = reinterpret_cast<std::intptr_t>(&entry);
    for (StringNode* member : nicklist_members_named(nick))
        if (member->extra[kNickAddressLink] == link)
            member->extra[kNickAddressLink] = 0;
}

void unlink_connection(const Connection* conn)
{
    // Clears the link of every member in every window of the connection, whatever its type.
    for (WindowRecord* w = win_list; w; w = w->next)
        if (w->conn == conn)
            for (StringNode* n = w->nick_list; n; n = n->next)
                n->extra[kNickAddressLink] = 0;
}

// std::list keeps each entry at one address while others come and go, which the member links and
// the iterators held in the index rely on.
struct IalStore {
    EntryList buckets[kBuckets];
    // "nick!" lower-cased -> its entry; present while the index exists.
    std::unordered_map<std::string, std::pair<int, EntryList::iterator>> index;
    // While set, locate goes through the index; without it, locate scans the key's bucket.
    bool has_index = true;
    int on = ial_default_on;
    const Connection* owner = nullptr;

    IalStore() = default;
    IalStore(const IalStore&) = delete;
    IalStore& operator=(const IalStore&) = delete;
    ~IalStore()
    {
        // The links are cleared first so that no member is left pointing into freed lists.
        if (owner) unlink_connection(owner);
    }
    void erase(int bucket, EntryList::iterator where)
    {
        // The caller removes the key from the index itself, as ial_find does before it calls this.
        unlink_members(*where);
        buckets[bucket].erase(where);
    }
    void empty()
    {
        // Links go before the entries they point to.
        if (owner) unlink_connection(owner);
        for (auto& b : buckets) b.clear();
        index.clear();
    }
};

// The list of a connection and the address-list state of a channel window,
// kept on their records.
RecordSlot<IalStore> g_store_slot;
// Per channel window; an absent slot reads as 0.
RecordSlot<int> g_channel_state_slot;
RecordSlot<int> g_in_who_slot;

IalStore* store_of(Connection* conn, bool make)
{
    // make creates the slot when missing; owner is set on each call so that empty() and the
    // destructor can clear the links of this connection.
    if (!conn || !conn_is_live(conn)) return nullptr;
    IalStore* st = make ? &conn->state_slots.get(g_store_slot) : conn->state_slots.find(g_store_slot);
    if (st) st->owner = conn;
    return st;
}

int bucket_of(const std::string& key)
{
    // "Bob!" gives 'b' minus 'a' = 1; "[x]!" and an empty key give 26.
    if (key.empty()) return 26;
    int c = text_lower_char(key[0]) - 'a';
    return c < 0 || c > 25 ? 26 : c;
}

int second_of(const std::string& key)
{
    // The folded second character as a number, 0 for a key shorter than two: for "Bob!" it is 'o',
    // 111. The bucket scan compares it before comparing the text.
    return key.size() < 2 ? 0 : static_cast<unsigned char>(text_lower_char(key[1]));
}

// The key of an entry text: up to and with the first "!".
std::string key_of_text(const std::string& text)
{
    std::size_t bang = text.find('!');
    // "nick!user@host" gives "nick!"; a text with no "!" is its own key.
    return bang == std::string::npos ? text : text.substr(0, bang + 1);
}

// Whether an entry holds this address already (case ignored).
bool holds_address(const IalEntry& entry, std::string_view address)
{
    const std::size_t bang = entry.text.find('!');
    // The address held is everything after the first "!"; an entry with no "!" holds an empty one.
    const std::string_view held =
        bang == std::string::npos ? std::string_view() : std::string_view(entry.text).substr(bang + 1);
    // Mostly the very text the server sent before.
    return held == address || text_equal_nocase(held, address);
}

bool starts_with_icase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (text_lower_char(text[i]) != text_lower_char(prefix[i])) return false;
    return true;
}

bool locate(IalStore& st, const std::string& key, int& bucket, EntryList::iterator& where)
{
    // The index is keyed by the folded key, so "Bob!" and "BOB!" find the same entry.
    if (st.has_index) {
        // One buffer for the folded key: a lookup per server line allocates
        // nothing once the buffer has grown to a nick's length.
        static thread_local std::string folded;
        folded.assign(key);
        text_lower(folded);
        auto it = st.index.find(folded);
        if (it == st.index.end()) return false;
        bucket = it->second.first;
        where = it->second.second;
        return true;
    }
    // A match needs the same second character and a text that starts with the key, case ignored.
    bucket = bucket_of(key);
    const int second = second_of(key);
    EntryList& list = st.buckets[bucket];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->number == second && starts_with_icase(it->text, key)) {
            where = it;
            return true;
        }
    }
    return false;
}

IalEntry* insert(IalStore& st, const std::string& text, bool has_note, const std::string& note)
{
    // The text is cut to twice kShortText; the entry joins the end of its bucket, and the index
    // points at that last element.
    const std::string key = key_of_text(text);
    const int bucket = bucket_of(key);
    EntryList& list = st.buckets[bucket];
    list.push_back(IalEntry{text.substr(0, kShortText + kShortText), second_of(key), has_note, note});
    auto it = std::prev(list.end());
    if (st.has_index) st.index[text_lower_copy(key)] = {bucket, it};
    return &*it;
}

void notify(const std::string* nick, Connection* conn)
{
    ial_changed.fire(nick, conn);
}

}  // namespace

void ial_init(Connection* conn)
{
    IalStore* st = store_of(conn, true);
    if (!st) return;
    st->empty();
    st->has_index = true;
    st->on = ial_default_on;
}

void ial_clear(int free_index, Connection* conn)
{
    if (!conn) return;
    if (IalStore* st = conn->state_slots.find(g_store_slot)) {
        st->owner = conn;
        st->empty();
        if (free_index) conn->state_slots.reset(g_store_slot);
    }
    for (WindowRecord* w = win_list; w; w = w->next)
        if (w->conn == conn) {
            w->state_slots.reset(g_channel_state_slot);
            w->state_slots.reset(g_in_who_slot);
        }
    if (conn_is_live(conn)) notify(nullptr, conn);
}

int ial_is_on(Connection* conn)
{
    IalStore* st = store_of(conn, true);
    return st ? st->on : 0;
}

void ial_set_on(int on, Connection* conn)
{
    IalStore* st = store_of(conn, true);
    if (!st) return;
    st->on = on ? 1 : 0;
    if (!on) ial_default_on = 0;
}

IalEntry* ial_find(const std::string& key, const std::string& text, int mode, int* changed,
                   Connection* conn)
{
    // Callers that pass no flag get one that is thrown away.
    int dummy = 0;
    if (!changed) changed = &dummy;
    IalStore* st = store_of(conn, true);
    // A key is a nick of 1 to kShortText characters followed by its "!", so 2 to kShortText + 1
    // characters.
    if (!st || key.size() < 2 || key.back() != '!' || key.size() > kShortText + 1) return nullptr;
    // A nick holding "!" cannot be told apart from its address: it has no
    // entry, or it would be filed under the part before its "!" and never
    // be found (nor dropped) again.
    if (key.find('!') != key.size() - 1) return nullptr;
    int bucket = 0;
    EntryList::iterator where;
    // An unknown nick gets an entry only when adding with a non-empty address, cut to kShortText
    // characters.
    if (!locate(*st, key, bucket, where)) {
        if (mode != kIalAdd || text.empty()) return nullptr;
        *changed = 1;
        return insert(*st, key + text.substr(0, kShortText), false, std::string());
    }
    switch (mode) {
    case kIalFind:
        return &*where;
    case kIalAdd: {
        // The same address leaves the entry and *changed untouched.
        if (holds_address(*where, text)) return &*where;
        where->text = key + text.substr(0, kShortText);
        *changed = 1;
        return &*where;
    }
    case kIalRemove:
        // The key leaves the index before the entry it points at is erased.
        if (st->has_index) st->index.erase(text_lower_copy(key));
        st->erase(bucket, where);
        *changed = 1;
        return nullptr;
    // Here text is the new nick: "old!u@h" renamed to "new" becomes "new!u@h", keeping its note.
    case kIalRename: {
        if (st->has_index) st->index.erase(text_lower_copy(key));
        const std::size_t bang = where->text.find('!');
        // A new nick that holds "!" can have no entry: the old one just goes.
        if (bang == std::string::npos || text.empty() || text.find('!') != std::string::npos) {
            st->erase(bucket, where);
            *changed = 1;
            return nullptr;
        }
        const std::string new_text = text.substr(0, kShortText) + where->text.substr(bang);
        const bool has_note = where->has_note;
        const std::string note = where->note;
        st->erase(bucket, where);
        // A rename onto a nick that already has an entry replaces that entry.
        int b2 = 0;
        EntryList::iterator w2;
        const std::string new_key = key_of_text(new_text);
        // An entry already filed under the new key is dropped, so that each key keeps one entry.
        if (locate(*st, new_key, b2, w2)) {
            if (st->has_index) st->index.erase(text_lower_copy(new_key));
            st->erase(b2, w2);
        }
        *changed = 1;
        // The entry moves to the new key's bucket at a new address; member links to the old one
        // were cleared by the erase.
        return insert(*st, new_text, has_note, note);
    }
    default:
        return nullptr;
    }
}

int ial_update(const std::string* nick, const std::string* address, int rename, Connection* conn)
{
    IalStore* st = store_of(conn, true);
    if (!st) return 0;
    // With the list off, or with no nick, the result is only the on state.
    if (!st->on || !nick) return st->on;
    // A missing address, an empty nick or one longer than kShortText changes nothing.
    if (!address || nick->empty() || nick->size() > kShortText) return 0;
    int changed = 0;
    ial_find(*nick + "!", *address, rename ? kIalRename : kIalAdd, &changed, conn);
    if (!changed) return 0;
    // For a rename the address argument carries the new nick, and the signal names that one.
    const std::string& who = rename ? *address : *nick;
    return ial_changed.fire(&who, conn) ? 1 : 0;
}

// Works like ial_update but remembers the entry on the channel member, so that a later line from
// the same address skips the lookup.
int ial_update_member(WindowRecord* rec, StringNode* member, const std::string& nick,
                      const std::string& address, Connection* conn)
{
    // Only a member of a channel window of this connection holds a link to
    // this connection's list.
    if (!member || !rec || rec->conn != conn || rec->type != kWinChannel)
        return ial_update(&nick, &address, 0, conn);
    IalStore* st = store_of(conn, true);
    if (!st) return 0;
    if (!st->on) return 0;
    if (nick.empty() || nick.size() > kShortText) return 0;
    // The entry the member links to holds that address already: nothing
    // changes, as the lookup by nick would have found.
    if (const auto* linked = reinterpret_cast<const IalEntry*>(member->extra[kNickAddressLink]))
        if (holds_address(*linked, address)) return 0;
    int changed = 0;
    IalEntry* entry = ial_find(nick + "!", address, kIalAdd, &changed, conn);
    // The link is set even when nothing changed, and becomes 0 when no entry was found or made.
    member->extra[kNickAddressLink] = reinterpret_cast<std::intptr_t>(entry);
    if (!changed) return 0;
    return ial_changed.fire(&nick, conn) ? 1 : 0;
}

int ial_shares_channel(const std::string& nick, Connection* conn, WindowRecord* skip)
{
    if (nick.empty()) return 0;
    // skip, when given, is a channel window whose membership does not count.
    return nicklist_any_channel_with(nick, conn, skip) ? 1 : 0;
}

void ial_forget_channel(WindowRecord* rec)
{
    // A pointer that is no longer a window record, or is not a channel, is ignored.
    if (!rec || !win_is_record(rec) || rec->type != kWinChannel) return;
    Connection* conn = rec->conn;
    rec->state_slots.reset(g_channel_state_slot);
    if (!conn_is_live(conn)) return;
    int removed = 0;
    // Each member seen on no other channel of the connection loses its entry; one notification
    // with null covers them all.
    for (StringNode* n = rec->nick_list; n; n = n->next) {
        if (ial_shares_channel(n->text, conn, rec)) continue;
        int changed = 0;
        ial_find(n->text + "!", std::string(), kIalRemove, &changed, conn);
        removed |= changed;
    }
    if (removed) notify(nullptr, conn);
}

// Forgetting and dropping a channel do the same thing.
void ial_drop_channel(WindowRecord* rec)
{
    ial_forget_channel(rec);
}

void ial_forget_nick(WindowRecord* rec, const std::string& nick, int force, Connection* conn)
{
    // The channel's members are forgotten before the nick itself.
    if (rec) ial_forget_channel(rec);
    if (nick.empty() || !conn_is_live(conn)) return;
    // Without force, a nick still seen on any channel keeps its entry.
    if (!force && ial_shares_channel(nick, conn)) return;
    int changed = 0;
    ial_find(nick + "!", std::string(), kIalRemove, &changed, conn);
    if (!changed) return;
    // A nick forgotten while still on a channel leaves that channel's list
    // incomplete: its state is decided anew when next asked.
    if (force)
        for (WindowRecord* w = win_list; w; w = w->next)
            if (w->conn == conn && w->type == kWinChannel && nicklist_find(w, nick))
                w->state_slots.reset(g_channel_state_slot);
    notify(&nick, conn);
}

IalEntry* ial_lookup(const std::string& nick, IalResult& result, Connection* conn)
{
    result.text.clear();
    if (nick.empty()) return nullptr;
    int changed = 0;
    // The nick is cut to kShortText characters, and the result holds at most kShortText characters
    // of the entry's text.
    IalEntry* e = ial_find(nick.substr(0, kShortText) + "!", std::string(), kIalFind, &changed, conn);
    if (e) result.text = e->text.substr(0, kShortText);
    return e;
}

int ial_set_note(const std::string& nick, const std::string& note, Connection* conn)
{
    IalResult r;
    IalEntry* e = ial_lookup(nick, r, conn);
    if (!e) return 0;
    // An empty note clears it.
    e->has_note = !note.empty();
    e->note = note.substr(0, kMediumText);
    return 1;
}

int ial_channel_state(const WindowRecord* rec)
{
    if (!rec) return 0;
    const int* state = rec->state_slots.find(g_channel_state_slot);
    return state ? *state : 0;
}

void ial_set_channel_state(const WindowRecord* rec, int state)
{
    if (!rec) return;
    // The state is not part of the record's value.
    RecordSlots& held = const_cast<WindowRecord*>(rec)->state_slots;
    // State 0 removes the slot, which then reads as 0.
    if (state) held.get(g_channel_state_slot) = state;
    else held.reset(g_channel_state_slot);
}

int ial_channel_in_who(const WindowRecord* rec)
{
    if (!rec) return 0;
    const int* on = rec->state_slots.find(g_in_who_slot);
    return on ? *on : 0;
}

void ial_set_channel_in_who(const WindowRecord* rec, int on)
{
    if (!rec) return;
    RecordSlots& held = const_cast<WindowRecord*>(rec)->state_slots;
    if (on) held.get(g_in_who_slot) = 1;
    else held.reset(g_in_who_slot);
}

// Counts the entries matching the mask (and, for kind 0, on the channel) when n is 0 or less, else
// gives the n-th match, counted from 1, or one property of it.
int ial_query(const std::string& mask_in, const std::string& channel, int n,
              const std::string& property, int kind, std::string& out, Connection* conn)
{
    out.clear();
    IalStore* st = store_of(conn, false);
    if (!st) return 0;
    WindowRecord* chan = nullptr;
    // For kind 0, a channel other than "*" must be an open window of the connection, or the result
    // is 0.
    if (kind == 0 && channel != "*") {
        chan = win_find_channel(channel, conn);
        if (!chan) return 0;
    }
    std::string mask = mask_in;
    // A mask with no "!", "@" or "." is a nick: "bob" becomes "bob!*@*".
    if (mask != "*" && mask.find_first_of("!@.") == std::string::npos) mask += "!*@*";
    auto matches = [&](const IalEntry& e) {
        if (mask != "*" && !wild_match(mask, e.text, 0, 1)) return false;
        // For kind 0 with a channel, the entry's nick, its key without the "!", must be in that
        // channel's nick list.
        if (kind == 0 && chan) return nicklist_find(chan, key_of_text(e.text).substr(0, key_of_text(e.text).size() - 1)) != nullptr;
        return true;
    };
    int count = 0;
    const IalEntry* found = nullptr;
    // Matches are counted bucket by bucket, a to z and then the rest, and in order of insertion
    // within a bucket.
    for (auto& b : st->buckets) {
        for (const IalEntry& e : b) {
            if (!matches(e)) continue;
            ++count;
            if (n >= 1 && count == n) { found = &e; break; }
        }
        if (found) break;
    }
    // A count is always a result, so a count of 0 still gives 1.
    if (n <= 0) {
        out = std::to_string(count);
        return 1;
    }
    if (!found) return 0;
    const std::size_t bang = found->text.find('!');
    const std::string nick = found->text.substr(0, bang);
    const std::string addr = bang == std::string::npos ? std::string() : found->text.substr(bang + 1);
    const std::size_t at = addr.find('@');
    // The property is matched without case and without a leading "."; an unknown one gives the
    // whole text.
    std::string prop = text_lower_copy(property);
    if (!prop.empty() && prop[0] == '.') prop.erase(0, 1);
    if (prop.empty()) out = found->text;
    else if (prop == "nick") out = nick;
    else if (prop == "pnick" && kind == 0) {
        std::string pre;
        if (chan) {
            // The prefix comes from the member's modes on the channel; with channel "*" the nick
            // comes without it.
            if (StringNode* nn = nicklist_find(chan, nick)) isupport_prefix_chars(pre, nn->number, conn);
        }
        out = pre + nick;
    } else if (prop == "addr") out = addr;
    else if (prop == "user") out = at == std::string::npos ? addr : addr.substr(0, at);
    else if (prop == "host") out = at == std::string::npos ? std::string() : addr.substr(at + 1);
    else if (prop == "mark") out = found->has_note ? found->note : std::string();
    else out = found->text;
    return 1;
}
