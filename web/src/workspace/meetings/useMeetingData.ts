// The meetings screen's data for one context (the workspace's meetings base and, in a channel
// tab, the channel): the month, its meetings, the loaded details per meeting and the selection.
// A context change empties everything and ends the loads begun for the old one; within it, the
// list, the details and each meeting's participants and recordings apply only their latest read.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { useTaskScope } from "../../shared/async/useTaskScope";
import type { TaskScope } from "../../shared/async/taskScope";
import type { PagedItems } from "../pagedRead";
import { useWorkspaces } from "../workspaceStore";
import { meetingFailureText } from "./meetingFailure";
import { currentMeetingMonth, isMeetingMonth, monthOf } from "./meetingMonth";
import type { Meeting, MeetingBreakouts, MeetingParticipant, MeetingRecording } from "./meetingRecords";
import { meetingsApi, meetingsBasePath } from "./meetingsApi";

type ById<T> = Record<string, T>;

export const POLL_MS = 20_000;

// Which of a meeting's lists were read only in part.
export interface MeetingListsCut {
  participants: boolean;
  recordings: boolean;
}

// Later work in the lane makes what is running there stale.
const abandon = (scope: TaskScope, lane: string) => scope.begin({ lane }).finish();

export function useMeetingData(channelId: string | null, highlightedId: string | null) {
  const { activeWorkspace, workspaceRequest } = useWorkspaces();
  const basePath = activeWorkspace ? meetingsBasePath(activeWorkspace.workspaceId) : "";
  const contextKey = `${basePath}\n${channelId ?? ""}`;
  const api = useMemo(() => meetingsApi(workspaceRequest, basePath), [workspaceRequest, basePath]);

  const [month, setMonth] = useState(currentMeetingMonth);
  const [meetings, setMeetings] = useState<Meeting[]>([]);
  const [listLoading, setListLoading] = useState(false);
  const [participants, setParticipants] = useState<ById<MeetingParticipant[]>>({});
  const [recordings, setRecordings] = useState<ById<MeetingRecording[]>>({});
  const [breakouts, setBreakouts] = useState<ById<MeetingBreakouts>>({});
  const [cut, setCut] = useState<ById<MeetingListsCut>>({});
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [detailsLoading, setDetailsLoading] = useState(false);
  const [detailsError, setDetailsError] = useState("");
  const [linkError, setLinkError] = useState("");
  const [error, setError] = useState("");
  // The running operation's marker; a later operation replaces it.
  const [busy, setBusy] = useState<string | null>(null);

  const scope = useTaskScope(contextKey);
  const selected = useRef<string | null>(null);
  const operation = useRef(0);
  const scrollTo = useRef<string | null>(null);

  // Marks an operation as running; the returned end clears the mark unless a later one replaced it.
  const mark = useCallback((marker: string) => {
    const token = ++operation.current;
    setBusy(marker);
    return () => {
      if (operation.current === token) setBusy(null);
    };
  }, []);

  const keepParticipants = useCallback((meetingId: string, read: PagedItems<MeetingParticipant>) => {
    setParticipants((map) => ({ ...map, [meetingId]: read.items }));
    setCut((map) => ({ ...map, [meetingId]: { recordings: map[meetingId]?.recordings ?? false, participants: read.truncated } }));
  }, []);
  const keepRecordings = useCallback((meetingId: string, read: PagedItems<MeetingRecording>) => {
    setRecordings((map) => ({ ...map, [meetingId]: read.items }));
    setCut((map) => ({ ...map, [meetingId]: { participants: map[meetingId]?.participants ?? false, recordings: read.truncated } }));
  }, []);

  const loadDetails = useCallback(
    async (meetingId: string) => {
      const details = scope.begin({ lane: "details" });
      // A participants or recordings read begun after this one wins over what this one brings.
      const people = scope.begin({ lane: `participants:${meetingId}` });
      const recorded = scope.begin({ lane: `recordings:${meetingId}` });
      setDetailsLoading(true);
      setDetailsError("");
      try {
        const loaded = await api.details(meetingId);
        if (!details.isCurrent() || selected.current !== meetingId) return;
        if (people.isCurrent()) keepParticipants(meetingId, loaded.participants);
        if (recorded.isCurrent()) keepRecordings(meetingId, loaded.recordings);
        setBreakouts((map) => ({ ...map, [meetingId]: loaded.breakouts }));
      } catch (failure) {
        if (details.isCurrent()) setDetailsError(meetingFailureText(failure));
      } finally {
        if (details.isCurrent()) setDetailsLoading(false);
        for (const run of [details, people, recorded]) run.finish();
      }
    },
    [api, scope, keepParticipants, keepRecordings],
  );

  const select = useCallback(
    (meetingId: string | null) => {
      selected.current = meetingId;
      setSelectedId(meetingId);
      if (meetingId === null) {
        abandon(scope, "details");
        setDetailsLoading(false);
        setDetailsError("");
      } else {
        void loadDetails(meetingId);
      }
    },
    [loadDetails, scope],
  );

  const monthRef = useRef(month);
  monthRef.current = month;
  // `clearError` false keeps a text that the operation asking for the reload just showed.
  const reload = useCallback(async (clearError = true) => {
    if (!basePath) return;
    const run = scope.begin({ lane: "list" });
    const end = mark("load");
    if (clearError) setError("");
    setListLoading(true);
    try {
      const items = await api.window(monthRef.current, channelId);
      if (!run.isCurrent()) return;
      setMeetings(items);
      const chosen = selected.current;
      if (chosen && items.some((meeting) => meeting.meetingId === chosen)) void loadDetails(chosen);
    } catch (failure) {
      if (run.isCurrent()) setError(meetingFailureText(failure));
    } finally {
      if (run.isCurrent()) setListLoading(false);
      run.finish();
      end();
    }
  }, [api, basePath, channelId, loadDetails, mark, scope]);

  // A new context starts empty; loads of the old one are abandoned.
  useEffect(() => {
    selected.current = null;
    setMeetings([]);
    setParticipants({});
    setRecordings({});
    setBreakouts({});
    setCut({});
    setSelectedId(null);
    setDetailsLoading(false);
    setDetailsError("");
    setLinkError("");
    setError("");
    setBusy(null);
  }, [contextKey]);

  useEffect(() => {
    void reload();
  }, [reload, month]);

  // Every 20 s, unless the window is hidden, an operation runs or `paused` says so.
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const poll = useCallback(
    (paused: () => boolean) => {
      const timer = setInterval(() => {
        if (document.visibilityState === "hidden" || busyRef.current !== null || paused()) return;
        void reload();
      }, POLL_MS);
      return () => clearInterval(timer);
    },
    [reload],
  );

  // The picker's month: running loads are abandoned and the list starts empty.
  const changeMonth = useCallback((next: string) => {
    if (!isMeetingMonth(next)) return false;
    abandon(scope, "list");
    abandon(scope, "details");
    selected.current = null;
    setSelectedId(null);
    setDetailsLoading(false);
    setMeetings([]);
    setMonth(next);
    return true;
  }, [scope]);

  // A highlighted meeting brings its month and is selected and scrolled to.
  useEffect(() => {
    if (!highlightedId || !basePath) return;
    const run = scope.begin();
    setLinkError("");
    api.meeting(highlightedId).then(
      (meeting) => {
        const current = run.isCurrent();
        run.finish();
        if (!current) return;
        const start = new Date(meeting.startsAtUtc);
        if (!Number.isNaN(start.getTime())) setMonth(monthOf(start));
        scrollTo.current = meeting.meetingId;
        select(meeting.meetingId);
      },
      (failure) => {
        if (run.isCurrent()) setLinkError(meetingFailureText(failure));
        run.finish();
      },
    );
  }, [api, basePath, highlightedId, scope, select]);

  useEffect(() => {
    const target = scrollTo.current;
    if (!target || !meetings.some((meeting) => meeting.meetingId === target)) return;
    scrollTo.current = null;
    document.getElementById(`workspace-meeting-${target}`)?.scrollIntoView?.({ behavior: "smooth", block: "nearest" });
  }, [meetings]);

  // Fresh participants or recordings of one meeting: kept while the context holds and no later
  // read of the same list began, so an older answer never overwrites a newer one.
  const refreshed = useCallback(
    <T,>(lane: string, read: (meetingId: string) => Promise<PagedItems<T>>, keep: (meetingId: string, read: PagedItems<T>) => void) =>
      async (meetingId: string): Promise<T[]> => {
        const run = scope.begin({ lane: `${lane}:${meetingId}` });
        try {
          const listed = await read(meetingId);
          if (run.isCurrent()) keep(meetingId, listed);
          return listed.items;
        } finally {
          run.finish();
        }
      },
    [scope],
  );
  // The live room reads the first page every few seconds; joining reads the whole list.
  const refreshParticipants = useMemo(() => refreshed("participants", api.participantsPage, keepParticipants), [api, refreshed, keepParticipants]);
  const refreshRecordings = useMemo(() => refreshed("recordings", api.recordingsPage, keepRecordings), [api, refreshed, keepRecordings]);
  const readParticipants = useMemo(() => refreshed("participants", api.participants, keepParticipants), [api, refreshed, keepParticipants]);

  const selectedMeeting = meetings.find((meeting) => meeting.meetingId === selectedId) ?? null;

  return {
    api,
    basePath,
    contextKey,
    scope,
    month,
    setMonth,
    changeMonth,
    meetings,
    listLoading,
    participants,
    recordings,
    breakouts,
    cut,
    selectedId,
    selectedMeeting,
    select,
    detailsLoading,
    detailsError,
    linkError,
    error,
    setError,
    busy,
    mark,
    reload,
    poll,
    refreshParticipants,
    refreshRecordings,
    readParticipants,
  };
}

export type MeetingData = ReturnType<typeof useMeetingData>;
