#include "datasource/datasource.h"

namespace datasource {

// Defined out of line so that the vtable of Importer is emitted once, here.
Importer::~Importer() = default;

}  // namespace datasource
