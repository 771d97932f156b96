// Live transcription of the sample workspaces' meetings: managers start and stop it, every
// member in the room posts the final segments of their own voice, and the room polls the active
// transcription and its latest segments. Development scripting adds a segment as another member.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { manages, meetingOf, meetingsOf } from './workspaceMeetings.mjs';
import { workspaceOf, writeOnce } from './workspaceSample.mjs';

const LANGUAGES = new Set(['de', 'en']);
const MAX_SEGMENT_LIMIT = 250;
const MAX_TEXT = 2000;
const newId = (prefix) => `${prefix}-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`;

// The transcriptions of one meeting, the active one (if any) last.
function transcriptsOf(workspace, meetingId) {
  workspace.meetingTranscripts ??= {};
  workspace.meetingTranscripts[meetingId] ??= { activeId: null, transcriptions: [] };
  return workspace.meetingTranscripts[meetingId];
}

const activeOf = (transcripts) => transcripts.transcriptions.find((entry) => entry.transcriptionId === transcripts.activeId) ?? null;
const publicRecord = ({ transcriptionId, meetingId, language, startedAtUtc, startedByMembershipId }) => ({ transcriptionId, meetingId, language, startedAtUtc, startedByMembershipId });

function transcriptionOf(transcripts, transcriptionId) {
  const transcription = transcripts.transcriptions.find((entry) => entry.transcriptionId === transcriptionId);
  if (!transcription) throw new HttpError(404, 'Transkript nicht gefunden.');
  return transcription;
}

function timeOf(value, field) {
  if (typeof value !== 'string' || !Number.isFinite(Date.parse(value))) throw new HttpError(422, `${field} ist ungültig.`);
  return new Date(Date.parse(value)).toISOString();
}

function segmentLimit(ctx) {
  const limit = Number(ctx.query.get('limit') ?? 100);
  return Number.isInteger(limit) && limit >= 1 ? Math.min(limit, MAX_SEGMENT_LIMIT) : 100;
}

// A final segment spoken by `speaker` into the active transcription of the path.
function addSegment(transcripts, transcriptionId, speaker, fields) {
  const transcription = transcriptionOf(transcripts, transcriptionId);
  if (transcripts.activeId !== transcription.transcriptionId) throw new HttpError(409, 'Die Live-Untertitel wurden beendet.');
  const text = typeof fields.text === 'string' ? fields.text.trim() : '';
  if (text === '') throw new HttpError(422, 'Der Text fehlt.');
  if (text.length > MAX_TEXT) throw new HttpError(422, 'Der Text ist zu lang.');
  const startedAtUtc = timeOf(fields.startedAtUtc, 'Der Beginn');
  const endedAtUtc = timeOf(fields.endedAtUtc, 'Das Ende');
  if (endedAtUtc < startedAtUtc) throw new HttpError(422, 'Das Ende liegt vor dem Beginn.');
  const segment = {
    segmentId: newId('seg'),
    transcriptionId: transcription.transcriptionId,
    speakerMembershipId: speaker.membershipId,
    language: transcription.language,
    text,
    startedAtUtc,
    endedAtUtc,
    createdAtUtc: new Date().toISOString(),
  };
  transcription.segments.push(segment);
  return segment;
}

// A write of the caller in the meeting of the path, answered once per clientRequestId.
function write(ctx, status, change) {
  const { workspace, member, meeting } = meetingOf(ctx);
  const body = ctx.json();
  return writeOnce(ctx, body, status, () => change({ transcripts: transcriptsOf(workspace, meeting.meetingId), meeting, member, body }));
}

function read(ctx) {
  const { workspace, meeting } = meetingOf(ctx);
  return transcriptsOf(workspace, meeting.meetingId);
}

const base = '/api/workspaces/v1/:workspaceId/meetings/:meetingId/transcriptions';

export default [
  ['GET', `${base}/active`, (ctx) => {
    const active = activeOf(read(ctx));
    return json(200, { active: active && publicRecord(active) });
  }],
  ['GET', `${base}/:transcriptionId/segments`, (ctx) => {
    const transcription = transcriptionOf(read(ctx), ctx.params.transcriptionId);
    return json(200, { items: transcription.segments.slice(-segmentLimit(ctx)).reverse() });
  }],
  ['POST', base, (ctx) => write(ctx, 201, ({ transcripts, meeting, member, body }) => {
    if (!manages(member, meeting)) throw new HttpError(403, 'Nur Organisatoren können Live-Untertitel starten.');
    if (body.participantNoticeConfirmed !== true) throw new HttpError(422, 'Die Teilnehmer müssen informiert sein.');
    if (!LANGUAGES.has(body.language)) throw new HttpError(422, 'Unbekannte Sprache.');
    if (transcripts.activeId !== null) throw new HttpError(409, 'Live-Untertitel laufen bereits.');
    const transcription = {
      transcriptionId: newId('trn'),
      meetingId: meeting.meetingId,
      language: body.language,
      startedAtUtc: new Date().toISOString(),
      startedByMembershipId: member.membershipId,
      stoppedAtUtc: null,
      segments: [],
    };
    transcripts.transcriptions.push(transcription);
    transcripts.activeId = transcription.transcriptionId;
    return publicRecord(transcription);
  })],
  ['POST', `${base}/:transcriptionId/stop`, (ctx) => write(ctx, 200, ({ transcripts, meeting, member }) => {
    if (!manages(member, meeting)) throw new HttpError(403, 'Nur Organisatoren können Live-Untertitel beenden.');
    const transcription = transcriptionOf(transcripts, ctx.params.transcriptionId);
    if (transcripts.activeId !== transcription.transcriptionId) throw new HttpError(409, 'Die Live-Untertitel wurden bereits beendet.');
    transcription.stoppedAtUtc = new Date().toISOString();
    transcripts.activeId = null;
    return { stopped: true };
  })],
  ['POST', `${base}/:transcriptionId/segments`, (ctx) => write(ctx, 201, ({ transcripts, member, body }) => {
    if (body.ownVoiceConsentConfirmed !== true) throw new HttpError(422, 'Die eigene Stimme wurde nicht freigegeben.');
    if (body.transcriptionId !== ctx.params.transcriptionId) throw new HttpError(422, 'Das Transkript passt nicht zum Pfad.');
    const transcription = transcriptionOf(transcripts, ctx.params.transcriptionId);
    if (body.language !== transcription.language) throw new HttpError(422, 'Die Sprache passt nicht zum Transkript.');
    return addSegment(transcripts, transcription.transcriptionId, member, body);
  })],
  // Development scripting: another member of the workspace (by default the first one besides
  // the user) says `text` into the meeting's active transcription.
  ['POST', '/__local/workspaces/:workspaceId/meetings/:meetingId/transcription-segments', (ctx) => {
    const workspace = workspaceOf(ctx);
    const meeting = meetingsOf(workspace).find((entry) => entry.meetingId === ctx.params.meetingId);
    if (!meeting) throw new HttpError(404, 'Meeting nicht gefunden.');
    const transcripts = transcriptsOf(workspace, meeting.meetingId);
    const body = ctx.json();
    const speakerId = body.speakerMembershipId ?? workspace.members[1]?.membershipId;
    const speaker = workspace.members.find((entry) => entry.membershipId === speakerId);
    if (!speaker) throw new HttpError(422, 'Unbekanntes Mitglied.');
    if (transcripts.activeId === null) throw new HttpError(409, 'Keine Live-Untertitel aktiv.');
    const now = new Date().toISOString();
    return json(201, addSegment(transcripts, transcripts.activeId, speaker, { text: body.text, startedAtUtc: now, endedAtUtc: now }));
  }],
];
