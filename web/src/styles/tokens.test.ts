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
