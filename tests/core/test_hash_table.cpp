/*
 * Exercises a chained hash table that ignores case, through its C-style calls. hash_init gives a
 * table an odd bucket count. hash_set inserts a key or replaces its value, hash_find and
 * hash_delete look a key up or unlink it, and hash_clear empties the table or also releases its
 * buckets. walk_and_check walks every chain to confirm bucket placement, prev links and the cached
 * lower-cased first character, and it returns the node count that many tests compare. hash_key and
 * hash_text_bits are also checked against hand-worked values.
 */
#include "core/hash_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <vector>
#include "support/cpu_time.h"

namespace {

class HashTableTest : public ::testing::Test {
protected:
    // Release mode 1 also frees the buckets. It runs even when a test never called hash_init on
    // the fixture table.
    void TearDown() override { hash_clear(&table, 1); }

    // Walks every chain; checks that each node sits in the bucket of its key
    // and carries its lower-cased first character. Returns the node count.
    std::size_t walk_and_check()
    {
        std::size_t count = 0;
        for (std::uint32_t b = 0; b < table.size; ++b) {
            HashNode* before = nullptr;
            for (HashNode* node = table.buckets[b]; node != nullptr; before = node, node = node->next) {
                // The bucket is hash_key modulo the bucket count. Because hash_key ignores case,
                // spellings that differ only in case must share a chain.
                EXPECT_EQ(hash_key(node->key) % table.size, b) << node->key;
                // A head node's prev must be null, and every later node's prev must be the node
                // walked just before it.
                EXPECT_EQ(node->prev, before) << node->key;
                // An empty key caches 0. The byte goes through unsigned char so tolower never sees
                // a negative value.
                const unsigned char c = node->key.empty() ? 0 : static_cast<unsigned char>(node->key[0]);
                EXPECT_EQ(node->first, static_cast<std::uint16_t>(std::tolower(c))) << node->key;
                ++count;
            }
        }
        return count;
    }

    // Shared by every fixture test; tests that store keys size it with hash_init first.
    HashTable table;
};

TEST_F(HashTableTest, InitMakesBucketCountOdd)
{
    struct Case {
        std::uint32_t wanted;
        std::uint32_t size;
    };
    // An even request is raised by one and 0 becomes 1, so 100 gives 101 and 2 gives 3, while odd
    // requests are kept as they are.
    const Case cases[] = {{100, 101}, {101, 101}, {0, 1}, {1, 1}, {2, 3}, {1000, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        // The same table is initialised again on every pass, so each call has to replace the
        // previous bucket array.
        hash_init(&table, c.wanted);
        ASSERT_EQ(table.size, c.size);
        ASSERT_NE(table.buckets, nullptr);
        for (std::uint32_t b = 0; b < table.size; ++b)
            EXPECT_EQ(table.buckets[b], nullptr);
    }
}

TEST_F(HashTableTest, ReinitReleasesOldNodes)
{
    int v = 1;
    hash_init(&table, 10);
    hash_set("alpha", &v, 0, &table);
    // Initialising a table that still holds a node must drop it: afterwards no chain holds
    // anything and the old key is not found.
    hash_init(&table, 20);
    EXPECT_EQ(table.size, 21u);
    EXPECT_EQ(hash_find("alpha", nullptr, &table), nullptr);
    EXPECT_EQ(walk_and_check(), 0u);
}

TEST_F(HashTableTest, KeyHashIgnoresCaseAndKeepsThirtyTwoBits)
{
    struct Case {
        const char* key;
        std::uint32_t hash;
    };
    // acc = (acc ^ c) << 1 over the lower-cased bytes.
    const Case cases[] = {
        {"", 0},
        {"a", 194},          // 97 << 1
        {"A", 194},
        {"ab", 320},         // (194 ^ 98) << 1
        {"AB", 320},
        {"\xC7", 0xC7 << 1}, // bytes above 127 are taken unsigned and left as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(hash_key(c.key), c.hash);
    }
    // A byte is shifted out once 31 more characters follow it: 'x' and 'y'
    // differ in their lowest bit, which 30 followers leave in place.
    const std::string tail(31, 'q');
    EXPECT_EQ(hash_key("x" + tail), hash_key("y" + tail));
    EXPECT_NE(hash_key("x" + tail.substr(1)), hash_key("y" + tail.substr(1)));
}

TEST_F(HashTableTest, SetOfKeyDifferingInCaseReplacesValue)
{
    hash_init(&table, 100);
    int first = 1, second = 2;
    // A fresh insert returns the value just stored; a replace returns the value it displaced.
    EXPECT_EQ(hash_set("Nick", &first, 10, &table), &first);
    EXPECT_EQ(hash_set("NICK", &second, 20, &table), &first);
    ASSERT_EQ(walk_and_check(), 1u);
    HashNode* node = nullptr;
    EXPECT_EQ(hash_find("nick", &node, &table), &second);
    ASSERT_NE(node, nullptr);
    // The node keeps the spelling of its first insertion, while its value and number come from the
    // latest call.
    EXPECT_EQ(node->key, "Nick");
    EXPECT_EQ(node->number, 20);
    EXPECT_EQ(node->first, 'n');
}

TEST_F(HashTableTest, FindAndDeleteByAnyCase)
{
    hash_init(&table, 7);
    int values[4] = {};
    const char* keys[] = {"#Kest", "Alice", "bob[away]", "Ünal"};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(hash_set(keys[i], &values[i], i, &table), &values[i]);

    struct Case {
        const char* query;
        int index; // -1: absent
    };
    const Case cases[] = {
        {"#kest", 0}, {"#KEST", 0}, {"ALICE", 1}, {"alice", 1}, {"BOB[AWAY]", 2},
        {"Ünal", 3},  {"alic", -1}, {"alicee", -1}, {"", -1},   {"bob", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Seeded with a non-null dummy so that a miss is seen to overwrite it with null.
        HashNode* node = reinterpret_cast<HashNode*>(&values[0]); // must be reset to null
        void* found = hash_find(c.query, &node, &table);
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(node, nullptr);
        } else {
            EXPECT_EQ(found, &values[c.index]);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->number, c.index);
        }
    }

    // Deleting an absent key returns null and leaves all four nodes in place.
    EXPECT_EQ(hash_delete("nobody", &table), nullptr);
    EXPECT_EQ(walk_and_check(), 4u);
    EXPECT_EQ(hash_delete("aLiCe", &table), &values[1]);
    EXPECT_EQ(hash_find("Alice", nullptr, &table), nullptr);
    // A second delete of the same key finds nothing.
    EXPECT_EQ(hash_delete("Alice", &table), nullptr);
    EXPECT_EQ(walk_and_check(), 3u);
    EXPECT_EQ(hash_find("#kest", nullptr, &table), &values[0]);
}

TEST_F(HashTableTest, ChainsKeepNewestFirstAndUnlinkAnywhere)
{
    hash_init(&table, 1); // one bucket: every key shares the chain
    int a = 0, b = 0, c = 0;
    hash_set("a", &a, 0, &table);
    hash_set("b", &b, 0, &table);
    hash_set("c", &c, 0, &table);
    auto chain = [&] {
        std::string keys;
        for (HashNode* n = table.buckets[0]; n != nullptr; n = n->next)
            keys += n->key;
        return keys;
    };
    // Each insert goes to the head of its chain, so a single chain reads in reverse order of
    // insertion.
    EXPECT_EQ(chain(), "cba");
    EXPECT_EQ(hash_delete("B", &table), &b); // middle
    EXPECT_EQ(chain(), "ca");
    EXPECT_EQ(hash_delete("c", &table), &c); // head
    EXPECT_EQ(chain(), "a");
    EXPECT_EQ(hash_delete("a", &table), &a); // last
    EXPECT_EQ(chain(), "");
}

TEST_F(HashTableTest, WalkOrderIsBucketThenNewestFirst)
{
    // 6 is even and becomes 7, which is why the expected buckets below use % 7.
    hash_init(&table, 6); // 7 buckets
    struct Item {
        std::string key;
        std::uint32_t bucket;
        int inserted;
    };
    std::vector<Item> items;
    int v = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string key = "item" + std::to_string(i);
        hash_set(key, &v, i, &table);
        items.push_back({key, hash_key(key) % 7, i});
    }
    // Replacing a value keeps the node where it is; deleting closes the gap.
    hash_set("ITEM3", &v, 3, &table);
    hash_delete("item10", &table);
    // Items were pushed in key order, so index 10 is "item10".
    items.erase(items.begin() + 10);
    // ITEM3 keeps its original inserted value of 3 because replacing does not move its node.
    // Within a bucket the higher inserted value comes first.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.inserted > b.inserted;
    });
    std::vector<std::string> expected, walked;
    for (const Item& item : items)
        expected.push_back(item.key);
    for (std::uint32_t b = 0; b < table.size; ++b)
        for (HashNode* node = table.buckets[b]; node != nullptr; node = node->next)
            walked.push_back(node->key);
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(walk_and_check(), 39u);
}

TEST_F(HashTableTest, SameFirstCharacterDifferentKeys)
{
    // The quick reject on the first character must not stand in for the full
    // comparison: keys sharing their first character stay apart.
    hash_init(&table, 1);
    int x = 0, y = 0;
    hash_set("nick1", &x, 1, &table);
    // Both keys share the one bucket and the cached first character 'n'.
    hash_set("Nick2", &y, 2, &table);
    EXPECT_EQ(hash_find("NICK1", nullptr, &table), &x);
    EXPECT_EQ(hash_find("nick2", nullptr, &table), &y);
    // A prefix of both stored keys is not a match.
    EXPECT_EQ(hash_find("nick", nullptr, &table), nullptr);
}

TEST_F(HashTableTest, UnusableTableGivesNullEverywhere)
{
    int v = 0;
    HashTable released;
    hash_init(&released, 5);
    hash_set("k", &v, 0, &released);
    // Release mode leaves size 0 and a null bucket array; the next two checks confirm this.
    hash_clear(&released, 1);
    EXPECT_EQ(released.size, 0u);
    EXPECT_EQ(released.buckets, nullptr);

    HashTable never_made; // zero size, no buckets
    for (HashTable* t : {&never_made, &released}) {
        EXPECT_EQ(hash_set("k", &v, 0, t), nullptr);
        HashNode* node = reinterpret_cast<HashNode*>(&v);
        EXPECT_EQ(hash_find("k", &node, t), nullptr);
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(hash_delete("k", t), nullptr);
        // Clearing without release on a table with no buckets still leaves its size at 0.
        hash_clear(t, 0);
        EXPECT_EQ(t->size, 0u);
    }
}

TEST_F(HashTableTest, ClearWithoutReleaseKeepsTableUsable)
{
    hash_init(&table, 50);
    int v = 0;
    for (int i = 0; i < 200; ++i)
        hash_set("key" + std::to_string(i), &v, i, &table);
    EXPECT_EQ(walk_and_check(), 200u);
    // Mode 0 unlinks every node but keeps all 51 buckets, so the table can be used again without
    // hash_init.
    hash_clear(&table, 0);
    EXPECT_EQ(table.size, 51u);
    ASSERT_NE(table.buckets, nullptr);
    EXPECT_EQ(walk_and_check(), 0u);
    EXPECT_EQ(hash_find("key5", nullptr, &table), nullptr);
    EXPECT_EQ(hash_set("key5", &v, 5, &table), &v);
    EXPECT_EQ(hash_find("KEY5", nullptr, &table), &v);
}

TEST_F(HashTableTest, OverlongKeyIsTakenByItsUsableLength)
{
    hash_init(&table, 11);
    int v = 0, w = 0;
    const std::string longer(5000, 'k');
    // The 5000-character key is expected to be stored as its first 4150 characters. Spelling it in
    // capitals still finds it because comparison ignores case.
    const std::string usable(4150, 'K');
    EXPECT_EQ(hash_set(longer, &v, 0, &table), &v);
    ASSERT_EQ(walk_and_check(), 1u);
    EXPECT_EQ(table.buckets[hash_key(usable) % table.size]->key.size(), 4150u);
    EXPECT_EQ(hash_find(longer, nullptr, &table), &v);
    EXPECT_EQ(hash_find(usable, nullptr, &table), &v);
    // One character shorter than the stored length is a different key.
    EXPECT_EQ(hash_find(usable.substr(1), nullptr, &table), nullptr);
    // Differing only past character 4150 makes this the same key, so w replaces v and v is
    // returned.
    EXPECT_EQ(hash_set(usable + "different tail", &w, 0, &table), &v);
    // Delete hands back the current value, which is now w.
    EXPECT_EQ(hash_delete(longer, &table), &w);
    EXPECT_EQ(walk_and_check(), 0u);
}

TEST_F(HashTableTest, HundredThousandEntriesStayFast)
{
    // Timing starts before hash_init, so building the buckets counts toward the limit.
    const auto start = thread_cpu_ms();
    hash_init(&table, 10000);
    constexpr int kCount = 100000;
    std::vector<int> values(kCount);
    std::vector<std::string> keys;
    keys.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        // Nick-like keys of mixed case and length, plus address-like ones.
        keys.push_back(i % 2 ? "Nick" + std::to_string(i) : "user" + std::to_string(i) + "!id@Host-" + std::to_string(i % 977) + ".example.net");
        ASSERT_EQ(hash_set(keys.back(), &values[i], i, &table), &values[i]);
    }
    for (int i = 0; i < kCount; ++i) {
        std::string upper = keys[i];
        // Every entry is looked up in upper case, which checks case-insensitive matching across
        // all 100000 keys.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        HashNode* node = nullptr;
        ASSERT_EQ(hash_find(upper, &node, &table), &values[i]) << upper;
        ASSERT_EQ(node->number, i);
    }
    // Deleting the even indexes, which are the address-like keys, leaves the 50000 nick keys.
    for (int i = 0; i < kCount; i += 2)
        ASSERT_EQ(hash_delete(keys[i], &table), &values[i]);
    EXPECT_EQ(walk_and_check(), static_cast<std::size_t>(kCount / 2));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(hash_find(keys[i], nullptr, &table), i % 2 ? &values[i] : nullptr);
    EXPECT_LT(thread_cpu_ms() - start, 5000);   // processor time: the work, not the load
}

// Keys that come and go many times over (a busy channel's joins and parts)
// leave deleted places behind in the index: every find, set and delete must
// still agree with a plain map, through every regrowth and after a clear.
TEST_F(HashTableTest, ChurnAgreesWithAPlainMapThroughRegrowthAndClear)
{
    hash_init(&table, 101);
    std::map<std::string, int> reference;  // lower-cased key -> number
    std::vector<int> values(64);
    std::uint32_t seed = 12345;
    // A linear congruential step. (seed >> 8) % 1000 drops the low bits and yields 0 to 999.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000u; };
    auto key_of = [](unsigned n, bool upper) {
        // n % 300 limits the run to 300 distinct keys, so sets, deletes and finds keep hitting
        // keys that already exist.
        std::string k = "nick" + std::to_string(n % 300);
        if (upper)
            std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::toupper(c); });
        return k;
    };
    for (int round = 0; round < 2; ++round) {
        for (int step = 0; step < 60000; ++step) {
            const unsigned r = next();  // the step's kind
            const unsigned k = next();  // its key, drawn apart from the kind
            // When k is a multiple of 7 the key is spelled in capitals, while the reference always
            // uses the lower-cased form.
            const std::string key = key_of(k, k % 7 == 0);
            std::string lower = key;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            // r % 5 picks the kind of step: 0 or 1 deletes, 2 or 3 sets and 4 finds, a 40/40/20
            // split.
            if (r % 5 < 2) {
                const auto gone = reference.erase(lower);
                EXPECT_EQ(hash_delete(key, &table) != nullptr, gone == 1) << key;
            } else if (r % 5 < 4) {
                // Value pointers repeat every 64 steps, so the test compares numbers rather than
                // pointers.
                hash_set(key, &values[step % 64], step, &table);
                reference[lower] = step;
            } else {
                HashNode* node = nullptr;
                const auto it = reference.find(lower);
                EXPECT_EQ(hash_find(key, &node, &table) != nullptr, it != reference.end()) << key;
                // The number is compared only when the table and the map both report the key as
                // present.
                if (node && it != reference.end()) {
                    EXPECT_EQ(node->number, it->second) << key;
                }
            }
        }
        // At the end of each round the node count must equal the map's size, and every surviving
        // key must carry its latest number.
        EXPECT_EQ(walk_and_check(), reference.size());
        for (const auto& [key, number] : reference) {
            HashNode* node = nullptr;
            ASSERT_NE(hash_find(key, &node, &table), nullptr) << key;
            EXPECT_EQ(node->number, number);
        }
        // Emptied and used again.
        hash_clear(&table, 0);
        reference.clear();
        EXPECT_EQ(hash_find("nick1", nullptr, &table), nullptr);
        EXPECT_EQ(walk_and_check(), 0u);
    }
    // An empty key is a key like any other.
    EXPECT_NE(hash_set("", &values[0], 7, &table), nullptr);
    HashNode* node = nullptr;
    EXPECT_EQ(hash_find("", &node, &table), &values[0]);
    EXPECT_EQ(hash_delete("", &table), &values[0]);
    EXPECT_EQ(hash_find("", nullptr, &table), nullptr);
}

TEST_F(HashTableTest, KeysSharingTheirLastCharactersStayFast)
{
    // Only the last 31 characters reach the bucket hash: these keys all fall
    // into one bucket, which must not make the table slow.
    const std::string suffix = "!someuser@a.very.long.shared.host.example.org";
    hash_init(&table, 1000);
    constexpr int kCount = 100000;
    std::vector<int> values(kCount);
    // Here timing starts after hash_init, so only the inserts, finds and deletes are measured.
    const auto start = thread_cpu_ms();
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(hash_set("n" + std::to_string(i) + suffix, &values[i], i, &table), &values[i]);
    // hash_init(1000) gives 1001 buckets. The first and last keys are checked to land in the same
    // one.
    const std::uint32_t bucket = hash_key("n0" + suffix) % table.size;
    EXPECT_EQ(hash_key("n99999" + suffix) % table.size, bucket);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(hash_find("N" + std::to_string(i) + suffix, nullptr, &table), &values[i]);
    for (int i = 0; i < kCount; i += 3)
        ASSERT_EQ(hash_delete("n" + std::to_string(i) + suffix, &table), &values[i]);
    EXPECT_LT(thread_cpu_ms() - start, 5000);   // processor time: the work, not the load
    std::size_t in_bucket = 0;
    for (HashNode* node = table.buckets[bucket]; node != nullptr; node = node->next)
        ++in_bucket;
    // Indexes 0, 3, … 99999 are deleted, which is 33334 keys, or (100000 + 2) / 3. That leaves
    // 66666 in the bucket, and walk_and_check finding the same total shows no other bucket holds
    // any.
    EXPECT_EQ(in_bucket, static_cast<std::size_t>(kCount - (kCount + 2) / 3));
    EXPECT_EQ(walk_and_check(), in_bucket);
}

TEST(HashTextBits, HalvesRoundingUpAndMasks)
{
    struct Case {
        const char* text;
        int bits;
        std::uint32_t value;
    };
    // "a": (97 + 0 + 0) << 8 = 24832; every halving rounds up.
    const Case cases[] = {
        {"a", 32, 24832},
        {"a", 31, 12416},
        {"a", 24, 97},      // eight halvings
        {"a", 23, 49},      // 97 -> 49 rounds up
        {"a", 16, 1},
        {"a", 40, 24832},   // more than 32 counts as 32
        {"a", 0, 0},
        {"a", -3, 0},
        {"ab", 32, (((97u << 8) + 98u + 0u) << 8)}, // (98 + 24832 + (24832 >> 24)) << 8
    };
    // With 16 bits, 97 halves up through 49, 25, 13, 7, 4, 2 and 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "/" + std::to_string(c.bits));
        EXPECT_EQ(hash_text_bits(c.text, c.bits), c.value);
    }
    for (int bits = 1; bits <= 32; ++bits)
        EXPECT_EQ(hash_text_bits("", bits), 0u) << bits;
    EXPECT_NE(hash_text_bits("a", 32), hash_text_bits("A", 32)); // case counts
    // Below 32 bits the result must stay under 2^bits even for longer text.
    for (int bits = 1; bits < 32; ++bits)
        EXPECT_LT(hash_text_bits("some longer text", bits), 1u << bits) << bits;
}

} // namespace
