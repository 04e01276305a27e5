// Copies a diagonal element of v1 into v2->weight, then returns v5.x, which is 0, through a
// pointer.
float access(float v1[4][4], struct node* v2, size_t v3) {
  float v4 = v1[v3][v3];
  v2->weight = v4;
  struct point v5 = {0, 0};
  float* v6 = &v5.x;
  float v7 = *v6;
  return v7;
}

