// Window records, the window list and every lookup into it.
#include "model/window_record.h"
#include "model/window_order.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <new>

#include "model/connection.h"
#include "model/nick_list.h"
#include "model/window_speech.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"

WindowRecord* win_list = nullptr;
WidgetRef<QWidget> win_active;
std::uint64_t win_creation_counter = 0;
Signal<void(WindowRecord*)> win_record_freeing;
Signal<void(const WinListChange&)> win_list_changed;

void win_list_change(int kind, WindowRecord* rec, int mode)
{
    win_list_changed.fire(WinListChange{kind, rec, mode});
}

namespace {

// Indexes over the window list, so that finding a record by its window or
// itself costs constant time however many windows are open.
std::unordered_set<const WindowRecord*> g_listed;
// The record last found listed: a busy channel asks about its one window
// many times a line. Cleared as that record leaves the list.
const WindowRecord* g_last_listed = nullptr;
// Every record whose window was set, by that window (a window may be set in
// more than one record: the first listed one answers, as in list order).
std::unordered_multimap<const QWidget*, WindowRecord*> g_by_widget;
// The last listed record as last seen: only a hint, which win_record_new walks forward to the real
// end before use, win_record_free moves to the record before a freed tail (or nulls when the head
// goes), and win_list_renumber finds again; null means it must be found from the head.
WindowRecord* g_tail = nullptr;
// Every listed record with a number, by that number. A number is given once,
// when the record is made, and freed with the record.
std::unordered_map<int, WindowRecord*> g_by_number;
// Each listed record's place in the list, and the place given last.
std::unordered_map<const WindowRecord*, std::uint64_t> g_place;
// win_list_renumber starts again from 0, so a place is comparable only with other places given
// since the last renumbering.
std::uint64_t g_last_place = 0;
// Listed records whose speech setting is on.
int g_speech_on = 0;
// Every listed record with a name, by its name folded to lower case, in
// list order. Left alive at exit: records may outlive the static objects.
using NameIndex = std::unordered_map<std::string, std::vector<WindowRecord*>>;
NameIndex& by_name()
{
    static NameIndex* index = new NameIndex;
    return *index;
}

// Leaves the head null even when it was already null, so a second free or a later walk of the
// record's list sees it empty.
void free_list(StringNode*& head)
{
    if (head)
        strlist_free(&head);
    head = nullptr;
}

}  // namespace

// ---- Records ----

namespace {

// A steady clock is used so that changing the system time does not move idle times; its starting
// point is unspecified, so only differences between readings mean anything.
std::int64_t steady_seconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Replaceable so that idle times can be driven by another clock; every idle computation reads
// through win_idle_clock.
std::int64_t (*win_idle_clock_source)() = steady_seconds;
QWidget* (*win_focused_source)() = nullptr;

std::int64_t win_idle_clock()
{
    return win_idle_clock_source();
}

long win_idle_seconds(const WindowRecord* rec)
{
    if (!rec)
        return 0;
    // Example: a message noted at 100 and a clock of 130 gives 30 seconds.
    const std::int64_t d = win_idle_clock() - rec->message_clock;
    // A negative difference (a clock source replaced or going back) reads as 0, and one beyond
    // 2^31-1 is capped so it fits a 32-bit long.
    return d < 0 ? 0 : d > 0x7fffffff ? 0x7fffffffL : static_cast<long>(d);
}

void win_note_message(WindowRecord* rec)
{
    if (rec)
        rec->message_clock = win_idle_clock();
}

WindowRecord* win_record_new(int with_number)
{
    WindowRecord* rec = new (std::nothrow) WindowRecord();
    if (!rec)
        return nullptr;
    rec->creation_seq = win_creation_counter++;
    if (with_number) {
        rec->number = win_alloc_id();
        // When the list is empty or the hint is unknown the walk starts at the head; either way
        // the loop below goes on to the true last record.
        if (!win_list || !g_tail)
            g_tail = win_list;
        while (g_tail && g_tail->next)
            g_tail = g_tail->next;
        if (g_tail)
            g_tail->next = rec;
        else
            win_list = rec;
        g_tail = rec;
        // Each new place is larger than any given before, so places keep rising along the list
        // without a walk.
        g_place[rec] = ++g_last_place;
        g_listed.insert(rec);
        // win_alloc_id gives 0 when every number is taken; such a record is listed but cannot be
        // found by number.
        if (rec->number > 0)
            g_by_number[rec->number] = rec;

    }
    return rec;
}

Signal<int(int)> win_ids_taken;

namespace {
int last_window_id = 0;
}  // namespace

int win_id_in_use(int id)
{
    if (conn_by_id(id))
        return 1;
    if (win_record_by_id(id))
        return 1;
    if (win_ids_taken.any(id))
        return 1;
    return 0;
}

int win_alloc_id()
{
    // At most 14999 tries, each moving last_window_id one on, so every number is visited once
    // before giving up. Example: after 14999 the next candidate, 15000, wraps to 1.
    for (int tries = 0; tries < 14999; ++tries) {
        int n = last_window_id + 1;
        if (n > 14999 || n < 1)
            n = 1;
        last_window_id = n;
        if (!win_id_in_use(n))
            return n;
    }
    return 0;
}

void win_alloc_id_set_last(int last)
{
    // An out-of-range value restarts the count, so the next number tried is 1.
    last_window_id = (last < 0 || last > 14999) ? 0 : last;
}

int win_record_free(WindowRecord* rec)
{
    if (!rec)
        return 0;
    // The window's log.
    win_record_freeing.fire(rec);
    rec->log_file = -1;
    // The lists.
    free_list(rec->chan_list);
    free_list(rec->topic_history);
    // Counted only when the record had members, so callers holding a member node look it up again.
    if (rec->nick_list)
        ++nicklist_changes;
    free_list(rec->nick_list);
    free_list(rec->proto_list);
    hash_clear(&rec->nick_hash, 1);
    free_list(rec->lines);
    free_list(rec->lines2);
    free_list(rec->press_points);
    free_list(rec->history[0]);
    free_list(rec->history[1]);
    for (auto& l : rec->chan_lists)
        free_list(l);
    rec->marker_line = nullptr;
    // Font, icon and menu go with the record.
    rec->font.reset();
    rec->icon.reset();
    rec->system_menu.reset();

    // Unlink.
    ++live_generation;
    // Cleared before the record is deleted so that win_is_record never answers from the freed
    // address.
    if (rec == g_last_listed)
        g_last_listed = nullptr;
    // A loose record was never indexed or linked: erase returns 0 and only the delete below runs.
    if (g_listed.erase(rec)) {
        // The number's entry is dropped only while it still points at this record.
        if (auto it = g_by_number.find(rec->number); it != g_by_number.end() && it->second == rec)
            g_by_number.erase(it);
        g_place.erase(rec);
        if (rec->speech == 1)
            --g_speech_on;
        if (win_list == rec) {
            win_list = rec->next;
            if (g_tail == rec)
                g_tail = nullptr;
        } else {
            // Unlinking a record that is not the head walks the list from the head to find its
            // predecessor.
            for (WindowRecord* r = win_list; r; r = r->next) {
                if (r->next == rec) {
                    r->next = rec->next;
                    if (g_tail == rec)
                        g_tail = r;
                    break;
                }
            }
        }
    }
    delete rec;
    return 1;
}

void win_index_move(WindowRecord* rec, const QWidget* from, const QWidget* to)
{
    if (from == to)
        return;
    if (from) {
        // A window leaving its record counts as something a running script may stand on going.
        ++live_generation;
        auto range = g_by_widget.equal_range(from);
        // Only this record's one entry for the old window is removed; other records set to the
        // same window keep theirs.
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == rec) {
                g_by_widget.erase(it);
                break;
            }
    }
    if (to)
        g_by_widget.emplace(to, rec);
}

void win_name_index_move(WindowRecord* rec, const std::string& from, const std::string& to)
{
    if (from == to)
        return;
    NameIndex& index = by_name();
    if (!from.empty()) {
        auto it = index.find(from);
        if (it != index.end()) {
            std::vector<WindowRecord*>& v = it->second;
            // Removes every occurrence of the record, and the name's slot goes once no record
            // holds that name.
            v.erase(std::remove(v.begin(), v.end(), rec), v.end());
            if (v.empty())
                index.erase(it);
        }
    }
    if (!to.empty()) {
        std::vector<WindowRecord*>& v = index[to];
        // List order is creation order.
        auto at = std::upper_bound(v.begin(), v.end(), rec, [](const WindowRecord* a, const WindowRecord* b) {
            return a->creation_seq < b->creation_seq;
        });
        v.insert(at, rec);
    }
}

WindowName& WindowName::set(std::string text)
{
    std::string::operator=(std::move(text));
    // A record that is not listed gets an empty key, so loose records never enter the name index.
    std::string key = win_is_record(owner_) ? text_lower_copy(*this) : std::string();
    if (key != key_) {
        win_name_index_move(owner_, key_, key);
        key_ = std::move(key);
    }
    return *this;
}

void win_speech_store(WindowRecord* rec, int value)
{
    if (!rec)
        return;
    const bool listed = win_is_record(rec);
    // The count holds listed records with speech 1 only: the old value is taken out before the new
    // one is put in.
    if (listed && rec->speech == 1)
        --g_speech_on;
    rec->speech = value;
    if (listed && value == 1)
        ++g_speech_on;
}

int win_speech_on_count()
{
    return g_speech_on;
}

unsigned long live_generation = 0;

WindowRecord* win_record_of(const QWidget* hwnd)
{
    if (!hwnd)
        return nullptr;
    // A destroyed window's address may come again for another widget: the
    // record must still hold this very window.
    WindowRecord* found = nullptr;
    auto range = g_by_widget.equal_range(hwnd);
    for (auto it = range.first; it != range.second; ++it) {
        WindowRecord* r = it->second;
        // Both tests matter: the record must still hold this very widget and still be listed;
        // among several, the one made first answers.
        if (r->hwnd.get() == hwnd && g_listed.count(r) &&
            (!found || r->creation_seq < found->creation_seq))
            found = r;
    }
    return found;
}

WindowRecord* win_record_by_id(int number)
{
    if (number <= 0)
        return nullptr;
    auto it = g_by_number.find(number);
    // Also checks that the mapped record still carries that number.
    return it != g_by_number.end() && it->second->number == number ? it->second : nullptr;
}

int win_is_record(const void* pointer)
{
    if (!pointer)
        return 0;
    // The pointer is only compared and looked up, never dereferenced, so any address can be
    // tested.
    if (pointer == g_last_listed)
        return 1;
    const auto* rec = static_cast<const WindowRecord*>(pointer);
    if (!g_listed.count(rec))
        return 0;
    g_last_listed = rec;
    return 1;
}

int win_count() { return static_cast<int>(g_listed.size()); }

std::uint64_t win_list_place(const WindowRecord* rec)
{
    auto it = g_place.find(rec);
    return it == g_place.end() ? 0 : it->second;
}

void win_list_renumber()
{
    g_last_place = 0;
    for (WindowRecord* r = win_list; r; r = r->next) {
        // Places start again from 1 in the sorted order, and the tail hint is set to the true last
        // record.
        g_place[r] = ++g_last_place;
        // The next record is listed after the last one, found here once.
        if (!r->next)
            g_tail = r;
    }
}

void win_count_second()
{
    for (WindowRecord* rec = win_list; rec; rec = rec->next)
        ++rec->seconds;
}

// ---- Lookups ----

bool win_is_open(const WindowRecord* rec)
{
    return rec && win_is_record(rec) && rec->hwnd.get();
}

const std::vector<WindowRecord*>& win_named(const std::string& name)
{
    static const std::vector<WindowRecord*> none;
    // An empty name never matches; the static empty vector is returned for none, so the reference
    // stays valid.
    if (name.empty())
        return none;
    const NameIndex& index = by_name();
    auto it = index.find(text_lower_copy(name));
    return it == index.end() ? none : it->second;
}

WindowRecord* win_find_channel(const std::string& name, Connection* conn)
{
    for (WindowRecord* w : win_named(name))
        if (w->type == kWinChannel && w->conn == conn && w->hwnd.get())
            return w;
    return nullptr;
}

WindowRecord* win_find_by_name(const std::string& name, Connection* conn)
{
    for (WindowRecord* r : win_named(name)) {
        if (!r->hwnd.get())
            continue;
        // Records of unknown types and queries with a subtype outside 1..4 never match a name.
        if (r->type < 0 || r->type > 9)
            continue;
        if (r->type == kWinQuery && (r->subtype < 1 || r->subtype > 4))
            continue;
        if (conn) {
            bool bound = r->type == kWinStatus || r->type == kWinChannel ||
                         r->type == kWinChanList || r->type == kWinLinks ||
                         (r->type == kWinQuery &&
                          (r->subtype == kQueryPrivate || r->subtype == kQueryMessages));
            if (bound && r->conn != conn)
                continue;
        }
        return r;
    }
    return nullptr;
}

WindowRecord* win_find_by_type(int type, Connection* conn)
{
    for (WindowRecord* r = win_list; r; r = r->next) {
        if (r->type != type)
            continue;
        if (conn && r->conn != conn)
            continue;
        return r;
    }
    return nullptr;
}

int win_special_name_kind(const std::string& name)
{
    if (name.empty() || name[0] != '@')
        return 0;
    // A lone "@" is tested before the words; "@123" gives 16 while "@abc" gives 0.
    if (name.size() == 1)
        return 8;
    if (text_equal_nocase(name, "@desktop"))
        return 1;
    if (text_equal_nocase(name, "@kest"))
        return 2;
    if (text_equal_nocase(name, "@mdi"))
        return 4;
    if (name.size() > 1 && text_is_digits(std::string_view(name).substr(1)))
        return 16;
    return 0;
}

// ---- Activity ----

int win_activity_rank(int level)
{
    // The ranks reorder the level values so that none < other text < message < highlight.
    switch (level) {
    case kActivityText:
        return 1;
    case kActivityMessage:
        return 2;
    case kActivityHighlight:
        return 3;
    default:
        return 0;
    }
}

int win_activity_after(int current, int kind)
{
    if (kind != kActivityText && kind != kActivityMessage && kind != kActivityHighlight)
        return current;
    // Example: current message (1) and a line of other text (3): rank 1 is not above 2, so the
    // level stays 1; an unknown kind leaves it as it is.
    return win_activity_rank(kind) > win_activity_rank(current) ? kind : current;
}

int win_clear_activity(WindowRecord* rec)
{
    // An unlisted record or one with no activity reports 0 and is left untouched.
    if (!win_is_record(rec) || rec->activity == kActivityNone)
        return 0;
    rec->activity = kActivityNone;
    return 1;
}


void win_topic_history_add(WindowRecord* rec, const std::string& topic)
{
    if (!rec || topic.empty())
        return;
    // When the prepend gives null the head is kept as it was.
    if (StringNode* head = strlist_prepend(rec->topic_history, std::string_view(topic), 1, 0))
        rec->topic_history = head;
    int kept = 0;
    for (StringNode* n = rec->topic_history; n; n = n->next)
        if (++kept == kTopicHistoryMax) {
            while (n->next)
                rec->topic_history = strlist_remove(rec->topic_history, n->next);
            break;
        }
}
