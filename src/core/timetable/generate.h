#pragma once
// Generating the school's timetable: the school is written as a FET file, fet-cl runs on it
// through the runner, and when it has placed every lesson its output is read and kept in the
// store as the latest timetable. A school without activities is refused before FET runs.
#include <chrono>
#include <optional>
#include <string>

#include "core/timetable/runner.h"
#include "core/timetable/school.h"
#include "core/timetable/store.h"
#include "core/timetable/week.h"

namespace timetable {

// The refusal in words, or nullopt once the run has started.
std::optional<std::string> StartGeneration(Runner& runner, const School& school, const Week& week,
                                           const Store& store, std::chrono::seconds limit,
                                           std::string program = "fet-cl");

}  // namespace timetable
