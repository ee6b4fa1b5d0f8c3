/* The public header compiles as C99 and its functions link with C names. */
#include "qorv.h"

int qorvFromC(void) {
  CSint *x;
  bool fixed;
  int value;
  cs_init();
  x = cs_createNamedCSint(1, 3, "x");
  cs_saveContext();
  fixed = cs_isInstantiated(CSINT(4));
  value = cs_getMin(x) + cs_getMax(x) + cs_getNbElements(x) + (fixed ? 1 : 0);
  cs_restoreContext();
  cs_end();
  return value; /* 1 + 3 + 3 + 1 */
}
