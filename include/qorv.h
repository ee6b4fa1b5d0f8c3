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
/* "3.8.0"; a constant text. */
QORV_API const char *cs_getVersion(void);
/* Installs handler (NULL: the default) and ext for code -1, -2 or -3; other
   codes are ignored. Handlers installed before cs_init are replaced by it. */
QORV_API void cs_setErrHandler(int code, CSerrorHandler handler, void *ext);
/* Clears the error code. */
QORV_API void cs_initErr(void);
/* The most recent error code (CS_ERR_*). */
QORV_API int cs_getErr(void);
/* Sets the error code to any value. */
QORV_API void cs_setErr(int code);

/* ---- Variables --------------------------------------------------------------- */

/* New variable over [min, max]; NULL when min > max or on no memory. */
QORV_API CSint *cs_createCSint(int min, int max);
/* New constant variable; NULL on no memory. */
QORV_API CSint *CSINT(int value);
/* cs_createCSint then cs_setName; NULL as cs_createCSint. */
QORV_API CSint *cs_createNamedCSint(int min, int max, const char *name);
/* Array of n new variables over [min, max], or NULL. The array belongs to the
   trail: restoring a context saved before this call releases it. */
QORV_API CSint **cs_createCSintArray(int n, int min, int max);
/* New variable whose domain is the distinct values given; NULL when n < 1 or
   on no memory. */
QORV_API CSint *cs_createCSintFromDomain(int *values, int n);
/* Stores a copy of name; on no memory the variable is left nameless. */
QORV_API void cs_setName(CSint *vint, const char *name);
/* The variable's name (owned by the variable), or NULL. */
QORV_API char *cs_getName(CSint *vint);
QORV_API int cs_getMin(CSint *vint);
QORV_API int cs_getMax(CSint *vint);
QORV_API int cs_getNbElements(CSint *vint);
/* Number of constraint attachments ever made to the variable. */
QORV_API int cs_getNbConstraints(CSint *vint);
QORV_API bool cs_isFree(CSint *vint);
QORV_API bool cs_isInstantiated(CSint *vint);
/* The value of an instantiated variable; otherwise reports CS_ERR_GETVALUE
   through its handler and returns the lower bound. */
QORV_API int cs_getValue(CSint *vint);
/* Smallest value greater than x (2147483647 when x >= max). */
QORV_API int cs_getNextValue(CSint *vint, int x);
/* Largest value smaller than x (-2147483648 when x <= min). */
QORV_API int cs_getPreviousValue(CSint *vint, int x);
QORV_API bool cs_isIn(CSint *vint, int x);
/* New array of the domain's values in increasing order, released by the
   caller with cs_freeDomain; NULL on no memory. */
QORV_API int *cs_getDomain(CSint *vint);
/* Releases an array from cs_getDomain; NULL is ignored. */
QORV_API void cs_freeDomain(int *domain);

/* ---- Contexts and undo callbacks ------------------------------------------------ */

/* Saves a choice point; returns its label (1-based stack position). */
QORV_API int cs_saveContext(void);
/* Pops the top context and undoes every change made since it was saved. */
QORV_API void cs_restoreContext(void);
/* Pops the top context and keeps the changes made since. */
QORV_API void cs_acceptContext(void);
/* Pops the top context; its changes now belong to the enclosing one. */
QORV_API void cs_forgetSaveContext(void);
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

/* ---- Relations and all-different -------------------------------------------------- */

/* ---- Search ------------------------------------------------------------------------- */

/* ---- Arithmetic ---------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* QORV_H */
