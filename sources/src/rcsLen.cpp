// Basic relations between two variables and between a variable and a
// constant, the unary constraint-info cache, and all-different.
#include "qorv_internal.h"

#include <cstdlib>
#include <cstring>

// ---- EventUnaryCITable --------------------------------------------------------
//
// Gives each (event constraint, relation name, call site) one constraint info,
// so that unary relations posted from event callbacks while profiling is on
// are counted together instead of one info per call.

namespace {

struct EventCIKey {
  ConstraintInfo *_eventInfo;  // holds one reference
  const char *_name;
  const char *_locator;  // the value info's own _locator text
};

HashTable *EventUnaryCITable;

unsigned textHash(const char *s) {
  unsigned h = 12345678u;
  for (; *s; ++s) h = (h * 32u) ^ static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*s)));
  return h;
}

unsigned eciHash(const void *key) {
  auto *k = static_cast<const EventCIKey *>(key);
  return textHash(k->_name) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(k->_eventInfo)) ^
         textHash(k->_locator);
}

int eciCmp(const void *a, const void *b) {
  auto *x = static_cast<const EventCIKey *>(a);
  auto *y = static_cast<const EventCIKey *>(b);
  return !(x->_eventInfo == y->_eventInfo && std::strcmp(x->_name, y->_name) == 0 &&
           std::strcmp(x->_locator, y->_locator) == 0);
}

}  // namespace

void rcsInitEventUnaryCITable(void) {
  EventUnaryCITable = rcsCreateHashTable(eciHash, eciCmp, sizeof(ConstraintInfo *));
}

void rcsCleanupEventUnaryCITable(void) {
  if (!EventUnaryCITable) return;
  for (;;) {
    HashTableIterator *it = rcsHashTableGetIterator(EventUnaryCITable);
    if (!it) break;
    bool more = rcsHashTableIteratorNext(it);
    auto *key = more ? static_cast<EventCIKey *>(const_cast<void *>(rcsHashTableIteratorGetKey(it)))
                     : nullptr;
    rcsDeleteHashTableIterator(it);
    if (!key) break;
    ConstraintInfo *info = nullptr;
    rcsHashTableGet(EventUnaryCITable, key, &info);
    rcsHashTableRemove(EventUnaryCITable, key);
    rcsReleaseConstraintInfo(info);
    rcsReleaseConstraintInfo(key->_eventInfo);
    std::free(key);
  }
  rcsDeleteHashTable(EventUnaryCITable);
  EventUnaryCITable = nullptr;
}
