// The call-site locator that names where each constraint was posted, the
// profiling switch the propagation queue reads, and the profilers that count
// handler calls and failures per constraint info and write them to a file.
#include "qorv_internal.h"

#include <execinfo.h>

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

// Symbolised back traces, kept until cs_end: symbolising costs far more than
// posting a constraint, and models post many constraints from few call
// sites. Strings is either one of these (owned here) or, once the table is
// full, a fresh symbolisation that the next call releases.
struct Symbolised {
  void *frames[3];
  char **texts;
};
constexpr size_t SYMBOL_SLOTS = 512;  // a power of two
Symbolised symbolCache[SYMBOL_SLOTS];
size_t symbolCount;
bool stringsCached;

void releaseStrings() {
  if (!stringsCached) std::free(Strings);
  Strings = nullptr;
  stringsCached = false;
}

// Sets Strings to the symbol texts of the three frames.
void symbolise(void *const *frames) {
  size_t slot = (size_t)((((uintptr_t)frames[1] >> 2) ^ ((uintptr_t)frames[2] << 3)) *
                             0x9E3779B97F4A7C15ull >> 55);
  for (;; slot = (slot + 1) & (SYMBOL_SLOTS - 1)) {
    Symbolised &e = symbolCache[slot];
    if (e.texts && std::memcmp(e.frames, frames, sizeof e.frames) == 0) {
      Strings = e.texts;
      stringsCached = true;
      return;
    }
    if (e.texts) continue;
    Strings = backtrace_symbols(frames, 3);
    if (Strings && symbolCount < SYMBOL_SLOTS * 3 / 4) {
      std::memcpy(e.frames, frames, sizeof e.frames);
      e.texts = Strings;
      ++symbolCount;
      stringsCached = true;
    }
    return;
  }
}

void forgetSymbols() {
  releaseStrings();
  for (Symbolised &e : symbolCache) {
    std::free(e.texts);
    e = {};
  }
  symbolCount = 0;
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
  if (type != CS_PROFILER_CONSTRAINT) return nullptr;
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
  if (p->_enabled) return;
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
  if (!p->_enabled) return;
  unlinkActive(p);
  p->_enabled = 0;
  p->_endTime = now();
}

// Releases the profiler: nothing refers to it once it is off both lists.
void cs_deleteProfiler(Profiler *p) {
  if (p->_enabled) unlinkActive(p);
  if (p->_prevAll)
    p->_prevAll->_nextAll = p->_nextAll;
  else
    _plist = p->_nextAll;
  if (p->_nextAll) p->_nextAll->_prevAll = p->_prevAll;
  releaseProfiler(p);
}

void cs_profilerWrite(Profiler *p, FILE *stream) { p->_write(p->_data, stream, p); }

bool cs_profilerWriteFile(Profiler *p, const char *path) {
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
  if (Locator == defaultLocator) forgetSymbols();
  rcsSwitchProfiling(0);
}
