// The call-site locator that names where each constraint was posted, and
// the profiling switch the propagation queue reads.
#include "qorv_internal.h"

#include <execinfo.h>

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

// Symbolised back traces, kept until cs_end: symbolising costs far more than
// posting a constraint, and models post many constraints from few call
// sites. Strings is either one of these (owned here) or, once the table is
// full, a fresh symbolisation that the next call releases.
struct Symbolised {
  void *frames[3];
  char **texts;
};
constexpr size_t SYMBOL_SLOTS = 512;  // a power of two

// The module's state beside the locator globals: empty while the library is
// not initialised (rcsCleanProfiling empties it at cs_end).
struct SymbolCache {
  Symbolised slots[SYMBOL_SLOTS];
  size_t count;
  bool stringsCached;  // Strings points into slots
};
SymbolCache symbols;

void releaseStrings() {
  if (!symbols.stringsCached) std::free(Strings);
  Strings = nullptr;
  symbols.stringsCached = false;
}

// Sets Strings to the symbol texts of the three frames.
void symbolise(void *const *frames) {
  size_t slot = (size_t)((((uintptr_t)frames[1] >> 2) ^ ((uintptr_t)frames[2] << 3)) *
                             0x9E3779B97F4A7C15ull >> 55);
  for (;; slot = (slot + 1) & (SYMBOL_SLOTS - 1)) {
    Symbolised &e = symbols.slots[slot];
    if (e.texts && std::memcmp(e.frames, frames, sizeof e.frames) == 0) {
      Strings = e.texts;
      symbols.stringsCached = true;
      return;
    }
    if (e.texts) continue;
    Strings = backtrace_symbols(frames, 3);
    if (Strings && symbols.count < SYMBOL_SLOTS * 3 / 4) {
      std::memcpy(e.frames, frames, sizeof e.frames);
      e.texts = Strings;
      ++symbols.count;
      symbols.stringsCached = true;
    }
    return;
  }
}

void forgetSymbols() {
  releaseStrings();
  for (Symbolised &e : symbols.slots) std::free(e.texts);
  symbols = SymbolCache{};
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

void rcsCleanProfiling(void) {
  if (Locator == defaultLocator) forgetSymbols();
  rcsSwitchProfiling(0);
}
