// End to end: personal messaging in the real window against the local service and its real
// XMPP server. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import jsQR from 'jsqr';
import { PNG } from 'pngjs';

import { until } from '../support/harness.mjs';
import { artifacts, seen, service, startInConversation, testHome } from './localProgram.mjs';
import { settled } from './screenVisits.mjs';

// Chromium's fake microphone records the voice memo.
const { env } = testHome('tavelo-e2e-messaging-', ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']);
let session;
let app;

before(async () => {
  session = await startInConversation(env, 'messaging');
  ({ app } = session);
});

after(() => session?.stop());

const rowCount = (id) => app.page.$$eval(`[data-message-id="${id}"]`, (rows) => rows.length);

// The local service's ids are not those of outbox entries, so a fresh start offers everything.
test('on a fresh start the sample messages offer their actions and the shared media show the sample picture', async () => {
  const buttons = (id) => app.page.$$eval(`[data-message-id="${id}"] button`, (list) => list.map((b) => b.textContent.trim()));
  assert.ok((await buttons('msg-3')).includes('Antworten'), (await buttons('msg-3')).join(', '));
  const own = await buttons('msg-2');
  for (const name of ['Antworten', 'Bearbeiten', 'Für mich löschen', 'Für alle löschen']) assert.ok(own.includes(name), own.join(', '));
  await app.page.click('button[aria-label="Informationen einblenden"]');
  await until('the shared media', async () => (await app.page.$$('.shared-media-grid > *')).length > 0, 10000);
  await app.page.click('button[aria-label="Informationen ausblenden"]');
});

test('an event pushed through the XMPP server makes the open conversation read everything again', async () => {
  await until('a realtime session', async () => (await seen()).includes('POST /api/mobile/messenger/realtime-session 200'));
  // Connecting takes some tens of milliseconds; the push is only delivered once online.
  await new Promise((resolve) => setTimeout(resolve, 1500));

  // Only a reconciling refresh drops a message that the server no longer has; the plain polls
  // of the first minute do not, so its disappearance is the realtime event's doing.
  const { body: state } = await service('GET', '/__local/state');
  const conversationId = 'local-conversation-1';
  const messages = { ...state.messages, [conversationId]: state.messages[conversationId].filter((m) => m.messageId !== 'msg-1') };
  await service('POST', '/__local/state', { messages });
  assert.equal(await rowCount('msg-1'), 1);
  await service('DELETE', '/__local/log');

  const pushed = await service('POST', '/__local/realtime/push', {
    body: {
      contract: 'tavelo-personal-realtime/v1',
      eventId: 'e2e-event-1',
      type: 'personal.message.deleted',
      conversationId,
      messageId: 'msg-1',
      occurredAtUtc: new Date().toISOString(),
    },
  });
  assert.equal(pushed.status, 200, JSON.stringify(pushed.body));
  await until('the deleted message to vanish', async () => (await rowCount('msg-1')) === 0, 3000);
  const log = await seen();
  assert.ok(log.includes(`GET /api/mobile/messenger/conversations/${conversationId} 200`), log.join(', '));
  assert.ok(log.includes('GET /api/mobile/messenger/conversations 200'), log.join(', '));
  await app.page.screenshot({ path: join(artifacts, 'e2e-messaging-realtime.png') });
});

// The centre of the first element matching the selector, and what the window has there.
const pointOf = (selector) => app.page.$eval(selector, (element) => {
  const box = element.getBoundingClientRect();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  return { x, y, hit: element.contains(document.elementFromPoint(x, y)) };
});

test('on a short message the hover toolbar keeps one line and a click on the visible reaction chip removes that reaction', async () => {
  const { page } = app;
  const row = '[data-message-id="msg-3"]';
  await page.hover(`${row} .message-bubble`);
  const toolbar = await page.$eval(`${row} .message-actions`, (bar) => {
    const buttons = [...bar.querySelectorAll('button')].map((button) => button.getBoundingClientRect().top);
    return { lines: new Set(buttons.map(Math.round)).size };
  });
  assert.equal(toolbar.lines, 1, 'the toolbar wraps');
  await page.click(`${row} button[aria-label^="Mit 👍 reagieren: "]`);
  const chip = `${row} .message-reaction`;
  await page.waitForSelector(chip, { timeout: 10000 });
  // The pointer stays on the row, so its toolbar is drawn while the chip is clicked.
  await page.hover(`${row} .message-bubble`);
  const point = await pointOf(chip);
  assert.equal(point.hit, true, 'the toolbar covers the reaction chip');
  await page.mouse.click(point.x, point.y);
  await page.waitForSelector(chip, { hidden: true, timeout: 10000 });
  const { body: state } = await service('GET', '/__local/state');
  const message = state.messages['local-conversation-1'].find((m) => m.messageId === 'msg-3');
  assert.deepEqual(message.receiverReactions, []);
});

// As the user met it: the conversation goes on below the locked message, whose preview's top
// lies above the list's top and whose button is in the middle of the list; the bought picture
// downloads slowly. Its drawn size must not change while it arrives nor once it is drawn.
test('after Für 2,5 Coins öffnen the bought message stays where the user clicked it while its picture downloads and once it is drawn', async (t) => {
  const { page } = app;
  // Back at the newest message, where the next tests send and receive.
  t.after(() => until('the list at its bottom', () => page.evaluate(() => {
    const list = document.querySelector('.message-list');
    list.scrollTop = list.scrollHeight;
    return list.scrollHeight - list.scrollTop - list.clientHeight < 2 && list.querySelector('[data-message-id="msg-later-15"]') !== null;
  }), 10000));
  const conversationId = 'local-conversation-1';
  const { body: state } = await service('GET', '/__local/state');
  const later = Array.from({ length: 16 }, (_, i) => ({
    messageId: `msg-later-${i}`, isOutgoing: false, messageText: `Danach ${i}`, senderPseudo: 'jonas.berg', isRead: true,
    sendTimestampUtc: new Date(Date.now() - (16 - i) * 1000).toISOString(),
  }));
  await service('POST', '/__local/state', { messages: { ...state.messages, [conversationId]: [...state.messages[conversationId], ...later] } });
  await until('the later messages', async () => (await rowCount('msg-later-15')) === 1, 15000);
  // The list draws only the rows near its view: scroll up until the locked message is drawn.
  await until('the locked message', () => page.evaluate(() => {
    if (document.querySelector('[data-message-id="msg-4"] .message-media--locked button')) return true;
    document.querySelector('.message-list').scrollTop = 0;
    return false;
  }), 15000);
  // Where the user had it: the row's top 57 px above the list's top.
  await page.evaluate(() => {
    const list = document.querySelector('.message-list');
    const row = document.querySelector('[data-message-id="msg-4"]');
    list.scrollTop += row.getBoundingClientRect().top - (list.getBoundingClientRect().top - 57);
  });
  await settled(page);

  const place = (point) => page.evaluate((at) => {
    const list = document.querySelector('.message-list').getBoundingClientRect();
    const row = document.querySelector('[data-message-id="msg-4"]');
    const box = row.getBoundingClientRect();
    const locked = row.querySelector('.message-media--locked');
    const picture = (locked ? locked.querySelector('img') : row.querySelector('.message-media__open')).getBoundingClientRect();
    const bought = row.querySelector('.message-media__open img');
    const button = locked?.querySelector('button').getBoundingClientRect();
    return {
      list: { top: list.top, bottom: list.bottom },
      row: { top: box.top, bottom: box.bottom },
      picture: { top: picture.top, height: picture.height },
      drawn: Boolean(bought?.complete && bought.naturalWidth > 0) && bought.getBoundingClientRect().height,
      button: button && { x: button.x + button.width / 2, y: button.y + button.height / 2 },
      underPointer: at ? row.contains(document.elementFromPoint(at.x, at.y)) : null,
    };
  }, point);
  const before = await place();
  assert.ok(before.row.top < before.list.top && before.button.y > before.list.top && before.button.y < before.list.bottom, JSON.stringify(before));
  assert.ok(before.picture.height > 100, 'the locked preview is drawn');
  const stays = (now, when) => {
    const where = `${when}: ${JSON.stringify({ before, now })}`;
    assert.ok(Math.abs(now.row.top - before.row.top) <= 4, `the bought message moved (${where})`);
    assert.ok(Math.abs(now.picture.top - before.picture.top) <= 4 && Math.abs(now.picture.height - before.picture.height) <= 4,
      `the picture does not take its preview's place (${where})`);
    assert.ok(now.row.bottom <= now.list.bottom && now.underPointer, `the place the user clicked no longer shows the bought message (${where})`);
  };

  const picture = { method: 'GET', path: '/__local/library/atelier.jpg' };
  await service('POST', '/__local/holds', picture);
  try {
    await service('DELETE', '/__local/log');
    await page.mouse.move(before.button.x, before.button.y);
    await page.mouse.click(before.button.x, before.button.y);
    await until('the bought item', () => page.$('[data-message-id="msg-4"] .message-media__open'), 15000);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    stays(await place(before.button), 'while the picture downloads');
    const { body: holds } = await service('GET', '/__local/holds');
    assert.ok(holds.some((hold) => hold.key === `GET ${picture.path}` && hold.arrived > 0), 'the bought picture is not asked for');
  } finally {
    await service('POST', '/__local/holds/release', picture);
  }
  await until('the bought picture drawn', async () => (await place()).drawn, 15000);
  // A poll after the purchase's own reload finds the list as it is.
  const reloads = async () => (await seen()).filter((entry) => entry === `GET /api/mobile/messenger/conversations/${conversationId} 200`).length;
  await until('a poll after the purchase', async () => (await reloads()) >= 2, 15000);
  await settled(page);
  const after = await place(before.button);
  await page.screenshot({ path: join(artifacts, 'e2e-messaging-bought.png') });
  stays(after, 'once the picture is drawn');
  assert.ok(Math.abs(after.drawn - before.picture.height) <= 4, `the picture is drawn ${after.drawn} px high, its preview ${before.picture.height} px`);
});

const rowsWithText = (text) =>
  app.page.$$eval('[data-message-id]', (rows, wanted) => rows.filter((row) => row.textContent.includes(wanted)).length, text);

test('a written message and a recorded voice memo are sent and listed once', async () => {
  const { page } = app;
  await service('DELETE', '/__local/log');
  const text = `Grüße aus dem Test ${Date.now()}`;
  await page.type('textarea[aria-label="Nachricht"]', text);
  await page.keyboard.press('Enter');
  await until('the sent message', async () => (await rowsWithText(text)) === 1);
  // A poll later the server's copy has replaced the outbox entry, still once.
  await new Promise((resolve) => setTimeout(resolve, 5000));
  assert.equal(await rowsWithText(text), 1);

  await page.click('button[aria-label="Sprachmemo aufnehmen"]');
  await page.waitForSelector('button[aria-label="Aufnahme beenden"]', { timeout: 10000 });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await page.click('button[aria-label="Aufnahme beenden"]');
  await page.waitForSelector('.composer-attachment[data-kind="memo"]', { timeout: 20000 });
  await page.click('button[aria-label="Nachricht senden"]');
  await until('the memo message', async () => (await page.$$('.composer-attachment')).length === 0);
  // The sent memo plays from the address the service gave it.
  await until('the memo player', () => page.evaluate(() => {
    const player = document.querySelector('.message-row .message-media audio');
    if (player?.error) throw new Error(`the memo does not play: ${player.src}`);
    return (player?.readyState ?? 0) >= 1;
  }), 20000);

  const log = await seen();
  assert.ok(log.includes('POST /api/mobile/messenger/conversations/local-conversation-1/messages 200'), log.join(', '));
  assert.ok(log.includes('POST /api/mobile/messenger/memos 200'), log.join(', '));
  assert.ok(log.some((entry) => /^PUT \/api\/mobile\/messenger\/memos\/[^/]+\/content 200$/.test(entry)), log.join(', '));
  const { body: state } = await service('GET', '/__local/state');
  const memos = Object.values(state.memos ?? {});
  assert.equal(memos.length, 1);
  assert.ok(memos[0].contentBytes > 1000 && memos[0].contentType.startsWith('audio/'), JSON.stringify(memos[0]));
  const sent = state.messages['local-conversation-1'].filter((m) => m.isOutgoing && m.messageText === text);
  assert.equal(sent.length, 1);
  await page.screenshot({ path: join(artifacts, 'e2e-messaging-composer.png') });
});

test('at 900 px the voice memo player fits the message list', async () => {
  const { page } = app;
  const cdp = await page.createCDPSession();
  try {
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 900, height: 800, deviceScaleFactor: 1, mobile: false });
    await until('a 900 px window', () => page.evaluate(() => window.innerWidth === 900));
    await settled(page);
    const fit = await page.evaluate(() => {
      const list = document.querySelector('.message-list');
      const player = list.querySelector('.message-media audio').getBoundingClientRect();
      return { scrolls: list.scrollWidth > list.clientWidth, inside: player.right <= list.getBoundingClientRect().right };
    });
    await page.screenshot({ path: join(artifacts, 'e2e-messaging-memo-900.png') });
    assert.deepEqual(fit, { scrolls: false, inside: true });
  } finally {
    await cdp.send('Emulation.clearDeviceMetricsOverride');
    await cdp.detach();
  }
});

test('a long paste is cut at a whole character, sent exactly as the composer shows it, and its notice leaves with the send', async () => {
  const { page } = app;
  const field = 'textarea[aria-label="Nachricht"]';
  const notice = 'Eine Nachricht hat höchstens 8000 Zeichen; der Rest wurde nicht übernommen.';
  const notices = () => page.$$eval('.composer-stack .form-error', (lines) => lines.map((line) => line.textContent));
  // The 8000th unit is a letter before its accent, the emoji after it does not fit either.
  const kept = `x${'ä'.repeat(7998)}`;
  await page.$eval(field, (box, pasted) => {
    box.focus();
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, `${kept}o\u0308😀 und der Rest`);
  await until('the cut text in the field', () => page.$eval(field, (box, wanted) => box.value === wanted, kept));
  assert.deepEqual(await notices(), [notice]);
  await page.keyboard.press('Enter');
  await until('the sent long message', async () => (await page.$eval(field, (box) => box.value)) === '');
  await until('the notice to go', async () => !(await notices()).includes(notice));
  const { body: state } = await service('GET', '/__local/state');
  const sent = state.messages['local-conversation-1'].filter((m) => m.isOutgoing && m.messageText.startsWith('xää'));
  assert.equal(sent.length, 1);
  assert.equal(sent[0].messageText, kept);
});

test('the own QR invitation decodes back to the link the service minted', async () => {
  const { page } = app;
  await page.click('.conversation-rail__actions .primary-button');
  await page.click('.new-conversation-modal [role="tab"]:nth-child(2)');
  await page.click('.qr-connect-grid .primary-button');
  const picture = await page.waitForSelector('.qr-result img', { timeout: 15000 });
  const source = await picture.evaluate((img) => img.src);
  const [, base64] = /^data:image\/png;base64,(.+)$/.exec(source) ?? [];
  assert.ok(base64, source.slice(0, 40));
  const png = PNG.sync.read(Buffer.from(base64, 'base64'));
  const decoded = jsQR(new Uint8ClampedArray(png.data), png.width, png.height);
  assert.ok(decoded, 'no QR code found in the picture');

  const { body: state } = await service('GET', '/__local/state');
  const tokens = Object.keys(state.qrInvites ?? {});
  assert.equal(tokens.length, 1, JSON.stringify(tokens));
  assert.equal(decoded.data, `https://tavelo.app/qr-invites/${tokens[0]}`);
  assert.equal(await app.text('.qr-result code'), decoded.data);
  await page.screenshot({ path: join(artifacts, 'e2e-messaging-qr.png') });
  await page.click('.new-conversation-modal .tavelo-modal__header button');
});

test('200 messages arriving in quick succession in the open conversation are all reachable, each once', async () => {
  // The page's realtime connection is up since the first test.
  const { page } = app;
  const sent = [];
  // About 20 a second, as a busy chat writes: slow enough that the page's refreshes land
  // between them, each overlapping the one before.
  for (let i = 0; i < 200; i += 1) {
    const next = new Promise((resolve) => setTimeout(resolve, 50));
    const { status, body } = await service('POST', '/__local/conversations/local-conversation-1/incoming', { messageText: `Schnell ${i}` });
    assert.equal(status, 200, JSON.stringify(body));
    sent.push(body.messageId);
    await next;
  }
  // The list draws only the rows near its view: every row is reached by scrolling through it,
  // a screen at a time, and none is drawn twice on any screen.
  const reachable = () => page.evaluate(async () => {
    const list = document.querySelector('.message-list');
    const seen = [];
    let twice = 0;
    for (let screens = 0, top = 0; screens < 500; screens += 1, top += list.clientHeight) {
      list.scrollTop = top;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const ids = [...list.querySelectorAll('[data-message-id]')].map((row) => row.getAttribute('data-message-id'));
      if (new Set(ids).size !== ids.length) twice += 1;
      seen.push(...ids);
      if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) break;
    }
    return { ids: [...new Set(seen)], twice };
  });
  await until('the newest message of the burst', async () => (await reachable()).ids.includes(sent.at(-1)), 30000);
  // What is not on the screen yet is one "Ältere Nachrichten laden" away, page by page: at most
  // the pages the conversation fills.
  const olderButton = '.message-list__older';
  for (let pages = 0; pages < 6 && (await page.$(olderButton)); pages += 1) {
    await page.waitForSelector(`${olderButton}:not([disabled])`, { timeout: 30000 });
    await page.click(olderButton);
    await until('the older page', async () => !(await page.$(`${olderButton}[disabled]`)), 30000);
  }
  await until('every message of the burst', async () => {
    const { ids } = await reachable();
    return sent.every((id) => ids.includes(id));
  }, 30000);
  const { ids, twice } = await reachable();
  const rows = ids.filter((id) => id.startsWith('msg-in-'));
  assert.equal(twice, 0, 'each message once');
  assert.equal(rows.length, sent.length, 'each message once');
  assert.deepEqual(new Set(rows), new Set(sent));
  // The conversation's first messages are still there above the burst.
  assert.ok(ids.includes('msg-2'));
  await page.screenshot({ path: join(artifacts, 'e2e-messaging-burst.png') });
});
