// Push devices: registration, preferences and the sign-out at logout.
import { json } from '../router.mjs';

function device(store, installationId) {
  let entry = store.data.devices.find((d) => d.installationId === installationId);
  if (!entry) {
    entry = { installationId, pushEnabled: false, messagePreviewEnabled: false };
    store.data.devices.push(entry);
  }
  return entry;
}

export default [
  ['GET', '/api/mobile/devices', (ctx) => {
    ctx.requireSession();
    return json(200, ctx.store.data.devices);
  }],
  ['PUT', '/api/mobile/devices/:installationId/push', (ctx) => {
    ctx.requireSession();
    const body = ctx.json();
    const entry = device(ctx.store, ctx.params.installationId);
    entry.pushEnabled = true;
    if (typeof body.platform === 'string') entry.platform = body.platform;
    return json(200, { success: true, ...entry });
  }],
  ['DELETE', '/api/mobile/devices/:installationId/push', (ctx) => {
    ctx.requireSession();
    const entry = ctx.store.data.devices.find((d) => d.installationId === ctx.params.installationId);
    if (entry) entry.pushEnabled = false;
    return json(200, { success: true });
  }],
  ['PATCH', '/api/mobile/devices/:installationId/push/preferences', (ctx) => {
    ctx.requireSession();
    const entry = device(ctx.store, ctx.params.installationId);
    entry.messagePreviewEnabled = ctx.json().messagePreviewEnabled === true;
    return json(200, { messagePreviewEnabled: entry.messagePreviewEnabled });
  }],
];
