/* A host program built against an installed copy of Qorv (by
   tools/check-install.sh and tools/check-packages.sh): x + y = 15 over
   [0, 10]. Prints "qorv VERSION: x = 5, y = 10" and exits 0. */
#include <qorv.h>
#include <qorv_version.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  CSint *x, *y, *sum;
  CSint *vars[2];
  int status = 1;
  if (strcmp(cs_getVersion(), QORV_VERSION) != 0) {
    fprintf(stderr, "header %s, library %s\n", QORV_VERSION, cs_getVersion());
    return 1;
  }
  cs_init();
  x = cs_createNamedCSint(0, 10, "x");
  y = cs_createNamedCSint(0, 10, "y");
  vars[0] = x;
  vars[1] = y;
  sum = cs_Add(x, y);
  if (sum && cs_Eq(sum, CSINT(15)) && cs_search(vars, 2, cs_findFreeVar)) {
    printf("qorv %s: x = %d, y = %d\n", cs_getVersion(), cs_getValue(x), cs_getValue(y));
    status = 0;
  }
  cs_end();
  return status;
}
