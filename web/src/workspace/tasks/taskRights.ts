// What the current member may do with tasks and projects.
import type { WorkspaceMembership } from "../workspaceRecords";
import type { WorkspaceProject, WorkspaceTask } from "./taskRecords";

export type Member = Pick<WorkspaceMembership, "role" | "membershipId"> | null | undefined;

export function mayManage(member: Member, creatorMembershipId: string): boolean {
  if (!member) return false;
  if (member.role === "owner" || member.role === "admin") return true;
  return member.role === "member" && creatorMembershipId === member.membershipId;
}

export const mayCreate = (member: Member) => !!member && member.role !== "guest";

export const mayEditTask = (member: Member, task: WorkspaceTask) => mayManage(member, task.createdByMembershipId);

export function mayChangeStatus(member: Member, task: WorkspaceTask): boolean {
  return mayEditTask(member, task) || (!!member && task.assigneeMembershipIds.includes(member.membershipId));
}

export const mayEditProject = (member: Member, project: WorkspaceProject) =>
  mayManage(member, project.createdByMembershipId);
