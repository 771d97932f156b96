// Where the update store stands; the poller checks only from a settled state.
export type UpdateStatus = "idle" | "checking" | "current" | "available" | "downloading" | "ready" | "error";
