// State and actions of the administration screen: its lists, one action at a time, and the
// success and error lines. Answers for a workspace that is no longer shown are dropped.
import { useCallback, useEffect, useMemo, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { useTaskScope } from "../../shared/async/useTaskScope";
import { useWorkspaces } from "../workspaceStore";
import { useShownFailure } from "../useShownFailure";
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
  // The policy as the service holds it, and the owner's edits, which stay until saved.
  const [savedPolicy, setSavedPolicy] = useState<GovernancePolicy | null>(null);
  const [policyEdits, setPolicyEdits] = useState<GovernancePolicy | null>(null);
  const [audit, setAudit] = useState<AuditEntry[]>([]);
  const [sessions, setSessions] = useState<DeviceSession[]>([]);
  const [scimTokens, setScimTokens] = useState<ScimToken[]>([]);
  const [success, setSuccess] = useState("");
  const [error, setError] = useState("");
  const failureText = useShownFailure();

  // Reads of this workspace, the latest per list; actions one at a time, ended by a switch.
  const scope = useTaskScope(workspaceId);
  const { run: start, busy } = useSingleFlight(workspaceId);

  const loadInvitations = useCallback(async () => {
    const result = await scope.run(async () => (rights.invite ? api.invitations() : []), { lane: "invitations" });
    if (result.current) setInvitations(result.value);
  }, [api, rights.invite, scope]);

  const loadGovernance = useCallback(async () => {
    type Governance = [GovernancePolicy | null, AuditEntry[], DeviceSession[], ScimToken[]];
    const result = await scope.run(
      async (): Promise<Governance> =>
        rights.manage
          ? Promise.all([api.policy(), api.audit(), api.sessions(), rights.owner ? api.scimTokens() : Promise.resolve([])])
          : [null, [], [], []],
      { lane: "governance" },
    );
    if (!result.current) return;
    const [nextPolicy, nextAudit, nextSessions, nextTokens] = result.value;
    setSavedPolicy(nextPolicy);
    setAudit(nextAudit);
    setSessions(nextSessions);
    setScimTokens(nextTokens);
  }, [api, rights.manage, rights.owner, scope]);

  // Nothing of the previous workspace stays on screen.
  useEffect(() => {
    setInvitations([]);
    setSavedPolicy(null);
    setPolicyEdits(null);
    setAudit([]);
    setSessions([]);
    setScimTokens([]);
    setSuccess("");
    setError("");
  }, [workspaceId]);

  useEffect(() => {
    if (!workspaceId) return;
    const fail = (failure: unknown) => setError(failureText(failure));
    loadInvitations().catch(fail);
    loadGovernance().catch(fail);
  }, [workspaceId, loadInvitations, loadGovernance, failureText]);

  // Runs one action; while it runs every other one is ignored. On success its text shows and
  // `then` follows (usually a reload): a failure there leaves the action done and shows on its
  // own line. True when the action succeeded.
  const run = useCallback(
    async <T,>(
      action: () => Promise<T>,
      successText: string | null | ((result: T) => string | null),
      then?: (result: T) => unknown,
    ): Promise<boolean> =>
      (await start("action", async (scoped) => {
        setError("");
        setSuccess("");
        let result: T;
        try {
          result = await action();
        } catch (failure) {
          if (scoped.isCurrent()) setError(failureText(failure));
          return false;
        }
        if (!scoped.isCurrent()) return false;
        const text = typeof successText === "function" ? successText(result) : successText;
        if (text !== null) setSuccess(text);
        try {
          await then?.(result);
        } catch (failure) {
          if (scoped.isCurrent()) setError(failureText(failure));
        }
        return true;
      })) ?? false,
    [start, failureText],
  );

  // A refusal or failure outside an action: the previous action's success no longer stands
  // beside it.
  const refuse = useCallback((text: string) => {
    setSuccess("");
    setError(text);
  }, []);

  // A saved policy replaces the edits; a reload of the lists keeps them.
  const policySaved = useCallback((policy: GovernancePolicy) => {
    setSavedPolicy(policy);
    setPolicyEdits(null);
  }, []);

  return {
    store,
    workspaceId,
    rights,
    api,
    invitations,
    loadInvitations,
    policy: policyEdits ?? savedPolicy,
    editPolicy: setPolicyEdits,
    policySaved,
    audit,
    sessions,
    scimTokens,
    loadGovernance,
    reloadActive,
    busy,
    success,
    error,
    setError: refuse,
    run,
  };
}

export type AdministrationModel = ReturnType<typeof useAdministration>;
