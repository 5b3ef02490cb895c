#pragma once
// The table shape of each record kind, derived from its description: stored fields become columns
// in declaration order (Model's first, then Credential's where embedded), everything that holds
// records is resolved through Entity<T>::relations instead.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/mp11/algorithm.hpp>

#include "orm/records.h"

namespace orm {

// The SQL type of a stored field's column; empty for fields without a column.
template <typename F>
struct ColumnType {
  static constexpr std::string_view sql = {};
};
template <>
struct ColumnType<std::string> {
  static constexpr std::string_view sql = "varchar(255)";
};
template <>
struct ColumnType<std::uint64_t> {
  static constexpr std::string_view sql = "int unsigned";
};
template <>
struct ColumnType<std::int64_t> {
  static constexpr std::string_view sql = "int";
};
template <>
struct ColumnType<bool> {
  static constexpr std::string_view sql = "boolean";
};
template <>
struct ColumnType<Time> {
  static constexpr std::string_view sql = "timestamp NULL";
};
template <>
struct ColumnType<std::optional<Time>> {
  static constexpr std::string_view sql = "timestamp NULL";
};

template <typename F>
inline constexpr bool kIsStored = !ColumnType<F>::sql.empty();

// The type of a member given its pointer (&T::Name gives std::string).
template <typename P>
struct MemberType;
template <typename C, typename F>
struct MemberType<F C::*> {
  using type = F;
};
template <typename D>
using FieldType = typename MemberType<std::remove_cv_t<decltype(D::pointer)>>::type;

// Calls f(descriptor) for every described field of T, inherited ones first.
template <typename T, typename F>
void ForEachField(F&& f) {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public |
                                                           boost::describe::mod_inherited>;
  boost::mp11::mp_for_each<Members>(f);
}

// "TeacherID" gives "teacher_id", "DepartmentId" "department_id", "ID" "id": a run of capitals
// counts as one word.
std::string ColumnName(std::string_view field);

struct Column {
  std::string name;        // "teacher_id"
  std::string_view field;  // "TeacherID"
  std::string_view sql_type;
};

template <typename T>
const std::vector<Column>& Columns() {
  static const std::vector<Column> columns = [] {
    std::vector<Column> out;
    ForEachField<T>([&](auto d) {
      using F = FieldType<decltype(d)>;
      if constexpr (kIsStored<F>) {
        std::string_view name = d.name;
        out.push_back({ColumnName(name), name, ColumnType<F>::sql});
      }
    });
    return out;
  }();
  return columns;
}

}  // namespace orm
