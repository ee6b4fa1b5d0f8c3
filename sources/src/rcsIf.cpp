// Conditional equality: cs_IfEq posts x = a <=> y = b, cs_IfNeq posts
// not (x = a and y = b).
//
// One record on x and y (both linked with index -1) wakes only when one of
// them becomes fixed. Fixed to its constant, it fixes the other variable to
// its constant (cs_IfEq) or removes it from the other (cs_IfNeq). Fixed to
// any other value, it deduces nothing: after cs_IfEq, x fixed to 4 leaves b
// in y's domain. A search still reports no wrong solution, since y fixed to b
// then fails on x. Bound moves and removed values are not looked at.
//
// Both checks run on every fixing event, the second also after the first
// succeeded, so that the same variable passed as x and y is held to both
// sides.
#include "qorv_internal.h"

namespace {

struct IfData {
  CSint *var1;  // x
  CSint *var2;  // y
  int val1;     // a
  int val2;     // b
};

inline bool fixedTo(const CSint *v, int c) { return v->_nbElements == 1 && v->_min == c; }

// cs_IfEq: a variable fixed to its constant fixes the other to its own.
bool ifEqPropagate(const IfData *d) {
  if (fixedTo(d->var1, d->val1) && !(rcsIsIn(d->var2, d->val2) && rcsSetValue(d->var2, d->val2)))
    return false;
  return !fixedTo(d->var2, d->val2) || (rcsIsIn(d->var1, d->val1) && rcsSetValue(d->var1, d->val1));
}

// cs_IfNeq: a variable fixed to its constant takes the other's constant out
// of the other.
bool ifNeqPropagate(const IfData *d) {
  if (fixedTo(d->var1, d->val1) && !rcsExclude(d->var2, d->val2)) return false;
  return !fixedTo(d->var2, d->val2) || rcsExclude(d->var1, d->val1);
}

bool PifEqEqEvent(CSint *, ConstraintLink *link, int, int) {
  return ifEqPropagate(rcsData<IfData>(link));
}

const EventHandlerTable PifEq = {Ptrue, Ptrue, PifEqEqEvent, PifEqEqEvent, PifEqEqEvent, Ptrue};

bool PifNeqEqEvent(CSint *, ConstraintLink *link, int, int) {
  return ifNeqPropagate(rcsData<IfData>(link));
}

const EventHandlerTable PifNeq = {Ptrue, Ptrue, PifNeqEqEvent, PifNeqEqEvent, PifNeqEqEvent, Ptrue};

// Posts the record and runs its propagation once. Inlined so that the
// locator runs in the public function's frame.
[[gnu::always_inline]] inline int postIf(const char *name, const EventHandlerTable *table,
                                         bool (*propagate)(const IfData *), CSint *x, CSint *y,
                                         int a, int b) {
  if (!rcsValidCall(x, y)) return 0;
  ConstraintPosting posting(name);
  CSint *vars[2] = {x, y};
  IfData *d = posting.postCopy(IfData{x, y, a, b}, table, vars, 2);
  return d && propagate(d);
}

}  // namespace

int cs_IfEq(CSint *x, CSint *y, int a, int b) {
  return postIf("cs_IfEq", &PifEq, ifEqPropagate, x, y, a, b);
}

int cs_IfNeq(CSint *x, CSint *y, int a, int b) {
  return postIf("cs_IfNeq", &PifNeq, ifNeqPropagate, x, y, a, b);
}
