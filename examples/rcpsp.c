/*
 * Resource-constrained project scheduling with Qorv.
 *
 * Ten activities of a small project, each with a duration, its use of two
 * renewable resources (a crew of 6 and 4 machines) and the activities that
 * must finish before it starts. One cs_Cumulative per resource (with
 * --strong one cs_CumulativeStrong, whose time-tabling and edge-finding
 * prune more); the project's end is minimised with cs_minimize.
 *
 *   rcpsp                   solves the built-in project
 *   rcpsp CREW              the same with a crew of CREW workers (5 to 20)
 *   rcpsp --strong [CREW]   the resources as cs_CumulativeStrong
 *
 * Exit status: 0 solved, 1 no schedule, 2 bad arguments.
 */
#include <stdio.h>
#include <string.h>

#include "cli.h"
#include "qorv.h"

#define ACTIVITIES 10
#define RESOURCES 2

static const char *const names[ACTIVITIES] = {"survey", "foundation", "frame",  "roof",  "wiring",
                                              "plumbing", "walls",    "floors", "paint", "garden"};
static const int duration[ACTIVITIES] = {2, 4, 5, 3, 4, 3, 4, 3, 2, 3};
static const int use[RESOURCES][ACTIVITIES] = {{2, 4, 5, 3, 2, 2, 3, 2, 3, 2},
                                               {1, 2, 2, 1, 1, 1, 1, 2, 0, 1}};
static int capacity[RESOURCES] = {6, 4};
/* Pairs (before, after). */
static const int precedence[][2] = {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 6},
                                    {4, 6}, {5, 7}, {6, 8}, {7, 8}, {0, 9}};

static int bestStart[ACTIVITIES];
static int bestEnd;

static void found(CSint **starts, int size, CSint *end) {
  int i;
  for (i = 0; i < size; ++i) bestStart[i] = cs_getValue(starts[i]);
  bestEnd = cs_getValue(end);
  printf("project end %d\n", bestEnd);
}

int main(int argc, char **argv) {
  CSint *starts[ACTIVITIES], *durations[ACTIVITIES], *ends[ACTIVITIES];
  CSint *amounts[RESOURCES][ACTIVITIES], *end;
  static const char synopsis[] = "[--strong] [CREW]";
  static const char description[] =
      "Schedules a ten-activity project on two resources (a crew and machines),\n"
      "minimising its end, and prints the schedule. CREW, a whole number from 5\n"
      "to 20, replaces the crew of 6 workers. --strong posts each resource as\n"
      "cs_CumulativeStrong instead of cs_Cumulative.\n"
      "Exit status: 0 solved, 1 no schedule, 2 bad arguments.\n";
  const char *crew = NULL;
  int a, i, r, horizon = 0, status;
  bool ok = true, strong = false;

  cliSetProgram(argc, argv);
  for (a = 1; a < argc; ++a) {
    if (strcmp(argv[a], "--strong") == 0) {
      strong = true;
    } else {
      status = cliOtherArgument(argv[a], &crew, synopsis, description);
      if (status >= 0) return status;
    }
  }
  if (crew && !cliNumber("the crew size", crew, 5, 20, &capacity[0])) return CLI_BAD_USAGE;
  for (i = 0; i < ACTIVITIES; ++i) horizon += duration[i];

  cs_init();
  /* cs_Cumulative and cs_CumulativeStrong keep these arrays: they stay alive until cs_end. */
  for (i = 0; i < ACTIVITIES; ++i) {
    starts[i] = cs_createCSint(0, horizon - duration[i]);
    durations[i] = CSINT(duration[i]);
    ends[i] = cs_Add(starts[i], durations[i]);
    for (r = 0; r < RESOURCES; ++r) amounts[r][i] = CSINT(use[r][i]);
  }
  for (i = 0; ok && i < (int)(sizeof precedence / sizeof precedence[0]); ++i)
    ok = cs_Le(ends[precedence[i][0]], starts[precedence[i][1]]);
  for (r = 0; ok && r < RESOURCES; ++r)
    ok = strong ? cs_CumulativeStrong(starts, durations, amounts[r], ACTIVITIES, CSINT(capacity[r]))
                : cs_Cumulative(starts, durations, amounts[r], ACTIVITIES, CSINT(capacity[r]));
  end = ok ? cs_Max(ends, ACTIVITIES) : NULL;

  printf("project: %d activities, crew %d, machines %d\n", ACTIVITIES, capacity[0], capacity[1]);
  if (end && cs_minimize(starts, ACTIVITIES, cs_findFreeVarNbElements, end, found)) {
    printf("schedule (start-end, crew, machines):\n");
    for (i = 0; i < ACTIVITIES; ++i)
      printf("  %-10s %2d-%2d  %d %d\n", names[i], bestStart[i], bestStart[i] + duration[i],
             use[0][i], use[1][i]);
    printf("shortest project end %d\n", bestEnd);
    status = 0;
  } else {
    printf("no schedule\n");
    status = 1;
  }
  printf("choice points %d, fails %d\n", cs_getNbChoicePoints(), cs_getNbFails());
  cs_end();
  return status;
}
