// Realtime sessions of a workspace (for the member's lease) and a control route that pushes a
// workspace event headline to the signed-in user's workspace connection.
import { HttpError, json } from '../router.mjs';
import { workspaceUsername } from '../realtime/realtime.mjs';
import { pushTo, pushed, requireRealtime } from './realtime.mjs';
import { currentMember, requireLease, workspaceOf } from './workspaceSample.mjs';

export default [
  ['POST', '/api/workspaces/v1/:workspaceId/realtime-session', (ctx) => {
    const workspace = requireLease(ctx);
    const realtime = requireRealtime(ctx);
    return json(200, realtime.issueSession(workspaceUsername(workspace.summary.workspaceId, currentMember(workspace).userId)));
  }],
  // {body}: sent as it is when it is a text, else as its JSON text; answered 200 only when a
  // session took it.
  ['POST', '/__local/realtime/workspaces/:workspaceId/push', async (ctx) => {
    const realtime = requireRealtime(ctx);
    const workspace = workspaceOf(ctx);
    const { body } = ctx.json();
    if (body === undefined) throw new HttpError(400, 'body fehlt.');
    const username = workspaceUsername(workspace.summary.workspaceId, currentMember(workspace).userId);
    return pushed(username, await pushTo(realtime, username, typeof body === 'string' ? body : JSON.stringify(body)));
  }],
];
