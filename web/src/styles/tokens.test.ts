import { readFileSync } from "node:fs";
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
