// Adds step to count on each advance() and returns the new count; step has no default and must be
// set first.
class Counter final {
 public:
  int32_t count = 0;
  int32_t step;
  int32_t advance() {
    int32_t v1 = count;
    int32_t v2 = step;
    int32_t v3 = v1 + v2;
    count = v3;
    return v3;
  }
};
struct Pair {
  double first;
  double second;
};

