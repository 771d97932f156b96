import { isObject } from "../../shared/personalApi/fields";
import { CallRequestError, detailsText, readCallRecord } from "./callRecords";
import type { CallRecord, CallRuntimeConfig, JsonObject } from "./callRecords";
import { checkedServiceUrl } from "./serviceHosts";

export interface JsonRequest {
  method: "GET" | "POST";
  url: string;
  token: string;
  body?: string;
}

// Reads a reply the way every call and media service request does: JSON only when the reply
// says so, a non-2xx status as a failure carrying the status and the parsed reply.
export async function readJsonReply(response: Response): Promise<JsonObject> {
  let body = "";
  try {
    body = await response.text();
  } catch {
    body = "";
  }
  let data: unknown = undefined;
  if ((response.headers.get("content-type") ?? "").includes("json") && body !== "") {
    try {
      data = JSON.parse(body);
    } catch {
      data = undefined;
    }
  }
  if (!response.ok) {
    throw new CallRequestError(`Request failed with status ${response.status}`, response.status, data);
  }
  return isObject(data) ? data : {};
}

export async function jsonRequest({ method, url, token, body }: JsonRequest): Promise<JsonObject> {
  const headers: Record<string, string> = { Accept: "application/json", Authorization: `Bearer ${token}` };
  if (body !== undefined) headers["Content-Type"] = "application/json";
  // A redirect would take the bearer token along to wherever it points.
  const response = await fetch(checkedServiceUrl(url), { method, headers, body, redirect: "error" });
  return readJsonReply(response);
}

// Paths are absolute under the service's origin: a path of the base URL is not kept.
export function callControlUrl(baseUrl: string, path: string): string {
  return new URL(path, `${baseUrl.replace(/\/+$/, "")}/`).toString();
}

export const callPath = (callId: string, action: string) =>
  `/v1/call-control/calls/${encodeURIComponent(callId)}/${action}`;

// A refusal because the same pair still has a call open names that call and its pair key.
export function staleCallOf(failure: unknown, config: CallRuntimeConfig, callId: string): string | null {
  if (!(failure instanceof CallRequestError) || failure.status !== 409) return null;
  const details = detailsText(failure.details);
  if (!/already assigned to active call/i.test(details)) return null;
  const active = details.match(/active call '([^']*)'/i)?.[1] ?? "";
  const key = (details.match(/callKey=(\S*)/)?.[1] ?? "").toLowerCase();
  const side = (party: { type: string; id: string }) =>
    `${party.type.trim().toLowerCase()}:${party.id.trim().toLowerCase()}`;
  const local = side(config.participant);
  const remote = side(config.counterpart);
  if (key !== `${local}|${remote}` && key !== `${remote}|${local}`) return null;
  if (active === "" || active === callId) return null;
  return active;
}

export function creationBody(config: CallRuntimeConfig) {
  const control = config.callControl;
  const [caller, callee] = control.isInitiator
    ? [config.participant, config.counterpart]
    : [config.counterpart, config.participant];
  return {
    callId: config.callId,
    roomId: config.roomId,
    offerId: config.offerId,
    conversationId: control.conversationId,
    mode: config.mode,
    caller,
    callee,
    sourcePlatform: control.sourcePlatform,
    sourceSurface: control.sourceSurface,
    sourceChannel: control.sourceChannel,
    clientReferrer: control.clientReferrer,
  };
}

// The REST half of call control for one call; the token is read anew for every request.
export class CallControlClient {
  private created: Promise<CallRecord> | null = null;

  constructor(
    private readonly config: CallRuntimeConfig,
    private readonly token: () => string,
  ) {}

  request(method: "GET" | "POST", path: string, body?: string): Promise<JsonObject> {
    return jsonRequest({
      method,
      url: callControlUrl(this.config.callControl.baseUrl, path),
      token: this.token(),
      body,
    });
  }

  action(callId: string, action: "invite" | "accept" | "reject" | "end"): Promise<CallRecord> {
    return this.request("POST", callPath(callId, action), "{}").then(readCallRecord);
  }

  // Once per call; a stale call of the same pair is ended and the creation tried once more.
  createCall(): Promise<CallRecord> {
    if (!this.created) {
      this.created = this.create();
      this.created.catch(() => {
        this.created = null;
      });
    }
    return this.created;
  }

  private async create(): Promise<CallRecord> {
    const body = JSON.stringify(creationBody(this.config));
    try {
      return readCallRecord(await this.request("POST", "/v1/call-control/calls", body));
    } catch (failure) {
      const stale = staleCallOf(failure, this.config, this.config.callId);
      if (!stale) throw failure;
      try {
        await this.action(stale, "end");
      } catch {
        throw failure;
      }
      return readCallRecord(await this.request("POST", "/v1/call-control/calls", body));
    }
  }

  // An end that outlives the page; its reply is not read.
  endKeepAlive(callId: string): void {
    const url = checkedServiceUrl(callControlUrl(this.config.callControl.baseUrl, callPath(callId, "end")));
    void fetch(url, {
      method: "POST",
      keepalive: true,
      redirect: "error",
      headers: { Accept: "application/json", "Content-Type": "application/json", Authorization: `Bearer ${this.token()}` },
      body: "{}",
    }).catch(() => {});
  }
}
