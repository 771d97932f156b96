// What the user writes in a personal conversation: the draft, reply target and attachments per
// conversation, sending through the outbox, retry and discard, picked and pasted media, and
// voice memos recorded with the microphone.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../shared/bridge";
import { useAccountScopedState } from "../../shared/chat/useAccountScopedState";
import { base64Of, isAcceptedPastedMedia } from "../../shared/clipboardStaging";
import { newUuid } from "../../shared/personalApi/fields";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { ConversationSummary, MediaItem, MessageView, StagedFile } from "../../shared/personalApi/records";
import type { PersonalOutboxEntry } from "./personalOutbox";
import { memoContentType, memoDurationSeconds, memoFileName, memoRecordingType } from "./voiceMemo";

export interface ComposerAttachment {
  id: string;
  kind: "image" | "video" | "memo";
  media: MediaItem;
}

export const MAX_ATTACHMENTS = 4;
export const DRAFT_LIMIT = 8_000;
export const SEND_FAILED =
  "Nachricht konnte nicht gesendet werden. Sie bleibt zum Wiederholen gespeichert.";
export const VIDEO_IN_REVIEW =
  "Das Video wird noch geprüft und kann anschließend aus der Medienbibliothek geteilt werden.";
export const NO_MEMO_HERE = "Für diese Unterhaltung kann keine Sprachmemo aufgenommen werden.";
export const MICROPHONE_FAILED = "Mikrofon konnte nicht verwendet werden: ";

const NO_ATTACHMENTS: ComposerAttachment[] = [];
const NO_REPLY: MessageView | null = null;

export interface ComposerOptions {
  api: PersonalApiClient;
  userId: string;
  conversation: ConversationSummary | null;
  setOutbox: (update: (current: PersonalOutboxEntry[]) => PersonalOutboxEntry[]) => void;
  onSent: (message: MessageView) => void;
  setError: (text: string) => void;
}

interface Recording {
  recorder: MediaRecorder;
  stream: MediaStream;
  chunks: Blob[];
  startedAt: number;
  conversation: ConversationSummary;
  // Set when the chat view goes away: the memo is thrown away.
  discarded: boolean;
}

function withoutEntry(entries: PersonalOutboxEntry[], clientMessageId: string) {
  return entries.filter((entry) => entry.clientMessageId !== clientMessageId);
}

function videoAttachment(item: { id: string; name: string; url: string; mediaUrl: string; status: string }): ComposerAttachment {
  if (item.status !== "Verfügbar") throw new Error(VIDEO_IN_REVIEW);
  return {
    id: item.id,
    kind: "video",
    media: {
      id: item.id,
      type: "video",
      title: item.name,
      thumbnailUrl: item.url,
      blurredThumbnailUrl: "",
      url: item.mediaUrl || item.url,
      durationSeconds: 0,
      transcript: "",
      priceCoinCents: 0,
      locked: false,
      exists: true,
    },
  };
}

export function usePersonalComposer({ api, userId, conversation, setOutbox, onSent, setError }: ComposerOptions) {
  const key = conversation?.id ?? "";
  const [draft, setDraft] = useAccountScopedState(userId, `draft:${key}`, "");
  const [attachments, setAttachments] = useAccountScopedState(userId, `attachments:${key}`, NO_ATTACHMENTS);
  const [replyTarget, setReplyTarget] = useAccountScopedState(userId, `reply:${key}`, NO_REPLY);
  const [sending, setSending] = useState(false);
  const [attachmentBusy, setAttachmentBusy] = useState(false);
  const [recording, setRecording] = useState(false);
  const sendingRef = useRef(false);
  const busyRef = useRef(false);
  const recordingRef = useRef<Recording | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      const running = recordingRef.current;
      if (running) {
        running.discarded = true;
        running.stream.getTracks().forEach((track) => track.stop());
        if (running.recorder.state !== "inactive") running.recorder.stop();
        recordingRef.current = null;
      }
    };
  }, []);

  const beginBusy = () => {
    busyRef.current = true;
    setAttachmentBusy(true);
  };
  const endBusy = () => {
    busyRef.current = false;
    if (mounted.current) setAttachmentBusy(false);
  };

  const deliver = useCallback(
    async (entry: PersonalOutboxEntry, producerId: string | undefined) => {
      sendingRef.current = true;
      setSending(true);
      setOutbox((current) => [...withoutEntry(current, entry.clientMessageId), { ...entry, status: "sending", error: undefined }]);
      try {
        const sent = await api.sendMessage({
          conversationId: entry.conversationId,
          producerId,
          clientMessageId: entry.clientMessageId,
          messageText: entry.body,
          replyToMessageId: entry.replyToMessageId,
          imageIds: entry.imageIds,
          memoIds: entry.memoIds,
          libraryItemIds: entry.libraryItemIds,
          media: entry.media,
        });
        setOutbox((current) => withoutEntry(current, entry.clientMessageId));
        if (mounted.current) {
          onSent(sent);
          setError("");
        }
      } catch (failure) {
        const error = errorText(failure);
        setOutbox((current) =>
          current.map((e) => (e.clientMessageId === entry.clientMessageId ? { ...e, status: "failed", error } : e)),
        );
        if (mounted.current) setError(SEND_FAILED);
      } finally {
        sendingRef.current = false;
        if (mounted.current) setSending(false);
      }
    },
    [api, setOutbox, onSent, setError],
  );

  const send = () => {
    if (!conversation || sendingRef.current) return;
    const body = draft.trim();
    if (body === "" && attachments.length === 0) return;
    const ofKind = (kind: ComposerAttachment["kind"]) => attachments.filter((a) => a.kind === kind).map((a) => a.id);
    const entry: PersonalOutboxEntry = {
      clientMessageId: newUuid(),
      conversationId: conversation.id,
      body,
      createdAtUtc: new Date().toISOString(),
      status: "sending",
      imageIds: ofKind("image"),
      memoIds: ofKind("memo"),
      libraryItemIds: ofKind("video"),
      media: attachments.map((a) => a.media),
    };
    if (replyTarget) entry.replyToMessageId = replyTarget.id;
    setDraft("");
    setAttachments(NO_ATTACHMENTS);
    setReplyTarget(NO_REPLY);
    void deliver(entry, conversation.producerId);
  };

  const retry = (entry: PersonalOutboxEntry, producerId: string | undefined) => {
    if (sendingRef.current) return;
    void deliver(entry, producerId);
  };

  const discard = (clientMessageId: string) => setOutbox((current) => withoutEntry(current, clientMessageId));

  const append = (attachment: ComposerAttachment) =>
    setAttachments((current) => [...current, attachment].slice(0, MAX_ATTACHMENTS));

  const uploadVideo = async (input: { file?: File } & Partial<StagedFile>, name: string, contentType: string, sizeBytes: number) =>
    videoAttachment(await api.uploadMedia({ ...input, name, fileName: name, contentType, sizeBytes }));

  const attachPicked = async () => {
    if (busyRef.current || attachments.length >= MAX_ATTACHMENTS) return;
    beginBusy();
    setError("");
    try {
      const staged = await api.pickMessageMedia();
      if (!staged) return;
      const attachment = staged.contentType.startsWith("image/")
        ? await api.uploadMessageImage(staged)
        : await uploadVideo({ uploadToken: staged.uploadToken, sha256: staged.sha256 }, staged.fileName, staged.contentType, staged.sizeBytes);
      append(attachment);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    } finally {
      endBusy();
    }
  };

  const attachPasted = async (files: File[]) => {
    if (busyRef.current) return;
    const accepted = files.filter(isAcceptedPastedMedia).slice(0, Math.max(0, MAX_ATTACHMENTS - attachments.length));
    if (accepted.length === 0) return;
    beginBusy();
    setError("");
    try {
      for (const file of accepted) {
        const attachment = file.type.startsWith("image/")
          ? await api.uploadMessageImage({ file, fileName: file.name, contentType: file.type, sizeBytes: file.size })
          : await uploadVideo({ file }, file.name, file.type, file.size);
        append(attachment);
      }
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    } finally {
      endBusy();
    }
  };

  const remove = (attachment: ComposerAttachment) => {
    setAttachments((current) => current.filter((a) => !(a.id === attachment.id && a.kind === attachment.kind)));
    const deleting =
      attachment.kind === "image"
        ? api.deleteMessageImage(attachment.id)
        : attachment.kind === "video"
          ? api.deleteMedia(attachment.id)
          : api.deleteMessageMemo(attachment.id);
    deleting.catch((failure: unknown) => {
      if (mounted.current) setError(errorText(failure));
    });
  };

  const uploadMemo = async (audio: Blob, durationSeconds: number, target: ConversationSummary) => {
    beginBusy();
    let memoId = "";
    try {
      memoId = (await api.createMessageMemo(target.id, target.producerId ?? "", durationSeconds)).memoId;
      const bytes = new Uint8Array(await audio.arrayBuffer());
      const attachment = await api.uploadMessageMemo({
        memoId,
        fileName: memoFileName(audio.type, Date.now()),
        contentType: memoContentType(audio.type),
        dataBase64: base64Of(bytes),
      });
      const memo: ComposerAttachment = { ...attachment, media: { ...attachment.media, durationSeconds } };
      if (mounted.current) append(memo);
    } catch (failure) {
      if (memoId) await api.deleteMessageMemo(memoId).catch(() => {});
      if (mounted.current) setError(errorText(failure));
    } finally {
      endBusy();
    }
  };

  const toggleRecording = async () => {
    const running = recordingRef.current;
    if (running) {
      if (running.recorder.state !== "inactive") running.recorder.stop();
      return;
    }
    if (!conversation?.producerId || busyRef.current) {
      setError(NO_MEMO_HERE);
      return;
    }
    // One limit for every way in: a memo cannot become a fifth attachment.
    if (attachments.length >= MAX_ATTACHMENTS) return;
    const target = conversation;
    let stream: MediaStream | null = null;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: false });
      if (!mounted.current) {
        stream.getTracks().forEach((track) => track.stop());
        return;
      }
      const mimeType = memoRecordingType((type) => MediaRecorder.isTypeSupported(type));
      const recorder = mimeType ? new MediaRecorder(stream, { mimeType }) : new MediaRecorder(stream);
      const session: Recording = { recorder, stream, chunks: [], startedAt: Date.now(), conversation: target, discarded: false };
      recorder.ondataavailable = (event) => {
        if (event.data && event.data.size > 0) session.chunks.push(event.data);
      };
      recorder.onstop = () => {
        session.stream.getTracks().forEach((track) => track.stop());
        if (recordingRef.current === session) recordingRef.current = null;
        if (session.discarded || !mounted.current) return;
        setRecording(false);
        const type = recorder.mimeType || "audio/webm";
        const audio = new Blob(session.chunks, { type });
        void uploadMemo(audio, memoDurationSeconds(session.startedAt, Date.now()), session.conversation);
      };
      recordingRef.current = session;
      recorder.start(250);
      setRecording(true);
      setError("");
    } catch (failure) {
      stream?.getTracks().forEach((track) => track.stop());
      recordingRef.current = null;
      if (mounted.current) {
        setRecording(false);
        setError(MICROPHONE_FAILED + errorText(failure));
      }
    }
  };

  return {
    draft,
    setDraft,
    attachments,
    replyTarget,
    setReplyTarget,
    sending,
    attachmentBusy,
    recording,
    send,
    retry,
    discard,
    attachPicked,
    attachPasted,
    remove,
    toggleRecording,
  };
}

export type PersonalComposerState = ReturnType<typeof usePersonalComposer>;
