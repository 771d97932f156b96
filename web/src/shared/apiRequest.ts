import { errorText, invokeCommand } from "./bridge";
import { syncDomainOf, syncStatusStore } from "./syncStatus";
import type { SyncStatusStore } from "./syncStatus";

export type HttpMethod = "GET" | "POST" | "PUT" | "DELETE" | "PATCH";

export interface ApiCall {
  method: HttpMethod;
  path: string;
  body?: unknown;
}

async function tracked<T>(store: SyncStatusStore, path: string, run: () => Promise<T>): Promise<T> {
  const domain = syncDomainOf(path);
  const ticket = store.begin(domain);
  try {
    const result = await run();
    store.succeed(domain, Date.now(), ticket);
    return result;
  } catch (failure) {
    store.fail(domain, errorText(failure), ticket);
    throw failure;
  }
}

// The only caller of the authenticated mobile-API proxy.
export function apiRequest<T = unknown>(call: ApiCall, store: SyncStatusStore = syncStatusStore): Promise<T> {
  return tracked(store, call.path, () =>
    invokeCommand<T>("tavelo_api_request", {
      request: { method: call.method, path: call.path, body: call.body },
    }),
  );
}

// The only caller of the delegated messenger-call proxy, acting for one messaging profile.
export function delegatedCallRequest<T = unknown>(
  producerId: string,
  call: ApiCall,
  store: SyncStatusStore = syncStatusStore,
): Promise<T> {
  return tracked(store, call.path, () =>
    invokeCommand<T>("tavelo_delegated_call_request", {
      request: { producerId, method: call.method, path: call.path, body: call.body },
    }),
  );
}
