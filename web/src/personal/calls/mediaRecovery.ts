import { ConnectionTracker, RECONNECT_LIMIT_MS } from "../../shared/media/connectionTracker";
import type { ConnectionReport } from "../../shared/media/connectionTracker";
import { TaskScope } from "../../shared/async/taskScope";

// What recovering the media of a call does; each pass is told whether it is still the one
// that counts, so a join that finishes after its pass was given up is undone.
export interface RecoveryHost {
  // ICE restarts on the joined call's transports.
  restartIce(isCurrent: () => boolean): Promise<void>;
  // A new gateway session publishing the same stream, in place of the joined one.
  rejoin(isCurrent: () => boolean): Promise<void>;
  reconnecting(on: boolean): void;
  // The limit passed without the media coming back.
  giveUp(): void;
}

// A pass that hangs (a stalled gateway answers nothing) is given up after this long.
export const RECOVERY_PASS_MS = 10_000;
// After a pass, how long the transports get to report "connected" before the next one.
export const RECOVERY_SETTLE_MS = 4_000;

// Keeps a call's media going: while a transport is down or the gateway session is gone it
// first restarts ICE, then joins anew, until the media is connected again or the limit passed.
export class MediaRecovery {
  private readonly tracker: ConnectionTracker;
  private readonly passes = new TaskScope("recovery");
  private down = false;
  private sessionLost = false;
  private stopped = false;
  private loop: Promise<void> | null = null;
  // Ends the loop's current wait; `settled` for "connected" (the media is back).
  private wake: ((settled: boolean) => void) | null = null;

  constructor(
    private readonly host: RecoveryHost,
    limitMs = RECONNECT_LIMIT_MS,
  ) {
    this.tracker = new ConnectionTracker((report) => this.onReport(report), limitMs);
  }

  get reconnecting(): boolean {
    return this.down;
  }

  // The joined call to watch: the first one, and each one a rejoin makes.
  watch(call: unknown): void {
    this.tracker.watch(call);
  }

  stop(): void {
    this.stopped = true;
    this.tracker.stop();
    this.passes.leave();
    this.wake?.(true);
  }

  private onReport(report: ConnectionReport) {
    if (this.stopped) return;
    if (report === "failed") {
      this.stop();
      this.host.giveUp();
      return;
    }
    if (report === "connected") {
      if (this.down) {
        this.down = false;
        this.host.reconnecting(false);
      }
      this.wake?.(true);
      return;
    }
    if (report === "lost") this.sessionLost = true;
    if (!this.down) {
      this.down = true;
      this.host.reconnecting(true);
    }
    this.wake?.(false);
    this.loop ??= this.recover().finally(() => {
      this.loop = null;
    });
  }

  private active(): boolean {
    return this.down && !this.stopped;
  }

  private async recover() {
    let tried = 0;
    while (this.active()) {
      // A lost session, or ICE that did not come back, needs a new session.
      const rejoin = this.sessionLost || tried > 0;
      this.sessionLost = false;
      const pass = this.passes.begin({ lane: "pass" });
      const isCurrent = () => pass.isCurrent() && this.active();
      const work = rejoin ? this.host.rejoin(isCurrent) : this.host.restartIce(isCurrent);
      await this.wait(work.catch(() => {}), RECOVERY_PASS_MS, false);
      tried += 1;
      if (this.active() && !this.sessionLost) await this.wait(new Promise<void>(() => {}), RECOVERY_SETTLE_MS, true);
      pass.finish();
    }
  }

  // Waits for the work, at most `ms`; "connected" and stopping end the wait early, and so
  // does any report when `anyReport` is set.
  private wait(work: Promise<void>, ms: number, anyReport: boolean): Promise<void> {
    return new Promise<void>((resolve) => {
      let finished = false;
      const waker = (settled: boolean) => {
        if (settled || anyReport || this.stopped) done();
      };
      const done = () => {
        if (finished) return;
        finished = true;
        clearTimeout(timer);
        if (this.wake === waker) this.wake = null;
        resolve();
      };
      const timer = setTimeout(done, ms);
      this.wake = waker;
      void work.then(done);
    });
  }
}
