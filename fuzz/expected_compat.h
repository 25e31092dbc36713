// Forced into every fuzzing translation unit. clang 14, the fuzzing compiler
// here, cannot build libstdc++ 12's std::expected (it lacks conditionally
// trivial special members), so <expected> declares nothing. This supplies the
// small part of it that weburl uses; with a compiler that has std::expected
// it does nothing.
#pragma once

#include <version>

#if !defined(__cpp_lib_expected)
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <class E>
class unexpected {
 public:
  constexpr explicit unexpected(E e) : error_(std::move(e)) {}
  constexpr const E& error() const noexcept { return error_; }

 private:
  E error_;
};

template <class T, class E>
class expected {
 public:
  constexpr expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
  constexpr explicit expected(std::in_place_t) : storage_(std::in_place_index<0>) {}
  template <class G>
  constexpr expected(const unexpected<G>& e) : storage_(std::in_place_index<1>, E(e.error())) {}
  template <class G>
  constexpr expected& operator=(const unexpected<G>& e) {
    storage_.template emplace<1>(E(e.error()));
    return *this;
  }

  constexpr bool has_value() const noexcept { return storage_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr T& operator*() noexcept { return *std::get_if<0>(&storage_); }
  constexpr const T& operator*() const noexcept { return *std::get_if<0>(&storage_); }
  constexpr T* operator->() noexcept { return std::get_if<0>(&storage_); }
  constexpr const T* operator->() const noexcept { return std::get_if<0>(&storage_); }
  constexpr const E& error() const noexcept { return *std::get_if<1>(&storage_); }

 private:
  std::variant<T, E> storage_;
};

}  // namespace std
#endif
