import { describe, expect, it } from "vitest";

import { failureDetail, shownFailure, isChannelAccessLoss, isSendConflict, sendFailureKind, workspaceErrorText } from "./workspaceFailures";

describe("a failed workspace send", () => {
  it.each([
    ["[workspace-http-status:422] [validation-failed] Text zu lang", true],
    ["[workspace-http-status:409] Konflikt", true],
    ["[workspace-http-status:403] Workspace API antwortete mit Status 403.", true],
    ["[workspace-http-status:500] Workspace API antwortete mit Status 500.", false],
    // The retry delay is no status.
    ["[workspace-http-status:429] Workspace-Anfragen sind vorübergehend pausiert. Erneuter Versuch in 404 Sekunden.", false],
    ["[workspace-http-status:503] Kanal 410 ist ungültig", false],
    ["409: Ältere gespeicherte Nachricht bitte prüfen und ausdrücklich erneut versuchen.", true],
    // A lost session or device permission waits for the next session instead.
    ["Die Workspace-Berechtigung oder Gerätesitzung wurde geändert. Bitte Workspace erneut auswählen.", false],
    ["Keine gespeicherte Tavelo-Sitzung vorhanden.", false],
    ["Die Tavelo-Sitzung ist abgelaufen.", false],
    ["Die Workspace-Mitgliedschaft wurde geändert.", true],
    ["Die Workspace-ID ist UNGÜLTIG.", true],
    ["Die Workspace-API-Methode ist nicht erlaubt.", true],
    ["Forbidden", true],
    ["Netzwerkfehler nach 404 ms", false],
    ["Der Workspace ist nicht mehr aktiv. Bitte Workspace erneut auswählen.", false],
  ])("%s → permanent %s", (text, permanent) => {
    expect(isSendConflict(text)).toBe(permanent);
    expect(isSendConflict(new Error(text))).toBe(permanent);
  });
});

describe("a failed channel refresh", () => {
  it.each([
    ["[workspace-http-status:403] [channel-forbidden] Kein Zugriff", true],
    ["[workspace-http-status:401] Abgelaufen", true],
    ["[workspace-http-status:404] Kanal fehlt", false],
    ["[workspace-http-status:429] Workspace-Anfragen sind vorübergehend pausiert. Erneuter Versuch in 403 Sekunden.", false],
    ["Request UNAUTHORIZED", true],
    ["forbiddenness", false],
    ["Netzwerk getrennt", false],
  ])("%s → rights lost %s", (text, lost) => {
    expect(isChannelAccessLoss(text)).toBe(lost);
  });
});

it("an empty failure reads as the load failure, any other value as its text", () => {
  expect(workspaceErrorText(undefined)).toBe("Workspace konnte nicht geladen werden.");
  expect(workspaceErrorText("")).toBe("Workspace konnte nicht geladen werden.");
  expect(workspaceErrorText(new Error("kaputt"))).toBe("kaputt");
  expect(workspaceErrorText(42)).toBe("42");
});

describe("the kind of a queued message's failure", () => {
  it.each([
    ["error sending request: Failed to connect to 127.0.0.1 port 47443: Couldn't connect to server", "connection"],
    ["", "connection"],
    ["Die Tavelo-Sitzung ist abgelaufen.", "session"],
    ["Keine gespeicherte Tavelo-Sitzung vorhanden.", "session"],
    ["Die Workspace-Berechtigung oder Gerätesitzung wurde geändert. Bitte Workspace erneut auswählen.", "session"],
    ["Die Workspace-Sitzung konnte nicht erneuert werden.", "session"],
    ["Der Workspace ist nicht mehr aktiv. Bitte Workspace erneut auswählen.", "session"],
    // A refusal that only quotes a session text stays a refusal.
    ["[workspace-http-status:409] Die Tavelo-Sitzung ist abgelaufen.", "conflict"],
    ["[workspace-http-status:422] [validation-failed] Text zu lang", "conflict"],
    ["[workspace-http-status:503] Workspace API antwortete mit Status 503.", "service"],
  ])("%s → %s", (text, kind) => {
    expect(sendFailureKind(text)).toBe(kind);
  });

  it("keeps the service's own words of a refusal", () => {
    expect(failureDetail("[workspace-http-status:422] [validation-failed] Text zu lang")).toBe("Text zu lang");
    expect(failureDetail("409: Ältere gespeicherte Nachricht bitte prüfen.")).toBe("Ältere gespeicherte Nachricht bitte prüfen.");
  });
});

describe("the error line's text of a failure", () => {
  it.each([
    ["[workspace-http-status:422] Der Workspace-Name muss 2 bis 100 Zeichen haben.", "Der Workspace-Name muss 2 bis 100 Zeichen haben."],
    [new Error("[workspace-http-status:409] [workspace-file-scan-pending] Scan läuft."), "Scan läuft."],
    ["[workspace-http-status:500] ", "[workspace-http-status:500] "],
    ["Die Workspace-Sitzung ist abgelaufen.", "Die Workspace-Sitzung ist abgelaufen."],
    ["", "Workspace konnte nicht geladen werden."],
    [
      new Error("error sending request: CONNECT tunnel failed, response 407"),
      "Der Proxy verlangt eine Anmeldung. Bitte die Proxy-Zugangsdaten in den Systemeinstellungen prüfen.",
    ],
  ])("shows %s as %s", (failure, shown) => {
    expect(shownFailure(failure, (german) => german)).toBe(shown);
  });
});
