// A separate-chaining hash table with caller-supplied hash and comparison,
// pointer keys (not owned) and fixed-size values copied into the nodes. The
// table doubles when a new key collides while it holds more than half as
// many entries as buckets.
#include "qorv_internal.h"

#include <cstdlib>
#include <cstring>

// One chained entry, allocated with room for the value behind the link. Doubling the table relinks
// nodes without moving them, so the address of _value holds until the entry is removed or the
// table deleted.
struct HashNode {
  const void *_key;
  HashNode *_next;
  alignas(8) unsigned char _value[8];  // at least 8 bytes, more when needed
};

namespace {

constexpr size_t INITIAL_BUCKETS = 100;

// The bucket count is a parameter because grow needs the index in the new array while t still
// holds the old count.
inline size_t bucketOf(const HashTable *t, const void *key, size_t nbBuckets) {
  return (size_t)t->_hash(key) % nbBuckets;
}

// Doubles the bucket array and rehashes every node into it. The new array is obtained first, so a
// failed allocation leaves the table as it was. With 100 buckets growing to 200, hashes 250 and
// 350 share bucket 50 before and part into 50 and 150 after.
bool grow(HashTable *t) {
  size_t count = t->_nbBuckets * 2;
  auto **buckets = static_cast<HashNode **>(rcsAllocateZeroed(count, sizeof(HashNode *)));
  if (!buckets) return false;
  for (size_t b = 0; b < t->_nbBuckets; ++b) {
    for (HashNode *node = t->_buckets[b], *next; node; node = next) {
      // Read before the node is pushed onto its new chain, which overwrites _next.
      next = node->_next;
      HashNode **head = &buckets[bucketOf(t, node->_key, count)];
      node->_next = *head;
      *head = node;
    }
  }
  std::free(t->_buckets);
  t->_buckets = buckets;
  t->_nbBuckets = count;
  return true;
}

HashNode *find(HashTable *t, const void *key) {
  for (HashNode *node = t->_buckets[bucketOf(t, key, t->_nbBuckets)]; node; node = node->_next)
    if (t->_compare(node->_key, key) == 0) return node;
  return nullptr;
}

}  // namespace

HashTable *rcsCreateHashTable(unsigned (*hash)(const void *), int (*compare)(const void *, const void *),
                              size_t valueSize) {
  auto *t = static_cast<HashTable *>(rcsAllocate(sizeof(HashTable)));
  if (!t) return nullptr;
  t->_buckets = static_cast<HashNode **>(rcsAllocateZeroed(INITIAL_BUCKETS, sizeof(HashNode *)));
  if (!t->_buckets) {
    std::free(t);
    return nullptr;
  }
  t->_hash = hash;
  t->_compare = compare;
  t->_valueSize = valueSize;
  t->_count = 0;
  t->_nbBuckets = INITIAL_BUCKETS;
  return t;
}

void rcsDeleteHashTable(HashTable *t) {
  if (!t) return;
  for (size_t b = 0; b < t->_nbBuckets; ++b) {
    for (HashNode *node = t->_buckets[b], *next; node; node = next) {
      next = node->_next;
      std::free(node);
    }
  }
  std::free(t->_buckets);
  std::free(t);
}

void rcsHashTableSet(HashTable *t, const void *key, const void *value) {
  size_t b = bucketOf(t, key, t->_nbBuckets);
  // A non-empty bucket implies _count is at least 1, so the test order keeps the division from
  // dividing by zero. The division is integral: with 100 buckets, 50 entries give 2 and no growth,
  // 51 give 1 and a doubling.
  while (t->_buckets[b] && t->_nbBuckets / t->_count <= 1) {
    if (!grow(t)) return;
    b = bucketOf(t, key, t->_nbBuckets);
  }
  size_t valueBytes = t->_valueSize > 8 ? t->_valueSize : 8;
  auto *node = static_cast<HashNode *>(rcsAllocate(offsetof(HashNode, _value) + valueBytes));
  if (!node) return;
  node->_key = key;
  std::memcpy(node->_value, value, t->_valueSize);
  node->_next = t->_buckets[b];
  t->_buckets[b] = node;
  ++t->_count;
}

int rcsHashTableGet(HashTable *t, const void *key, void *value) {
  HashNode *node = find(t, key);
  if (!node) return 0;
  if (value) std::memcpy(value, node->_value, t->_valueSize);
  return 1;
}

void *rcsHashTableGetRef(HashTable *t, const void *key) {
  HashNode *node = find(t, key);
  return node ? node->_value : nullptr;
}

void rcsHashTableRemove(HashTable *t, const void *key) {
  // at points to the link that leads to the node, so the head of a chain and a later node are
  // unlinked alike.
  for (HashNode **at = &t->_buckets[bucketOf(t, key, t->_nbBuckets)]; *at; at = &(*at)->_next) {
    if (t->_compare((*at)->_key, key) == 0) {
      HashNode *node = *at;
      *at = node->_next;
      std::free(node);
      --t->_count;
      return;
    }
  }
}

HashTableIterator *rcsHashTableGetIterator(HashTable *t) {
  auto *it = static_cast<HashTableIterator *>(rcsAllocate(sizeof(HashTableIterator)));
  if (!it) return nullptr;
  it->_table = t;
  it->_bucket = 0;
  it->_node = nullptr;
  return it;
}

// Steps along the current chain, then to the next non-empty bucket. The current node must still
// exist, since its _next is read.
bool rcsHashTableIteratorNext(HashTableIterator *it) {
  HashTable *t = it->_table;
  size_t b;
  if (it->_node) {
    if (it->_node->_next) {
      it->_node = it->_node->_next;
      return true;
    }
    b = it->_bucket + 1;
  } else {
    b = it->_bucket;
  }
  for (; b < t->_nbBuckets; ++b) {
    if (t->_buckets[b]) {
      it->_bucket = b;
      it->_node = t->_buckets[b];
      return true;
    }
  }
  it->_bucket = t->_nbBuckets;
  it->_node = nullptr;
  return false;
}

// Valid only after rcsHashTableIteratorNext has returned true; before that and at the end _node is
// null.
const void *rcsHashTableIteratorGetKey(HashTableIterator *it) { return it->_node->_key; }

void rcsDeleteHashTableIterator(HashTableIterator *it) { std::free(it); }
