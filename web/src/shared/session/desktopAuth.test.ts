import { describe, expect, it } from "vitest";

import { normaliseSnapshot } from "./desktopAuth";

const permissions = {
  canReadMessages: true,
  canSendMessages: true,
  canUploadMedia: false,
  canStartCalls: true,
  canAcceptCalls: true,
  canPublishTelegramVip: false,
};

describe("normaliseSnapshot", () => {
  it.each([
    ["ACTIVE and enabled", { status: "ACTIVE", delegationEnabled: true }, true],
    ["active and enabled", { status: "active", delegationEnabled: true }, true],
    ["suspended", { status: "suspended", delegationEnabled: true }, false],
    ["active but disabled", { status: "active", delegationEnabled: false }, false],
    ["enabled as text", { status: "active", delegationEnabled: "true" }, false],
    ["without a status", { delegationEnabled: true }, false],
  ])("keeps or drops a delegation that is %s", (_case, fields, kept) => {
    const snapshot = normaliseSnapshot({
      authenticated: true,
      delegations: [{ producerId: "p1", producerPseudo: "Studio", permissions, ...fields }],
    });
    expect(snapshot.delegations.length).toBe(kept ? 1 : 0);
  });

  it.each([
    [{ canPublishKladTimeline: true }, true],
    [{ canPublishKladTimeline: false }, false],
    [{}, false],
    [{ canPublishTimeline: false, canPublishKladTimeline: true }, false],
    [{ canPublishTimeline: true }, true],
  ])("derives canPublishTimeline from %j as %s", (extra, expected) => {
    const [delegation] = normaliseSnapshot({
      authenticated: true,
      delegations: [
        { producerId: "p1", status: "active", delegationEnabled: true, permissions: { ...permissions, ...extra } },
      ],
    }).delegations;
    expect(delegation.permissions.canPublishTimeline).toBe(expected);
  });

  it("keeps the delegation's fields and order but only the known permissions", () => {
    const { delegations } = normaliseSnapshot({
      authenticated: true,
      delegations: [
        {
          producerId: "b",
          producerPseudo: "B",
          status: "Active",
          delegationEnabled: true,
          extra: 1,
          permissions: { ...permissions, canDelete: true },
        },
        { producerId: "a", producerPseudo: "A", status: "active", delegationEnabled: true },
      ],
    });
    expect(delegations.map((d) => d.producerId)).toEqual(["b", "a"]);
    expect(delegations[0].extra).toBe(1);
    expect(Object.keys(delegations[0].permissions).sort()).toEqual(
      [...Object.keys(permissions), "canPublishTimeline"].sort(),
    );
    expect(delegations[1].permissions.canReadMessages).toBe(false);
  });

  it.each([
    [{ authenticated: "true" }, false],
    [{ authenticated: 1 }, false],
    [{ authenticated: true }, true],
    [null, false],
  ])("is signed in only for authenticated exactly true: %j", (raw, expected) => {
    const snapshot = normaliseSnapshot(raw);
    expect(snapshot.authenticated).toBe(expected);
    expect(snapshot.delegations).toEqual([]);
  });
});
