/*
 * Keeps lists of heap nodes whose first node's prev points at the last node, so appending and
 * dropping the tail never walk the list. make_node copies a text cut at kLongText on a UTF-8
 * boundary. Append, prepend, splice, move and remove relink nodes and keep that last-node pointer
 * current. Calls that can change the first node return the new head, and the caller must store it.
 * join_group rebuilds a wrapped line from consecutive nodes that share the first node's serial,
 * stopping before the piece that would take it past kLongText.
 */
#include "core/string_list.h"
#include "core/encodings.h"
#include "core/text_buffer.h"

#include <cstring>
#include <new>

namespace {

// Cut at the usable length, never inside a UTF-8 character.
std::string_view cut_long(std::string_view text)
{
    // utf8_cut_length returns a byte count at most kLongText that ends on a character boundary, so
    // the substring never splits a multibyte sequence.
    return text.substr(0, utf8_cut_length(text, kLongText));
}

// A zero-terminated text read no further than the usable length.
std::string_view bounded_view(const char* text)
{
    // strnlen stops after kLongText + 1 bytes, so an unterminated or very long input is never read
    // past that bound before cut_long trims it.
    return cut_long(std::string_view(text, strnlen(text, kLongText + 1)));
}

// Makes a detached node; null when memory runs out.
StringNode* make_node(std::string_view text, int number)
{
    // nothrow new gives null instead of throwing; next and prev stay null until the caller links
    // the node.
    StringNode* node = new (std::nothrow) StringNode;
    if (!node)
        return nullptr;
    try {
        // assign can throw std::bad_alloc; the catch frees the half-made node so a failed copy
        // leaks nothing.
        node->text.assign(cut_long(text));
    } catch (...) {
        delete node;
        return nullptr;
    }
    node->number = number;
    return node;
}

// The piece that a continuation node adds to a joined line.
void continuation_piece(const StringNode* node, std::string_view& piece, bool& single_space)
{
    std::string_view text = node->text;
    std::size_t drop = 0;
    // A negative indent drops nothing.
    const std::size_t indent = node->indent > 0 ? static_cast<std::size_t>(node->indent) : 0;
    // Only spaces count, and never more than indent of them; with indent 2, "    x" gives the
    // piece "  x".
    while (drop < indent && drop < text.size() && text[drop] == ' ')
        ++drop;
    piece = text.substr(drop);
    // An empty piece also gives npos here, so an empty continuation adds one space to the joined
    // line.
    single_space = piece.find_first_not_of(' ') == std::string_view::npos;
}

// Walks the group that starts at `node`. Appends to `out` when given.
// Returns the last node joined; sets `overflow` when a piece was left out
// because the joined text would pass kLongText characters.
StringNode* join_group(StringNode* node, std::string* out, bool& overflow)
{
    overflow = false;
    std::size_t length = node->text.size();
    if (out)
        out->assign(node->text);
    StringNode* last = node;
    // The group is the run of following nodes with the first node's serial; it ends at the first
    // node with another serial or at the end of the list.
    for (StringNode* cur = node->next; cur && cur->serial == node->serial; cur = cur->next) {
        std::string_view piece;
        bool single_space = false;
        continuation_piece(cur, piece, single_space);
        const std::size_t add = single_space ? 1 : piece.size();
        // Example: with length at kLongText - 1, a two-byte piece stops the walk and the node
        // before it is returned as last.
        if (length + add > kLongText) {
            overflow = true;
            break;
        }
        if (out) {
            if (single_space)
                out->push_back(' ');
            else
                out->append(piece);
        }
        length += add;
        last = cur;
    }
    return last;
}

StringNode* prepend_view(StringNode* head, std::string_view text, int remove_duplicates,
                         int number)
{
    // The node is made first so duplicates are compared against the already-cut text.
    StringNode* node = make_node(text, number);
    if (!node)
        return nullptr;
    if (remove_duplicates && head) {
        StringNode* cur = head;
        while (cur) {
            // The successor is saved before strlist_remove frees cur.
            StringNode* following = cur->next;
            if (text_equal_nocase(cur->text, node->text))
                head = strlist_remove(head, cur);
            cur = following;
        }
    }
    // Either the list was empty or every old node was a duplicate; the new node becomes a one-node
    // list pointing at itself.
    if (!head) {
        node->prev = node;
        node->next = nullptr;
        return node;
    }
    node->next = head;
    // The new first node takes over the last-node pointer; the old head's prev becomes its real
    // predecessor.
    node->prev = head->prev; // the last node
    head->prev = node;
    return node;
}

} // namespace

StringNode* strlist_append(StringNode* head, std::string_view text, int number)
{
    StringNode* node = make_node(text, number);
    if (!node)
        return nullptr;
    // A one-node list's head has prev pointing to itself.
    if (!head) {
        node->prev = node;
        return node;
    }
    // The last node is reached through head->prev in constant time.
    StringNode* last = head->prev;
    node->prev = last;
    last->next = node;
    head->prev = node;
    return head;
}

StringNode* strlist_append(StringNode* head, const char* text, int number)
{
    // A null text returns null without touching the list.
    if (!text)
        return nullptr;
    return strlist_append(head, bounded_view(text), number);
}

StringNode* strlist_append(StringNode* head, std::string& text, int number)
{
    // The caller's string is shortened in place on a UTF-8 boundary before the copy is made.
    text.resize(utf8_cut_length(text, kLongText));
    return strlist_append(head, std::string_view(text), number);
}

StringNode* strlist_prepend(StringNode* head, std::string_view text, int remove_duplicates,
                            int number)
{
    return prepend_view(head, text, remove_duplicates, number);
}

StringNode* strlist_prepend(StringNode* head, std::string& text, int remove_duplicates,
                            int number)
{
    // This cut counts bytes only; make_node then cuts the node's copy again on a character
    // boundary.
    if (text.size() > kLongText)
        text.resize(kLongText);
    return prepend_view(head, std::string_view(text), remove_duplicates, number);
}

StringNode* strlist_remove(StringNode* head, StringNode* node)
{
    if (!head || !node)
        return head;
    if (node == head) {
        StringNode* successor = head->next;
        // In a two-node list head->prev is the successor itself, so the successor ends up pointing
        // to itself as a one-node list.
        if (successor)
            successor->prev = head->prev == head ? successor : head->prev;
        delete head;
        return successor;
    }
    StringNode* before = node->prev;
    // Removing the last node moves the last-node pointer in the head to its predecessor.
    if (!node->next) {
        // The last node: its predecessor becomes the last.
        before->next = nullptr;
        head->prev = before;
    } else {
        before->next = node->next;
        node->next->prev = before;
    }
    delete node;
    return head;
}

StringNode* strlist_free_node(StringNode* node)
{
    if (!node)
        return nullptr;
    StringNode* successor = node->next;
    // The successor inherits the last-node pointer only when node was a head; otherwise it gets
    // node's predecessor.
    if (successor)
        successor->prev = node->prev == node ? successor : node->prev;
    delete node;
    return successor;
}

StringNode* strlist_drop_tail(StringNode* head)
{
    if (!head)
        return nullptr;
    // head->prev is the last node; for a one-node list that is the head, and strlist_remove
    // returns null.
    return strlist_remove(head, head->prev);
}

StringNode* strlist_splice(StringNode* head, StringNode* position, StringNode* other)
{
    if (!other)
        return head;
    if (!head)
        return other;
    // The other list's last node is found through its head's prev.
    StringNode* other_last = other->prev;
    if (!position) {
        StringNode* last = head->prev;
        last->next = other;
        other->prev = last;
        head->prev = other_last;
        return head;
    }
    // Inserting before the head makes other the new head: it takes the old last pointer and the
    // old head's prev becomes other_last.
    if (position == head) {
        other_last->next = head;
        other->prev = head->prev;
        head->prev = other_last;
        return other;
    }
    // Inserting in the middle leaves head->prev, the last node, unchanged.
    StringNode* before = position->prev;
    before->next = other;
    other->prev = before;
    other_last->next = position;
    position->prev = other_last;
    return head;
}

StringNode* strlist_move_to_front(StringNode* head, StringNode* node)
{
    if (!node || node == head)
        return head;
    // With no list, the node becomes a one-node list on its own.
    if (!head) {
        node->next = nullptr;
        node->prev = node;
        return node;
    }
    StringNode* before = node->prev;
    StringNode* last = head->prev;
    // When the node was last, its predecessor becomes the last node.
    if (!node->next) {
        before->next = nullptr;
        last = before;
    } else {
        before->next = node->next;
        node->next->prev = before;
    }
    node->next = head;
    node->prev = last;
    head->prev = node;
    return node;
}

int strlist_count(const StringNode* head)
{
    int count = 0;
    for (const StringNode* cur = head; cur; cur = cur->next)
        ++count;
    return count;
}

void strlist_free(StringNode** head)
{
    if (!head)
        return;
    StringNode* cur = *head;
    while (cur) {
        StringNode* following = cur->next;
        delete cur;
        cur = following;
    }
    *head = nullptr;
}

StringNode* strlist_from_texts(const std::vector<std::string>& texts)
{
    StringNode* head = nullptr;
    int number = 0;
    for (const std::string& text : texts) {
        // Numbers start at 1; if an append fails, the nodes made so far are kept and returned.
        StringNode* grown = strlist_append(head, std::string_view(text), ++number);
        if (!grown)
            break;
        head = grown;
    }
    return head;
}

StringNode* strlist_copy(const StringNode* head)
{
    StringNode* copy = nullptr;
    for (const StringNode* cur = head; cur; cur = cur->next) {
        // Fields are copied one by one so the copy's next and prev are set only by the relinking
        // below.
        StringNode* node = new (std::nothrow) StringNode;
        if (!node) {
            strlist_free(&copy);
            return nullptr;
        }
        try {
            node->text = cur->text;
            node->text2 = cur->text2;
        } catch (...) {
            delete node;
            strlist_free(&copy);
            return nullptr;
        }
        node->serial = cur->serial;
        node->wrapMode = cur->wrapMode;
        node->indent = cur->indent;
        node->wrapWidth = cur->wrapWidth;
        node->charWidth = cur->charWidth;
        node->number = cur->number;
        // The user words are copied bit for bit; any pointers they hold are shared with the
        // source, not duplicated.
        std::memcpy(node->extra, cur->extra, sizeof node->extra);
        if (!copy) {
            node->prev = node;
            copy = node;
        } else {
            StringNode* last = copy->prev;
            last->next = node;
            node->prev = last;
            copy->prev = node;
        }
    }
    return copy;
}

StringNode* line_join_wrapped(StringNode* node, std::string* out)
{
    // A null node also clears out, so the caller never sees stale text.
    if (!node) {
        if (out)
            out->clear();
        return nullptr;
    }
    bool overflow = false;
    // The overflow flag is not passed back; the returned node tells the caller where joining
    // stopped.
    return join_group(node, out, overflow);
}

