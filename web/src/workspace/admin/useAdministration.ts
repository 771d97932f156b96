// State and actions of the administration screen: its lists, one action at a time, and the
// success and error lines. Answers for a workspace that is no longer shown are dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { useWorkspaces, workspaceErrorText } from "../workspaceStore";
import { adminApi } from "./adminApi";
import type { AdminInvitation, AuditEntry, DeviceSession, GovernancePolicy, ScimToken } from "./adminRecords";
import { adminRights } from "./adminRights";

export function useAdministration() {
  const store = useWorkspaces();
  const { activeWorkspace, bootstrap, workspaceRequest, reloadActive } = store;
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const rights = adminRights(bootstrap);
  const api = useMemo(() => adminApi(workspaceRequest, workspaceId), [workspaceRequest, workspaceId]);

  const [invitations, setInvitations] = useState<AdminInvitation[]>([]);
  const [policy, setPolicy] = useState<GovernancePolicy | null>(null);
  const [audit, setAudit] = useState<AuditEntry[]>([]);
  const [sessions, setSessions] = useState<DeviceSession[]>([]);
  const [scimTokens, setScimTokens] = useState<ScimToken[]>([]);
  const [busy, setBusy] = useState(false);
  const [success, setSuccess] = useState("");
  const [error, setError] = useState("");

  const current = useRef(workspaceId);
  current.current = workspaceId;
  const running = useRef(false);

  const loadInvitations = useCallback(async () => {
    const started = workspaceId;
    const items = rights.invite ? await api.invitations() : [];
    if (current.current === started) setInvitations(items);
  }, [api, rights.invite, workspaceId]);

  const loadGovernance = useCallback(async () => {
    const started = workspaceId;
    if (!rights.manage) {
      setPolicy(null);
      setAudit([]);
      setSessions([]);
      setScimTokens([]);
      return;
    }
    const [nextPolicy, nextAudit, nextSessions, nextTokens] = await Promise.all([
      api.policy(),
      api.audit(),
      api.sessions(),
      rights.owner ? api.scimTokens() : Promise.resolve([]),
    ]);
    if (current.current !== started) return;
    setPolicy(nextPolicy);
    setAudit(nextAudit);
    setSessions(nextSessions);
    setScimTokens(nextTokens);
  }, [api, rights.manage, rights.owner, workspaceId]);

  useEffect(() => {
    if (!workspaceId) return;
    const started = workspaceId;
    const fail = (failure: unknown) => {
      if (current.current === started) setError(workspaceErrorText(failure));
    };
    loadInvitations().catch(fail);
    loadGovernance().catch(fail);
  }, [workspaceId, loadInvitations, loadGovernance]);

  // Runs one action; while it runs every other one is ignored. `after` runs on success,
  // before the success text shows.
  const run = useCallback(
    async <T,>(
      action: () => Promise<T>,
      successText: string | null | ((result: T) => string | null),
      after?: (result: T) => unknown,
    ): Promise<boolean> => {
      if (running.current) return false;
      running.current = true;
      const started = current.current;
      setBusy(true);
      setError("");
      setSuccess("");
      try {
        const result = await action();
        if (current.current !== started) return false;
        if (after) await after(result);
        const text = typeof successText === "function" ? successText(result) : successText;
        if (current.current === started && text !== null) setSuccess(text);
        return true;
      } catch (failure) {
        if (current.current === started) setError(workspaceErrorText(failure));
        return false;
      } finally {
        running.current = false;
        if (current.current === started) setBusy(false);
      }
    },
    [],
  );

  return {
    store,
    workspaceId,
    rights,
    api,
    invitations,
    loadInvitations,
    policy,
    setPolicy,
    audit,
    sessions,
    scimTokens,
    loadGovernance,
    reloadActive,
    busy,
    success,
    error,
    setError,
    run,
  };
}

export type AdministrationModel = ReturnType<typeof useAdministration>;
