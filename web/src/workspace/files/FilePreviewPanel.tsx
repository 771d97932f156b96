import { useEffect, useRef, useState } from "react";

import type { Locale } from "../../shared/locale";
import { pick } from "../localeText";
import type { Text } from "../localeText";
import { MediaElement } from "../../shared/media/MediaElement";
import { previewKindOf } from "./contentTypes";

export type PreviewResult = { text: string; truncated: boolean } | { url: string };

export interface FilePreviewPanelProps {
  scopeKey: string;
  name: string;
  contentType: string;
  locale: Locale;
  load: (signal: AbortSignal) => Promise<PreviewResult>;
}

const PREVIEW_TIMEOUT_MS = 30_000;

const texts = {
  open: ["Vorschau öffnen", "Open preview", "Abrir vista previa"],
  close: ["Vorschau schließen", "Close preview", "Cerrar vista previa"],
  loading: ["Vorschau wird geladen …", "Loading preview…", "Cargando vista previa…"],
  failed: [
    "Die Vorschau konnte nicht geladen werden. Bitte erneut versuchen oder die Datei herunterladen.",
    "Preview could not be loaded. Try again or download the file.",
    "No se pudo cargar la vista previa. Inténtalo de nuevo o descarga el archivo.",
  ],
  none: ["Für dieses Format bitte die Datei herunterladen.", "Download this file to view this format.", "Descarga el archivo para ver este formato."],
  excerpt: [
    "Auszug: Die vollständige Datei ist über den Download verfügbar.",
    "Excerpt: download the complete file to read more.",
    "Extracto: descarga el archivo completo para leer más.",
  ],
  empty: ["Leere Datei", "Empty file", "Archivo vacío"],
} as const;

type State = { scope: string; phase: "idle" | "loading" | "error" } | { scope: string; phase: "shown"; result: PreviewResult };

// A preview of one file version, fetched only on request and dropped when the scope changes.
export function FilePreviewPanel({ scopeKey, name, contentType, locale, load }: FilePreviewPanelProps) {
  const say = (text: Text) => pick(locale, text);
  const kind = previewKindOf(contentType);
  const [state, setState] = useState<State>({ scope: scopeKey, phase: "idle" });
  const running = useRef<{ scope: string; controller: AbortController; timer: ReturnType<typeof setTimeout> } | null>(null);
  const scope = useRef(scopeKey);
  scope.current = scopeKey;

  const abort = () => {
    if (!running.current) return;
    clearTimeout(running.current.timer);
    running.current.controller.abort();
    running.current = null;
  };

  // A run of an earlier scope is aborted with its timer, so its "loading" must go too, or a
  // return to that scope would show it loading for good. A run of this very scope stays: a
  // click can start it after the commit and before this effect runs.
  useEffect(() => {
    if (running.current && running.current.scope !== scopeKey) abort();
    setState((kept) => (kept.scope === scopeKey ? kept : { scope: scopeKey, phase: "idle" }));
  }, [scopeKey]);
  useEffect(() => abort, []);

  const current: State = state.scope === scopeKey ? state : { scope: scopeKey, phase: "idle" };

  const open = () => {
    abort();
    const controller = new AbortController();
    const loadScope = scopeKey;
    const timer = setTimeout(() => {
      controller.abort();
      if (scope.current === loadScope) setState({ scope: loadScope, phase: "error" });
    }, PREVIEW_TIMEOUT_MS);
    const run = { scope: loadScope, controller, timer };
    running.current = run;
    setState({ scope: loadScope, phase: "loading" });
    load(controller.signal).then(
      (result) => {
        if (controller.signal.aborted || scope.current !== loadScope || running.current !== run) return;
        clearTimeout(timer);
        running.current = null;
        setState({ scope: loadScope, phase: "shown", result });
      },
      () => {
        if (controller.signal.aborted || scope.current !== loadScope || running.current !== run) return;
        clearTimeout(timer);
        running.current = null;
        setState({ scope: loadScope, phase: "error" });
      },
    );
  };

  const close = () => {
    abort();
    setState({ scope: scopeKey, phase: "idle" });
  };

  if (!kind) return <p className="workspace-file-preview muted">{say(texts.none)}</p>;
  const showing = current.phase === "shown" || current.phase === "loading";
  return (
    <section className="workspace-file-preview" aria-label={name}>
      {showing ? (
        <button type="button" onClick={close}>{say(texts.close)}</button>
      ) : (
        <button type="button" onClick={open}>{say(texts.open)}</button>
      )}
      {current.phase === "loading" && <p role="status">{say(texts.loading)}</p>}
      {current.phase === "error" && <p className="workspace-error" role="alert">{say(texts.failed)}</p>}
      {current.phase === "shown" && "text" in current.result && (
        <>
          {current.result.text === "" ? (
            <p className="muted">{say(texts.empty)}</p>
          ) : (
            <pre className="workspace-file-preview__text">{current.result.text}</pre>
          )}
          {current.result.truncated && <p className="muted">{say(texts.excerpt)}</p>}
        </>
      )}
      {current.phase === "shown" && "url" in current.result && kind !== "text" && (
        <MediaElement
          kind={kind}
          url={current.result.url}
          alt={name}
          className="workspace-file-preview__media"
          onError={() => setState({ scope: scopeKey, phase: "error" })}
        />
      )}
    </section>
  );
}
