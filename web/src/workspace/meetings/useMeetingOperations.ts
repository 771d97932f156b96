// What the user does on the meetings screen: scheduling, joining through the lobby, managing
// a meeting, breakouts and recordings, and the operations the live room is given.
import { useCallback, useEffect, useRef, useState } from "react";

import { invokeCommand } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { openInBrowser } from "../files/fileDownload";
import { pick } from "../localeText";
import { workspacePath } from "../workspaceCommands";
import { useWorkspaces } from "../workspaceStore";
import { checkMeetingJoinAuthority, renewMeetingAuthority } from "./joinAuthority";
import { meetingFailureText } from "./meetingFailure";
import { monthOf } from "./meetingMonth";
import type { BreakoutRoom, Meeting, MeetingJoinAuthority } from "./meetingRecords";
import { decideMeetingJoin } from "./meetingRules";
import { DECLINED_FIRST, DELETE_QUESTION, END_BEFORE_START, INSTANT_TITLE, RECURRENCE_OUT_OF_RANGE, WAITING_IN_LOBBY, recordingConsent } from "./meetingTexts";
import { PendingMeetingCommand } from "./pendingMeetingCommand";
import { checkRecordingDownload } from "./recordingDownload";
import { afterCreate, buildMeetingCommand, initialScheduleForm } from "./schedule/meetingCommand";
import type { ScheduleForm } from "./schedule/meetingCommand";
import type { MeetingData } from "./useMeetingData";

export interface MeetingChannelContext {
  channelId: string;
  name: string;
}

type StillCurrent = () => boolean;

export function useMeetingOperations(data: MeetingData, channel: MeetingChannelContext | null) {
  const { locale } = useLocale();
  const { activeWorkspace, bootstrap, channels, workspaceRequest } = useWorkspaces();
  const membership = bootstrap?.currentMembership ?? null;
  const { api } = data;

  const [authority, setAuthorityState] = useState<MeetingJoinAuthority | null>(null);
  const authorityRef = useRef<MeetingJoinAuthority | null>(null);
  const setAuthority = useCallback((next: MeetingJoinAuthority | null) => {
    authorityRef.current = next;
    setAuthorityState(next);
  }, []);
  const pending = useRef(new PendingMeetingCommand());
  const [form, setForm] = useState<ScheduleForm>(() => initialScheduleForm());
  const [scheduleOpen, setScheduleOpen] = useState(false);

  // A new workspace, channel or month closes the live room.
  useEffect(() => setAuthority(null), [data.contextKey, data.month, setAuthority]);
  const { poll } = data;
  useEffect(() => poll(() => authorityRef.current !== null), [poll]);

  const say = (text: readonly [string, string, string]) => data.setError(pick(locale, text));

  // One operation: clears the error, marks itself and shows its failure, all only while the
  // context it started in is still shown.
  const run = async (marker: string, action: (current: StillCurrent) => Promise<void>) => {
    const scoped = data.scope.begin();
    const current = () => scoped.isCurrent();
    const end = data.mark(marker);
    data.setError("");
    try {
      await action(current);
    } catch (failure) {
      if (current()) data.setError(meetingFailureText(failure));
    } finally {
      scoped.finish();
      end();
    }
  };

  const adopt = (next: MeetingJoinAuthority, current: StillCurrent) => {
    const checked = checkMeetingJoinAuthority(next);
    if (current()) setAuthority(checked);
  };

  const join = (meeting: Meeting) =>
    run("join", async (current) => {
      setAuthority(null);
      const listed = await data.readParticipants(meeting.meetingId);
      if (!current()) return;
      const own = listed.find((entry) => entry.membershipId === membership?.membershipId);
      const decision = decideMeetingJoin(meeting, own);
      if (decision === "declined") {
        data.select(meeting.meetingId);
        say(DECLINED_FIRST);
        return;
      }
      if (decision === "wait") {
        say(WAITING_IN_LOBBY);
        return;
      }
      if (decision === "request") {
        const reply = await api.requestLobby(meeting.meetingId);
        if (!current()) return;
        if (reply?.admissionStatus === "waiting") {
          say(WAITING_IN_LOBBY);
          void data.reload(false);
          return;
        }
      }
      adopt(await api.joinAuthority(meeting.meetingId), current);
    });

  const joinBreakout = (meeting: Meeting, room: BreakoutRoom) =>
    run("join", async (current) => {
      setAuthority(null);
      adopt(await api.breakoutJoinAuthority(meeting.meetingId, room.breakoutRoomId), current);
    });

  // A write followed by a reload of the list (and so of the selected meeting's details).
  const write = (marker: string, action: () => Promise<unknown>) =>
    run(marker, async (current) => {
      await action();
      if (current()) await data.reload(false);
    });

  const lifecycle = (meeting: Meeting, action: "start" | "end" | "cancel" | "delete") => {
    if (action === "delete" && !window.confirm(pick(locale, DELETE_QUESTION))) return;
    setAuthority(null);
    return write(action, () => api.lifecycle(meeting.meetingId, action));
  };

  const create = (instant: boolean) => {
    if (data.busy !== null) return;
    const linkedChannelName = channels.find((entry) => entry.channelId === form.channelId)?.name ?? null;
    const built = buildMeetingCommand(form, { instant, channel, linkedChannelName, instantTitle: pick(locale, INSTANT_TITLE), now: Date.now() });
    if (!built.ok) {
      if (built.reason === "endBeforeStart") say(END_BEFORE_START);
      if (built.reason === "recurrenceOutOfRange") say(RECURRENCE_OUT_OF_RANGE);
      return;
    }
    const command = pending.current.prepare(built.content, instant);
    return run("create", async (current) => {
      const created = await api.create(command);
      pending.current.forget();
      if (!current()) return;
      const start = new Date(created?.startsAtUtc ?? command.startsAtUtc);
      if (!Number.isNaN(start.getTime())) data.setMonth(monthOf(start));
      setForm(afterCreate);
      setScheduleOpen(false);
      void data.reload(false);
      if (instant && created?.meetingId) void join({ ...created, lobbyEnabled: false });
    });
  };

  // The governance policy's retention, when the user may read it.
  const retentionDays = async (): Promise<number | null> => {
    if (!activeWorkspace) return null;
    try {
      const policy = await workspaceRequest<{ meetingRecordingRetentionDays?: unknown }>("GET", `${workspacePath(activeWorkspace.workspaceId)}/governance/policy`);
      const days = policy?.meetingRecordingRetentionDays;
      return typeof days === "number" && Number.isInteger(days) && days >= 1 && days <= 365 ? days : null;
    } catch {
      return null;
    }
  };

  // Starts a recording after the consent question; false when the user declined it.
  const startRecording = async (meetingId: string): Promise<boolean> => {
    const question = pick(locale, recordingConsent(await retentionDays()));
    if (!window.confirm(question)) return false;
    await api.startRecording(meetingId);
    await data.refreshRecordings(meetingId);
    return true;
  };

  const stopRecording = async (meetingId: string, recordingId: string) => {
    await api.stopRecording(meetingId, recordingId);
    await data.refreshRecordings(meetingId);
  };

  const download = (meetingId: string, recordingId: string) =>
    run("download", async () => {
      openInBrowser(checkRecordingDownload(await api.downloadPlan(meetingId, recordingId), recordingId));
    });

  const exportCalendar = (meetingId: string) =>
    run("calendar", async () => {
      if (!activeWorkspace) return;
      await invokeCommand("tavelo_workspace_open_calendar", { workspaceId: activeWorkspace.workspaceId, meetingId });
    });

  const setBreakoutStatus = (meeting: Meeting, room: BreakoutRoom, status: "open" | "closed") => {
    if (status === "closed" && authorityRef.current?.breakoutRoomId === room.breakoutRoomId) setAuthority(null);
    return write("breakout", () => api.setBreakoutStatus(meeting.meetingId, room, status));
  };

  // The live room's operations, bound to the meeting of the open authority.
  const roomMeetingId = () => {
    const open = authorityRef.current;
    if (!open) throw new Error("Der Meeting-Kontext ist nicht mehr aktiv.");
    return open.meetingId;
  };
  const roomOperations = {
    refreshParticipants: () => data.refreshParticipants(roomMeetingId()),
    refreshRecordings: () => data.refreshRecordings(roomMeetingId()),
    setHandRaised: async (raised: boolean) => {
      const meetingId = roomMeetingId();
      await api.hand(meetingId, raised);
      await data.refreshParticipants(meetingId);
    },
    setAdmission: async (membershipId: string, admissionStatus: "admitted" | "rejected") => {
      const meetingId = roomMeetingId();
      await api.admit(meetingId, membershipId, admissionStatus);
      await data.refreshParticipants(meetingId);
    },
    removeParticipant: async (membershipId: string) => {
      const meetingId = roomMeetingId();
      await api.remove(meetingId, membershipId);
      await data.refreshParticipants(meetingId);
    },
    startRecording: () => startRecording(roomMeetingId()),
    stopRecording: (recordingId: string) => stopRecording(roomMeetingId(), recordingId),
    renewAuthority: (onAuthority: (next: MeetingJoinAuthority) => void | Promise<void>, freshJoin = false) =>
      renewMeetingAuthority(
        {
          request: workspaceRequest,
          basePath: data.basePath,
          current: () => authorityRef.current,
          adopt: (next, previousToken) => {
            if (authorityRef.current?.token === previousToken) setAuthority(next);
          },
        },
        onAuthority,
        freshJoin,
      ),
    leave: () => setAuthority(null),
  };

  return {
    membership,
    authority,
    form,
    setForm,
    scheduleOpen,
    setScheduleOpen,
    create,
    join,
    joinBreakout,
    lifecycle,
    respond: (meeting: Meeting, response: string) => write("respond", () => api.respond(meeting.meetingId, response)),
    invite: (meeting: Meeting, membershipId: string) => write("invite", () => api.invite(meeting.meetingId, membershipId)),
    remove: (meeting: Meeting, membershipId: string) => write("remove", () => api.remove(meeting.meetingId, membershipId)),
    admit: (meeting: Meeting, membershipId: string, status: "admitted" | "rejected") =>
      write("admit", () => api.admit(meeting.meetingId, membershipId, status)),
    hand: (meeting: Meeting, raised: boolean) => write("hand", () => api.hand(meeting.meetingId, raised)),
    record: (meeting: Meeting) => run("recording", async () => void (await startRecording(meeting.meetingId))),
    stopRecord: (meeting: Meeting, recordingId: string) => run("recording", () => stopRecording(meeting.meetingId, recordingId)),
    download,
    exportCalendar,
    createBreakout: (meeting: Meeting, name: string) => write("breakout", () => api.createBreakout(meeting.meetingId, name.trim())),
    setBreakoutStatus,
    assign: (meeting: Meeting, membershipId: string, breakoutRoomId: string) =>
      write("assign", () =>
        breakoutRoomId === "" ? api.unassign(meeting.meetingId, membershipId) : api.assign(meeting.meetingId, membershipId, breakoutRoomId),
      ),
    roomOperations,
  };
}

export type MeetingOperations = ReturnType<typeof useMeetingOperations>;
export type MeetingRoomOperations = MeetingOperations["roomOperations"];
