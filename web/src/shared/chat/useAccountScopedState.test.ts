import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { useAccountScopedState } from "./useAccountScopedState";

describe("useAccountScopedState", () => {
  it("keeps a value per key and drops them all when the account changes", () => {
    const { result, rerender } = renderHook(
      ({ account, key }) => useAccountScopedState(account, key, ""),
      { initialProps: { account: "u1", key: "c1" } },
    );
    expect(result.current[0]).toBe("");
    act(() => result.current[1]("Entwurf"));
    act(() => result.current[1]((draft) => `${draft}!`));
    expect(result.current[0]).toBe("Entwurf!");

    rerender({ account: "u1", key: "c2" });
    expect(result.current[0]).toBe("");
    rerender({ account: "u1", key: "c1" });
    expect(result.current[0]).toBe("Entwurf!");

    const earlierSetter = result.current[1];
    rerender({ account: "u2", key: "c1" });
    expect(result.current[0]).toBe("");
    act(() => earlierSetter("from the earlier account"));
    expect(result.current[0]).toBe("");
  });
});
