/*
 * Prints a braced pair such as {3, 4}; the parentheses in SQUARE make SQUARE(1 + 2) come to 9.
 */
#include <stdio.h>
#include "config.h"
#define SQUARE(x) ((x) * (x))
void show(int32_t v1, int32_t v2) {
  printf("{%d, %d}\n", v1, v2);
  return;
}

