// Reads a message text as tavelo-markup-v1 into blocks and inline runs. Nothing here produces
// HTML: the renderer turns the result into elements whose text is always plain text.

export type MarkupInlineKind = "text" | "strong" | "strike" | "code" | "emphasis";

export interface MarkupInline {
  kind: MarkupInlineKind;
  text: string;
}

export type MarkupLine = MarkupInline[];

export type MarkupBlock =
  | { kind: "codeBlock"; code: string }
  | { kind: "bulletList"; items: MarkupLine[] }
  | { kind: "numberedList"; items: MarkupLine[] }
  | { kind: "quote"; lines: MarkupLine[] }
  | { kind: "line"; content: MarkupLine };

const FENCE = "```";
const BULLET_LINE = /^\s*-\s+(.*)$/su;
const NUMBERED_LINE = /^\s*\d+\.\s+(.*)$/su;
const QUOTE_PREFIX = "> ";

const WORD_CHARACTER = /^[\p{L}\p{Nd}_]$/u;
const WHITE_SPACE = /^\s$/u;

const PAIRED_MARKERS: readonly (readonly [string, MarkupInlineKind])[] = [
  ["**", "strong"],
  ["~~", "strike"],
  ["`", "code"],
];

// Code points, not UTF-16 halves, so that letters outside the basic plane count as letters.
function characterBefore(text: string, index: number): string | undefined {
  if (index <= 0) return undefined;
  const low = text.charCodeAt(index - 1);
  if (low >= 0xdc00 && low <= 0xdfff && index >= 2) {
    const high = text.charCodeAt(index - 2);
    if (high >= 0xd800 && high <= 0xdbff) return text.slice(index - 2, index);
  }
  return text[index - 1];
}

function characterAt(text: string, index: number): string | undefined {
  if (index >= text.length) return undefined;
  return String.fromCodePoint(text.codePointAt(index)!);
}

const isWord = (character: string | undefined) => character !== undefined && WORD_CHARACTER.test(character);
const isSpace = (character: string | undefined) => character !== undefined && WHITE_SPACE.test(character);

function validContent(content: string): boolean {
  return content.length > 0 && !isSpace(content[0]) && !isSpace(content[content.length - 1]);
}

// Every "_" that may close emphasis, in order. Whether one may close depends only on its own
// neighbours, so the list is computed once per line and keeps the scan linear.
function underscoreClosers(text: string): number[] {
  const closers: number[] = [];
  for (let index = text.indexOf("_"); index >= 0; index = text.indexOf("_", index + 1)) {
    if (!isWord(characterAt(text, index + 1)) && !isSpace(characterBefore(text, index))) closers.push(index);
  }
  return closers;
}

export function parseInline(text: string): MarkupLine {
  const nodes: MarkupLine = [];
  let plain = "";
  const flushPlain = () => {
    if (plain) nodes.push({ kind: "text", text: plain });
    plain = "";
  };
  let closers: number[] | undefined;
  let closerIndex = 0;

  let position = 0;
  while (position < text.length) {
    let marker: string | undefined;
    let kind: MarkupInlineKind | undefined;
    let close = -1;
    for (const [candidate, candidateKind] of PAIRED_MARKERS) {
      if (text.startsWith(candidate, position)) {
        marker = candidate;
        kind = candidateKind;
        close = text.indexOf(candidate, position + candidate.length);
        break;
      }
    }
    if (marker === undefined && text[position] === "_") {
      if (!isWord(characterBefore(text, position)) && characterAt(text, position + 1) !== undefined
        && !isSpace(characterAt(text, position + 1))) {
        marker = "_";
        kind = "emphasis";
        closers ??= underscoreClosers(text);
        while (closerIndex < closers.length && closers[closerIndex] <= position) closerIndex += 1;
        close = closerIndex < closers.length ? closers[closerIndex] : -1;
      } else {
        plain += "_";
        position += 1;
        continue;
      }
    }
    if (marker === undefined || kind === undefined) {
      plain += text[position];
      position += 1;
      continue;
    }
    const content = close < 0 ? "" : text.slice(position + marker.length, close);
    if (close < 0 || !validContent(content)) {
      // Not a run: the marker is literal text and the scan goes on right after it.
      plain += marker;
      position += marker.length;
      continue;
    }
    flushPlain();
    nodes.push({ kind, text: content });
    position = close + marker.length;
  }
  flushPlain();
  return nodes;
}

export function parseMarkup(text: string): MarkupBlock[] {
  const lines = text.split("\n");
  const isFence = (line: string) => line.trim() === FENCE;
  // The next fence after each line, found from the end so a text of many fences stays linear.
  const nextFence = new Array<number>(lines.length).fill(-1);
  for (let index = lines.length - 2, following = -1; index >= 0; index -= 1) {
    if (isFence(lines[index + 1])) following = index + 1;
    nextFence[index] = following;
  }

  const blocks: MarkupBlock[] = [];
  let index = 0;
  while (index < lines.length) {
    const line = lines[index];
    if (isFence(line) && nextFence[index] >= 0) {
      const closing = nextFence[index];
      blocks.push({ kind: "codeBlock", code: lines.slice(index + 1, closing).join("\n") });
      index = closing + 1;
      continue;
    }
    const listKind = BULLET_LINE.test(line) ? "bulletList" : NUMBERED_LINE.test(line) ? "numberedList" : undefined;
    if (listKind) {
      const pattern = listKind === "bulletList" ? BULLET_LINE : NUMBERED_LINE;
      const items: MarkupLine[] = [];
      // A list runs while lines match its pattern; a fence line never matches either.
      for (let match = pattern.exec(line); match; match = index < lines.length ? pattern.exec(lines[index]) : null) {
        items.push(parseInline(match[1]));
        index += 1;
      }
      blocks.push({ kind: listKind, items });
      continue;
    }
    if (line.startsWith(QUOTE_PREFIX)) {
      const quoted: MarkupLine[] = [];
      while (index < lines.length && lines[index].startsWith(QUOTE_PREFIX)) {
        quoted.push(parseInline(lines[index].slice(QUOTE_PREFIX.length)));
        index += 1;
      }
      blocks.push({ kind: "quote", lines: quoted });
      continue;
    }
    blocks.push({ kind: "line", content: parseInline(line) });
    index += 1;
  }
  return blocks;
}
