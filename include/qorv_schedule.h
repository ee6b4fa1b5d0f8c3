/*
 * Qorv: filtering of the strong scheduling constraints over plain task
 * bounds, apart from variables and propagation, so that the unary and
 * cumulative propagators share it and tests reach it directly.
 *
 * A task here is the part of a real task that surely runs: it starts in
 * [est, lct - p], runs for p time units and uses r units of the resource
 * (the real task may run longer and use more; any schedule of the real tasks
 * is one of these). Tasks with p = 0 or (cumulative) r = 0 use nothing and
 * are left alone. A filter raises est and lowers lct in place, lowers endMax
 * (a bound on the real task's end, start + duration) and, for the
 * cumulative, rMax (the real task's resource maximum), and returns false
 * when no schedule exists. It allocates nothing: all its working arrays come
 * from a SchedScratch made once for the constraint's number of tasks.
 */
#pragma once

#include "qorv_internal.h"

struct TaskBounds {
  long long est, lct, p, r;  // the part that surely runs
  long long endMax, rMax;    // bounds on the real task, lowered by the filters
};

/* A node of a Theta-Lambda tree over tasks sorted by est: the total p and
   earliest completion of the white tasks below it, and the same when at
   most one gray task is added, with the gray task responsible (-1: none).
   The cumulative's energy tree uses sum and ect as energy and envelope. */
struct ThetaNode {
  long long sum, ect, sumGray, ectGray;
  int respSum, respEct;
};

/* A change of the profile of compulsory parts. */
struct ProfileEvent {
  long long time, delta;
};

struct SchedScratch {
  int n;                   // tasks it serves
  TaskBounds *tasks;       // a propagator's tasks, read from its variables each run
  int leaves;              // leaves of the tree: a power of two >= n
  int *active;             // the tasks with p > 0 (and r > 0)
  int *order, *order2;     // sorting permutations of active
  int *leafOf;             // task -> leaf
  ThetaNode *tree;         // 2 * leaves nodes, root at 1
  TaskBounds *mirror;      // the tasks reflected in time
  long long *bound;        // pending new est per task
  long long *pushed;       // the unary's derived est per task, before the max with est
  ProfileEvent *events;    // 2n
  long long *segStart, *segHeight, *segEnergy;  // 2n + 1: profile segments
  int nbSegments;
  long long *ttAtEst;      // compulsory energy before est, per task
  long long *reserve;      // per task: room that windows left of its est keep at least
};

/* Working arrays for up to n tasks; null on no memory (after the no-memory
   handler). */
SchedScratch *rcsCreateSchedScratch(int n);
void rcsFreeSchedScratch(SchedScratch *s);

/* Empties the tree and gives the active tasks s->active[0..m) their leaves
   in ascending est (s->order is then free again). */
void rcsThetaReset(SchedScratch *s, const TaskBounds *tasks, int m);
/* Sets task's leaf and updates the nodes above it, O(log n). */
void rcsThetaSet(SchedScratch *s, int task, const ThetaNode &leaf);
/* The same for a tree of white tasks only: sets the leaf's sum and ect and
   updates those above it, leaving the gray fields stale. */
void rcsThetaSetWhite(SchedScratch *s, int task, long long sum, long long ect);

/* The tasks reflected in time (est = -lct, lct = -est) into s->mirror: a
   rule that raises est there lowers lct here. */
void rcsMirrorTasks(SchedScratch *s, const TaskBounds *tasks, int n);

/* Raises the est of each of the m active tasks to its pending bound, setting
   *changed when one moves; false when a task no longer fits before its lct. */
bool rcsApplyEst(SchedScratch *s, TaskBounds *tasks, int m, bool *changed);

/* Unary resource (no two tasks with p > 0 overlap), to a fixpoint of
   overload checking, detectable precedences, not-first/not-last and
   edge-finding, each O(n log n). r and rMax are ignored. */
bool rcsUnaryFilter(SchedScratch *s, TaskBounds *tasks, int n);

/* Cumulative resource of at most capMax units, to a fixpoint of
   time-tabling on compulsory parts, energetic overload checking and
   time-table edge-finding. *capMin is raised to the height of the profile
   of compulsory parts and to the r of every task with p > 0. */
bool rcsCumulativeFilter(SchedScratch *s, TaskBounds *tasks, int n, long long capMax,
                         long long *capMin);

/* Whether the tasks' times and energies stay inside the ranges the
   scheduling filters compute in: every latest end (and earliest completion)
   a 32-bit int (negative durations counting as 0), and (capacity + every
   resource maximum) x the horizon within 2^62; the horizon may be wider
   than an int. Null resources and limit count one unit each. */
bool rcsSchedulingFits(CSint **starts, CSint **durations, CSint **resources, int n, CSint *limit);

/* ---- The propagators over these filters ---------------------------------- */

/* A scheduling propagator's data block: the caller's arrays, kept by
   reference (resources and limit null for the unary), and the working
   arrays made for its tasks. */
struct SchedPropagator {
  Propagator base;
  CSint **starts, **durations, **resources;
  CSint *limit;
  int n;
  SchedScratch *scratch;
  bool shared;  // a variable serves in two places: a run is not idempotent
};

/* What a run ends with: at its fixpoint, unless a variable in two places
   (a start that is also a duration, say) may have moved under one of them
   after the filter read it; its own events then run it again. */
inline PropagatorStatus rcsSchedulingStatus(const SchedPropagator *d) {
  return d->shared ? RCS_PROP_NOFIX : RCS_PROP_FIX;
}

/* Reads the tasks' bounds into s->tasks: the part that surely runs is the
   minimal duration from the start (p = duration minimum, lct = latest start
   + p), endMax the latest start + the duration maximum. Null resources: one
   unit each. */
void rcsReadTasks(const SchedPropagator *d);
/* Narrows the variables to s->tasks; false on failure. *again: the
   variables' bounds (holes in domains) moved past what the filter saw. */
bool rcsWriteTasks(const SchedPropagator *d, bool *again);

/* A scheduling propagator's destroy: releases its working arrays. */
void rcsDestroySchedPropagator(Propagator *p);

/* Posting of the unary (resources and limit null) and cumulative
   propagators from the public functions, which check the arguments and open
   the posting: refuses negative durations and overflowing times, raises
   duration, resource and capacity minima to 0, subscribes the propagator
   to start bounds, duration and resource minima and the capacity's maximum,
   and runs it once. */
bool rcsPostScheduling(ConstraintPosting &posting, const PropagatorClass *cls, unsigned cost,
                       CSint **starts, CSint **durations, CSint **resources, int n,
                       CSint *limit);
