import { beforeEach, describe, expect, it } from "vitest";

import {
  UPDATE_PREFERENCES_KEY,
  loadUpdatePreferences,
  parseUpdatePreferences,
  saveUpdatePreferences,
} from "./updatePreferences";

describe("update preferences", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    [null, "stable", "automatic"],
    ["not json", "stable", "automatic"],
    ["null", "stable", "automatic"],
    ['"stable"', "stable", "automatic"],
    ['{"channel":"rollback","mode":"automatic"}', "rollback", "notify"],
    ['{"channel":"rollback"}', "rollback", "notify"],
    ['{"channel":"beta","mode":"notify"}', "stable", "notify"],
    ['{"channel":"stable","mode":"later"}', "stable", "automatic"],
    ['{"mode":"notify"}', "stable", "notify"],
    ['{"channel":"ROLLBACK","mode":"notify"}', "stable", "notify"],
  ])("reads %s as channel %s with mode %s", (text, channel, mode) => {
    expect(parseUpdatePreferences(text)).toEqual({ channel, mode });
  });

  it("stores only the two fields, with a rollback forced to notify, and reads them back", () => {
    expect(saveUpdatePreferences({ channel: "rollback", mode: "automatic" })).toEqual({
      channel: "rollback",
      mode: "notify",
    });
    expect(localStorage.getItem(UPDATE_PREFERENCES_KEY)).toBe('{"channel":"rollback","mode":"notify"}');
    saveUpdatePreferences({ channel: "stable", mode: "notify" });
    expect(loadUpdatePreferences()).toEqual({ channel: "stable", mode: "notify" });
  });
});
