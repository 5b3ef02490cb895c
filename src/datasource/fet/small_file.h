/*
 * Builds a complete FET timetable document as one in-memory string, so a test needs no file on
 * disk. The text is fixed apart from two holes: the value of the root's version attribute, and a
 * slot for further XML between the institution name and the day list. Its parts refer to one
 * another by the literal text of names and by activity ids, and several lists state their own
 * length, so an edit often needs a matching one elsewhere: a third day needs Number_of_Days raised
 * to 3, and renaming Rossi touches the teacher list, two activities and three constraints.
 */
#pragma once
// A FET file for the tests of the reader and the plan.
#include <string>
#include <string_view>

namespace fet {

// A small school in FET's format: two days of three hours, names with XML's special characters,
// a year of two groups one of which has subgroups, a split activity, a shared one, availability.
inline std::string SmallFile(std::string_view version = "5.41.0", std::string_view extra = "") {
  // Both arguments go in unescaped, so they must already be valid XML at their spot; a double
  // quote in version would end the attribute early. The first literal opens directly with the XML
  // declaration because XML allows nothing before it. A raw literal ends at the first closing
  // parenthesis followed by a double quote, so no name may contain that pair. Ids 1 and 2 are the
  // split activity: both carry group id 1, and their durations 2 + 1 give the total 3, while ids 3
  // and 4 have group id 0. Activity 4 and the last time constraint have Active set to false.
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<fet version=")") +
         std::string(version) + R"(">
<Institution_Name>Liceo &amp; Co</Institution_Name>
)" + std::string(extra) +
         R"(
<Days_List><Number_of_Days>2</Number_of_Days>
<Day><Name>Mon</Name></Day><Day><Name>Tue</Name></Day></Days_List>
<Hours_List><Number_of_Hours>3</Number_of_Hours>
<Hour><Name>08:00</Name></Hour><Hour><Name>09:00</Name></Hour><Hour><Name>10:00</Name></Hour>
</Hours_List>
<Subjects_List><Subject><Name>Maths &lt;adv&gt;</Name></Subject><Subject><Name>Art</Name></Subject></Subjects_List>
<Teachers_List><Teacher><Name>O'Neil, "Bob"</Name></Teacher><Teacher><Name>Rossi</Name></Teacher></Teachers_List>
<Students_List>
<Year><Name>1</Name>
  <Group><Name>1 A</Name><Subgroup><Name>1 A-x</Name></Subgroup><Subgroup><Name>1 A-y</Name></Subgroup></Group>
  <Group><Name>1 B</Name></Group>
</Year>
<Year><Name>Evening</Name></Year>
</Students_List>
<Activities_List>
<Activity><Teacher>O'Neil, "Bob"</Teacher><Subject>Maths &lt;adv&gt;</Subject><Students>1 A</Students>
  <Duration>2</Duration><Total_Duration>3</Total_Duration><Id>1</Id><Activity_Group_Id>1</Activity_Group_Id><Active>true</Active></Activity>
<Activity><Teacher>O'Neil, "Bob"</Teacher><Subject>Maths &lt;adv&gt;</Subject><Students>1 A</Students>
  <Duration>1</Duration><Total_Duration>3</Total_Duration><Id>2</Id><Activity_Group_Id>1</Activity_Group_Id><Active>true</Active></Activity>
<Activity><Teacher>Rossi</Teacher><Teacher>O'Neil, "Bob"</Teacher><Subject>Art</Subject><Students>1</Students>
  <Duration>1</Duration><Total_Duration>1</Total_Duration><Id>3</Id><Activity_Group_Id>0</Activity_Group_Id><Active>true</Active></Activity>
<Activity><Teacher>Rossi</Teacher><Subject>Art</Subject><Students>1 A-y</Students>
  <Duration>1</Duration><Total_Duration>1</Total_Duration><Id>4</Id><Activity_Group_Id>0</Activity_Group_Id><Active>false</Active></Activity>
</Activities_List>
<Time_Constraints_List>
<ConstraintBasicCompulsoryTime><Weight_Percentage>100</Weight_Percentage><Active>true</Active></ConstraintBasicCompulsoryTime>
<ConstraintTeacherNotAvailableTimes><Weight_Percentage>100</Weight_Percentage><Teacher>Rossi</Teacher>
  <Number_of_Not_Available_Times>2</Number_of_Not_Available_Times>
  <Not_Available_Time><Day>Tue</Day><Hour>08:00</Hour></Not_Available_Time>
  <Not_Available_Time><Day>Tue</Day><Hour>10:00</Hour></Not_Available_Time><Active>true</Active></ConstraintTeacherNotAvailableTimes>
<ConstraintTeacherMaxDaysPerWeek><Weight_Percentage>100</Weight_Percentage><Teacher_Name>Rossi</Teacher_Name>
  <Max_Days_Per_Week>1</Max_Days_Per_Week><Active>true</Active></ConstraintTeacherMaxDaysPerWeek>
<ConstraintMinDaysBetweenActivities><Weight_Percentage>95</Weight_Percentage><Consecutive_If_Same_Day>true</Consecutive_If_Same_Day>
  <Number_of_Activities>2</Number_of_Activities><Activity_Id>1</Activity_Id><Activity_Id>2</Activity_Id><MinDays>1</MinDays><Active>true</Active></ConstraintMinDaysBetweenActivities>
<ConstraintStudentsMaxGapsPerWeek><Weight_Percentage>100</Weight_Percentage><Max_Gaps>0</Max_Gaps><Active>true</Active></ConstraintStudentsMaxGapsPerWeek>
<ConstraintActivityPreferredStartingTime><Weight_Percentage>100</Weight_Percentage><Activity_Id>3</Activity_Id>
  <Preferred_Day>Mon</Preferred_Day><Preferred_Hour>08:00</Preferred_Hour><Permanently_Locked>true</Permanently_Locked><Active>true</Active></ConstraintActivityPreferredStartingTime>
<ConstraintTeacherMaxGapsPerWeek><Weight_Percentage>100</Weight_Percentage><Teacher_Name>Rossi</Teacher_Name><Max_Gaps>1</Max_Gaps><Active>false</Active></ConstraintTeacherMaxGapsPerWeek>
</Time_Constraints_List>
<Space_Constraints_List>
<ConstraintBasicCompulsorySpace><Weight_Percentage>100</Weight_Percentage><Active>true</Active></ConstraintBasicCompulsorySpace>
</Space_Constraints_List>
</fet>
)";
}

}  // namespace fet
