/*
 * Returns the absolute value of v1 through v5, which both paths set before label3. Declarations
 * come first because a goto may not jump past an initialized one.
 */
#include <stdint.h>
static int32_t magnitude(int32_t v1) {
  int32_t v2;
  bool v3;
  int32_t v4;
  int32_t v5;
  v2 = 0;
  v3 = v1 < v2;
  if (v3) {
    goto label2;
  } else {
    v5 = v1;
    goto label3;
  }
label2:
  v4 = -v1;
  v5 = v4;
  goto label3;
label3:
  return v5;
}
const char* name() {
  return "magnitude";
}

