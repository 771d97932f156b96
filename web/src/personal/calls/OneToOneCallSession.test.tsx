import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { initialView } from "./callController";
import type { CallView } from "./callController";
import { readRuntimeConfig } from "./callRecords";
import { callScreenModel } from "./callScreenModel";
import { OneToOneCallSession } from "./OneToOneCallSession";

const config = ({ initiator = true, role = "user", video = true } = {}) =>
  readRuntimeConfig({
    callId: "call-1",
    offerId: "offer-1",
    mode: video ? "audio-video" : "audio",
    role,
    participant: { id: "u1", displayName: "Ana" },
    counterpart: { id: "u2", displayName: "", pseudo: "bo" },
    capabilities: { audio: true, video },
    callControl: { isInitiator: initiator, baseUrl: "https://calls.fenro.cloud", token: "t" },
    mediaBaseUrl: "https://media.fenro.cloud",
  });

const view = (patch: Partial<CallView> = {}): CallView => {
  const state = patch.state ?? "";
  return { ...initialView(config()), record: state ? { callId: "call-1", roomId: "r", state, acceptedAtUtc: "" } : null, ...patch };
};

describe("call screen", () => {
  // [case, view, config, label, state text, ring, accept, start media, end enabled]
  it.each([
    ["preparing", view(), config(), "Anruf wird vorbereitet", "preparing", false, false, false, false],
    ["created, initiator", view({ state: "created" }), config(), "Anruf wird vorbereitet", "created", true, false, false, true],
    ["created, recipient", view({ state: "created" }), config({ initiator: false }), "Anruf wird vorbereitet", "created", false, true, false, true],
    ["ringing, initiator", view({ state: "ringing" }), config(), "Warte auf Gegenstelle", "ringing", false, false, true, true],
    ["pending, recipient", view({ state: "pending" }), config({ initiator: false }), "Anruf wird vorbereitet", "pending", false, true, false, true],
    ["pending, profile side", view({ state: "pending" }), config({ initiator: false, role: "Producer" }), "Anruf wird vorbereitet", "pending", false, true, true, true],
    ["accepted", view({ state: "accepted" }), config(), "Bereit", "accepted", false, false, true, true],
    ["media connected", view({ state: "active", mediaConnected: true }), config(), "Verbunden", "connected", false, false, false, true],
    [
      "media reconnecting",
      view({ state: "active", mediaConnected: true, mediaReconnecting: true }),
      config(),
      "Verbindung wird wiederhergestellt",
      "reconnecting",
      false,
      false,
      false,
      true,
    ],
    ["an error", view({ state: "active", error: "kaputt" }), config(), "Verbindungsproblem", "active", false, false, true, true],
    ["ended", view({ state: "ended" }), config(), "Anruf beendet", "ended", false, false, false, false],
    ["SDK loaded, no record", view({ sdkLoaded: true }), config(), "Anruf wird vorbereitet", "preparing", false, false, false, true],
  ])("%s", (_case, shown, cfg, label, stateText, ring, accept, startMedia, endEnabled) => {
    const model = callScreenModel(shown, cfg);
    expect([model.connectionLabel, model.connectionState]).toEqual([label, stateText]);
    expect([model.showRing, model.showAccept, model.showStartMedia, model.endEnabled]).toEqual([ring, accept, startMedia, endEnabled]);
  });

  it("enables the own-media buttons only with connected media and the call's capability", () => {
    const audioOnly = callScreenModel(view({ mediaConnected: true }), config({ video: false }));
    expect([audioOnly.microphoneEnabled, audioOnly.cameraEnabled]).toEqual([true, false]);
    const before = callScreenModel(view(), config());
    expect([before.microphoneEnabled, before.cameraEnabled]).toEqual([false, false]);
  });
});

describe("call screen in the page", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("shows its titles and markers and switches between the large and the compact view", () => {
    vi.useFakeTimers();
    render(<OneToOneCallSession config={config({ video: false })} onOfferAction={async () => undefined} />);
    const root = screen.getByTestId("one-to-one-call-session");
    expect(root.getAttribute("data-tavelo-call-offer")).toBe("offer-1");
    expect(screen.getByRole("heading").textContent).toBe("bo");
    expect(screen.getByText("Audioanruf")).toBeTruthy();
    expect(screen.getByText("Nur Audio")).toBeTruthy();
    // Said as a user would, while the call's media code loads.
    expect(screen.getByText("Audio und Video werden geladen …")).toBeTruthy();
    expect(screen.getByTestId("one-to-one-call-socket-state").getAttribute("aria-label")).toBe("Call-Control verbindet");
    const toggle = screen.getByRole("button", { name: "Kompakte Ansicht" });
    expect(toggle.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(toggle);
    expect(screen.getByRole("button", { name: "Große Ansicht" }).getAttribute("aria-pressed")).toBe("false");
    expect(root.className).toContain("one-to-one-call--compact");
  });

  it("names the cause of a transport failure met by the offer's end", async () => {
    // The call record never answers: the screen stays with its runtime loaded and no record.
    vi.stubGlobal("fetch", () => new Promise(() => {}));
    const offerAction = vi.fn(async () => {
      throw "error sending request: Received HTTP code 403 from proxy after CONNECT";
    });
    render(
      <OneToOneCallSession
        config={config()}
        onOfferAction={offerAction}
        controllerOptions={{ loadSdk: async () => class {} as never }}
      />,
    );
    const end = screen.getByRole<HTMLButtonElement>("button", { name: "Anruf beenden" });
    await waitFor(() => expect(end.disabled).toBe(false));
    fireEvent.click(end);
    await waitFor(() =>
      expect(screen.getByTestId("one-to-one-call-error").textContent).toBe(
        "Der Proxy hat die Verbindung abgelehnt. Bitte die Proxy-Einstellungen prüfen.",
      ),
    );
    expect(offerAction).toHaveBeenCalledWith("end");
  });
});
