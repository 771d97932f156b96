import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const css = readFileSync(join(process.cwd(), "src/styles/tokens.css"), "utf8");

function block(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  expect(start).toBeGreaterThanOrEqual(0);
  const body = css.slice(css.indexOf("{", start) + 1, css.indexOf("}", start));
  const tokens = new Map<string, string>();
  for (const match of body.matchAll(/(--[a-z0-9-]+)\s*:\s*([^;]+);/g)) {
    expect(tokens.has(match[1]), `${match[1]} set twice in ${selector}`).toBe(false);
    tokens.set(match[1], match[2].trim());
  }
  return tokens;
}

describe("theme tokens", () => {
  const light = block(":root");
  const dark = block(':root[data-theme="dark"]');

  it("keeps the primary button hover of the light set in the dark theme", () => {
    expect(light.get("--accent-button-hover")).toBe("#a92922");
    expect(dark.has("--accent-button-hover")).toBe(false);
  });

  it("redefines in the dark set only tokens the light set defines", () => {
    for (const name of dark.keys()) expect(light.has(name), name).toBe(true);
  });

  it("has the brand values of both themes", () => {
    expect([light.get("--accent"), dark.get("--accent")]).toEqual(["#bd3329", "#bd3329"]);
    expect([light.get("--accent-strong"), dark.get("--accent-strong")]).toEqual(["#a92922", "#ff8a7f"]);
    expect([light.get("--canvas"), dark.get("--canvas")]).toEqual(["#fff", "#10161e"]);
    expect(light.get("--presence-away")).toBe("#d99426");
  });
});

describe("stylesheets", () => {
  const sheets = readdirSync(join(process.cwd(), "src/styles")).filter((name) => name.endsWith(".css") && name !== "tokens.css");

  it.each(sheets)("%s takes every colour from the tokens", (name) => {
    const text = readFileSync(join(process.cwd(), "src/styles", name), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
    const literals = [...text.matchAll(/(?:^|[{;])\s*([a-z-]+)\s*:([^;{}]*)/gm)]
      .filter(([, , value]) => /#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch|oklch|oklab)\(|\b(?:white|black)\b/i.test(value))
      .map(([declaration]) => declaration.replace(/^[{;]/, "").trim());
    expect(literals).toEqual([]);
  });
});

describe("live captions", () => {
  const light = block(":root");
  const captions = readFileSync(join(process.cwd(), "src/styles/meeting-captions.css"), "utf8");

  const channels = (hex: string) => {
    const digits = hex.replace("#", "");
    const full = digits.length <= 4 ? [...digits].map((digit) => digit + digit).join("") : digits;
    return [0, 2, 4, 6].map((at) => (at < full.length ? parseInt(full.slice(at, at + 2), 16) / 255 : 1));
  };
  const luminance = ([r, g, b]: number[]) =>
    [r, g, b]
      .map((value) => (value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4))
      .reduce((sum, value, index) => sum + value * [0.2126, 0.7152, 0.0722][index], 0);
  const over = (top: number[], below: number[]) => [0, 1, 2].map((index) => top[index] * top[3] + below[index] * (1 - top[3]));
  const contrast = (a: number[], b: number[]) => {
    const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (high + 0.05) / (low + 0.05);
  };

  it("reads at 4.5:1 or more over a white or a black video in both themes", () => {
    expect(captions).toMatch(/\.meeting-caption-overlay \{[^}]*background: var\(--room-caption-panel\);/);
    const panel = channels(light.get("--room-caption-panel") ?? "");
    for (const room of [[1, 1, 1], [0, 0, 0]]) {
      const behind = over(panel, room);
      for (const text of ["--room-text", "--room-text-soft"]) {
        expect(contrast(channels(light.get(text) ?? ""), behind), text).toBeGreaterThanOrEqual(4.5);
      }
    }
  });
});
