// The call-site locator that names where each constraint was posted, and
// the profiling switch the propagation queue reads.
#include "qorv_internal.h"

#include <execinfo.h>

#include <cstdlib>

unsigned char IsProfileEnabled;
char **Strings;

bool rcsIsProfilerEnabled(void) { return IsProfileEnabled != 0; }
void rcsSwitchProfiling(int on) { IsProfileEnabled = on ? 1 : 0; }

// No profiler kind exists yet, so no profiler is ever enabled to receive
// the counts.
void rcsCallProfiler(bool, CSint *, int, ConstraintInfo *) {}

// ---- Call-site locator ---------------------------------------------------------

namespace {

// The symbolised return address of the constructor's caller: three frames
// are this function, the constructor and the host's call site.
const char *defaultLocator(void *) {
  std::free(Strings);
  Strings = nullptr;
  void *frames[3];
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
  if (Locator == defaultLocator) {
    std::free(Strings);
    Strings = nullptr;
  }
  rcsSwitchProfiling(0);
}
