// The hash table: lookups, duplicates, removal, growth on collision,
// iteration order and allocation failure. Keys carry the hash they answer,
// so that every key's bucket is known.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "support.h"

namespace {

struct Key {
  unsigned hash;
  int id;  // keys with the same id are equal
};

unsigned keyHash(const void *k) { return static_cast<const Key *>(k)->hash; }
int keyCompare(const void *a, const void *b) {
  return static_cast<const Key *>(a)->id != static_cast<const Key *>(b)->id;
}

class Table : public Solver {
 protected:
  void SetUp() override {
    Solver::SetUp();
    t = rcsCreateHashTable(keyHash, keyCompare, sizeof(int));
    ASSERT_NE(t, nullptr);
  }
  void TearDown() override {
    rcsDeleteHashTable(t);
    Solver::TearDown();
  }

  // A new key; its address stays valid for the test.
  const Key *key(unsigned hash, int id) { return &keys.emplace_back(Key{hash, id}); }
  const Key *set(unsigned hash, int id, int value) {
    const Key *k = key(hash, id);
    rcsHashTableSet(t, k, &value);
    return k;
  }
  // The value stored under an equal key, or -1.
  int valueOf(const Key *k) {
    int value = -1;
    return rcsHashTableGet(t, k, &value) ? value : -1;
  }
  // The ids of the entries in iteration order.
  std::vector<int> order() {
    std::vector<int> ids;
    HashTableIterator *it = rcsHashTableGetIterator(t);
    while (rcsHashTableIteratorNext(it)) ids.push_back(static_cast<const Key *>(rcsHashTableIteratorGetKey(it))->id);
    EXPECT_FALSE(rcsHashTableIteratorNext(it));  // stays at the end
    rcsDeleteHashTableIterator(it);
    return ids;
  }

  HashTable *t = nullptr;
  std::deque<Key> keys;
};

TEST_F(Table, NewTableIsEmpty) {
  EXPECT_EQ(t->_nbBuckets, 100u);
  EXPECT_EQ(t->_count, 0u);
  Key k{7, 1};
  EXPECT_EQ(rcsHashTableGet(t, &k, nullptr), 0);
  EXPECT_EQ(rcsHashTableGetRef(t, &k), nullptr);
  rcsHashTableRemove(t, &k);
  EXPECT_EQ(t->_count, 0u);
  EXPECT_EQ(order(), std::vector<int>{});
}

TEST_F(Table, GetCopiesTheValueOrOnlyReportsPresence) {
  const Key *k = set(3, 1, 42);
  Key equal{3, 1}, other{3, 2};
  EXPECT_EQ(t->_count, 1u);
  EXPECT_EQ(rcsHashTableGet(t, &equal, nullptr), 1);
  EXPECT_EQ(rcsHashTableGet(t, &other, nullptr), 0);
  int value = 0;
  EXPECT_EQ(rcsHashTableGet(t, k, &value), 1);
  EXPECT_EQ(value, 42);
  value = 5;
  EXPECT_EQ(rcsHashTableGet(t, &other, &value), 0);
  EXPECT_EQ(value, 5);  // untouched when absent
}

TEST_F(Table, GetRefChangesTheValueInPlace) {
  const Key *k = set(3, 1, 42);
  auto *ref = static_cast<int *>(rcsHashTableGetRef(t, k));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(*ref, 42);
  *ref = 43;
  EXPECT_EQ(valueOf(k), 43);
}

struct Wide {
  long long a, b, c;
};

TEST_F(Solver, HashTableValuesAreCopiedWhateverTheirSize) {
  Key k{1, 1};
  HashTable *wide = rcsCreateHashTable(keyHash, keyCompare, sizeof(Wide));
  Wide w{1, -2, 3};
  rcsHashTableSet(wide, &k, &w);
  w = {0, 0, 0};  // the table holds its own copy
  Wide got{};
  ASSERT_EQ(rcsHashTableGet(wide, &k, &got), 1);
  EXPECT_EQ(got.a, 1);
  EXPECT_EQ(got.b, -2);
  EXPECT_EQ(got.c, 3);
  rcsDeleteHashTable(wide);

  // A small value copies only its own bytes.
  HashTable *small = rcsCreateHashTable(keyHash, keyCompare, 3);
  const unsigned char bytes[3] = {1, 2, 3};
  rcsHashTableSet(small, &k, bytes);
  unsigned char out[8];
  std::memset(out, 0xAA, sizeof out);
  ASSERT_EQ(rcsHashTableGet(small, &k, out), 1);
  const unsigned char expected[8] = {1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
  rcsDeleteHashTable(small);
}

TEST_F(Table, EqualKeysAreStoredTwiceAndTheNewerIsFound) {
  const Key *older = set(9, 1, 10);
  const Key *newer = set(9, 1, 20);
  set(9, 2, 30);  // same bucket, other key
  EXPECT_EQ(t->_count, 3u);
  EXPECT_EQ(valueOf(older), 20);
  rcsHashTableRemove(t, older);  // removes the newer entry
  EXPECT_EQ(t->_count, 2u);
  EXPECT_EQ(valueOf(newer), 10);
  rcsHashTableRemove(t, newer);
  EXPECT_EQ(valueOf(newer), -1);
  EXPECT_EQ(valueOf(key(9, 2)), 30);
  EXPECT_EQ(t->_count, 1u);
}

TEST_F(Table, RemoveUnlinksOnlyTheEqualEntry) {
  set(5, 1, 10);
  const Key *middle = set(105, 2, 20);  // bucket 5 as well
  set(5, 3, 30);
  set(6, 4, 40);
  rcsHashTableRemove(t, key(5, 99));  // absent from an occupied bucket
  EXPECT_EQ(t->_count, 4u);
  rcsHashTableRemove(t, middle);
  EXPECT_EQ(t->_count, 3u);
  EXPECT_EQ(order(), (std::vector<int>{3, 1, 4}));
  EXPECT_EQ(valueOf(key(5, 1)), 10);
  EXPECT_EQ(valueOf(key(5, 3)), 30);
  EXPECT_EQ(valueOf(key(6, 4)), 40);
}

// ---- Iteration -----------------------------------------------------------------------

TEST_F(Table, IterationGoesInBucketOrderNewestFirst) {
  set(5, 1, 0);
  set(105, 2, 0);          // bucket 5
  set(3, 3, 0);
  set(5, 4, 0);
  set(0x80000000u, 5, 0);  // 2147483648 mod 100 = 48: the hash is unsigned
  set(48, 6, 0);
  set(0xFFFFFFFFu, 7, 0);  // bucket 95
  set(99, 8, 0);
  set(0, 9, 0);
  EXPECT_EQ(order(), (std::vector<int>{9, 3, 4, 2, 1, 6, 5, 7, 8}));
}

TEST_F(Table, IterationVisitsEveryEntryOnce) {
  // Enough entries, many colliding, for the table to grow a few times.
  std::vector<int> expected;
  for (int i = 0; i < 500; ++i) {
    set(static_cast<unsigned>(i * 37 % 173), i, i);
    expected.push_back(i);
  }
  std::vector<int> seen = order();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(t->_count, 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(valueOf(&keys[i]), i) << i;
}

TEST_F(Table, EmptyingWithAFreshIteratorPerEntry) {
  for (int i = 0; i < 20; ++i) set(static_cast<unsigned>(i % 7), i, i);
  int removed = 0;
  for (;;) {
    HashTableIterator *it = rcsHashTableGetIterator(t);
    bool more = rcsHashTableIteratorNext(it);
    const void *k = more ? rcsHashTableIteratorGetKey(it) : nullptr;
    rcsDeleteHashTableIterator(it);
    if (!more) break;
    rcsHashTableRemove(t, k);
    ++removed;
  }
  EXPECT_EQ(removed, 20);
  EXPECT_EQ(t->_count, 0u);
}

// ---- Growth ----------------------------------------------------------------------------

struct GrowthCase {
  const char *what;
  int entries;          // in buckets 0 .. entries - 1, one each
  bool collide;         // the new key's bucket is occupied
  size_t bucketsAfter;
};

std::ostream &operator<<(std::ostream &os, const GrowthCase &c) { return os << c.what; }

class Growth : public Table, public ::testing::WithParamInterface<GrowthCase> {};

// Entry i hashes to i for even i and to i + 100 for odd i: the same bucket
// under 100 buckets, but the odd ones move to the upper half under 200.
TEST_P(Growth, DoublesOnlyWhenACollisionMeetsAHalfFullTable) {
  const GrowthCase &c = GetParam();
  for (int i = 0; i < c.entries; ++i) set(static_cast<unsigned>(i % 2 ? i + 100 : i), i, i);
  ASSERT_EQ(t->_nbBuckets, 100u);
  const Key *k = set(c.collide ? 200u : static_cast<unsigned>(c.entries), 1000, 1000);
  EXPECT_EQ(t->_nbBuckets, c.bucketsAfter);
  EXPECT_EQ(t->_count, static_cast<size_t>(c.entries + 1));
  EXPECT_EQ(valueOf(k), 1000);
  for (int i = 0; i < c.entries; ++i) EXPECT_EQ(valueOf(&keys[i]), i) << i;

  std::vector<int> expected;
  if (c.bucketsAfter == 100) {
    // Bucket order, the new key first in bucket 0 when it collided there.
    if (c.collide) expected.push_back(1000);
    for (int i = 0; i < c.entries; ++i) expected.push_back(i);
    if (!c.collide) expected.push_back(1000);
  } else {
    // Rehashed modulo 200: bucket 0 holds the new key (hash 200) and entry 0.
    expected.push_back(1000);
    for (int i = 0; i < c.entries; i += 2) expected.push_back(i);
    for (int i = 1; i < c.entries; i += 2) expected.push_back(i);
  }
  EXPECT_EQ(order(), expected);
}

INSTANTIATE_TEST_SUITE_P(HashTable, Growth,
                         ::testing::Values(GrowthCase{"one_entry_colliding", 1, true, 100},
                                           GrowthCase{"fifty_colliding", 50, true, 100},
                                           GrowthCase{"fifty_one_colliding", 51, true, 200},
                                           GrowthCase{"fifty_one_in_empty_bucket", 51, false, 100},
                                           GrowthCase{"ninety_nine_in_empty_bucket", 99, false, 100},
                                           GrowthCase{"hundred_colliding", 100, true, 200}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(Table, OneChainGrowsTheTableEachTimeItIsHalfFull) {
  // Every key collides: growth at 51, 101, 201, 401 and 801 entries.
  size_t expected = 100;
  for (int i = 0; i < 1000; ++i) {
    if (i == 51 || i == 101 || i == 201 || i == 401 || i == 801) expected *= 2;
    set(0, i, i);
    ASSERT_EQ(t->_nbBuckets, expected) << "after " << i + 1 << " entries";
  }
  EXPECT_EQ(t->_nbBuckets, 3200u);
  EXPECT_EQ(valueOf(&keys[0]), 0);
  EXPECT_EQ(valueOf(&keys[999]), 999);
}

// ---- Deletion --------------------------------------------------------------------------

// Calls of the table's hash and compare functions while counting is on.
int keyCalls = -1;
unsigned countedHash(const void *k) {
  if (keyCalls >= 0) ++keyCalls;
  return keyHash(k);
}
int countedCompare(const void *a, const void *b) {
  if (keyCalls >= 0) ++keyCalls;
  return keyCompare(a, b);
}

// The table does not own its keys: deleting it after they are gone hashes and
// compares nothing (and, under the sanitizers, reads none of their bytes).
TEST_F(Solver, HashTableDeleteIgnoresNullAndNeverReadsTheKeys) {
  rcsDeleteHashTable(nullptr);
  HashTable *t = rcsCreateHashTable(countedHash, countedCompare, sizeof(int));
  std::vector<Key *> keys;
  for (int i = 0; i < 60; ++i) {
    keys.push_back(new Key{static_cast<unsigned>(i % 3), i});
    rcsHashTableSet(t, keys.back(), &i);
  }
  EXPECT_EQ(t->_count, 60u);
  for (Key *k : keys) delete k;
  keyCalls = 0;
  rcsDeleteHashTable(t);
  EXPECT_EQ(keyCalls, 0);
  keyCalls = -1;
}

// ---- Allocation failure ------------------------------------------------------------------

TEST_F(Solver, HashTableCreationReportsNoMemory) {
  long points = sweepAllocationFailures(
      Session::Current, [] {}, [] { return rcsCreateHashTable(keyHash, keyCompare, sizeof(int)); },
      [](HashTable *t, bool failed) {
        EXPECT_EQ(t == nullptr, failed);
        rcsDeleteHashTable(t);
      });
  EXPECT_GT(points, 1);
}

TEST_F(Table, IteratorCreationReturnsNull) {
  installCountingNoMemoryHandler();
  failAllocationAt(1);
  HashTableIterator *it = rcsHashTableGetIterator(t);
  stopFailingAllocations();
  EXPECT_EQ(it, nullptr);
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY);
}

TEST_F(Table, FailedInsertionLeavesTheTableUnchanged) {
  set(4, 1, 10);
  installCountingNoMemoryHandler();
  failAllocationAt(1);
  const Key *k = set(4, 2, 20);
  stopFailingAllocations();
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY);
  EXPECT_EQ(t->_count, 1u);
  EXPECT_EQ(t->_nbBuckets, 100u);
  EXPECT_EQ(valueOf(k), -1);
  EXPECT_EQ(order(), std::vector<int>{1});
  set(4, 2, 20);  // works again afterwards
  EXPECT_EQ(order(), (std::vector<int>{2, 1}));
}

TEST_F(Table, FailedGrowthLeavesTheTableUnchanged) {
  for (int i = 0; i < 51; ++i) set(static_cast<unsigned>(i), i, i);
  const std::vector<int> before = order();
  // The first allocation is the doubled bucket array, the second the node.
  for (long failAt = 1; failAt <= 2; ++failAt) {
    SCOPED_TRACE(failAt);
    installCountingNoMemoryHandler();
    failAllocationAt(failAt);
    const Key *k = set(0, 1000, 1000);
    stopFailingAllocations();
    EXPECT_EQ(noMemoryCalls(), 1);
    EXPECT_EQ(t->_count, 51u);
    if (failAt == 1) {
      EXPECT_EQ(t->_nbBuckets, 100u);
    }
    EXPECT_EQ(valueOf(k), -1);
    EXPECT_EQ(order(), before);
    for (int i = 0; i < 51; ++i) EXPECT_EQ(valueOf(&keys[i]), i) << i;
  }
  set(0, 1000, 1000);
  EXPECT_EQ(t->_nbBuckets, 200u);
  EXPECT_EQ(t->_count, 52u);
}

}  // namespace
