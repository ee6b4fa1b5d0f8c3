/*
 * Command-line conventions the examples share:
 *   - --help (or -h) prints the usage on standard output and exits 0;
 *   - a bad argument prints one line on standard error saying what was wrong
 *     and exits 2;
 *   - messages name the program without the directory it was started from.
 */
#ifndef QORV_EXAMPLES_CLI_H
#define QORV_EXAMPLES_CLI_H

#include <errno.h>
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

/* Takes the program's name for messages from argv[0], without its directory. */
static inline void cliSetProgram(int argc, char **argv) {
  const char *slash = argc > 0 ? strrchr(argv[0], '/') : NULL;
  cliProgram = slash ? slash + 1 : argc > 0 ? argv[0] : "";
}

static inline int cliIsHelp(const char *arg) {
  return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

/* Prints the usage on standard output: synopsis follows the program's name on
   the usage line, description follows that line. Returns 0, the exit status. */
static inline int cliUsage(const char *synopsis, const char *description) {
  printf("usage: %s%s%s\n%s", cliProgram, *synopsis ? " " : "", synopsis, description);
  return 0;
}

/*
 * Reads the options of a program that takes up to maxOperands operands and no
 * option but --help. Returns -1 when the program should go on with
 * argv[1..argc-1] as its operands, else the status to exit with (0 after
 * printing the usage, CLI_BAD_USAGE after reporting a bad argument).
 */
static inline int cliArguments(int argc, char **argv, int maxOperands, const char *synopsis,
                               const char *description) {
  cliSetProgram(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (cliIsHelp(argv[i])) return cliUsage(synopsis, description);
    if (cliIsOption(argv[i])) return cliBadUsage("unknown option '%s'", argv[i]);
  }
  if (argc - 1 > maxOperands) {
    if (maxOperands == 0) return cliBadUsage("takes no arguments, got '%s'", argv[1]);
    return cliBadUsage("unexpected argument '%s'", argv[maxOperands + 1]);
  }
  return -1;
}

/*
 * For a program with options of its own and at most one operand: handles an
 * argument that is none of those options. --help prints the usage (see
 * cliUsage), an unknown option or a second operand is reported, and the first
 * operand is kept in *operand. Returns -1 when the program should go on, else
 * the status to exit with.
 */
static inline int cliOtherArgument(const char *arg, const char **operand, const char *synopsis,
                                   const char *description) {
  if (cliIsHelp(arg)) return cliUsage(synopsis, description);
  if (cliIsOption(arg)) return cliBadUsage("unknown option '%s'", arg);
  if (*operand) return cliBadUsage("unexpected argument '%s'", arg);
  *operand = arg;
  return -1;
}

/* The value of the option argv[*i] given as the next argument: moves *i on to
   it, or reports that it is missing and returns NULL. */
static inline const char *cliOptionValue(int argc, char **argv, int *i) {
  if (*i + 1 >= argc) {
    cliBadUsage("%s needs a value", argv[*i]);
    return NULL;
  }
  return argv[++*i];
}

/* The value of an option given as "--name=value" (prefix "--name="), or NULL
   when arg is not that option. */
static inline const char *cliPrefixed(const char *arg, const char *prefix) {
  size_t length = strlen(prefix);
  return strncmp(arg, prefix, length) == 0 ? arg + length : NULL;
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

/* Reads the next line of f into text (size bytes) without its line end
   (\n or \r\n), counting it in *line: 1 when a line was read, 0 at the end
   of the input, -1 after reporting a line too long as source:line. */
static inline int cliReadLine(FILE *f, char *text, int size, const char *source, int *line) {
  if (fgets(text, size, f) == NULL) return 0;
  ++*line;
  size_t len = strlen(text);
  if (len > 0 && text[len - 1] == '\n') {
    text[--len] = '\0';
  } else if (!feof(f)) {
    cliError("%s:%d: line longer than %d characters", source, *line, size - 2);
    return -1;
  }
  if (len > 0 && text[len - 1] == '\r') text[--len] = '\0';
  return 1;
}

/* After reading f to its end: -1 after reporting a read error of source
   (a directory is not a what: opening one succeeds, reading it fails), else
   0. */
static inline int cliReadError(FILE *f, const char *source, const char *what) {
  if (!ferror(f)) return 0;
  if (errno == EISDIR)
    cliError("%s is a directory, not %s", source, what);
  else
    cliError("cannot read %s: %s", source, strerror(errno));
  return -1;
}

/* Opens the input a command-line argument names, "-" standing for standard
   input, and sets *source to the name messages give it; NULL after
   reporting why it cannot be opened. */
static inline FILE *cliOpenInput(const char *arg, const char **source) {
  if (strcmp(arg, "-") == 0) {
    *source = "standard input";
    return stdin;
  }
  *source = arg;
  FILE *f = fopen(arg, "r");
  if (f == NULL) cliError("cannot open '%s': %s", arg, strerror(errno));
  return f;
}

#endif
