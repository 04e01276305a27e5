
/*
 * Returns the product of the two arguments, so area(2.0f, 3.5f) is 7.
 */
#include "area.h"
float area(float v1, float v2) {
  float v3 = v1 * v2;
  return v3;
}


