#pragma once
// Generating the school's timetable: the school is checked by counting (every cause listed),
// the generation lock shared by all servers is taken, a row for the run is started, the school
// is written as a FET file and fet-cl runs on it through the runner. When FET has placed every
// lesson, its output is read and kept in the store as the latest timetable; otherwise the row
// ends with the cause. The lock is given back whatever the outcome.
#include <optional>
#include <string>

#include "core/timetable/lock.h"
#include "core/timetable/runner.h"
#include "core/timetable/school.h"
#include "core/timetable/store.h"
#include "core/timetable/week.h"

namespace timetable {

// How a generation came about: what the timetable's versions say of it, and the version whose
// kept lessons it was generated around (0: none; else the new timetable is that one's child).
struct Origin {
  std::string Note;
  std::uint64_t From = 0;
};

// The refusal in words, or nullopt once the run has started. The school's fixed lessons stay
// where they are, and come out locked.
std::optional<std::string> StartGeneration(Runner& runner, const School& school, const Week& week,
                                           const Store& store, const GenerationLock& lock,
                                           std::string program = "fet-cl",
                                           const Origin& origin = {});

}  // namespace timetable
