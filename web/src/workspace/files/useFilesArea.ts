// State and operations of the files area of one workspace and membership.
import { useCallback, useEffect, useRef, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { useTaskScope } from "../../shared/async/useTaskScope";
import type { ScopedRun } from "../../shared/async/taskScope";
import { errorText, invokeCommand } from "../../shared/bridge";
import type { StagedFile } from "../../shared/personalApi/records";
import { useLocale } from "../../shared/locale";
import { useWorkspaces } from "../workspaceStore";
import { useShownFailure } from "../useShownFailure";
import { fileNameProblem, folderNameProblem } from "./nameRules";
import { resumableEntries } from "./completionJournal";
import {
  commentsListPath,
  commentsPath,
  fileItemPath,
  filesListPath,
  filesPath,
  foldersListPath,
  readAllPages,
  versionsListPath,
} from "./filesApi";
import type { ExternalShare, FileComment, FileVersion, QuarantineItem, WorkspaceFile, WorkspaceFolder } from "./fileRecords";
import { downloadFileVersion } from "./fileDownload";
import { readErrorCode } from "./errorCode";
import { completeUploadedVersion, SCAN_PENDING, uploadWorkspaceFile } from "./workspaceUpload";

const SHARE_FORBIDDEN = "[workspace-http-status:403] ";
const SHARE_LIFETIME_MS = 604_800_000;

export interface Inspector {
  // This opening of the file: what was asked for in another opening never lands here.
  openId: string;
  file: WorkspaceFile;
  versions: FileVersion[];
  comments: FileComment[];
  shares: ExternalShare[];
  canManageSharing: boolean;
  // The link created in this opening, "" before.
  externalLink: string;
}

export interface DocumentsLibrary {
  key: string;
  name: string;
}

interface Library {
  libraries?: { key: string; name: string; canContribute?: boolean }[];
}

// A comment's request id is kept for its retries: the same text on the same file is the same comment.
interface PendingComment {
  fileId: string;
  text: string;
  clientRequestId: string;
}

const withShare = (inspector: Inspector, share: ExternalShare): ExternalShare[] =>
  inspector.shares.some((item) => item.shareId === share.shareId)
    ? inspector.shares.map((item) => (item.shareId === share.shareId ? share : item))
    : [...inspector.shares, share];

export function useFilesArea(native: boolean) {
  const { activeWorkspace, bootstrap, workspaceRequest } = useWorkspaces();
  const { t } = useLocale();
  const failureText = useShownFailure();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const membership = bootstrap?.currentMembership;
  const membershipId = membership?.membershipId ?? "";
  const userId = membership?.userId ?? "";
  const role = membership?.role ?? "";
  const mayManageQuarantine = role === "owner" || role === "admin";
  const areaKey = [workspaceId, membershipId];

  const [folders, setFolders] = useState<WorkspaceFolder[]>([]);
  const [files, setFiles] = useState<WorkspaceFile[]>([]);
  const [path, setPath] = useState<WorkspaceFolder[]>([]);
  const [inspector, setInspector] = useState<Inspector | null>(null);
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const [quarantine, setQuarantine] = useState<QuarantineItem[]>([]);
  const [library, setLibrary] = useState<DocumentsLibrary | null>(null);
  const [copyToDocuments, setCopyToDocuments] = useState(false);
  const [loadingFolder, setLoadingFolder] = useState(false);
  const [error, setError] = useState("");
  const [progress, setProgress] = useState("");

  // Loads of this workspace and membership; lanes keep only the latest folder load and file open.
  const scope = useTaskScope(areaKey);
  // The actions the busy flag stands for, one at a time.
  const actions = useSingleFlight(areaKey);
  // Comments and permission changes belong to the file they were made on.
  const commenting = useSingleFlight([workspaceId, membershipId, inspector?.file.fileId ?? null]);
  const permissionChanges = useSingleFlight([workspaceId, membershipId, inspector?.file.fileId ?? null]);
  // Work for the file opening on display: a link answered after another opening is dropped.
  const shownOpen = useTaskScope([workspaceId, membershipId, inspector?.openId ?? null]);
  const pendingComment = useRef<PendingComment | null>(null);
  const pathRef = useRef(path);
  pathRef.current = path;

  const clearSelection = useCallback(() => {
    // A file open still on its way would reopen the inspector.
    scope.supersede("open");
    setInspector(null);
  }, [scope]);

  const loadFolder = useCallback(
    async (nextPath: WorkspaceFolder[]) => {
      if (!workspaceId) return;
      clearSelection();
      setLoadingFolder(true);
      setError("");
      const folderId = nextPath.at(-1)?.folderId ?? null;
      try {
        const result = await scope.run(
          () =>
            Promise.all([
              readAllPages<WorkspaceFolder>(workspaceRequest, foldersListPath(workspaceId, folderId)),
              readAllPages<WorkspaceFile>(workspaceRequest, filesListPath(workspaceId, folderId)),
            ]),
          { lane: "folder" },
        );
        if (!result.current) return;
        const [nextFolders, nextFiles] = result.value;
        setFolders(nextFolders);
        setFiles(nextFiles);
        setPath(nextPath);
        setLoadingFolder(false);
      } catch (failure) {
        setError(failureText(failure));
        setLoadingFolder(false);
      }
    },
    [workspaceId, workspaceRequest, scope, clearSelection, failureText],
  );

  const loadQuarantine = useCallback(async () => {
    if (!workspaceId || !mayManageQuarantine) return;
    try {
      const result = await scope.run(
        () => workspaceRequest<{ items?: QuarantineItem[] }>("GET", `${filesPath(workspaceId)}/quarantine`),
        { lane: "quarantine" },
      );
      if (result.current) setQuarantine(Array.isArray(result.value?.items) ? result.value.items : []);
    } catch (failure) {
      setError(failureText(failure));
    }
  }, [workspaceId, mayManageQuarantine, workspaceRequest, scope, failureText]);

  const readLibrary = useCallback(async () => {
    if (!native) return;
    const result = await scope.run(
      async () => {
        try {
          const status = await invokeCommand<{ linked?: boolean; bootstrap?: Library }>("documents_status");
          const entry = status?.linked ? status.bootstrap?.libraries?.find((item) => item.canContribute === true) : undefined;
          return entry ? { key: entry.key, name: entry.name } : null;
        } catch {
          return null;
        }
      },
      { lane: "library" },
    );
    if (!result.current) return;
    setLibrary(result.value);
    setCopyToDocuments(result.value !== null);
  }, [native, scope]);

  // Completes the journalled versions of this user and workspace one after another; closing the
  // area ends the retries, and the entries wait for the next opening.
  const resumeCompletions = useCallback(async () => {
    const run = scope.begin();
    try {
      let resumed = false;
      for (const entry of resumableEntries(userId, workspaceId)) {
        if (!run.isCurrent()) return;
        resumed = true;
        try {
          await completeUploadedVersion(workspaceRequest, entry, run.signal);
        } catch (failure) {
          if (run.isCurrent() && readErrorCode(failure) !== SCAN_PENDING) setError(failureText(failure));
        }
      }
      if (resumed && run.isCurrent()) void loadFolder([]);
    } finally {
      run.finish();
    }
  }, [scope, userId, workspaceId, workspaceRequest, loadFolder, failureText]);

  // Opening the area, or another workspace or membership: start over at the root, with the
  // loaders of that moment.
  const startOver = useRef({ loadFolder, loadQuarantine, readLibrary, resumeCompletions });
  startOver.current = { loadFolder, loadQuarantine, readLibrary, resumeCompletions };
  const areaText = areaKey.join("\n");
  useEffect(() => {
    if (!workspaceId || !userId) return;
    const { loadFolder, loadQuarantine, readLibrary, resumeCompletions } = startOver.current;
    setFolders([]);
    setFiles([]);
    setPath([]);
    setDrafts({});
    setQuarantine([]);
    void loadFolder([]);
    void loadQuarantine();
    void readLibrary();
    void resumeCompletions();
  }, [areaText, workspaceId, userId]);

  // Only the latest open applies, whether it began with a card or with a highlighted file's id.
  const open = useCallback(
    async (fileOf: () => Promise<WorkspaceFile>) => {
      if (!workspaceId) return;
      setError("");
      try {
        const result = await scope.run(
          async () => {
            const file = await fileOf();
            const item = fileItemPath(workspaceId, file.fileId);
            const [versions, comments, sharing] = await Promise.all([
              readAllPages<FileVersion>(workspaceRequest, versionsListPath(workspaceId, file.fileId)),
              readAllPages<FileComment>(workspaceRequest, commentsListPath(workspaceId, file.fileId)),
              workspaceRequest<{ items?: ExternalShare[] }>("GET", `${item}/external-shares`).then(
                (page) => ({ shares: Array.isArray(page?.items) ? page.items : [], allowed: true }),
                (failure: unknown) => {
                  if (errorText(failure).startsWith(SHARE_FORBIDDEN)) return { shares: [], allowed: false };
                  throw failure;
                },
              ),
            ]);
            return { file, versions, comments, shares: sharing.shares, canManageSharing: sharing.allowed };
          },
          { lane: "open" },
        );
        if (result.current) setInspector({ ...result.value, openId: crypto.randomUUID(), externalLink: "" });
      } catch (failure) {
        setError(failureText(failure));
      }
    },
    [workspaceId, workspaceRequest, scope, failureText],
  );

  const openFile = useCallback((file: WorkspaceFile) => open(async () => file), [open]);
  const openFileById = useCallback(
    (fileId: string) => open(() => workspaceRequest<WorkspaceFile>("GET", fileItemPath(workspaceId, fileId))),
    [open, workspaceRequest, workspaceId],
  );

  // One of the actions behind the busy flag; its failure shows only while the area is the same.
  const act = (name: string, action: (run: ScopedRun) => Promise<void>) =>
    actions.run(name, async (run) => {
      setError("");
      try {
        await action(run);
      } catch (failure) {
        if (run.isCurrent()) setError(failureText(failure));
      }
    });

  // Work bound to the opening on display as well: its answer is dropped once another opening
  // (or none) is shown.
  const actOnShown = (name: string, action: (shown: Inspector, bound: ScopedRun) => Promise<void>) => {
    const shown = inspector;
    if (!shown) return;
    void act(name, async () => {
      const bound = shownOpen.begin();
      try {
        await action(shown, bound);
      } catch (failure) {
        if (bound.isCurrent()) throw failure;
      } finally {
        bound.finish();
      }
    });
  };
  const updateShown = (openId: string, update: (current: Inspector) => Inspector) =>
    setInspector((current) => (current?.openId === openId ? update(current) : current));

  const uploadStaged = async (run: ScopedRun, staged: StagedFile[], existing: WorkspaceFile | null, restricted: boolean) => {
    if (staged.length === 0) return;
    const folderId = pathRef.current.at(-1)?.folderId ?? null;
    const failures: string[] = [];
    try {
      for (const [index, file] of staged.entries()) {
        if (!run.isCurrent()) return;
        setProgress(`${index + 1}/${staged.length} · ${file.fileName}`);
        try {
          await uploadWorkspaceFile({
            request: workspaceRequest,
            staged: file,
            workspaceId,
            userId,
            folderId,
            isRestricted: restricted,
            existing,
            documents: native && library && copyToDocuments ? { libraryKey: library.key } : null,
          });
        } catch (failure) {
          failures.push(`${file.fileName}: ${failureText(failure)}`);
        }
      }
    } finally {
      if (run.isCurrent()) setProgress("");
    }
    if (!run.isCurrent()) return;
    await loadFolder(pathRef.current);
    await loadQuarantine();
    if (failures.length > 0 && run.isCurrent()) {
      setError(
        `${failures.length} Uploads sind fehlgeschlagen. Erfolgreiche Uploads bleiben erhalten. ${failures.slice(0, 3).join(" · ")}`,
      );
    }
  };

  const addFiles = (restricted: boolean) =>
    act("upload", async (run) => {
      const picked = await invokeCommand<StagedFile[] | null>("tavelo_pick_document_files");
      await uploadStaged(run, picked ?? [], null, restricted);
    });

  const addVersion = (file: WorkspaceFile) =>
    act("upload", async (run) => {
      const picked = await invokeCommand<StagedFile | null>("tavelo_pick_document_file");
      if (picked) await uploadStaged(run, [picked], file, file.isRestricted);
    });

  // True once the folder exists, so the form is cleared only then.
  const createFolder = async (name: string, isRestricted: boolean): Promise<boolean> => {
    let created = false;
    await act("folder", async (run) => {
      const problem = folderNameProblem(name.trim(), t);
      if (problem !== null) throw new Error(problem);
      await workspaceRequest("POST", `${filesPath(workspaceId)}/folders`, {
        name: name.trim(),
        parentFolderId: pathRef.current.at(-1)?.folderId ?? null,
        isRestricted,
        clientRequestId: crypto.randomUUID(),
      });
      if (!run.isCurrent()) return;
      created = true;
      await loadFolder(pathRef.current);
    });
    return created;
  };

  const rename = (file: WorkspaceFile, name: string) =>
    act("rename", async (run) => {
      const problem = fileNameProblem(name, t);
      if (problem !== null) throw new Error(problem);
      const updated = await workspaceRequest<WorkspaceFile>("PATCH", fileItemPath(workspaceId, file.fileId), {
        name,
        folderId: file.folderId,
        isRestricted: file.isRestricted,
        expectedMetadataVersion: file.metadataVersion,
        clientRequestId: crypto.randomUUID(),
      });
      if (!run.isCurrent()) return;
      setFiles((list) => list.map((item) => (item.fileId === updated.fileId ? updated : item)));
      setInspector((current) => (current?.file.fileId === updated.fileId ? { ...current, file: updated } : current));
    });

  const download = (fileId: string, versionId?: string) =>
    downloadFileVersion(workspaceRequest, workspaceId, fileId, versionId).catch((failure: unknown) =>
      setError(failureText(failure)),
    );

  const setDraft = (fileId: string, text: string) => setDrafts((all) => ({ ...all, [fileId]: text }));

  const addComment = () => {
    const file = inspector?.file;
    const text = file ? (drafts[file.fileId] ?? "").trim() : "";
    if (!file || text === "") return;
    void commenting.run("comment", async (run) => {
      const pending = pendingComment.current;
      const clientRequestId =
        pending?.fileId === file.fileId && pending.text === text ? pending.clientRequestId : crypto.randomUUID();
      pendingComment.current = { fileId: file.fileId, text, clientRequestId };
      setError("");
      try {
        const created = await workspaceRequest<FileComment>("POST", commentsPath(workspaceId, file.fileId), { text, clientRequestId });
        if (pendingComment.current?.clientRequestId === clientRequestId) pendingComment.current = null;
        // The draft was posted, wherever the user is now; the list shows it only on its own file.
        setDrafts((all) => (all[file.fileId]?.trim() === text ? { ...all, [file.fileId]: "" } : all));
        if (!run.isCurrent()) return;
        setInspector((current) =>
          current?.file.fileId === file.fileId ? { ...current, comments: [...current.comments, created] } : current,
        );
      } catch (failure) {
        if (run.isCurrent()) setError(failureText(failure));
      }
    });
  };

  const createLink = (productWebOrigin: string) =>
    actOnShown("link", async (shown, bound) => {
      const answer = await workspaceRequest<{ share: ExternalShare; accessToken: string }>(
        "POST",
        `${fileItemPath(workspaceId, shown.file.fileId)}/external-shares`,
        { expiresAtUtc: new Date(Date.now() + SHARE_LIFETIME_MS).toISOString(), clientRequestId: crypto.randomUUID() },
      );
      if (!bound.isCurrent()) return;
      const link = `${productWebOrigin}/messenger?workspaceFileShare=resolve#${answer.accessToken}`;
      updateShown(shown.openId, (current) => ({ ...current, shares: withShare(current, answer.share), externalLink: link }));
      await navigator.clipboard?.writeText(link).catch(() => {});
    });

  const revokeLink = (share: ExternalShare) =>
    actOnShown("revoke-link", async (shown, bound) => {
      const updated = await workspaceRequest<ExternalShare>(
        "DELETE",
        `${fileItemPath(workspaceId, shown.file.fileId)}/external-shares/${encodeURIComponent(share.shareId)}`,
        { clientRequestId: crypto.randomUUID() },
      );
      if (bound.isCurrent()) updateShown(shown.openId, (current) => ({ ...current, shares: withShare(current, updated) }));
    });

  const deleteQuarantined = (item: QuarantineItem) =>
    act("quarantine", async (run) => {
      await workspaceRequest(
        "DELETE",
        `${filesPath(workspaceId)}/quarantine/${encodeURIComponent(item.fileId)}/versions/${encodeURIComponent(item.versionId)}`,
        { clientRequestId: crypto.randomUUID() },
      );
      if (run.isCurrent()) await loadQuarantine();
    });

  return {
    workspaceId,
    membershipId,
    members: bootstrap?.members ?? [],
    folders,
    files,
    path,
    inspector,
    drafts,
    setDraft,
    quarantine,
    mayManageQuarantine,
    library,
    copyToDocuments,
    setCopyToDocuments,
    // A folder load counts: what the buttons act on is the folder being opened.
    busy: actions.busy || loadingFolder,
    commenting: commenting.busy,
    permissionChanges,
    loadingFolder,
    error,
    progress,
    workspaceRequest,
    loadFolder,
    openFile,
    openFileById,
    addFiles,
    addVersion,
    createFolder,
    rename,
    download,
    addComment,
    createLink,
    revokeLink,
    deleteQuarantined,
    readLibrary,
  };
}

export type FilesArea = ReturnType<typeof useFilesArea>;
