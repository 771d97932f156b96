import { afterEach, describe, expect, it, vi } from "vitest";

import { announce } from "./announce";

afterEach(() => {
  delete window.__TAVELO__;
  vi.restoreAllMocks();
});

describe("an announcement", () => {
  it.each([
    ["goes to the shell, trimmed", "visible", "  Nachricht gesendet. ", ["Nachricht gesendet."]],
    ["is not made of blanks", "visible", "  ", []],
    ["is not made by a window hidden in the tray", "hidden", "Ana: Hallo", []],
  ] as const)("%s", (_case, visibility, text, expected) => {
    const spoken: string[] = [];
    window.__TAVELO__ = { invoke: async () => null as never, listen: () => () => {}, announce: (said) => spoken.push(said) };
    vi.spyOn(document, "visibilityState", "get").mockReturnValue(visibility);
    announce(text);
    expect(spoken).toEqual(expected);
  });

  it("is dropped outside the shell, and by a shell without announcements", () => {
    expect(() => announce("Hallo")).not.toThrow();
    window.__TAVELO__ = { invoke: async () => null as never, listen: () => () => {} };
    expect(() => announce("Hallo")).not.toThrow();
  });
});
