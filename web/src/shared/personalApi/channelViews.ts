import { count, firstText, localTimeOfDay, objectOf, objects, optionalText, text } from "./fields";
import type { ChannelPost, ChannelSummary, DestinationState, JsonObject, PublishingTarget } from "./records";

function membersText(viewerCount: unknown): string {
  return new Intl.NumberFormat().format(count(viewerCount));
}

function publishingTargetsOf(publishing: JsonObject): PublishingTarget[] {
  const targets: PublishingTarget[] = [];
  if (publishing.kladTimelineEnabled === true) targets.push("timeline");
  if (publishing.telegramVipEnabled === true) targets.push("telegram");
  return targets;
}

// A channel as created: the publishing fields are not part of it yet.
export function toBareChannelSummary(channel: JsonObject): ChannelSummary {
  return {
    id: text(channel.channelId),
    name: text(channel.name),
    description: text(channel.description),
    imageUrl: text(channel.coverImageUrl),
    members: membersText(channel.viewerCount),
    owned: channel.isOwner === true,
    ownerUserId: text(channel.ownerUserId),
    coverAssetId: text(channel.coverAssetId),
  };
}

export function toChannelSummary(channel: JsonObject): ChannelSummary {
  const publishing = objectOf(channel.publishing);
  return {
    ...toBareChannelSummary(channel),
    linkedSenderAccount: optionalText(publishing.senderAccountName),
    publishingProfileId: optionalText(publishing.producerId),
    publishingTargets: publishingTargetsOf(publishing),
  };
}

// The owned channels first, then the shared ones.
export function channelSummariesOf(answer: JsonObject): ChannelSummary[] {
  return [...objects(answer.ownedChannels), ...objects(answer.sharedChannels)].map(toChannelSummary);
}

export function destinationState(status: unknown): DestinationState {
  const s = text(status).toLowerCase();
  if (["scheduled", "pending", "queued"].some((word) => s.includes(word))) return "Geplant";
  if (["publish", "deliver", "success"].some((word) => s.includes(word))) return "Veröffentlicht";
  return "Nicht gesendet";
}

function deliveryStatus(deliveries: JsonObject[], targetWord: string): unknown {
  return deliveries.find((delivery) => text(delivery.target).toLowerCase().includes(targetWord))?.status;
}

export function toChannelPost(post: JsonObject): ChannelPost {
  const deliveries = objects(post.deliveries);
  return {
    id: text(post.postId),
    channelId: text(post.channelId),
    body: text(post.text),
    timestamp: `Heute, ${localTimeOfDay(post.createdAtUtc)}`,
    mediaUrl: firstText([objects(post.assets)[0]?.mediaUrl]),
    destinations: {
      tavelo: destinationState(post.status),
      timeline: destinationState(deliveryStatus(deliveries, "klad")),
      telegram: destinationState(deliveryStatus(deliveries, "telegram")),
    },
  };
}
