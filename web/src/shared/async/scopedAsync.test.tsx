import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { deferred } from "../testing/fakeNativeBridge";
import { TaskScope } from "./taskScope";
import { useSingleFlight } from "./useSingleFlight";
import { useTaskScope } from "./useTaskScope";

afterEach(cleanup);

type Pending = ReturnType<typeof deferred<string>> & { signal: AbortSignal };

// A screen that loads what its key names and saves with one button: the shape of every area.
// Every answer it applies is also written to `applied`, which outlives the screen.
function Screen({ itemKey, pending, join, applied = [] }: { itemKey: string; pending: Pending[]; join?: boolean; applied?: string[] }) {
  const scope = useTaskScope(itemKey);
  const actions = useSingleFlight(itemKey);
  const [shown, setShownState] = useState("");
  const setShown = (value: string) => {
    applied.push(value);
    setShownState(value);
  };
  const [error, setError] = useState("");
  const work = (signal: AbortSignal) => {
    const next = { ...deferred<string>(), signal };
    pending.push(next);
    return next.promise;
  };
  const load = async () => {
    try {
      const result = await scope.run(work, { lane: "load" });
      if (result.current) setShown(result.value);
    } catch (failure) {
      setError(String(failure));
    }
  };
  const save = () =>
    actions.run(
      "save",
      async (run) => {
        try {
          const value = await work(run.signal);
          if (run.isCurrent()) setShown(value);
        } catch (failure) {
          if (run.isCurrent()) setError(String(failure));
        }
      },
      { join },
    );
  return (
    <div>
      <output aria-label="shown">{shown}</output>
      <output aria-label="error">{error}</output>
      <button onClick={() => void load()}>load</button>
      <button disabled={actions.busy} onClick={() => void save()}>
        save
      </button>
      <button onClick={() => void save()}>save anyway</button>
    </div>
  );
}

const shown = () => screen.getByLabelText("shown").textContent;
const saveButton = () => screen.getByRole("button", { name: "save" }) as HTMLButtonElement;

describe("scoped async work", () => {
  it.each([
    {
      name: "a load's answer for a key that changed meanwhile is dropped and its signal aborted",
      start: "load",
      step: (rerender: (key: string) => void) => rerender("b"),
    },
    {
      name: "a load's answer that arrives after the screen is gone changes nothing",
      start: "load",
      step: () => cleanup(),
    },
    {
      name: "a later load of the same lane makes the earlier one stale",
      start: "load",
      step: () => fireEvent.click(screen.getByRole("button", { name: "load" })),
    },
    {
      name: "an action's answer for a key that changed meanwhile is dropped and its signal aborted",
      start: "save",
      step: (rerender: (key: string) => void) => rerender("b"),
    },
    {
      name: "an action's answer that arrives after the screen is gone changes nothing",
      start: "save",
      step: () => cleanup(),
    },
  ])("$name", async ({ start, step }) => {
    const pending: Pending[] = [];
    const applied: string[] = [];
    const view = render(<Screen itemKey="a" pending={pending} applied={applied} />);
    fireEvent.click(screen.getByRole("button", { name: start }));
    step((key) => view.rerender(<Screen itemKey={key} pending={pending} applied={applied} />));
    expect(pending[0].signal.aborted).toBe(true);
    await act(async () => pending[0].resolve("old answer"));
    if (pending[1]) await act(async () => pending[1].resolve("new answer"));
    expect(applied).not.toContain("old answer");
  });

  it("applies a current answer and throws a current failure, but not a stale one", async () => {
    const pending: Pending[] = [];
    const view = render(<Screen itemKey="a" pending={pending} />);
    fireEvent.click(screen.getByRole("button", { name: "load" }));
    await act(async () => pending[0].resolve("first"));
    expect(shown()).toBe("first");
    fireEvent.click(screen.getByRole("button", { name: "load" }));
    await act(async () => pending[1].reject(new Error("refused")));
    expect(screen.getByLabelText("error").textContent).toBe("Error: refused");
    fireEvent.click(screen.getByRole("button", { name: "load" }));
    view.rerender(<Screen itemKey="b" pending={pending} />);
    await act(async () => pending[2].reject(new Error("late")));
    expect(screen.getByLabelText("error").textContent).toBe("Error: refused");
  });

  it("refuses a second start while an action runs, and clears busy after a failure", async () => {
    const pending: Pending[] = [];
    render(<Screen itemKey="a" pending={pending} />);
    fireEvent.click(saveButton());
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "save anyway" }));
    expect(pending).toHaveLength(1);
    await act(async () => pending[0].reject(new Error("refused")));
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(saveButton());
    expect(pending).toHaveLength(2);
  });

  it("joins a running action where asked", async () => {
    const pending: Pending[] = [];
    render(<Screen itemKey="a" pending={pending} join />);
    fireEvent.click(saveButton());
    fireEvent.click(screen.getByRole("button", { name: "save anyway" }));
    expect(pending).toHaveLength(1);
    await act(async () => pending[0].resolve("saved"));
    expect(shown()).toBe("saved");
  });

  it("frees busy on a switch, and the old action's end does not touch the new one", async () => {
    const pending: Pending[] = [];
    const view = render(<Screen itemKey="a" pending={pending} />);
    fireEvent.click(saveButton());
    view.rerender(<Screen itemKey="b" pending={pending} />);
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(saveButton());
    await act(async () => pending[0].resolve("for a"));
    expect(saveButton().disabled).toBe(true);
    expect(shown()).toBe("");
    await act(async () => pending[1].resolve("for b"));
    expect(saveButton().disabled).toBe(false);
    expect(shown()).toBe("for b");
  });

  it.each([
    { name: "after a switch away and back", other: false },
    { name: "after a switch away, an action of the other key and back", other: true },
  ])("keeps a key's running action refused $name, until it ends", async ({ other }) => {
    const pending: Pending[] = [];
    const view = render(<Screen itemKey="a" pending={pending} />);
    fireEvent.click(saveButton());
    view.rerender(<Screen itemKey="b" pending={pending} />);
    if (other) fireEvent.click(saveButton());
    view.rerender(<Screen itemKey="a" pending={pending} />);
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "save anyway" }));
    expect(pending).toHaveLength(other ? 2 : 1);
    await act(async () => pending[0].resolve("for a"));
    expect(saveButton().disabled).toBe(false);
    fireEvent.click(saveButton());
    expect(pending).toHaveLength(other ? 3 : 2);
  });
});

describe("a task scope outside components", () => {
  it("refuses work after it was left, and takes work again after the next enter", async () => {
    const scope = new TaskScope("a");
    scope.leave();
    const refused = scope.begin();
    expect([refused.signal.aborted, refused.isCurrent()]).toEqual([true, false]);
    scope.enter("a");
    expect(await scope.run(async () => 1)).toEqual({ current: true, value: 1 });
  });

  it("supersedes a lane's running work without starting any, and says whether there was some", async () => {
    const scope = new TaskScope("a");
    const read = scope.begin({ lane: "read" });
    const other = scope.begin({ lane: "other" });
    expect(scope.supersede("read")).toBe(true);
    expect([read.isCurrent(), read.signal.aborted, other.isCurrent()]).toEqual([false, true, true]);
    expect(scope.supersede("read")).toBe(false);
    const done = await scope.run(async () => 1, { lane: "read" });
    expect(done).toEqual({ current: true, value: 1 });
    expect(scope.supersede("read")).toBe(false);
  });

  it("compares keys by value", () => {
    const scope = new TaskScope(["w-1", 3]);
    const run = scope.begin();
    scope.enter(["w-1", 3]);
    expect(run.isCurrent()).toBe(true);
    scope.enter(["w-1", 4]);
    expect(run.isCurrent()).toBe(false);
  });
});
