import { useCallback, useEffect, useRef, useState } from "react";
import type { ReactNode } from "react";

import { errorText } from "../bridge";

export type MediaKind = "audio" | "video" | "image";

export interface MediaElementProps {
  kind: MediaKind;
  url: string;
  poster?: string;
  alt?: string;
  className?: string;
  loading?: "lazy" | "eager";
  onLoad?: () => void;
  onError?: () => void;
  fallback?: ReactNode;
}

// One picture, video or sound of a message, shared with the workspace screens.
export function MediaElement({ kind, url, poster, alt = "", className, loading, onLoad, onError, fallback = null }: MediaElementProps) {
  if (!url) return <>{fallback}</>;
  if (kind === "video") {
    return <video className={className} src={url} poster={poster || undefined} controls preload="metadata" onError={onError} />;
  }
  if (kind === "audio") return <audio className={className} src={url} controls preload="metadata" onError={onError} />;
  return <img className={className} src={url} alt={alt} loading={loading} onLoad={onLoad} onError={onError} />;
}

interface PreviewState {
  key: string;
  url: string;
  loading: boolean;
  error: string;
}

export interface PreviewUrl {
  previewUrl: string;
  loading: boolean;
  error: string;
  preview: () => void;
  close: () => void;
  resolveFor: (onAddress: (url: string) => void, onStale: () => void) => void;
}

// A preview address for one scope key; a load that finishes after the key changed, a newer load
// started or the owner unmounted is not applied.
export function usePreviewUrl(key: string, loader: () => Promise<string>): PreviewUrl {
  const [state, setState] = useState<PreviewState>({ key, url: "", loading: false, error: "" });
  const loads = useRef(0);
  const mounted = useRef(true);
  const currentKey = useRef(key);
  currentKey.current = key;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const resolveFor = useCallback(
    (onAddress: (url: string) => void, onStale: () => void) => {
      loads.current += 1;
      const load = loads.current;
      const loadKey = key;
      setState((current) => ({ key: loadKey, url: current.key === loadKey ? current.url : "", loading: true, error: "" }));
      const current = () => mounted.current && currentKey.current === loadKey && loads.current === load;
      // A load dropped only by a key change ends its key's loading, so the key can come back.
      const endStale = () => {
        if (!mounted.current || loads.current !== load) return;
        setState((shown) => (shown.key === loadKey && shown.loading ? { ...shown, loading: false } : shown));
      };
      loader().then(
        (url) => {
          if (!current()) {
            endStale();
            onStale();
            return;
          }
          setState((shown) => (shown.key === loadKey ? { ...shown, loading: false } : shown));
          onAddress(url);
        },
        (failure: unknown) => {
          if (current()) setState({ key: loadKey, url: "", loading: false, error: errorText(failure) });
          else endStale();
          onStale();
        },
      );
    },
    [key, loader],
  );

  const preview = useCallback(() => {
    const loadKey = key;
    resolveFor(
      (url) => setState({ key: loadKey, url, loading: false, error: "" }),
      () => {},
    );
  }, [key, resolveFor]);

  const close = useCallback(() => {
    loads.current += 1;
    setState({ key, url: "", loading: false, error: "" });
  }, [key]);

  const own = state.key === key;
  return {
    previewUrl: own ? state.url : "",
    loading: own && state.loading,
    error: own ? state.error : "",
    preview,
    close,
    resolveFor,
  };
}
