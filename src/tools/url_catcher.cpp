#include "tools/url_catcher.h"

#include <cctype>
#include <cstring>

#include "app/frame_proc.h"
#include "app/startup.h"
#include "bars/toolbar_buttons.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "display/address_open.h"
#include "display/draw.h"
#include "display/hotlinks.h"
#include "model/line_buffer.h"
#include "tools/url_list_window.h"

namespace {

// One row of the prefix table: kind 1 a scheme, 2 a host name prefix, 4 an
// e-mail address; the flags say how an address is completed and opened.
struct UrlPrefix {
    const char* prefix;
    int kind;
    int flags;
};
enum UrlPrefixFlag : int {
    kOpenDirect = 0x02,      // the desktop opens it, no browser hand-over
    kAddMailto = 0x04,
    kAddHttp = 0x08,
    kAddFtp = 0x10,
    kDropSlashes = 0x20,     // up to two slashes or backslashes after the first ':'
    kTwoSlashes = 0x40,      // two slashes follow the first ':'
    kPassOn = 0x80,          // a web or FTP address the frame may open
};
extern const UrlPrefix kUrlPrefixes[];

int g_scanning = 0;       // a nested scan returns at once
bool g_changed = false;
int g_print_listener = 0;
int g_save_listener = 0;
int g_hotlink_listener = 0;

bool mail_char(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_';
}

// The length of the UTF-8 letter or digit that begins at `at` (a Turkish
// letter inside an e-mail address is part of it); 0 for anything else,
// a broken sequence too.
std::size_t mail_letter_at(std::string_view s, std::size_t at)
{
    const int n = utf8_letter_or_digit_at(s, at);
    return n > 1 ? static_cast<std::size_t>(n) : 0;
}

// The length of the part of an e-mail address that begins at `at`: one
// ASCII letter, digit, "-", "." or "_", or one UTF-8 letter; 0 when none.
std::size_t mail_part_at(std::string_view s, std::size_t at)
{
    const unsigned char c = static_cast<unsigned char>(s[at]);
    if (c < 0x80)
        return mail_char(c) ? 1 : 0;
    return mail_letter_at(s, at);
}

// The start of the e-mail part that ends just before `end`, or `end` when
// none does.
std::size_t mail_part_before(std::string_view s, std::size_t end)
{
    std::size_t lead = end;
    for (int back = 0; back < 4 && lead > 0; ++back) {
        --lead;
        if ((static_cast<unsigned char>(s[lead]) & 0xC0) != 0x80)
            break;
    }
    return lead < end && mail_part_at(s, lead) == end - lead ? lead : end;
}

// The end of a scheme or host address: a control character, a blank, ")",
// ">", "]", 127 or any byte above it.
bool ends_address(unsigned char c)
{
    return c < 32 || c == ' ' || c == ')' || c == '>' || c == ']' || c >= 127;
}

// The end of the scheme or host address that goes on at `from`, and its
// length in characters in `chars`. A Turkish letter or any other UTF-8
// letter or digit is part of it ("http://örnek.tr/ışık"); another
// non-ASCII character or a broken byte ends it. A ")" or "]" that closes a
// "(" or "[" of the address itself belongs to it, as in an IPv6 host
// "http://[::1]:8080/" or a path "wiki/Kale_(yapı)".
std::size_t address_end(std::string_view s, std::size_t from, std::size_t& chars)
{
    int round = 0, square = 0;
    std::size_t end = from;
    while (end < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[end]);
        std::size_t n = 1;
        if (c >= 0x80) {
            n = mail_letter_at(s, end);
            if (n == 0)
                break;
        } else if (c == ')' && round > 0) {
            --round;
        } else if (c == ']' && square > 0) {
            --square;
        } else if (ends_address(c)) {
            break;
        } else if (c == '(') {
            ++round;
        } else if (c == '[') {
            ++square;
        }
        end += n;
        ++chars;
    }
    return end;
}

std::string without_trailing_slashes(std::string_view s)
{
    while (!s.empty() && (s.back() == '/' || s.back() == '\\'))
        s.remove_suffix(1);
    return std::string(s);
}

// The address without its scheme and trailing slashes.
std::string bare_address(std::string_view s)
{
    const std::size_t at = s.find("://");
    if (at != std::string_view::npos)
        s.remove_prefix(at + 3);
    return without_trailing_slashes(s);
}

// Puts a new entry at its sorted place (the list sort's mode 11); its node.
// The walk compares the entries where they stand: a full list is walked for
// every caught address.
StringNode* insert_sorted(const std::string& entry)
{
    StringNode probe;
    probe.text = entry;
    StringNode* before = nullptr;
    for (StringNode* p = main_settings.url_list; p; p = p->next) {
        if (strlist_compare_urls(&probe, p) < 0) {
            before = p;
            break;
        }
    }
    StringNode* one = strlist_append(nullptr, std::string_view(entry), 0);
    if (one)
        main_settings.url_list = strlist_splice(main_settings.url_list, before, one);
    return one;
}

int position_of(const StringNode* node)
{
    int n = 1;
    for (StringNode* p = main_settings.url_list; p; p = p->next, ++n)
        if (p == node)
            return n;
    return 0;
}

void after_print(const LinePrinted& line)
{
    if (line.event != kPrintCaught)
        return;
    // Every printed line comes here: with nothing to catch, it is not read.
    if (!url_catch_wanted(line.url_flags, print_options.message))
        return;
    // A peer's legacy letters are caught as the window shows them, so that
    // "http://\xF6rnek.tr/" in a Latin-5 line is the address "http://örnek.tr/".
    if (line.rec && utf8_detect(line.text) == 0) {
        url_catch(display_text_utf8(line.rec, std::string(line.text)), line.url_flags, print_options.message);
        return;
    }
    url_catch(line.text, line.url_flags, print_options.message);
}

void save_at_exit()
{
    url_save_list(opt(OPT_URL_DELETE_ON_EXIT) ? 1 : 0);
}

}  // namespace

// ---- Entries ----

namespace {

// The place of the mark "URL:" that ends an entry's description.
std::size_t url_entry_mark(std::string_view entry)
{
    // A caught entry repeats its address as its description: the mark in
    // the middle parts them, even when the address holds "URL:" itself.
    if (entry.size() > 6 && (entry.size() - 6) % 2 == 0) {
        const std::size_t half = (entry.size() - 6) / 2;
        if (entry.substr(2 + half, 4) == "URL:" && entry.substr(2, half) == entry.substr(6 + half))
            return 2 + half;
    }
    // Else the first mark after which the rest is one word (an address has
    // no blank; a description may), else the first mark.
    const std::size_t first = entry.find("URL:");
    for (std::size_t at = first; at != std::string_view::npos; at = entry.find("URL:", at + 1))
        if (entry.find(' ', at) == std::string_view::npos)
            return at;
    return first;
}

}  // namespace

std::string url_entry_address(std::string_view entry)
{
    const std::size_t at = url_entry_mark(entry);
    return at == std::string_view::npos ? std::string() : std::string(entry.substr(at + 4));
}

std::string url_entry_description(std::string_view entry)
{
    if (entry.size() <= 2)
        return {};
    const std::size_t at = url_entry_mark(entry);
    return std::string(entry.substr(2, at == std::string_view::npos || at < 2 ? std::string_view::npos : at - 2));
}

char url_entry_state(std::string_view entry)
{
    const std::size_t a = entry.find_first_not_of(' ');
    return a == std::string_view::npos ? '?' : entry[a];
}

std::string url_entry_line(std::string_view entry)
{
    return std::string(" ") + url_entry_state(entry) + "\t" + url_entry_description(entry) + "\tURL:" +
           url_entry_address(entry);
}

StringNode* url_find(std::string_view text, int exact)
{
    // Every address of every printed line is looked up here: the entries
    // are compared where they stand, without a copy of each.
    auto trimmed = [](std::string_view s) {
        while (!s.empty() && (s.back() == '/' || s.back() == '\\'))
            s.remove_suffix(1);
        return s;
    };
    const std::string_view want = trimmed(text);
    if (want.empty())
        return nullptr;
    for (StringNode* p = main_settings.url_list; p; p = p->next) {
        const std::string_view entry = p->text;
        const std::size_t mark = url_entry_mark(entry);
        if (mark == std::string_view::npos)
            continue;
        const std::string_view have = trimmed(entry.substr(mark + 4));
        if (text_equal_nocase(have, want))
            return p;
        if (!exact) {
            const std::size_t at = have.find("://");
            const std::string_view bare = at == std::string_view::npos ? std::string_view() : trimmed(have.substr(at + 3));
            if (!bare.empty() && text_equal_nocase(bare, want))
                return p;
        }
    }
    return nullptr;
}

StringNode* url_entry_at(int n)
{
    StringNode* p = main_settings.url_list;
    for (int i = 1; p && i < n; ++i)
        p = p->next;
    return n >= 1 ? p : nullptr;
}

int url_count()
{
    return strlist_count(main_settings.url_list);
}

bool url_state_fits(char state)
{
    return state > ' ' && state < 127;
}

int url_set_entry(char state, const std::string& description, const std::string& address,
                  const std::string& old_address)
{
    if (address.empty() || (state && !url_state_fits(state)))
        return 0;
    // An entry of the same address, also without scheme and trailing
    // slashes, gives way to the new one.
    const std::string bare = text_lower_copy(bare_address(address));
    const std::string old_bare = text_lower_copy(bare_address(old_address));
    for (StringNode* p = main_settings.url_list; p;) {
        StringNode* next = p->next;
        const std::string have = text_lower_copy(bare_address(url_entry_address(p->text)));
        if (have == bare || (!old_address.empty() && have == old_bare))
            url_remove(p);
        p = next;
    }
    if (url_count() >= kUrlListMax)
        return 0;
    const std::string entry = std::string(1, state ? state : '?') + ":" +
                              (description.empty() ? address : description) + "URL:" + address;
    StringNode* node = insert_sorted(entry);
    if (!node)
        return 0;
    g_changed = true;
    url_list_window_inserted(position_of(node), node->text);
    return 1;
}

int url_add(const std::string& address)
{
    if (address.empty() || url_count() >= kUrlListMax)
        return 0;
    // While new entries go first, the newest caught address heads the list
    // (the unconfirmed entries lead it then), in the window and the file.
    const std::string entry = "?:" + address + "URL:" + address;
    StringNode* node = nullptr;
    if (opt(OPT_URL_NEW_AT_TOP)) {
        node = strlist_append(nullptr, std::string_view(entry), 0);
        if (node)
            main_settings.url_list = strlist_splice(main_settings.url_list, main_settings.url_list, node);
    } else {
        node = insert_sorted(entry);
    }
    if (!node)
        return 0;
    g_changed = true;
    url_list_window_inserted(position_of(node), node->text);
    if (!url_list_window_in_view())
        toolbar_show_urls_state(1);
    return 1;
}

void url_remove(StringNode* entry)
{
    const int n = position_of(entry);
    if (!n)
        return;
    url_list_window_removed(n);
    main_settings.url_list = strlist_remove(main_settings.url_list, entry);
    g_changed = true;
}

void url_list_touch()
{
    g_changed = true;
}

void url_list_sort()
{
    main_settings.url_list = strlist_sort(main_settings.url_list, 11);
}

const std::string& url_list_file()
{
    if (main_settings.urls_file.empty()) {
        main_settings.urls_file = "urls.ini";
        file_abs_settings_dir(main_settings.urls_file);
    }
    return main_settings.urls_file;
}

int url_save_list(int forget)
{
    if (forget) {
        for (StringNode* p = main_settings.url_list; p;) {
            StringNode* next = p->next;
            if (url_entry_state(p->text) == '?')
                main_settings.url_list = strlist_remove(main_settings.url_list, p);
            p = next;
        }
    } else if (!g_changed) {
        return 1;
    }
    const std::string& path = url_list_file();
    const bool written = main_settings.url_list ? ini_save_list_file(path, "[urls]", main_settings.url_list) == 1
                                                : ini_remove_section(path, "[urls]") >= 0;
    // A list that did not reach its file is still to be written.
    g_changed = !written;
    return written ? 1 : 0;
}

int url_save_list_as(const std::string& path)
{
    const std::string before = url_list_file();
    main_settings.urls_file = path;
    g_changed = true;
    if (url_save_list(0))
        return 1;
    main_settings.urls_file = before;
    return 0;
}

void url_list_load(const std::string& path)
{
    main_settings.urls_file = path;
    strlist_free(&main_settings.url_list);
    StringNode* list = ini_load_list_file(url_list_file(), "[urls]", 2, 0);
    // A file bigger than the list may hold keeps its first entries.
    int n = 0;
    for (StringNode* p = list; p && n < kUrlListMax; p = p->next, ++n)
        main_settings.url_list = strlist_append(main_settings.url_list, std::string_view(p->text), 0);
    strlist_free(&list);
    url_list_sort();
    g_changed = false;
    url_list_refill(std::string());
}

// ---- Catching ----

bool url_catch_wanted(int flags, int message)
{
    return opt(OPT_CATCH_URLS) || (flags & 2) || (opt(OPT_CATCH_EMAIL) && message);
}

int url_catch(std::string_view line, int flags, int message, std::string* first)
{
    if (first)
        first->clear();
    if (g_scanning)
        return 0;
    const bool urls_on = opt(OPT_CATCH_URLS) || (flags & 2);
    const bool mail_wanted = opt(OPT_CATCH_EMAIL) && message;
    // Every printed line comes here: with nothing to catch, no copy is made.
    if (!url_catch_wanted(flags, message))
        return 0;
    std::string low = text_lower_copy(line);
    const bool mail_on = mail_wanted && low.find("mail") != std::string::npos;
    if (!urls_on && !mail_on)
        return 0;
    g_scanning = 1;
    int found = 0;
    bool stop = false;
    for (const UrlPrefix* row = kUrlPrefixes; row->prefix[0] && !stop; ++row) {
        if (row->kind == 4 ? !mail_on : !urls_on)
            continue;
        const std::size_t plen = std::strlen(row->prefix);
        std::size_t from = 0;
        while (!stop) {
            const std::size_t at = low.find(row->prefix, from);
            if (at == std::string::npos)
                break;
            std::size_t start = at, end = at + plen;
            bool fits;
            if (row->kind == 4) {
                if (at == 0) {
                    from = at + 1;
                    continue;
                }
                for (std::size_t n; end < low.size() && (n = mail_part_at(low, end)) != 0;)
                    end += n;
                for (;;) {
                    if (start > 0 && low[start - 1] == 3) {
                        --start;
                        continue;
                    }
                    const std::size_t before = start > 0 ? mail_part_before(low, start) : start;
                    if (before == start)
                        break;
                    start = before;
                }
                fits = end - start > 5 && end - start <= 100;
            } else {
                std::size_t chars = plen;
                end = address_end(low, end, chars);
                // The sentence's stops and commas after it are not its own,
                // however many: "bak http://a.org/yol..." is http://a.org/yol.
                while (end > at + plen && (low[end - 1] == '.' || low[end - 1] == ','))
                    --end, --chars;
                // A quote or brace that opens just before the address closes
                // after it: "{www.a.org}" is the address www.a.org.
                if (start > 0 && end > at + plen) {
                    const char open = low[start - 1];
                    const char close = open == '{' ? '}' : open;
                    if ((open == '"' || open == '\'' || open == '{') && low[end - 1] == close)
                        --end, --chars;
                }
                fits = chars > plen + 3 && chars <= 200;
            }
            if (fits) {
                std::string address(line.substr(start, end - start));
                text_strip_codes(address, 31);
                if (!address.empty() && !(row->kind == 4 && address.front() == '@')) {
                    if ((flags & 2) && first && first->empty())
                        *first = address;
                    if ((flags & 1) && !url_find(address, 0) && !url_add(address))
                        stop = true;  // the list is full
                    if ((flags & 4) && (row->flags & kPassOn) && (message == 1 || message == 3)) {
                        // The frame opens it as the opener completes it.
                        if (const std::string opened = url_open_form(address); !opened.empty())
                            frame_queue_url(opened);
                    }
                    found = 1;
                }
            }
            // The span is blanked so that later rows do not find it again;
            // a refused span too, so that no part of it is caught on its own.
            for (std::size_t i = start; i < end; ++i)
                low[i] = ' ';
            from = end > at ? end : at + 1;
        }
    }
    g_scanning = 0;
    return found;
}

// ---- Opening ----

std::string url_open_form(const std::string& address)
{
    if (address.empty())
        return {};
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] != '%')
            continue;
        if (i + 2 >= address.size() || !std::isxdigit(static_cast<unsigned char>(address[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(address[i + 2])) ||
            (address[i + 1] == '0' && address[i + 2] == '0'))
            return {};
    }
    const std::string low = text_lower_copy(address);
    int flags = 0;
    for (const UrlPrefix* row = kUrlPrefixes; row->prefix[0]; ++row) {
        const std::size_t plen = std::strlen(row->prefix);
        if (row->kind == 1 && low.compare(0, plen, row->prefix) == 0) {
            flags = row->flags;
            break;
        }
        if (row->kind == 2 && low.compare(0, plen, row->prefix) == 0) {
            // A host prefix fits only when a "." follows it.
            if (low.find('.', plen) != std::string::npos)
                flags = row->flags;
            break;
        }
        if (row->kind == 4 && low.find('@') != std::string::npos) {
            flags = row->flags;
            break;
        }
    }
    std::string out = address;
    const std::size_t colon = out.find(':');
    if ((flags & kDropSlashes) && colon != std::string::npos) {
        for (int i = 0; i < 2 && colon + 1 < out.size() && (out[colon + 1] == '/' || out[colon + 1] == '\\'); ++i)
            out.erase(colon + 1, 1);
    }
    if ((flags & kTwoSlashes) && colon != std::string::npos) {
        std::size_t have = 0;
        while (have < 2 && colon + 1 + have < out.size() && out[colon + 1 + have] == '/')
            ++have;
        out.insert(colon + 1, 2 - have, '/');
    }
    if (flags & kAddHttp)
        out = "http://" + out;
    else if (flags & kAddFtp)
        out = "ftp://" + out;
    else if (flags & kAddMailto)
        out = "mailto:" + out;
    return out;
}

int url_open(const std::string& address_in, int /*mode*/, int warn)
{
    std::string address = url_open_form(address_in);
    if (address.empty())
        return 0;
    if (warn && main_settings.warn_link && text_lower_copy(address).rfind("mailto:", 0) != 0) {
        if (!url_link_warning_ask(address))
            return 0;
        address = url_open_form(address);
        if (address.empty())
            return 0;
    }
    // Browsers take no hand-over requests here: every address goes to the
    // desktop's handler (or the configured browser) alike.
    url_open_address(address);
    return 1;
}

std::string url_stored_page(int n)
{
    if (n != 2 && n != 3)
        return {};
    std::string address;
    ini_read("update", n == 2 ? "url2" : "url3", "", address, 1024, main_ini_path);
    return address;
}

int url_open_stored_page(int n)
{
    const std::string address = url_stored_page(n);
    if (address.empty()) {
        frame_say(std::string(n == 2 ? "* Haber sayfası" : "* Mesaj panosu") + " açılamıyor: adresi ayarlı değil");
        return 0;
    }
    return url_open(address, 1, 0);
}

void url_catcher_install()
{
    line_printed.add_once(g_print_listener, kPrintedUrls, after_print);
    hotlink_address_open.add_once(g_hotlink_listener, kHotlinkAddressOpener,
                                  [](const std::string& address) { url_open(address, 0, 1); });
    shutdown_save.add_once(g_save_listener, kSaveUrlList, save_at_exit);
}

void url_catcher_uninstall()
{
    line_printed.drop(g_print_listener);
    hotlink_address_open.drop(g_hotlink_listener);
    shutdown_save.drop(g_save_listener);
}

namespace {

// The prefixes in the order they are tried; the row with an empty prefix ends it.
const UrlPrefix kUrlPrefixes[] = {
    {"aim:", 1, 0x22},     {"callto:", 1, 0x22}, {"ftp:", 1, 0xC1},   {"ftps:", 1, 0xC1},
    {"gopher:", 1, 0x02},  {"http:", 1, 0xC1},   {"https:", 1, 0xC1}, {"goim:", 1, 0x22},
    {"irc:", 1, 0x02},     {"mailto:", 1, 0x22}, {"msnim:", 1, 0x22}, {"news:", 1, 0x02},
    {"skype:", 1, 0x22},   {"telnet:", 1, 0x02}, {"ymsgr:", 1, 0x22}, {"www.", 2, 0x89},
    {"ftp.", 2, 0x91},     {"@", 4, 0x06},       {"", 0, 0},
};

}  // namespace
