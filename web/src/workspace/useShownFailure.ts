import { useCallback, useRef } from "react";

import { useLocale } from "../shared/locale";
import { shownFailure } from "./workspaceFailures";

// `shownFailure` in the language of the moment the failure arrives. The function keeps its
// identity across language changes, so loaders built on it do not run again for one.
export function useShownFailure(): (failure: unknown) => string {
  const { t } = useLocale();
  const latest = useRef(t);
  latest.current = t;
  return useCallback((failure: unknown) => shownFailure(failure, latest.current), []);
}
