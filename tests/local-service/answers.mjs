// Answers a test puts in place of the service's own for a method and path: what a faulty
// service, or a page in between (a captive portal, a proxy), sends instead of the answer. Each
// stays until cleared and counts the requests it answered. Only the control routes under
// /__local/ set and clear them.

// A kind of answer and what it makes of the service's own answer.
const KINDS = {
  // A web page with status 200, as a captive portal or a proxy's notice gives.
  html: () => ({
    status: 200,
    headers: { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' },
    body: '<!doctype html><html><head><title>Anmeldung</title></head><body><h1>Bitte am WLAN anmelden</h1></body></html>',
  }),
  // The first half of the answer's JSON, sent whole: a writer that stopped part-way.
  truncated: (answer) => ({ ...answer, body: Buffer.from(answer.body).subarray(0, Math.floor(Buffer.byteLength(answer.body) / 2)) }),
  // The first text under `field` with a byte that is no UTF-8 in its middle.
  'ill-formed-byte': (answer, { field }) => withText(answer, field, (text) => {
    const middle = Math.floor(text.length / 2);
    return [escaped(text.slice(0, middle)), Buffer.from([0xff]), escaped(text.slice(middle))];
  }),
  // The first text under `field` made `length` characters long (5,000,000 unless given).
  'long-text': (answer, { field, length = 5_000_000 }) => withText(answer, field, () => [escaped(longText(length))]),
  // An array nested `depth` levels deep (100,000 unless given) in place of the answer.
  deep: (answer, { depth = 100_000 }) => ({ ...answer, body: '['.repeat(depth) + ']'.repeat(depth) }),
};

export const ANSWER_KINDS = Object.keys(KINDS);

// A text as it stands between the quotes of a JSON string.
const escaped = (text) => Buffer.from(JSON.stringify(text).slice(1, -1));

function longText(length) {
  const words = 'Ein sehr langer Text, der nicht enden will. ';
  return words.repeat(Math.ceil(length / words.length)).slice(0, length);
}

// The answer with the first string under key `field` (depth first) written as the bytes that
// `pieces` makes of it; unchanged when it has none.
function withText(answer, field, pieces) {
  const marker = `\u0000tavelo-local-answer-${Math.random()}\u0000`;
  let original = null;
  const mark = (value) => {
    if (original !== null || value === null || typeof value !== 'object') return value;
    for (const key of Object.keys(value)) {
      if (original !== null) break;
      if (key === field && typeof value[key] === 'string') {
        original = value[key];
        value[key] = marker;
      } else {
        mark(value[key]);
      }
    }
    return value;
  };
  const text = JSON.stringify(mark(JSON.parse(String(answer.body))));
  if (original === null) return answer;
  const [before, after] = text.split(JSON.stringify(marker));
  return { ...answer, body: Buffer.concat([Buffer.from(`${before}"`), ...pieces(original), Buffer.from(`"${after}`)]) };
}

export class Answers {
  constructor() {
    this.answers = new Map(); // "METHOD path" -> { kind, options, arrived }
  }

  // Throws on a kind it does not know.
  set(method, path, kind, options = {}) {
    if (!KINDS[kind]) throw new Error(`answer muss eines von ${ANSWER_KINDS.join(', ')} sein.`);
    this.answers.set(`${method} ${path}`, { kind, options, arrived: 0 });
  }

  // The answer to send for this request: the service's own unless a test set another.
  apply(method, path, answer) {
    const set = this.answers.get(`${method} ${path}`);
    if (!set || answer.status < 200 || answer.status > 299) return answer;
    set.arrived += 1;
    return KINDS[set.kind](answer, set.options);
  }

  list() {
    return [...this.answers].map(([key, { kind, arrived }]) => ({ key, kind, arrived }));
  }

  // Ends the answer set for the method and path (every one without them); tells how many
  // requests it answered.
  clear(method, path) {
    if (method === undefined && path === undefined) {
      this.answers.clear();
      return 0;
    }
    const key = `${method} ${path}`;
    const arrived = this.answers.get(key)?.arrived ?? 0;
    this.answers.delete(key);
    return arrived;
  }
}
