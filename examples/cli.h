/*
 * Command-line conventions the examples share:
 *   - --help (or -h) prints the usage on standard output and exits 0;
 *   - a bad argument prints one line on standard error saying what was wrong
 *     and exits 2;
 *   - messages name the program without the directory it was started from.
 */
#ifndef QORV_EXAMPLES_CLI_H
#define QORV_EXAMPLES_CLI_H

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Exit status for bad arguments or bad input. */
#define CLI_BAD_USAGE 2

static const char *cliProgram = "";

/* Prints "program: message" and a newline on standard error. */
static inline void cliError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "%s: ", cliProgram);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}

/* Reports a bad argument in one line, with a pointer to --help; returns the
   exit status for it. */
static inline int cliBadUsage(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "%s: ", cliProgram);
  vfprintf(stderr, format, args);
  fprintf(stderr, " (%s --help for usage)\n", cliProgram);
  va_end(args);
  return CLI_BAD_USAGE;
}

/* "-" alone names standard input and "-5" is a number: neither is an option. */
static inline int cliIsOption(const char *arg) {
  return arg[0] == '-' && arg[1] != '\0' && (arg[1] < '0' || arg[1] > '9');
}

/*
 * Reads the options of a program that takes up to maxOperands operands and no
 * option but --help. Returns -1 when the program should go on with
 * argv[1..argc-1] as its operands, else the status to exit with (0 after
 * printing the usage, CLI_BAD_USAGE after reporting a bad argument).
 * synopsis follows the program's name on the usage line; description follows
 * that line.
 */
static inline int cliArguments(int argc, char **argv, int maxOperands, const char *synopsis,
                               const char *description) {
  const char *slash = argc > 0 ? strrchr(argv[0], '/') : NULL;
  cliProgram = slash ? slash + 1 : argc > 0 ? argv[0] : "";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      printf("usage: %s%s%s\n%s", cliProgram, *synopsis ? " " : "", synopsis, description);
      return 0;
    }
    if (cliIsOption(argv[i])) return cliBadUsage("unknown option '%s'", argv[i]);
  }
  if (argc - 1 > maxOperands) {
    if (maxOperands == 0) return cliBadUsage("takes no arguments, got '%s'", argv[1]);
    return cliBadUsage("unexpected argument '%s'", argv[maxOperands + 1]);
  }
  return -1;
}

/*
 * Reads text as a whole number in [lo, hi] (decimal, an optional sign, nothing
 * else). Returns 1 and sets *out, or reports what is wrong, naming the value as
 * what, and returns 0.
 */
static inline int cliNumber(const char *what, const char *text, int lo, int hi, int *out) {
  const char *p = text + (text[0] == '-' || text[0] == '+');
  long long magnitude = 0;
  if (*p == '\0') {
    cliBadUsage("%s '%s' is not a whole number", what, text);
    return 0;
  }
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') {
      cliBadUsage("%s '%s' is not a whole number", what, text);
      return 0;
    }
    /* Past 2^32 the exact value no longer matters: it is out of range. */
    if (magnitude < (1LL << 32)) magnitude = 10 * magnitude + (*p - '0');
  }
  long long value = text[0] == '-' ? -magnitude : magnitude;
  if (value < lo || value > hi) {
    cliBadUsage("%s %s is out of range: it must be from %d to %d", what, text, lo, hi);
    return 0;
  }
  *out = (int)value;
  return 1;
}

#endif
