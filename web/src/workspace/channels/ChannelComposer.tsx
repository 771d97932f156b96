import { useEffect, useRef, useState } from "react";

import { useTaskScope } from "../../shared/async/useTaskScope";
import type { ClipboardEvent } from "react";

import { errorText } from "../../shared/bridge";
import { pastedMediaFiles } from "../../shared/clipboardStaging";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { useDictation } from "../../shared/dictation/useDictation";
import { applyMarkupFormatToDraft, MarkupToolbar } from "../../shared/markup";
import { keepingFocus } from "../../shared/ui/focusReturn";
import { useDismiss } from "../../shared/ui/useDismiss";
import { filesListPath, readAllPages } from "../files/filesApi";
import type { WorkspaceFile } from "../files/fileRecords";
import { MAX_MESSAGE_ATTACHMENTS, pastedFilesToUpload, uploadMessageMedia } from "../messages/uploadMessageMedia";
import { useScopedDraft } from "../messages/scopedDrafts";
import type { ScopedDrafts } from "../messages/scopedDrafts";
import { useWorkspaces, WorkspaceOutboxFullError } from "../workspaceStore";
import type { WorkspaceChannel } from "../workspaceStore";

const TEXT_LIMIT = 8_000;

// The composer's text and chosen files, kept per workspace, membership and channel by the
// channel layout.
export interface ChannelDraft {
  text: string;
  attachments: string[];
}
export const EMPTY_CHANNEL_DRAFT: ChannelDraft = Object.freeze({ text: "", attachments: [] }) as ChannelDraft;
export const channelDraftKey = (workspaceId: string, membershipId: string | null | undefined, channelId: string) =>
  JSON.stringify([workspaceId, membershipId ?? "", channelId]);

export function ChannelComposer({ channel, drafts }: { channel: WorkspaceChannel; drafts: ScopedDrafts<ChannelDraft> }) {
  const { t, languageTag } = useLocale();
  const { activeWorkspace, bootstrap, workspaceRequest, sendMessage, reportChannelDraft } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const membership = bootstrap?.currentMembership;
  const scope = channelDraftKey(workspaceId, membership?.membershipId, channel.channelId);
  const [stored, updateStored] = useScopedDraft(drafts, scope);
  const draft = stored.text;
  const attachments = stored.attachments;
  const setDraft = (text: string) => updateStored((current) => ({ ...current, text }));
  const setAttachments = (update: (list: string[]) => string[]) =>
    updateStored((current) => ({ ...current, attachments: update(current.attachments) }));
  // Pasted uploads belong to this composer: they stop when it goes away or the channel changes.
  const uploads = useTaskScope(scope);
  const [files, setFiles] = useState<WorkspaceFile[]>([]);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [sending, setSending] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [sendError, setSendError] = useState("");
  const [uploadError, setUploadError] = useState("");
  const field = useRef<HTMLTextAreaElement | null>(null);
  const dictation = useDictation(setDraft, draft, languageTag, TEXT_LIMIT, `${workspaceId}:${channel.channelId}`);
  const picker = useDismiss<HTMLUListElement>(pickerOpen, () => setPickerOpen(false), scope);

  // The store reports the user's own typing from the draft of the open channel.
  useEffect(() => reportChannelDraft(draft), [draft, reportChannelDraft]);

  useEffect(() => {
    let live = true;
    if (!workspaceId) return undefined;
    readAllPages<WorkspaceFile>(workspaceRequest, filesListPath(workspaceId, null)).then(
      (list) => live && setFiles(list),
      () => live && setFiles([]),
    );
    return () => {
      live = false;
    };
  }, [workspaceId, workspaceRequest]);

  const onPaste = async (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = pastedMediaFiles(event.clipboardData);
    if (pasted.length === 0) return;
    event.preventDefault();
    const run = uploads.begin();
    setUploading(true);
    setUploadError("");
    try {
      for (const [index, file] of pastedFilesToUpload(pasted, drafts.get(scope).attachments.length).entries()) {
        if (!run.isCurrent() || drafts.get(scope).attachments.length >= MAX_MESSAGE_ATTACHMENTS) break;
        const uploaded = await uploadMessageMedia(file, workspaceId, membership?.userId ?? "", workspaceRequest, index, run.signal);
        if (!run.isCurrent()) break;
        setFiles((list) => [uploaded, ...list.filter((item) => item.fileId !== uploaded.fileId)]);
        setAttachments((list) => (list.length >= MAX_MESSAGE_ATTACHMENTS ? list : [...list, uploaded.fileId]));
      }
    } catch (failure) {
      if (run.isCurrent()) setUploadError(errorText(failure));
    } finally {
      if (run.isCurrent()) setUploading(false);
      run.finish();
    }
  };

  const send = async () => {
    const text = draft.trim();
    if (sending || (text === "" && attachments.length === 0)) return;
    const sent = stored;
    const run = uploads.begin();
    setSending(true);
    setSendError("");
    try {
      await sendMessage(text, null, attachments);
      // The sent channel's draft empties unless it was edited meanwhile, even after a switch.
      drafts.update(scope, (current) => ({
        text: current.text === sent.text ? "" : current.text,
        attachments: current.attachments === sent.attachments ? [] : current.attachments,
      }));
    } catch (failure) {
      if (run.isCurrent()) {
        setSendError(
          failure instanceof WorkspaceOutboxFullError
            ? t("Die Offline-Warteschlange ist voll. Dein Entwurf bleibt erhalten.", "The offline queue is full. Your draft has been kept.", "La cola sin conexión está llena. Tu borrador se ha conservado.")
            : t("Nachricht konnte nicht lokal gespeichert werden. Dein Entwurf bleibt erhalten.", "The message could not be saved locally. Your draft has been kept.", "No se pudo guardar el mensaje localmente. Tu borrador se ha conservado."),
        );
      }
    } finally {
      if (run.isCurrent()) setSending(false);
      run.finish();
    }
  };

  const nameOf = (fileId: string) => files.find((file) => file.fileId === fileId)?.name || t("Datei", "File", "Archivo");
  const toggleFile = (fileId: string, on: boolean) =>
    setAttachments((list) => (on ? (list.length >= MAX_MESSAGE_ATTACHMENTS ? list : [...list, fileId]) : list.filter((id) => id !== fileId)));

  return (
    <form
      className="workspace-composer"
      onSubmit={(event) => {
        event.preventDefault();
        // "Senden" stays disabled once the draft is empty: the user goes on in the message field.
        void keepingFocus(field.current, send);
      }}
    >
      <MarkupToolbar
        translate={t}
        onFormat={(format) => applyMarkupFormatToDraft(draft, field.current, format, setDraft, TEXT_LIMIT)}
        after={
          <button type="button" aria-pressed={dictation.listening} disabled={!dictation.supported} onClick={dictation.toggle}>
            {dictation.supported ? t("Diktat", "Dictation", "Dictado") : t("Diktat nicht verfügbar", "Dictation unavailable", "Dictado no disponible")}
          </button>
        }
      />
      {[dictation.error, sendError, uploadError].filter(Boolean).map((text) => (
        <p key={text} className="workspace-error" role="alert">
          {readableFailure(text, t)}
        </p>
      ))}
      <textarea
        ref={field}
        value={draft}
        maxLength={TEXT_LIMIT}
        placeholder={`${t("Nachricht an", "Message", "Mensaje a")} #${channel.name}`}
        aria-label={`${t("Nachricht an", "Message", "Mensaje a")} #${channel.name}`}
        onChange={(event) => setDraft(event.target.value)}
        onPaste={(event) => void onPaste(event)}
      />
      {attachments.length > 0 && (
        <ul className="composer-attachments">
          {attachments.map((fileId) => (
            <li key={fileId}>
              {nameOf(fileId)}
              <button type="button" aria-label={t("Anhang entfernen", "Remove attachment", "Quitar adjunto")} onClick={() => toggleFile(fileId, false)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      {files.length > 0 && (
        <div className="workspace-composer__files">
          <button type="button" aria-expanded={pickerOpen} onClick={() => setPickerOpen((open) => !open)}>
            {t("Workspace-Datei anhängen", "Attach workspace file", "Adjuntar archivo del workspace")} ({files.length})
          </button>
          {pickerOpen && (
            <ul ref={picker}>
              {files.map((file) => {
                const chosen = attachments.includes(file.fileId);
                return (
                  <li key={file.fileId}>
                    <label>
                      <input
                        type="checkbox"
                        checked={chosen}
                        disabled={!chosen && attachments.length >= MAX_MESSAGE_ATTACHMENTS}
                        onChange={(event) => toggleFile(file.fileId, event.target.checked)}
                      />
                      {file.name}
                    </label>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
      <button type="submit" className="primary" disabled={sending || uploading || (draft.trim() === "" && attachments.length === 0)}>
        {t("Senden", "Send", "Enviar")}
      </button>
    </form>
  );
}
