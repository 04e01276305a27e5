// Returns the larger argument; v7 is false for equal or NaN operands, and those give v2.
double compare(double v1, double v2) {
  bool v3 = v1 == v2;
  bool v4 = v1 != v2;
  bool v5 = v1 < v2;
  bool v6 = v1 <= v2;
  bool v7 = v1 > v2;
  bool v8 = v1 >= v2;
  std::strong_ordering v9 = v1 <=> v2;
  double v10 = v7 ? v1 : v2;
  return v10;
}

