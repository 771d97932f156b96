import { act, cleanup, render } from "@testing-library/react";
import { memo } from "react";
import { afterEach, expect, it, vi } from "vitest";

import { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import { apiRoutes, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { PersonalNotification } from "./notificationModel";
import { usePersonalNotifications } from "./usePersonalNotifications";

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
});

it("an unchanged poll keeps the list and renders nothing; a changed one replaces only its record", async () => {
  vi.useFakeTimers();
  let title = "Neu";
  installFakeBridge({
    tavelo_take_native_push_events: () => [],
    tavelo_api_request: apiRoutes({
      "GET /api/mobile/notifications": () => [
        { notificationId: "n-a", type: "message", title: "Alt", body: "", isRead: true },
        { notificationId: "n-b", type: "message", title, body: "", isRead: false },
      ],
      "PUT /api/mobile/calls/receiver": () => ({}),
    }),
  });
  const api = new PersonalApiClient();
  // The centre's list as a memoised view: it renders only when the list is a new one.
  let renders = 0;
  const List = memo(function List({ items }: { items: PersonalNotification[] }) {
    renders += 1;
    return <ul>{items.length}</ul>;
  });
  const result = { current: null as unknown as ReturnType<typeof usePersonalNotifications> };
  const onNavigate = vi.fn();
  function Centre() {
    result.current = usePersonalNotifications({ api, receiverUserId: "u1", locale: "de", onNavigate });
    return <List items={result.current.items} />;
  }
  render(<Centre />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  const shown = result.current.items;
  expect(shown.map((item) => item.title)).toEqual(["Alt", "Neu"]);

  const rendersBefore = renders;
  await act(() => vi.advanceTimersByTimeAsync(5_000));
  expect(result.current.items).toBe(shown);
  expect(renders).toBe(rendersBefore);

  title = "Neuer";
  await act(() => vi.advanceTimersByTimeAsync(5_000));
  const changed = result.current.items;
  expect(changed).not.toBe(shown);
  expect(changed[0]).toBe(shown[0]);
  expect(changed[1].title).toBe("Neuer");
});

it.each([
  ["back an hour", -60 * 60_000],
  ["ahead three days", 3 * 24 * 60 * 60_000],
])("with the wall clock stepped %s, the call receiver is reported every 20 s", async (_name, step) => {
  vi.useFakeTimers();
  const reports: number[] = [];
  installFakeBridge({
    tavelo_take_native_push_events: () => [],
    tavelo_api_request: apiRoutes({
      "GET /api/mobile/notifications": () => [],
      "PUT /api/mobile/calls/receiver": () => {
        reports.push(performance.now());
        return {};
      },
    }),
  });
  const api = new PersonalApiClient();
  function Centre() {
    usePersonalNotifications({ api, receiverUserId: "u1", locale: "de", onNavigate: () => {} });
    return null;
  }
  render(<Centre />);
  await act(() => vi.advanceTimersByTimeAsync(7_000));
  vi.setSystemTime(Date.now() + step);
  await act(() => vi.advanceTimersByTimeAsync(60_000));
  const gaps = reports.slice(1).map((at, i) => at - reports[i]);
  expect(gaps).toEqual([20_000, 20_000, 20_000]);
});
