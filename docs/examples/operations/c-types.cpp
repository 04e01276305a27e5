// Declares prototypes only, so parameters need no names; the uint8_t[2][3] parameter adjusts to a
// pointer to rows of three.
void integers(bool, bool, int8_t, uint8_t, int16_t, int32_t, uint64_t, size_t);
void floats(_Float16, __bf16, float, double);
void sizes(size_t, ssize_t, ptrdiff_t);
void compound(Tensor<float, 2, 3>, Tensor<int16_t>, std::tuple<int32_t, double>, std::tuple<>, float**, std::string);
void arrays(uint8_t[2][3]);

