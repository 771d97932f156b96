// Meetings of the sample workspaces: the month window, scheduling (series become one meeting
// per occurrence), answers, participants with a lobby, hand raising, breakout rooms, recordings
// in the workspace bucket stand-in, the calendar file, and join authorities for a Janus room of
// the meeting (or breakout room) whose session the media service serves.
import { createHmac, randomBytes } from 'node:crypto';

import { HttpError, json } from '../router.mjs';
import { randomToken, sameSecret } from '../store.mjs';
import { MEDIA_GATEWAY_BASE_URL } from '../callHosts.mjs';
import { ics } from './workspaceCalendar.mjs';
import { WORKSPACE_BUCKET_HOST } from './workspaceFiles.mjs';
import { OWNER_MEMBERSHIP, currentMember, pageOf, requireLease, workspaceData, writeOnce } from './workspaceSample.mjs';

const BASE = '/api/workspaces/v1/:workspaceId/meetings';
const MINUTE = 60_000;
const DAY = 86_400_000;
const MAX_WINDOW = 45 * DAY;
const JOIN_BEFORE = 15 * MINUTE;
const JOIN_AFTER = 4 * 60 * MINUTE;
const RESPONSES = new Set(['pending', 'accepted', 'tentative', 'declined']);
const FREQUENCIES = { daily: 'day', weekly: 'week', monthly: 'month' };
const RECORDING_LINK_SECONDS = 300;
// Signs recording download links; made per process like a bucket's signing key.
const SIGNING_KEY = randomBytes(32);

const newId = (prefix) => `${prefix}-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`;
const iso = (ms) => new Date(ms).toISOString();

const entry = (membershipId, role, over = {}) => ({
  membershipId, role, response: role === 'organizer' ? 'accepted' : 'pending', admissionStatus: 'notRequired', handRaisedAtUtc: null, ...over,
});

function record(fields, participants) {
  return {
    meetingId: newId('mtg'), description: '', channelId: null, channelScoped: false, lobbyEnabled: false, visibility: 'workspace',
    recurrence: null, ...fields, participants, recordings: [], breakouts: { rooms: [], assignments: [] },
  };
}

// The sample meetings, placed around the moment the workspace is first asked for them.
function sampleMeetings(workspace) {
  if (workspace.summary.workspaceId !== 'ws-local-nordlicht') return [];
  const now = Date.now();
  return [
    record({
      title: 'Studio-Daily', status: 'live', startsAtUtc: iso(now - 10 * MINUTE), endsAtUtc: iso(now + 20 * MINUTE),
      organizerMembershipId: OWNER_MEMBERSHIP, channelId: 'ch-local-general', channelScoped: true,
    }, [entry(OWNER_MEMBERSHIP, 'organizer'), entry('mem-local-jonas', 'presenter', { response: 'accepted' })]),
    record({
      title: 'Entwurfsrunde', description: 'Plakate für die Frühjahrskampagne.', status: 'scheduled', lobbyEnabled: true,
      startsAtUtc: iso(now + DAY), endsAtUtc: iso(now + DAY + 60 * MINUTE), organizerMembershipId: OWNER_MEMBERSHIP,
      channelId: 'ch-local-design', channelScoped: true,
    }, [entry(OWNER_MEMBERSHIP, 'organizer'), entry('mem-local-jonas', 'attendee', { admissionStatus: 'waiting' })]),
    record({
      title: 'Kundentermin Hafenwerk', status: 'scheduled', lobbyEnabled: true, visibility: 'workspace',
      startsAtUtc: iso(now + 2 * DAY), endsAtUtc: iso(now + 2 * DAY + 45 * MINUTE), organizerMembershipId: 'mem-local-jonas',
    }, [entry('mem-local-jonas', 'organizer')]),
    record({
      title: 'Rückblick März', status: 'ended', startsAtUtc: iso(now - 3 * DAY), endsAtUtc: iso(now - 3 * DAY + 30 * MINUTE),
      organizerMembershipId: OWNER_MEMBERSHIP,
    }, [entry(OWNER_MEMBERSHIP, 'organizer'), entry('mem-local-jonas', 'attendee', { response: 'accepted' })]),
  ];
}

export function meetingsOf(workspace) {
  workspace.meetings ??= sampleMeetings(workspace);
  return workspace.meetings;
}

const view = ({ participants, recordings, breakouts, visibility, recurrence, ...meeting }) => meeting;
export const manages = (member, meeting) => member.role === 'owner' || member.role === 'admin' || meeting.organizerMembershipId === member.membershipId;
// Only the organizer passes the lobby without asking.
const organizes = (member, meeting) => meeting.organizerMembershipId === member.membershipId;
const ownEntry = (meeting, member) => meeting.participants.find((item) => item.membershipId === member.membershipId);
const visibleTo = (meeting, member) => meeting.visibility !== 'invited' || manages(member, meeting) || !!ownEntry(meeting, member);

function load(ctx) {
  const workspace = requireLease(ctx);
  return { workspace, member: currentMember(workspace), meetings: meetingsOf(workspace) };
}

export function meetingOf(ctx) {
  const { workspace, member, meetings } = load(ctx);
  const meeting = meetings.find((item) => item.meetingId === ctx.params.meetingId);
  if (!meeting || !visibleTo(meeting, member)) throw new HttpError(404, 'Meeting nicht gefunden.');
  return { workspace, member, meetings, meeting };
}

function requireManager(member, meeting) {
  if (!manages(member, meeting)) throw new HttpError(403, 'Nur Organisatoren und Administratoren steuern dieses Meeting.');
}

const open = (meeting) => meeting.status === 'live' || meeting.status === 'scheduled';

// A write on one meeting, answered once per clientRequestId.
function meetingWrite(ctx, change, status = 200) {
  const found = meetingOf(ctx);
  const body = ctx.json();
  return writeOnce(ctx, body, status, () => change({ ...found, body }));
}

function text(value, field, min, max) {
  if (typeof value !== 'string') throw new HttpError(422, `${field} fehlt.`);
  const trimmed = value.trim();
  if (trimmed.length < min || value.length > max) throw new HttpError(422, `${field} braucht ${min} bis ${max} Zeichen.`);
  return trimmed;
}

function recurrenceOf(value) {
  if (value === null || value === undefined) return null;
  const { frequency, interval, count, timeZone } = value;
  if (!FREQUENCIES[frequency] || !Number.isInteger(interval) || interval < 1 || interval > 12 || !Number.isInteger(count) || count < 2 || count > 24 || typeof timeZone !== 'string' || timeZone === '') {
    throw new HttpError(422, 'Die Wiederholung ist ungültig.');
  }
  return { frequency, interval, count, timeZone };
}

// The starts of every occurrence; months step by calendar month in UTC.
function occurrenceStarts(start, recurrence) {
  if (!recurrence) return [start];
  return Array.from({ length: recurrence.count }, (_, i) => {
    const step = i * recurrence.interval;
    if (recurrence.frequency === 'daily') return start + step * DAY;
    if (recurrence.frequency === 'weekly') return start + step * 7 * DAY;
    const date = new Date(start);
    date.setUTCMonth(date.getUTCMonth() + step);
    return date.getTime();
  });
}

function create(workspace, member, meetings, body) {
  if (member.role === 'guest') throw new HttpError(403, 'Gäste können keine Meetings planen.');
  const title = text(body.title, 'Der Titel', 2, 160);
  const description = typeof body.description === 'string' ? body.description.trim().slice(0, 4000) : '';
  const start = Date.parse(body.startsAtUtc ?? '');
  const end = Date.parse(body.endsAtUtc ?? '');
  if (!Number.isFinite(start) || !Number.isFinite(end) || end <= start) throw new HttpError(422, 'Die Endzeit muss nach der Startzeit liegen.');
  if (body.visibility !== 'workspace' && body.visibility !== 'invited') throw new HttpError(422, 'Unbekannte Sichtbarkeit.');
  const channelId = body.channelId ?? null;
  if (channelId !== null && !workspace.channels.some((channel) => channel.channelId === channelId)) throw new HttpError(422, 'Unbekannter Channel.');
  const invited = Array.isArray(body.participantMembershipIds) ? [...new Set(body.participantMembershipIds)] : [];
  for (const id of invited) {
    if (!workspace.members.some((item) => item.membershipId === id && item.status === 'active')) throw new HttpError(422, 'Unbekannter Teilnehmer.');
  }
  const recurrence = recurrenceOf(body.recurrence);
  const lobbyEnabled = body.lobbyEnabled === true;
  const live = body.startImmediately === true;
  const created = occurrenceStarts(start, recurrence).map((at, index) => record({
    title, description, startsAtUtc: iso(at), endsAtUtc: iso(at + end - start), status: live && index === 0 ? 'live' : 'scheduled',
    organizerMembershipId: member.membershipId, channelId, channelScoped: channelId !== null, lobbyEnabled,
    visibility: channelId !== null ? 'workspace' : body.visibility, recurrence,
  }, [
    entry(member.membershipId, 'organizer'),
    // Invitees pass the lobby; it holds back members who join without an invitation.
    ...invited.filter((id) => id !== member.membershipId).map((id) => entry(id, 'attendee', { admissionStatus: lobbyEnabled ? 'admitted' : 'notRequired' })),
  ]));
  meetings.push(...created);
  return view(created[0]);
}

function lifecycle(action) {
  const moves = { start: ['scheduled', 'live'], end: ['live', 'ended'], cancel: ['scheduled', 'cancelled'] };
  return (ctx) => meetingWrite(ctx, ({ member, meetings, meeting }) => {
    requireManager(member, meeting);
    if (action === 'delete') {
      meetings.splice(meetings.indexOf(meeting), 1);
      return { deleted: true };
    }
    const [from, to] = moves[action];
    if (meeting.status !== from) throw new HttpError(409, 'Das Meeting ist nicht in diesem Zustand.');
    meeting.status = to;
    return view(meeting);
  });
}

// ---- join authorities

function roomOfBreakout(meeting, breakoutRoomId) {
  const room = meeting.breakouts.rooms.find((item) => item.breakoutRoomId === breakoutRoomId);
  if (!room) throw new HttpError(404, 'Breakout-Raum nicht gefunden.');
  return room;
}

function mayJoin(member, meeting, now = Date.now()) {
  const start = Date.parse(meeting.startsAtUtc);
  const end = Date.parse(meeting.endsAtUtc);
  if (!open(meeting) || now < start - JOIN_BEFORE || now > end + JOIN_AFTER) throw new HttpError(409, 'Das Meeting ist gerade nicht offen.');
  const own = ownEntry(meeting, member);
  if (own?.response === 'declined') throw new HttpError(403, 'Du hast das Meeting abgesagt.');
  if (meeting.lobbyEnabled && !organizes(member, meeting) && own?.admissionStatus !== 'admitted' && own?.admissionStatus !== 'notRequired') {
    throw new HttpError(403, 'Du wurdest noch nicht aus dem Warteraum zugelassen.');
  }
}

function mayEnterBreakout(member, meeting, room) {
  if (room.status !== 'open') throw new HttpError(409, 'Der Breakout-Raum ist nicht geöffnet.');
  const assigned = meeting.breakouts.assignments.some((item) => item.membershipId === member.membershipId && item.breakoutRoomId === room.breakoutRoomId);
  if (!manages(member, meeting) && ownEntry(meeting, member)?.role !== 'presenter' && !assigned) throw new HttpError(403, 'Du bist diesem Breakout-Raum nicht zugeteilt.');
}

// The media session's call is the room: the meeting for its main room, else the breakout room.
// Its session lies on the gateway, the one endpoint the video client is given.
async function authority(ctx, member, meeting, room) {
  if (!ctx.media) throw new HttpError(503, 'Der Mediendienst läuft nicht.');
  const roomId = room ? room.breakoutRoomId : meeting.meetingId;
  await ctx.media.rooms.roomFor(roomId);
  const granted = ctx.mediaTokens.mint({
    callId: roomId, roomId, participantId: member.membershipId, role: 'publisher',
    lifetimeSeconds: ctx.store.data.meetingAuthorityLifetimeSeconds ?? 600,
  });
  const permissions = ['send-audio', 'send-video', ...(manages(member, meeting) || ownEntry(meeting, member)?.role === 'presenter' ? ['send-screen'] : [])];
  return json(200, {
    meetingId: meeting.meetingId,
    ...(room ? { breakoutRoomId: room.breakoutRoomId } : {}),
    roomId,
    token: granted.token,
    expiresAtUtc: granted.expiresAtUtc,
    roomSessionEndpoint: `${MEDIA_GATEWAY_BASE_URL}/lb/v2/calls/${encodeURIComponent(roomId)}/join`,
    role: 'publisher',
    mediaPermissions: permissions,
  });
}

// A renewal names the token it replaces; an expired one needs a fresh join.
function renewed(ctx, member, meeting, room) {
  const claims = ctx.mediaTokens.verify(ctx.json().previousToken);
  const roomId = room ? room.breakoutRoomId : meeting.meetingId;
  if (!claims) throw new HttpError(401, 'Die Meeting-Berechtigung ist abgelaufen.');
  if (claims.roomId !== roomId || claims.participantId !== member.membershipId) throw new HttpError(403, 'Die Meeting-Berechtigung gilt für einen anderen Raum.');
  return authority(ctx, member, meeting, room);
}

// ---- recordings

function recordingLink(workspaceId, meeting, recording, now = Date.now()) {
  const expires = Math.floor(now / 1000) + RECORDING_LINK_SECONDS;
  const path = `/workspaces/${workspaceId}/meetings/${meeting.meetingId}/recordings/${recording.recordingId}.webm`;
  const signature = createHmac('sha256', SIGNING_KEY).update(`${path}\n${expires}`).digest('hex');
  return { downloadUrl: `https://${WORKSPACE_BUCKET_HOST}${path}?X-Amz-Expires=${expires}&X-Amz-Signature=${signature}`, expiresAtUtc: iso(expires * 1000) };
}

const meetingPath = `${BASE}/:meetingId`;

export default [
  ['GET', `${BASE}/window`, (ctx) => {
    const { member, meetings } = load(ctx);
    const from = Date.parse(ctx.query.get('fromUtc') ?? '');
    const to = Date.parse(ctx.query.get('toUtc') ?? '');
    if (!Number.isFinite(from) || !Number.isFinite(to) || to <= from || to - from > MAX_WINDOW) throw new HttpError(400, 'Ungültiger Zeitraum.');
    const channelId = ctx.query.get('channelId');
    const items = meetings
      .filter((meeting) => visibleTo(meeting, member) && (channelId === null || meeting.channelId === channelId))
      .filter((meeting) => Date.parse(meeting.startsAtUtc) >= from && Date.parse(meeting.startsAtUtc) < to)
      .sort((a, b) => Date.parse(a.startsAtUtc) - Date.parse(b.startsAtUtc));
    return json(200, { items: items.map(view) });
  }],
  ['POST', BASE, (ctx) => {
    const { workspace, member, meetings } = load(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 201, () => create(workspace, member, meetings, body));
  }],
  ['GET', meetingPath, (ctx) => json(200, view(meetingOf(ctx).meeting))],
  ['GET', `${meetingPath}/calendar.ics`, (ctx) => {
    const { meeting } = meetingOf(ctx);
    return {
      status: 200,
      headers: { 'Content-Type': 'text/calendar; charset=utf-8', 'Cache-Control': 'no-store' },
      body: ics([{ ...meeting, occurrenceId: meeting.meetingId, location: 'Tavelo Meeting' }]),
    };
  }],
  ['GET', `${meetingPath}/participants`, (ctx) => json(200, pageOf(ctx, meetingOf(ctx).meeting.participants))],
  ['GET', `${meetingPath}/recordings`, (ctx) => json(200, pageOf(ctx, meetingOf(ctx).meeting.recordings))],
  ['GET', `${meetingPath}/breakouts`, (ctx) => json(200, meetingOf(ctx).meeting.breakouts)],
  ...['start', 'end', 'cancel', 'delete'].map((action) => ['POST', `${meetingPath}/${action}`, lifecycle(action)]),
  ['POST', `${meetingPath}/response`, (ctx) => meetingWrite(ctx, ({ member, meeting, body }) => {
    if (!RESPONSES.has(body.response) || body.response === 'pending') throw new HttpError(422, 'Unbekannte Antwort.');
    let own = ownEntry(meeting, member);
    if (!own) {
      if (!meeting.channelScoped) throw new HttpError(403, 'Du bist zu diesem Meeting nicht eingeladen.');
      own = entry(member.membershipId, 'attendee');
      meeting.participants.push(own);
    }
    own.response = body.response;
    return own;
  })],
  ['PUT', `${meetingPath}/participants/:membershipId`, (ctx) => meetingWrite(ctx, ({ workspace, member, meeting }) => {
    requireManager(member, meeting);
    const id = ctx.params.membershipId;
    if (!workspace.members.some((item) => item.membershipId === id && item.status === 'active')) throw new HttpError(422, 'Unbekanntes Mitglied.');
    const present = meeting.participants.find((item) => item.membershipId === id);
    if (present) return present;
    const added = entry(id, 'attendee', { admissionStatus: meeting.lobbyEnabled ? 'admitted' : 'notRequired' });
    meeting.participants.push(added);
    return added;
  })],
  ['DELETE', `${meetingPath}/participants/:membershipId`, (ctx) => meetingWrite(ctx, ({ member, meeting }) => {
    requireManager(member, meeting);
    if (ctx.params.membershipId === meeting.organizerMembershipId) throw new HttpError(409, 'Der Organisator bleibt im Meeting.');
    meeting.participants = meeting.participants.filter((item) => item.membershipId !== ctx.params.membershipId);
    meeting.breakouts.assignments = meeting.breakouts.assignments.filter((item) => item.membershipId !== ctx.params.membershipId);
    return { removed: true };
  })],
  ['POST', `${meetingPath}/lobby/request`, (ctx) => meetingWrite(ctx, ({ member, meeting }) => {
    if (!open(meeting)) throw new HttpError(409, 'Das Meeting ist gerade nicht offen.');
    if (!meeting.lobbyEnabled || organizes(member, meeting)) return { admissionStatus: 'notRequired' };
    let own = ownEntry(meeting, member);
    if (own?.admissionStatus === 'admitted' || own?.admissionStatus === 'notRequired') return { admissionStatus: own.admissionStatus };
    if (!own) {
      own = entry(member.membershipId, 'attendee');
      meeting.participants.push(own);
    }
    own.admissionStatus = 'waiting';
    return { admissionStatus: 'waiting' };
  })],
  ['POST', `${meetingPath}/lobby/:membershipId`, (ctx) => meetingWrite(ctx, ({ member, meeting, body }) => {
    requireManager(member, meeting);
    if (body.admissionStatus !== 'admitted' && body.admissionStatus !== 'rejected') throw new HttpError(422, 'Unbekannte Entscheidung.');
    const waiting = meeting.participants.find((item) => item.membershipId === ctx.params.membershipId);
    if (!waiting) throw new HttpError(404, 'Niemand wartet unter dieser Mitgliedschaft.');
    waiting.admissionStatus = body.admissionStatus;
    return waiting;
  })],
  ['POST', `${meetingPath}/hand`, (ctx) => meetingWrite(ctx, ({ member, meeting, body }) => {
    const own = ownEntry(meeting, member);
    if (!own) throw new HttpError(403, 'Du bist kein Teilnehmer dieses Meetings.');
    own.handRaisedAtUtc = body.raised === true ? iso(Date.now()) : null;
    return own;
  })],
  ['POST', `${meetingPath}/join-authority`, (ctx) => {
    const { member, meeting } = meetingOf(ctx);
    mayJoin(member, meeting);
    return authority(ctx, member, meeting, null);
  }],
  ['POST', `${meetingPath}/renew-authority`, (ctx) => {
    const { member, meeting } = meetingOf(ctx);
    mayJoin(member, meeting);
    return renewed(ctx, member, meeting, null);
  }],
  ['POST', `${meetingPath}/breakouts`, (ctx) => meetingWrite(ctx, ({ member, meeting, body }) => {
    requireManager(member, meeting);
    if (!open(meeting)) throw new HttpError(409, 'Das Meeting ist beendet.');
    const room = { breakoutRoomId: newId('brk'), name: text(body.name, 'Der Raumname', 2, 80), status: 'draft', version: 1 };
    meeting.breakouts.rooms.push(room);
    return room;
  }, 201)],
  ['PATCH', `${meetingPath}/breakouts/:breakoutRoomId`, (ctx) => meetingWrite(ctx, ({ member, meeting, body }) => {
    requireManager(member, meeting);
    const room = roomOfBreakout(meeting, ctx.params.breakoutRoomId);
    if (body.expectedVersion !== room.version) throw new HttpError(409, 'Der Breakout-Raum wurde inzwischen geändert.');
    const allowed = { draft: ['open'], open: ['closed'], closed: [] }[room.status] ?? [];
    if (body.status !== room.status && !allowed.includes(body.status)) throw new HttpError(409, 'Dieser Wechsel ist nicht möglich.');
    if (body.status === 'open' && meeting.status !== 'live') throw new HttpError(409, 'Breakout-Räume öffnen nur in einem laufenden Meeting.');
    Object.assign(room, { name: text(body.name, 'Der Raumname', 2, 80), status: body.status, version: room.version + 1 });
    if (room.status === 'closed') meeting.breakouts.assignments = meeting.breakouts.assignments.filter((item) => item.breakoutRoomId !== room.breakoutRoomId);
    return room;
  })],
  ['PUT', `${meetingPath}/breakout-assignments/:membershipId`, (ctx) => meetingWrite(ctx, ({ member, meeting, body }) => {
    requireManager(member, meeting);
    const room = roomOfBreakout(meeting, body.breakoutRoomId);
    if (room.status === 'closed') throw new HttpError(409, 'Der Breakout-Raum ist geschlossen.');
    if (!meeting.participants.some((item) => item.membershipId === ctx.params.membershipId)) throw new HttpError(422, 'Nur Teilnehmer werden zugeteilt.');
    const assignments = meeting.breakouts.assignments.filter((item) => item.membershipId !== ctx.params.membershipId);
    assignments.push({ membershipId: ctx.params.membershipId, breakoutRoomId: room.breakoutRoomId });
    meeting.breakouts.assignments = assignments;
    return meeting.breakouts;
  })],
  ['DELETE', `${meetingPath}/breakout-assignments/:membershipId`, (ctx) => meetingWrite(ctx, ({ member, meeting }) => {
    requireManager(member, meeting);
    meeting.breakouts.assignments = meeting.breakouts.assignments.filter((item) => item.membershipId !== ctx.params.membershipId);
    return meeting.breakouts;
  })],
  ['POST', `${meetingPath}/breakouts/:breakoutRoomId/join-authority`, (ctx) => {
    const { member, meeting } = meetingOf(ctx);
    const room = roomOfBreakout(meeting, ctx.params.breakoutRoomId);
    mayEnterBreakout(member, meeting, room);
    return authority(ctx, member, meeting, room);
  }],
  ['POST', `${meetingPath}/breakouts/:breakoutRoomId/renew-authority`, (ctx) => {
    const { member, meeting } = meetingOf(ctx);
    const room = roomOfBreakout(meeting, ctx.params.breakoutRoomId);
    mayEnterBreakout(member, meeting, room);
    return renewed(ctx, member, meeting, room);
  }],
  ['POST', `${meetingPath}/recordings`, (ctx) => meetingWrite(ctx, ({ member, meeting, body }) => {
    requireManager(member, meeting);
    if (body.participantConsentConfirmed !== true) throw new HttpError(422, 'Die Einwilligung der Teilnehmer fehlt.');
    if (meeting.status !== 'live') throw new HttpError(409, 'Aufgezeichnet wird nur ein laufendes Meeting.');
    if (meeting.recordings.some((item) => item.status === 'starting' || item.status === 'recording')) throw new HttpError(409, 'Es läuft bereits eine Aufzeichnung.');
    const recording = { recordingId: newId('rec'), status: 'recording', startedAtUtc: iso(Date.now()) };
    meeting.recordings.unshift(recording);
    return recording;
  }, 201)],
  ['POST', `${meetingPath}/recordings/:recordingId/stop`, (ctx) => meetingWrite(ctx, ({ member, meeting }) => {
    requireManager(member, meeting);
    const recording = meeting.recordings.find((item) => item.recordingId === ctx.params.recordingId);
    if (!recording) throw new HttpError(404, 'Aufzeichnung nicht gefunden.');
    if (recording.status !== 'recording' && recording.status !== 'starting') throw new HttpError(409, 'Die Aufzeichnung läuft nicht.');
    recording.status = 'available';
    return recording;
  })],
  ['POST', `${meetingPath}/recordings/:recordingId/download-plan`, (ctx) => {
    const { workspace, meeting } = meetingOf(ctx);
    const recording = meeting.recordings.find((item) => item.recordingId === ctx.params.recordingId);
    if (!recording || recording.status !== 'available') throw new HttpError(404, 'Die Aufzeichnung ist nicht verfügbar.');
    return json(200, { recordingId: recording.recordingId, ...recordingLink(workspace.summary.workspaceId, meeting, recording) });
  }],
  // The bucket stand-in answers a signed, unexpired recording link with the recording's bytes.
  ['GET', '/workspaces/:workspaceId/meetings/:meetingId/recordings/:object', (ctx) => {
    if (ctx.host !== WORKSPACE_BUCKET_HOST) throw new HttpError(404, 'Kein Bucket unter diesem Host.');
    const expires = Number(ctx.query.get('X-Amz-Expires'));
    const wanted = createHmac('sha256', SIGNING_KEY).update(`${ctx.path}\n${expires}`).digest('hex');
    if (!sameSecret(ctx.query.get('X-Amz-Signature') ?? '', wanted)) throw new HttpError(403, 'SignatureDoesNotMatch');
    if (!(expires * 1000 > Date.now())) throw new HttpError(403, 'Request has expired');
    return { status: 200, headers: { 'Content-Type': 'video/webm', 'Cache-Control': 'no-store' }, body: Buffer.from(`Aufzeichnung ${ctx.params.object}\n`) };
  }],
  // For tests: the main room's authority that another member's own client would be given.
  ['POST', '/__local/meetings/:meetingId/authority', (ctx) => {
    const { membershipId } = ctx.json();
    for (const workspace of workspaceData(ctx).workspaces) {
      const meeting = meetingsOf(workspace).find((item) => item.meetingId === ctx.params.meetingId);
      const member = meeting && workspace.members.find((item) => item.membershipId === membershipId);
      if (member) return authority(ctx, member, meeting, null);
    }
    throw new HttpError(404, 'Meeting oder Mitglied nicht gefunden.');
  }],
];
