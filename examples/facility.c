/*
 * Facility location: open some of F facilities and serve each of C
 * customers from an open one, at the least total cost: every open facility
 * costs its opening cost, every customer the cost of serving it from its
 * facility, read from a table.
 *
 *   facility                 the built-in instance (5 facilities, 8 customers)
 *   facility F C seed        a random instance: F from 1 to 30, C from 1 to 60
 *
 * Customer c's facility is the variable a[c]; its serving cost is
 * cs_Element(a[c], cost[c], F) over row c of the table. A facility that
 * serves someone is open: not (a[c] = f and open[f] = 0), by cs_IfNeq.
 * cs_minimize prints each better solution as it finds it. Exit status 0
 * with a solution, 2 on bad arguments.
 */
#include <stdio.h>
#include <stdlib.h>

#include "cli.h"
#include "qorv.h"

enum { BUILTIN_F = 5, BUILTIN_C = 8 };

static const int builtinOpening[BUILTIN_F] = {12, 10, 15, 8, 11};
static const int builtinCost[BUILTIN_C][BUILTIN_F] = {
    {4, 12, 20, 9, 15},  {10, 3, 14, 18, 7},  {16, 9, 2, 12, 11}, {7, 15, 11, 4, 13},
    {13, 8, 6, 15, 3},   {5, 11, 17, 6, 12},  {18, 6, 9, 14, 5},  {9, 14, 5, 10, 16},
};

static int nbFacilities, nbCustomers;
static CSint **assigned, **open;

static void improved(CSint **vars, int size, CSint *cost) {
  int c, f;
  (void)vars;
  (void)size;
  printf("cost %d: open", cs_getValue(cost));
  for (f = 0; f < nbFacilities; ++f)
    if (cs_getValue(open[f])) printf(" %d", f);
  printf("; customers served by");
  for (c = 0; c < nbCustomers; ++c) printf(" %d", cs_getValue(assigned[c]));
  printf("\n");
}

int main(int argc, char **argv) {
  int seed = 1, c, f, ok;
  int *opening, *costs;
  CSint **serving, **vars, *total;

  nbFacilities = BUILTIN_F;
  nbCustomers = BUILTIN_C;
  int early = cliArguments(
      argc, argv, 3, "[F C seed]",
      "  Opens facilities and assigns customers at the least cost: the built-in instance,\n"
      "  or a random one with F facilities (1 to 30), C customers (1 to 60) and a seed.\n");
  if (early >= 0) return early;
  if (argc != 1 && argc != 4) return cliBadUsage("give no arguments or all three of F C seed");
  if (argc == 4 && (!cliNumber("F", argv[1], 1, 30, &nbFacilities) ||
                    !cliNumber("C", argv[2], 1, 60, &nbCustomers) ||
                    !cliNumber("the seed", argv[3], 0, 2147483647, &seed)))
    return CLI_BAD_USAGE;

  /* The constraints keep the cost rows and the arrays they are given: all
     live until cs_end. */
  opening = malloc((size_t)nbFacilities * sizeof *opening);
  costs = malloc((size_t)nbFacilities * (size_t)nbCustomers * sizeof *costs);
  if (!opening || !costs) {
    cliError("out of memory");
    return 1;
  }
  srand((unsigned)seed);
  for (f = 0; f < nbFacilities; ++f) opening[f] = argc == 1 ? builtinOpening[f] : 20 + rand() % 40;
  for (c = 0; c < nbCustomers; ++c)
    for (f = 0; f < nbFacilities; ++f)
      costs[c * nbFacilities + f] = argc == 1 ? builtinCost[c][f] : 1 + rand() % 30;

  cs_init();
  assigned = cs_createCSintArray(nbCustomers, 0, nbFacilities - 1);
  open = cs_createCSintArray(nbFacilities, 0, 1);
  serving = cs_createCSintArray(nbCustomers, 0, 0);
  vars = cs_createCSintArray(nbCustomers + nbFacilities, 0, 0);
  if (!assigned || !open || !serving || !vars) {
    cliError("out of memory");
    return 1;
  }
  ok = 1;
  for (c = 0; ok && c < nbCustomers; ++c) {
    serving[c] = cs_Element(assigned[c], &costs[c * nbFacilities], nbFacilities);
    ok = serving[c] != NULL;
    for (f = 0; ok && f < nbFacilities; ++f) ok = cs_IfNeq(assigned[c], open[f], f, 0);
  }
  /* total = the serving costs plus the opening costs of the open facilities. */
  total = ok ? cs_Add(cs_Sigma(serving, nbCustomers), cs_ScalProd(open, opening, nbFacilities))
             : NULL;
  if (!total) {
    cliError("out of memory");
    return 1;
  }
  /* Customers first, cheapest facility first; then the facilities left. */
  for (c = 0; c < nbCustomers; ++c) vars[c] = assigned[c];
  for (f = 0; f < nbFacilities; ++f) vars[nbCustomers + f] = open[f];
  ok = cs_minimize(vars, nbCustomers + nbFacilities, cs_findFreeVarNbElements, total, improved);
  if (ok) printf("%d choice points, %d fails in the last search\n", cs_getNbChoicePoints(),
                cs_getNbFails());

  cs_end();
  free(costs);
  free(opening);
  return ok ? 0 : 1;
}
