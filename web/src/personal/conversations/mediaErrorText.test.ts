import { describe, expect, it } from "vitest";

import { MESSAGES_FAILED, OLDER_FAILED, mediaErrorText } from "./useOpenConversation";

const english = (_german: string, text: string) => text;

describe("media error text", () => {
  it.each([
    [MESSAGES_FAILED, "Messages could not be loaded. Try again."],
    [OLDER_FAILED, "Older messages could not be loaded. Try again."],
    ["Zeitüberschreitung", "Zeitüberschreitung"],
  ])("shows %s in English as %s", (error, shown) => {
    expect(mediaErrorText(error, english)).toBe(shown);
  });
});
