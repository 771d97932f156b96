import { isObject, objectOf, text } from "../../shared/personalApi/fields";
import type { JsonObject } from "../../shared/personalApi/records";

export type CallMode = "audio" | "audio-video";

export function callModeOf(value: unknown): CallMode {
  return text(value).toLowerCase().includes("video") ? "audio-video" : "audio";
}

export interface CallParty {
  id: string;
  type: string;
  displayName: string;
  pseudo: string;
}

export interface CallRuntimeConfig {
  callId: string;
  roomId: string;
  offerId: string;
  mode: CallMode;
  role: string;
  participant: CallParty;
  counterpart: CallParty;
  capabilities: { audio: boolean; video: boolean };
  callControl: {
    baseUrl: string;
    socketPath: string;
    token: string;
    isInitiator: boolean;
    autoStart: boolean;
    autoAcceptOnBoot: boolean;
    conversationId: string;
    sourcePlatform: string;
    sourceSurface: string;
    sourceChannel: string;
    clientReferrer: string;
  };
  media: { publishRole: string; createCallUrl: string; joinCallUrl: string };
  mediaBaseUrl: string;
}

export interface CallRecord {
  callId: string;
  roomId: string;
  state: string;
  acceptedAtUtc: string;
}

const TERMINAL = new Set(["rejected", "ended", "timeout", "busy", "failed"]);
const RINGING = new Set(["created", "ringing", "pending"]);
const LIVE = new Set(["accepted", "connecting", "active"]);

export const isTerminalCallState = (state: string) => TERMINAL.has(state);
export const isRingingCallState = (state: string) => RINGING.has(state);
export const isLiveCallState = (state: string) => LIVE.has(state);

export function currentCallState(record: CallRecord | null): string {
  return record ? record.state.trim().toLowerCase() : "";
}

function partyOf(value: unknown): CallParty {
  const party = objectOf(value);
  return { id: text(party.id), type: text(party.type), displayName: text(party.displayName), pseudo: text(party.pseudo) };
}

export function readCallRecord(value: unknown): CallRecord {
  const record = objectOf(value);
  return {
    callId: text(record.callId),
    roomId: text(record.roomId),
    state: text(record.state),
    acceptedAtUtc: text(record.acceptedAtUtc),
  };
}

const trimSlashes = (url: string) => url.replace(/\/+$/, "");

// The runtime configuration as the call component reads it, with the media defaults filled in.
export function readRuntimeConfig(value: unknown): CallRuntimeConfig {
  const config = objectOf(value);
  const control = objectOf(config.callControl);
  const media = objectOf(config.media);
  const capabilities = objectOf(config.capabilities);
  const callId = text(config.callId);
  const mediaBase = trimSlashes(text(config.mediaBaseUrl));
  return {
    callId,
    roomId: text(config.roomId),
    offerId: text(config.offerId),
    mode: callModeOf(config.mode),
    role: text(config.role),
    participant: partyOf(config.participant),
    counterpart: partyOf(config.counterpart),
    capabilities: { audio: capabilities.audio === true, video: capabilities.video === true },
    callControl: {
      baseUrl: text(control.baseUrl),
      socketPath: text(control.socketPath),
      token: text(control.token),
      isInitiator: control.isInitiator === true,
      autoStart: control.autoStart === true,
      autoAcceptOnBoot: control.autoAcceptOnBoot === true,
      conversationId: text(control.conversationId),
      sourcePlatform: text(control.sourcePlatform),
      sourceSurface: text(control.sourceSurface),
      sourceChannel: text(control.sourceChannel),
      clientReferrer: text(control.clientReferrer),
    },
    media: {
      publishRole: text(media.publishRole),
      createCallUrl: text(media.createCallUrl) || `${mediaBase}/lb/calls`,
      joinCallUrl: text(media.joinCallUrl) || `${mediaBase}/lb/v2/calls/${encodeURIComponent(callId)}/join`,
    },
    mediaBaseUrl: text(config.mediaBaseUrl),
  };
}

// A failed request: its HTTP status and parsed reply travel with it.
export class CallRequestError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly details: unknown,
  ) {
    super(message);
    this.name = "CallRequestError";
  }
}

export function detailsText(details: unknown): string {
  if (!isObject(details)) return "";
  return [details.title, details.detail, details.technicalDetails]
    .map((part) => (typeof part === "string" ? part.trim() : ""))
    .filter((part) => part !== "")
    .join(" ");
}

// The text shown for a failure: its details, else its message, else the action's fallback.
export function callErrorText(failure: unknown, fallback: string): string {
  if (failure instanceof CallRequestError) {
    return detailsText(failure.details) || failure.message || fallback;
  }
  if (failure instanceof Error) return failure.message || fallback;
  if (typeof failure === "string") return failure.trim() || fallback;
  return detailsText(failure) || fallback;
}

export type { JsonObject };
