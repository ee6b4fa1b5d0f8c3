// Occurrence counting: N = the number of positions i with array[i] = val.
//
// The block holds two set variables over the positions 0..n-1: possible,
// the positions whose variable can still take val, and undecided, those of
// them not yet fixed. Both are ordinary variable records with no links, so
// the trail undoes their changes with no extra code, and their element
// counts bound N: |possible| - |undecided| positions are sure to hold val,
// at most |possible| can. Invariants after each propagation step: undecided
// is a subset of possible; N lies within those two counts.
//
// Two records share the relation: PoccurVint on N and PoccurTint on the
// variables undecided at posting (link index i). Decided variables are never
// linked. When the last undecided position is decided, the sets are left as
// they are (a set variable cannot become empty) and N is narrowed instead.
// The caller's array is kept by reference.
//
// N fixed at posting within the range of counts narrows nothing: the
// undecided variables keep val, and a later decision contradicting N fails
// when it is made.
#include "qorv_internal.h"

#include <cstdlib>

namespace {

struct OccurData {
  CSint *occurrences;  // N
  int value;           // val
  CSint *const *array;  // the caller's, kept by reference
  int size;
  CSint *possible;
  CSint *undecided;
};

// The count side's block holds the two set variables; the array side's
// block is a copy of the fields, pointing at them.
struct OccurBlock : OccurData {
  CSint sets[2];
};

void occurDestructor(void *data) {
  auto *b = static_cast<OccurBlock *>(data);
  _rcsIntDestroy(&b->sets[0]);
  _rcsIntDestroy(&b->sets[1]);
}

inline int sure(const OccurData *d) { return d->possible->_nbElements - d->undecided->_nbElements; }

// Narrows the variable of every undecided position: fixed to val, or val
// taken out.
bool settleUndecided(const OccurData *d, bool toValue) {
  CSint *u = d->undecided;
  int last = u->_max;
  for (int i = u->_min; i <= last; ++i) {
    if (!rcsIsIn(u, i)) continue;
    CSint *x = d->array[i];
    if (!(toValue ? rcsSetValue(x, d->value) : rcsRemoveValue(x, d->value))) return false;
  }
  return true;
}

// Position i can no longer take val.
bool PoccurTintNeq(const OccurData *d, int i) {
  CSint *n = d->occurrences;
  if (!rcsIsIn(d->undecided, i)) return true;
  if (d->undecided->_nbElements == 1) return rcsSetMax(n, d->possible->_nbElements - 1);
  if (!rcsIsIn(d->possible, i)) return true;
  if (!rcsRemoveValue(d->possible, i) || !rcsRemoveValue(d->undecided, i)) return false;
  int p = d->possible->_nbElements;
  if (n->_min > p) return false;
  if (n->_min == p && !settleUndecided(d, true)) return false;
  return n->_max <= p || rcsSetMax(n, p);
}

// Position i's variable is fixed to val.
bool valueTaken(const OccurData *d, int i) {
  CSint *n = d->occurrences;
  if (!rcsIsIn(d->undecided, i)) return true;
  if (d->undecided->_nbElements == 1) return rcsSetMin(n, d->possible->_nbElements);
  if (!rcsRemoveValue(d->undecided, i)) return false;
  int s = sure(d);
  if (s > n->_max) return false;
  if (s == n->_max && !settleUndecided(d, false)) return false;
  return s <= n->_min || rcsSetMin(n, s);
}

bool PoccurTintNewMinEvent(CSint *, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<OccurData>(link);
  return !(a <= d->value && d->value < b) || PoccurTintNeq(d, link->_index);
}

bool PoccurTintNewMaxEvent(CSint *, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<OccurData>(link);
  return !(b < d->value && d->value <= a) || PoccurTintNeq(d, link->_index);
}

bool PoccurTintEqEvent(CSint *x, ConstraintLink *link, int, int) {
  auto *d = rcsData<OccurData>(link);
  return x->_min == d->value ? valueTaken(d, link->_index) : PoccurTintNeq(d, link->_index);
}

bool PoccurTintNeqEvent(CSint *, ConstraintLink *link, int a, int) {
  auto *d = rcsData<OccurData>(link);
  return a != d->value || PoccurTintNeq(d, link->_index);
}

const EventHandlerTable PoccurTint = {PoccurTintNewMinEvent, PoccurTintNewMaxEvent,
                                      PoccurTintEqEvent,     PoccurTintEqEvent,
                                      PoccurTintEqEvent,     PoccurTintNeqEvent};

// N fixed to one of the two counts decides every undecided position.
bool PoccurVintEqEvent(CSint *n, ConstraintLink *link, int, int) {
  auto *d = rcsData<OccurData>(link);
  int k = n->_min, possible = d->possible->_nbElements, certain = sure(d);
  if (k == certain && !settleUndecided(d, false)) return false;
  return k != possible || settleUndecided(d, true);
}

const EventHandlerTable PoccurVint = {Ptrue, Ptrue, PoccurVintEqEvent, PoccurVintEqEvent,
                                      PoccurVintEqEvent, Ptrue};

// Candidates (val in the domain) and sure ones (fixed to val) of the array.
struct Census {
  int candidates, sure;
};

Census countCandidates(CSint *const *array, int n, int val) {
  Census c{0, 0};
  for (int i = 0; i < n; ++i)
    if (rcsIsIn(array[i], val)) {
      ++c.candidates;
      if (rcsIsFixed(array[i])) ++c.sure;
    }
  return c;
}

// Both sets over the positions, with their vectors made here so that
// propagation allocates nothing; then the decided positions go.
bool initIndexVars(OccurBlock *b) {
  for (CSint &set : b->sets) {
    _rcsIntInit(&set, 0, b->size - 1);
    if (b->size > 2 && !(set._domain = rcsCreateDomain(0, b->size - 1))) return false;
  }
  for (int i = 0; i < b->size; ++i) {
    CSint *x = b->array[i];
    if (!rcsIsIn(x, b->value)) {
      if (!_rcsRemoveValue(b->possible, i) || !_rcsRemoveValue(b->undecided, i)) return false;
    } else if (rcsIsFixed(x) && !_rcsRemoveValue(b->undecided, i)) {
      return false;
    }
  }
  return true;
}

// The block with its sets filled, or null; nothing is left to release.
OccurBlock *createBlock(CSint *n, int val, CSint *const *array, int size) {
  auto *b = static_cast<OccurBlock *>(rcsAllocateZeroed(1, sizeof(OccurBlock)));
  if (!b) return nullptr;
  *static_cast<OccurData *>(b) = {n, val, array, size, &b->sets[0], &b->sets[1]};
  if (!initIndexVars(b)) {
    occurDestructor(b);
    std::free(b);
    return nullptr;
  }
  return b;
}

// Posts both records for N over [nSure, nCand] or wider; false on no memory.
bool postOccur(ConstraintPosting &posting, CSint *n, int val, CSint *const *array, int size) {
  OccurBlock *b = createBlock(n, val, array, size);
  auto *onArray = b ? static_cast<OccurData *>(rcsAllocate(sizeof(OccurData))) : nullptr;
  if (!onArray && b) {
    occurDestructor(b);
    std::free(b);
    b = nullptr;
  }
  if (!posting.post(b, &PoccurVint, &n, 1, nullptr, occurDestructor)) {
    std::free(onArray);
    return false;
  }
  *onArray = *b;
  // The undecided positions: the first one posts the record, the others are
  // linked to it.
  int first = b->undecided->_min;
  Constraint *c = posting.post(onArray, &PoccurTint, &array[first], 1, &first);
  if (!c) return false;
  for (int i = first + 1; i <= b->undecided->_max; ++i)
    if (rcsIsIn(b->undecided, i) && !_rcsAddConstraint(c, array[i], i)) return false;
  return true;
}

// Inlined so that the locator runs in the public function's frame.
[[gnu::always_inline]] inline int occur(const char *name, CSint *n, int val,
                                        CSint *const *array, int size) {
  if (!rcsValidCall(n) || !rcsValidArray(array, size)) return 0;
  if (size < 1) return cs_EQ(n, 0);
  Census c = countCandidates(array, size, val);
  if (c.sure == c.candidates) return cs_EQ(n, c.candidates);
  ConstraintPosting posting(name);
  if (!postOccur(posting, n, val, array, size)) return 0;
  if (n->_min < c.sure && !rcsSetMin(n, c.sure)) return 0;
  return n->_max <= c.candidates || rcsSetMax(n, c.candidates);
}

}  // namespace

int cs_OccurConstraints(CSint *n, int val, CSint *const *array, int size) {
  return occur("cs_OccurConstraints", n, val, array, size);
}

int cs_Occur(CSint *n, int val, CSint *const *array, int size) {
  return occur("cs_Occur", n, val, array, size);
}

CSint *cs_OccurDomain(int val, CSint *const *array, int size) {
  if (!rcsValidArray(array, size)) return nullptr;
  if (size < 1) return CSINT(0);
  Census c = countCandidates(array, size, val);
  if (c.sure == c.candidates) return CSINT(c.candidates);
  CSint *n = cs_createCSint(c.sure, c.candidates);
  if (!n) return nullptr;
  ConstraintPosting posting("cs_OccurDomain");
  return postOccur(posting, n, val, array, size) ? n : nullptr;
}
