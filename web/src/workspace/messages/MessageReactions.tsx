import { useCallback, useEffect, useRef, useState } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { useDismiss } from "../../shared/ui/useDismiss";
import { readableFailure } from "../../shared/transportFailure";
import { workspacePath } from "../workspaceCommands";
import { useWorkspaces } from "../workspaceStore";
import type { WorkspaceMessage } from "../workspaceStore";

export const REACTION_EMOJI = ["👍", "❤️", "🎉", "✅", "👀", "🙏"] as const;
export const REACTIONS_CHANGED_EVENT = "tavelo:workspace-message-reactions-changed";
export const REACTIONS_UNREADABLE = "Reaktionen konnten nicht gelesen werden.";
const REFRESH_MS = 30_000;

interface Reaction {
  messageId: string;
  membershipId: string;
  emoji: string;
  createdAtUtc: string;
}

interface Change {
  method: "PUT" | "DELETE";
  emoji: string;
  clientRequestId: string;
}

export interface MessageReactionsProps {
  message: WorkspaceMessage;
  resourceId?: string;
  scope?: "channels" | "conversations";
  allowAdd: boolean;
  allowRemove: boolean;
}

function useVisible(element: HTMLElement | null): boolean {
  const [visible, setVisible] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (!element || typeof IntersectionObserver === "undefined") return undefined;
    const observer = new IntersectionObserver((entries) => setVisible(entries.some((entry) => entry.isIntersecting)));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return visible;
}

// The emoji reactions of one message; the user toggles their own.
export function MessageReactions({ message, resourceId, scope = "channels", allowAdd, allowRemove }: MessageReactionsProps) {
  const { t } = useLocale();
  const { activeWorkspace, bootstrap, workspaceRequest } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const own = bootstrap?.currentMembership?.membershipId ?? "";
  const members = bootstrap?.members ?? [];
  const path = `${workspacePath(workspaceId)}/${scope}/${encodeURIComponent(resourceId ?? message.channelId)}/messages/${encodeURIComponent(message.messageId)}/reactions`;

  const [reactions, setReactions] = useState<Reaction[]>([]);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [root, setRoot] = useState<HTMLDivElement | null>(null);
  const visible = useVisible(root);
  const loads = useRef(0);
  const changing = useRef(false);
  const failed = useRef<Change | null>(null);
  const mounted = useRef(true);
  const addButton = useRef<HTMLButtonElement | null>(null);
  const picker = useDismiss<HTMLDivElement>(pickerOpen, () => setPickerOpen(false));

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    if (changing.current || !workspaceId) return;
    const run = ++loads.current;
    try {
      const answer = await workspaceRequest<unknown>("GET", path);
      if (!Array.isArray(answer)) throw new Error(REACTIONS_UNREADABLE);
      if (!mounted.current || run !== loads.current) return;
      setReactions(answer as Reaction[]);
      if (!failed.current) setError("");
    } catch (failure) {
      if (mounted.current && run === loads.current) setError(errorText(failure));
    }
  }, [path, workspaceId, workspaceRequest]);

  useEffect(() => {
    if (!visible) return undefined;
    void load();
    const refresh = () => {
      if (document.visibilityState !== "hidden") void load();
    };
    const timer = setInterval(refresh, REFRESH_MS);
    const onChanged = (event: Event) => {
      if ((event as CustomEvent<unknown>).detail === path) void load();
    };
    window.addEventListener("focus", refresh);
    window.addEventListener("online", refresh);
    window.addEventListener(REACTIONS_CHANGED_EVENT, onChanged);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", refresh);
      window.removeEventListener("online", refresh);
      window.removeEventListener(REACTIONS_CHANGED_EVENT, onChanged);
    };
  }, [visible, load, path]);

  const send = async (change: Change) => {
    if (changing.current || !own) return;
    if ((change.method === "PUT" && !allowAdd) || (change.method === "DELETE" && !allowRemove)) return;
    changing.current = true;
    setBusy(true);
    try {
      await workspaceRequest(change.method, path, { emoji: change.emoji, clientRequestId: change.clientRequestId });
      if (mounted.current) {
        setReactions((list) => {
          const kept = list.filter((r) => !(r.membershipId === own && r.emoji === change.emoji));
          return change.method === "PUT"
            ? [...kept, { messageId: message.messageId, membershipId: own, emoji: change.emoji, createdAtUtc: new Date().toISOString() }]
            : kept;
        });
        failed.current = null;
        setError("");
        setPickerOpen(false);
        addButton.current?.focus();
      }
      window.dispatchEvent(new CustomEvent(REACTIONS_CHANGED_EVENT, { detail: path }));
    } catch (failure) {
      failed.current = change;
      if (mounted.current) setError(errorText(failure));
    } finally {
      changing.current = false;
      if (mounted.current) setBusy(false);
    }
    void load();
  };

  const toggle = (emoji: string) => {
    const mine = reactions.some((r) => r.membershipId === own && r.emoji === emoji);
    void send({ method: mine ? "DELETE" : "PUT", emoji, clientRequestId: crypto.randomUUID() });
  };

  useEffect(() => {
    if (pickerOpen) picker.current?.querySelector("button")?.focus();
  }, [pickerOpen, picker]);

  const emojis = [...new Set(reactions.map((r) => r.emoji))];
  const nameOf = (membershipId: string) => {
    const member = members.find((m) => m.membershipId === membershipId);
    return member?.displayName?.trim() || t("Teammitglied", "Team member", "Miembro del equipo");
  };

  return (
    <div className="workspace-message-reactions" ref={setRoot}>
      {emojis.map((emoji) => {
        const who = [...new Set(reactions.filter((r) => r.emoji === emoji).map((r) => r.membershipId))];
        const pressed = who.includes(own);
        const disabled = busy || (pressed ? !allowRemove : !allowAdd);
        const action = pressed ? t("Eigene Reaktion entfernen", "Remove your reaction", "Quitar tu reacción") : t("Reagieren", "React", "Reaccionar");
        return (
          <button
            key={emoji}
            type="button"
            className="workspace-reaction-chip"
            aria-pressed={pressed}
            disabled={disabled}
            title={who.map(nameOf).join(", ")}
            aria-label={`${emoji} · ${who.length} · ${action}`}
            onClick={() => toggle(emoji)}
          >
            {emoji} {who.length}
          </button>
        );
      })}
      {allowAdd && (
        <button
          ref={addButton}
          type="button"
          className="workspace-reaction-add"
          aria-label={t("Reaktion auswählen", "Choose reaction", "Elegir reacción")}
          aria-expanded={pickerOpen}
          disabled={busy}
          onClick={() => setPickerOpen((open) => !open)}
        >
          +
        </button>
      )}
      {pickerOpen && (
        <div
          ref={picker}
          className="workspace-reaction-picker"
          role="group"
          aria-label={t("Reaktionen", "Reactions", "Reacciones")}
        >
          {REACTION_EMOJI.map((emoji) => (
            <button key={emoji} type="button" disabled={busy} onClick={() => toggle(emoji)}>
              {emoji}
            </button>
          ))}
        </div>
      )}
      {error !== "" && (
        <div className="workspace-reaction-error" role="alert">
          {readableFailure(error, t)}
          <button
            type="button"
            onClick={() => {
              if (failed.current) void send(failed.current);
              else {
                setError("");
                void load();
              }
            }}
          >
            {t("Erneut versuchen", "Try again", "Intentar de nuevo")}
          </button>
        </div>
      )}
    </div>
  );
}
