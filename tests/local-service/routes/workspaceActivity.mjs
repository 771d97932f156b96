// Presence and typing in the sample workspaces. The user's own presence is what the client
// last reported; a typing mark lasts a few seconds unless renewed.
import { HttpError, json } from '../router.mjs';
import { channelOf, currentMember, requireLease } from './workspaceSample.mjs';

const AVAILABILITIES = new Set(['online', 'away', 'doNotDisturb', 'offline']);
const TYPING_MS = 6000;

export default [
  ['PUT', '/api/workspaces/v1/:workspaceId/activity/presence', (ctx) => {
    const workspace = requireLease(ctx);
    const { availability } = ctx.json();
    if (!AVAILABILITIES.has(availability)) throw new HttpError(422, 'Unbekannte Verfügbarkeit.');
    const { membershipId } = currentMember(workspace);
    workspace.presence[membershipId] = availability;
    return json(200, { membershipId, availability });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/activity/presence', (ctx) => {
    const workspace = requireLease(ctx);
    const items = workspace.members.map(({ membershipId }) => ({ membershipId, availability: workspace.presence[membershipId] ?? 'offline' }));
    return json(200, { items });
  }],
  ['PUT', '/api/workspaces/v1/:workspaceId/activity/channels/:channelId/typing', (ctx) => {
    const workspace = requireLease(ctx);
    const channel = channelOf(workspace, ctx.params.channelId);
    const { isTyping } = ctx.json();
    const member = currentMember(workspace);
    const marks = (workspace.typing[channel.channelId] ??= {});
    if (isTyping === true) marks[member.membershipId] = { userId: member.userId, until: Date.now() + TYPING_MS };
    else delete marks[member.membershipId];
    return json(200, { isTyping: isTyping === true });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/activity/channels/:channelId/typing', (ctx) => {
    const workspace = requireLease(ctx);
    const channel = channelOf(workspace, ctx.params.channelId);
    const now = Date.now();
    const items = Object.entries(workspace.typing[channel.channelId] ?? {})
      .filter(([, mark]) => mark.until > now)
      .map(([membershipId, mark]) => ({ membershipId, userId: mark.userId }));
    return json(200, { items });
  }],
];
