// Returns the address of primes[counter] and advances counter, which must be 0 to 3 on entry; the
// entry stays const despite the cast.
static int32_t counter = 0;
extern int64_t errors;
const int32_t primes[4] = {2, 3, 5, 7};
int32_t* next() {
  int32_t v1 = counter;
  int32_t v2 = 1;
  int32_t v3 = v1 + v2;
  counter = v3;
  int32_t* v4 = (int32_t*)(&primes[v1]);
  return v4;
}

