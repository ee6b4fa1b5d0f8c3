// The call-site locator that names where each constraint was posted, and
// the profiling switch the propagation queue reads.
#include "qorv_internal.h"

#include <execinfo.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

unsigned char IsProfileEnabled;
char **Strings;

bool rcsIsProfilerEnabled(void) { return IsProfileEnabled != 0; }
void rcsSwitchProfiling(int on) { IsProfileEnabled = on ? 1 : 0; }

// No profiler kind exists yet, so no profiler is ever enabled to receive
// the counts.
void rcsCallProfiler(bool, CSint *, int, ConstraintInfo *) {}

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
SymbolText symbolTexts[SYMBOL_SLOTS];
size_t symbolCount;

struct LoadCounters {
  unsigned long long adds, subs;
  bool operator==(const LoadCounters &) const = default;
};
LoadCounters symbolsLoadCounters;

int readLoadCounters(struct dl_phdr_info *info, size_t size, void *out) {
  LoadCounters *c = static_cast<LoadCounters *>(out);
  if (size >= offsetof(struct dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
    *c = {info->dlpi_adds, info->dlpi_subs};
  return 1;  // the counters are the same in every entry: one is enough
}

void forgetSymbolTexts() {
  if (symbolCount == 0) return;
  for (SymbolText &e : symbolTexts)
    if (e.block) {
      std::free(e.block);
      e = {};
    }
  symbolCount = 0;
}

// Drops the texts when a shared object came or went since they were made.
void checkLoadedObjects() {
  LoadCounters now = {0, 0};
  dl_iterate_phdr(readLoadCounters, &now);
  if (now == symbolsLoadCounters) return;
  forgetSymbolTexts();
  symbolsLoadCounters = now;
}

// The symbol text of address, symbolised on first use; null when it cannot
// be kept (symbolisation failed or the table is full).
char *symbolTextOf(void *address) {
  size_t slot = (size_t)(((uintptr_t)address >> 2) * 0x9E3779B97F4A7C15ull >> 54);
  for (;; slot = (slot + 1) & (SYMBOL_SLOTS - 1)) {
    SymbolText &e = symbolTexts[slot];
    if (e.block && e.address == address) return e.block[0];
    if (e.block) continue;
    if (symbolCount >= SYMBOL_SLOTS * 3 / 4) return nullptr;
    char **block = backtrace_symbols(&address, 1);
    if (!block) return nullptr;
    e = {address, block};
    ++symbolCount;
    return block[0];
  }
}

// Strings is either currentTexts, pointing into the table, or a fresh
// symbolisation owned here until the next call.
char *currentTexts[3];
bool stringsOwned;

void releaseStrings() {
  if (stringsOwned) std::free(Strings);
  Strings = nullptr;
  stringsOwned = false;
}

// Sets Strings to the symbol texts of the three frames.
void symbolise(void *const *frames) {
  checkLoadedObjects();
  for (int i = 0; i < 3; ++i) {
    currentTexts[i] = symbolTextOf(frames[i]);
    if (currentTexts[i]) continue;
    Strings = backtrace_symbols(frames, 3);
    stringsOwned = Strings != nullptr;
    return;
  }
  Strings = currentTexts;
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
  stringsOwned = Strings != nullptr;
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

void rcsCleanProfiling(void) {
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
