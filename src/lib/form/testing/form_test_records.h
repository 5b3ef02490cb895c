#pragma once
// Stand-ins for the school's records, shaped like them (a base record, an embedded base with the
// personal fields, nested records, lists, a shared pointer, fields with keys of their own), for
// the binder's tests and fuzz target.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/form/keys.h"

namespace formtest {

using Time = std::chrono::system_clock::time_point;

struct Model {
  std::uint64_t ID = 0;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;
};
BOOST_DESCRIBE_STRUCT(Model, (), (ID, CreatedAt, UpdatedAt, DeletedAt))

struct Credential {
  std::string Name;
  std::string Surname;
};
BOOST_DESCRIBE_STRUCT(Credential, (), (Name, Surname))

struct Class;

struct Teacher : Model, Credential {
  std::vector<Class> Classes;
  std::int64_t Hours = 0;
  std::uint64_t TheBossId = 0;
  bool Active = false;
  std::int32_t Small = 0;
  std::uint8_t Tiny = 0;
  double Ratio = 0;  // no converter
  int hidden = 0;    // not described, so not bindable
};
BOOST_DESCRIBE_STRUCT(Teacher, (Model, Credential),
                      (Classes, Hours, TheBossId, Active, Small, Tiny, Ratio))

struct Class : Model {
  std::string Name;
  std::uint64_t CoordinatorID = 0;
  Teacher Coordinator;
  std::vector<Teacher> Teachers;
};
BOOST_DESCRIBE_STRUCT(Class, (Model), (Name, CoordinatorID, Coordinator, Teachers))

struct Student : Model, Credential {
  std::shared_ptr<formtest::Class> Class;
};
BOOST_DESCRIBE_STRUCT(Student, (Model, Credential), (Class))

// Refers to a record that others may share, as the model library's loaded references do.
struct Lesson : Model {
  std::shared_ptr<const formtest::Class> Class;
};
BOOST_DESCRIBE_STRUCT(Lesson, (Model), (Class))

// Fields whose keys are spelled in other scripts.
struct Intl {
  std::string Onoma;
  std::string Kosmos;
  std::string Imya;
  std::string Strasse;
  std::string Kind;
  std::string Id;
};
BOOST_DESCRIBE_STRUCT(Intl, (), (Onoma, Kosmos, Imya, Strasse, Kind, Id))

// The model library's way of naming keys of their own: a table per record, none for some.
struct FormKey {
  std::string_view field;
  std::string_view key;
};

template <class T>
struct Entity;

template <>
struct Entity<Teacher> {
  static constexpr std::array<FormKey, 0> form_keys{};
};

template <>
struct Entity<Class> {
  static constexpr FormKey form_keys[] = {{"CoordinatorID", "coordinator_id"}};
};

template <>
struct Entity<Intl> {
  static constexpr FormKey form_keys[] = {
      {"Onoma", "όνομα"}, {"Kosmos", "κόσμος"}, {"Imya", "имя"}, {"Strasse", "straße"}};
};

template <class T>
constexpr std::string_view FormKeyOf(std::string_view field) {
  for (const FormKey& k : Entity<T>::form_keys)
    if (k.field == field) return k.key;
  return field;
}

}  // namespace formtest

// The same specialisation the model library gives its records; Student and Model have no
// Entity entry and keep their field names.
namespace lib::form {
template <class T>
requires requires {
  formtest::Entity<T>::form_keys;
}
struct FormKeys<T> {
  static constexpr std::string_view Of(std::string_view field) {
    return formtest::FormKeyOf<T>(field);
  }
};
}  // namespace lib::form
