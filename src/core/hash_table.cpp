#include "core/hash_table.h"

#include <new>
#include <random>
#include <vector>

#include "core/text_buffer.h"
#include "core/text_limits.h"

namespace {

inline unsigned char lower_byte(unsigned char c)
{
    return static_cast<unsigned char>(text_lower_char(static_cast<char>(c)));
}

// A key is taken by at most its first kLongText characters.
inline std::string_view usable_key(std::string_view key)
{
    return key.size() > kLongText ? key.substr(0, kLongText) : key;
}

inline std::uint16_t first_lowered(std::string_view key)
{
    return key.empty() ? 0 : lower_byte(static_cast<unsigned char>(key[0]));
}

// Seeded once per process so that no fixed set of keys can pile up in one
// slot of the index.
std::uint64_t index_seed()
{
    static const std::uint64_t seed = []() -> std::uint64_t {
        try {
            std::random_device device;
            return (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (...) {
            // No entropy source: the address of a static still varies per
            // run where addresses are laid out at random.
            static int anchor = 0;
            return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor));
        }
    }();
    return seed;
}

// The key's hash for the index: seeded, case ignored.
std::uint64_t index_hash(std::string_view key)
{
    std::uint64_t h = 0xcbf29ce484222325ull ^ index_seed();
    for (char ch : key) {
        h ^= lower_byte(static_cast<unsigned char>(ch));
        h *= 0x100000001b3ull;
    }
    return h ^ (h >> 29);
}

// The probe's lower-cased first character is compared before the whole key.
inline bool same_key(std::string_view key, const HashNode* node)
{
    return first_lowered(key) == node->first && text_equal_nocase(key, node->key);
}

} // namespace

// Every node by its key, case ignored: open addressing with linear probing
// in a power-of-two array of (tag, node) slots, so a lookup touches the slot
// and the node it finds. The tag is the key's hash folded to 32 bits; the
// slot is taken from it, so growing needs no key read. A deleted key leaves a
// marker until the next rebuild.
struct HashKeyIndex {
    struct Slot {
        std::uint32_t tag = 0;
        HashNode* node = nullptr;  // null: empty; gone(): a deleted key
    };
    std::vector<Slot> slots;
    std::size_t live = 0;
    std::size_t taken = 0;  // live and deleted

    static HashNode* gone()
    {
        static HashNode marker;
        return &marker;
    }
    static std::uint32_t tag_of(std::string_view key)
    {
        const std::uint64_t h = index_hash(key);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The slot of the key's node, or kNone.
    std::size_t find_slot(std::string_view key) const
    {
        if (slots.empty())
            return kNone;
        const std::uint32_t tag = tag_of(key);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.node == nullptr)
                return kNone;
            if (s.tag == tag && s.node != gone() && same_key(key, s.node))
                return i;
        }
    }

    HashNode* find(std::string_view key) const
    {
        const std::size_t at = find_slot(key);
        return at == kNone ? nullptr : slots[at].node;
    }

    // Adds a node whose key is not present yet. Throws std::bad_alloc.
    void insert(HashNode* node)
    {
        if ((taken + 1) * 4 > slots.size() * 3)
            rebuild(live + 1);
        place(tag_of(node->key), node);
        ++live;
        ++taken;
    }

    // Takes the node out of a slot find_slot gave.
    HashNode* take(std::size_t at)
    {
        HashNode* node = slots[at].node;
        slots[at].node = gone();
        --live;
        return node;
    }

    void clear()
    {
        slots.clear();
        slots.shrink_to_fit();
        live = taken = 0;
    }

private:
    void place(std::uint32_t tag, HashNode* node)
    {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = tag & mask;
        while (slots[i].node != nullptr && slots[i].node != gone())
            i = (i + 1) & mask;
        slots[i] = Slot{tag, node};
    }

    // Room for at least `wanted` keys at under three quarters full, without
    // the deleted markers.
    void rebuild(std::size_t wanted)
    {
        std::size_t size = 8;
        while (wanted * 2 > size)
            size *= 2;
        std::vector<Slot> old(size);
        old.swap(slots);
        for (const Slot& s : old)
            if (s.node != nullptr && s.node != gone())
                place(s.tag, s.node);
        taken = live;
    }
};

namespace {

inline bool usable(const HashTable* table)
{
    return table != nullptr && table->size != 0 && table->buckets != nullptr && table->index != nullptr;
}

HashNode* find_node(std::string_view key, HashTable* table)
{
    return table->index->find(key);
}

void unlink_node(HashNode* node, HashTable* table)
{
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        table->buckets[hash_key(node->key) % table->size] = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
}

} // namespace

void hash_init(HashTable* table, std::uint32_t wanted)
{
    if (table == nullptr)
        return;
    if (table->buckets != nullptr || table->index != nullptr)
        hash_clear(table, 1);
    std::uint32_t count = wanted;
    if (count % 2 == 0)
        count += 1;
    table->buckets = new (std::nothrow) HashNode*[count]();
    table->index = new (std::nothrow) HashKeyIndex;
    if (table->buckets == nullptr || table->index == nullptr) {
        delete[] table->buckets;
        delete table->index;
        table->buckets = nullptr;
        table->index = nullptr;
        table->size = 0;
        return;
    }
    table->size = count;
}

std::uint32_t hash_key(std::string_view key)
{
    key = usable_key(key);
    std::uint32_t acc = 0;
    for (char ch : key)
        acc = (acc ^ lower_byte(static_cast<unsigned char>(ch))) << 1;
    return acc;
}

void* hash_set(std::string_view key, void* value, std::int32_t number, HashTable* table)
{
    if (!usable(table))
        return nullptr;
    key = usable_key(key);
    if (HashNode* node = find_node(key, table)) {
        void* previous = node->value;
        node->value = value;
        node->number = number;
        return previous;
    }
    HashNode* node = new (std::nothrow) HashNode;
    if (node == nullptr)
        return nullptr;
    try {
        node->key.assign(key);
        node->first = first_lowered(key);
        table->index->insert(node);
    } catch (const std::bad_alloc&) {
        delete node;
        return nullptr;
    }
    node->value = value;
    node->number = number;
    HashNode*& head = table->buckets[hash_key(key) % table->size];
    node->next = head;
    if (head != nullptr)
        head->prev = node;
    head = node;
    return value;
}

void* hash_find(std::string_view key, HashNode** node_out, HashTable* table)
{
    if (node_out != nullptr)
        *node_out = nullptr;
    if (!usable(table))
        return nullptr;
    HashNode* node = find_node(usable_key(key), table);
    if (node == nullptr)
        return nullptr;
    if (node_out != nullptr)
        *node_out = node;
    return node->value;
}

void* hash_delete(std::string_view key, HashTable* table)
{
    if (!usable(table))
        return nullptr;
    const std::size_t at = table->index->find_slot(usable_key(key));
    if (at == HashKeyIndex::kNone)
        return nullptr;
    HashNode* node = table->index->take(at);
    unlink_node(node, table);
    void* value = node->value;
    delete node;
    return value;
}

void hash_clear(HashTable* table, int release)
{
    if (table == nullptr)
        return;
    if (table->index != nullptr)
        table->index->clear();
    if (table->buckets != nullptr) {
        for (std::uint32_t i = 0; i < table->size; ++i) {
            HashNode* node = table->buckets[i];
            while (node != nullptr) {
                HashNode* next = node->next;
                delete node;
                node = next;
            }
            table->buckets[i] = nullptr;
        }
    }
    if (release) {
        delete[] table->buckets;
        delete table->index;
        table->buckets = nullptr;
        table->index = nullptr;
        table->size = 0;
    }
}

std::uint32_t hash_text_bits(std::string_view text, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits > 32)
        bits = 32;
    std::uint32_t acc = 0;
    for (char ch : text)
        acc = (static_cast<unsigned char>(ch) + acc + (acc >> 24)) << 8;
    for (int i = 0; i < 32 - bits; ++i)
        acc = (acc >> 1) + (acc & 1u);
    return bits == 32 ? acc : (acc & ((1u << bits) - 1u));
}
