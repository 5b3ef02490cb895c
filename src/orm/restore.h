#pragma once
// Taking a delete back. Records are only marked deleted, so undoing a delete makes the row live
// again and then puts back what the delete rules changed: an activity counts towards its
// teacher's hours and links the teacher to its class and subject once more; a teacher gets back
// the issues that went with it.
#include <cstdint>

#include "orm/db.h"
#include "orm/records.h"

namespace orm {

// Restores the deleted record of that ID into `record`, in one transaction; false (and nothing
// changed) when no deleted row has that ID.
bool Restore(const DB& db, std::uint64_t id, Activity& record);
bool Restore(const DB& db, std::uint64_t id, Teacher& record);
bool Restore(const DB& db, std::uint64_t id, Class& record);
bool Restore(const DB& db, std::uint64_t id, Subject& record);

}  // namespace orm
