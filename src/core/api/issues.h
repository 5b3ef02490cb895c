#pragma once
// The checks the dashboard's reload runs, and the issues they store: a teacher over or under
// the contract's hours, a class with more hours than the week has periods, an activity without a
// teacher, a class without a coordinator. Each issue names its record, which the dashboard links.
#include <cstdint>
#include <string>

#include <boost/describe.hpp>

#include "orm/records.h"

namespace api {

inline constexpr std::uint64_t kOverContract = 1;
inline constexpr std::uint64_t kUnderContract = 2;
inline constexpr std::uint64_t kClassOverWeek = 3;
inline constexpr std::uint64_t kActivityWithoutTeacher = 4;
inline constexpr std::uint64_t kClassWithoutCoordinator = 5;

// An issue as the dashboard lists it: the type in words and the address of its record.
struct IssueRow {
  std::string Description;
  std::string Kind;
  std::string Link;
  bool Reported = false;
  orm::One<orm::Teacher> Teacher = orm::Blank<orm::Teacher>();
};
BOOST_DESCRIBE_STRUCT(IssueRow, (), (Description, Kind, Link, Reported, Teacher))

IssueRow describeIssue(const orm::Issue& issue);

// Recomputes every teacher's hours, clears the issues of the checks and stores what they find
// now. Issues of other kinds stay unless they belong to a teacher on file.
void reloadIssues();

}  // namespace api
