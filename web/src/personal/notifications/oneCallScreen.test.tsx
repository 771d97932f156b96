import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

import type { CommandArgs } from "../../shared/bridge";
import { LocaleProvider } from "../../shared/locale";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import { DesktopAuthProvider } from "../../shared/session/DesktopAuthProvider";
import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { PersonalConversations } from "../conversations/PersonalConversations";
import { PersonalNotificationCentre } from "./PersonalNotificationCentre";

// The prompt and a call link for the same offer, in either order, with the first answer held
// back until the user took the other way: one call screen.
const OFFER = "offer-1";
const offer = {
  offerId: OFFER,
  state: "pending",
  mode: "audio",
  metadata: { conversationId: "c1" },
  initiator: { id: "u2", pseudo: "jonas", displayName: "Jonas" },
  recipient: { id: "u1", pseudo: "ada", displayName: "Ada" },
};
const pendingCall = {
  notificationId: "n1",
  type: "audio_call",
  title: "Eingehender Anruf",
  body: "Jonas ruft dich an.",
  isRead: false,
  offerId: OFFER,
  callState: "pending",
  callExpiresAtUtc: new Date(Date.now() + 60_000).toISOString(),
  producerPseudo: "jonas",
};

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

const callScreens = () => screen.queryAllByRole("dialog", { name: /^Anruf mit/ });
const promptShown = () => document.querySelector(".incoming-call-prompt") !== null;

// Every state of the page after a change, as the next task would find it: whether the prompt
// stood beside a call screen at any of them.
function watchPromptBesideCallScreen() {
  let together = false;
  const observer = new MutationObserver(() => {
    if (promptShown() && callScreens().length > 0) together = true;
  });
  observer.observe(document.body, { childList: true, subtree: true });
  return {
    seen: () => together,
    stop: () => observer.disconnect(),
  };
}
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

it.each([
  ["the link's offer arrives after Annehmen", "link"],
  ["Annehmen's answer arrives after the link opened its screen", "accept"],
] as const)("a call link opened while the prompt is up, then Annehmen: one call screen (%s)", async (_case, held) => {
  const linkOffer = deferred<unknown>();
  const accepted = deferred<unknown>();
  let offerReads = 0;
  installFakeBridge({
    auth_status: () => ({ authenticated: true, session: { userId: "u1", pseudo: "@ada" }, delegations: [] }),
    tavelo_take_native_push_events: () => [],
    tavelo_api_request: (args: CommandArgs) => {
      const { method, path } = args.request as { method: string; path: string };
      if (method === "GET" && path === "/api/mobile/notifications") return [pendingCall];
      if (method === "GET" && path === `/api/mobile/calls/offers/${OFFER}`) {
        offerReads += 1;
        // The link reads the offer first.
        return offerReads === 1 && held === "link" ? linkOffer.promise : offer;
      }
      if (method === "POST" && path === `/api/mobile/calls/offers/${OFFER}/accept`) {
        return held === "accept" ? accepted.promise : { ...offer, state: "accepted" };
      }
      // The call screens wait for their runtime for good: what counts is how many open.
      if (path.endsWith("/runtime-config")) return new Promise(() => {});
      return {};
    },
  });
  const link: NavigationRequest = { id: "r1", section: "chats", offerId: OFFER };
  const view = (request: NavigationRequest | null) => (
    <LocaleProvider>
      <DesktopAuthProvider>
        <PersonalNotificationCentre userId="u1" open={false} pushRegistration={null} onNavigate={() => {}} onUnreadCountChange={() => {}} onClose={() => {}} />
        <PersonalConversations navigationRequest={request} onNavigationHandled={() => {}} onNavigate={() => {}} />
      </DesktopAuthProvider>
    </LocaleProvider>
  );
  const rendered = render(view(null));
  await screen.findByRole("button", { name: "Annehmen" });
  const watch = watchPromptBesideCallScreen();

  if (held === "link") {
    rendered.rerender(view(link));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Annehmen" }));
    await vi.waitFor(() => expect(callScreens()).toHaveLength(1));
    linkOffer.resolve(offer);
  } else {
    fireEvent.click(screen.getByRole("button", { name: "Annehmen" }));
    await settle();
    rendered.rerender(view(link));
    await vi.waitFor(() => expect(callScreens()).toHaveLength(1));
    // Behind an open call screen the prompt waits: it leaves in the update that shows the screen.
    expect(promptShown()).toBe(false);
    accepted.resolve({ ...offer, state: "accepted" });
  }
  await settle();
  await settle();
  watch.stop();
  expect(callScreens()).toHaveLength(1);
  expect(watch.seen()).toBe(false);
});
