#!/usr/bin/python3
"""Reads an iCalendar feed from stdin with Debian's python3-icalendar (under Debian's own
python3, where that package is), an independent reader, and prints what the tests check as JSON:
the time zones defined and every event with its local start and end, the zone it is in and the
offset from UTC then."""
import json
import sys

from icalendar import Calendar

calendar = Calendar.from_ical(sys.stdin.buffer.read())
zones = [str(c['TZID']) for c in calendar.walk('VTIMEZONE')]
events = []
for event in calendar.walk('VEVENT'):
    start = event.decoded('DTSTART')
    end = event.decoded('DTEND')
    events.append({
        'uid': str(event['UID']),
        'summary': str(event['SUMMARY']),
        'start': start.strftime('%Y-%m-%dT%H:%M'),
        'end': end.strftime('%Y-%m-%dT%H:%M'),
        'tzid': str(event['DTSTART'].params.get('TZID', '')),
        'zone': str(getattr(start.tzinfo, 'zone', start.tzinfo)),
        'offset': start.strftime('%z'),
    })
print(json.dumps({'zones': zones, 'name': str(calendar.get('X-WR-CALNAME', '')), 'events': events}))
