// The checklist as the editor shows it, one line per item, and back.
import type { ChecklistItem } from "./taskRecords";

export function checklistText(items: readonly ChecklistItem[]): string {
  return items.map((item) => `${item.completed ? "[x]" : "[ ]"} ${item.text}`).join("\n");
}

interface Line {
  position: number;
  completed: boolean;
  text: string;
}

interface PoolItem {
  position: number;
  item: ChecklistItem;
}

function readLines(text: string): Line[] {
  const lines: Line[] = [];
  text.split(/\r\n|\r|\n/).forEach((raw, position) => {
    const line = raw.trim();
    const completed = /^\[x\]/i.test(line);
    const itemText = line.replace(/^\[(?:x| )\]\s*/i, "");
    if (itemText !== "") lines.push({ position, completed, text: itemText });
  });
  return lines;
}

function take(pool: PoolItem[], index: number): string {
  return index < 0 ? "" : pool.splice(index, 1)[0].item.checklistItemId;
}

function nearest(pool: PoolItem[], position: number): number {
  let best = -1;
  for (let i = 0; i < pool.length; i += 1) {
    if (best < 0 || Math.abs(pool[i].position - position) < Math.abs(pool[best].position - position)) best = i;
  }
  return best;
}

// Lines keep the ids of the items they continue: first by equal text (equal completion
// preferred), then, when no line was added, by nearest position. Other lines are new items.
export function parseChecklist(text: string, previous: readonly ChecklistItem[]): ChecklistItem[] {
  const lines = readLines(text);
  const pool: PoolItem[] = previous.map((item, position) => ({ position, item }));
  const ids = lines.map((line) => {
    const exact = pool.findIndex((p) => p.item.text === line.text && p.item.completed === line.completed);
    return take(pool, exact >= 0 ? exact : pool.findIndex((p) => p.item.text === line.text));
  });
  if (lines.length <= previous.length) {
    lines.forEach((line, index) => {
      if (ids[index] === "" && pool.length > 0) ids[index] = take(pool, nearest(pool, line.position));
    });
  }
  return lines.map((line, index) => ({ checklistItemId: ids[index], completed: line.completed, text: line.text }));
}
