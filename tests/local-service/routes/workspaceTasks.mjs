// Tasks and projects of the sample workspaces, in pages, with versions that a stale write
// runs into.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { OWNER_MEMBERSHIP, currentMember, pageOf, requireLease, writeOnce } from './workspaceSample.mjs';

const STATUSES = new Set(['todo', 'inProgress', 'blocked', 'done', 'cancelled']);
const PRIORITIES = new Set(['low', 'normal', 'high', 'urgent']);
const LINK_KINDS = new Set(['message', 'file', 'meeting', 'calendarEvent', 'wiki']);
const newId = (prefix) => `${prefix}-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`;
const daysFromNow = (days) => new Date(Date.now() + days * 86_400_000).toISOString();

function sampleBoard(workspace) {
  if (workspace.summary.workspaceId !== 'ws-local-nordlicht') return { tasks: [], projects: [] };
  const project = (projectId, name, color) => ({ projectId, name, description: '', color, archived: false, createdByMembershipId: OWNER_MEMBERSHIP, version: 1 });
  const task = (taskId, projectId, title, status, priority, over = {}) => ({
    taskId, projectId, title, description: '', status, priority, assigneeMembershipIds: [], dueAtUtc: null,
    checklist: [], links: [], createdByMembershipId: OWNER_MEMBERSHIP, version: 1, ...over,
  });
  return {
    projects: [project('prj-local-campaign', 'Frühjahrskampagne', 'coral'), project('prj-local-web', 'Website', '#2563eb')],
    tasks: [
      task('task-local-poster', 'prj-local-campaign', 'Plakatentwurf abstimmen', 'inProgress', 'high', {
        description: 'Zwei Varianten für die Litfaßsäulen.',
        assigneeMembershipIds: ['mem-local-jonas'],
        dueAtUtc: daysFromNow(3),
        checklist: [
          { checklistItemId: 'chk-local-1', completed: true, text: 'Motiv auswählen' },
          { checklistItemId: 'chk-local-2', completed: false, text: 'Druckerei anfragen' },
        ],
      }),
      task('task-local-invoice', null, 'Rechnung an Hafenwerk', 'todo', 'urgent', { dueAtUtc: daysFromNow(-2), assigneeMembershipIds: [OWNER_MEMBERSHIP] }),
      task('task-local-fonts', 'prj-local-web', 'Schriftlizenzen klären', 'blocked', 'normal', {
        links: [{ kind: 'wiki', entityId: 'wiki-local-fonts', label: 'Lizenzübersicht' }],
      }),
      task('task-local-launch', 'prj-local-web', 'Startseite veröffentlichen', 'done', 'normal', { dueAtUtc: daysFromNow(-10) }),
      task('task-local-crew', null, 'Crew-Fotos sammeln', 'todo', 'low', { createdByMembershipId: 'mem-local-crew-001', assigneeMembershipIds: ['mem-local-crew-001'] }),
    ],
  };
}

export function boardOf(workspace) {
  workspace.board ??= sampleBoard(workspace);
  return workspace.board;
}

function text(value, field, max) {
  if (typeof value !== 'string') throw new HttpError(422, `${field} fehlt.`);
  if (value.length > max) throw new HttpError(422, `${field} ist zu lang.`);
  return value;
}

function expectVersion(record, expected, what) {
  if (expected !== record.version) throw new HttpError(409, `${what} wurde inzwischen geändert.`);
}

function taskFields(body, board) {
  const title = text(body.title, 'Titel', 240).trim();
  if (title.length < 2) throw new HttpError(422, 'Der Titel braucht mindestens zwei Zeichen.');
  if (!STATUSES.has(body.status)) throw new HttpError(422, 'Unbekannter Status.');
  if (!PRIORITIES.has(body.priority)) throw new HttpError(422, 'Unbekannte Priorität.');
  if (body.projectId !== null && !board.projects.some((project) => project.projectId === body.projectId)) {
    throw new HttpError(422, 'Unbekanntes Projekt.');
  }
  if (body.dueAtUtc !== null && !Number.isFinite(Date.parse(body.dueAtUtc))) throw new HttpError(422, 'Ungültige Fälligkeit.');
  const checklist = (Array.isArray(body.checklist) ? body.checklist : []).map((item) => ({
    checklistItemId: item.checklistItemId || newId('chk'),
    completed: item.completed === true,
    text: text(item.text, 'Checklistenpunkt', 500),
  }));
  const links = (Array.isArray(body.links) ? body.links : []).map((link) => {
    if (!LINK_KINDS.has(link.kind)) throw new HttpError(422, 'Unbekannte Verknüpfung.');
    return { kind: link.kind, entityId: text(link.entityId, 'Verknüpfung', 256), label: text(link.label, 'Bezeichnung', 240) };
  });
  return {
    projectId: body.projectId,
    title,
    description: text(body.description ?? '', 'Beschreibung', 8000),
    status: body.status,
    priority: body.priority,
    assigneeMembershipIds: Array.isArray(body.assigneeMembershipIds) ? body.assigneeMembershipIds.filter((id) => typeof id === 'string') : [],
    dueAtUtc: body.dueAtUtc,
    checklist,
    links,
  };
}

const mayManage = (member, creator) => member.role === 'owner' || member.role === 'admin' || (member.role === 'member' && creator === member.membershipId);

function taskOf(ctx, board) {
  const task = board.tasks.find((entry) => entry.taskId === ctx.params.taskId);
  if (!task) throw new HttpError(404, 'Aufgabe nicht gefunden.');
  return task;
}

function projectOf(ctx, board) {
  const project = board.projects.find((entry) => entry.projectId === ctx.params.projectId);
  if (!project) throw new HttpError(404, 'Projekt nicht gefunden.');
  return project;
}


// A write of the caller's board, answered once per clientRequestId.
function write(ctx, status, change) {
  const workspace = requireLease(ctx);
  const body = ctx.json();
  return writeOnce(ctx, body, status, () => change({ board: boardOf(workspace), member: currentMember(workspace), body }));
}

// The task of the path when the caller may change it and names its current version.
function editableTask(ctx, board, member, body, assigneeToo = false) {
  const task = taskOf(ctx, board);
  const assigned = assigneeToo && task.assigneeMembershipIds.includes(member.membershipId);
  if (!mayManage(member, task.createdByMembershipId) && !assigned) throw new HttpError(403, 'Keine Berechtigung für diese Aufgabe.');
  expectVersion(task, body.expectedVersion, 'Die Aufgabe');
  return task;
}

const boardOfLease = (ctx) => boardOf(requireLease(ctx));

export default [
  ['GET', '/api/workspaces/v1/:workspaceId/tasks', (ctx) => json(200, pageOf(ctx, boardOfLease(ctx).tasks))],
  ['POST', '/api/workspaces/v1/:workspaceId/tasks', (ctx) => write(ctx, 201, ({ board, member, body }) => {
    if (member.role === 'guest') throw new HttpError(403, 'Gäste können keine Aufgaben anlegen.');
    const task = { taskId: newId('task'), ...taskFields(body, board), createdByMembershipId: member.membershipId, version: 1 };
    board.tasks.push(task);
    return task;
  })],
  ['GET', '/api/workspaces/v1/:workspaceId/tasks/projects', (ctx) => json(200, pageOf(ctx, boardOfLease(ctx).projects.filter((project) => !project.archived)))],
  ['POST', '/api/workspaces/v1/:workspaceId/tasks/projects', (ctx) => write(ctx, 201, ({ board, member, body }) => {
    if (member.role === 'guest') throw new HttpError(403, 'Gäste können keine Projekte anlegen.');
    const name = text(body.name, 'Name', 120).trim();
    if (name === '') throw new HttpError(422, 'Der Projektname fehlt.');
    const project = { projectId: newId('prj'), name, description: text(body.description ?? '', 'Beschreibung', 8000), color: String(body.color ?? 'coral'), archived: false, createdByMembershipId: member.membershipId, version: 1 };
    board.projects.push(project);
    return project;
  })],
  ['PUT', '/api/workspaces/v1/:workspaceId/tasks/projects/:projectId', (ctx) => write(ctx, 200, ({ board, member, body }) => {
    const project = projectOf(ctx, board);
    if (!mayManage(member, project.createdByMembershipId)) throw new HttpError(403, 'Keine Berechtigung für dieses Projekt.');
    expectVersion(project, body.expectedVersion, 'Das Projekt');
    return Object.assign(project, {
      name: text(body.name, 'Name', 120).trim() || project.name,
      description: text(body.description ?? '', 'Beschreibung', 8000),
      color: String(body.color ?? project.color),
      archived: body.archived === true,
      version: project.version + 1,
    });
  })],
  ['PUT', '/api/workspaces/v1/:workspaceId/tasks/:taskId', (ctx) => write(ctx, 200, ({ board, member, body }) => {
    const task = editableTask(ctx, board, member, body);
    return Object.assign(task, taskFields(body, board), { version: task.version + 1 });
  })],
  ['PUT', '/api/workspaces/v1/:workspaceId/tasks/:taskId/status', (ctx) => write(ctx, 200, ({ board, member, body }) => {
    const task = editableTask(ctx, board, member, body, true);
    if (!STATUSES.has(body.status)) throw new HttpError(422, 'Unbekannter Status.');
    return Object.assign(task, { status: body.status, version: task.version + 1 });
  })],
  ['DELETE', '/api/workspaces/v1/:workspaceId/tasks/:taskId', (ctx) => write(ctx, 200, ({ board, member, body }) => {
    board.tasks.splice(board.tasks.indexOf(editableTask(ctx, board, member, body)), 1);
    return { deleted: true };
  })],
];
