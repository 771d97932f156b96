import { useLayoutEffect, useState } from "react";
import { scopeKeyText, TaskScope } from "./taskScope";
import type { ScopeKey } from "./taskScope";

// A component's scope for its async work: the key is what the component shows now. Its runs
// end when the key changes and when the component unmounts. The switch happens in a layout
// effect, before any effect or event handler of the new render can begin work.
export function useTaskScope(key: ScopeKey): TaskScope {
  const [scope] = useState(() => new TaskScope(key));
  const text = scopeKeyText(key);
  useLayoutEffect(() => {
    scope.enterKeyText(text);
    return () => scope.leave();
  }, [scope, text]);
  return scope;
}
