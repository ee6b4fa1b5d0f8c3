/*
 * Replaces malloc, calloc, realloc and free so that a chosen allocation can be made to fail, and
 * gives tests their helpers over the constraint library: building and reading domains, looking up
 * what a constraint should mean, and posting two small constraints. The allocation wrappers share
 * one set of counters, which a test arms with failAllocationAt, reads, and disarms with
 * stopFailingAllocations. The observer constraint appends the events it receives to the global
 * eventLog and can fail on request; the forbidding constraint rejects one combination of values.
 */
#include "support.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- allocation failure injection ------------------------------------------

namespace {

using MallocFn = void *(*)(size_t);
using CallocFn = void *(*)(size_t, size_t);
using ReallocFn = void *(*)(void *, size_t);
using FreeFn = void (*)(void *);

MallocFn realMalloc;
CallocFn realCalloc;
ReallocFn realRealloc;
FreeFn realFree;
// Set while dlsym runs, so that an allocation made by dlsym itself does not enter resolve again
// and recurse without end.
bool resolving;
// dlsym may allocate before the real functions are known.
alignas(16) unsigned char bootstrap[4096];
size_t bootstrapUsed;

long failAt = -1;  // -1: not counting
long made;
long long bytes;

// These run before the sanitizers' runtime is initialised: no instrumentation.
#define RAW_CODE __attribute__((no_sanitize("address", "undefined")))

// Looks up the next definitions of the four functions after the ones here. Until a pointer is set,
// malloc and calloc serve from bootstrap; each tests its own pointer, because realMalloc is known
// while realCalloc is still being looked up.
RAW_CODE void resolve() {
  if (realMalloc || resolving) return;
  resolving = true;
  realMalloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  realCalloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  realRealloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  realFree = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  resolving = false;
}

// Hands out 16-byte aligned pieces that are never reused: with 20 bytes used, the next piece
// starts at (20 + 15) & ~15 = 32. Returns null once the array cannot hold the request.
RAW_CODE void *fromBootstrap(size_t n) {
  size_t start = (bootstrapUsed + 15) & ~size_t(15);
  if (start + n > sizeof bootstrap) return nullptr;
  bootstrapUsed = start + n;
  return bootstrap + start;
}

// Counts a request while armed and says whether it is the one to fail. The equality makes a single
// request fail: with failAt 3 the third returns null and the fourth goes through. The failed
// request is included in both totals.
RAW_CODE bool shouldFail(size_t n) {
  if (failAt < 0) return false;
  ++made;
  bytes += (long long)n;
  return made == failAt;
}

int noMemoryCount;
void countingNoMemory(CSint *, void *) { ++noMemoryCount; }

// Recognises bootstrap pieces, which the real free must not receive because the real allocator did
// not issue them.
RAW_CODE bool inBootstrap(void *p) {
  return p >= static_cast<void *>(bootstrap) && p < static_cast<void *>(bootstrap + sizeof bootstrap);
}

}  // namespace

extern "C" RAW_CODE void *malloc(size_t n) {
  resolve();
  if (!realMalloc) return fromBootstrap(n);
  if (shouldFail(n)) return nullptr;
  return realMalloc(n);
}

extern "C" RAW_CODE void *calloc(size_t count, size_t n) {
  resolve();
  if (!realCalloc) return fromBootstrap(count * n);  // bootstrap memory is zero
  if (shouldFail(count * n)) return nullptr;
  return realCalloc(count, n);
}

extern "C" RAW_CODE void free(void *p) {
  resolve();
  if (p && !inBootstrap(p)) realFree(p);
}

extern "C" RAW_CODE void *realloc(void *p, size_t n) {
  resolve();
  if (shouldFail(n)) return nullptr;
  return realRealloc(p, n);
}

// Starts a new count from zero. Since the first request is number 1, k = 0 counts without failing
// anything, and a negative k leaves counting off.
void failAllocationAt(long k) {
  made = 0;
  bytes = 0;
  failAt = k;
}
long allocationsMade() { return made; }
long long bytesRequested() { return bytes; }
// Leaves the totals as they are, so they can still be read afterwards.
void stopFailingAllocations() { failAt = -1; }

void installCountingNoMemoryHandler() {
  noMemoryCount = 0;
  cs_setErrHandler(CS_ERR_NO_MEMORY, countingNoMemory, nullptr);
}
int noMemoryCalls() { return noMemoryCount; }

// ---- domains and locators ----------------------------------------------------

CSint *domainOf(const std::vector<int> &values) {
  return cs_createCSintFromDomain(const_cast<int *>(values.data()), static_cast<int>(values.size()));
}

std::vector<int> valuesOf(const CSint *v) {
  std::vector<int> out;
  // The counter is 64-bit so that a domain ending at INT_MAX ends the loop instead of overflowing.
  // The loop visits the whole range between the bounds, so a sparse domain with distant bounds is
  // slow.
  for (long long x = v->_min; x <= v->_max; ++x)
    if (cs_isIn(const_cast<CSint *>(v), static_cast<int>(x))) out.push_back(static_cast<int>(x));
  return out;
}

std::string dom(CSint *v) {
  return printed([v](FILE *f) { rcsFprintDomain(f, v); });
}

std::vector<CSint *> variablesOf(const std::vector<std::vector<int>> &domains) {
  std::vector<CSint *> vars;
  for (const std::vector<int> &d : domains) vars.push_back(domainOf(d));
  return vars;
}

bool narrow(CSint *v, Narrowing m, int x) {
  switch (m) {
    case Narrowing::SetMin: return rcsSetMin(v, x);
    case Narrowing::SetMax: return rcsSetMax(v, x);
    case Narrowing::Fix: return rcsSetValue(v, x);
    case Narrowing::Remove: return rcsRemoveValue(v, x);
  }
  return false;
}

std::string testCaseName(const char *name) {
  std::string s;
  // The cast is needed because isalnum is undefined for negative char values. For example, "x<=y"
  // becomes "x__y".
  for (const char *p = name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
}

const char *fixedLocator(void *extra) { return static_cast<const char *>(extra); }
const char *nullLocator(void *) { return nullptr; }

// The locator hands back this same pointer, so site must stay valid as long as the locator is in
// use.
void useFixedLocator(const char *site) {
  cs_setProfilerLocator(nullptr, fixedLocator, const_cast<char *>(site));
}

// ---- meaning of the constraints -------------------------------------------------

const rel::ConstraintKind &constraintKind(const char *name) {
  const rel::ConstraintKind *kind = rel::findConstraintKind(name);
  if (!kind) {
    // Aborts after reporting, since there is no entry to return a reference to.
    ADD_FAILURE() << name << " is not in the reliability table";
    std::abort();
  }
  return *kind;
}

rel::Outcome outcomeOf(const char *name, const std::vector<int> &operands, const std::vector<int> &ints) {
  const rel::ConstraintKind &kind = constraintKind(name);
  if (!kind.evaluate) {
    ADD_FAILURE() << name << " is a relation, not a function";
    // None makes admits answer false and valueOf report a further failure.
    return {rel::Outcome::None, 0};
  }
  return kind.evaluate(operands.data(), static_cast<int>(operands.size()), ints.data());
}

long long valueOf(const char *name, const std::vector<int> &operands, const std::vector<int> &ints) {
  rel::Outcome o = outcomeOf(name, operands, ints);
  EXPECT_EQ(o.kind, rel::Outcome::Value) << name << " has no single value here";
  return o.value;
}

bool admits(const char *name, const std::vector<int> &operands, long long result,
            const std::vector<int> &ints) {
  rel::Outcome o = outcomeOf(name, operands, ints);
  // Any accepts whatever result is given; None accepts nothing.
  return o.kind == rel::Outcome::Any || (o.kind == rel::Outcome::Value && o.value == result);
}

// ---- observer constraint ------------------------------------------------------

std::vector<SeenEvent> eventLog;

namespace {

// The destructor must not reach the Observer: tests may end before cs_end
// releases the record.
struct ObserverData {
  Observer *obs;
  int *destroyed;
};

// Instantiated once per event kind, so the log can tell which table entry was called. The event is
// logged before the failure is decided, so a refused event is in the log too. A null failOnVar
// matches any variable.
template <int Kind> bool observe(CSint *v, ConstraintLink *link, int oldValue, int newValue) {
  Observer *obs = rcsData<ObserverData>(link)->obs;
  eventLog.push_back({v, Kind, oldValue, newValue, link->_index, obs->tag});
  return !(obs->failOnKind == Kind && (obs->failOnVar == nullptr || obs->failOnVar == v));
}

const EventHandlerTable Pobserver = {observe<NewMin>, observe<NewMax>, observe<NewMinEq>,
                                     observe<NewMaxEq>, observe<Eq>,     observe<Neq>};

void destroyObserver(void *data) {
  int *destroyed = static_cast<ObserverData *>(data)->destroyed;
  if (destroyed) ++*destroyed;
}

}  // namespace

// The counter pointer is copied out of obs for the destructor, but observe still reads obs, which
// must therefore outlive the propagation. Each variable is attached with its position in vars as
// index.
Constraint *postObserver(Observer *obs, std::vector<CSint *> vars, unsigned flags) {
  ConstraintInfo *info = rcsCreateConstraintInfo("observer", nullptr);
  auto *data = static_cast<ObserverData *>(std::malloc(sizeof(ObserverData)));
  *data = {obs, obs->destroyed};
  Constraint *c = rcsCreateConstraint(info, data, &Pobserver);
  c->_destructor = destroyObserver;
  c->_flags = flags;
  for (size_t i = 0; i < vars.size(); ++i) _rcsAddConstraint(c, vars[i], static_cast<int>(i));
  return c;
}

// ---- forbidding constraint ------------------------------------------------------

namespace {

struct ForbidData {
  std::vector<CSint *> vars;
  std::vector<int> values;
};

// Fails only when every variable is fixed to its forbidden value; one that is free or fixed
// elsewhere is enough to accept. With values {1, 2}, fixing the first to 1 passes while the second
// is free, and then fixing the second to 2 fails.
bool PforbidFixedEvent(CSint *, ConstraintLink *link, int, int) {
  const ForbidData *f = rcsData<ForbidData>(link);
  for (size_t k = 0; k < f->vars.size(); ++k)
    if (!rcsIsFixed(f->vars[k]) || f->vars[k]->_min != f->values[k]) return true;
  return false;
}

// The check is tied to the events that fix a variable, as the combination cannot be complete
// before the last one is fixed.
const EventHandlerTable Pforbid = {Ptrue, Ptrue, PforbidFixedEvent, PforbidFixedEvent,
                                   PforbidFixedEvent, Ptrue};

// The library frees the block after this.
void destroyForbid(void *data) { static_cast<ForbidData *>(data)->~ForbidData(); }

}  // namespace

void postForbid(std::vector<CSint *> vars, std::vector<int> values) {
  // The block comes from malloc and the object is built in place, because its destruction and the
  // release of its memory happen separately.
  void *block = std::malloc(sizeof(ForbidData));
  auto *data = new (block) ForbidData{vars, values};
  ConstraintPosting posting("forbid");
  // Passes the array held in data rather than the parameter, which is gone when this function
  // returns.
  ASSERT_NE(posting.post(data, &Pforbid, data->vars.data(), static_cast<int>(vars.size()),
                         nullptr, destroyForbid),
            nullptr);
}
