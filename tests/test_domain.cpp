// Bit-vector domains: byte layout, membership, counting, neighbour search,
// interval removal, the span limit and allocation failure.
#include <algorithm>
#include <bit>
#include <climits>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

using DomainPtr = std::unique_ptr<Domain, void (*)(Domain *)>;

// The returned pointer owns the domain and frees it with rcsDeleteDomain. It is null when creation
// fails, in which case unique_ptr does not call the deleter.
DomainPtr create(int low, int high) { return DomainPtr(rcsCreateDomain(low, high), rcsDeleteDomain); }

// A domain over [low, high] holding exactly values.
DomainPtr withValues(int low, int high, const std::set<long long> &values) {
  DomainPtr d = create(low, high);
  if (!d) return d;
  // A new domain has every bit set, so it is emptied before the wanted values go in. This also
  // zeroes the bits above high, which a test that wants them set must set afterwards.
  rcsClearDomain(d.get());
  for (long long x : values) rcsDomainOn(d.get(), static_cast<int>(x));
  return d;
}

// Sets the bits of the last byte that lie above _high.
void setBitsAboveHigh(Domain *d) {
  // Number of bits of the last byte that stand for values of the domain, 1 to 8. For [0, 10] it is
  // 10 % 8 + 1 = 3, so the mask below is 0xF8; for [0, 7] it is 8 and the mask is 0, which changes
  // nothing. The difference is taken in 64 bits because _high - _low can overflow an int.
  int used = static_cast<int>(((long long)d->_high - d->_low) % 8) + 1;
  d->_bits[d->_nbBytes - 1] |= static_cast<unsigned char>((0xFFu << used) & 0xFFu);
}

// Copies the bytes, so a snapshot taken before an operation can be compared with the vector after
// it.
std::vector<unsigned char> bytesOf(const Domain *d) {
  return std::vector<unsigned char>(d->_bits, d->_bits + d->_nbBytes);
}

// Checks membership, neighbour search and counting of d, for every x and
// every [a, b] a little beyond [_low, _high], against the set it holds.
void expectMatchesModel(Domain *d, const std::set<long long> &values) {
  // The bounds are held in 64 bits and clamped to the int range: near INT_MIN or INT_MAX the three
  // extra values on that side would not fit the int arguments of the queries.
  const long long low = d->_low, high = d->_high;
  const long long from = std::max<long long>(low - 3, INT_MIN), to = std::min<long long>(high + 3, INT_MAX);
  int mismatches = 0;
  // Only the first ten mismatches are reported in detail, since one faulty query could fail for
  // thousands of pairs; the rest are still counted for the final check. The second argument is
  // printed for CountOn alone, recognised by its first letter.
  auto check = [&](const char *op, long long x, long long y, long long got, long long want) {
    if (got == want) return;
    if (++mismatches <= 10)
      ADD_FAILURE() << op << "(" << x << (op[0] == 'C' ? ", " + std::to_string(y) : "") << ") = " << got
                    << ", expected " << want;
  };
  // x is 64 bits wide so that the loop can step past INT_MAX and end when to is INT_MAX.
  for (long long x = from; x <= to; ++x) {
    int xi = static_cast<int>(x);
    check("IsOn", x, 0, rcsDomainIsOn(d, xi), values.count(x) > 0);
    // NextOn is not asked at INT_MAX, where its fallback x + 1 does not fit an int.
    if (x < INT_MAX) {
      // The answer is the next larger member only when x lies in [low, high) and such a member
      // exists; otherwise it is x + 1. With {2, 9, 17} in [0, 20], 2 gives 9, 17 gives 18, and -5
      // gives -4 rather than 2.
      long long want = x + 1;
      auto it = values.upper_bound(x);
      if (x >= low && x < high && it != values.end()) want = *it;
      check("NextOn", x, 0, rcsDomainNextOn(d, xi), want);
    }
    // The mirror image of NextOn: INT_MIN is left out because x - 1 would not fit, and x must lie
    // in (low, high] for a smaller member to be looked up.
    if (x > INT_MIN) {
      long long want = x - 1;
      auto it = values.lower_bound(x);
      if (x > low && x <= high && it != values.begin()) want = *std::prev(it);
      check("PrevOn", x, 0, rcsDomainPrevOn(d, xi), want);
    }
    // y starts at from, not at x, so reversed intervals are covered as well. For y < x the loop
    // below stops at once and the expected count is 0. Trying every pair makes the cost grow with
    // the square of the span, so this check suits small domains.
    for (long long y = from; y <= to; ++y) {
      long long want = 0;
      for (auto it = values.lower_bound(x); it != values.end() && *it <= y; ++it) ++want;
      check("CountOn", x, y, rcsDomainCountOn(d, xi, static_cast<int>(y)), want);
    }
  }
  // Fails the test even for the mismatches that were not printed.
  EXPECT_EQ(mismatches, 0);
}

// ---- Layout -------------------------------------------------------------------------

struct LayoutCase {
  int low, high;
  // One bit per value, rounded up to whole bytes: [0, 7] needs 1 byte and [0, 8] needs 2.
  int nbBytes;
  int x;        // a value of the domain
  // The position counts from low, not from 0: in [100, 123] the value 117 has offset 17, hence
  // byte 17 / 8 = 2 and bit 17 % 8 = 1.
  int byte, bit;  // where x lives
};

// GoogleTest uses this operator to print the parameter of a failing case.
std::ostream &operator<<(std::ostream &os, const LayoutCase &c) {
  return os << "[" << c.low << ", " << c.high << "] x=" << c.x;
}

class DomainLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DomainLayout, ByteCountAndBitPosition) {
  const LayoutCase &c = GetParam();
  DomainPtr d = create(c.low, c.high);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->_low, c.low);
  EXPECT_EQ(d->_high, c.high);
  ASSERT_EQ(d->_nbBytes, c.nbBytes);
  // A new domain is full, bits above _high included.
  EXPECT_EQ(bytesOf(d.get()), std::vector<unsigned char>(c.nbBytes, 0xFF));

  // Starting from all zeros, the comparison of whole vectors after rcsDomainOn shows both that the
  // right bit was set and that no other was touched.
  rcsClearDomain(d.get());
  EXPECT_EQ(bytesOf(d.get()), std::vector<unsigned char>(c.nbBytes, 0));
  rcsDomainOn(d.get(), c.x);
  std::vector<unsigned char> expected(c.nbBytes, 0);
  expected[c.byte] = static_cast<unsigned char>(1u << c.bit);
  EXPECT_EQ(bytesOf(d.get()), expected);
  EXPECT_TRUE(rcsDomainIsOn(d.get(), c.x));
  // The guards keep both neighbours inside the domain, which also keeps c.x - 1 and c.x + 1 from
  // overflowing in the cases at INT_MIN and INT_MAX.
  if (c.x > c.low) {
    EXPECT_FALSE(rcsDomainIsOn(d.get(), c.x - 1));
  }
  if (c.x < c.high) {
    EXPECT_FALSE(rcsDomainIsOn(d.get(), c.x + 1));
  }
  rcsDomainOff(d.get(), c.x);
  EXPECT_EQ(bytesOf(d.get()), std::vector<unsigned char>(c.nbBytes, 0));
}

INSTANTIATE_TEST_SUITE_P(Domain, DomainLayout,
                         ::testing::Values(LayoutCase{0, 0, 1, 0, 0, 0},
                                           LayoutCase{0, 7, 1, 7, 0, 7},
                                           LayoutCase{0, 8, 2, 8, 1, 0},
                                           LayoutCase{-3, 4, 1, -3, 0, 0},
                                           LayoutCase{-3, 4, 1, 4, 0, 7},
                                           LayoutCase{-3, 5, 2, 5, 1, 0},
                                           LayoutCase{100, 123, 3, 117, 2, 1},
                                           LayoutCase{0, 15, 2, 15, 1, 7},
                                           LayoutCase{0, 16, 3, 16, 2, 0},
                                           LayoutCase{INT_MIN, INT_MIN + 9, 2, INT_MIN + 9, 1, 1},
                                           LayoutCase{INT_MAX - 9, INT_MAX, 2, INT_MAX, 1, 1}),
                         [](const auto &info) {
                           // Test names may hold only letters, digits and underscores, so a minus
                           // sign becomes "m": -3 gives "m3". The parameter is 64 bits wide so
                           // that INT_MIN can be negated.
                           auto n = [](long long v) {
                             return (v < 0 ? std::string("m") : std::string()).append(std::to_string(v < 0 ? -v : v));
                           };
                           return n(info.param.low) + "_to_" + n(info.param.high) + "_value_" +
                                  n(info.param.x);
                         });

TEST(Domain, ClearedDomainHoldsNothing) {
  DomainPtr d = create(-5, 20);
  rcsClearDomain(d.get());
  EXPECT_EQ(rcsDomainCountOn(d.get(), -5, 20), 0);
  for (int x = -8; x <= 23; ++x) EXPECT_FALSE(rcsDomainIsOn(d.get(), x)) << x;
}

TEST(Domain, FullDomainHoldsItsWholeRangeOnly) {
  DomainPtr d = create(-5, 20);
  // The 26 values take four bytes, whose 32 bits are all set; the six bits above _high must not be
  // counted.
  EXPECT_EQ(rcsDomainCountOn(d.get(), -5, 20), 26);
  // Bounds beyond the domain are clipped to it.
  EXPECT_EQ(rcsDomainCountOn(d.get(), INT_MIN, INT_MAX), 26);
  EXPECT_FALSE(rcsDomainIsOn(d.get(), -6));
  EXPECT_FALSE(rcsDomainIsOn(d.get(), 21));  // a set bit above _high
  EXPECT_TRUE(rcsDomainIsOn(d.get(), 20));
}

// Without a vector, a count is the length of the interval, 7 - 3 + 1 = 5 for [3, 7] and 0 when
// reversed, and the neighbours of x are simply x + 1 and x - 1.
TEST(Domain, NullDomainStandsForEveryValue) {
  EXPECT_TRUE(rcsDomainIsOn(nullptr, INT_MIN));
  EXPECT_TRUE(rcsDomainIsOn(nullptr, 0));
  EXPECT_TRUE(rcsDomainIsOn(nullptr, INT_MAX));
  EXPECT_EQ(rcsDomainCountOn(nullptr, 3, 7), 5);
  EXPECT_EQ(rcsDomainCountOn(nullptr, -2, -2), 1);
  EXPECT_EQ(rcsDomainCountOn(nullptr, 7, 3), 0);
  EXPECT_EQ(rcsDomainNextOn(nullptr, 4), 5);
  EXPECT_EQ(rcsDomainPrevOn(nullptr, 4), 3);
}

// ---- Values outside the range -------------------------------------------------------

struct RangeCase {
  int low, high;
};

std::ostream &operator<<(std::ostream &os, const RangeCase &c) {
  return os << "[" << c.low << ", " << c.high << "]";
}

class DomainOutOfRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DomainOutOfRange, OnAndOffJustOutsideChangeNothing) {
  const RangeCase &c = GetParam();
  DomainPtr d = create(c.low, c.high);
  // Off is tried on a full vector and On on an empty one, because a stray write shows only where
  // it would change a bit.
  const std::vector<unsigned char> full = bytesOf(d.get());
  rcsDomainOff(d.get(), c.low - 1);
  rcsDomainOff(d.get(), c.high + 1);
  EXPECT_EQ(bytesOf(d.get()), full);
  rcsClearDomain(d.get());
  rcsDomainOn(d.get(), c.low - 1);
  rcsDomainOn(d.get(), c.high + 1);
  EXPECT_EQ(bytesOf(d.get()), std::vector<unsigned char>(full.size(), 0));
  EXPECT_FALSE(rcsDomainIsOn(d.get(), c.low - 1));
  EXPECT_FALSE(rcsDomainIsOn(d.get(), c.high + 1));
}

// [0, 10] has its _high + 1 inside the last byte; [0, 7] and [-3, 4] end on
// a byte border.
INSTANTIATE_TEST_SUITE_P(Domain, DomainOutOfRange,
                         ::testing::Values(RangeCase{0, 10}, RangeCase{0, 7}, RangeCase{-3, 4},
                                           RangeCase{5, 5}, RangeCase{-100, -60}),
                         [](const auto &info) {
                           auto n = [](long long v) {
                             return (v < 0 ? std::string("m") : std::string()).append(std::to_string(v < 0 ? -v : v));
                           };
                           return n(info.param.low) + "_to_" + n(info.param.high);
                         });

// ---- Membership, counting and neighbours against a model ---------------------------

TEST(Domain, ValuesTwoNineSeventeen) {
  DomainPtr d = withValues(0, 20, {2, 9, 17});
  Domain *p = d.get();
  EXPECT_EQ(rcsDomainNextOn(p, 2), 9);
  EXPECT_EQ(rcsDomainNextOn(p, 9), 17);
  EXPECT_EQ(rcsDomainPrevOn(p, 17), 9);
  EXPECT_EQ(rcsDomainPrevOn(p, 9), 2);
  // Both bounds are inclusive: 9 and 17 count, 2 lies below the interval.
  EXPECT_EQ(rcsDomainCountOn(p, 3, 17), 2);
  EXPECT_EQ(rcsDomainCountOn(p, 7, 3), 0);
  // Fallbacks: x + 1 and x - 1.
  EXPECT_EQ(rcsDomainNextOn(p, 20), 21);
  EXPECT_EQ(rcsDomainPrevOn(p, 0), -1);
  // The fallback need not be a member: 18 is in range but not in the set, so the result alone does
  // not tell whether a next value was found.
  EXPECT_EQ(rcsDomainNextOn(p, 17), 18);
  EXPECT_EQ(rcsDomainPrevOn(p, 2), 1);
  // Starting outside the range does not search into it: the answer is -4 although 2 is set.
  EXPECT_EQ(rcsDomainNextOn(p, -5), -4);
  EXPECT_EQ(rcsDomainPrevOn(p, 25), 24);
}

struct SetCase {
  const char *what;
  int low, high;
  std::vector<long long> values;
};

std::ostream &operator<<(std::ostream &os, const SetCase &c) { return os << c.what; }

// Each set is checked with the bits above _high clear and set.
class DomainModel : public ::testing::TestWithParam<std::tuple<SetCase, bool>> {};

TEST_P(DomainModel, QueriesMatchTheSet) {
  const auto &[c, dirtyTail] = GetParam();
  std::set<long long> values(c.values.begin(), c.values.end());
  // The set is written first and the tail dirtied afterwards, since withValues clears every bit.
  // Where the range ends on a byte border, as in [-3, 4], there is no tail and both runs are the
  // same.
  DomainPtr d = withValues(c.low, c.high, values);
  ASSERT_NE(d, nullptr);
  if (dirtyTail) setBitsAboveHigh(d.get());
  expectMatchesModel(d.get(), values);
}

// The first field becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
const SetCase setCases[] = {
    {"single", 0, 0, {0}},
    {"single_empty", 0, 0, {}},
    {"one_byte", -3, 4, {-3, 0, 4}},
    {"byte_borders", 0, 40, {7, 8, 15, 16, 31, 32, 40}},
    {"empty_bytes_between", 0, 63, {0, 63}},
    {"only_high", 0, 10, {10}},
    {"low_bit_of_last_byte", 0, 10, {2, 8}},
    {"empty", 5, 30, {}},
    {"full", 0, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {"sparse_wide", -50, 200, {-50, -43, 9, 64, 127, 128, 199}},
    {"near_int_min", INT_MIN, INT_MIN + 20, {INT_MIN, INT_MIN + 8LL, INT_MIN + 20LL}},
    {"near_int_max", INT_MAX - 20, INT_MAX, {INT_MAX - 20LL, INT_MAX - 12LL, INT_MAX}},
    // Queries read whole words from any byte: values next to word edges and
    // gaps longer than one word.
    {"word_edges", 0, 129, {0, 55, 56, 57, 63, 64, 65, 120, 127, 128, 129}},
    {"gaps_past_a_word", 0, 200, {3, 70, 140, 199}},
    {"two_far_ends", -7, 150, {-7, 150}},
    {"within_one_word", 0, 60, {1, 30, 59}},
};

INSTANTIATE_TEST_SUITE_P(Domain, DomainModel,
                         ::testing::Combine(::testing::ValuesIn(setCases), ::testing::Bool()),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).what) +
                                  (std::get<1>(info.param) ? "_dirty_tail" : "");
                         });

// Every byte value, as whole bytes and under partial masks.
TEST(Domain, EveryBytePatternMatchesTheSet) {
  for (int p = 0; p < 256; ++p) {
    SCOPED_TRACE(p);
    // Three adjacent bytes: the pattern, its complement and the pattern rotated by three bits
    // within 8 bits. For p = 1 they are 0x01, 0xFE and 0x08; bit i stands for the value i - 4, so
    // the set is {-4, 5..11, 15}.
    const unsigned bytes[3] = {unsigned(p), ~unsigned(p) & 0xFFu, std::rotl(static_cast<unsigned char>(p), 3)};
    std::set<long long> values;
    for (int i = 0; i < 24; ++i)
      if ((bytes[i / 8] >> (i % 8)) & 1) values.insert(i - 4);
    DomainPtr d = withValues(-4, 19, values);
    // The values -4..3 fill exactly the first byte, so their count is the number of ones in p.
    EXPECT_EQ(rcsDomainCountOn(d.get(), -4, 3), std::popcount(unsigned(p)));
    expectMatchesModel(d.get(), values);
    if (HasFailure()) return;
  }
}

// ---- Removing an interval -----------------------------------------------------------

struct IntervalCase {
  int a, b;
  int clearedFrom, clearedTo;  // the values that go; empty when from > to
};

std::ostream &operator<<(std::ostream &os, const IntervalCase &c) {
  return os << "[" << c.a << ", " << c.b << "]";
}

class DomainNotInInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(DomainNotInInterval, ClearsTheClippedInterval) {
  const IntervalCase &c = GetParam();
  DomainPtr d = create(0, 20);
  std::vector<unsigned char> expected = bytesOf(d.get());  // bits above 20 stay as they are
  // The domain starts at 0, so x itself gives the byte and the bit. For [6, 17] the three bytes go
  // from 0xFF each to 0x3F, 0x00 and 0xFC. When clearedFrom > clearedTo the loop does not run and
  // the vector must stay full.
  for (int x = c.clearedFrom; x <= c.clearedTo; ++x) expected[x / 8] &= static_cast<unsigned char>(~(1u << (x % 8)));
  rcsDomainNotInInterval(d.get(), c.a, c.b);
  EXPECT_EQ(bytesOf(d.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(Domain, DomainNotInInterval,
                         ::testing::Values(IntervalCase{5, 2, 1, 0},       // a > b
                                           IntervalCase{-10, 1, 0, 1},     // clipped below
                                           IntervalCase{19, 30, 19, 20},   // clipped above
                                           IntervalCase{21, 25, 1, 0},     // above, in the last byte
                                           IntervalCase{-9, -1, 1, 0},     // below
                                           IntervalCase{7, 7, 7, 7},
                                           IntervalCase{6, 17, 6, 17},     // across byte borders
                                           IntervalCase{INT_MIN, INT_MAX, 0, 20}),
                         [](const auto &info) {
                           auto n = [](long long v) {
                             return (v < 0 ? std::string("m") : std::string()).append(std::to_string(v < 0 ? -v : v));
                           };
                           return n(info.param.a) + "_to_" + n(info.param.b);
                         });

// ---- Creation limits ----------------------------------------------------------------

// The whole 32-bit range has a vector of 2^29 bytes, its byte count taken in
// 64 bits.
TEST(Domain, WholeRangeHasAVector) {
  Domain *d = rcsCreateDomain(INT_MIN, INT_MAX);
  ASSERT_NE(d, nullptr);
  // 2^32 values at 8 per byte make 2^29 bytes, a count that still fits an int.
  EXPECT_EQ(d->_nbBytes, 1 << 29);
  rcsDomainOff(d, INT_MAX);
  rcsDomainOff(d, 0);
  EXPECT_FALSE(rcsDomainIsOn(d, INT_MAX));
  EXPECT_TRUE(rcsDomainIsOn(d, INT_MIN));
  EXPECT_EQ(rcsDomainNextOn(d, -1), 1);
  EXPECT_EQ(rcsDomainPrevOn(d, INT_MAX), INT_MAX - 1);
  // -5..5 has 11 values, and 0 was removed above.
  EXPECT_EQ(rcsDomainCountOn(d, -5, 5), 10);
  rcsDeleteDomain(d);
}

TEST_F(Solver, DomainCreationReportsNoMemory) {
  // Creation must return null exactly when an allocation was made to fail. The check deletes d in
  // both cases, so rcsDeleteDomain is also called with null.
  long points = sweepAllocationFailures(
      Session::Current, [] {}, [] { return rcsCreateDomain(0, 100); },
      [](Domain *d, bool failed) {
        EXPECT_EQ(d == nullptr, failed);
        rcsDeleteDomain(d);
      });
  // Guards against a sweep that met no allocation and so checked no failure.
  EXPECT_GT(points, 0);
}

}  // namespace

namespace {

// Counts over spans of many bytes, where whole words are counted at once,
// agree with counting value by value.
TEST(Domain, CountsOverLongSpansAgreeWithTheValues) {
  Domain *d = rcsCreateDomain(-300, 699);
  // In C++ the remainder takes the sign of the dividend, so x % 13 == 5 holds for no negative x:
  // below 0 only the multiples of 7 leave, above 0 both groups do.
  for (int x = -300; x <= 699; ++x)
    if (x % 7 == 0 || x % 13 == 5) rcsDomainOff(d, x);
  // The steps 37 and 23 are odd, so the ends of the intervals fall on varying bit positions within
  // a byte; the first and last intervals also reach beyond the domain.
  for (int a = -310; a <= 700; a += 37) {
    for (int b = a; b <= 710; b += 23) {
      int expected = 0;
      // The reference is rcsDomainIsOn, which is false outside the range, so this compares the two
      // queries with each other rather than with a separate set.
      for (int x = a; x <= b; ++x) expected += rcsDomainIsOn(d, x);
      EXPECT_EQ(rcsDomainCountOn(d, a, b), expected) << a << ".." << b;
    }
  }
  rcsDeleteDomain(d);
}

}  // namespace

namespace {

// ---- Vectors with a summary -------------------------------------------------------------

// The model's answers for d's neighbour searches and counts, sampled.
void expectQueriesMatch(Domain *d, const std::set<long long> &values, std::mt19937 &rng) {
  std::uniform_int_distribution<long long> pick(d->_low, d->_high);
  for (int i = 0; i < 300; ++i) {
    long long x = pick(rng), y = pick(rng);
    if (y < x) std::swap(x, y);
    auto next = values.upper_bound(x);
    EXPECT_EQ(rcsDomainNextOn(d, (int)x), x < d->_high && next != values.end() ? *next : x + 1) << x;
    auto prev = values.lower_bound(x);
    EXPECT_EQ(rcsDomainPrevOn(d, (int)x), x > d->_low && prev != values.begin() ? *std::prev(prev) : x - 1)
        << x;
    // NextOff looks for the first value above x that is missing, whether or not x itself is
    // present. If 4 and 5 are members and 6 is not, 3 gives 6; when the run reaches the top, the
    // answer is _high + 1.
    long long off = x + 1;
    while (off <= d->_high && values.count(off)) ++off;
    if (x < d->_high) {
      EXPECT_EQ(rcsDomainNextOff(d, (int)x), off) << x;
    }
    long long count = std::distance(values.lower_bound(x), values.upper_bound(y));
    EXPECT_EQ(rcsDomainCountOn(d, (int)x, (int)y), count) << x << ".." << y;
    if (::testing::Test::HasFailure()) return;
  }
}

// Values leave in runs and one at a time and come back one at a time, as a
// trail undoes them; the searches and counts, which skip the words the
// summary marks empty, agree with the set all along.
TEST(Domain, SummarisedVectorAnswersAsItsValuesComeAndGo) {
  const int low = -5000, high = 15000;  // 313 words, summarised
  DomainPtr d = create(low, high);
  // Without a summary the test would still pass but would not exercise the code it is meant for.
  ASSERT_NE(d->_summary, nullptr);
  std::set<long long> values;
  for (long long x = low; x <= high; ++x) values.insert(x);
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(low, high), width(0, 3000);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // b can exceed high, by up to 3000, so clipping at the top is exercised too.
    int a = pick(rng), b = a + width(rng);
    rcsDomainNotInInterval(d.get(), a, b);
    // upper_bound makes b inclusive, matching rcsDomainNotInInterval.
    values.erase(values.lower_bound(a), values.upper_bound(b));
    for (int i = 0; i < 50; ++i) {
      int x = pick(rng);
      // Rounds 0, 3, 6 and so on put values back, the others take single values out. A value may
      // already be present or absent; then neither the set nor the vector should change.
      if (round % 3 == 0) {
        rcsDomainOn(d.get(), x);
        values.insert(x);
      } else {
        rcsDomainOff(d.get(), x);
        values.erase(x);
      }
    }
    expectQueriesMatch(d.get(), values, rng);
    if (HasFailure()) return;
  }
}

// Across a gap of 2^28 values a search or a count skips 64 empty words per
// summary word: thousands of them take milliseconds (value by value, or
// byte by byte, they take minutes).
TEST(Domain, QueriesCrossAWideGapWordsAtATime) {
  const int high = 1 << 28;
  DomainPtr d = create(-1, high);
  ASSERT_NE(d, nullptr);
  // Leaves only -1 and high, the two ends of the domain.
  rcsDomainNotInInterval(d.get(), 0, high - 1);
  for (int i = 0; i < 2000; ++i) {
    // ASSERT rather than EXPECT, so that a wrong answer ends the test instead of being reported
    // thousands of times.
    ASSERT_EQ(rcsDomainNextOn(d.get(), -1), high);
    ASSERT_EQ(rcsDomainPrevOn(d.get(), high), -1);
    ASSERT_EQ(rcsDomainCountOn(d.get(), -1, high), 2);
  }
  // Puts a value back into a word that had become empty. The summary must mark that word again, or
  // the searches below would skip it and answer as before.
  rcsDomainOn(d.get(), 1 << 27);
  EXPECT_EQ(rcsDomainNextOn(d.get(), -1), 1 << 27);
  EXPECT_EQ(rcsDomainPrevOn(d.get(), high), 1 << 27);
  EXPECT_EQ(rcsDomainCountOn(d.get(), INT_MIN, INT_MAX), 3);
}

}  // namespace
