// Two-valued results of fallible steps, and a value-or-failure wrapper.
#pragma once

#include <optional>
#include <utility>

namespace orvan {

// The constructor from bool is private and explicit, so a plain bool never turns into a result by
// accident; nodiscard makes the compiler warn when a caller drops one.
class [[nodiscard]] LogicalResult {
 public:
  static LogicalResult success(bool ok = true) { return LogicalResult(ok); }
  // The flag is inverted: failure(false) is a success, so an error condition can be passed
  // straight in.
  static LogicalResult failure(bool bad = true) { return LogicalResult(!bad); }
  bool succeeded() const { return ok_; }
  bool failed() const { return !ok_; }

 private:
  explicit LogicalResult(bool ok) : ok_(ok) {}
  bool ok_;
};

inline LogicalResult success(bool ok = true) { return LogicalResult::success(ok); }
inline LogicalResult failure(bool bad = true) { return LogicalResult::failure(bad); }
inline bool succeeded(LogicalResult r) { return r.succeeded(); }
inline bool failed(LogicalResult r) { return r.failed(); }

// Holds a T on success; empty on failure.
template <typename T>
class [[nodiscard]] FailureOr {
 public:
  // Implicit, so a function returning FailureOr can write "return failure();". The value of r is
  // not read: value_ stays empty, which failed() reports.
  FailureOr(LogicalResult r) { (void)r; }  // only failure() is meaningful here
  FailureOr(T value) : value_(std::move(value)) {}
  bool succeeded() const { return value_.has_value(); }
  bool failed() const { return !value_.has_value(); }
  operator LogicalResult() const { return LogicalResult::success(value_.has_value()); }
  // Requires succeeded(): dereferencing an empty optional is undefined behaviour.
  T &operator*() { return *value_; }
  const T &operator*() const { return *value_; }
  T *operator->() { return &*value_; }
  const T *operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
};

// Preferred over the LogicalResult overload for a FailureOr, since it needs no conversion.
template <typename T>
inline bool succeeded(const FailureOr<T> &r) {
  return r.succeeded();
}
template <typename T>
inline bool failed(const FailureOr<T> &r) {
  return r.failed();
}

}  // namespace orvan
