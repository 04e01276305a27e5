// Sets all 15 elements to 7, row by row; both loops share the start v2 and the step v3.
void fill(int8_t v1[3][5]) {
  size_t v2 = 0;
  size_t v3 = 1;
  size_t v4 = 3;
  size_t v5 = 5;
  for (size_t i6 = v2; i6 < v4; i6 += v3) {
    for (size_t j7 = v2; j7 < v5; j7 += v3) {
      int8_t v8 = 7;
      v1[i6][j7] = v8;
    }
  }
  return;
}

