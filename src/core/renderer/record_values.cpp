// The template engine's description of every record, built here once: the records nest each
// other, so every page that showed them would otherwise compile most of the same reflection code
// again. The teacher's questions are methods a template may call ({{.HasClass "1A"}}).
#include "core/renderer/record_values.h"

#include "lib/tmpl/reflect.h"

namespace lib::tmpl {

template <>
struct Methods<orm::Teacher> {
  static void Register(MethodTable<orm::Teacher>& m) {
    m.Add("GetSubjectsByClassID", &orm::Teacher::GetSubjectsByClassID)
        .Add("IsCoordinator", &orm::Teacher::IsCoordinator)
        .Add("IsMinuter", &orm::Teacher::IsMinuter)
        .Add("IsCoordinatorInClass", &orm::Teacher::IsCoordinatorInClass)
        .Add("HasClass", &orm::Teacher::HasClass)
        .Add("HasSubject", &orm::Teacher::HasSubject)
        .Add("HasSubjectInClass", &orm::Teacher::HasSubjectInClass);
  }
};

}  // namespace lib::tmpl

template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Model>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Credential>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Teacher>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::School>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Subject>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Class>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Student>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Activity>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Department>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Issue>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::TheBoss>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Administrative>();
template const lib::tmpl::RecordType* lib::tmpl::detail::RecordTypeOf<orm::Director>();
