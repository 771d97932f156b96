// State and operations of the files area of one workspace and membership.
import { useCallback, useEffect, useRef, useState } from "react";

import { errorText, invokeCommand } from "../../shared/bridge";
import type { StagedFile } from "../../shared/personalApi/records";
import { useWorkspaces } from "../workspaceStore";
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
  file: WorkspaceFile;
  versions: FileVersion[];
  comments: FileComment[];
  shares: ExternalShare[];
  canManageSharing: boolean;
}

export interface DocumentsLibrary {
  key: string;
  name: string;
}

interface Library {
  libraries?: { key: string; name: string; canContribute?: boolean }[];
}

export function useFilesArea(native: boolean) {
  const { activeWorkspace, bootstrap, workspaceRequest } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const membership = bootstrap?.currentMembership;
  const userId = membership?.userId ?? "";
  const role = membership?.role ?? "";
  const mayManageQuarantine = role === "owner" || role === "admin";
  const scope = `${workspaceId}:${membership?.membershipId ?? ""}`;

  const [folders, setFolders] = useState<WorkspaceFolder[]>([]);
  const [files, setFiles] = useState<WorkspaceFile[]>([]);
  const [path, setPath] = useState<WorkspaceFolder[]>([]);
  const [inspector, setInspector] = useState<Inspector | null>(null);
  const [externalLink, setExternalLink] = useState("");
  const [quarantine, setQuarantine] = useState<QuarantineItem[]>([]);
  const [library, setLibrary] = useState<DocumentsLibrary | null>(null);
  const [copyToDocuments, setCopyToDocuments] = useState(false);
  const [busy, setBusy] = useState(false);
  const [loadingFolder, setLoadingFolder] = useState(false);
  const [error, setError] = useState("");
  const [progress, setProgress] = useState("");

  const folderLoads = useRef(0);
  const fileOpens = useRef(0);
  const scopeRef = useRef(scope);
  scopeRef.current = scope;
  const pathRef = useRef(path);
  pathRef.current = path;

  const clearSelection = useCallback(() => {
    fileOpens.current += 1;
    setInspector(null);
    setExternalLink("");
  }, []);

  const loadFolder = useCallback(
    async (nextPath: WorkspaceFolder[]) => {
      if (!workspaceId) return;
      const run = ++folderLoads.current;
      clearSelection();
      setLoadingFolder(true);
      setError("");
      const folderId = nextPath.at(-1)?.folderId ?? null;
      try {
        const [nextFolders, nextFiles] = await Promise.all([
          readAllPages<WorkspaceFolder>(workspaceRequest, foldersListPath(workspaceId, folderId)),
          readAllPages<WorkspaceFile>(workspaceRequest, filesListPath(workspaceId, folderId)),
        ]);
        if (run !== folderLoads.current) return;
        setFolders(nextFolders);
        setFiles(nextFiles);
        setPath(nextPath);
      } catch (failure) {
        if (run === folderLoads.current) setError(errorText(failure));
      } finally {
        if (run === folderLoads.current) setLoadingFolder(false);
      }
    },
    [workspaceId, workspaceRequest, clearSelection],
  );

  const loadQuarantine = useCallback(async () => {
    if (!workspaceId || !mayManageQuarantine) return;
    try {
      const answer = await workspaceRequest<{ items?: QuarantineItem[] }>("GET", `${filesPath(workspaceId)}/quarantine`);
      setQuarantine(Array.isArray(answer?.items) ? answer.items : []);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [workspaceId, mayManageQuarantine, workspaceRequest]);

  const readLibrary = useCallback(async () => {
    if (!native) return;
    let found: DocumentsLibrary | null = null;
    try {
      const status = await invokeCommand<{ linked?: boolean; bootstrap?: Library }>("documents_status");
      const entry = status?.linked ? status.bootstrap?.libraries?.find((item) => item.canContribute === true) : undefined;
      found = entry ? { key: entry.key, name: entry.name } : null;
    } catch {
      found = null;
    }
    setLibrary(found);
    setCopyToDocuments(found !== null);
  }, [native]);

  // Opening the area, or another workspace or membership: start over at the root, with the
  // loaders of that moment.
  const startOver = useRef({ workspaceId, workspaceRequest, loadFolder, loadQuarantine, readLibrary, clearSelection });
  startOver.current = { workspaceId, workspaceRequest, loadFolder, loadQuarantine, readLibrary, clearSelection };
  useEffect(() => {
    const { workspaceId, workspaceRequest, loadFolder, loadQuarantine, readLibrary, clearSelection } = startOver.current;
    if (!workspaceId || !userId) return undefined;
    let open = true;
    setFolders([]);
    setFiles([]);
    setPath([]);
    setQuarantine([]);
    void loadFolder([]);
    void loadQuarantine();
    void readLibrary();
    void (async () => {
      let resumed = false;
      for (const entry of resumableEntries(userId, workspaceId)) {
        if (!open) return;
        resumed = true;
        try {
          await completeUploadedVersion(workspaceRequest, entry);
        } catch (failure) {
          if (open && readErrorCode(failure) !== SCAN_PENDING) setError(errorText(failure));
        }
      }
      if (open && resumed) void loadFolder([]);
    })();
    return () => {
      open = false;
      folderLoads.current += 1;
      clearSelection();
    };
  }, [scope, userId]);

  const openFile = useCallback(
    async (file: WorkspaceFile) => {
      if (!workspaceId) return;
      const run = ++fileOpens.current;
      setExternalLink("");
      setError("");
      const item = fileItemPath(workspaceId, file.fileId);
      try {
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
        if (run !== fileOpens.current) return;
        setInspector({ file, versions, comments, shares: sharing.shares, canManageSharing: sharing.allowed });
      } catch (failure) {
        if (run === fileOpens.current) setError(errorText(failure));
      }
    },
    [workspaceId, workspaceRequest],
  );

  const openFileById = useCallback(
    async (fileId: string) => {
      if (!workspaceId) return;
      try {
        const file = await workspaceRequest<WorkspaceFile>("GET", fileItemPath(workspaceId, fileId));
        await openFile(file);
      } catch (failure) {
        setError(errorText(failure));
      }
    },
    [workspaceId, workspaceRequest, openFile],
  );

  const guarded = async (action: () => Promise<void>) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const uploadStaged = async (staged: StagedFile[], existing: WorkspaceFile | null, restricted: boolean) => {
    if (staged.length === 0) return;
    const started = scopeRef.current;
    const folderId = pathRef.current.at(-1)?.folderId ?? null;
    const failures: string[] = [];
    setBusy(true);
    setError("");
    try {
      for (const [index, file] of staged.entries()) {
        if (scopeRef.current !== started) return;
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
          failures.push(`${file.fileName}: ${errorText(failure)}`);
        }
      }
    } finally {
      setProgress("");
      setBusy(false);
    }
    if (scopeRef.current !== started) return;
    await loadFolder(pathRef.current);
    await loadQuarantine();
    if (failures.length > 0) {
      setError(
        `${failures.length} Uploads sind fehlgeschlagen. Erfolgreiche Uploads bleiben erhalten. ${failures.slice(0, 3).join(" · ")}`,
      );
    }
  };

  const addFiles = (restricted: boolean) =>
    guarded(async () => {
      const picked = await invokeCommand<StagedFile[] | null>("tavelo_pick_document_files");
      await uploadStaged(picked ?? [], null, restricted);
    });

  const addVersion = (file: WorkspaceFile) =>
    guarded(async () => {
      const picked = await invokeCommand<StagedFile | null>("tavelo_pick_document_file");
      if (picked) await uploadStaged([picked], file, file.isRestricted);
    });

  const createFolder = (name: string, isRestricted: boolean) =>
    guarded(async () => {
      await workspaceRequest("POST", `${filesPath(workspaceId)}/folders`, {
        name: name.trim(),
        parentFolderId: pathRef.current.at(-1)?.folderId ?? null,
        isRestricted,
        clientRequestId: crypto.randomUUID(),
      });
      await loadFolder(pathRef.current);
    });

  const rename = (file: WorkspaceFile, name: string) =>
    guarded(async () => {
      const updated = await workspaceRequest<WorkspaceFile>("PATCH", fileItemPath(workspaceId, file.fileId), {
        name,
        folderId: file.folderId,
        isRestricted: file.isRestricted,
        expectedMetadataVersion: file.metadataVersion,
        clientRequestId: crypto.randomUUID(),
      });
      setFiles((list) => list.map((item) => (item.fileId === updated.fileId ? updated : item)));
      setInspector((current) => (current?.file.fileId === updated.fileId ? { ...current, file: updated } : current));
    });

  const download = (fileId: string, versionId?: string) =>
    downloadFileVersion(workspaceRequest, workspaceId, fileId, versionId).catch((failure: unknown) =>
      setError(errorText(failure)),
    );

  const addComment = async (text: string): Promise<boolean> => {
    const file = inspector?.file;
    if (!file || text.trim() === "") return false;
    try {
      const created = await workspaceRequest<FileComment>("POST", commentsPath(workspaceId, file.fileId), {
        text: text.trim(),
        clientRequestId: crypto.randomUUID(),
      });
      setInspector((current) =>
        current?.file.fileId === file.fileId ? { ...current, comments: [...current.comments, created] } : current,
      );
      return true;
    } catch (failure) {
      setError(errorText(failure));
      return false;
    }
  };

  const upsertShare = (fileId: string, share: ExternalShare) =>
    setInspector((current) => {
      if (current?.file.fileId !== fileId) return current;
      const exists = current.shares.some((item) => item.shareId === share.shareId);
      const shares = exists ? current.shares.map((item) => (item.shareId === share.shareId ? share : item)) : [...current.shares, share];
      return { ...current, shares };
    });

  const createLink = (productWebOrigin: string) =>
    guarded(async () => {
      const file = inspector?.file;
      if (!file) return;
      const answer = await workspaceRequest<{ share: ExternalShare; accessToken: string }>(
        "POST",
        `${fileItemPath(workspaceId, file.fileId)}/external-shares`,
        { expiresAtUtc: new Date(Date.now() + SHARE_LIFETIME_MS).toISOString(), clientRequestId: crypto.randomUUID() },
      );
      upsertShare(file.fileId, answer.share);
      const link = `${productWebOrigin}/messenger?workspaceFileShare=resolve#${answer.accessToken}`;
      setExternalLink(link);
      await navigator.clipboard?.writeText(link).catch(() => {});
    });

  const revokeLink = (share: ExternalShare) =>
    guarded(async () => {
      const file = inspector?.file;
      if (!file) return;
      const updated = await workspaceRequest<ExternalShare>(
        "DELETE",
        `${fileItemPath(workspaceId, file.fileId)}/external-shares/${encodeURIComponent(share.shareId)}`,
        { clientRequestId: crypto.randomUUID() },
      );
      upsertShare(file.fileId, updated);
    });

  const deleteQuarantined = (item: QuarantineItem) =>
    guarded(async () => {
      await workspaceRequest(
        "DELETE",
        `${filesPath(workspaceId)}/quarantine/${encodeURIComponent(item.fileId)}/versions/${encodeURIComponent(item.versionId)}`,
        { clientRequestId: crypto.randomUUID() },
      );
      await loadQuarantine();
    });

  return {
    workspaceId,
    membershipId: membership?.membershipId ?? "",
    members: bootstrap?.members ?? [],
    folders,
    files,
    path,
    inspector,
    externalLink,
    quarantine,
    mayManageQuarantine,
    library,
    copyToDocuments,
    setCopyToDocuments,
    busy,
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
