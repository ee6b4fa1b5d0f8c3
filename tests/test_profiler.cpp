// The constraint profiler: counts of handler calls and failures per
// constraint, any number of profilers, enabling and disabling, the profile
// text and file, unary relations charged to event constraints, release at
// cs_end and running out of memory.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "support.h"

namespace {

std::string profile(Profiler *p) {
  return printed([p](FILE *f) { cs_profilerWrite(p, f); });
}

// The lines after "__DATA__", sorted: their order carries no meaning.
std::vector<std::string> dataLines(const std::string &text) {
  size_t at = text.find("__DATA__\n");
  EXPECT_NE(at, std::string::npos) << text;
  std::vector<std::string> lines;
  std::istringstream in(at == std::string::npos ? "" : text.substr(at + 9));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The value of a "name: number" header line, or -1.
long long headerNumber(const std::string &text, const std::string &name) {
  size_t at = text.find("\n" + name + ": ");
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + name.size() + 3);
}

const char *siteLocator(void *extra) { return static_cast<const char *>(extra); }

// Constraints are named by the text in site when they are posted.
class Profiling : public Solver {
 protected:
  char site[32] = "model.c:1";
  void SetUp() override {
    Solver::SetUp();
    cs_setProfilerLocator("test_sites", siteLocator, site);
  }
  void at(const char *text) { std::snprintf(site, sizeof site, "%s", text); }
  Profiler *enabled() {
    Profiler *p = cs_createProfiler(CS_PROFILER_CONSTRAINT);
    cs_enableProfiler(p);
    return p;
  }
  // x <= y over [0, 9], posted at the current site, then lo(x) raised to
  // min: the constraint runs on x, then on y.
  void postLeRaisingX(int min) {
    x = cs_createCSint(0, 9);
    y = cs_createCSint(0, 9);
    ASSERT_TRUE(cs_Le(x, y));
    EXPECT_TRUE(rcsSetMin(x, min));
  }
  CSint *x = nullptr, *y = nullptr;
};

// ---- Creating ---------------------------------------------------------------------------------

TEST_F(Solver, OnlyTheConstraintProfilerExists) {
  for (int type : {1, -1, 2, 1000}) EXPECT_EQ(cs_createProfiler(type), nullptr) << type;
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
  Profiler *p = cs_createProfiler(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->_enabled, 0u);
  EXPECT_EQ(p->_startTime, 0);
  EXPECT_EQ(p->_endTime, 0);
  EXPECT_FALSE(rcsIsProfilerEnabled());
}

TEST_F(Solver, NeverEnabledProfilerWritesTheHeaderAndNoData) {
  Profiler *p = cs_createProfiler(0);
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_Le(x, y));
  EXPECT_TRUE(rcsSetMin(x, 3));
  EXPECT_EQ(profile(p),
            "Qorv Profiler: Constraint 1.0\n"
            "Qorv Version: 3.8.0\n"
            "platform: linux\n"
            "arch: x86_64\n"
            "format: linux_addr2line\n"
            "__DATA__\n");
}

// ---- The profile file
// ----------------------------------------------------------------------------

// x <= y: raising x's lower bound runs the constraint on x, then on y.
TEST_F(Profiling, FileHoldsTheExactProfileText) {
  Profiler *p = enabled();
  at("model.c:12");
  ASSERT_NO_FATAL_FAILURE(postLeRaisingX(3));
  cs_disableProfiler(p);
  p->_startTime = 1700000000;
  p->_endTime = 1700000123;
  const std::string expected =
      "Qorv Profiler: Constraint 1.0\n"
      "Qorv Version: 3.8.0\n"
      "start_time: 1700000000\n"
      "end_time: 1700000123\n"
      "platform: generic\n"
      "format: test_sites\n"
      "__DATA__\n"
      "model.c:12\tcs_Le\t2\t0\n";
  EXPECT_EQ(profile(p), expected);

  char path[] = "/tmp/qorv_profile_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, std::string(4096, '#').data(), 4096), 4096);  // truncated by the write
  close(fd);
  EXPECT_TRUE(cs_profilerWriteFile(p, path));
  std::ifstream in(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  EXPECT_EQ(file, expected);
}

// x, y over [0, 2] with x != y. Fixing x to 0 runs x != y on x (removing 0
// from y) and on y (a bound move, Ptrue). After x = y is added, fixing x to
// 0 runs x = y on x, which fixes y to 0, then x != y on x, which fails.
TEST_F(Profiling, CountsCallsAndFailuresPerConstraint) {
  Profiler *p = enabled();
  CSint *x = cs_createCSint(0, 2), *y = cs_createCSint(0, 2);
  at("neq.c:1");
  ASSERT_TRUE(cs_Neq(x, y));
  cs_saveContext();
  EXPECT_TRUE(rcsSetValue(x, 0));
  cs_restoreContext();
  at("eq.c:2");
  ASSERT_TRUE(cs_Eq(x, y));
  cs_saveContext();
  EXPECT_FALSE(rcsSetValue(x, 0));
  cs_restoreContext();
  EXPECT_EQ(dataLines(profile(p)),
            (std::vector<std::string>{"eq.c:2\tcs_Eq\t1\t0", "neq.c:1\tcs_Neq\t3\t1"}));
}

TEST_F(Profiling, ConstraintsLeftByBacktrackingAreStillWritten) {
  Profiler *p = enabled();
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  cs_saveContext();
  at("gone.c:5");
  ASSERT_TRUE(cs_Lt(x, y));
  EXPECT_TRUE(rcsSetMax(y, 4));
  ConstraintInfo *info = y->_constraints->_constraint->_info;
  cs_restoreContext();
  EXPECT_EQ(y->_constraints, nullptr);
  EXPECT_EQ(info->_refCount, 1u);  // the profiler's hold
  // Posting ran it on y and x (y >= 1, x <= 8), the bound on y once more.
  EXPECT_EQ(dataLines(profile(p)), (std::vector<std::string>{"gone.c:5\tcs_Lt\t4\t0"}));
  cs_deleteProfiler(p);  // releases it: the leak checks see the rest
}

TEST_F(Profiling, LocatorDecidesThePlatformAndFormatLines) {
  Profiler *p = enabled();
  at("host-site");
  ASSERT_NO_FATAL_FAILURE(postLeRaisingX(1));
  std::string text = profile(p);
  EXPECT_NE(text.find("\nplatform: generic\nformat: test_sites\n__DATA__\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("arch:"), std::string::npos);
  EXPECT_EQ(dataLines(text), (std::vector<std::string>{"host-site\tcs_Le\t2\t0"}));

  cs_setProfilerLocator(nullptr, siteLocator, site);  // no format name
  EXPECT_NE(profile(p).find("\nplatform: generic\nformat: linux_addr2line\n"), std::string::npos);

  cs_setProfilerLocator(nullptr, nullptr, nullptr);
  ASSERT_TRUE(cs_Le(y, x));
  EXPECT_TRUE(rcsSetMax(x, 5));
  text = profile(p);
  EXPECT_NE(text.find("\nplatform: linux\narch: x86_64\nformat: linux_addr2line\n__DATA__\n"),
            std::string::npos)
      << text;
  // The default text names the host program: here, this test.
  int located = 0;
  for (const std::string &line : dataLines(text))
    located += line.substr(0, line.find('\t')).find("test_profiler") != std::string::npos;
  EXPECT_EQ(located, 1) << text;
}

TEST_F(Profiling, WriteFileFailsForAnUnwritablePathAndLeaksNothing) {
  Profiler *p = enabled();
  ASSERT_NO_FATAL_FAILURE(postLeRaisingX(3));
  cs_setErr(0);
  for (const char *path : {"/nonexistent-qorv-dir/profile.txt", "/tmp", "/dev/full"}) {
    // The C library sets up some state of its own on a first failure.
    EXPECT_FALSE(cs_profilerWriteFile(p, path)) << path;
    size_t before = mallinfo2().uordblks;
    EXPECT_FALSE(cs_profilerWriteFile(p, path)) << path;
    EXPECT_EQ(mallinfo2().uordblks, before) << path;
  }
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
}

TEST_F(Profiling, WritingWithoutMemoryForTheIteratorWritesError) {
  Profiler *p = enabled();
  ASSERT_NO_FATAL_FAILURE(postLeRaisingX(3));
  char buf[512] = {};
  FILE *f = fmemopen(buf, sizeof buf - 1, "w");
  setvbuf(f, nullptr, _IONBF, 0);  // writes allocate nothing
  installCountingNoMemoryHandler();
  failAllocationAt(1);
  cs_profilerWrite(p, f);
  stopFailingAllocations();
  std::fclose(f);
  std::string text = buf;
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(text.substr(text.size() - 15), "__DATA__\nerror\n") << text;
}

// ---- Enabling and disabling ---------------------------------------------------------------------

TEST_F(Profiling, EnablingSetsTheStartTimeOnceAndDisablingTheEndTime) {
  Profiler *p = cs_createProfiler(0);
  long long t0 = std::time(nullptr);
  cs_enableProfiler(p);
  long long t1 = std::time(nullptr);
  EXPECT_TRUE(rcsIsProfilerEnabled());
  EXPECT_EQ(p->_enabled, 1u);
  EXPECT_GE(p->_startTime, t0);
  EXPECT_LE(p->_startTime, t1);

  p->_startTime = 1000;  // stands for an earlier second
  cs_enableProfiler(p);  // nothing
  EXPECT_EQ(p->_startTime, 1000);
  std::string text = profile(p);
  EXPECT_EQ(headerNumber(text, "start_time"), 1000);
  long long now = std::time(nullptr);
  EXPECT_GE(headerNumber(text, "end_time"), t0);  // the current time while enabled
  EXPECT_LE(headerNumber(text, "end_time"), now);

  cs_disableProfiler(p);
  EXPECT_FALSE(rcsIsProfilerEnabled());
  EXPECT_EQ(p->_enabled, 0u);
  EXPECT_GE(p->_endTime, t0);
  EXPECT_LE(p->_endTime, std::time(nullptr));
  p->_endTime = 2000;
  cs_disableProfiler(p);  // nothing
  EXPECT_EQ(p->_endTime, 2000);
  EXPECT_EQ(headerNumber(profile(p), "end_time"), 2000);

  cs_enableProfiler(p);
  EXPECT_EQ(p->_startTime, 1000);  // the first enabling's
  EXPECT_GE(headerNumber(profile(p), "end_time"), t0);
}

TEST_F(Profiling, EnablingTwiceReportsOnce) {
  Profiler *p = enabled();
  cs_enableProfiler(p);
  ASSERT_NO_FATAL_FAILURE(postLeRaisingX(3));
  EXPECT_EQ(dataLines(profile(p)), (std::vector<std::string>{"model.c:1\tcs_Le\t2\t0"}));
}

TEST_F(Profiling, CountsAccumulateOverEnabledPeriodsOnly) {
  Profiler *p = enabled();
  ASSERT_NO_FATAL_FAILURE(postLeRaisingX(1));  // 2 calls
  cs_disableProfiler(p);
  EXPECT_TRUE(rcsSetMin(x, 2));  // not counted
  cs_enableProfiler(p);
  EXPECT_TRUE(rcsSetMax(y, 8));  // 2 calls
  EXPECT_EQ(dataLines(profile(p)), (std::vector<std::string>{"model.c:1\tcs_Le\t4\t0"}));
}

TEST_F(Profiling, EveryEnabledProfilerCountsEveryCall) {
  Profiler *a = enabled(), *b = enabled(), *idle = cs_createProfiler(0);
  ASSERT_NO_FATAL_FAILURE(postLeRaisingX(1));
  cs_disableProfiler(a);
  EXPECT_TRUE(rcsSetMin(x, 2));
  EXPECT_EQ(dataLines(profile(a)), (std::vector<std::string>{"model.c:1\tcs_Le\t2\t0"}));
  EXPECT_EQ(dataLines(profile(b)), (std::vector<std::string>{"model.c:1\tcs_Le\t4\t0"}));
  EXPECT_EQ(dataLines(profile(idle)), (std::vector<std::string>{}));
  EXPECT_TRUE(rcsIsProfilerEnabled());
  cs_disableProfiler(b);
  EXPECT_FALSE(rcsIsProfilerEnabled());
}

TEST_F(Profiling, DeletingAProfilerLeavesTheOthersCounting) {
  Profiler *a = enabled(), *b = enabled(), *c = enabled();
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_Le(x, y));
  cs_deleteProfiler(b);  // in the middle of both lists
  EXPECT_TRUE(rcsSetMin(x, 1));
  cs_deleteProfiler(c);  // the heads
  EXPECT_TRUE(rcsIsProfilerEnabled());
  EXPECT_TRUE(rcsSetMin(x, 2));
  EXPECT_EQ(dataLines(profile(a)), (std::vector<std::string>{"model.c:1\tcs_Le\t4\t0"}));
  Profiler *d = cs_createProfiler(0);
  cs_deleteProfiler(a);  // the last enabled one: profiling goes off
  EXPECT_FALSE(rcsIsProfilerEnabled());
  cs_deleteProfiler(d);
}

// ---- What is reported
// -----------------------------------------------------------------------------

// Conflict handlers run on the failure path and are not counted; the
// failing handler is, once.
TEST_F(Profiling, FailurePathHandlersAreNotReported) {
  Profiler *p = enabled();
  CSint *x = cs_createCSint(0, 2), *y = cs_createCSint(0, 2);
  CSint *vars[] = {x, y};
  at("neq.c:1");
  ASSERT_TRUE(cs_Neq(x, y));
  at("eq.c:2");
  ASSERT_TRUE(cs_Eq(x, y));
  at("conflict.c:3");
  int heard = 0;
  cs_eventConflict(
      vars, 2,
      [](CSint *, int, CSvalueSelection *, CSint **, int, void *extra) {
        return ++*static_cast<int *>(extra) > 0;
      },
      &heard);
  cs_saveContext();
  EXPECT_FALSE(rcsSetValue(x, 0));
  cs_restoreContext();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(dataLines(profile(p)),
            (std::vector<std::string>{"eq.c:2\tcs_Eq\t1\t0", "neq.c:1\tcs_Neq\t1\t1"}));
}

// A stop is the host's, not a constraint's: the runs before it are
// counted, no failure is.
TEST_F(Profiling, AStopIsNoFailure) {
  Profiler *p = enabled();
  CSint *x = cs_createCSint(0, 100000), *y = cs_createCSint(0, 100000);
  ASSERT_TRUE(cs_Lt(x, y));
  ASSERT_TRUE(cs_setStopCheck([](void *) { return true; }, nullptr));
  at("cycle.c:2");
  cs_saveContext();
  ASSERT_FALSE(cs_Lt(y, x));
  ASSERT_EQ(cs_getErr(), CS_ERR_STOPPED);
  long long calls = 0;
  for (const std::string &line : dataLines(profile(p))) {
    std::istringstream fields(line);
    std::string site, name;
    long long called, failed;
    fields >> site >> name >> called >> failed;
    calls += called;
    EXPECT_EQ(failed, 0) << line;
  }
  EXPECT_GE(calls, 255);
}

struct Charged {
  CSint *y;
  char *site;
};

// Each instantiation of a variable of vars removes its value from y twice
// (the second call changes nothing) from one site, and tries y = 99 from
// another.
bool removeFromY(int value, int, CSint **, int, void *extra) {
  auto *c = static_cast<Charged *>(extra);
  std::strcpy(c->site, "callback.c:1");
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(cs_NEQ(c->y, value));
  std::strcpy(c->site, "callback.c:2");
  EXPECT_FALSE(cs_EQ(c->y, 99));
  return true;
}

TEST_F(Profiling, UnaryRelationsInCallbacksAreChargedPerEventConstraintAndSite) {
  Profiler *p = enabled();
  CSint *x[2] = {cs_createCSint(0, 9), cs_createCSint(0, 9)};
  CSint *y = cs_createCSint(0, 9);
  Charged charged = {y, site};
  at("model.c:7");
  ASSERT_TRUE(cs_eventKnown(x, 2, removeFromY, &charged));
  EXPECT_TRUE(rcsSetValue(x[0], 4));
  EXPECT_TRUE(rcsSetValue(x[1], 6));
  at("model.c:8");
  EXPECT_TRUE(cs_NEQ(y, 2));  // outside callbacks: no info
  EXPECT_EQ(dom(y), "{0, 1, 3, 5, 7..9}");
  // cs_NEQ reports the narrowings only: the second call of each pair finds
  // the value gone.
  EXPECT_EQ(dataLines(profile(p)),
            (std::vector<std::string>{"callback.c:1\tcs_NEQ\t2\t0", "callback.c:2\tcs_EQ\t2\t2",
                                      "model.c:7\tcs_eventKnown\t2\t0"}));
}

// ---- Lifetime and memory
// ----------------------------------------------------------------------------

class ProfilerLifetime : public Solver {};

TEST_F(ProfilerLifetime, EndReleasesEveryProfilerAndSwitchesProfilingOff) {
  Profiler *a = cs_createProfiler(0), *b = cs_createProfiler(0);
  cs_createProfiler(0);
  cs_enableProfiler(a);
  cs_enableProfiler(b);
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_Le(x, y));
  EXPECT_TRUE(rcsSetMin(x, 1));
  cs_end();  // the leak checks see what would be left
  EXPECT_FALSE(rcsIsProfilerEnabled());
  cs_init();
  Profiler *fresh = cs_createProfiler(0);
  EXPECT_EQ(fresh->_nextAll, nullptr);  // the old ones are gone from the list
  x = cs_createCSint(0, 9);
  y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_Le(x, y));
  EXPECT_TRUE(rcsSetMin(x, 1));  // reports to nobody
}

TEST_F(Solver, CreatingWithoutMemoryGivesNull) {
  long points = sweepAllocationFailures(
      Session::Current, [] {}, [] { return cs_createProfiler(0); },
      [](Profiler *p, bool failed) { EXPECT_EQ(p == nullptr, failed); });
  EXPECT_GT(points, 0);
}

// A report whose counter entry cannot be made is lost; the info is not held
// for it, and the next report makes the entry.
TEST_F(Profiling, ReportWithoutMemoryForItsEntryIsLost) {
  Profiler *p = enabled();
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_Le(x, y));
  ConstraintInfo *info = x->_constraints->_constraint->_info;
  installCountingNoMemoryHandler();
  failAllocationAt(1);
  EXPECT_TRUE(rcsSetMin(x, 3));  // two handler calls; the first report is lost
  stopFailingAllocations();
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(info->_refCount, 2u);  // the constraint and the entry made by the second report
  EXPECT_EQ(dataLines(profile(p)), (std::vector<std::string>{"model.c:1\tcs_Le\t1\t0"}));
}

}  // namespace
