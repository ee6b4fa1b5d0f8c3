// Event constraints: host callbacks run when variables change. While a
// callback runs, CurrentCI names its constraint so that relations posted
// from the callback are charged to it.
#include "qorv_internal.h"

ConstraintInfo *CurrentCI;

ConstraintInfo *rcsGetEventCI(void) { return CurrentCI; }
