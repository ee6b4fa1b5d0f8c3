// Small scheduling models for the cumulative tests: the domains of every
// task's start, duration and resource and of the capacity, the meaning of
// the constraint on values, and a brute-force enumeration of its solutions.
#pragma once

#include <ostream>
#include <random>
#include <vector>

#include "qorv_internal.h"

struct Range {
  int lo, hi;
};

struct SchedTask {
  Range start, duration, resource;
};

struct SchedModel {
  bool disjunctive = false;
  std::vector<SchedTask> tasks;
  Range capacity = {1, 1};
  bool strong = false;  // posted with cs_Unary or cs_CumulativeStrong

  int nbTasks() const { return (int)tasks.size(); }
  // Decision variables: starts, durations, then (cumulative only) resources
  // and the capacity.
  int nbVars() const { return disjunctive ? 2 * nbTasks() : 3 * nbTasks() + 1; }
  Range range(int var) const {
    int n = nbTasks();
    if (var < n) return tasks[var].start;
    if (var < 2 * n) return tasks[var - n].duration;
    if (var < 3 * n) return tasks[var - 2 * n].resource;
    return capacity;
  }
};

std::ostream &operator<<(std::ostream &os, const SchedModel &m);

// Whether values (one per decision variable) respect the resource at every
// time. Task i runs over [start, start + duration): a duration of 0 or less
// makes it empty, and a negative height uses nothing.
bool respectsResource(const SchedModel &m, const std::vector<int> &values);

// Every solution, in lexicographic order of the variables.
std::vector<std::vector<int>> bruteForce(const SchedModel &m);

// A random model of 2 to maxTasks tasks whose assignments number at most
// maxAssignments, with durations and heights from least up.
SchedModel randomModel(std::mt19937 &rng, long maxAssignments, int least = 0, int maxTasks = 6);

// What the solutions of a model reach: per task the least and largest start,
// the largest end (start + duration) and the largest resource; the least
// capacity. Enumerated task by task with the resource use so far, so that
// models of 7 tasks stay quick.
struct Supports {
  bool found = false;
  std::vector<int> minStart, maxStart, maxEnd, maxResource;
  int minCapacity = INT_MAX;
};
Supports supportsOf(const SchedModel &m);

// The library's variables of a model and the posting.
struct Posted {
  std::vector<CSint *> starts, durations, resources;
  CSint *limit = nullptr;
  std::vector<CSint *> all;  // in decision-variable order
  bool ok = false;
};

// Creates the variables and posts the constraint; p must stay put while it lives.
void postModel(const SchedModel &m, Posted &p);
