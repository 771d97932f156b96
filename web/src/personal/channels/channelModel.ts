import { text } from "../../shared/personalApi/fields";
import type { ChannelSummary, JsonObject, PublishingTarget } from "../../shared/personalApi/records";
import type { Delegation } from "../../shared/session/desktopAuth";

export type DestinationKey = "tavelo" | PublishingTarget;

// The labels are the same in every language.
export const DESTINATION_LABELS: Record<DestinationKey, string> = {
  tavelo: "Tavelo Channel",
  timeline: "Timeline",
  telegram: "VIP-Channel",
};

export const POST_LIMIT = 4_000;
export const DRAFT_ASSET_LIMIT = 10;
export const NAME_LIMIT = 80;
export const DESCRIPTION_LIMIT = 500;

const CHANNEL_MEDIA_TYPES = new Set(["image/jpeg", "image/png", "video/mp4", "video/quicktime"]);
const COVER_TYPES = new Set(["image/jpeg", "image/png"]);

export function isChannelMediaType(contentType: string): boolean {
  return CHANNEL_MEDIA_TYPES.has(contentType.toLowerCase());
}

export function isCoverType(contentType: string): boolean {
  return COVER_TYPES.has(contentType.toLowerCase());
}

export function publishingProfilesOf(delegations: Delegation[]): Delegation[] {
  return delegations.filter(
    (delegation) => delegation.permissions.canPublishTimeline || delegation.permissions.canPublishTelegramVip,
  );
}

export function chosenProfileOf(profiles: Delegation[], chosenId: string): Delegation | null {
  return profiles.find((profile) => profile.producerId === chosenId) ?? profiles[0] ?? null;
}

export function availableDestinations(profile: Delegation | null): DestinationKey[] {
  const keys: DestinationKey[] = ["tavelo"];
  if (profile?.permissions.canPublishTimeline) keys.push("timeline");
  if (profile?.permissions.canPublishTelegramVip) keys.push("telegram");
  return keys;
}

// The chosen destinations that are still available, or the Tavelo channel alone.
export function reduceDestinations(chosen: DestinationKey[], available: DestinationKey[]): DestinationKey[] {
  const kept = chosen.filter((key) => available.includes(key));
  return kept.length > 0 ? kept : ["tavelo"];
}

export function targetsOf(destinations: DestinationKey[]): PublishingTarget[] {
  return destinations.filter((key): key is PublishingTarget => key !== "tavelo");
}

// An uploaded channel asset waiting to be published.
export interface DraftAsset {
  assetId: string;
  fileName: string;
  contentType: string;
  mediaUrl: string;
}

export function draftAssetOf(answer: JsonObject, fileName: string, contentType: string): DraftAsset {
  return {
    assetId: text(answer.assetId),
    fileName: text(answer.fileName) || fileName,
    contentType: text(answer.contentType) || contentType,
    mediaUrl: text(answer.mediaUrl),
  };
}

// Places left for new files: the chosen library item takes one of the ten.
export function freePlaces(draftAssets: number, libraryItemChosen: boolean): number {
  return Math.max(0, DRAFT_ASSET_LIMIT - draftAssets - (libraryItemChosen ? 1 : 0));
}

export interface ChannelContact {
  userId: string;
  displayName: string;
  handle: string;
  avatarUrl: string;
  hasAccess: boolean;
}

export function channelContactOf(contact: JsonObject): ChannelContact {
  return {
    userId: text(contact.userId),
    displayName: text(contact.displayName),
    handle: text(contact.handle),
    avatarUrl: text(contact.avatarUrl),
    hasAccess: contact.hasAccess === true,
  };
}

export function avatarLetter(name: string): string {
  const first = Array.from(name.trim())[0];
  return first ? first.toUpperCase() : "T";
}

// The channel's own sender name, else the pseudo of the profile it publishes through.
export function linkedProfileName(channel: ChannelSummary, profiles: Delegation[]): string {
  if (channel.linkedSenderAccount) return channel.linkedSenderAccount;
  if (!channel.publishingProfileId) return "";
  return profiles.find((profile) => profile.producerId === channel.publishingProfileId)?.producerPseudo ?? "";
}
