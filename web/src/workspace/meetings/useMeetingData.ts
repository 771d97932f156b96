// The meetings screen's data for one context (the workspace's meetings base and, in a channel
// tab, the channel): the month, its meetings, the loaded details per meeting and the selection.
// A context change empties everything; generation counters drop loads that were overtaken.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { useWorkspaces } from "../workspaceStore";
import { meetingFailureText } from "./meetingFailure";
import { currentMeetingMonth, isMeetingMonth, monthOf } from "./meetingMonth";
import type { Meeting, MeetingBreakouts, MeetingParticipant, MeetingRecording } from "./meetingRecords";
import { meetingsApi, meetingsBasePath } from "./meetingsApi";

type ById<T> = Record<string, T>;

export const POLL_MS = 20_000;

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
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [detailsLoading, setDetailsLoading] = useState(false);
  const [detailsError, setDetailsError] = useState("");
  const [linkError, setLinkError] = useState("");
  const [error, setError] = useState("");
  // The running operation's marker; a later operation replaces it.
  const [busy, setBusy] = useState<string | null>(null);

  const context = useRef(0);
  const listGeneration = useRef(0);
  const detailGeneration = useRef(0);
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

  const loadDetails = useCallback(
    async (meetingId: string) => {
      const generation = ++detailGeneration.current;
      const started = context.current;
      setDetailsLoading(true);
      setDetailsError("");
      try {
        const details = await api.details(meetingId);
        if (generation !== detailGeneration.current || started !== context.current || selected.current !== meetingId) return;
        setParticipants((map) => ({ ...map, [meetingId]: details.participants }));
        setRecordings((map) => ({ ...map, [meetingId]: details.recordings }));
        setBreakouts((map) => ({ ...map, [meetingId]: details.breakouts }));
      } catch (failure) {
        if (generation === detailGeneration.current && started === context.current) setDetailsError(meetingFailureText(failure));
      } finally {
        if (generation === detailGeneration.current) setDetailsLoading(false);
      }
    },
    [api],
  );

  const select = useCallback(
    (meetingId: string | null) => {
      selected.current = meetingId;
      setSelectedId(meetingId);
      if (meetingId === null) {
        detailGeneration.current += 1;
        setDetailsLoading(false);
        setDetailsError("");
      } else {
        void loadDetails(meetingId);
      }
    },
    [loadDetails],
  );

  const monthRef = useRef(month);
  monthRef.current = month;
  // `clearError` false keeps a text that the operation asking for the reload just showed.
  const reload = useCallback(async (clearError = true) => {
    if (!basePath) return;
    const generation = ++listGeneration.current;
    const started = context.current;
    const end = mark("load");
    if (clearError) setError("");
    setListLoading(true);
    try {
      const items = await api.window(monthRef.current, channelId);
      if (generation !== listGeneration.current || started !== context.current) return;
      setMeetings(items);
      const chosen = selected.current;
      if (chosen && items.some((meeting) => meeting.meetingId === chosen)) void loadDetails(chosen);
    } catch (failure) {
      if (generation === listGeneration.current && started === context.current) setError(meetingFailureText(failure));
    } finally {
      if (generation === listGeneration.current) setListLoading(false);
      end();
    }
  }, [api, basePath, channelId, loadDetails, mark]);

  // A new context starts empty; loads of the old one are abandoned.
  useEffect(() => {
    context.current += 1;
    listGeneration.current += 1;
    detailGeneration.current += 1;
    selected.current = null;
    setMeetings([]);
    setParticipants({});
    setRecordings({});
    setBreakouts({});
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
    listGeneration.current += 1;
    detailGeneration.current += 1;
    selected.current = null;
    setSelectedId(null);
    setDetailsLoading(false);
    setMeetings([]);
    setMonth(next);
    return true;
  }, []);

  // A highlighted meeting brings its month and is selected and scrolled to.
  useEffect(() => {
    if (!highlightedId || !basePath) return;
    const started = context.current;
    setLinkError("");
    api.meeting(highlightedId).then(
      (meeting) => {
        if (started !== context.current) return;
        const start = new Date(meeting.startsAtUtc);
        if (!Number.isNaN(start.getTime())) setMonth(monthOf(start));
        scrollTo.current = meeting.meetingId;
        select(meeting.meetingId);
      },
      (failure) => {
        if (started === context.current) setLinkError(meetingFailureText(failure));
      },
    );
  }, [api, basePath, highlightedId, select]);

  useEffect(() => {
    const target = scrollTo.current;
    if (!target || !meetings.some((meeting) => meeting.meetingId === target)) return;
    scrollTo.current = null;
    document.getElementById(`workspace-meeting-${target}`)?.scrollIntoView?.({ behavior: "smooth", block: "nearest" });
  }, [meetings]);

  // For the live room: fresh participants or recordings of one meeting, kept while the context holds.
  const refreshed = useCallback(<T,>(read: (meetingId: string) => Promise<T>, keep: (update: (map: ById<T>) => ById<T>) => void) => {
    return async (meetingId: string) => {
      const started = context.current;
      const listed = await read(meetingId);
      if (started === context.current) keep((map) => ({ ...map, [meetingId]: listed }));
      return listed;
    };
  }, []);
  const refreshParticipants = useMemo(() => refreshed(api.participants, setParticipants), [api, refreshed]);
  const refreshRecordings = useMemo(() => refreshed(api.recordings, setRecordings), [api, refreshed]);

  const selectedMeeting = meetings.find((meeting) => meeting.meetingId === selectedId) ?? null;

  return {
    api,
    basePath,
    contextKey,
    contextGeneration: context,
    month,
    setMonth,
    changeMonth,
    meetings,
    listLoading,
    participants,
    recordings,
    breakouts,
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
  };
}

export type MeetingData = ReturnType<typeof useMeetingData>;
