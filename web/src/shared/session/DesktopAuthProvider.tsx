import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";

import { SingleFlight } from "../async/singleFlight";
import { errorText, invokeCommand, listenEvent, nativeBridge, onCommandFailure } from "../bridge";
import { normaliseSnapshot, NO_STORED_SESSION_TEXT, SIGNED_OUT } from "./desktopAuth";
import { KEYCHAIN_NOTICE_EVENT } from "./keychainFailure";
import type { KeychainNotice } from "./keychainFailure";
import type { AuthSnapshot, Delegation, DesktopSession } from "./desktopAuth";

export interface DesktopAuthValue {
  authenticated: boolean;
  session?: DesktopSession;
  delegations: Delegation[];
  initializing: boolean;
  loading: boolean;
  error: string;
  // Why the keychain does not hold the signed-in session (it lasts for this run); "" while it does.
  keychainFailure: string;
  native: boolean;
  sessionRecoveryPending: boolean;
  login: () => Promise<void>;
  retryStoredSession: () => Promise<void>;
  refreshSession: () => Promise<void>;
  logout: (options?: LogoutOptions) => Promise<void>;
}

export interface LogoutOptions {
  // The native side has ended the session already (an account deletion): a failed sign-out
  // still returns the page to signed out, since nothing is left to stay signed in to.
  endLocally?: boolean;
}

const DesktopAuthContext = createContext<DesktopAuthValue | null>(null);

// These fallbacks are German in every language.
const LOGIN_FAILED = "Die Anmeldung konnte nicht abgeschlossen werden.";
const CHECK_FAILED = "Die gespeicherte Sitzung konnte nicht geprüft werden.";
const LOGOUT_FAILED = "Die Abmeldung konnte nicht abgeschlossen werden.";

function failureText(failure: unknown, fallback: string): string {
  return errorText(failure) || fallback;
}

export function DesktopAuthProvider({ children }: { children: ReactNode }) {
  const [native] = useState(() => nativeBridge() !== null);
  const [snapshot, setSnapshotState] = useState<AuthSnapshot>(SIGNED_OUT);
  const [keychainNotice, setKeychainNotice] = useState("");
  // Read by the session-loss listener, which must not wait for a render to know the outcome.
  const signedIn = useRef(false);
  const setSnapshot = useCallback((next: AuthSnapshot) => {
    signedIn.current = next.authenticated;
    setSnapshotState(next);
    setKeychainNotice(next.authenticated ? (next.keychainFailure ?? "") : "");
  }, []);
  const [initializing, setInitializing] = useState(native);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [sessionRecoveryPending, setRecoveryPending] = useState(false);
  // Subscribed before the first status check, whose refresh may already meet the keychain.
  useEffect(
    () =>
      listenEvent<KeychainNotice>(KEYCHAIN_NOTICE_EVENT, (notice) =>
        setKeychainNotice(typeof notice?.keychainFailure === "string" ? notice.keychainFailure : ""),
      ),
    [],
  );
  useEffect(() => {
    if (!native) return () => {};
    // Each mount checks once and drops its answer when it unmounts before the answer.
    let active = true;
    invokeCommand("auth_status")
      .then((answer) => {
        if (active) setSnapshot(normaliseSnapshot(answer));
      })
      .catch((failure) => {
        if (!active) return;
        setSnapshot(SIGNED_OUT);
        setError(failureText(failure, CHECK_FAILED));
        setRecoveryPending(true);
      })
      .finally(() => {
        if (active) setInitializing(false);
      });
    return () => {
      active = false;
    };
  }, [native, setSnapshot]);

  const login = useCallback(async () => {
    setLoading(true);
    setError("");
    setRecoveryPending(false);
    try {
      const snapshot = normaliseSnapshot(await invokeCommand("auth_login"));
      setSnapshot(snapshot);
      // The user finished in the browser, which is in front now: the window comes forward
      // where the desktop lets it, and otherwise asks for the user's attention.
      if (snapshot.authenticated) invokeCommand("desktop_show_main_window").catch(() => {});
    } catch (failure) {
      setError(failureText(failure, LOGIN_FAILED));
    } finally {
      setLoading(false);
    }
  }, [setSnapshot]);

  const retryStoredSession = useCallback(async () => {
    if (!native) return;
    setLoading(true);
    setError("");
    try {
      setSnapshot(normaliseSnapshot(await invokeCommand("auth_status")));
      setRecoveryPending(false);
    } catch (failure) {
      setError(failureText(failure, CHECK_FAILED));
      setRecoveryPending(true);
    } finally {
      setLoading(false);
    }
  }, [native, setSnapshot]);

  const refreshSession = useCallback(async () => {
    if (!native) return;
    setSnapshot(normaliseSnapshot(await invokeCommand("auth_status")));
    setRecoveryPending(false);
  }, [native, setSnapshot]);

  // The native side ends the session itself when its refresh is rejected (a service that lost
  // its sessions); from then on commands fail with the no-session text. One check of the
  // session then brings the sign-in screen back, however many commands failed meanwhile.
  const [sessionChecks] = useState(() => new SingleFlight());
  useEffect(() => {
    if (!native) return undefined;
    return onCommandFailure((failure) => {
      if (!signedIn.current || !errorText(failure).includes(NO_STORED_SESSION_TEXT)) return;
      sessionChecks.start("session-check", refreshSession)?.catch(() => {});
    });
  }, [native, refreshSession, sessionChecks]);

  const logout = useCallback(
    async ({ endLocally = false }: LogoutOptions = {}) => {
      setLoading(true);
      setError("");
      try {
        if (native) await invokeCommand("auth_logout");
        setSnapshot(SIGNED_OUT);
        setRecoveryPending(false);
      } catch (failure) {
        if (endLocally) {
          setSnapshot(SIGNED_OUT);
          setRecoveryPending(false);
        } else {
          setError(failureText(failure, LOGOUT_FAILED));
        }
      } finally {
        setLoading(false);
      }
    },
    [native, setSnapshot],
  );

  const value = useMemo<DesktopAuthValue>(
    () => ({
      authenticated: snapshot.authenticated,
      session: snapshot.session,
      delegations: snapshot.delegations,
      initializing,
      loading,
      error,
      keychainFailure: snapshot.authenticated ? keychainNotice : "",
      native,
      sessionRecoveryPending,
      login,
      retryStoredSession,
      refreshSession,
      logout,
    }),
    [
      snapshot,
      initializing,
      loading,
      error,
      keychainNotice,
      native,
      sessionRecoveryPending,
      login,
      retryStoredSession,
      refreshSession,
      logout,
    ],
  );
  return <DesktopAuthContext.Provider value={value}>{children}</DesktopAuthContext.Provider>;
}

export function useDesktopAuth(): DesktopAuthValue {
  const value = useContext(DesktopAuthContext);
  if (!value) throw new Error("useDesktopAuth must be used within DesktopAuthProvider");
  return value;
}
