export interface RequestIdentity {
  body: string;
  requestId: string;
}

// A resend of an unchanged request keeps its id, so the service can tell it is the same one.
export function requestIdentityFor(body: string, previous: RequestIdentity | null | undefined): RequestIdentity {
  if (previous && previous.body === body) return previous;
  return { body, requestId: crypto.randomUUID() };
}
