/*
 * Turns the latest stored timetable into calendar feeds and into one page holding every grid.
 * Renewing draws a token, stores its digest in `calendar_feeds` under kind and owner, and shows
 * the link. A feed request digests the token from its path the same way, finds the owner by that
 * digest and has feedText spread the owner's week over the school year. DigestOf and KindOf serve
 * writing and reading alike, so a change to either cuts off the feeds already stored.
 */
#include "core/api/calendar.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <map>
#include <set>
#include <tuple>

#include "core/api/page.h"
#include "core/renderer/renderer.h"
#include "core/timetable/store.h"
#include "lib/crypto/crypto.h"
#include "lib/http/router.h"
#include "lib/ical/ical.h"
#include "lib/ical/zone.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;
using lib::sql::Connection;
using lib::sql::Param;
using timetable::Whose;

// Unpadded Base64 turns 32 bytes into 43 characters (30 bytes give 40, the last 2 give 3).
// calendarFeedHandler turns away any other length, so the two numbers change together.
constexpr std::size_t kTokenBytes = 32;

struct LinkPage {
  std::string Title;
  std::string Kind;  // "teacher" or "class"
  std::string Back;
  std::string Link;
};
// Code that walks a struct through Boost.Describe sees just the members listed here, so a new
// field has to be added to the list as well.
BOOST_DESCRIBE_STRUCT(LinkPage, (), (Title, Kind, Back, Link))

struct PrintPage {
  std::vector<timetable::Grid> Grids;
  std::string GeneratedAt;
};
BOOST_DESCRIBE_STRUCT(PrintPage, (), (Grids, GeneratedAt))

const char* KindOf(Whose whose) {
  return whose == Whose::Teacher ? "teacher" : "class";
}

// Digests the token's text, not the bytes behind it, so a lookup can hash what stands in the path
// without decoding it first.
std::string DigestOf(std::string_view token) {
  return lib::crypto::Hex(lib::crypto::Sha256(token));
}

// A new token for the feed, its digest replacing the one before.
std::string Renew(Whose whose, std::uint64_t id) {
  // The URL alphabet has neither "/" nor "+", so the token stays within one path segment.
  std::string token = lib::crypto::Base64UrlEncode(lib::crypto::RandomBytes(kTokenBytes),
                                                   lib::crypto::Padding::kWithout);
  Param values[] = {std::string(KindOf(whose)), id, DigestOf(token)};
  orm::currDB.WithConnection([&](Connection& c) {
    // REPLACE drops an old row only where a unique key clashes: one link per owner rests on such a
    // key over `kind` and `owner_id`.
    c.Execute(
        "REPLACE INTO `calendar_feeds` (`kind`,`owner_id`,`digest`,`created`) VALUES "
        "(?,?,?,NOW())",
        values);
  });
  return token;
}

// Whose feed the token opens.
std::optional<std::pair<Whose, std::uint64_t>> FeedOf(std::string_view token) {
  std::optional<std::pair<Whose, std::uint64_t>> found;
  Param values[] = {DigestOf(token)};
  orm::currDB.WithConnection([&](Connection& c) {
    c.Query("SELECT `kind`, `owner_id` FROM `calendar_feeds` WHERE `digest` = ?", values,
            [&](const lib::sql::Row& row) {
              // Any kind but "teacher" reads as a class; a third kind needs a case here and in
              // KindOf.
              found.emplace(row.Text(0) == "teacher" ? Whose::Teacher : Whose::Class,
                            row.Unsigned(1));
            });
  });
  return found;
}

// Cuts both texts at fixed places: "2026-09-14" and "08:30" give "20260914T083000". The clock
// needs its leading zero. There is no "Z" at the end because the time is local and the TZID beside
// it names the zone.
std::string LocalStamp(Day day, const std::string& clock) {
  std::string d = dayText(day);
  return fmt::format("{}{}{}T{}{}00", d.substr(0, 4), d.substr(5, 2), d.substr(8, 2),
                     clock.substr(0, 2), clock.substr(3, 2));
}

std::string Joined(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// One event a week: the lessons of the owner that start together (a shared lesson is one).
struct Slot {
  // Sets drop repeats: a lesson shared by classes 1A and 1B arrives as two rows and leaves one
  // subject and both classes.
  std::set<std::string> Subjects, With;
};

// Takes the name from the owner's first lesson; an owner without lessons gets an empty name.
std::string OwnerName(const timetable::Timetable& t, Whose whose, std::uint64_t id) {
  for (const timetable::Placed& p : t.Lessons)
    if ((whose == Whose::Teacher ? p.TeacherID : p.ClassID) == id)
      return whose == Whose::Teacher ? p.Teacher : p.Class;
  return {};
}

std::string AbsoluteLink(const Request& r, const std::string& path) {
  std::string_view proto = r.Header("X-Forwarded-Proto");
  return fmt::format("{}://{}{}", proto == "https" ? "https" : "http", r.Header("Host"), path);
}

}  // namespace

FeedPanel feedPanel(Whose whose, std::uint64_t id) {
  FeedPanel panel{whose == Whose::Teacher ? "teachers" : "classes", id, false, ""};
  Param values[] = {std::string(KindOf(whose)), id};
  orm::currDB.WithConnection([&](Connection& c) {
    c.Query(
        "SELECT DATE_FORMAT(`created`, '%Y-%m-%d %H:%i') FROM `calendar_feeds` WHERE `kind` = ? "
        "AND `owner_id` = ?",
        values, [&](const lib::sql::Row& row) {
          panel.Made = true;
          panel.Since = std::string(row.Text(0));
        });
  });
  return panel;
}

// Groups the lessons into weekly slots, then walks the year day by day and writes the slots of
// that weekday. The time comes in as an argument, so the stamps do not depend on when this runs.
std::string feedText(const timetable::Timetable& t, const SchoolYear& year, Whose whose,
                     std::uint64_t id, std::chrono::system_clock::time_point now) {
  std::map<std::tuple<int, int, int>, Slot> week;
  for (const timetable::Placed& p : t.Lessons) {
    if ((whose == Whose::Teacher ? p.TeacherID : p.ClassID) != id) continue;
    // The length is part of the key: a single and a double lesson starting in the same period
    // become two events.
    Slot& slot = week[{p.Day, p.Period, p.Length}];
    slot.Subjects.insert(p.Subject);
    slot.With.insert(whose == Whose::Teacher ? p.Class : p.Teacher);
  }
  const std::string name = OwnerName(t, whose, id);
  lib::ical::Writer w;
  w.Line("BEGIN", "VCALENDAR");
  w.Line("VERSION", "2.0");
  w.Line("PRODID", "-//solvia//timetable//EN");
  w.Line("CALSCALE", "GREGORIAN");
  w.Line("METHOD", "PUBLISH");
  w.Text("X-WR-CALNAME", "Timetable of " + name);
  w.Text("X-WR-TIMEZONE", year.Zone);
  auto rule = lib::ical::ReadZoneRule(year.Zone);
  if (rule) lib::ical::WriteTimeZone(w, year.Zone, *rule);
  // DTSTAMP is in UTC, hence gmtime and the "Z", while the lessons' own times are local.
  const std::string stamp = fmt::format("{:%Y%m%dT%H%M%SZ}", fmt::gmtime(now));
  const std::string tzid = "DTSTART;TZID=" + year.Zone;
  const auto& periods = t.Week.Periods;
  // The start value is computed before the condition is tested, so it must cope with an unset
  // year; Last is read only after Set() holds. Without a zone rule or a year the calendar is
  // complete but has no events.
  for (Day day = year.First.value_or(Day{}); rule && year.Set() && day <= *year.Last;
       day += std::chrono::days{1}) {
    if (year.IsHoliday(day)) continue;
    const int weekday = weekdayIndex(day);
    for (const auto& [key, slot] : week) {
      const auto [d, period, length] = key;
      // Index of the last period covered: period 2 with length 2 ends in 3. A lesson reaching past
      // the week's periods is skipped, since periods[end] would read beyond the list.
      const int end = period + length - 1;
      if (d != weekday || end >= static_cast<int>(periods.size())) continue;
      w.Line("BEGIN", "VEVENT");
      // The same lesson gets the same UID at each fetch, such as
      // "teacher-7-20260914T083000-1@solvia", so a calendar program can update its event instead
      // of adding another. The length keeps apart events that start together.
      w.Line("UID", fmt::format("{}-{}-{}-{}@solvia", KindOf(whose), id,
                                LocalStamp(day, periods[period].Starts), length));
      w.Line("DTSTAMP", stamp);
      w.Line(tzid, LocalStamp(day, periods[period].Starts));
      w.Line("DTEND;TZID=" + year.Zone, LocalStamp(day, periods[end].Ends));
      w.Text("SUMMARY", Joined(slot.Subjects) + " – " + Joined(slot.With));
      // Periods count from 0 in the code and from 1 for readers.
      w.Text("DESCRIPTION", fmt::format("{} with {}, period {}", Joined(slot.Subjects),
                                        Joined(slot.With), period + 1));
      w.Line("END", "VEVENT");
    }
  }
  w.Line("END", "VCALENDAR");
  return w.Take();
}

lib::http::Handler calendarFeedHandler() {
  return [](Request& r, Response& w) {
    // The token opens the feed without a login: it stays out of the request log.
    r.SetLoggedTarget("/calendar/(secret).ics");
    std::string_view token = r.Var("token");
    if (token.ends_with(".ics")) token.remove_suffix(4);
    // Text of another length cannot be a token and costs no query.
    auto owner = token.size() == 43 ? FeedOf(token) : std::nullopt;
    if (!owner) return lib::http::NotFound(w);
    auto t = timetable::Store(orm::currDB).Latest();
    // Before the first timetable exists an empty one stands in, so a subscriber gets a calendar
    // without events instead of an error.
    timetable::Timetable none;
    std::string text = feedText(t ? *t : none, loadSchoolYear(), owner->first, owner->second,
                                std::chrono::system_clock::now());
    w.SetHeader("Content-Type", "text/calendar; charset=utf-8");
    w.SetHeader("Cache-Control", "private, no-cache");
    w.SetHeader("Referrer-Policy", "no-referrer");
    w.SetHeader("X-Content-Type-Options", "nosniff");
    w.SetStatus(200);
    w.Write(text);
  };
}

lib::http::Handler calendarRenewHandler() {
  return [](Request& r, Response& w) {
    std::string_view kind = r.Var("kind");
    LinkPage page;
    std::uint64_t id = 0;
    Whose whose = Whose::Teacher;
    if (kind == "teachers") {
      auto teacher = lookup<orm::Teacher>(r);
      id = teacher.ID;
      page.Title = teacher.Surname + " " + teacher.Name;
      page.Kind = "teacher";
    } else if (kind == "classes") {
      auto cls = lookup<orm::Class>(r);
      id = cls.ID;
      whose = Whose::Class;
      page.Title = cls.Name;
      page.Kind = "class";
    } else {
      return lib::http::NotFound(w);
    }
    page.Back = withId(kind == "teachers" ? "/teachers/%d" : "/classes/%d", id);
    // The owner has been looked up by now; Renew writes at once, so the former link is gone even
    // if rendering fails.
    page.Link = AbsoluteLink(r, "/calendar/" + Renew(whose, id) + ".ics");
    // The link is in this page only: it must not be kept by a cache or shown again by Back.
    w.SetHeader("Cache-Control", "no-store");
    renderer::Render(w, "base", "calendar_link", page);
  };
}

lib::http::Handler timetablePrintHandler() {
  return [](Request&, Response& w) {
    PrintPage page;
    // With no timetable stored the page is rendered without grids. Classes come before teachers,
    // and an owner without a grid is left out.
    if (auto t = timetable::Store(orm::currDB).Latest()) {
      page.GeneratedAt = t->GeneratedAt;
      for (Whose whose : {Whose::Class, Whose::Teacher})
        for (const timetable::Entry& e : timetable::EntriesOf(*t, whose))
          if (auto grid = timetable::GridOf(*t, whose, e.ID)) page.Grids.push_back(*grid);
    }
    renderer::Render(w, "base", "timetable_print", page);
  };
}

}  // namespace api
