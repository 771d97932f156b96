import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { isoToLocalDateTimeValue, localDateTimeValueToIso } from "../localDateTime";
import { parseChecklist } from "./parseChecklist";
import { isOverdue, normalizeTask, projectColorKey } from "./taskRecords";
import type { WorkspaceTask } from "./taskRecords";
import { mayChangeStatus, mayCreate, mayEditProject, mayEditTask } from "./taskRights";

const item = (checklistItemId: string, text: string, completed = false) => ({ checklistItemId, text, completed });

describe("parseChecklist", () => {
  it.each([
    {
      name: "keeps both ids when two items become three lines, the third new",
      previous: [item("a", "A"), item("b", "B", true)],
      text: "[x] A\n[x] B\n[ ] C",
      expected: [item("a", "A", true), item("b", "B", true), item("", "C")],
    },
    {
      name: "keeps the id of the only item when its text changes",
      previous: [item("a", "A")],
      text: "[ ] A2",
      expected: [item("a", "A2")],
    },
    {
      name: "gives both lines new ids when a changed line comes with an added one",
      previous: [item("a", "A")],
      text: "[ ] A2\n[ ] B",
      expected: [item("", "A2"), item("", "B")],
    },
    {
      name: "reads an upper-case X as done and drops a line of only brackets",
      previous: [],
      text: "  [X]   Ship it  \n[ ]\n\nplain line",
      expected: [item("", "Ship it", true), item("", "plain line")],
    },
    {
      name: "prefers the item of equal completion among equal texts",
      previous: [item("open", "Same"), item("done", "Same", true)],
      text: "[x] Same\n[ ] Same",
      expected: [item("done", "Same", true), item("open", "Same")],
    },
    {
      name: "lends renamed lines the nearest remaining item, the earlier one on a tie",
      previous: [item("a", "A"), item("b", "B"), item("c", "C")],
      text: "[ ] B\n[ ] X",
      expected: [item("b", "B"), item("a", "X")],
    },
  ])("$name", ({ previous, text, expected }) => {
    expect(parseChecklist(text, previous)).toEqual(expected);
  });
});

const task = (over: Partial<WorkspaceTask> = {}): WorkspaceTask =>
  normalizeTask({ taskId: "t1", status: "todo", createdByMembershipId: "m-creator", version: 3, ...over });

describe("task rights", () => {
  const withAssignee = task({ assigneeMembershipIds: ["m-assignee", "m-guest"] });
  const project = { projectId: "p1", name: "P", description: "", color: "coral", archived: false, createdByMembershipId: "m-creator", version: 1 };
  it.each([
    { who: "owner", member: { role: "owner", membershipId: "m-owner" }, create: true, edit: true, status: true },
    { who: "admin", member: { role: "admin", membershipId: "m-admin" }, create: true, edit: true, status: true },
    { who: "creator", member: { role: "member", membershipId: "m-creator" }, create: true, edit: true, status: true },
    { who: "assignee", member: { role: "member", membershipId: "m-assignee" }, create: true, edit: false, status: true },
    { who: "other member", member: { role: "member", membershipId: "m-other" }, create: true, edit: false, status: false },
    { who: "assigned guest", member: { role: "guest", membershipId: "m-guest" }, create: false, edit: false, status: true },
    { who: "guest creator", member: { role: "guest", membershipId: "m-creator" }, create: false, edit: false, status: false },
    { who: "nobody", member: null, create: false, edit: false, status: false },
  ])("$who", ({ member, create, edit, status }) => {
    const asGuestCreator = member?.role === "guest" && member.membershipId === "m-creator";
    const subject = asGuestCreator ? task() : withAssignee;
    expect([mayCreate(member), mayEditTask(member, subject), mayChangeStatus(member, subject), mayEditProject(member, project)]).toEqual([
      create,
      edit,
      status,
      edit,
    ]);
  });
});

describe("projectColorKey", () => {
  it.each([
    ["violet", "violet"],
    [" BLUE ", "blue"],
    ["#2563EB", "blue"],
    ["#ea5d4e", "coral"],
    ["#7c3aed", "violet"],
    ["#16a34a", "green"],
    ["#2c9a6b", "green"],
    ["purple", "coral"],
    ["", "coral"],
    [null, "coral"],
    ["constructor", "coral"],
  ])("%s reads as %s", (stored, key) => {
    expect(projectColorKey(stored)).toBe(key);
  });
});

describe("due times in Europe/Berlin", () => {
  const saved = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "Europe/Berlin";
  });
  afterAll(() => {
    process.env.TZ = saved;
  });

  it.each([
    ["2024-01-15T09:30:00Z", "2024-01-15T10:30"],
    ["2024-07-15T09:30:00.000Z", "2024-07-15T11:30"],
    ["2024-03-31T00:30:00Z", "2024-03-31T01:30"],
    ["2024-03-31T01:30:00Z", "2024-03-31T03:30"],
  ])("%s is the local value %s and back", (iso, local) => {
    expect(isoToLocalDateTimeValue(iso)).toBe(local);
    expect(localDateTimeValueToIso(local)).toBe(new Date(iso).toISOString());
  });

  it("reads an empty or broken field as no due time", () => {
    expect(localDateTimeValueToIso("")).toBeNull();
    expect(localDateTimeValueToIso("morgen")).toBeNull();
    expect(isoToLocalDateTimeValue(null)).toBe("");
  });

  it("marks a past due time overdue only while the task is open", () => {
    const now = Date.parse("2024-07-15T12:00:00+02:00");
    const due = "2024-07-15T11:59:00+02:00";
    expect(isOverdue(task({ dueAtUtc: due }), now)).toBe(true);
    expect(isOverdue(task({ dueAtUtc: due, status: "blocked" }), now)).toBe(true);
    expect(isOverdue(task({ dueAtUtc: due, status: "done" }), now)).toBe(false);
    expect(isOverdue(task({ dueAtUtc: due, status: "cancelled" }), now)).toBe(false);
    expect(isOverdue(task({ dueAtUtc: "2024-07-15T12:01:00+02:00" }), now)).toBe(false);
    expect(isOverdue(task({ dueAtUtc: null }), now)).toBe(false);
  });
});
