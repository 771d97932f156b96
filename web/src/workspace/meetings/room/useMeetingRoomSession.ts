import { useEffect, useRef, useState, useSyncExternalStore } from "react";

import { useLocale } from "../../../shared/locale";
import { pick } from "../../localeText";
import { MeetingRoomSession } from "./meetingRoomSession";
import type { MeetingRoomState } from "./meetingRoomSession";
import type { MeetingJoinAuthority, MeetingRoomOperations } from "./meetingRoomTypes";

export interface RoomSessionInputs {
  authority: MeetingJoinAuthority;
  membershipId: string;
  displayName: string;
  operations: MeetingRoomOperations;
}

const NO_STATE = () => null;
const NOTHING = () => () => {};

// One session for the dialog's life; the latest operations and authority reach it.
export function useMeetingRoomSession(inputs: RoomSessionInputs): [MeetingRoomSession | null, MeetingRoomState | null] {
  const { locale } = useLocale();
  const latest = useRef(inputs);
  const localeRef = useRef(locale);
  useEffect(() => {
    latest.current = inputs;
    localeRef.current = locale;
  });
  const [session, setSession] = useState<MeetingRoomSession | null>(null);

  useEffect(() => {
    const operations: MeetingRoomOperations = {
      refreshParticipants: () => latest.current.operations.refreshParticipants(),
      refreshRecordings: () => latest.current.operations.refreshRecordings(),
      setHandRaised: (raised) => latest.current.operations.setHandRaised(raised),
      setAdmission: (id, decision) => latest.current.operations.setAdmission(id, decision),
      removeParticipant: (id) => latest.current.operations.removeParticipant(id),
      startRecording: () => latest.current.operations.startRecording(),
      stopRecording: (id) => latest.current.operations.stopRecording(id),
      renewAuthority: (callback, freshJoin) => latest.current.operations.renewAuthority(callback, freshJoin),
      leave: () => latest.current.operations.leave(),
    };
    const created = new MeetingRoomSession({
      authority: latest.current.authority,
      membershipId: latest.current.membershipId,
      displayName: latest.current.displayName,
      operations,
      text: (text) => pick(localeRef.current, text),
    });
    setSession(created);
    return () => created.dispose();
  }, []);

  const { authority } = inputs;
  useEffect(() => {
    session?.setAuthority(authority);
  }, [session, authority]);

  // Prepared media is prepared again for another meeting or room.
  const roomKey = `${authority.meetingId}\u0000${authority.roomId}`;
  const preparedFor = useRef(roomKey);
  useEffect(() => {
    if (!session || preparedFor.current === roomKey) return;
    preparedFor.current = roomKey;
    if (session.state.media.prepared) void session.media.prepare();
  }, [session, roomKey]);

  const state = useSyncExternalStore(session?.subscribe ?? NOTHING, session ? () => session.state : NO_STATE);
  return [session, state];
}
