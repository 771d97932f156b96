// The workspace calendar: the workspace's own events (one weekly series among them), the
// team-calendar connector, meetings and due tasks, merged per requested range, and the .ics
// export the native side downloads.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { OWNER_MEMBERSHIP, currentMember, requireLease, writeOnce } from './workspaceSample.mjs';
import { boardOf } from './workspaceTasks.mjs';

const DAY = 86_400_000;
const STEPS = { 'FREQ=DAILY': DAY, 'FREQ=WEEKLY': 7 * DAY };
const MODES = new Set(['disabled', 'readOnly', 'bidirectional']);
const MAX_RANGE = 400 * DAY;

function sampleCalendar(workspace) {
  const events = workspace.summary.workspaceId !== 'ws-local-nordlicht' ? [] : [{
    eventId: 'evt-local-standup',
    source: 'workspace',
    title: 'Studio-Standup',
    description: 'Kurzer Wochenstart.',
    location: 'Studio, Raum 2',
    // A Monday; the series repeats weekly from there.
    startsAtUtc: '2024-01-01T08:30:00.000Z',
    endsAtUtc: '2024-01-01T08:45:00.000Z',
    allDay: false,
    category: 'ritual',
    recurrenceRule: 'FREQ=WEEKLY',
    attendeeMembershipIds: [OWNER_MEMBERSHIP, 'mem-local-jonas'],
    timeZone: 'Europe/Berlin',
    version: 1,
  }];
  return { events, connector: { available: true, displayName: 'Fenro Wiki Teamkalender', health: 'Verbunden', mode: 'readOnly', version: 1 } };
}

function calendarOf(workspace) {
  workspace.calendar ??= sampleCalendar(workspace);
  return workspace.calendar;
}

function rangeOf(ctx) {
  const from = Date.parse(ctx.query.get('fromUtc') ?? '');
  const to = Date.parse(ctx.query.get('toUtc') ?? '');
  if (!Number.isFinite(from) || !Number.isFinite(to) || to <= from || to - from > MAX_RANGE) {
    throw new HttpError(400, 'Ungültiger Zeitraum.');
  }
  return { from, to };
}

const isAdmin = (member) => member.role === 'owner' || member.role === 'admin';

// Every occurrence of an event that starts in the range.
function occurrences(event, { from, to }, canEdit) {
  const start = Date.parse(event.startsAtUtc);
  const length = Date.parse(event.endsAtUtc) - start;
  const step = STEPS[event.recurrenceRule];
  const starts = [];
  if (!step) {
    if (start >= from && start < to) starts.push(start);
  } else {
    for (let at = start + Math.max(0, Math.ceil((from - start) / step)) * step; at < to; at += step) starts.push(at);
  }
  return starts.map((at) => ({
    ...event,
    occurrenceId: `${event.eventId}:${new Date(at).toISOString()}`,
    startsAtUtc: new Date(at).toISOString(),
    endsAtUtc: new Date(at + length).toISOString(),
    seriesStartsAtUtc: event.startsAtUtc,
    canEdit,
  }));
}

function itemsIn(workspace, range) {
  const calendar = calendarOf(workspace);
  const member = currentMember(workspace);
  const mode = calendar.connector.mode;
  const items = [];
  for (const event of calendar.events) {
    if (event.source === 'wiki' && mode === 'disabled') continue;
    const editable = event.source === 'wiki' ? mode === 'bidirectional' && isAdmin(member) : member.role !== 'guest';
    items.push(...occurrences(event, range, editable));
  }
  // A meeting on the Wednesday of every requested week, shown read-only.
  const wednesday = range.from + 2 * DAY + 13 * 3_600_000;
  if (workspace.summary.workspaceId === 'ws-local-nordlicht' && wednesday < range.to) {
    const startsAtUtc = new Date(wednesday).toISOString();
    items.push({
      eventId: 'mtg-local-review', occurrenceId: `mtg-local-review:${startsAtUtc}`, source: 'meeting', title: 'Kundentermin Hafenwerk',
      description: '', location: 'Videokonferenz', startsAtUtc, endsAtUtc: new Date(wednesday + 3_600_000).toISOString(), allDay: false,
      canEdit: false, category: 'meeting', recurrenceRule: '', attendeeMembershipIds: [], version: 1, seriesStartsAtUtc: startsAtUtc,
    });
  }
  for (const task of boardOf(workspace).tasks) {
    const due = Date.parse(task.dueAtUtc ?? '');
    if (!Number.isFinite(due) || due < range.from || due >= range.to || task.status === 'done' || task.status === 'cancelled') continue;
    items.push({
      eventId: task.taskId, occurrenceId: `task:${task.taskId}`, source: 'task', title: task.title, description: task.description,
      location: '', startsAtUtc: task.dueAtUtc, endsAtUtc: task.dueAtUtc, allDay: false, canEdit: false, category: 'task',
      recurrenceRule: '', attendeeMembershipIds: task.assigneeMembershipIds, version: task.version, seriesStartsAtUtc: task.dueAtUtc,
    });
  }
  return items.sort((a, b) => Date.parse(a.startsAtUtc) - Date.parse(b.startsAtUtc));
}

function eventFields(body) {
  const title = typeof body.title === 'string' ? body.title : '';
  if (title.trim().length < 2 || title.length > 200) throw new HttpError(422, 'Der Titel braucht 2 bis 200 Zeichen.');
  const start = Date.parse(body.startsAtUtc ?? '');
  const end = Date.parse(body.endsAtUtc ?? '');
  if (!Number.isFinite(start) || !Number.isFinite(end) || end < start) throw new HttpError(422, 'Beginn und Ende passen nicht zusammen.');
  return {
    title,
    description: String(body.description ?? '').slice(0, 2000),
    location: String(body.location ?? '').slice(0, 240),
    category: String(body.category ?? 'meeting'),
    startsAtUtc: new Date(start).toISOString(),
    endsAtUtc: new Date(end).toISOString(),
    allDay: body.allDay === true,
    timeZone: String(body.timeZone ?? 'UTC'),
    recurrenceRule: String(body.recurrenceRule ?? ''),
    attendeeMembershipIds: Array.isArray(body.attendeeMembershipIds) ? body.attendeeMembershipIds : [],
  };
}

// The event of the path when the caller may change it, names its version and, where given,
// its series start.
function editableEvent(ctx, workspace, body, seriesStart) {
  const calendar = calendarOf(workspace);
  const event = calendar.events.find((entry) => entry.eventId === ctx.params.eventId);
  if (!event) throw new HttpError(404, 'Termin nicht gefunden.');
  mayWrite(currentMember(workspace), calendar, event.source);
  if (body.expectedVersion !== event.version) throw new HttpError(409, 'Der Termin wurde inzwischen geändert.');
  if (seriesStart !== null && Date.parse(seriesStart) !== Date.parse(event.startsAtUtc)) {
    throw new HttpError(409, 'Die Serie hat einen anderen Beginn.');
  }
  return event;
}

function mayWrite(member, calendar, source) {
  if (member.role === 'guest') throw new HttpError(403, 'Gäste können keine Termine bearbeiten.');
  if (source === 'wiki' && !(calendar.connector.mode === 'bidirectional' && isAdmin(member))) {
    throw new HttpError(403, 'Der Teamkalender ist nur lesbar.');
  }
}


const icsTime = (iso) => iso.replace(/[-:]/g, '').replace(/\.\d{3}/, '');
const icsText = (text) => String(text).replace(/[\\;,]/g, (c) => `\\${c}`).replace(/\r?\n/g, '\\n');

export function ics(items) {
  const lines = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Tavelo local service//Workspace calendar//DE'];
  for (const item of items) {
    lines.push('BEGIN:VEVENT', `UID:${icsText(item.occurrenceId)}@local.tavelo`, `DTSTAMP:${icsTime(new Date().toISOString())}`,
      `DTSTART:${icsTime(item.startsAtUtc)}`, `DTEND:${icsTime(item.endsAtUtc)}`, `SUMMARY:${icsText(item.title)}`);
    if (item.location) lines.push(`LOCATION:${icsText(item.location)}`);
    lines.push('END:VEVENT');
  }
  lines.push('END:VCALENDAR');
  return `${lines.join('\r\n')}\r\n`;
}

export default [
  ['GET', '/api/workspaces/v1/:workspaceId/calendar', (ctx) => {
    const workspace = requireLease(ctx);
    return json(200, { items: itemsIn(workspace, rangeOf(ctx)), connector: calendarOf(workspace).connector });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/calendar/calendar.ics', (ctx) => {
    const workspace = requireLease(ctx);
    return {
      status: 200,
      headers: { 'Content-Type': 'text/calendar; charset=utf-8', 'Cache-Control': 'no-store' },
      body: ics(itemsIn(workspace, rangeOf(ctx))),
    };
  }],
  ['POST', '/api/workspaces/v1/:workspaceId/calendar/events', (ctx) => {
    const workspace = requireLease(ctx);
    const calendar = calendarOf(workspace);
    const body = ctx.json();
    return writeOnce(ctx, body, 201, () => {
      const source = body.target === 'wiki' ? 'wiki' : 'workspace';
      mayWrite(currentMember(workspace), calendar, source);
      const event = { eventId: `evt-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`, source, ...eventFields(body), version: 1 };
      calendar.events.push(event);
      return event;
    });
  }],
  ['PUT', '/api/workspaces/v1/:workspaceId/calendar/events/:eventId', (ctx) => {
    const workspace = requireLease(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const event = editableEvent(ctx, workspace, body, body.originalStartsAtUtc);
      const fields = eventFields(body);
      // An edited occurrence of a series changes the series' fields, not its times.
      if (event.recurrenceRule && body.originalStartsAtUtc !== null) {
        delete fields.startsAtUtc;
        delete fields.endsAtUtc;
      }
      return Object.assign(event, fields, { version: event.version + 1 });
    });
  }],
  // Names the series start: the whole series goes.
  ['DELETE', '/api/workspaces/v1/:workspaceId/calendar/events/:eventId', (ctx) => {
    const workspace = requireLease(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const { events } = calendarOf(workspace);
      events.splice(events.indexOf(editableEvent(ctx, workspace, body, body.startsAtUtc)), 1);
      return { deleted: true };
    });
  }],
  ['PUT', '/api/workspaces/v1/:workspaceId/calendar/connector', (ctx) => {
    const workspace = requireLease(ctx);
    const { connector } = calendarOf(workspace);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      if (!isAdmin(currentMember(workspace))) throw new HttpError(403, 'Nur Owner und Admins verbinden den Teamkalender.');
      if (!MODES.has(body.mode)) throw new HttpError(422, 'Unbekannter Modus.');
      if (body.expectedVersion !== connector.version) throw new HttpError(409, 'Die Verbindung wurde inzwischen geändert.');
      Object.assign(connector, { mode: body.mode, version: connector.version + 1 });
      return connector;
    });
  }],
];
