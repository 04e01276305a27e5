// Names made to share one 64-bit hash under the unkeyed hash the name
// tables once used (formerUnkeyedHash), to show that such
// names no longer collide and to time a table filled with them.
//
// That hash folds the input eight bytes at a time, state = M(state ^ word)
// with M a bijection. Two words (a, b) after a state s and two others
// (a', b') meet again exactly when M(s ^ a) ^ b == M(s ^ a') ^ b': for a
// random a', b' is then fixed, and it consists of name characters for about
// one a' in 70,000. Each 16-byte step so offers 16 interchangeable
// spellings that all leave the same state, and names made of P such steps
// number 16^P, all with one hash.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/dense_map.h"

namespace vexil_test {

// The name tables' former hash lives on as orvan::UnkeyedStringHash, for
// the table of operation names, which input cannot add to.
inline uint64_t formerUnkeyedHash(const char *data, size_t size) {
  return orvan::UnkeyedStringHash()(std::string_view(data, size));
}

// `count` distinct names, valid as value names, symbols and strings
// (letters, digits, '_'), that all have one formerUnkeyedHash.
inline std::vector<std::string> collidingNames(size_t count) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  constexpr size_t kVariants = 16;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  bool isChar[256] = {};
  for (const char *c = kChars; *c; ++c) isChar[static_cast<unsigned char>(*c)] = true;
  auto mix = [&](uint64_t state, uint64_t word) {
    uint64_t h = (state ^ word) * kMul;
    return h ^ (h >> 32);
  };
  std::mt19937_64 random(1);
  auto randomWord = [&] {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i)
      w |= static_cast<uint64_t>(static_cast<unsigned char>(kChars[random() % 63])) << (8 * i);
    return w;
  };
  auto allChars = [&](uint64_t w) {
    for (int i = 0; i < 8; ++i)
      if (!isChar[(w >> (8 * i)) & 0xff]) return false;
    return true;
  };

  size_t steps = 1;
  for (size_t n = kVariants; n < count; n *= kVariants) ++steps;
  const std::string prefix = "collide_";
  const size_t size = prefix.size() + 16 * steps;
  uint64_t state;
  std::memcpy(&state, prefix.data(), 8);
  state = mix(size * kMul, state);

  // The spellings of each step, 16 bytes each.
  std::vector<std::vector<std::string>> spellings(steps);
  for (size_t s = 0; s < steps; ++s) {
    uint64_t a = randomWord(), b = randomWord();
    uint64_t meet = mix(state, a) ^ b;
    auto add = [&](uint64_t x, uint64_t y) {
      std::string text(16, '\0');
      std::memcpy(text.data(), &x, 8);
      std::memcpy(text.data() + 8, &y, 8);
      spellings[s].push_back(text);
    };
    add(a, b);
    while (spellings[s].size() < kVariants) {
      uint64_t x = randomWord();
      uint64_t y = meet ^ mix(state, x);
      if (x != a && allChars(y)) add(x, y);
    }
    // The state after the step is M(meet), whichever spelling was taken.
    state = mix(meet, 0);
  }

  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string name = prefix;
    size_t digits = i;
    for (size_t s = 0; s < steps; ++s) {
      name += spellings[s][digits % kVariants];
      digits /= kVariants;
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace vexil_test
