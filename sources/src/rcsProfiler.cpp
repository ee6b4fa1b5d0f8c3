// The call-site locator that names where each constraint was posted, the
// profiling switch the propagation queue reads, and the profilers that count
// handler calls and failures per constraint info and write them to a file.
#include "qorv_internal.h"

#include <execinfo.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

unsigned char IsProfileEnabled;
char **Strings;

bool rcsIsProfilerEnabled(void) { return IsProfileEnabled != 0; }
void rcsSwitchProfiling(int on) { IsProfileEnabled = on ? 1 : 0; }

// ---- Call-site locator ---------------------------------------------------------

void *rcsLocatorCallSite;

namespace {

// Symbol texts of code addresses, kept for the life of the process:
// symbolising costs far more than posting a constraint, and models post many
// constraints from few call sites, often over many cs_init/cs_end cycles.
// The library's own frames are symbolised once, each host call site once.
// A text stays right while no shared object is loaded or unloaded, which the
// loader's add and remove counters tell; when they move, every text goes.
struct SymbolText {
  void *address;
  char **block;  // from backtrace_symbols over this one address
};
constexpr size_t SYMBOL_SLOTS = 1024;  // a power of two

struct LoadCounters {
  unsigned long long adds, subs;
  bool operator==(const LoadCounters &) const = default;
};

// The module's state beside the locator globals. Unlike the rest of the
// library's state it outlives cs_end: it is emptied by rcsForgetCallSites,
// when shared objects come or go, and at exit. Strings is either current,
// pointing into the table, or a fresh symbolisation owned here until the
// next call.
struct SymbolCache {
  SymbolText slots[SYMBOL_SLOTS];
  size_t count;
  LoadCounters counters;  // the loader's counters when the texts were made
  char *current[3];
  bool stringsOwned;
};
SymbolCache symbols;

int readLoadCounters(struct dl_phdr_info *info, size_t size, void *out) {
  LoadCounters *c = static_cast<LoadCounters *>(out);
  if (size >= offsetof(struct dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
    *c = {info->dlpi_adds, info->dlpi_subs};
  return 1;  // the counters are the same in every entry: one is enough
}

void forgetSymbolTexts() {
  if (symbols.count == 0) return;
  for (SymbolText &e : symbols.slots)
    if (e.block) {
      std::free(e.block);
      e = {};
    }
  symbols.count = 0;
}

// Drops the texts when a shared object came or went since they were made.
void checkLoadedObjects() {
  LoadCounters now = {0, 0};
  dl_iterate_phdr(readLoadCounters, &now);
  if (now == symbols.counters) return;
  forgetSymbolTexts();
  symbols.counters = now;
}

// The symbol text of address, symbolised on first use; null when it cannot
// be kept (symbolisation failed or the table is full).
char *symbolTextOf(void *address) {
  size_t slot = (size_t)(((uintptr_t)address >> 2) * 0x9E3779B97F4A7C15ull >> 54);
  for (;; slot = (slot + 1) & (SYMBOL_SLOTS - 1)) {
    SymbolText &e = symbols.slots[slot];
    if (e.block && e.address == address) return e.block[0];
    if (e.block) continue;
    if (symbols.count >= SYMBOL_SLOTS * 3 / 4) return nullptr;
    char **block = backtrace_symbols(&address, 1);
    if (!block) return nullptr;
    e = {address, block};
    ++symbols.count;
    return block[0];
  }
}

void releaseStrings() {
  if (symbols.stringsOwned) std::free(Strings);
  Strings = nullptr;
  symbols.stringsOwned = false;
}

// Sets Strings to the symbol texts of the three frames.
void symbolise(void *const *frames) {
  checkLoadedObjects();
  for (int i = 0; i < 3; ++i) {
    symbols.current[i] = symbolTextOf(frames[i]);
    if (symbols.current[i]) continue;
    Strings = backtrace_symbols(frames, 3);
    symbols.stringsOwned = Strings != nullptr;
    return;
  }
  Strings = symbols.current;
}

// The symbolised return address of the constructor's caller. Its three frames
// are this function, the constructor and the host's call site: taken from
// the call-site address the constructor left, or else from the stack.
const char *defaultLocator(void *) {
  releaseStrings();
  void *frames[3];
  if (rcsLocatorCallSite) {
    frames[0] = reinterpret_cast<void *>(&defaultLocator);
    frames[1] = __builtin_return_address(0);
    frames[2] = rcsLocatorCallSite;
    symbolise(frames);
    return Strings ? Strings[2] : "(unknown)";
  }
  int n = backtrace(frames, 3);
  if (n > 0) Strings = backtrace_symbols(frames, n);
  symbols.stringsOwned = Strings != nullptr;
  return Strings ? Strings[n - 1] : "(unknown)";
}

CSlocatorFunc Locator = defaultLocator;
void *LocatorExtra;
char *LocatorFormat;

}  // namespace

CSlocatorFunc rcsGetProfilerLocatorFunction(void) { return Locator; }
void *rcsGetProfilerLocatorFunctionExtra(void) { return LocatorExtra; }

void cs_setProfilerLocator(const char *format, CSlocatorFunc locator, void *extra) {
  if (locator) {
    std::free(LocatorFormat);
    Locator = locator;
    LocatorExtra = extra;
    LocatorFormat = format ? rcsCopyText(format) : nullptr;
    return;
  }
  if (Locator == defaultLocator) return;
  std::free(LocatorFormat);
  LocatorFormat = nullptr;
  Locator = defaultLocator;
  LocatorExtra = nullptr;
}

// ---- Profilers ------------------------------------------------------------------
//
// Every profiler is on the list headed by _plist, newest first; the enabled
// ones are also on the list headed by _pcall, most recently enabled first.
// Profiling is switched on while _pcall is not empty.

namespace {

Profiler *_plist;
Profiler *_pcall;

long long now() { return (long long)std::time(nullptr); }

// The constraint profiler's data: a table from each info reported (held by
// the table, so that it can be written after its constraints are gone) to
// its counts.

struct Counts {
  uint32_t calls;
  uint32_t fails;
};

unsigned ciHash(const void *info) { return (unsigned)(uintptr_t)info; }
int ciCmp(const void *a, const void *b) { return a != b; }

// No memory for a new entry loses the report (the handler has run).
void countReport(void *data, int success, CSint *, int, ConstraintInfo *info) {
  auto *table = static_cast<HashTable *>(data);
  auto *counts = static_cast<Counts *>(rcsHashTableGetRef(table, info));
  if (!counts) {
    const Counts zero = {0, 0};
    rcsHashTableSet(table, info, &zero);
    counts = static_cast<Counts *>(rcsHashTableGetRef(table, info));
    if (!counts) return;
    ++info->_refCount;
  }
  ++counts->calls;
  if (!success) ++counts->fails;
}

void releaseCounts(void *data) {
  auto *table = static_cast<HashTable *>(data);
  // On the stack, so that releasing cannot run out of memory.
  HashTableIterator it = {table, 0, nullptr};
  while (rcsHashTableIteratorNext(&it))
    rcsReleaseConstraintInfo(
        static_cast<ConstraintInfo *>(const_cast<void *>(rcsHashTableIteratorGetKey(&it))));
  rcsDeleteHashTable(table);
}

void writeCounts(void *data, FILE *f, Profiler *p) {
  auto *table = static_cast<HashTable *>(data);
  std::fprintf(f, "Qorv Profiler: Constraint 1.0\n");
  std::fprintf(f, "Qorv Version: %s\n", cs_getVersion());
  if (p->_startTime) std::fprintf(f, "start_time: %lld\n", p->_startTime);
  if (p->_enabled || p->_endTime)
    std::fprintf(f, "end_time: %lld\n", p->_enabled ? now() : p->_endTime);
  if (Locator == defaultLocator)
    std::fprintf(f, "platform: %s\narch: %s\n", "linux", "x86_64");
  else
    std::fprintf(f, "platform: generic\n");
  std::fprintf(f, "format: %s\n", LocatorFormat ? LocatorFormat : "linux_addr2line");
  std::fprintf(f, "__DATA__\n");
  HashTableIterator *it = rcsHashTableGetIterator(table);
  if (!it) {
    std::fprintf(f, "error\n");
    return;
  }
  while (rcsHashTableIteratorNext(it)) {
    auto *info = static_cast<const ConstraintInfo *>(rcsHashTableIteratorGetKey(it));
    auto *counts = static_cast<const Counts *>(rcsHashTableGetRef(table, info));
    // Unsigned: counts past INT_MAX stay true.
    std::fprintf(f, "%s\t%s\t%u\t%u\n", info->_locator, info->_name, counts->calls, counts->fails);
  }
  rcsDeleteHashTableIterator(it);
}

void unlinkActive(Profiler *p) {
  if (p->_prevActive)
    p->_prevActive->_nextActive = p->_nextActive;
  else
    _pcall = p->_nextActive;
  if (p->_nextActive) p->_nextActive->_prevActive = p->_prevActive;
  p->_prevActive = p->_nextActive = nullptr;
  if (!_pcall) rcsSwitchProfiling(0);
}

void releaseProfiler(Profiler *p) {
  p->_destroy(p->_data);
  std::free(p);
}

void releaseProfilers() {
  while (Profiler *p = _plist) {
    _plist = p->_nextAll;
    releaseProfiler(p);
  }
  _pcall = nullptr;
}

}  // namespace

Profiler *cs_createProfiler(int type) {
  if (type != CS_PROFILER_CONSTRAINT || !rcsIsInitialised()) return nullptr;
  HashTable *table = rcsCreateHashTable(ciHash, ciCmp, sizeof(Counts));
  if (!table) return nullptr;
  auto *p = static_cast<Profiler *>(rcsAllocate(sizeof(Profiler)));
  if (!p) {
    rcsDeleteHashTable(table);
    return nullptr;
  }
  *p = {table, countReport, releaseCounts, writeCounts, 0, 0, 0, nullptr, nullptr, nullptr, _plist};
  if (_plist) _plist->_prevAll = p;
  _plist = p;
  return p;
}

void cs_enableProfiler(Profiler *p) {
  if (!rcsValidCall(p) || p->_enabled) return;
  p->_prevActive = nullptr;
  p->_nextActive = _pcall;
  if (_pcall)
    _pcall->_prevActive = p;
  else
    rcsSwitchProfiling(1);
  _pcall = p;
  p->_enabled = 1;
  if (!p->_startTime) p->_startTime = now();
}

void cs_disableProfiler(Profiler *p) {
  if (!rcsValidCall(p) || !p->_enabled) return;
  unlinkActive(p);
  p->_enabled = 0;
  p->_endTime = now();
}

// Releases the profiler: nothing refers to it once it is off both lists.
void cs_deleteProfiler(Profiler *p) {
  if (!rcsValidCall(p)) return;
  if (p->_enabled) unlinkActive(p);
  if (p->_prevAll)
    p->_prevAll->_nextAll = p->_nextAll;
  else
    _plist = p->_nextAll;
  if (p->_nextAll) p->_nextAll->_prevAll = p->_prevAll;
  releaseProfiler(p);
}

void cs_profilerWrite(Profiler *p, FILE *stream) {
  if (rcsValidCall(p, stream)) p->_write(p->_data, stream, p);
}

bool cs_profilerWriteFile(Profiler *p, const char *path) {
  if (!rcsValidCall(p, path)) return false;
  FILE *f = std::fopen(path, "w");
  if (!f) return false;
  cs_profilerWrite(p, f);
  bool written = !std::ferror(f);
  return std::fclose(f) == 0 && written;
}

void rcsCallProfiler(bool success, CSint *v, int kind, ConstraintInfo *info) {
  for (Profiler *p = _pcall; p; p = p->_nextActive) p->_callback(p->_data, success, v, kind, info);
}

// ---- Release at cs_end -------------------------------------------------------------

void rcsCleanProfiling(void) {
  releaseProfilers();
  if (Locator == defaultLocator) releaseStrings();
  rcsSwitchProfiling(0);
}

void rcsForgetCallSites(void) {
  releaseStrings();
  forgetSymbolTexts();
}

// The texts kept across cycles go with the process (or with the library,
// when it is unloaded).
[[gnu::destructor]] static void releaseCallSitesAtExit() { rcsForgetCallSites(); }
