#pragma once
// The one declaration a record's own header needs to promise that the engine's description of
// the record is built in a single source file, without including lib/tmpl/reflect.h:
//
//   // in the records' header, after the records:
//   extern template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<my::Record>();
//   // in one source file that includes lib/tmpl/reflect.h (and the records' Methods):
//   template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<my::Record>();
//
// Every file that makes values of such a record then uses that one description (with the
// methods registered there) instead of compiling its own.
namespace lib::tmpl {

struct RecordType;

namespace detail {
template <class T>
const RecordType* RecordTypeOf();
}  // namespace detail

}  // namespace lib::tmpl
