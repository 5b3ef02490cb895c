// The persistence description of every school record, instantiated here once. One source for
// all of them: the records nest each other, so separate sources would each compile most of the
// same copying and destruction code again.
#include "orm/internal/mapper_impl.h"

namespace orm {

template const detail::Mapper& MapperOf<School>();
template const detail::Mapper& MapperOf<Subject>();
template const detail::Mapper& MapperOf<Teacher>();
template const detail::Mapper& MapperOf<Class>();
template const detail::Mapper& MapperOf<Activity>();
template const detail::Mapper& MapperOf<Student>();
template const detail::Mapper& MapperOf<Department>();
template const detail::Mapper& MapperOf<Issue>();
template const detail::Mapper& MapperOf<TheBoss>();
template const detail::Mapper& MapperOf<Administrative>();
template const detail::Mapper& MapperOf<Director>();

}  // namespace orm
