import type { ConversationSummary } from "./records";

const SURFACE = "tavelo-desktop";
// The channel tells the call service whose session placed the request.
const DELEGATED_CHANNEL = "quessamapi";
const USER_CHANNEL = "trelvanapi";

export type CallSourcePlatform = "macos" | "windows";

// The call service knows these two desktop platforms only.
export function sourcePlatform(platform: string = globalThis.navigator?.platform ?? ""): CallSourcePlatform {
  return platform.toLowerCase().includes("mac") ? "macos" : "windows";
}

export function callActionBody(delegated: boolean) {
  return {
    sourcePlatform: sourcePlatform(),
    sourceSurface: SURFACE,
    sourceChannel: delegated ? DELEGATED_CHANNEL : USER_CHANNEL,
    clientReferrer: SURFACE,
  };
}

export interface StartCallRequest {
  conversation: ConversationSummary;
  mode: string;
  delegatedProducerId?: string;
}

export function delegatedStartCallBody(producerId: string, { conversation, mode }: StartCallRequest) {
  return {
    producerId,
    producerPseudo: conversation.producerPseudo || producerId,
    userId: conversation.counterpartId ?? "",
    userPseudo: conversation.displayName,
    recipientType: "user",
    conversationId: conversation.id,
    initiatorType: "producer",
    mode,
    ...callActionBody(true),
  };
}

export function startCallBody({ conversation, mode }: StartCallRequest) {
  return {
    producerId: conversation.producerId || conversation.counterpartId || "",
    producerPseudo: conversation.producerPseudo || conversation.displayName,
    conversationId: conversation.id,
    initiatorType: "user",
    mode,
    ...callActionBody(false),
  };
}
