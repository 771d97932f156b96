// What the user writes in a personal conversation: the draft, reply target and attachments per
// conversation, sending through the outbox, retry and discard, picked and pasted media, and
// voice memos recorded with the microphone.
import { useCallback, useEffect, useRef, useState } from "react";
import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { announce } from "../../shared/announce";
import { errorText } from "../../shared/bridge";
import { useAccountScopedState } from "../../shared/chat/useAccountScopedState";
import { base64Of, bytesOf, isAcceptedPastedMedia } from "../../shared/clipboardStaging";
import { newUuid } from "../../shared/personalApi/fields";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { ConversationSummary, MediaItem, MessageView, StagedFile } from "../../shared/personalApi/records";
import { useLocale } from "../../shared/locale";
import type { PersonalOutboxEntry, PersonalOutboxStore } from "./personalOutbox";
import { memoContentType, memoDurationSeconds, memoFileName, memoRecordingType, microphoneFailure } from "./voiceMemo";

export interface ComposerAttachment {
  id: string;
  kind: "image" | "video" | "memo";
  media: MediaItem;
}

export const MAX_ATTACHMENTS = 4;
export const DRAFT_LIMIT = 8_000;
export const SEND_FAILED: [string, string, string] = [
  "Nachricht konnte nicht gesendet werden. Sie bleibt zum Wiederholen gespeichert.",
  "The message could not be sent. It is kept so you can retry.",
  "No se pudo enviar el mensaje. Se conserva para reintentarlo.",
];
export const MESSAGE_SENT: [string, string, string] = ["Nachricht gesendet.", "Message sent.", "Mensaje enviado."];
export const VIDEO_IN_REVIEW =
  "Das Video wird noch geprüft und kann anschließend aus der Medienbibliothek geteilt werden.";
export const NO_MEMO_HERE: [string, string, string] = [
  "Für diese Unterhaltung kann keine Sprachmemo aufgenommen werden.",
  "No voice memo can be recorded for this conversation.",
  "No se puede grabar una nota de voz para esta conversación.",
];
export const ATTACHMENT_LIMIT_TEXT: [string, string, string] = [
  "Eine Nachricht kann höchstens 4 Anhänge haben.",
  "A message can have at most 4 attachments.",
  "Un mensaje puede tener como máximo 4 adjuntos.",
];

const NO_ATTACHMENTS: ComposerAttachment[] = [];
const NO_REPLY: MessageView | null = null;

export interface ComposerOptions {
  api: PersonalApiClient;
  userId: string;
  conversation: ConversationSummary | null;
  outbox: PersonalOutboxStore;
  // A message the service accepted, for the conversation it was sent to.
  onSent: (conversationId: string, message: MessageView) => void;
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

const stopTracks = (stream: MediaStream | null) => stream?.getTracks().forEach((track) => track.stop());

export function usePersonalComposer({ api, userId, conversation, outbox, onSent, setError }: ComposerOptions) {
  const { t } = useLocale();
  const key = conversation?.id ?? "";
  // A failure of the user's own step shows beside the composer of its conversation as well as
  // in the view's error line.
  const [ownFailure, setOwnFailure] = useState({ key: "", text: "" });
  const keyRef = useRef(key);
  keyRef.current = key;
  const report = useCallback(
    (text: string) => {
      setOwnFailure({ key: keyRef.current, text });
      setError(text);
    },
    [setError],
  );
  const [draft, setDraft] = useAccountScopedState(userId, `draft:${key}`, "");
  const [attachments, setAttachments] = useAccountScopedState(userId, `attachments:${key}`, NO_ATTACHMENTS);
  const [replyTarget, setReplyTarget] = useAccountScopedState(userId, `reply:${key}`, NO_REPLY);
  // One sending flag and one attachment-busy flag for the whole view; the microphone opens once
  // per click.
  const actions = useSingleFlight(userId);
  const [recording, setRecording] = useState(false);
  const recordingRef = useRef<Recording | null>(null);
  // The attachments each conversation had when last shown: a memo finishing after a switch is
  // checked against its own conversation.
  const attachmentsSeen = useRef(new Map<string, ComposerAttachment[]>());
  attachmentsSeen.current.set(key, attachments);

  useEffect(
    () => () => {
      const running = recordingRef.current;
      if (running) {
        running.discarded = true;
        stopTracks(running.stream);
        if (running.recorder.state !== "inactive") running.recorder.stop();
        recordingRef.current = null;
      }
    },
    [],
  );

  const limitText = () => t(...ATTACHMENT_LIMIT_TEXT);
  // A recording under way holds a place for its memo in its conversation.
  const reserved = () =>
    (recordingRef.current && recordingRef.current.conversation.id === key) || actions.isBusy("microphone") ? 1 : 0;

  // The entry is stored before it shows as sending (and `stored` runs), so a message the
  // window showed is never lost with the program.
  const deliver = useCallback(
    (entry: PersonalOutboxEntry, producerId: string | undefined, stored?: () => void) =>
      actions.run("send", async (run) => {
        outbox.sending(entry.clientMessageId, true);
        try {
          await outbox.update((current) => [...withoutEntry(current, entry.clientMessageId), { ...entry, status: "sending", error: undefined }]);
          stored?.();
          // Reaches the service whatever the user does next, so no signal is passed on.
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
          // Shown as sent first: the list drops the outbox row whose id it holds.
          if (run.isCurrent()) {
            onSent(entry.conversationId, sent);
            report("");
            announce(t(...MESSAGE_SENT));
          }
          await outbox.update((current) => withoutEntry(current, entry.clientMessageId));
        } catch (failure) {
          const error = errorText(failure);
          await outbox.update((current) =>
            current.map((e) => (e.clientMessageId === entry.clientMessageId ? { ...e, status: "failed", error } : e)),
          );
          if (run.isCurrent()) {
            report(t(...SEND_FAILED));
            announce(t(...SEND_FAILED));
          }
        } finally {
          outbox.sending(entry.clientMessageId, false);
        }
      }),
    [actions, api, outbox, onSent, report, t],
  );

  const send = () => {
    if (!conversation || actions.isBusy("send")) return;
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
    // The setters belong to this conversation; what the user typed meanwhile stays.
    const [clearDraft, clearAttachments, clearReply] = [setDraft, setAttachments, setReplyTarget];
    void deliver(entry, conversation.producerId, () => {
      clearDraft((current) => (current.trim() === body ? "" : current));
      clearAttachments(NO_ATTACHMENTS);
      clearReply(NO_REPLY);
    });
  };

  const retry = (entry: PersonalOutboxEntry, producerId: string | undefined) => {
    if (actions.isBusy("send")) return;
    void deliver(entry, producerId);
  };

  const discard = (clientMessageId: string) => void outbox.update((current) => withoutEntry(current, clientMessageId));

  const uploadVideo = async (input: { file?: File } & Partial<StagedFile>, name: string, contentType: string, sizeBytes: number) =>
    videoAttachment(await api.uploadMedia({ ...input, name, fileName: name, contentType, sizeBytes }));

  const attachPicked = () => {
    if (actions.isBusy("attach") || attachments.length >= MAX_ATTACHMENTS) return;
    if (attachments.length + reserved() >= MAX_ATTACHMENTS) {
      report(limitText());
      return;
    }
    // The setter belongs to this conversation: a late upload lands where it was asked for.
    const append = setAttachments;
    void actions.run("attach", async (run) => {
      report("");
      try {
        const staged = await api.pickMessageMedia();
        if (!staged) return;
        const attachment = staged.contentType.startsWith("image/")
          ? await api.uploadMessageImage(staged)
          : await uploadVideo({ uploadToken: staged.uploadToken, sha256: staged.sha256 }, staged.fileName, staged.contentType, staged.sizeBytes);
        append((current) => [...current, attachment].slice(0, MAX_ATTACHMENTS));
      } catch (failure) {
        if (run.isCurrent()) report(errorText(failure));
      }
    });
  };

  // A paste takes what fits and answers what it did not take: files of other types by name,
  // and how many media found no free place (empty when it took everything).
  const attachPasted = (files: File[], refused: File[] = []): string => {
    if (actions.isBusy("attach")) return "";
    const media = files.filter(isAcceptedPastedMedia);
    const others = [...refused, ...files.filter((file) => !isAcceptedPastedMedia(file))];
    const free = Math.max(0, MAX_ATTACHMENTS - attachments.length - reserved());
    const accepted = media.slice(0, free);
    const notes: string[] = [];
    if (others.length > 0) {
      const names = others.map((file) => file.name || "?").join(", ");
      notes.push(t(`Nicht übernommen (nur Bilder und Videos): ${names}.`, `Not added (images and videos only): ${names}.`, `No añadido (solo imágenes y vídeos): ${names}.`));
    }
    if (accepted.length < media.length) {
      const left = media.length - accepted.length;
      notes.push(
        t(
          `${left} von ${media.length} eingefügten Medien nicht übernommen. ${ATTACHMENT_LIMIT_TEXT[0]}`,
          `${left} of ${media.length} pasted media not added. ${ATTACHMENT_LIMIT_TEXT[1]}`,
          `${left} de ${media.length} medios pegados no añadidos. ${ATTACHMENT_LIMIT_TEXT[2]}`,
        ),
      );
    }
    const note = notes.join(" ");
    if (media.length > 0 && free === 0) {
      report(limitText());
      return note;
    }
    if (accepted.length === 0) return note;
    const append = setAttachments;
    void actions.run("attach", async (run) => {
      report("");
      try {
        for (const file of accepted) {
          if (!run.isCurrent()) return;
          const attachment = file.type.startsWith("image/")
            ? await api.uploadMessageImage({ file, fileName: file.name, contentType: file.type, sizeBytes: file.size })
            : await uploadVideo({ file }, file.name, file.type, file.size);
          append((current) => [...current, attachment].slice(0, MAX_ATTACHMENTS));
        }
      } catch (failure) {
        if (run.isCurrent()) report(errorText(failure));
      }
    });
    return note;
  };

  const remove = (attachment: ComposerAttachment) => {
    setAttachments((current) => current.filter((a) => !(a.id === attachment.id && a.kind === attachment.kind)));
    const deleting =
      attachment.kind === "image"
        ? api.deleteMessageImage(attachment.id)
        : attachment.kind === "video"
          ? api.deleteMedia(attachment.id)
          : api.deleteMessageMemo(attachment.id);
    deleting.catch((failure: unknown) => report(errorText(failure)));
  };

  // A memo that finds no free place is not kept: deleted on the service, and said.
  const uploadMemo = (audio: Blob, durationSeconds: number, target: ConversationSummary, append: typeof setAttachments) => {
    const hasRoom = () => (attachmentsSeen.current.get(target.id) ?? NO_ATTACHMENTS).length < MAX_ATTACHMENTS;
    const work = async (run: { isCurrent(): boolean }) => {
      if (!hasRoom()) {
        if (run.isCurrent()) report(limitText());
        return;
      }
      let memoId = "";
      try {
        memoId = (await api.createMessageMemo(target.id, target.producerId ?? "", durationSeconds)).memoId;
        // The view went away meanwhile: nothing would show the memo, so no audio goes up.
        if (!run.isCurrent()) {
          await api.deleteMessageMemo(memoId).catch(() => {});
          return;
        }
        const bytes = await bytesOf(audio);
        const attachment = await api.uploadMessageMemo({
          memoId,
          fileName: memoFileName(audio.type, Date.now()),
          contentType: memoContentType(audio.type),
          dataBase64: base64Of(bytes),
        });
        if (!run.isCurrent() || !hasRoom()) {
          await api.deleteMessageMemo(memoId).catch(() => {});
          if (run.isCurrent()) report(limitText());
          return;
        }
        append((current) => [...current, { ...attachment, media: { ...attachment.media, durationSeconds } }]);
      } catch (failure) {
        if (memoId) await api.deleteMessageMemo(memoId).catch(() => {});
        if (run.isCurrent()) report(errorText(failure));
      }
    };
    // A picked file still uploading holds the attachment flag: the memo follows it.
    if (actions.run("attach", work)) return;
    void actions
      .run("attach", async () => undefined, { join: true })
      ?.catch(() => {})
      .finally(() => {
        if (!actions.run("attach", work)) report(t(...NO_MEMO_HERE));
      });
  };

  const toggleRecording = () => {
    const running = recordingRef.current;
    if (running) {
      if (running.recorder.state !== "inactive") running.recorder.stop();
      return;
    }
    // A second click while the microphone opens changes nothing.
    if (actions.isBusy("microphone")) return;
    if (!conversation?.producerId || actions.isBusy("attach")) {
      report(t(...NO_MEMO_HERE));
      return;
    }
    // One limit for every way in: a memo cannot become a fifth attachment.
    if (attachments.length >= MAX_ATTACHMENTS) {
      report(limitText());
      return;
    }
    const target = conversation;
    const append = setAttachments;
    void actions.run("microphone", async (run) => {
      let stream: MediaStream | null = null;
      try {
        stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: false });
        if (!run.isCurrent()) {
          stopTracks(stream);
          return;
        }
        const mimeType = memoRecordingType((type) => MediaRecorder.isTypeSupported(type));
        const recorder = mimeType ? new MediaRecorder(stream, { mimeType }) : new MediaRecorder(stream);
        const session: Recording = { recorder, stream, chunks: [], startedAt: performance.now(), conversation: target, discarded: false };
        recorder.ondataavailable = (event) => {
          if (event.data && event.data.size > 0) session.chunks.push(event.data);
        };
        recorder.onstop = () => {
          stopTracks(session.stream);
          if (recordingRef.current === session) recordingRef.current = null;
          if (session.discarded) return;
          setRecording(false);
          const type = recorder.mimeType || "audio/webm";
          const audio = new Blob(session.chunks, { type });
          // Timed on the monotonic clock, which a step of the wall clock does not move.
          uploadMemo(audio, memoDurationSeconds(session.startedAt, performance.now()), session.conversation, append);
        };
        recordingRef.current = session;
        recorder.start(250);
        setRecording(true);
        report("");
      } catch (failure) {
        stopTracks(stream);
        recordingRef.current = null;
        if (run.isCurrent()) {
          setRecording(false);
          report(microphoneFailure(failure, t));
        }
      }
    });
  };

  return {
    failure: ownFailure.key === key ? ownFailure.text : "",
    draft,
    setDraft,
    attachments,
    replyTarget,
    setReplyTarget,
    sending: actions.isBusy("send"),
    attachmentBusy: actions.isBusy("attach"),
    recording,
    // The microphone is opening: the record button waits.
    microphoneOpening: actions.isBusy("microphone"),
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
