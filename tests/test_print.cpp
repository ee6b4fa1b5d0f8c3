// Printing: the domain text of a variable, cs_printf/cs_fprintf with %D, %T,
// %A and ordinary conversions, the default get-value message, and a piece
// whose copy cannot be allocated.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace {

// ---- Domain text ---------------------------------------------------------------------

struct TextCase {
  // Doubles as the test's name, so it must be unique and made of letters, digits and underscores.
  const char *what;
  bool vector;  // made from its values (a bit vector even without holes)
  int min, max;
  // Left out of the value list when vector is true, otherwise removed one at a time from the
  // finished interval.
  std::vector<int> removed = {};
  // The extreme values mean that the bound is not moved.
  int setMin = INT_MIN, setMax = INT_MAX;  // bounds moved afterwards
  const char *text;
};

std::ostream &operator<<(std::ostream &os, const TextCase &c) { return os << c.what; }

// Makes the variable in the order the cases depend on: values first, then holes, then bounds. The
// checks are EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
// function that returns one.
CSint *build(const TextCase &c) {
  CSint *v;
  if (c.vector) {
    std::vector<int> values;
    // For 0..5 without 2, 3 and 4 this collects 0, 1, 5, so the holes exist from the start and no
    // removal takes place.
    for (int x = c.min; x <= c.max; ++x)
      if (std::find(c.removed.begin(), c.removed.end(), x) == c.removed.end()) values.push_back(x);
    v = cs_createCSintFromDomain(values.data(), static_cast<int>(values.size()));
  } else {
    v = cs_createCSint(c.min, c.max);
    for (int x : c.removed) EXPECT_TRUE(rcsRemoveValue(v, x));
  }
  // Bounds move only after the holes are made, so bits beyond the new bounds can remain. In 0..10
  // without 2, an upper bound of 7 must print {0, 1, 3..7} even though 8 to 10 were once present.
  if (c.setMin != INT_MIN) {
    EXPECT_TRUE(rcsSetMin(v, c.setMin));
  }
  if (c.setMax != INT_MAX) {
    EXPECT_TRUE(rcsSetMax(v, c.setMax));
  }
  return v;
}

class DomainText : public Solver, public ::testing::WithParamInterface<TextCase> {};

// Three routes must agree on the text: the direct call, %D and %T. The variable has no name, so %T
// adds no prefix.
TEST_P(DomainText, PrintsExactly) {
  CSint *v = build(GetParam());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(printed([&](FILE *f) { rcsFprintDomain(f, v); }), GetParam().text);
  EXPECT_EQ(printed([&](FILE *f) { cs_fprintf(f, "%D", v); }), GetParam().text);
  EXPECT_EQ(printed([&](FILE *f) { cs_fprintf(f, "%T", v); }), GetParam().text);  // unnamed
}

// A run of three or more values prints as its ends, and a shorter one value by value: 0..9 without
// 4 and 6 gives {0..3, 5, 7..9}, while 3 and 4 alone give {3, 4}. A single remaining value has no
// braces. Designated initializers must follow the order of the struct's members, so a new field
// has to be placed the same way in the rows.
const TextCase textCases[] = {
    // Without a bit vector.
    {.what = "constant", .vector = false, .min = 5, .max = 5, .text = "5"},
    {.what = "negative_constant", .vector = false, .min = -7, .max = -7, .text = "-7"},
    {.what = "two_values", .vector = false, .min = 3, .max = 4, .text = "{3, 4}"},
    {.what = "interval", .vector = false, .min = 0, .max = 10, .text = "{0..10}"},
    {.what = "three_values", .vector = false, .min = -4, .max = -2, .text = "{-4..-2}"},
    {.what = "removed_max", .vector = false, .min = 0, .max = 10, .removed = {10}, .text = "{0..9}"},
    {.what = "removed_min", .vector = false, .min = 0, .max = 2, .removed = {0}, .text = "{1, 2}"},
    // Holes made by removing values.
    {.what = "removed_one", .vector = false, .min = 0, .max = 10, .removed = {1}, .text = "{0, 2..10}"},
    {.what = "removed_middle", .vector = false, .min = 0, .max = 10, .removed = {5}, .text = "{0..4, 6..10}"},
    {.what = "removed_before_max", .vector = false, .min = 0, .max = 10, .removed = {9}, .text = "{0..8, 10}"},
    {.what = "removed_two", .vector = false, .min = 0, .max = 10, .removed = {1, 9}, .text = "{0, 2..8, 10}"},
    // Runs of one, two and three or more values.
    {.what = "runs", .vector = true, .min = 0, .max = 9, .removed = {4, 6}, .text = "{0..3, 5, 7..9}"},
    {.what = "pair_then_single", .vector = true, .min = 0, .max = 5, .removed = {2, 3, 4}, .text = "{0, 1, 5}"},
    {.what = "single_run_single", .vector = true, .min = 0, .max = 6, .removed = {1, 5}, .text = "{0, 2..4, 6}"},
    {.what = "singles", .vector = true, .min = 1, .max = 5, .removed = {2, 4}, .text = "{1, 3, 5}"},
    {.what = "two_apart", .vector = true, .min = 3, .max = 7, .removed = {4, 5, 6}, .text = "{3, 7}"},
    {.what = "pairs", .vector = true, .min = 0, .max = 4, .removed = {2}, .text = "{0, 1, 3, 4}"},
    {.what = "run_of_three_then_single", .vector = true, .min = 0, .max = 5, .removed = {3, 4}, .text = "{0..2, 5}"},
    {.what = "run_of_three_at_max", .vector = true, .min = 0, .max = 4, .removed = {1}, .text = "{0, 2..4}"},
    {.what = "run_reaching_max", .vector = true, .min = 0, .max = 6, .removed = {1, 2, 3}, .text = "{0, 4..6}"},
    {.what = "pair_at_max", .vector = true, .min = 0, .max = 5, .removed = {1, 2, 3}, .text = "{0, 4, 5}"},
    {.what = "two_runs_and_single", .vector = true, .min = 0, .max = 10, .removed = {5, 9}, .text = "{0..4, 6..8, 10}"},
    {.what = "negative_runs", .vector = true, .min = -5, .max = -1, .removed = {-2}, .text = "{-5..-3, -1}"},
    // A vector without holes prints as the plain interval.
    {.what = "vector_two_values", .vector = true, .min = 3, .max = 4, .text = "{3, 4}"},
    {.what = "vector_three_values", .vector = true, .min = 0, .max = 2, .text = "{0..2}"},
    {.what = "vector_interval", .vector = true, .min = 0, .max = 9, .text = "{0..9}"},
    {.what = "vector_constant", .vector = true, .min = 4, .max = 4, .text = "4"},
    // Bits outside the bounds are stale and not printed.
    {.what = "stale_above", .vector = false, .min = 0, .max = 10, .removed = {2}, .setMax = 7,
     .text = "{0, 1, 3..7}"},
    {.what = "stale_above_pair", .vector = false, .min = 0, .max = 10, .removed = {2, 6}, .setMax = 8,
     .text = "{0, 1, 3..5, 7, 8}"},
    {.what = "stale_below", .vector = false, .min = 0, .max = 10, .removed = {8}, .setMin = 3,
     .text = "{3..7, 9, 10}"},
    {.what = "stale_both", .vector = false, .min = 0, .max = 10, .removed = {5}, .setMin = 3, .setMax = 7,
     .text = "{3, 4, 6, 7}"},
    {.what = "vector_two_left", .vector = false, .min = 0, .max = 10, .removed = {5}, .setMin = 4,
     .setMax = 6, .text = "{4, 6}"},
    {.what = "vector_fixed", .vector = false, .min = 0, .max = 10, .removed = {5}, .setMin = 7,
     .setMax = 7, .text = "7"},
    {.what = "vector_bounds_past_hole", .vector = false, .min = 0, .max = 10, .removed = {5}, .setMin = 6,
     .text = "{6..10}"},
};

INSTANTIATE_TEST_SUITE_P(Printing, DomainText, ::testing::ValuesIn(textCases),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- Conversions ---------------------------------------------------------------------

struct Vars {
  CSint *five;   // 5
  CSint *b;      // b: {1..3}
  CSint *holes;  // {0, 2..10}
  // Points to the three variables above in the same order, so %A output can be predicted from
  // their single forms.
  CSint *array[3];
};

struct FormatCase {
  const char *what;
  // A plain function pointer, so the lambdas in the table cannot capture. The variables arrive as
  // an argument because they do not exist yet when the table is initialised.
  void (*print)(FILE *f, Vars &v);
  const char *text;
};

std::ostream &operator<<(std::ostream &os, const FormatCase &c) { return os << c.what; }

class Printing : public Solver {
 protected:
  // The base set-up runs first, before any variable is created. Each test gets fresh variables, so
  // a change in one cannot affect another.
  void SetUp() override {
    Solver::SetUp();
    v.five = CSINT(5);
    v.b = cs_createNamedCSint(1, 3, "b");
    v.holes = cs_createCSint(0, 10);
    // Taking 1 out of 0..10 leaves 0 alone and the run 2..10, so one variable shows both a single
    // value and a range.
    ASSERT_TRUE(rcsRemoveValue(v.holes, 1));
    v.array[0] = v.five;
    v.array[1] = v.b;
    v.array[2] = v.holes;
  }
  Vars v;
};

class Format : public Printing, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Format, PrintsExactly) {
  EXPECT_EQ(printed([&](FILE *f) { GetParam().print(f, v); }), GetParam().text);
}

// Most rows check that each conversion takes exactly its own arguments. %A takes two, the array
// and its length, and a %d or %D after it would print the wrong thing if one were left behind.
// Each doubled percent sign yields one: "%%%d%%%%|" with 7 gives "%7%%|". The rows "long" and
// "long_min" need a 64-bit long, and "unsigned" a 32-bit unsigned int, where -1 wraps to
// 4294967295.
const FormatCase formatCases[] = {
    {"domain", [](FILE *f, Vars &v) { cs_fprintf(f, "x=%D\n", v.five); }, "x=5\n"},
    {"named", [](FILE *f, Vars &v) { cs_fprintf(f, "%T", v.b); }, "b: {1..3}"},
    {"unnamed", [](FILE *f, Vars &v) { cs_fprintf(f, "%T.", v.holes); }, "{0, 2..10}."},
    {"array", [](FILE *f, Vars &v) { cs_fprintf(f, "[%A]", v.array, 3); }, "[5, b: {1..3}, {0, 2..10}]"},
    {"array_of_one", [](FILE *f, Vars &v) { cs_fprintf(f, "[%A]", v.array + 1, 1); }, "[b: {1..3}]"},
    // An empty array still consumes both of its arguments.
    {"array_empty", [](FILE *f, Vars &v) { cs_fprintf(f, "[%A]%d", v.array, 0, 7); }, "[]7"},
    {"array_negative", [](FILE *f, Vars &v) { cs_fprintf(f, "[%A]%d", v.array, -2, 7); }, "[]7"},
    {"array_then_domain", [](FILE *f, Vars &v) { cs_fprintf(f, "%A %D", v.array, 0, v.holes); }, " {0, 2..10}"},
    // Doubled percent signs in literal text and in ordinary pieces.
    {"percent_in_literal", [](FILE *f, Vars &) { cs_fprintf(f, "100%% %d", 7); }, "100% 7"},
    {"percent_in_piece", [](FILE *f, Vars &) { cs_fprintf(f, "%d%%", 7); }, "7%"},
    {"percents", [](FILE *f, Vars &) { cs_fprintf(f, "%%%d%%%%|", 7); }, "%7%%|"},
    {"percent_after_domain", [](FILE *f, Vars &v) { cs_fprintf(f, "%D%%", v.five); }, "5%"},
    {"percents_around", [](FILE *f, Vars &v) { cs_fprintf(f, "a%%b%D%%c%T", v.five, v.b); }, "a%b5%cb: {1..3}"},
    {"escaped_letter", [](FILE *f, Vars &) { cs_fprintf(f, "%%D %d", 3); }, "%D 3"},
    {"only_percents", [](FILE *f, Vars &) { cs_fprintf(f, "%%%%"); }, "%%"},
    // Ordinary conversions.
    {"width", [](FILE *f, Vars &) { cs_fprintf(f, "%5d|", 42); }, "   42|"},
    {"left", [](FILE *f, Vars &) { cs_fprintf(f, "%-3d|", 7); }, "7  |"},
    {"flags", [](FILE *f, Vars &) { cs_fprintf(f, "%+d %05d", 5, -42); }, "+5 -0042"},
    {"hex", [](FILE *f, Vars &) { cs_fprintf(f, "%x %X %#x", 255, 255, 16); }, "ff FF 0x10"},
    {"unsigned", [](FILE *f, Vars &) { cs_fprintf(f, "%u", -1); }, "4294967295"},
    {"long", [](FILE *f, Vars &) { cs_fprintf(f, "%ld %d", 1L << 40, -1); }, "1099511627776 -1"},
    {"long_min", [](FILE *f, Vars &) { cs_fprintf(f, "%ld", LONG_MIN); }, "-9223372036854775808"},
    {"long_long", [](FILE *f, Vars &) { cs_fprintf(f, "%lld|", -(1LL << 50)); }, "-1125899906842624|"},
    {"size", [](FILE *f, Vars &) { cs_fprintf(f, "%zu", size_t{123456789012}); }, "123456789012"},
    {"string", [](FILE *f, Vars &v) { cs_fprintf(f, "%s=%D", "x", v.five); }, "x=5"},
    {"string_width", [](FILE *f, Vars &) { cs_fprintf(f, "[%-4s]", "ab"); }, "[ab  ]"},
    {"chars", [](FILE *f, Vars &) { cs_fprintf(f, "%c%c", 'o', 'k'); }, "ok"},
    {"mixed", [](FILE *f, Vars &v) { cs_fprintf(f, "%d %D %d %T %d", 1, v.holes, 2, v.b, 3); },
     "1 {0, 2..10} 2 b: {1..3} 3"},
    {"empty", [](FILE *f, Vars &) { cs_fprintf(f, ""); }, ""},
    {"literal", [](FILE *f, Vars &) { cs_fprintf(f, "plain text\n"); }, "plain text\n"},
};

INSTANTIATE_TEST_SUITE_P(Printing, Format, ::testing::ValuesIn(formatCases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(Printing, PrintfWritesToStandardOutput) {
  testing::internal::CaptureStdout();
  cs_printf("x=%D\n", v.five);
  cs_printf("%A|%d %s%%\n", v.array, 3, 9, "end");
  rcsPrintDomain(v.holes);
  // Standard output may be buffered, so it is flushed before the captured text is read. The
  // expected string is the output of all three calls joined together, with no newline at the end.
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "x=5\n5, b: {1..3}, {0, 2..10}|9 end%\n{0, 2..10}");
}

// A variable with several values still returns one, here the smallest: 1 for {1, 2} and 0 for {0,
// 2..10}. The message and the error code are what tell the caller that it was not instantiated.
TEST_F(Printing, DefaultGetValueHandlerWritesTheDomain) {
  struct {
    CSint *v;
    int value;
    const char *message;
  } cases[] = {
      {cs_createCSint(1, 2), 1, "\nrcsInt not instantiated {1, 2}"},
      {v.holes, 0, "\nrcsInt not instantiated {0, 2..10}"},
  };
  for (const auto &c : cases) {
    // Clears the previous error, so the code checked below comes from this call and not from the
    // case before.
    cs_initErr();
    testing::internal::CaptureStderr();
    int value = cs_getValue(c.v);
    fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(cs_getErr(), CS_ERR_GETVALUE);
  }
  // An instantiated variable reports nothing.
  cs_initErr();
  // The counterpart of the loop: with a single value left, the call must write nothing and leave
  // the error code clear.
  testing::internal::CaptureStderr();
  EXPECT_EQ(cs_getValue(v.five), 5);
  fflush(stderr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
}

// ---- Allocation failure --------------------------------------------------------------

// Runs fn on an unbuffered stream over a fixed buffer, so that writing to it
// allocates nothing; returns what fn wrote.
template <typename Fn> std::string printedWithoutAllocating(Fn fn) {
  // Static storage shared by all calls, which is fine because the text is copied into the returned
  // string. Output must fit in 512 bytes.
  static char buf[512];
  FILE *f = fmemopen(buf, sizeof buf, "w");
  // Must come before the first write: setvbuf may only be used on a stream that has not been read
  // or written yet.
  setvbuf(f, nullptr, _IONBF, 0);
  fn(f);
  // The position after the last write is the length. It is read before fclose, after which the
  // stream can no longer be used, and the string is built from it without relying on a terminator.
  long n = ftell(f);
  fclose(f);
  return std::string(buf, static_cast<size_t>(n));
}

TEST_F(Printing, PieceWhoseCopyFailsIsSkippedWithItsArgument) {
  // Each ordinary piece is copied: "%d|" first, then "%x>"; %D needs no copy.
  struct {
    // Counts allocations from 1, and 0 lets them all succeed.
    long failAt;
    const char *text;
  } cases[] = {{0, "<1|5|ff>"}, {1, "<5|ff>"}, {2, "<1|5|"}};
  // The format splits into "<", "%d|", %D, "|" and "%x>". When the first copy fails, "%d|"
  // disappears, but its argument 1 must still be consumed, or %D would take the integer for a
  // variable. That gives "<5|ff>". When the second fails, everything before it is already written,
  // which leaves "<1|5|".
  for (const auto &c : cases) {
    SCOPED_TRACE(c.failAt);
    // Installed anew for each case, because each failing case expects exactly one call and not a
    // running total.
    installCountingNoMemoryHandler();
    cs_initErr();
    long made = 0;
    std::string text = printedWithoutAllocating([&](FILE *f) {
      // Armed only once the stream is open, so opening it can neither fail nor be counted.
      failAllocationAt(c.failAt);
      cs_fprintf(f, "<%d|%D|%x>", 1, v.five, 255);
      // Read straight after the call, before closing the stream and building the string could add
      // allocations of their own.
      made = allocationsMade();
      stopFailingAllocations();
    });
    EXPECT_EQ(text, c.text);
    if (c.failAt == 0) {
      // One copy for each of the two ordinary pieces. This confirms that failing at 1 and 2 covers
      // all the allocations this call makes.
      EXPECT_EQ(made, 2);
      EXPECT_EQ(noMemoryCalls(), 0);
    } else {
      // The failure is reported once and the rest of the format still prints, so one failed copy
      // does not stop the call.
      EXPECT_EQ(noMemoryCalls(), 1);
      EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY);
    }
  }
}

}  // namespace
