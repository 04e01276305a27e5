/*
 * Squares 7, reports 49 and returns it from main; the early prototype allows calls to square
 * before its definition.
 */
#include <stdint.h>
static inline int32_t square(int32_t v1);
extern void report(int32_t);
static inline int32_t square(int32_t v1) {
  int32_t v2 = v1 * v1;
  return v2;
}
int32_t main() {
  int32_t v1 = 7;
  int32_t v2 = square(v1);
  report(v2);
  return v2;
}

