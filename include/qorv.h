/*
 * Qorv: a finite-domain constraint solver.
 *
 * Public C interface. A host calls cs_init, creates variables, posts
 * constraints, searches, reads values and calls cs_end. All state is
 * process-wide and single-threaded: a host serialises every call itself.
 *
 * Ownership: the library owns every CSint and every array it returns,
 * unless a function says otherwise; everything it owns is released by
 * cs_end. Functions returning bool return false on inconsistency (the
 * domains stay as propagation left them; restore a context to undo) or
 * when memory ran out (cs_getErr() is then CS_ERR_NO_MEMORY).
 *
 * Bad calls: a call given NULL where this header gives NULL no meaning (a
 * variable, an array of variables or one with a NULL element, a function, a
 * record, an array of values, a text, a stream), or made while the library is
 * not initialised (before cs_init, after cs_end), returns its failure value
 * and changes nothing: NULL, false or 0, nothing for a call that returns
 * nothing; the queries on a variable answer 0, false or NULL (INT_MAX and
 * INT_MIN for cs_getNextValue and cs_getPreviousValue). NULL keeps the
 * meaning a function gives it (a default error handler or locator, no
 * selector init or end, no notify record, no filter, ...), and the cs_free
 * calls ignore it. These work at any time: cs_init, cs_end, cs_getVersion,
 * the error calls, cs_setProfilerLocator, cs_getNbFails, cs_getNbChoicePoints,
 * cs_cancelSearch, cs_getValueSelector, the cs_searchNotifySet calls and the
 * cs_free calls. The check is made once, when the call is made; propagation
 * never checks. A NULL variable argument of %D, %T or %A prints as (null).
 *
 * Arrays: a const array parameter is only read. Arrays a constraint keeps
 * (said at each function) must stay alive and unchanged while it exists.
 */
#ifndef QORV_H
#define QORV_H

#include <stdbool.h>
#include <stdio.h>

#if defined(__GNUC__)
#define QORV_API __attribute__((visibility("default")))
#else
#define QORV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types ------------------------------------------------------------ */

/* A finite-domain integer variable. Opaque to hosts. */
typedef struct CSint CSint;

/* Error handler: vint is the variable concerned (or NULL), ext the value
   registered with cs_setErrHandler. */
typedef void (*CSerrorHandler)(CSint *vint, void *ext);

/* Error codes (cs_getErr). */
#define CS_ERR_NONE 0
#define CS_ERR_GETVALUE (-1)
#define CS_ERR_OVERFLOW (-2)
#define CS_ERR_NO_MEMORY (-3)

/* Undo callbacks (cs_backtrack, cs_backtrackExt). */
typedef void (*CSbacktrackFunc)(void *object, int value);
typedef void (*CSbacktrackExtFunc)(void *object, void *value);

/* Call-site locator: returns the text naming where a constraint was posted.
   The text must stay valid until the next locator call. */
typedef const char *(*CSlocatorFunc)(void *extra);

/* ---- Lifecycle and errors ------------------------------------------------ */

/* Initialises the library; installs the default error handlers. On no memory
   the library stays uninitialised and cs_getErr() is CS_ERR_NO_MEMORY. */
QORV_API void cs_init(void);
/* Releases every variable, constraint, array and record the library made. */
QORV_API void cs_end(void);
/* The library's version, "major.minor.patch"; a constant text. */
QORV_API const char *cs_getVersion(void);
/* Installs handler (NULL: the default) and ext for code -1, -2 or -3; other
   codes are ignored. Handlers installed before cs_init are replaced by it.
   The error code is set before the handler is called; when it returns, the
   failing call returns its failure value. Defaults: -1 (cs_getValue of a
   free variable) writes "\nrcsInt not instantiated " and the domain on
   stderr and returns; -2 (overflow) does nothing and returns; -3 (no memory)
   aborts the process. */
QORV_API void cs_setErrHandler(int code, CSerrorHandler handler, void *ext);
/* Clears the error code. */
QORV_API void cs_initErr(void);
/* The most recent error code (CS_ERR_*). */
QORV_API int cs_getErr(void);
/* Sets the error code to any value. */
QORV_API void cs_setErr(int code);
/* The ext values last given to cs_setErrHandler for codes -3, -2 and -1,
   which the library passes to the matching handler. Read-only for hosts. */
QORV_API extern void *errExtNoMemory;
QORV_API extern void *errExtOverflow;
QORV_API extern void *errExtGetValue;

/* ---- Variables --------------------------------------------------------------- */

/* New variable over [min, max]; NULL when min > max or on no memory. */
QORV_API CSint *cs_createCSint(int min, int max);
/* New constant variable; NULL on no memory. */
QORV_API CSint *CSINT(int value);
/* cs_createCSint then cs_setName; NULL as cs_createCSint. */
QORV_API CSint *cs_createNamedCSint(int min, int max, const char *name);
/* Array of n new variables over [min, max]; NULL when n < 0, min > max or on
   no memory. The array belongs to the trail: restoring a context saved before
   this call releases it. */
QORV_API CSint **cs_createCSintArray(int n, int min, int max);
/* New variable whose domain is the distinct values of values[0..n) (read,
   not kept); NULL when n < 1 or on no memory. */
QORV_API CSint *cs_createCSintFromDomain(const int *values, int n);
/* Stores a copy of name; on no memory the variable is left nameless. */
QORV_API void cs_setName(CSint *vint, const char *name);
/* The variable's name (owned by the variable), or NULL. */
QORV_API char *cs_getName(CSint *vint);
/* Bounds of the domain. */
QORV_API int cs_getMin(CSint *vint);
QORV_API int cs_getMax(CSint *vint);
/* Number of values (INT_MAX for an interval wider than that). */
QORV_API int cs_getNbElements(CSint *vint);
/* Number of constraint attachments ever made to the variable. */
QORV_API int cs_getNbConstraints(CSint *vint);
/* Whether the domain holds several values / exactly one. */
QORV_API bool cs_isFree(CSint *vint);
QORV_API bool cs_isInstantiated(CSint *vint);
/* The value of an instantiated variable; otherwise reports CS_ERR_GETVALUE
   through its handler and returns the lower bound. */
QORV_API int cs_getValue(CSint *vint);
/* Smallest value greater than x (2147483647 when x >= max). */
QORV_API int cs_getNextValue(CSint *vint, int x);
/* Largest value smaller than x (-2147483648 when x <= min). */
QORV_API int cs_getPreviousValue(CSint *vint, int x);
/* Whether x is in the variable's domain. */
QORV_API bool cs_isIn(CSint *vint, int x);
/* New array of the domain's values in increasing order, released by the
   caller with cs_freeDomain; NULL on no memory. */
QORV_API int *cs_getDomain(CSint *vint);
/* Releases an array from cs_getDomain; NULL is ignored. */
QORV_API void cs_freeDomain(int *domain);

/* ---- Contexts and undo callbacks ------------------------------------------------ */

/* Saves a choice point; returns its label (1-based stack position), or 0 on
   no memory (nothing is saved). */
QORV_API int cs_saveContext(void);
/* Pops the top context and undoes every change made since it was saved.
   This and the other popping calls do nothing when no context is saved. */
QORV_API void cs_restoreContext(void);
/* Pops the top context and keeps the changes made since. */
QORV_API void cs_acceptContext(void);
/* Pops the top context; its changes now belong to the enclosing one. */
QORV_API void cs_forgetSaveContext(void);
/* Pop every context, undoing or keeping every change made since the first. */
QORV_API void cs_restoreAll(void);
QORV_API void cs_acceptAll(void);
/* Pops contexts until label - 1 remain, then undoes, keeps or leaves the
   changes made since context label; nothing when fewer are saved. */
QORV_API void cs_restoreContextUntil(int label);
QORV_API void cs_acceptContextUntil(int label);
QORV_API void cs_forgetSaveContextUntil(int label);
/* cs_restoreContext then cs_saveContext; returns the new label. */
QORV_API int cs_restoreAndSaveContext(void);
/* Restoring a context saved before this call calls callback(object, value). */
QORV_API void cs_backtrack(void *object, int value, CSbacktrackFunc callback);
/* As cs_backtrack with a pointer value. Both record nothing on no memory. */
QORV_API void cs_backtrackExt(void *object, void *value, CSbacktrackExtFunc callback);

/* ---- Printing --------------------------------------------------------------------- */

/* printf with %D (a CSint's domain), %T (name and domain) and %A (an array of
   CSint pointers followed by its int length). Each other conversion takes
   exactly one integer or pointer argument. */
QORV_API void cs_printf(const char *format, ...);
QORV_API void cs_fprintf(FILE *stream, const char *format, ...);

/* ---- Call-site locator ------------------------------------------------------------- */

/* Installs a locator (format names its texts in the profile file); a NULL
   function restores the default back-trace locator. */
QORV_API void cs_setProfilerLocator(const char *format, CSlocatorFunc locator, void *extra);
/* The symbol texts of the default locator's last back trace (NULL before
   its first call and after cs_end); the call-site text it returned points
   into it. Owned by the library, replaced on every default-locator call. */
QORV_API extern char **Strings;

/* ---- Relations and all-different -------------------------------------------------- */

/* Posts x = y (bounds and removed values); false when inconsistent or on no memory. */
QORV_API bool cs_Eq(CSint *x, CSint *y);
/* Posts x != y; false when inconsistent (also for x and y the same) or on no memory. */
QORV_API bool cs_Neq(CSint *x, CSint *y);
/* Posts x <= y on bounds; false when inconsistent or on no memory. */
QORV_API bool cs_Le(CSint *x, CSint *y);
/* Posts x >= y on bounds; false when inconsistent or on no memory. */
QORV_API bool cs_Ge(CSint *x, CSint *y);
/* Posts x < y on bounds; false when inconsistent (also for x and y the same) or on no memory. */
QORV_API bool cs_Lt(CSint *x, CSint *y);
/* Posts x > y on bounds; false when inconsistent (also for x and y the same) or on no memory. */
QORV_API bool cs_Gt(CSint *x, CSint *y);
/* Narrows vint to the value c once (undone by restoring); false when c is not in its domain. */
QORV_API bool cs_EQ(CSint *vint, int c);
/* Removes c from vint once; false when c is its only value or propagation fails. */
QORV_API bool cs_NEQ(CSint *vint, int c);
/* Narrows vint to values <= c once; false when none is left or propagation fails. */
QORV_API bool cs_LE(CSint *vint, int c);
/* Narrows vint to values >= c once; false when none is left or propagation fails. */
QORV_API bool cs_GE(CSint *vint, int c);
/* Narrows vint to values < c once; false when none is left or propagation fails. */
QORV_API bool cs_LT(CSint *vint, int c);
/* Narrows vint to values > c once; false when none is left or propagation fails. */
QORV_API bool cs_GT(CSint *vint, int c);
/* Posts that vars[0..n) take pairwise different values; vars is kept by reference and must stay
   alive and unchanged while the constraint exists. True for n < 1; false when inconsistent or on
   no memory. */
QORV_API bool cs_AllNeq(CSint *const *vars, int n);

/* ---- Search ------------------------------------------------------------------------- */

/* Variable selection: a free variable of array[0..size), or NULL when all are instantiated. */
typedef CSint *(*FindFreeVarFunc)(CSint **array, int size);
/* Variable selection by position: the index of a free variable, or negative when none is free. */
typedef int (*FindFreeVarIndexFunc)(CSint **array, int size);
/* Score of value for array[index]; lower is tried first, 2147483647 never. */
typedef int (*CriteriaFunc)(int index, int value);
/* A row of matrix (nbRows pointers to rows of nbCols variables) holding a free variable, or
   negative when none is left. */
typedef int (*FindFreeRowFunc)(CSint ***matrix, int nbRows, int nbCols);
/* The column of a free variable in rowVars (row number row), or negative. */
typedef int (*FindFreeVarInRowFunc)(int row, CSint **rowVars, int nbCols);
/* Score of value for matrix[row][col]; lower is tried first, 2147483647 never. */
typedef int (*MatrixCriteriaFunc)(int row, int col, int value);

/* Depth-first search over array, values ascending; true when a solution was found. The
   solution stays in the variables, one saved context per decision: restore or accept them.
   False leaves the state as before the call. Every search driver keeps its decision levels in
   memory it allocates (kept for the next search), not on the thread's stack, so the depth is
   bounded by memory; when that memory runs out the driver returns false (after the no-memory
   handler) with the contexts it saved restored. */
QORV_API bool cs_search(CSint **array, int size, FindFreeVarFunc select);
/* cs_search stopping with false once maxFails fails were counted (<= 0: no limit); the
   contexts of the current branch then stay saved. */
QORV_API bool cs_searchFail(CSint **array, int size, FindFreeVarFunc select, int maxFails);
/* cs_search over the size variables that follow, then the FindFreeVarFunc; false when size < 1
   (nothing more is read) or on no memory. */
QORV_API bool cs_Vsearch(int size, CSint *first, ...);
/* Calls found(array, size) on every solution, in search order; true when there was one. The
   state ends as before the call unless the search was cancelled. */
QORV_API bool cs_findAll(CSint **array, int size, FindFreeVarFunc select,
                         void (*found)(CSint **array, int size));
/* Searches again under cost < the last cost after each solution, calling found on each; true
   when there was one. Each search runs at the caller's level, so the call does not leave the
   state it found: on true no context of the search is left (unless it was cancelled), but
   every bound cost < c posted after a solution of cost c stays in force (the last solution
   itself is undone), and so does whatever the last, failing bound had narrowed before it
   failed; on false (no solution) one context saved by the call, holding no change, is left on
   the stack. To get the state back, save a context before the call and restore it after:
     int label = cs_saveContext(); cs_minimize(...); cs_restoreContextUntil(label); */
QORV_API bool cs_minimize(CSint **array, int size, FindFreeVarFunc select, CSint *cost,
                          void (*found)(CSint **array, int size, CSint *cost));
/* Depth-first search trying the values of array[i] by increasing criteria(i, value), ties
   to the smaller value; results as cs_search, false also on no memory. */
QORV_API bool cs_searchCriteria(CSint **array, int size, FindFreeVarIndexFunc select,
                                CriteriaFunc criteria);
/* cs_searchCriteria with a fail limit, as cs_searchFail. */
QORV_API bool cs_searchCriteriaFail(CSint **array, int size, FindFreeVarIndexFunc select,
                                    CriteriaFunc criteria, int maxFails);
/* The scored search over a matrix of nbRows rows of nbCols variables, choosing a row, then a
   column in it; results as cs_searchCriteria. */
QORV_API bool cs_searchMatrix(CSint ***matrix, int nbRows, int nbCols, FindFreeRowFunc findFreeRow,
                              FindFreeVarInRowFunc findFreeVarInRow, MatrixCriteriaFunc criteria);
/* cs_searchMatrix with a fail limit, as cs_searchFail. */
QORV_API bool cs_searchMatrixFail(CSint ***matrix, int nbRows, int nbCols,
                                  FindFreeRowFunc findFreeRow,
                                  FindFreeVarInRowFunc findFreeVarInRow,
                                  MatrixCriteriaFunc criteria, int maxFails);
/* The first free variable of array, or NULL. */
QORV_API CSint *cs_findFreeVar(CSint **array, int size);
/* A free variable with the fewest values (the first such), or NULL. */
QORV_API CSint *cs_findFreeVarNbElements(CSint **array, int size);
/* A free variable with the fewest values, then the smallest lower bound, or NULL. */
QORV_API CSint *cs_findFreeVarNbElementsMin(CSint **array, int size);
/* A free variable with the most constraint attachments (the first such), or NULL. */
QORV_API CSint *cs_findFreeVarNbConstraints(CSint **array, int size);
/* Asks the running search to stop, with false, at its next choice point. */
QORV_API void cs_cancelSearch(void);
/* Fails counted by the last search. */
QORV_API int cs_getNbFails(void);
/* Choice points counted by the last search. */
QORV_API int cs_getNbChoicePoints(void);
/* Writes the last search's fails and choice points and the trail's capacity to stream. */
QORV_API void cs_fprintStats(FILE *stream);
/* cs_fprintStats on standard output. */
QORV_API void cs_printStats(void);

/* ---- Arithmetic ---------------------------------------------------------------------- */

/* Results of the arithmetic constructors are exact: a result variable's
   bounds are clamped to the 32-bit range, and its constraint rejects the
   operand values whose result leaves it. When no operand value gives a 32-bit
   result (46341 * 46341, -2^31 / -1 with both fixed), the constructor returns
   NULL with CS_ERR_OVERFLOW. */

/* New variable x + y; a new constant, with no constraint, when both are
   fixed. NULL on no memory. */
QORV_API CSint *cs_Add(CSint *x, CSint *y);
/* New variable a - b; a constant when both are fixed. NULL on no memory. */
QORV_API CSint *cs_Sub(CSint *a, CSint *b);
/* New variable x * y, or NULL on no memory. */
QORV_API CSint *cs_Mul(CSint *x, CSint *y);
/* x1 * x2 * ... * xn as a chain of new variables (x1 itself for n = 1);
   NULL when n < 1 or on no memory. */
QORV_API CSint *cs_VMul(int n, ...);
/* New variable Q with a = Q * b (exact division); NULL when no quotient
   exists or on no memory. */
QORV_API CSint *cs_Div(CSint *a, CSint *b);
/* The chain of exact quotients x1 / x2 / ... / xn (x1 itself for n = 1);
   NULL when n < 1, when a quotient cannot exist, or on no memory. */
QORV_API CSint *cs_VDiv(int n, ...);
/* New variable array[0] + ... + array[n-1]; array[0] itself for n = 1, a
   constant 0 for n < 1. array is kept, not copied: the caller keeps it alive
   and unchanged. NULL on no memory or, with CS_ERR_OVERFLOW, when the sum
   lies wholly outside the 32-bit range. */
QORV_API CSint *cs_Sigma(CSint *const *array, int n);
/* cs_Sigma over the n variables that follow; the copied list belongs to the
   trail. */
QORV_API CSint *cs_VAdd(int n, ...);
/* New variable x1 - (x2 + ... + xn); NULL when n < 1 or as cs_VAdd. */
QORV_API CSint *cs_VSub(int n, ...);
/* New variable coeffs[0]*array[0] + ... + coeffs[n-1]*array[n-1]; a constant
   0 for n < 1. Both arrays are kept, not copied. NULL on no memory, or with
   CS_ERR_OVERFLOW when the bounds' sums leave 64 bits or the sum lies wholly
   outside the 32-bit range. */
QORV_API CSint *cs_ScalProd(CSint *const *array, const int *coeffs, int n);
/* cs_ScalProd over n variables followed by n int coefficients; the copied
   lists belong to the trail. */
QORV_API CSint *cs_VScalProd(int n, ...);

/* New variable |x|; x loses INT_MIN, whose absolute value is not an int.
   NULL on no memory, or with CS_ERR_OVERFLOW when x holds INT_MIN only. */
QORV_API CSint *cs_Abs(CSint *x);
/* New variable min(array[0], ..., array[n-1]); 2147483647 for n < 1. array is
   kept, not copied: the caller keeps it alive and unchanged. NULL on no
   memory. */
QORV_API CSint *cs_Min(CSint *const *array, int n);
/* cs_Min over the n variables that follow; the copied list belongs to the
   trail. */
QORV_API CSint *cs_VMin(int n, ...);
/* New variable max(array[0], ..., array[n-1]); -2147483648 for n < 1. array
   is kept, not copied. NULL on no memory. */
QORV_API CSint *cs_Max(CSint *const *array, int n);
/* cs_Max over the n variables that follow; the copied list belongs to the
   trail. */
QORV_API CSint *cs_VMax(int n, ...);

/* ---- Element, index, conditional equality, membership, occurrence, variable element ---- */

/* New variable V = array[index] over n int constants; index is first narrowed to [0, n-1]. array
   is kept, not copied: the caller keeps it alive and unchanged while the constraint exists. NULL
   when n = 0, when index cannot be narrowed (n < 0 included) or on no memory. */
QORV_API CSint *cs_Element(CSint *index, const int *array, int n);
/* New variable I over the positions k with array[k] = val; fixing I fixes that variable to val
   (I fixed at creation fixes nothing: that variable's other values fail once taken). array is
   kept, not copied. NULL when n < 1, when no variable can take val or on no memory. */
QORV_API CSint *cs_Index(CSint *const *array, int n, int val);
/* Posts x = a <=> y = b, acting when x or y is fixed (to any other value it deduces nothing);
   1 when posted, 0 when inconsistent at posting or on no memory. */
QORV_API int cs_IfEq(CSint *x, CSint *y, int a, int b);
/* Posts not (x = a and y = b), acting when x or y is fixed; 1 posted, 0 as cs_IfEq. */
QORV_API int cs_IfNeq(CSint *x, CSint *y, int a, int b);
/* Narrows x once to the values of array[0..n) (read, not kept); 0 when n < 1 or none is left. */
QORV_API int cs_InArray(CSint *x, const int *array, int n);
/* Removes array[0..n) from x once (read, not kept); 1 for n < 1, 0 when nothing is left. */
QORV_API int cs_NotInArray(CSint *x, const int *array, int n);
/* Narrows x once to [lo, hi]; 0 when nothing is left. */
QORV_API int cs_InInterval(CSint *x, int lo, int hi);
/* Removes [lo, hi] from x once; 1 when lo > hi, 0 when nothing is left. */
QORV_API int cs_NotInInterval(CSint *x, int lo, int hi);
/* Posts N = the number of k with array[k] = val and narrows N to the counts still possible (a
   fixed N in that range narrows nothing at posting). array is kept, not copied (for n >= 1). 1
   when posted, 0 when N cannot take a possible count or on no memory. */
QORV_API int cs_OccurConstraints(CSint *N, int val, CSint *const *array, int n);
/* The same constraint as cs_OccurConstraints, named cs_Occur for the profiler. */
QORV_API int cs_Occur(CSint *N, int val, CSint *const *array, int n);
/* New variable N over the counts still possible, posted as cs_Occur (a constant when the count is
   already known); array is kept, not copied. NULL on no memory. */
QORV_API CSint *cs_OccurDomain(int val, CSint *const *array, int n);
/* New variable V = array[index], domain consistent; index is first narrowed to [0, n-1]. array
   is kept, not copied. Memory grows with the span of V's values. NULL when n = 0, when index
   cannot be narrowed or on no memory. */
QORV_API CSint *cs_VarElement(CSint *index, CSint *const *array, int n);
/* As cs_VarElement on bounds only (holes are not exchanged); array is kept, not copied. NULL as
   cs_VarElement. */
QORV_API CSint *cs_VarElementRange(CSint *index, CSint *const *array, int n);

/* ---- Value selectors --------------------------------------------------------------- */

/* Relation codes of a CSvalueSelection: x = v, x != v, x <= v, x < v, x >= v, x > v. */
#define CS_VALUE_SELECTION_EQ 0
#define CS_VALUE_SELECTION_NEQ 1
#define CS_VALUE_SELECTION_LE 2
#define CS_VALUE_SELECTION_LT 3
#define CS_VALUE_SELECTION_GE 4
#define CS_VALUE_SELECTION_GT 5

/* One alternative of a search level: the relation method (CS_VALUE_SELECTION_*) between the
   variable and value. Also the element of a no-good. */
typedef struct CSvalueSelection {
  int method;
  int value;
} CSvalueSelection;

/* Starts a selection for array[index]; false when there is no alternative at all. ext is the
   per-selection state area the caller keeps alive from init to end (one int in the library's
   search). */
typedef bool (*CSvalueSelectorInitFunc)(int index, CSint **array, int size, void *ext);
/* Writes the next alternative into result and returns true, or false when none is left. */
typedef bool (*CSvalueSelectorNextFunc)(CSvalueSelection *result, int index, CSint **array,
                                        int size, void *ext);
/* Finishes a selection; the search returns false from its level when this returns false. */
typedef bool (*CSvalueSelectorEndFunc)(int index, CSint **array, int size, void *ext);

/* A value selector: init and end may be NULL, next may not. It keeps no state of its own, so
   one record serves every variable and level at once. */
typedef struct CSvalueSelector {
  CSvalueSelectorInitFunc init;
  CSvalueSelectorNextFunc next;
  CSvalueSelectorEndFunc end;
} CSvalueSelector;

/* Ids of the built-in selectors (cs_getValueSelector): every value ascending; every value
   descending; x <= mid then x > mid; x >= mid then x < mid; x = median then x != median. */
#define CS_VALUE_SELECTOR_MIN_TO_MAX 0
#define CS_VALUE_SELECTOR_MAX_TO_MIN 1
#define CS_VALUE_SELECTOR_LOWER_AND_UPPER 2
#define CS_VALUE_SELECTOR_UPPER_AND_LOWER 3
#define CS_VALUE_SELECTOR_MEDIAN_AND_REST 4

/* New selector over the three functions (init and end may be NULL); owned by the caller, who
   releases it with cs_freeValueSelector. NULL on no memory. */
QORV_API CSvalueSelector *cs_createValueSelector(CSvalueSelectorInitFunc init,
                                                 CSvalueSelectorNextFunc next,
                                                 CSvalueSelectorEndFunc end);
/* Releases a selector made by cs_createValueSelector; NULL is ignored. Built-in selectors are
   never to be freed. */
QORV_API void cs_freeValueSelector(CSvalueSelector *vs);
/* The built-in selector with id CS_VALUE_SELECTOR_* (a static record owned by the library), or
   NULL for any other id. Its state area ext must point to one int. */
QORV_API CSvalueSelector *cs_getValueSelector(int id);
/* vs->init(index, array, size, ext), or true when vs has no init. */
QORV_API bool cs_initValueSelector(CSvalueSelector *vs, int index, CSint **array, int size,
                                   void *ext);
/* vs->next(result, index, array, size, ext): false when no alternative is left. */
QORV_API bool cs_selectNextValue(CSvalueSelection *result, CSvalueSelector *vs, int index,
                                 CSint **array, int size, void *ext);
/* vs->end(index, array, size, ext), or true when vs has no end. */
QORV_API bool cs_endValueSelector(CSvalueSelector *vs, int index, CSint **array, int size,
                                  void *ext);
/* Posts the relation of selection on x (cs_EQ, cs_NEQ, cs_LE, cs_LT, cs_GE or cs_GT with its
   value) and propagates; false when that fails, and false, changing nothing, for a method
   outside 0 to 5. */
QORV_API bool cs_selectValue(CSint *x, const CSvalueSelection *selection);

/* ---- No-good sets --------------------------------------------------------------------- */

/* A set of no-goods over one array of variables, enforced as one constraint; owned by the
   library and released with that constraint (by restoring a context saved before its creation,
   or at cs_end). Opaque. */
typedef struct CSnoGoodSet CSnoGoodSet;
/* One stored no-good: decisions (index, selection) that must not all hold. Owned by its set;
   valid until the set removes it (prefix subsumption, eviction, filtering) or is released. */
typedef struct CSnoGood CSnoGood;
/* Whether ng is to be kept in set (false: dropped). */
typedef bool (*NoGoodFilterFunc)(CSnoGoodSet *set, CSnoGood *ng, CSint **vars, int nbVars,
                                 void *ext);
/* Called once when set is released, while its no-goods still exist. */
typedef void (*NoGoodDestructorFunc)(CSnoGoodSet *set, void *ext);

/* New no-good set over vars[0..nbVars), holding at most maxNbNoGoods no-goods (0: no limit),
   the least recently useful evicted first. vars is kept by reference: the caller keeps it alive
   and unchanged while the set exists. filter (may be NULL) screens every no-good before it is
   stored; destructor (may be NULL) runs when the set is released; both get ext. NULL when
   nbVars < 1, vars is NULL, maxNbNoGoods < 0, or on no memory (the destructor is then never
   called). */
QORV_API CSnoGoodSet *cs_createNoGoodSet(CSint **vars, int nbVars, NoGoodFilterFunc filter,
                                         int maxNbNoGoods, NoGoodDestructorFunc destructor,
                                         void *ext);
/* Adds the no-good whose element k is (selections[k], indices[k]), k < len; both arrays are
   copied. It first acts at the next event on a variable it watches. Adds nothing when len < 1,
   an index lies outside [0, nbVars), a method outside 0 to 5, or on no memory (after the
   no-memory handler). A no-good that a stored one is a prefix of is dropped; stored ones it is a
   proper prefix of are removed. */
QORV_API void cs_addNoGood(CSnoGoodSet *set, int *indices, CSvalueSelection *selections, int len);
/* Sets the capacity (0: no limit), evicting from the least recently useful end down to it;
   a negative max is ignored. */
QORV_API void cs_setMaxNbNoGoods(CSnoGoodSet *set, int max);
/* Number of no-goods stored in set. */
QORV_API int cs_getNbNoGoods(CSnoGoodSet *set);
/* Number of elements of ng. */
QORV_API int cs_getNbNoGoodElements(CSnoGood *ng);
/* Copies element pos of ng into *index and *selection; for pos outside [0, length) sets *index
   to -1 and leaves *selection untouched. */
QORV_API void cs_getNoGoodElementAt(int *index, CSvalueSelection *selection, CSnoGood *ng,
                                    int pos);
/* Removes every no-good of set for which filter returns false, oldest first. */
QORV_API void cs_filterNoGood(CSnoGoodSet *set, NoGoodFilterFunc filter);

/* ---- Search with value selectors, callbacks and restarts -------------------------------------- */

/* Progress callbacks of the value-selector searches. vars is the searched array, index the
   position of the level's variable, level counts decisions from 0, result is 1 for success and
   0 for failure. found returns false to reject a solution (counted as a fail). Every field may
   be NULL. */
typedef struct CSsearchNotify {
  void (*searchStart)(int maxFails, CSint **vars, int nbVars, void *ext);
  void (*searchEnd)(int result, int nbFails, int maxFails, CSint **vars, int nbVars, void *ext);
  void (*beforeValueSelection)(int level, int index, CSvalueSelection *selection, CSint **vars,
                               int nbVars, void *ext);
  void (*afterValueSelection)(int result, int level, int index, CSvalueSelection *selection,
                              CSint **vars, int nbVars, void *ext);
  void (*enter)(int level, int index, CSint **vars, int nbVars, void *ext);
  void (*leave)(int level, int index, CSint **vars, int nbVars, void *ext);
  bool (*found)(int level, CSint **vars, int nbVars, void *ext);
  void *ext;
} CSsearchNotify;

/* The restart schedule: the fail limit of the next run. */
typedef int (*NextFailLimitFunc)(void *ext);

/* New notify record with no callbacks and ext; owned by the caller, released with
   cs_freeSearchNotify. NULL on no memory. */
QORV_API CSsearchNotify *cs_createSearchNotify(void *ext);
/* Releases a notify record; NULL is ignored. */
QORV_API void cs_freeSearchNotify(CSsearchNotify *notify);
/* Store a callback (NULL clears it) in the field of the same name. */
QORV_API void cs_searchNotifySetSearchStart(CSsearchNotify *notify,
                                            void (*searchStart)(int maxFails, CSint **vars,
                                                                int nbVars, void *ext));
QORV_API void cs_searchNotifySetSearchEnd(CSsearchNotify *notify,
                                          void (*searchEnd)(int result, int nbFails, int maxFails,
                                                            CSint **vars, int nbVars, void *ext));
QORV_API void cs_searchNotifySetBeforeValueSelection(
    CSsearchNotify *notify, void (*beforeValueSelection)(int level, int index,
                                                         CSvalueSelection *selection,
                                                         CSint **vars, int nbVars, void *ext));
QORV_API void cs_searchNotifySetAfterValueSelection(
    CSsearchNotify *notify, void (*afterValueSelection)(int result, int level, int index,
                                                        CSvalueSelection *selection,
                                                        CSint **vars, int nbVars, void *ext));
QORV_API void cs_searchNotifySetEnter(CSsearchNotify *notify,
                                      void (*enter)(int level, int index, CSint **vars,
                                                    int nbVars, void *ext));
QORV_API void cs_searchNotifySetLeave(CSsearchNotify *notify,
                                      void (*leave)(int level, int index, CSint **vars,
                                                    int nbVars, void *ext));
QORV_API void cs_searchNotifySetFound(CSsearchNotify *notify,
                                      bool (*found)(int level, CSint **vars, int nbVars,
                                                    void *ext));
/* Depth-first search branching on array vars[i] with selectors[i] (nbVars selectors, kept by
   reference for the call), choosing variables with select, reporting to notify (NULL: none);
   true when a solution was found and accepted. It stays in the variables with one context per
   decision. False when exhausted (state as before), or with the current branch's contexts left
   saved when maxFails fails were counted (<= 0: no limit), when cancelled, or when a selector's
   end returned false. A missing selector (NULL, or with no next) is a bad call, as a NULL
   variable is. */
QORV_API bool cs_searchValueSelectorFail(CSint **vars, CSvalueSelector **selectors, int nbVars,
                                         FindFreeVarIndexFunc select, int maxFails,
                                         CSsearchNotify *notify);
/* cs_searchValueSelectorFail run again and again, each run under the fail limit
   nextLimit(limitExt), with no-goods learnt into ngs (NULL: none; it should be a set over vars)
   at each run that stops at its limit and shortened between runs; maxFails bounds the fails of
   all runs together (<= 0: none). True: the solution stays in the variables, with one context
   per decision above the caller's (and the driver's own one when the first run finds it). False after a run that was not stopped by its own limit (exhausted or cancelled),
   with the state as before the call; or when maxFails was reached, with the contexts left saved.
   A limit <= 0 from nextLimit gives that run no limit of its own (only maxFails), so the driver
   never repeats an exhausted run. The limits must grow without bound (a Luby or geometric
   schedule) for the driver to end when maxFails <= 0: a limit that stays small can stop every
   run on the same refuted decision. */
QORV_API bool cs_searchValueSelectorRestartNG(CSint **vars, CSvalueSelector **selectors,
                                              int nbVars, FindFreeVarIndexFunc select,
                                              NextFailLimitFunc nextLimit, void *limitExt,
                                              int maxFails, CSnoGoodSet *ngs,
                                              CSsearchNotify *notify);


/* ---- Event constraints ------------------------------------------------------------- */

/* Event callbacks run inside propagation (or at posting) with the vars, size and extra given
   to their constructor; false makes the propagation fail. A callback may narrow variables,
   post constraints and save and restore contexts of its own. The contexts saved before it
   started belong to its caller, whose propagation or posting goes on afterwards: popping one
   of them (restoring, accepting or forgetting it, in any form) or calling cs_end while the
   callback runs does nothing, and the callback then counts as returning false (the contexts
   it saved itself and left are restored). */
/* Every variable of vars is instantiated. */
typedef bool (*CSeventAllKnownFunc)(CSint **vars, int size, void *extra);
/* vars[index] became instantiated to value. */
typedef bool (*CSeventKnownFunc)(int value, int index, CSint **vars, int size, void *extra);
/* v = vars[index] changed; value is the previous lower bound (cs_eventNewMin), the previous
   upper bound (cs_eventNewMax) or the removed value (cs_eventNeq). */
typedef bool (*CSeventFunc)(CSint *v, int index, int value, CSint **vars, int size, void *extra);
/* A propagation is failing on an event of v (index: the position of the link that runs
   the callback); selection describes the event and lives only during the call. The result
   is ignored: the propagation fails. */
typedef bool (*CSeventConflictFunc)(CSint *v, int index, CSvalueSelection *selection,
                                    CSint **vars, int size, void *extra);

/* The event constructors keep vars by reference: the caller keeps it alive and unchanged
   while the constraint exists (until the context it was posted in is restored, or cs_end). */
/* Calls callback each time the last free variable of vars becomes instantiated; when none is
   free (or size < 1), calls it at once and returns its result. False also on no memory. */
QORV_API bool cs_eventAllKnown(CSint **vars, int size, CSeventAllKnownFunc callback, void *extra);
/* Calls callback each time a variable of vars becomes instantiated, and at once for those
   already instantiated, in array order; false at the first false result or on no memory. */
QORV_API bool cs_eventKnown(CSint **vars, int size, CSeventKnownFunc callback, void *extra);
/* Calls callback each time a lower bound of vars rises (not when a variable is fixed to an
   interior value). On no memory nothing (or a part, undone with its context) is posted. */
QORV_API void cs_eventNewMin(CSint **vars, int size, CSeventFunc callback, void *extra);
/* Calls callback each time an upper bound of vars falls; as cs_eventNewMin. */
QORV_API void cs_eventNewMax(CSint **vars, int size, CSeventFunc callback, void *extra);
/* Calls callback each time an interior value is removed from a variable of vars; as
   cs_eventNewMin. */
QORV_API void cs_eventNeq(CSint **vars, int size, CSeventFunc callback, void *extra);
/* Calls callback when a propagation fails on an event of vars, before the failure returns;
   as cs_eventNewMin. */
QORV_API void cs_eventConflict(CSint **vars, int size, CSeventConflictFunc callback, void *extra);

/* ---- Constraint profiler ------------------------------------------------------------ */

/* A profiler: counts, per constraint and call site, the handler calls and failures while
   enabled. Owned by the library: released by cs_deleteProfiler or cs_end. */
typedef struct Profiler Profiler;

/* The profiler type of cs_createProfiler: counts per constraint. */
#define CS_PROFILER_CONSTRAINT 0

/* New disabled profiler of type (only CS_PROFILER_CONSTRAINT exists); NULL for another type
   or on no memory. */
QORV_API Profiler *cs_createProfiler(int type);
/* Starts counting into p, a live profiler (nothing when enabled); the first enabling sets
   the start time. Any number of profilers may be enabled: each counts every call. */
QORV_API void cs_enableProfiler(Profiler *p);
/* Stops counting (nothing when disabled) and sets the end time; the counts are kept. */
QORV_API void cs_disableProfiler(Profiler *p);
/* Releases p and its counts at once; p is invalid afterwards. */
QORV_API void cs_deleteProfiler(Profiler *p);
/* Writes p's profile to stream (the caller's, left open): header lines, "__DATA__", then one
   line per constraint, "call site<TAB>function<TAB>calls<TAB>fails"; "error" instead of
   those lines on no memory. */
QORV_API void cs_profilerWrite(Profiler *p, FILE *stream);
/* cs_profilerWrite into the file at path (copied, not kept), created or truncated; false,
   with no error code set, when it cannot be opened or written. */
QORV_API bool cs_profilerWriteFile(Profiler *p, const char *path);
/* ---- Reified relations -------------------------------------------------------------- */
/* Each returns a new 0/1 variable B that is 1 exactly when the relation
   holds: fixing B imposes the relation (1) or its negation (0), and the
   variables fix B once their domains decide it. When the relation is decided
   already, B is a new constant (CSINT) and no constraint is posted. NULL on
   no memory or when a variable argument is NULL. */

/* B = (x == y) and B = (x != y), on bounds and, with holes, on values. */
QORV_API CSint *cs_ReifEq(CSint *x, CSint *y);
QORV_API CSint *cs_ReifNeq(CSint *x, CSint *y);
/* B = (x == c) and B = (x != c). */
QORV_API CSint *cs_ReifEQ(CSint *x, int c);
QORV_API CSint *cs_ReifNEQ(CSint *x, int c);
/* B = (x < y), (x <= y), (x > y), (x >= y), on bounds. */
QORV_API CSint *cs_ReifLt(CSint *x, CSint *y);
QORV_API CSint *cs_ReifLe(CSint *x, CSint *y);
QORV_API CSint *cs_ReifGt(CSint *x, CSint *y);
QORV_API CSint *cs_ReifGe(CSint *x, CSint *y);
/* B = (x < c), (x <= c), (x > c), (x >= c), on bounds. */
QORV_API CSint *cs_ReifLT(CSint *x, int c);
QORV_API CSint *cs_ReifLE(CSint *x, int c);
QORV_API CSint *cs_ReifGT(CSint *x, int c);
QORV_API CSint *cs_ReifGE(CSint *x, int c);

/* ---- Regular (automaton) constraint ---------------------------------------------------- */

/* Posts that the word x[0..n) is accepted by a deterministic finite automaton over the values
   0 .. nbValues-1 and the states 0 .. nbStates-1: transitions[q * nbValues + v] is the state
   reached from q on v (a state outside 0 .. nbStates-1, such as -1, means none), start the start
   state, finals[0..nbFinals) the final states (entries outside the states are ignored). Every x[i]
   is first narrowed to 0 .. nbValues-1; afterwards, and after every propagation, each value left
   lies on an accepted word. transitions and finals are read only while posting; x is kept by
   reference and must stay alive and unchanged while the constraint exists. 1 when posted, or for
   n < 1 (nothing is posted or read); 0 when no final state is usable or start is not a state
   (nothing changed), when an x[i] has no value in the alphabet or no word of length n is accepted
   within the domains (nothing posted), when propagation after posting fails (the constraint stays
   posted), or on no memory. Narrowings made before a 0 stay: restore a context to undo them. */
QORV_API int cs_Regular(CSint **x, int n, int *transitions, int nbStates, int nbValues, int start,
                        int *finals, int nbFinals);

/* ---- Scheduling ---------------------------------------------------------------------- */

/* n tasks share a resource of capacity limit: task i starts at starts[i], runs over
   [start, start + durations[i]) and uses resources[i] units meanwhile; at every time the
   running tasks use at most limit units. A task whose duration is 0 or negative is empty (it
   runs at no time), and a negative resource use counts as 0: such a task uses nothing and
   constrains nothing, and its variables keep their negative values. True with nothing posted
   for n <= 0. The three arrays are kept, not copied: the caller keeps them alive and
   unchanged as long as the constraint lives. False when posting finds an inconsistency, on
   no memory, or, with CS_ERR_OVERFLOW and nothing narrowed, when a start's maximum plus its
   duration's maximum (or minimum plus minimum) leaves the 32-bit range, the horizon spans
   more than 2147483647, or (capacity + resource maxima) x horizon exceeds 2^62. */
QORV_API bool cs_Cumulative(CSint **starts, CSint **durations, CSint **resources, int n,
                            CSint *limit);
/* No two of the n tasks (starts[i], durations[i]) overlap; true with nothing posted for
   n < 1. Both arrays are kept, not copied, as for cs_Cumulative. False as cs_Cumulative. */
QORV_API bool cs_Disjunctive(CSint **starts, CSint **durations, int n);

/* ---- Additions to the classic interface ------------------------------------------------ */
/* Functions beyond the classic set. A bad call to one of them (NULL where a variable or an
   array is required, an array with a NULL element, a negative size, a call while the library
   is not initialised) returns its failure value with cs_getErr() set to CS_ERR_ARGUMENT, and
   changes nothing. */
#define CS_ERR_ARGUMENT (-4)

/* Stop check: while set, propagation calls check(data) about every 256 runs of constraint
   handlers and propagators (a countdown in the propagation loop). When check returns true,
   the propagation in progress stops and fails: the call that started it returns its failure
   value as on an inconsistency, with both queues emptied, and cs_getErr() reports
   CS_ERR_STOPPED, so that a host tells a stop from an inconsistency; the caller restores its
   context as after any failure. A stop also cancels a running search of the library, as
   cs_cancelSearch does. A stop is not a failure of a constraint: no conflict event runs, the
   profiler and the failure weights do not count it. check = NULL removes the check; cs_end
   removes it too. Returns false (with CS_ERR_ARGUMENT) only outside a session. */
#define CS_ERR_STOPPED (-5)
QORV_API bool cs_setStopCheck(bool (*check)(void *data), void *data);

/* The failure weight of v (dom/wdeg, Boussemart, Hemery, Lecoutre and Sais, 2004): how many
   times, since v was made (so since cs_init at most), an inconsistency was found on v, during
   posting or propagation: one for each narrowing of v that would have emptied its domain (a
   bound past the other, a value removed or required that leaves nothing), and one for each
   failing run of a constraint handler or propagator woken by a change of v (a propagator
   counts the change that scheduled it; its first run, at posting, has none). A constraint
   whose handler empties another variable thus charges both the variable it was woken on and
   the one it emptied. Weights are never undone by restoring a context. -1 with
   CS_ERR_ARGUMENT on a bad call. Reading it is O(1). */
QORV_API long long cs_getFailureWeight(CSint *v);

/* Posting in a batch. Between cs_BeginBatch and cs_EndBatch, constraint functions and
   narrowings (cs_EQ, cs_LE, ...) record their constraints and changes and queue their
   events, but nothing propagates: a true from them then only says that posting found no
   inconsistency by itself (a false still means an inconsistent model, or no memory), and the
   bounds read meanwhile are those before propagation. cs_EndBatch propagates everything once,
   to a fixpoint. Saving a context inside a batch first propagates what it queued (a failure
   there makes cs_EndBatch false); under that context postings propagate at once, until it is
   popped. While a batch is open, the contexts saved before it are neither restored, accepted
   nor forgotten (those calls do nothing); cs_end closes it. Outside a batch every call
   propagates as documented. */
/* Opens a batch; false with CS_ERR_ARGUMENT when one is open or during propagation (from an
   event callback). */
QORV_API bool cs_BeginBatch(void);
/* Closes the batch and propagates: false when the model is inconsistent, or on no memory.
   False with CS_ERR_ARGUMENT, the batch left open, when none is open, during propagation, or
   while a context saved inside the batch is still saved. */
QORV_API bool cs_EndBatch(void);

/* A unary resource: no two of the n tasks (starts[i], durations[i]) with a positive duration
   overlap; a task of duration 0 takes no room (as for cs_Disjunctive). Both arrays are kept,
   not copied: the caller keeps them alive and unchanged as long as the constraint lives.
   Prunes start bounds and duration maxima, once per fixpoint of the other constraints, to the
   fixpoint of overload checking, detectable precedences, not-first/not-last and
   edge-finding over the tasks' minimal durations, each O(n log n) (Vilim's Theta-Lambda
   trees): at least what cs_Disjunctive's pairwise reasoning gives on tasks whose duration
   minimum is positive. Then removes from each start the values at which its task would
   overlap the part another task surely runs (from its latest start to its earliest end). Duration minima are raised to 0. True with nothing posted for n = 0;
   false on inconsistency, on no memory, or, with CS_ERR_OVERFLOW and nothing narrowed, when
   the times leave the ranges cs_Cumulative accepts. */
QORV_API bool cs_Unary(CSint **starts, CSint **durations, int n);

/* The constraint of cs_Cumulative, with the same arguments, kept by reference in the same
   way, and stronger, cheaper filtering: once per fixpoint of the other constraints, to the
   fixpoint of time-tabling over a profile of compulsory parts built by a sweep, energetic
   overload checking (O(n log n)) and time-table edge-finding (O(n^2)), reasoning on each
   task's minimal duration and resource use and the capacity's maximum. Prunes start bounds,
   duration and resource maxima and the capacity's minimum. Duration, resource and capacity
   minima are raised to 0. True with nothing posted for n = 0; false as cs_Cumulative. */
QORV_API bool cs_CumulativeStrong(CSint **starts, CSint **durations, CSint **resources, int n,
                                  CSint *limit);

/* Posts x - y <= c (x <= y + c), one record kept consistent on bounds, computed without
   overflow: a difference constraint with no variable for x - y. True with nothing posted when x
   and y are the same variable and c >= 0 (false when c < 0); false when inconsistent or on no
   memory. */
QORV_API bool cs_DiffLE(CSint *x, CSint *y, int c);

/* Posts coeffs[0] * vars[0] + ... + coeffs[n-1] * vars[n-1] <= k, one record on the terms with
   no variable for the sum, kept consistent on bounds (each term's bound then has a solution
   within the others' bounds), computed exactly. Both arrays are read, not kept. True with
   nothing posted when the bounds already satisfy it (n = 0 and k >= 0 among them); false when
   inconsistent, on no memory, or, with CS_ERR_OVERFLOW and nothing changed, when the terms'
   largest contributions |coeffs[j] * vars[j]| sum past 2^62. */
QORV_API bool cs_LinLE(CSint *const *vars, const int *coeffs, int n, long long k);

/* Strong global constraints. */

/* All-different, stronger than cs_AllNeq. vars[0..n) take pairwise different values; the array
   is copied. True with nothing posted for n < 2; false for n < 0, a NULL array or element (nothing
   changed), when inconsistent (also for a variable listed twice), or on no memory. Narrowings
   made before a false stay: restore a context to undo them. */
/* Domain consistent: after each propagation every value left belongs to a solution. False also,
   with CS_ERR_OVERFLOW and nothing changed, when the domains hold more than 2^24 values in all. */
QORV_API bool cs_AllDifferentDom(CSint *const *vars, int n);
/* Bounds consistent: after each propagation each bound has a solution in which every other
   variable lies within its own bounds. O(n log n) a propagation. */
QORV_API bool cs_AllDifferentBounds(CSint *const *vars, int n);
/* vars[0..n) differ pairwise except where they take the value except (any number may); domain
   consistent as cs_AllDifferentDom, with its results; a variable listed twice is fixed to
   except. */
QORV_API bool cs_AllDifferentExceptDom(CSint *const *vars, int n, int except);

/* Circuits over successors: x[i] = offset + j makes node j (0 <= j < n) the successor of node i;
   every x[i] is first narrowed to offset .. offset + n - 1. The array is copied. True with nothing
   posted for n == 0; false for n < 0, a NULL array or element (nothing changed), with
   CS_ERR_OVERFLOW (nothing changed) when offset + n - 1 exceeds 2147483647, when inconsistent
   (also for a variable listed twice), or on no memory. Narrowings made before a false stay.
   Propagation: the successors all different (domain consistent), no chain of fixed successors
   closing into a cycle too short, and the strongly connected components of the possible
   successors: no value is kept that leaves a node off every circuit. */
/* The successors form one circuit through all n nodes (no node is its own successor: false for
   n == 1). */
QORV_API bool cs_Circuit(CSint *const *x, int n, int offset);
/* The nodes that are not their own successor (x[i] = offset + i) form one circuit, or there are
   none. */
QORV_API bool cs_Subcircuit(CSint *const *x, int n, int offset);

/* f[i] = gBase + j exactly when g[j] = fBase + i, for i, j in 0 .. n-1: f and g are inverse
   permutations, each value of one side naming an index of the other (counted from that side's
   base). f[i] is first narrowed to gBase .. gBase + n - 1 and g[j] to fBase .. fBase + n - 1;
   both arrays are copied. Domain consistent: after each propagation every value left belongs to
   a solution. True with nothing posted for n == 0; false for n < 0, a NULL array or element
   (nothing changed), with CS_ERR_OVERFLOW (nothing changed) when a base + n - 1 exceeds
   2147483647, when inconsistent (also for a variable listed twice in f or in g), or on no
   memory. Narrowings made before a false stay. */
QORV_API bool cs_Inverse(CSint *const *f, int fBase, CSint *const *g, int gBase, int n);

/* (x[0], ..., x[arity-1]) equals one of the nbTuples rows of tuples (row-major, arity ints a
   row), domain consistent (compact-table); tuples is read, not kept, and x is copied. A variable
   may appear twice. False when no row fits the domains (nothing changed), when propagation after
   posting fails, on a negative count, or on no memory; true with nothing posted for arity 0 and
   a row. Narrowings made before a false stay: restore a context to undo them. */
QORV_API bool cs_Table(CSint **x, int arity, const int *tuples, int nbTuples);
/* (x[0], ..., x[arity-1]) equals none of the rows of tuples, domain consistent; arguments and
   results as cs_Table (true with nothing posted when no row fits the domains). */
QORV_API bool cs_NotInTable(CSint **x, int arity, const int *tuples, int nbTuples);

/* New variable V = array[index] over n int constants, domain consistent on index and V (support
   counts: an event costs what it removes, posting O(n log n)); index is first narrowed to
   [0, n-1]. array is read, not kept; memory is a few ints per entry. NULL as cs_Element. */
QORV_API CSint *cs_ElementDom(CSint *index, const int *array, int n);

/* Boolean clauses and counting over 0/1 variables: each variable is first narrowed to 0..1.
   The arrays are read while posting (the counting ones keep x by reference: the caller keeps it
   alive and unchanged while the constraint exists). Each returns false when inconsistent at
   posting, on no memory, or for a negative size (nothing changed). Domain consistent. */
/* Posts pos[0] or ... or not neg[0] or ...: a pos[i] is 1 or a neg[j] is 0 (two watched
   literals); false for an empty clause. */
QORV_API bool cs_Clause(CSint *const *pos, int nPos, CSint *const *neg, int nNeg);
/* Posts b = 1 exactly when the clause of cs_Clause over pos and neg holds (b = 0 for an empty
   one). */
QORV_API bool cs_ReifClause(CSint *const *pos, int nPos, CSint *const *neg, int nNeg, CSint *b);
/* Posts b = 1 exactly when every pos[i] is 1 and every neg[j] is 0 (b = 1 when both are empty). */
QORV_API bool cs_ReifConjunction(CSint *const *pos, int nPos, CSint *const *neg, int nNeg,
                                 CSint *b);
/* Posts that at most / at least / exactly k of x[0..n) are 1, with counters of the fixed ones
   (domain consistent over distinct variables; a variable listed twice counts twice). */
QORV_API bool cs_AtMostK(CSint **x, int n, int k);
QORV_API bool cs_AtLeastK(CSint **x, int n, int k);
QORV_API bool cs_ExactlyK(CSint **x, int n, int k);

/* Posts x[0..n) <=lex y[0..n) (cs_LexLe) or x <lex y (cs_LexLt): at the first position where
   they differ, x is smaller (for cs_LexLe, or they are equal throughout). Both arrays are kept by
   reference: the caller keeps them alive and unchanged while the constraint exists. True with
   nothing posted for n = 0 (cs_LexLe; false for cs_LexLt); false when inconsistent, on no memory,
   or for n < 0 (nothing changed). Generalised arc consistent when the 2n variables are distinct
   (sound otherwise). */
QORV_API bool cs_LexLe(CSint *const *x, CSint *const *y, int n);
QORV_API bool cs_LexLt(CSint *const *x, CSint *const *y, int n);

/* Posts counts[j] = the number of x[i] equal to values[j], for the m distinct values (x[i] may take
   other values; cs_GlobalCardinalityClosed: none other); each count is first narrowed to 0..n. x is
   kept by reference (the caller keeps it alive and unchanged while the constraint exists), values
   and counts are copied. True with only the counts narrowed for n = 0; false when inconsistent,
   on no memory, or, with nothing changed, when values repeats a value or for n < 0 or m < 0. The
   x are domain consistent with respect to the counts' bounds (a flow), the counts bounds
   consistent (least and greatest flow through their value) when (the counts' ranges summed) x n x
   (m + 1) stays within 2^24, else narrowed to [x fixed to the value, x that may take it]. */
QORV_API bool cs_GlobalCardinality(CSint **x, int n, const int *values, CSint **counts, int m);
QORV_API bool cs_GlobalCardinalityClosed(CSint **x, int n, const int *values, CSint **counts,
                                         int m);

/* Posts that no two of the n rectangles (origin (x[i], y[i]), width w[i], height h[i]) overlap: for
   each pair, one ends left of (x[i] + w[i] <= x[j]), right of, below or above the other; a
   rectangle of size 0 still may not lie strictly inside another. The four arrays are kept by
   reference: the caller keeps them alive and unchanged while the constraint exists. True with
   nothing posted for n < 2; false when inconsistent, on no memory, or for n < 0 (nothing
   changed). Bounds reasoning: a pair with one relation left gets it, and a sweep over the others'
   compulsory parts moves each origin's bounds; decides the constraint once all are fixed. */
QORV_API bool cs_Diffn(CSint **x, CSint **y, CSint **w, CSint **h, int n);

#ifdef __cplusplus
}
#endif

#endif /* QORV_H */
