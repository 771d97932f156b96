// Runs the diagnostics page script in a fresh JS realm against a small fake page: a bridge,
// a DOM subset, fake peer connections and hand-driven timers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createHash, webcrypto } from 'node:crypto';
import vm from 'node:vm';

const script = readFileSync(process.env.TAVELO_DIAGNOSTICS_PAGE_SCRIPT, 'utf8');
const settle = () => new Promise((resolve) => setImmediate(resolve));
// Lets the event loop run until `done()` holds (or a bounded number of turns have passed).
const settleLong = async (done = () => false) => {
  for (let i = 0; i < 5000 && !done(); i += 1) await settle();
};
const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

class FakeTrack {
  constructor(readyState = 'live') {
    this.readyState = readyState;
  }
}

class FakeElement {
  constructor({ attributes = {}, classes = [], rect = { width: 100, height: 50 },
    visibility = 'visible', text = '', children = [], videoWidth = 0, videoHeight = 0 } = {}) {
    Object.assign(this, { attributes, classes, rect, visibility, text, children, videoWidth,
      videoHeight });
    this.classList = { contains: (name) => this.classes.includes(name) };
  }
  get textContent() {
    return this.text;
  }
  getAttribute(name) {
    return name in this.attributes ? this.attributes[name] : null;
  }
  getBoundingClientRect() {
    return this.rect;
  }
  descendants() {
    return this.children.flatMap((child) => [child, ...child.descendants()]);
  }
  querySelector(selector) {
    const testId = /^\[data-testid="(.*)"\]$/.exec(selector)[1];
    return this.descendants().find((el) => el.attributes['data-testid'] === testId) ?? null;
  }
  querySelectorAll(selector) {
    assert.equal(selector, 'video');
    return this.descendants().filter((el) => el.tag === 'video');
  }
}

function video(attributes, width, height) {
  const element = new FakeElement({ attributes, videoWidth: width, videoHeight: height });
  element.tag = 'video';
  return element;
}

function makePage({ invoke, enabled = true, mediaDevices = true } = {}) {
  const page = { calls: [], timers: [], roots: [], statsFor: () => [] };
  class RTCPeerConnection {
    constructor(config) {
      this.config = config;
      this.connectionState = 'connected';
      this.senders = [];
      this.receivers = [];
      this.listeners = {};
    }
    addEventListener(type, listener) {
      this.listeners[type] = listener;
    }
    getSenders() {
      return this.senders;
    }
    getReceivers() {
      return this.receivers;
    }
    async getStats() {
      const entries = page.statsFor(this);
      if (entries instanceof Error) throw entries;
      return new Map(entries.map((entry, i) => [String(i), entry]));
    }
  }
  page.OriginalPeerConnection = RTCPeerConnection;
  const originalGetUserMedia = async () => ({ getTracks: () => [new FakeTrack()] });
  page.originalGetUserMedia = originalGetUserMedia;
  const sandbox = {
    RTCPeerConnection,
    navigator: mediaDevices ? { mediaDevices: { getUserMedia: originalGetUserMedia } } : {},
    document: { querySelector: () => page.roots[0] ?? null },
    getComputedStyle: (element) => ({ visibility: element.visibility }),
    crypto: webcrypto,
    TextEncoder,
    setInterval: (callback, period) => {
      page.timers.push({ callback, period, cleared: false });
      return page.timers.length - 1;
    },
    clearInterval: (id) => {
      if (page.timers[id]) page.timers[id].cleared = true;
    },
  };
  sandbox.window = sandbox;
  sandbox.__TAVELO__ = {
    invoke: invoke ?? (async (command, args) => {
      page.calls.push({ command, args });
      if (command === 'desktop_call_diagnostics_enabled') return enabled;
      return null;
    }),
  };
  vm.createContext(sandbox);
  page.window = sandbox;
  page.run = async () => {
    vm.runInContext(script, sandbox);
    await settleLong();
  };
  page.tick = async () => {
    const timer = page.timers[0];
    assert.ok(timer && !timer.cleared, 'timer running');
    const before = page.calls.length;
    timer.callback();
    await settleLong(() => page.calls.length > before || timer.cleared);
    await settle();
  };
  // As the bridge carries them: JSON, which also leaves the script's realm behind.
  page.samples = () =>
    page.calls.filter((c) => c.command === 'desktop_call_diagnostics_sample')
      .map((c) => JSON.parse(JSON.stringify(c.args)).value);
  return page;
}

test('installs nothing without a bridge or while diagnostics are off', async () => {
  for (const page of [
    makePage({ enabled: false }),
    makePage({ invoke: async () => { throw 'Diagnostics disabled'; } }),
  ]) {
    await page.run();
    assert.equal(page.window.__taveloCallDiagnosticsInstalled, undefined);
    assert.equal(page.window.RTCPeerConnection, page.OriginalPeerConnection);
    assert.equal(page.timers.length, 0);
  }
  const bare = makePage();
  delete bare.window.__TAVELO__;
  await bare.run();
  assert.equal(bare.window.__taveloCallDiagnosticsInstalled, undefined);
});

test('a sample measures the call screen, the connections and the tracks', async () => {
  const page = makePage();
  await page.run();
  assert.equal(page.window.__taveloCallDiagnosticsInstalled, true);
  assert.equal(page.timers[0].period, 2000);

  const connection = new page.window.RTCPeerConnection({ iceServers: [] });
  assert.ok(connection instanceof page.OriginalPeerConnection);
  assert.deepEqual(connection.config, { iceServers: [] });
  connection.senders = [{ track: new FakeTrack() }, { track: null }];
  connection.receivers = [{ track: new FakeTrack('ended') }];
  connection.listeners.track({ track: new FakeTrack() });
  const closed = new page.window.RTCPeerConnection();
  closed.connectionState = 'closed';
  await page.window.navigator.mediaDevices.getUserMedia({ audio: true });
  page.statsFor = (pc) => {
    assert.notEqual(pc, closed, 'closed connections are not asked for statistics');
    return [
      { type: 'outbound-rtp', kind: 'audio', bytesSent: 100 },
      { type: 'outbound-rtp', kind: 'audio' }, // missing: an error
      { type: 'inbound-rtp', kind: '', mediaType: 'audio', bytesReceived: 200 },
      { type: 'outbound-rtp', kind: 'video', framesEncoded: 30 },
      { type: 'inbound-rtp', kind: 'video', framesDecoded: 2 ** 53 }, // not safe: an error
      { type: 'inbound-rtp', kind: 'video', framesDecoded: 20 },
      { type: 'inbound-rtp', kind: 'audio', bytesReceived: 999, isRemote: true },
      { type: 'outbound-rtp', kind: 'audio', bytesSent: -1 }, // negative: an error
    ];
  };
  page.roots.push(new FakeElement({
    attributes: { 'data-tavelo-call-offer': 'offer-1' },
    classes: ['incoming-call-prompt'],
    children: [
      new FakeElement({ attributes: { 'data-testid': 'one-to-one-call-connection-state' },
        text: '  connected\n' }),
      video({ 'data-testid': 'one-to-one-call-remote-video' }, 640, 480),
      video({ 'data-testid': 'local-video' }, 320, 240),
    ],
  }));

  await page.tick();
  assert.deepEqual(page.samples(), [{
    sequence: 1,
    offerHash: sha256('offer-1'),
    incomingUi: true,
    mediaConnected: true,
    liveTracks: 3, // sender track, track event, getUserMedia; the ended receiver is not live
    openPeers: 1,
    statsErrors: 3,
    audioSentBytes: 100,
    audioReceivedBytes: 200,
    videoSentFrames: 30,
    videoReceivedFrames: 20,
    remoteWidth: 640,
    remoteHeight: 480,
  }]);

  // The offer's element is gone: the last hash stays, the rest reads as no call screen.
  page.roots.length = 0;
  page.statsFor = () => new Error('stats failed');
  await page.tick();
  const second = page.samples()[1];
  assert.equal(second.sequence, 2);
  assert.equal(second.offerHash, sha256('offer-1'));
  assert.equal(second.incomingUi, false);
  assert.equal(second.mediaConnected, false);
  assert.equal(second.remoteWidth, 0);
  assert.equal(second.statsErrors, 1);
});

test('a hidden prompt is not incoming UI', async () => {
  const page = makePage();
  await page.run();
  page.roots.push(new FakeElement({ attributes: { 'data-tavelo-call-offer': '' },
    classes: ['incoming-call-prompt'], visibility: 'hidden' }));
  await page.tick();
  assert.equal(page.samples()[0].incomingUi, false);
  assert.equal(page.samples()[0].offerHash, '', 'no offer seen yet');
});

test('a refused sample stops the script and puts the page back', async () => {
  const page = makePage({
    invoke: async (command, args) => {
      page.calls.push({ command, args });
      if (command === 'desktop_call_diagnostics_enabled') return true;
      throw 'Invalid or expired diagnostics sample';
    },
  });
  await page.run();
  assert.notEqual(page.window.RTCPeerConnection, page.OriginalPeerConnection);
  await page.tick();
  assert.equal(page.timers[0].cleared, true);
  assert.equal(page.window.RTCPeerConnection, page.OriginalPeerConnection);
  assert.equal(page.window.navigator.mediaDevices.getUserMedia, page.originalGetUserMedia);
  assert.equal(page.window.__taveloCallDiagnosticsInstalled, true);
  await page.run();
  assert.equal(page.timers.length, 1, 'a later evaluation in the same page does nothing');
});

test('a tick that comes while the previous one waits is dropped', async () => {
  let release;
  const page = makePage({
    invoke: (command, args) => {
      page.calls.push({ command, args });
      if (command === 'desktop_call_diagnostics_enabled') return Promise.resolve(true);
      return new Promise((resolve) => { release = resolve; });
    },
  });
  await page.run();
  await page.tick();
  await page.tick();
  assert.equal(page.samples().length, 1);
  release(null);
  await settleLong();
  await page.tick();
  assert.deepEqual(page.samples().map((s) => s.sequence), [1, 2]);
});

test('stops after its 450th sample', async () => {
  const page = makePage();
  await page.run();
  for (let i = 0; i < 450; i += 1) await page.tick();
  assert.equal(page.samples().length, 450);
  assert.equal(page.timers[0].cleared, true);
  assert.equal(page.window.RTCPeerConnection, page.OriginalPeerConnection);
});

test('an installation that fails midway keeps what it replaced and runs no timer', async () => {
  const page = makePage({ mediaDevices: false });
  await page.run();
  assert.equal(page.window.__taveloCallDiagnosticsInstalled, true);
  assert.notEqual(page.window.RTCPeerConnection, page.OriginalPeerConnection);
  assert.equal(page.timers.length, 0);
});
