import { apiRequest, delegatedCallRequest } from "../apiRequest";
import { invokeCommand } from "../bridge";
import { discardStagedUpload, stageClipboardMedia } from "../clipboardStaging";
import { ApiPaths, CALL_RECEIVER_PATH, DelegatedCallPaths } from "./apiPaths";
import { callActionBody, delegatedStartCallBody, startCallBody } from "./callBodies";
import type { StartCallRequest } from "./callBodies";
import { channelSummariesOf, toBareChannelSummary, toChannelPost } from "./channelViews";
import { ownMessageView, toConversationSummary, toMediaItem, toMessageView } from "./conversationViews";
import { compactUuid, newUuid, objectOf, objects, optionalNumber, text } from "./fields";
import { toLibraryFolder, toLibraryItem, toLibrarySnapshot } from "./libraryViews";
import { PAGE_SIZE, emptyPage, pageOf, readAllPages } from "./paging";
import type {
  AccountSummary,
  ChannelPost,
  ChannelSummary,
  ConversationSummary,
  ConversationTarget,
  DeletionStatus,
  JsonObject,
  LibraryFolder,
  LibraryItem,
  LibrarySnapshot,
  LibraryUploadInput,
  ListPage,
  MemoUploadRequest,
  MessageView,
  NativePushPreferences,
  NativePushRegistrationResult,
  NewChannelPost,
  OutgoingMessage,
  ProfileRecord,
  ServiceAnswer,
  StagedFile,
  UploadedAttachment,
  UploadInput,
} from "./records";
import {
  confirmUntilReviewed,
  INCOMPLETE_ANSWER_TEXT,
  readUploadPlan,
  requiredText,
  requirePrepared,
  transferToPlan,
} from "./uploadConfirm";

function withoutAt(pseudo: string): string {
  return pseudo.replace(/^@/, "");
}

function profileOf(account: JsonObject): ProfileRecord {
  const pseudo = withoutAt(text(account.pseudo));
  return {
    displayName: text(account.pseudo),
    pseudo: pseudo ? `@${pseudo}` : "",
    avatarUrl: text(account.avatarUrl),
    email: text(account.email),
    primaryPhoneNumber: text(account.primaryPhoneNumber),
    requiresProfileCompletion: account.requiresProfileCompletion === true,
  };
}

// A refused change carries the service's own reason, which wins over the fixed text.
function requireSuccess(answer: unknown, fallback: string): JsonObject {
  const body = objectOf(answer);
  if (body.success !== true) throw new Error(text(body.message) || fallback);
  return body;
}

function withoutDuplicates(ids: string[]): string[] {
  return [...new Set(ids)];
}

async function discardQuietly(uploadToken: string | undefined): Promise<void> {
  if (uploadToken) await discardStagedUpload(uploadToken).catch(() => {});
}

async function stagedInput(input: UploadInput): Promise<Partial<StagedFile>> {
  if (input.uploadToken || !input.file) return input;
  return stageClipboardMedia(input.file);
}

// The one object through which the personal screens reach the mobile backend.
export class PersonalApiClient {
  // Channel id → owner user id; listing a channel's posts needs the owner.
  private readonly channelOwners = new Map<string, string>();

  // Conversations and messages

  async listConversationPage(filter = "all", page = 1, pageSize = PAGE_SIZE): Promise<ListPage<ConversationSummary>> {
    const answer = await apiRequest({ method: "GET", path: ApiPaths.conversations(filter, { page, pageSize }) });
    const now = Date.now();
    return pageOf(answer, { page, pageSize }, (conversation) => toConversationSummary(conversation, now));
  }

  listConversations(): Promise<ConversationSummary[]> {
    return readAllPages((page) => this.listConversationPage("all", page, PAGE_SIZE));
  }

  async listMessagePage(conversationId: string, page = 1, pageSize = PAGE_SIZE): Promise<ListPage<MessageView>> {
    const answer = await apiRequest<JsonObject>({
      method: "GET",
      path: ApiPaths.conversationMessages(conversationId, { page, pageSize }),
    });
    const messages = objectOf(answer).messages;
    if (messages === undefined || messages === null) return emptyPage({ page, pageSize });
    return pageOf(messages, { page, pageSize }, toMessageView);
  }

  listMessages(conversationId: string): Promise<MessageView[]> {
    return readAllPages((page) => this.listMessagePage(conversationId, page, PAGE_SIZE));
  }

  async startConversation(
    target: ConversationTarget,
    initialMessage: string,
    imageIds: string[] = [],
    memoIds: string[] = [],
  ): Promise<ConversationSummary> {
    const answer = await apiRequest({
      method: "POST",
      path: ApiPaths.startConversation(),
      body: { targetType: target.targetType, targetId: target.targetId, initialMessage, imageIds, memoIds },
    });
    const body = requireSuccess(answer, "Unterhaltung konnte nicht gestartet werden.");
    return toConversationSummary(objectOf(body.conversation));
  }

  async sendMessage(message: OutgoingMessage): Promise<MessageView> {
    const sentAtUtc = new Date().toISOString();
    const answer = await apiRequest<JsonObject>({
      method: "POST",
      path: ApiPaths.sendMessage(message.conversationId),
      body: {
        conversationId: message.conversationId,
        producerId: message.producerId ?? "",
        clientMessageId: message.clientMessageId ?? newUuid(),
        messageText: message.messageText,
        replyToMessageId: message.replyToMessageId ?? "",
        imageIds: message.imageIds ?? [],
        memoIds: message.memoIds ?? [],
        videoIds: message.videoIds ?? [],
        libraryItemIds: message.libraryItemIds ?? [],
      },
    });
    const view = ownMessageView(
      text(objectOf(answer).messageId),
      message.conversationId,
      message.messageText,
      sentAtUtc,
      "sent",
      message.media ?? [],
    );
    if (message.clientMessageId !== undefined) view.clientMessageId = message.clientMessageId;
    return view;
  }

  async editMessage(messageId: string, messageText: string): Promise<void> {
    await apiRequest({ method: "PATCH", path: ApiPaths.message(messageId), body: { messageText } });
  }

  async deleteMessage(messageId: string, forEveryone = false): Promise<void> {
    const path = forEveryone ? ApiPaths.messageForEveryone(messageId) : ApiPaths.message(messageId);
    await apiRequest({ method: "DELETE", path });
  }

  async setMessageReaction(messageId: string, reaction: string, remove: boolean): Promise<string[]> {
    const answer = await apiRequest({
      method: remove ? "DELETE" : "PUT",
      path: ApiPaths.messageReactions(messageId, reaction),
    });
    const reactions = objectOf(answer).reactions;
    return Array.isArray(reactions) ? reactions.filter((r): r is string => typeof r === "string") : [];
  }

  buyMessageMedia(messageId: string, attachmentId: string): Promise<JsonObject> {
    return apiRequest({ method: "POST", path: ApiPaths.buyMessageMedia(messageId), body: { messageId, attachmentId } });
  }

  async markMessageRead(messageId: string): Promise<void> {
    await apiRequest({ method: "POST", path: ApiPaths.markMessageRead(messageId) });
  }

  async deleteConversation(conversationId: string): Promise<void> {
    await apiRequest({ method: "DELETE", path: ApiPaths.conversationMessages(conversationId) });
  }

  async setConversationArchived(conversationId: string, archived: boolean): Promise<void> {
    await apiRequest({ method: archived ? "PUT" : "DELETE", path: ApiPaths.conversationArchive(conversationId) });
  }

  async setProducerMuted(producerId: string, muted: boolean): Promise<void> {
    await apiRequest({ method: muted ? "POST" : "DELETE", path: ApiPaths.producerMute(producerId) });
  }

  async setProducerBlocked(producerId: string, blocked: boolean): Promise<void> {
    await apiRequest({ method: blocked ? "POST" : "DELETE", path: ApiPaths.producerBlock(producerId) });
  }

  async reportConversation(report: JsonObject): Promise<void> {
    await apiRequest({ method: "POST", path: ApiPaths.messengerReports(), body: report });
  }

  async deleteMessageImage(imageId: string): Promise<void> {
    await apiRequest({ method: "DELETE", path: ApiPaths.messengerImage(imageId) });
  }

  async createMessageMemo(
    conversationId: string,
    producerId: string,
    durationSeconds: number,
  ): Promise<{ memoId: string; durationSeconds: number }> {
    const answer = await apiRequest({
      method: "POST",
      path: ApiPaths.messengerMemos(),
      body: { clientMemoId: compactUuid(), conversationId, producerId, durationSeconds },
    });
    const body = requireSuccess(answer, "Sprachmemo konnte nicht vorbereitet werden.");
    return { memoId: text(body.memoId), durationSeconds: optionalNumber(body.durationSeconds) ?? durationSeconds };
  }

  async deleteMessageMemo(memoId: string): Promise<void> {
    await apiRequest({ method: "DELETE", path: ApiPaths.messengerMemo(memoId) });
  }

  // Directory and QR invitations

  resolveDirectory(kind: string, value: string): Promise<JsonObject> {
    return apiRequest({ method: "POST", path: ApiPaths.directoryResolve(), body: { kind, value } });
  }

  inviteDirectory(kind: string, value: string, message: string, imageIds: string[] = []): Promise<JsonObject> {
    return apiRequest({ method: "POST", path: ApiPaths.directoryInvites(), body: { kind, value, message, imageIds } });
  }

  createDirectoryQrInvite(message: string): Promise<JsonObject> {
    return apiRequest({ method: "POST", path: ApiPaths.directoryQrInvites(), body: { message } });
  }

  previewDirectoryQrInvite(token: string): Promise<JsonObject> {
    return apiRequest({ method: "GET", path: ApiPaths.directoryQrInvite(token) });
  }

  async acceptDirectoryQrInvite(token: string): Promise<ConversationSummary> {
    const answer = await apiRequest({ method: "POST", path: ApiPaths.directoryQrAccept(token), body: {} });
    const body = requireSuccess(answer, "QR-Einladung konnte nicht angenommen werden.");
    return toConversationSummary(objectOf(body.conversation));
  }

  // Account

  async getProfile(): Promise<ProfileRecord> {
    return profileOf(await apiRequest<JsonObject>({ method: "GET", path: ApiPaths.account() }));
  }

  async saveProfile(profile: ProfileRecord): Promise<ProfileRecord> {
    const stored = await apiRequest<JsonObject>({ method: "GET", path: ApiPaths.account() });
    const pseudo = withoutAt(profile.pseudo).trim();
    if (pseudo && pseudo !== withoutAt(text(stored.pseudo))) {
      await apiRequest({ method: "PATCH", path: ApiPaths.accountPseudo(), body: { pseudo } });
    }
    const email = profile.email.trim();
    if (email && email !== text(stored.email)) {
      await apiRequest({ method: "PATCH", path: ApiPaths.accountEmail(), body: { email } });
    }
    return this.getProfile();
  }

  updateProfileAvatar(imageId: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "PATCH", path: ApiPaths.accountAvatar(), body: { imageId } });
  }

  deleteProfileAvatar(): Promise<ServiceAnswer> {
    return apiRequest({ method: "DELETE", path: ApiPaths.accountAvatar() });
  }

  async getAccountSummary(): Promise<AccountSummary> {
    const account = await apiRequest<JsonObject>({ method: "GET", path: ApiPaths.account() });
    return {
      ...account,
      avatarUrl: text(account.avatarUrl),
      linkedAuthMethods: Array.isArray(account.linkedAuthMethods) ? account.linkedAuthMethods : [],
    } as AccountSummary;
  }

  updatePassword(password: string, passwordRepeat: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "PATCH", path: ApiPaths.accountPassword(), body: { password, passwordRepeat } });
  }

  updateAccountPreferences(newsletterEnabled: boolean, missingYouEnabled: boolean): Promise<ServiceAnswer> {
    return apiRequest({
      method: "PATCH",
      path: ApiPaths.accountPreferences(),
      body: { newsletterEnabled, missingYouEnabled },
    });
  }

  updateNotificationPhone(phone: string): Promise<ServiceAnswer> {
    return apiRequest({
      method: "PATCH",
      path: ApiPaths.accountNotificationPhone(),
      body: { notificationPhoneNumber: phone },
    });
  }

  unlinkAuthMethod(provider: string, value: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "DELETE", path: ApiPaths.accountMethods(), body: { provider, value } });
  }

  startEmailLink(email: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "POST", path: ApiPaths.accountEmailStart(), body: { email } });
  }

  verifyEmailLink(email: string, code: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "POST", path: ApiPaths.accountEmailVerify(), body: { email, code } });
  }

  startPhoneLink(phoneNumber: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "POST", path: ApiPaths.accountPhoneStart(), body: { phoneNumber } });
  }

  verifyPhoneLink(phoneNumber: string, code: string): Promise<ServiceAnswer> {
    return apiRequest({ method: "POST", path: ApiPaths.accountPhoneVerify(), body: { phoneNumber, code } });
  }

  redeemProducerPairingChallenge(producerId: string, challengeId: string): Promise<ServiceAnswer> {
    return apiRequest({
      method: "POST",
      path: ApiPaths.producerPairingRedeem(producerId, challengeId),
      body: {},
    });
  }

  // Notifications and calls

  listNotifications(): Promise<JsonObject[]> {
    return apiRequest({ method: "GET", path: ApiPaths.notifications() });
  }

  async markNotificationRead(notificationId: string): Promise<void> {
    await apiRequest({ method: "POST", path: ApiPaths.notificationRead(notificationId) });
  }

  async reportCallReceiver(sessionId: string, sequence: number, active: boolean): Promise<void> {
    await apiRequest({ method: "PUT", path: CALL_RECEIVER_PATH, body: { sessionId, sequence, active } });
  }

  getCallOffer(offerId: string, delegatedProducerId?: string): Promise<JsonObject> {
    if (delegatedProducerId) {
      return delegatedCallRequest(delegatedProducerId, { method: "GET", path: DelegatedCallPaths.offer(offerId) });
    }
    return apiRequest({ method: "GET", path: ApiPaths.callOffer(offerId) });
  }

  getCallRuntime(offerId: string, delegatedProducerId?: string): Promise<JsonObject> {
    if (delegatedProducerId) {
      return delegatedCallRequest(delegatedProducerId, {
        method: "GET",
        path: DelegatedCallPaths.offer(offerId, "runtime-config"),
      });
    }
    return apiRequest({ method: "GET", path: ApiPaths.callRuntime(offerId) });
  }

  updateCall(offerId: string, action: string, delegatedProducerId?: string): Promise<JsonObject> {
    if (delegatedProducerId) {
      return delegatedCallRequest(delegatedProducerId, {
        method: "POST",
        path: DelegatedCallPaths.offer(offerId, action),
        body: callActionBody(true),
      });
    }
    return apiRequest({ method: "POST", path: ApiPaths.callAction(offerId, action), body: callActionBody(false) });
  }

  startCall(request: StartCallRequest): Promise<JsonObject> {
    const delegated = request.delegatedProducerId;
    if (delegated) {
      return delegatedCallRequest(delegated, {
        method: "POST",
        path: DelegatedCallPaths.offers(),
        body: delegatedStartCallBody(delegated, request),
      });
    }
    return apiRequest({ method: "POST", path: ApiPaths.callOffers(), body: startCallBody(request) });
  }

  // Channels

  private rememberOwner(channel: ChannelSummary): void {
    if (channel.id && channel.ownerUserId) this.channelOwners.set(channel.id, channel.ownerUserId);
  }

  async listChannels(): Promise<ChannelSummary[]> {
    const channels = channelSummariesOf(objectOf(await apiRequest({ method: "GET", path: ApiPaths.channels() })));
    channels.forEach((channel) => this.rememberOwner(channel));
    return channels;
  }

  async createChannel(name: string, description: string): Promise<ChannelSummary> {
    const answer = await apiRequest({ method: "POST", path: ApiPaths.channels(), body: { name, description } });
    const channel = toBareChannelSummary(objectOf(answer));
    this.rememberOwner(channel);
    return channel;
  }

  async updateChannel(channel: ChannelSummary, name: string, description: string): Promise<ChannelSummary> {
    const answer = objectOf(
      await apiRequest({
        method: "PATCH",
        path: ApiPaths.channel(channel.id),
        body: { name, description, coverAssetId: channel.coverAssetId || "" },
      }),
    );
    return {
      ...channel,
      name: text(answer.name),
      description: text(answer.description),
      coverAssetId: text(answer.coverAssetId),
      imageUrl: text(answer.coverImageUrl) || channel.imageUrl,
    };
  }

  async updateChannelCover(channel: ChannelSummary, assetId: string): Promise<ChannelSummary> {
    const answer = objectOf(
      await apiRequest({
        method: "PATCH",
        path: ApiPaths.channel(channel.id),
        body: { name: channel.name, description: channel.description, coverAssetId: assetId },
      }),
    );
    return { ...channel, imageUrl: text(answer.coverImageUrl), coverAssetId: text(answer.coverAssetId) };
  }

  async deleteChannel(channelId: string): Promise<void> {
    await apiRequest({ method: "DELETE", path: ApiPaths.channel(channelId) });
    this.channelOwners.delete(channelId);
  }

  async listChannelContacts(channelId: string): Promise<JsonObject[]> {
    const answer = await apiRequest({ method: "GET", path: ApiPaths.channelContacts(channelId) });
    return objects(objectOf(answer).contacts);
  }

  async updateChannelAccess(channelId: string, contactUserIds: string[]): Promise<void> {
    await apiRequest({ method: "PUT", path: ApiPaths.channelAccess(channelId), body: { contactUserIds } });
  }

  // A failed channel-asset upload leaves the staged file to the caller, who may try again.
  async uploadChannelAsset(channelId: string, input: Partial<StagedFile>): Promise<JsonObject> {
    const staged = requirePrepared(input);
    const plan = readUploadPlan(
      await apiRequest({
        method: "POST",
        path: ApiPaths.channelAssetUploadPlan(channelId),
        body: {
          clientAssetId: compactUuid(),
          fileName: staged.fileName,
          contentType: staged.contentType,
          sizeBytes: staged.sizeBytes,
          sha256: staged.sha256,
        },
      }),
      "asset",
    );
    await transferToPlan(staged, plan);
    return confirmUntilReviewed(() =>
      apiRequest({ method: "POST", path: ApiPaths.channelAssetConfirm(channelId, plan.recordId) }),
    );
  }

  async configureChannelPublishing(
    channelId: string,
    producerId: string,
    kladTimelineEnabled: boolean,
    telegramVipEnabled: boolean,
  ): Promise<void> {
    await apiRequest({
      method: "PUT",
      path: ApiPaths.channelPublishing(channelId),
      body: { producerId, kladTimelineEnabled, telegramVipEnabled },
    });
  }

  async disconnectChannelPublishing(channelId: string): Promise<void> {
    await apiRequest({ method: "DELETE", path: ApiPaths.channelPublishing(channelId) });
  }

  async listChannelPosts(channelId: string): Promise<ChannelPost[]> {
    const owner = this.channelOwners.get(channelId);
    if (!owner) return [];
    const answer = await apiRequest({ method: "GET", path: ApiPaths.channelPosts(owner, channelId) });
    return objects(objectOf(answer).posts).map(toChannelPost);
  }

  async publishPost({ channelId, body, mediaId, assetIds = [] }: NewChannelPost): Promise<ChannelPost> {
    const ids = [...assetIds];
    if (mediaId) {
      const materialized = await apiRequest({
        method: "POST",
        path: ApiPaths.materializeLibraryItem(mediaId, channelId),
      });
      ids.unshift(requiredText(objectOf(materialized).assetId, INCOMPLETE_ANSWER_TEXT));
    }
    const answer = await apiRequest({
      method: "POST",
      path: ApiPaths.createChannelPost(channelId),
      body: { clientMessageId: newUuid(), text: body, assetIds: withoutDuplicates(ids) },
    });
    return toChannelPost(objectOf(answer));
  }

  // Library

  async getLibrary(): Promise<LibrarySnapshot> {
    return toLibrarySnapshot(objectOf(await apiRequest({ method: "GET", path: ApiPaths.library() })));
  }

  async listMedia(): Promise<LibraryItem[]> {
    return (await this.getLibrary()).items;
  }

  async createLibraryFolder(parentFolderId: string | null, name: string): Promise<LibraryFolder> {
    const answer = await apiRequest({
      method: "POST",
      path: ApiPaths.libraryFolders(),
      body: { parentFolderId, name },
    });
    return toLibraryFolder(objectOf(answer));
  }

  async updateLibraryFolder(folderId: string, parentFolderId: string | null, name: string): Promise<LibraryFolder> {
    const answer = await apiRequest({
      method: "PATCH",
      path: ApiPaths.libraryFolder(folderId),
      body: { parentFolderId, name },
    });
    return toLibraryFolder(objectOf(answer));
  }

  async deleteLibraryFolder(folderId: string): Promise<void> {
    await apiRequest({ method: "DELETE", path: ApiPaths.libraryFolder(folderId) });
  }

  async updateMedia(itemId: string, folderId: string | null, name: string): Promise<LibraryItem> {
    const answer = await apiRequest({ method: "PATCH", path: ApiPaths.libraryItem(itemId), body: { folderId, name } });
    return toLibraryItem(objectOf(answer));
  }

  async deleteMedia(itemId: string): Promise<void> {
    await apiRequest({ method: "DELETE", path: ApiPaths.libraryItem(itemId) });
  }

  async syncLibrary(connectorId: string): Promise<LibrarySnapshot> {
    await apiRequest({ method: "POST", path: ApiPaths.libraryItemSync(connectorId) });
    return this.getLibrary();
  }

  async shareMediaToChat(itemId: string, conversationId: string, messageText: string): Promise<void> {
    await apiRequest({
      method: "POST",
      path: ApiPaths.libraryShareChat(itemId),
      body: { conversationId, messageText, clientMessageId: newUuid() },
    });
  }

  // A failed library upload drops its staged file: nothing else would use it before it expires.
  async uploadMedia(input: LibraryUploadInput): Promise<LibraryItem> {
    let uploadToken: string | undefined;
    try {
      const prepared = await stagedInput(input);
      uploadToken = prepared.uploadToken;
      const staged = requirePrepared(prepared);
      const plan = readUploadPlan(
        await apiRequest({
          method: "POST",
          path: ApiPaths.libraryUploadPlan(),
          body: {
            folderId: input.folderId ?? "",
            clientItemId: newUuid(),
            name: input.name ?? staged.fileName,
            fileName: staged.fileName,
            contentType: staged.contentType,
            sizeBytes: staged.sizeBytes,
            sha256: staged.sha256,
          },
        }),
        "item",
      );
      await transferToPlan(staged, plan);
      const confirmed = await confirmUntilReviewed(() =>
        apiRequest({ method: "POST", path: ApiPaths.libraryConfirm(plan.recordId) }),
      );
      const status = text(confirmed.status);
      if (status.toLowerCase() !== "approved") throw new Error(status || "Das Medium wurde nicht freigegeben.");
      // The new item is listed, selected and later changed by this id.
      requiredText(confirmed.itemId, INCOMPLETE_ANSWER_TEXT);
      return toLibraryItem(confirmed);
    } catch (failure) {
      await discardQuietly(uploadToken);
      throw failure;
    }
  }

  // Native commands called directly, without sync tracking

  pickMessageImage(): Promise<StagedFile | null> {
    return invokeCommand("tavelo_pick_messenger_image");
  }

  pickMessageMedia(): Promise<StagedFile | null> {
    return invokeCommand("tavelo_pick_media_file");
  }

  // Uploads a picture as a message image; the staged upload is dropped on failure.
  async uploadMessageImage(input: UploadInput): Promise<UploadedAttachment> {
    let uploadToken: string | undefined;
    try {
      uploadToken = (await stagedInput(input)).uploadToken;
      if (!uploadToken) throw new Error("Das ausgewählte Bild ist nicht mehr verfügbar.");
      const answer = await invokeCommand("tavelo_upload_messenger_image", { request: { uploadToken } });
      const media = toMediaItem(objectOf(requireSuccess(answer, "Bild konnte nicht hochgeladen werden.").media));
      return { id: media.id, kind: "image", media };
    } catch (failure) {
      await discardQuietly(uploadToken);
      throw failure;
    }
  }

  async uploadMessageMemo(request: MemoUploadRequest): Promise<UploadedAttachment> {
    const answer = await invokeCommand("tavelo_upload_memo_content", { request });
    const body = requireSuccess(answer, "Sprachmemo konnte nicht hochgeladen werden.");
    const media = toMediaItem(objectOf(body.media));
    return { id: text(body.memoId) || media.id, kind: "memo", media };
  }

  deleteAccountSecurely(): Promise<DeletionStatus> {
    return invokeCommand("tavelo_delete_account");
  }

  getAccountDeletionStatus(): Promise<DeletionStatus | null> {
    return invokeCommand("tavelo_account_deletion_status");
  }

  registerNativePush(): Promise<NativePushRegistrationResult> {
    return invokeCommand("tavelo_register_native_push");
  }

  getNativePushPreferences(): Promise<NativePushPreferences> {
    return invokeCommand("tavelo_get_native_push_preferences");
  }

  updateNativePushPreferences(enabled: boolean): Promise<NativePushPreferences> {
    return invokeCommand("tavelo_update_native_push_preferences", {
      request: { messagePreviewEnabled: enabled },
    });
  }

  takeNativePushEvents(): Promise<JsonObject[]> {
    return invokeCommand("tavelo_take_native_push_events");
  }
}

// Inside and outside the shell the screens share the same client.
export const personalApi = new PersonalApiClient();

export function usePersonalApi(): PersonalApiClient {
  return personalApi;
}
