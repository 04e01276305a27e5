// Calls free, template and member functions; v2 is passed by value, so push_back grows only the
// local copy.
void calls(FILE* v1, std::vector<int> v2, std::pair<int, int> v3, int32_t v4) {
  fflush(v1);
  fprintf(v1, "%d\n", v4);
  int32_t v5 = std::max<int32_t>(v4, v4);
  int32_t v6 = std::get<0>(v3);
  int32_t v7 = srand_default();
  v2.push_back(v5);
  v1->lock();
  return;
}

