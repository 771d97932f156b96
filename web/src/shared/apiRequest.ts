import { errorText, invokeCommand } from "./bridge";
import { syncDomainOf, syncStatusStore } from "./syncStatus";
import type { SyncStatusStore } from "./syncStatus";

export type HttpMethod = "GET" | "POST" | "PUT" | "DELETE" | "PATCH";

export interface ApiCall {
  method: HttpMethod;
  path: string;
  body?: unknown;
}

// Counts one read or write into the sync status under its domain.
export async function trackSync<T>(domain: string, run: () => Promise<T>, store: SyncStatusStore = syncStatusStore): Promise<T> {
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
  return trackSync(
    syncDomainOf(call.path),
    () =>
      invokeCommand<T>("tavelo_api_request", {
        request: { method: call.method, path: call.path, body: call.body },
      }),
    store,
  );
}

// The only caller of the delegated messenger-call proxy, acting for one messaging profile.
export function delegatedCallRequest<T = unknown>(
  producerId: string,
  call: ApiCall,
  store: SyncStatusStore = syncStatusStore,
): Promise<T> {
  return trackSync(
    syncDomainOf(call.path),
    () =>
      invokeCommand<T>("tavelo_delegated_call_request", {
        request: { producerId, method: call.method, path: call.path, body: call.body },
      }),
    store,
  );
}
