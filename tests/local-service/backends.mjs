// The servers behind the local service: its realtime messaging service (a private Prosody) and
// the media gateway of calls (a private Janus), both on loopback and both supervised, so that
// one that dies comes back on the same ports and the service goes on as a deployment would.
import { startJanus } from '../support/janus.mjs';
import { JanusRooms } from './mediaService.mjs';
import { startRealtime } from './realtime/realtime.mjs';

// `realtime`, `media`: whether to run each; `restartDelayMs`: a fixed pause before Prosody is
// started again instead of the doubling one. Resolves to {realtime, media, stop}; `media` is
// {rooms, janusPort, janus} as the service takes it.
export async function startBackends({ realtime: withRealtime = true, media: withMedia = true, log, restartDelayMs } = {}) {
  let realtime;
  if (withRealtime) {
    try {
      realtime = await startRealtime({ log, restartDelayMs });
    } catch (error) {
      throw new Error(`the realtime service did not start: ${error.message}`);
    }
  }
  let media;
  if (withMedia) {
    try {
      // A Janus that died lost its rooms; each is made again, with its number and PIN, on its
      // next join.
      const janus = await startJanus({ report: log });
      const rooms = new JanusRooms({ url: janus.url, secret: janus.secret, adminKey: janus.adminKey });
      media = { rooms, janusPort: janus.port, janus };
    } catch (error) {
      await realtime?.stop();
      throw new Error(`the media gateway (Janus) did not start: ${error.message}`);
    }
  }
  const stop = () => Promise.all([realtime?.stop(), media?.janus.stop()]);
  return { realtime, media, stop };
}
