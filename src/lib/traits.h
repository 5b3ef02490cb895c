#pragma once
// What the walkers of described records (JSON, template values, form binding, the model's
// mapping) ask of a field's type: a list, a map, an optional, a pointer. One set for them all.
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace lib {

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {
  using element = E;
};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class E>
struct IsOptional<std::optional<E>> : std::true_type {};

// A std::shared_ptr; its element without const.
template <class T>
struct IsSharedPtr : std::false_type {};
template <class E>
struct IsSharedPtr<std::shared_ptr<E>> : std::true_type {
  using element = std::remove_const_t<E>;
};

// A std::shared_ptr or std::unique_ptr.
template <class T>
struct IsSmartPtr : IsSharedPtr<T> {};
template <class E, class D>
struct IsSmartPtr<std::unique_ptr<E, D>> : std::true_type {};

}  // namespace lib
