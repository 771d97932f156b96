import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useEffect, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { apiRoutes, deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { ModalDialog } from "../../shared/ui/ModalDialog";
import { CallOverlay } from "./CallOverlay";

vi.mock("./OneToOneCallSession", () => ({
  OneToOneCallSession: (props: { config: { callId: string; media: { joinCallUrl: string } } }) => (
    <div data-testid="session">{`${props.config.callId} ${props.config.media.joinCallUrl}`}</div>
  ),
}));

const M = "/api/mobile";
const conversation = { id: "c1", displayName: "Bo", producerId: "p1", producerPseudo: "bo", counterpartId: "u2" };
let fake: FakeNativeBridge;

function mount(routes: Record<string, () => unknown>, existingOffer?: Record<string, unknown>) {
  fake = installFakeBridge({ tavelo_api_request: apiRoutes(routes) });
  const onClose = vi.fn();
  const view = render(<CallOverlay conversation={conversation} mode="audio-video" existingOffer={existingOffer} onClose={onClose} />);
  return Object.assign(onClose, { view });
}

const posted = (path: string) =>
  fake
    .callsOf("tavelo_api_request")
    .map((args) => args.request as { method: string; path: string })
    .filter((request) => request.method === "POST" && request.path === path);

// An unmounted overlay ends its offer a task later: that end goes to the case's own service.
const afterUnmount = () => new Promise((resolve) => setTimeout(resolve, 20));

afterEach(async () => {
  cleanup();
  await afterUnmount();
  removeFakeBridge();
});

describe("call overlay", () => {
  it("starts an offer, loads its runtime with the media defaults and mounts the call", async () => {
    mount({
      [`POST ${M}/calls/offers`]: () => ({ offerId: "o1", state: "created" }),
      [`GET ${M}/calls/offers/o1/runtime-config`]: () => ({ callId: "k 1", mediaBaseUrl: "https://media.fenro.cloud/" }),
    });
    expect(screen.getByRole("dialog", { name: "Anruf mit Bo" })).toBeTruthy();
    expect((await screen.findByTestId("session")).textContent).toBe(
      "k 1 https://media.fenro.cloud/lb/v2/calls/k%201/join",
    );
  });

  it("shows a failure with its close button, which ends the held offer", async () => {
    const onClose = mount({
      [`POST ${M}/calls/offers`]: () => ({ offerId: "o1", state: "created" }),
      [`GET ${M}/calls/offers/o1/runtime-config`]: () => {
        throw "Tavelo API antwortete mit Status 503.";
      },
      [`POST ${M}/calls/offers/o1/end`]: () => ({ offerId: "o1", state: "ended" }),
    });
    expect(await screen.findByText("Anruf konnte nicht gestartet werden")).toBeTruthy();
    expect(screen.getByText("Tavelo API antwortete mit Status 503.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Schließen" }));
    await waitFor(() => expect(posted(`${M}/calls/offers/o1/end`)).toHaveLength(1));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("names a transport failure's cause, and a start that succeeds once asked again takes it down", async () => {
    let runtimes = 0;
    const { view } = mount({
      [`POST ${M}/calls/offers`]: () => ({ offerId: "o1", state: "created" }),
      [`GET ${M}/calls/offers/o1/runtime-config`]: () => {
        if (++runtimes === 1) throw "error sending request: Failed to connect to 127.0.0.1 port 8890 after 0 ms: Couldn't connect to server";
        return { callId: "k1" };
      },
      [`POST ${M}/calls/offers/o1/end`]: () => ({}),
    });
    const sentence = "Keine Verbindung zum Tavelo-Dienst. Bitte die Internetverbindung prüfen.";
    expect(await screen.findByText(sentence)).toBeTruthy();
    expect(document.body.textContent).not.toContain("Failed to connect");

    view.rerender(<CallOverlay conversation={conversation} mode="audio" onClose={() => {}} />);
    await screen.findByTestId("session");
    expect(screen.queryByText(sentence)).toBeNull();
  });

  it.each([
    ["declined", 1],
    ["Ended", 0],
  ])("closing on an offer in state %s sends end %i time(s)", async (state, ends) => {
    const onClose = mount(
      {
        [`GET ${M}/calls/offers/o2/runtime-config`]: () => ({ callId: "k2" }),
        [`POST ${M}/calls/offers/o2/end`]: () => ({}),
      },
      { offerId: "o2", state },
    );
    await screen.findByTestId("session");
    fireEvent.click(screen.getByRole("button", { name: "Anruf schließen" }));
    await waitFor(() => expect(onClose).toHaveBeenCalledOnce());
    expect(posted(`${M}/calls/offers/o2/end`)).toHaveLength(ends);
  });

  it("an offer that arrives after the overlay closed is ended, not left ringing", async () => {
    const offer = deferred<unknown>();
    const close = mount({
      [`POST ${M}/calls/offers`]: () => offer.promise,
      [`POST ${M}/calls/offers/o3/end`]: () => ({ offerId: "o3", state: "ended" }),
    });
    fireEvent.click(screen.getByRole("button", { name: "Anruf schließen" }));
    close.view.unmount();
    offer.resolve({ offerId: "o3", state: "pending" });
    await waitFor(() => expect(posted(`${M}/calls/offers/o3/end`)).toHaveLength(1));
    expect(fake.callsOf("tavelo_api_request").map((args) => (args.request as { path: string }).path)).not.toContain(
      `${M}/calls/offers/o3/runtime-config`,
    );
  });

  it.each([
    ["while its runtime loads", true],
    ["while the call is shown", false],
  ])("an overlay unmounted without closing %s ends its offer once", async (_name, loading) => {
    const runtime = deferred<unknown>();
    const view = mount({
      [`POST ${M}/calls/offers`]: () => ({ offerId: "o4", state: "pending" }),
      [`GET ${M}/calls/offers/o4/runtime-config`]: () => runtime.promise,
      [`POST ${M}/calls/offers/o4/end`]: () => ({ offerId: "o4", state: "ended" }),
    }).view;
    await waitFor(() => expect(fake.callsOf("tavelo_api_request")).toHaveLength(2));
    if (!loading) {
      runtime.resolve({ callId: "k4" });
      await screen.findByTestId("session");
    }
    view.unmount();
    runtime.resolve({ callId: "k4" });
    await waitFor(() => expect(posted(`${M}/calls/offers/o4/end`)).toHaveLength(1));
    await afterUnmount();
    expect(posted(`${M}/calls/offers/o4/end`)).toHaveLength(1);
  });

  it("closing and then unmounting sends end once", async () => {
    const onClose = mount(
      {
        [`GET ${M}/calls/offers/o5/runtime-config`]: () => ({ callId: "k5" }),
        [`POST ${M}/calls/offers/o5/end`]: () => ({}),
      },
      { offerId: "o5", state: "accepted" },
    );
    await screen.findByTestId("session");
    fireEvent.click(screen.getByRole("button", { name: "Anruf schließen" }));
    onClose.view.unmount();
    await afterUnmount();
    expect(posted(`${M}/calls/offers/o5/end`)).toHaveLength(1);
  });
});

// The chat behind the call: a message field, "Anrufen", and an incoming-call prompt that opens on
// its own and gives way to the call on "Annehmen".
function Chat({ prompt }: { prompt: boolean }) {
  const [call, setCall] = useState<"none" | "prompt" | "call">("none");
  useEffect(() => {
    if (prompt) setCall("prompt");
  }, [prompt]);
  return (
    <>
      <textarea aria-label="Nachricht" />
      <button type="button" onClick={() => setCall("call")}>
        Anrufen
      </button>
      {call === "prompt" ? (
        <ModalDialog unasked aria-label="Eingehender Anruf" onEscape={() => setCall("none")}>
          <button type="button" onClick={() => setCall("call")}>
            Annehmen
          </button>
        </ModalDialog>
      ) : null}
      {call === "call" ? (
        <CallOverlay conversation={conversation} mode="audio" existingOffer={{ offerId: "o6", state: "accepted" }} onClose={() => setCall("none")} />
      ) : null}
    </>
  );
}

describe("call overlay focus", () => {
  it.each([
    ["Anrufen", false, "Anrufen"],
    ["the prompt's Annehmen", true, "Nachricht"],
  ])("opened from %s takes focus, keeps it, and gives it back on closing", async (_from, prompt, back) => {
    fake = installFakeBridge({
      tavelo_api_request: apiRoutes({
        [`GET ${M}/calls/offers/o6/runtime-config`]: () => ({ callId: "k6" }),
        [`POST ${M}/calls/offers/o6/end`]: () => ({}),
      }),
    });
    const view = render(<Chat prompt={false} />);
    if (prompt) {
      // The call comes in while the user types.
      screen.getByRole("textbox", { name: "Nachricht" }).focus();
      view.rerender(<Chat prompt />);
    } else screen.getByRole("button", { name: "Anrufen" }).focus();
    fireEvent.click(screen.getByRole("button", { name: prompt ? "Annehmen" : "Anrufen" }));
    const overlay = screen.getByRole("dialog", { name: "Anruf mit Bo" });
    expect(document.activeElement).toBe(overlay);
    await screen.findByTestId("session");

    // Keys meant for the hidden chat stay in the call: Tab goes round, the field cannot take focus.
    fireEvent.keyDown(overlay, { key: "Tab" });
    const close = screen.getByRole("button", { name: "Anruf schließen" });
    expect(document.activeElement).toBe(close);
    screen.getByRole("textbox", { name: "Nachricht" }).focus();
    expect(overlay.contains(document.activeElement)).toBe(true);
    // Escape leads to the close button and ends nothing.
    overlay.focus();
    fireEvent.keyDown(overlay, { key: "Escape" });
    expect(document.activeElement).toBe(close);
    expect(posted(`${M}/calls/offers/o6/end`)).toHaveLength(0);

    fireEvent.click(close);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole(back === "Nachricht" ? "textbox" : "button", { name: back }));
  });
});
