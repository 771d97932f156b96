import { isObject, text, timestampOf } from "../../shared/personalApi/fields";
import { jsonRequest } from "./callControlClient";
import type { JsonObject } from "./callRecords";
import { effectiveExpiry } from "./mediaTokenLease";
import type { MediaAuthority } from "./mediaTokenLease";
import type { JoinedCall, VideoTransport } from "../../shared/media/videoSdkLoader";

export const REAUTHORIZATION_CONTRACT = "gateway-media-reauthorization-v1";
export const ATTEMPT_DELAYS_MS = [0, 250, 750];

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function withAttempts<T>(delays: readonly number[], attempt: () => Promise<T>, fallback: string): Promise<T> {
  let last: unknown = null;
  for (const delay of delays) {
    if (delay > 0) await sleep(delay);
    try {
      return await attempt();
    } catch (failure) {
      last = failure;
    }
  }
  throw last ?? new Error(fallback);
}

function requestId(direction: string): string {
  const random =
    typeof crypto?.randomUUID === "function"
      ? crypto.randomUUID()
      : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  return `web-${direction}-${random}`;
}

export interface RotationTarget {
  call: JoinedCall;
  gatewayBase: string;
  participantId: string;
}

// One pass: the gateway takes the new token for the same media session, then each transport
// gets the new ICE servers and restarts ICE with parameters the gateway issued for it.
export async function rotateGatewayAuthorization(authority: MediaAuthority, target: RotationTarget): Promise<void> {
  if (authority.token.trim() === "" || authority.mediaSessionId.trim() === "") {
    throw new Error("Media authorization rotation requires an owner-bound media token.");
  }
  const expiry = effectiveExpiry(authority);
  if (expiry === null || expiry <= Date.now()) throw new Error("Media authorization expired before transport rotation.");
  if (!Array.isArray(authority.iceServers)) {
    throw new Error("Media authorization returned no atomic ICE-server configuration.");
  }
  const iceServers = authority.iceServers;

  const url = `${target.gatewayBase.replace(/\/+$/, "")}/v1/video-sdk/calls/${encodeURIComponent(
    authority.callId,
  )}/gateway-authorization/refresh`;
  const reply: JsonObject = await withAttempts(
    ATTEMPT_DELAYS_MS,
    () => jsonRequest({ method: "POST", url, token: authority.token, body: "{}" }),
    "Media authorization rotation failed.",
  );
  const same = (field: string, wanted: string) => text(reply[field]).trim() === wanted.trim();
  if (
    text(reply.contract).trim() !== REAUTHORIZATION_CONTRACT ||
    !same("callId", authority.callId) ||
    !same("roomId", authority.roomId) ||
    !same("mediaSessionId", authority.mediaSessionId) ||
    !same("participantId", target.participantId)
  ) {
    throw new Error("Gateway authorization rotation returned a mismatched media identity.");
  }
  const replyExpiry = timestampOf(reply.expiresAtUtc);
  if (replyExpiry === null || replyExpiry <= Date.now()) {
    throw new Error("Gateway authorization rotation returned an invalid expiry.");
  }

  const { publisher } = icePath(target.call);
  if (publisher.call && isObject(publisher.call.turn)) {
    publisher.call.turn = {
      ...publisher.call.turn,
      servers: iceServers,
      expiresAtUtc: authority.iceServersExpiresAtUtc,
    };
  }
  await restartTransports(target.call, { iceServers, attempts: ATTEMPT_DELAYS_MS });
}

function icePath(call: JoinedCall) {
  const publisher = call.pvcCall ?? call;
  const request = publisher._request;
  const peer = publisher.peer;
  if (typeof request !== "function" || !peer) {
    throw new Error("The active VideoClient call does not expose an owner-bound ICE restart path.");
  }
  return { publisher, request, peer };
}

export interface IceRestartOptions {
  // New ICE servers for every transport before it restarts.
  iceServers?: unknown[];
  // Waits before each attempt of a transport's restart.
  attempts?: readonly number[];
}

// ICE restarts on the send and then the receive transport, each with parameters the gateway
// issued for it under a request id of this side.
export async function restartTransports(call: JoinedCall, { iceServers, attempts = [0] }: IceRestartOptions = {}): Promise<void> {
  const { publisher, request, peer } = icePath(call);
  const transports = (
    [
      ["send", peer._sendTransport],
      ["recv", peer._recvTransport],
    ] as Array<[string, VideoTransport | undefined]>
  ).filter((entry): entry is [string, VideoTransport] => entry[1] !== undefined);
  if (transports.length === 0) throw new Error("The active VideoClient call has no media transport to rotate.");

  for (const [direction, transport] of transports) {
    if (typeof transport.updateIceServers !== "function" || typeof transport.restartIce !== "function") {
      throw new Error(`The active ${direction} transport cannot rotate ICE securely.`);
    }
    if (iceServers) await transport.updateIceServers({ iceServers });
    const restartRequestId = requestId(direction);
    await withAttempts(attempts, async () => {
      const answer: unknown = await request.call(publisher, "restartIce", { dir: direction, restartRequestId });
      const fields = isObject(answer) ? answer : {};
      const parameters = isObject(fields.iceParameters) ? fields.iceParameters : {};
      if (
        fields.restartRequestId !== restartRequestId ||
        text(fields.transportId).trim() === "" ||
        text(parameters.usernameFragment).trim() === "" ||
        text(parameters.password).trim() === ""
      ) {
        throw new Error("ICE restart returned an invalid or mismatched response.");
      }
      await transport.restartIce!({ iceParameters: parameters });
    }, "ICE restart returned an invalid or mismatched response.");
  }
}
