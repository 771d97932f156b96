import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LOCALE_KEY, LocaleProvider } from "../../../shared/locale";
import { areaStore, member } from "../../testing/areaTestStore";
import type { AreaRoute } from "../../testing/areaTestStore";
import type { WorkspaceStoreValue } from "../../workspaceStore";
import type { MeetingJoinAuthority } from "../room/meetingRoomTypes";
import { transcriptionLanguage } from "./captionRecords";
import type { CaptionSegment, Transcription } from "./captionRecords";
import type { CaptionRecognitionEvent, CaptionRecognizer } from "./ownVoiceRecognizer";
import { useMeetingCaptionSlots } from "./useMeetingCaptionSlots";
import { CAPTIONS_POLL_MS } from "./useMeetingCaptions";

const store = vi.hoisted(() => ({ current: null as unknown as WorkspaceStoreValue }));
vi.mock("../../workspaceStore", async (original) => ({
  ...(await original<typeof import("../../workspaceStore")>()),
  useWorkspaces: () => store.current,
}));

// The web view's speech recognition as the tests drive it; installed on the window as the
// platform would offer it.
class FakeRecognizer implements CaptionRecognizer {
  static instances: FakeRecognizer[] = [];
  static failStart = false;
  lang = "";
  continuous = false;
  interimResults = true;
  onresult: ((event: CaptionRecognitionEvent) => void) | null = null;
  onerror: ((event: { error?: string }) => void) | null = null;
  onend: (() => void) | null = null;
  starts = 0;
  stopped = false;
  private results: { isFinal: boolean; length: number; 0: { transcript: string } }[] = [];

  constructor() {
    FakeRecognizer.instances.push(this);
  }

  start() {
    if (FakeRecognizer.failStart) throw new Error("not-allowed");
    this.starts += 1;
  }

  stop() {
    this.stopped = true;
  }

  // Adds results and reports them from the first new one, as the platform does.
  hear(...heard: [transcript: string, isFinal: boolean][]) {
    const resultIndex = this.results.length;
    this.results.push(...heard.map(([transcript, isFinal]) => ({ isFinal, length: 1, 0: { transcript } })));
    this.onresult?.({ resultIndex, results: this.results });
  }
}

const recognizer = () => FakeRecognizer.instances[FakeRecognizer.instances.length - 1];
const scope = window as unknown as Record<string, unknown>;

const BASE = "/api/workspaces/v1/ws-1/meetings/meet%201/transcriptions";
const AUTHORITY: MeetingJoinAuthority = {
  meetingId: "meet 1",
  roomId: "room-1",
  token: "token-1",
  expiresAtUtc: "2024-05-01T11:00:00.000Z",
  roomSessionEndpoint: "https://media.example/rooms/room-1",
  role: "publisher",
  mediaPermissions: ["send-audio"],
};
const T1: Transcription = { transcriptionId: "tr-1", language: "de", startedAtUtc: "2024-05-01T10:00:00.000Z" };
const segment = (id: string, speaker = "m-ana", text = `Satz ${id}`): CaptionSegment => ({ segmentId: id, speakerMembershipId: speaker, text });

interface Service {
  active: Transcription | null;
  // Newest first, as the service answers.
  segments: CaptionSegment[];
  routes: Record<string, AreaRoute>;
}

function captionsService(active: Transcription | null, routes: Record<string, AreaRoute> = {}) {
  const service: Service = { active, segments: [], routes };
  const fake = areaStore({
    current: member("m-me", "member", "Mia Meier"),
    members: [member("m-me", "member", "Mia Meier"), member("m-ana", "member", "Ana Lopez Garcia")],
    routes: new Proxy(routes, {
      get: (target, key: string) => {
        if (key === `GET ${BASE}/active`) return () => ({ active: service.active });
        if (service.active && key === `GET ${BASE}/${service.active.transcriptionId}/segments?limit=250`) return () => ({ items: service.segments });
        return target[key];
      },
    }),
  });
  store.current = fake.value;
  return { service, ...fake };
}

interface RoomProps {
  phase?: string;
  manages?: boolean;
  micOn?: boolean;
}

// The room as far as captions go: its slots for the overlay, the panel and the controls, the
// error alert and the tear-down on leaving the connected phases.
function Room({ phase = "connected", manages = false, micOn = true }: RoomProps) {
  const [error, setError] = useState("");
  const [panel, setPanel] = useState(false);
  const [teardowns] = useState(() => new Set<() => void>());
  const live = phase === "connected" || phase === "reconnecting";
  const [wasLive, setWasLive] = useState(live);
  if (wasLive !== live) {
    setWasLive(live);
    if (!live) for (const stop of teardowns) stop();
  }
  const slots = useMeetingCaptionSlots({
    live,
    authority: AUTHORITY,
    canManage: manages,
    micOn,
    panelOpen: panel,
    togglePanel: () => setPanel((open) => !open),
    showError: setError,
    onTeardown: (stop) => {
      teardowns.add(stop);
      return () => teardowns.delete(stop);
    },
  });
  return (
    <div>
      {error ? <div role="alert">{error}</div> : null}
      <div data-testid="stage">{slots.overlay}</div>
      {slots.controls}
      {panel ? slots.panel : null}
    </div>
  );
}

const renderRoom = (props: RoomProps = {}) =>
  render(
    <LocaleProvider>
      <Room {...props} />
    </LocaleProvider>,
  );

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const nextPoll = () => act(() => vi.advanceTimersByTimeAsync(CAPTIONS_POLL_MS));
const button = (name: string) => screen.getByRole("button", { name });
const overlay = () => within(screen.getByTestId("stage"));
const alertText = () => screen.queryByRole("alert")?.textContent ?? null;

async function shareOwnVoice() {
  fireEvent.click(button("Eigene Sprache freigeben"));
  await settle();
  return recognizer();
}

let confirmed: string[];
beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse("2024-05-01T10:00:40.000Z") });
  localStorage.clear();
  FakeRecognizer.instances = [];
  FakeRecognizer.failStart = false;
  scope.SpeechRecognition = FakeRecognizer;
  confirmed = [];
  vi.spyOn(window, "confirm").mockImplementation((question) => {
    confirmed.push(String(question));
    return true;
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete scope.SpeechRecognition;
  delete scope.webkitSpeechRecognition;
});

describe("caption polling", () => {
  it("polls only while connected or reconnecting, shows the latest three lines and the whole transcript oldest first", async () => {
    const fake = captionsService(T1);
    fake.service.segments = [segment("s4", "m-me"), segment("s3"), segment("s2"), segment("s1")];
    const view = renderRoom({ phase: "connecting" });
    await settle();
    expect(fake.requests).toEqual([]);

    view.rerender(
      <LocaleProvider>
        <Room phase="connected" />
      </LocaleProvider>,
    );
    await settle();
    const lines = overlay()
      .getAllByRole("paragraph")
      .map((line) => line.textContent);
    expect(lines).toEqual(["Ana Lopez Garcia Satz s2", "Ana Lopez Garcia Satz s3", "Mia Meier Satz s4"]);

    fireEvent.click(button("Transkript anzeigen"));
    const panel = screen.getByRole("region", { name: "Live-Untertitel" });
    expect(within(panel).getByText("4 Segmente")).toBeTruthy();
    expect(within(panel).getAllByRole("listitem").map((item) => item.textContent)).toEqual([
      "AGAna Lopez GarciaSatz s1",
      "AGAna Lopez GarciaSatz s2",
      "AGAna Lopez GarciaSatz s3",
      "MMMia MeierSatz s4",
    ]);

    fake.service.segments = [];
    await nextPoll();
    expect(overlay().getByText("Live-Untertitel sind aktiv. Warte auf Sprache …")).toBeTruthy();
    expect(within(panel).getByText("Noch keine Untertitel")).toBeTruthy();
    expect(fake.requests.filter((request) => request.path === `${BASE}/active`)).toHaveLength(2);

    view.rerender(
      <LocaleProvider>
        <Room phase="failed" />
      </LocaleProvider>,
    );
    await nextPoll();
    expect(fake.requests.filter((request) => request.path === `${BASE}/active`)).toHaveLength(2);
  });

  it("a transcription stopped by another participant stops the own recognizer at the next poll", async () => {
    const fake = captionsService(T1);
    renderRoom();
    await settle();
    const running = await shareOwnVoice();
    expect(button("Eigene Sprachübertragung beenden")).toBeTruthy();

    fake.service.active = null;
    await nextPoll();
    expect(running.stopped).toBe(true);
    expect(screen.queryByRole("button", { name: /Eigene Sprach/ })).toBeNull();
    expect(screen.queryByLabelText("Live-Untertitel")).toBeNull();

    // A late result of the stopped recognizer posts nothing.
    running.onresult?.({ resultIndex: 0, results: [{ isFinal: true, length: 1, 0: { transcript: "zu spät" } }] });
    await settle();
    expect(fake.writes()).toEqual([]);
  });

  it("a failing poll changes nothing and shows nothing", async () => {
    let failing = false;
    const fake = captionsService(T1);
    fake.service.segments = [segment("s1")];
    const active = store.current.workspaceRequest;
    store.current = {
      ...store.current,
      workspaceRequest: ((...args: Parameters<typeof active>) => (failing ? Promise.reject("[workspace-http-status:503] Später") : active(...args))) as typeof active,
    };
    renderRoom();
    await settle();
    failing = true;
    await nextPoll();
    expect(overlay().getByText("Satz s1")).toBeTruthy();
    expect(alertText()).toBeNull();
  });
});

describe("starting and stopping captions", () => {
  it.each([
    ["EN_us", "en"],
    [" en ", "en"],
    ["en-GB", "en"],
    ["english", "de"],
    ["fr-FR", "de"],
    ["", "de"],
  ])("a system language %j gives a transcription in %s", (language, expected) => {
    expect(transcriptionLanguage(language)).toBe(expected);
  });

  it("a manager starts after confirming, in the system language, and stops after confirming", async () => {
    vi.spyOn(navigator, "language", "get").mockReturnValue("EN_gb");
    const T2: Transcription = { transcriptionId: "tr-2", language: "en", startedAtUtc: "2024-05-01T10:00:40.000Z" };
    let release = () => {};
    const fake = captionsService(null, {
      [`POST ${BASE}`]: () => new Promise((resolve) => (release = () => resolve(T2))),
      [`POST ${BASE}/tr-2/stop`]: () => ({}),
    });
    renderRoom({ manages: true });
    await settle();
    expect(screen.queryByRole("button", { name: "Eigene Sprache freigeben" })).toBeNull();

    fireEvent.click(button("Live-Untertitel starten"));
    expect(confirmed[0]).toMatch(/^Bestätige, dass alle Teilnehmer über die Live-Untertitel/);
    expect((button("Live-Untertitel starten") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => release());
    expect(fake.writes()[0].body).toEqual({ language: "en", participantNoticeConfirmed: true, clientRequestId: expect.any(String) });
    expect(overlay().getByText("Live-Untertitel sind aktiv. Warte auf Sprache …")).toBeTruthy();

    const running = await shareOwnVoice();
    expect(running).toMatchObject({ lang: "en-US", continuous: true, interimResults: false, starts: 1 });
    fireEvent.click(button("Live-Untertitel beenden"));
    expect(confirmed.at(-1)).toBe("Live-Untertitel und weitere Transkriptsegmente jetzt beenden?");
    expect(running.stopped).toBe(true);
    await settle();
    expect(fake.writes()[1]).toEqual({ method: "POST", path: `${BASE}/tr-2/stop`, body: { clientRequestId: expect.any(String) } });
    expect(fake.writes()[1].body).not.toEqual({ clientRequestId: (fake.writes()[0].body as { clientRequestId: string }).clientRequestId });
    expect(screen.queryByLabelText("Live-Untertitel")).toBeNull();
    expect(button("Live-Untertitel starten")).toBeTruthy();
  });

  it("a declined confirmation sends nothing, a failed start shows its text, and non-managers have no captions button", async () => {
    const fake = captionsService(null, { [`POST ${BASE}`]: () => Promise.reject("[workspace-http-status:403] Nur Organisatoren.") });
    const view = renderRoom({ manages: true });
    await settle();
    vi.mocked(window.confirm).mockReturnValueOnce(false);
    fireEvent.click(button("Live-Untertitel starten"));
    await settle();
    expect(fake.writes()).toEqual([]);
    fireEvent.click(button("Live-Untertitel starten"));
    await settle();
    expect(alertText()).toBe("[workspace-http-status:403] Nur Organisatoren.");
    expect((button("Live-Untertitel starten") as HTMLButtonElement).disabled).toBe(false);

    view.unmount();
    renderRoom();
    await settle();
    expect(screen.queryByRole("button", { name: /Live-Untertitel/ })).toBeNull();
  });
});

describe("own voice", () => {
  it("posts each new final result with the speaker's times and keeps one entry per segment id, at most 250", async () => {
    let reply: CaptionSegment = segment("s-new");
    const fake = captionsService(T1, { [`POST ${BASE}/tr-1/segments`]: () => reply });
    // The service answers newest first: s250 … s1.
    fake.service.segments = Array.from({ length: 250 }, (_, i) => segment(`s${250 - i}`));
    renderRoom();
    await settle();
    fireEvent.click(button("Transkript anzeigen"));
    const running = await shareOwnVoice();
    expect(confirmed).toEqual([
      "Nur dein eigenes Mikrofon wird an den Spracherkennungsdienst übertragen. Finale Segmente werden mit dir als Sprecher gespeichert. Fortfahren?",
    ]);
    expect(running).toMatchObject({ lang: "de-DE", continuous: true, interimResults: false, starts: 1 });

    // The transcription began 40 s ago: the segment starts 15 s before now.
    reply = segment("s250", "m-me", "Korrigiert");
    running.hear(["  Guten Morgen  ", true], ["noch nicht", false], ["   ", true]);
    await settle();
    expect(fake.writes().map((write) => write.body)).toEqual([
      {
        transcriptionId: "tr-1",
        language: "de",
        text: "Guten Morgen",
        startedAtUtc: "2024-05-01T10:00:25.000Z",
        endedAtUtc: "2024-05-01T10:00:40.000Z",
        ownVoiceConsentConfirmed: true,
        clientRequestId: expect.any(String),
      },
    ]);
    const panel = screen.getByRole("region", { name: "Live-Untertitel" });
    expect(within(panel).getByText("250 Segmente")).toBeTruthy();
    expect(within(panel).getAllByText(/^Satz s250$|^Korrigiert$/).map((node) => node.textContent)).toEqual(["Korrigiert"]);
    expect(overlay().getAllByRole("paragraph").at(-1)?.textContent).toBe("Mia Meier Korrigiert");

    reply = segment("s251", "m-me", "Neu");
    running.hear(["Neu", true]);
    await settle();
    expect(fake.writes()).toHaveLength(2);
    expect(within(panel).getByText("250 Segmente")).toBeTruthy();
    expect(within(panel).queryByText("Satz s1")).toBeNull();
    expect(within(panel).getAllByRole("listitem")[0].textContent).toContain("Satz s2");
    expect(within(panel).getAllByRole("listitem").at(-1)?.textContent).toContain("Neu");
  });

  it("a segment whose post fails shows the failure", async () => {
    captionsService(T1, { [`POST ${BASE}/tr-1/segments`]: () => Promise.reject(new Error("Segment abgelehnt.")) });
    renderRoom();
    await settle();
    (await shareOwnVoice()).hear(["Hallo", true]);
    await settle();
    expect(alertText()).toBe("Segment abgelehnt.");
  });

  it("a recognizer that ends by itself starts again; a failed restart turns own voice off", async () => {
    captionsService(T1);
    renderRoom();
    await settle();
    const running = await shareOwnVoice();
    act(() => running.onend?.());
    expect(running.starts).toBe(2);
    expect(button("Eigene Sprachübertragung beenden")).toBeTruthy();

    FakeRecognizer.failStart = true;
    act(() => running.onend?.());
    expect(button("Eigene Sprache freigeben")).toBeTruthy();
    expect(alertText()).toBeNull();
    expect(FakeRecognizer.instances).toHaveLength(1);
  });

  it("reports an interruption in German in every language, but not silence, and stops on the second click", async () => {
    localStorage.setItem(LOCALE_KEY, "en");
    captionsService(T1);
    renderRoom();
    await settle();
    fireEvent.click(button("Share own voice"));
    const running = recognizer();
    act(() => running.onerror?.({ error: "no-speech" }));
    expect(alertText()).toBeNull();
    act(() => running.onerror?.({ error: "network" }));
    expect(alertText()).toBe("Die Live-Spracherkennung wurde unterbrochen.");

    fireEvent.click(button("Stop sharing own voice"));
    expect(running.stopped).toBe(true);
    act(() => running.onend?.());
    expect(running.starts).toBe(1);
    expect(button("Share own voice")).toBeTruthy();
  });

  it("without speech recognition in the web view shows the unsupported state after the consent question", async () => {
    delete scope.SpeechRecognition;
    const fake = captionsService(T1);
    renderRoom();
    await settle();
    fireEvent.click(button("Eigene Sprache freigeben"));
    expect(confirmed).toHaveLength(1);
    expect(alertText()).toBe("Live-Spracherkennung wird von dieser Desktop-Laufzeit nicht unterstützt.");
    expect(button("Eigene Sprache freigeben")).toBeTruthy();
    expect(fake.writes()).toEqual([]);
  });

  it("the prefixed recognizer serves too, and a refused start is reported", async () => {
    delete scope.SpeechRecognition;
    scope.webkitSpeechRecognition = FakeRecognizer;
    FakeRecognizer.failStart = true;
    captionsService(T1);
    renderRoom();
    await settle();
    await shareOwnVoice();
    expect(alertText()).toBe("Live-Spracherkennung konnte nicht gestartet werden.");
    expect(button("Eigene Sprache freigeben")).toBeTruthy();
  });

  it("muting the microphone ends the own voice, which stays off while muted; without recognition the button stays usable", async () => {
    const fake = captionsService(T1);
    const view = renderRoom();
    await settle();
    const running = await shareOwnVoice();
    const rerender = (micOn: boolean) =>
      view.rerender(
        <LocaleProvider>
          <Room micOn={micOn} />
        </LocaleProvider>,
      );
    rerender(false);
    expect(running.stopped).toBe(true);
    const share = button("Eigene Sprache freigeben") as HTMLButtonElement;
    expect(share.disabled).toBe(true);
    running.hear(["nach dem Stummschalten", true]);
    await settle();
    expect(fake.writes()).toEqual([]);

    rerender(true);
    expect(share.disabled).toBe(false);
    delete scope.SpeechRecognition;
    rerender(false);
    expect(share.disabled).toBe(false);
    fireEvent.click(share);
    expect(alertText()).toBe("Live-Spracherkennung wird von dieser Desktop-Laufzeit nicht unterstützt.");
  });

  it.each(["not-allowed", "service-not-allowed"])("a recognition refused with %s ends the own voice with its reason instead of restarting", async (refusal) => {
    captionsService(T1);
    renderRoom();
    await settle();
    const running = await shareOwnVoice();
    act(() => {
      running.onerror?.({ error: refusal });
      running.onend?.();
    });
    expect(running).toMatchObject({ starts: 1, stopped: true });
    expect(alertText()).toBe("Die Live-Spracherkennung wurde unterbrochen.");
    expect(button("Eigene Sprache freigeben")).toBeTruthy();
  });

  it("the room's tear-down stops recognition", async () => {
    captionsService(T1);
    const view = renderRoom();
    await settle();
    const running = await shareOwnVoice();
    view.rerender(
      <LocaleProvider>
        <Room phase="failed" />
      </LocaleProvider>,
    );
    expect(running.stopped).toBe(true);
    expect(button("Eigene Sprache freigeben")).toBeTruthy();
  });
});
