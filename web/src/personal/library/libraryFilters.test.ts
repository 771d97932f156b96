import { describe, expect, it } from "vitest";

import type { LibraryFolder, LibraryItem } from "../../shared/personalApi/records";
import { chosenIndex, folderTree, isRealFolder, parentChoices, visibleItems } from "./libraryFilters";

const folder = (id: string, name: string, parentId = ""): LibraryFolder => ({ id, name, parentId, synchronized: false });
const item = (id: string, patch: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  name: id,
  kind: "image",
  url: "",
  mediaUrl: "",
  size: "0.1 MB",
  uploadedAt: "10:00",
  status: "Verfügbar",
  folders: [],
  usedInChats: 0,
  usedInChannels: 0,
  ...patch,
});

describe("folder filter", () => {
  const items = [
    item("Strand", { folderId: "f1" }),
    item("Neu", { status: "Wird verarbeitet", folders: ["Nicht veröffentlicht"] }),
    item("Clip", { kind: "video" }),
  ];
  const names = (folder: string, kind: "all" | "image" | "video" = "all", search = "") =>
    visibleItems(items, { kind, folder, search, languageTag: "de-DE" }).map((entry) => entry.name);

  it.each([
    ["Alle Medien", ["Strand", "Neu", "Clip"]],
    ["Für Chats", []],
    ["Favoriten", []],
    ["Nicht veröffentlicht", ["Neu"]],
    ["f1", ["Strand"]],
  ])("%s shows %j", (filter, expected) => {
    expect(names(filter)).toEqual(expected);
  });

  it("combines kind and a trimmed, case-blind search", () => {
    expect(names("Alle Medien", "video")).toEqual(["Clip"]);
    expect(names("Alle Medien", "all", "  STR ")).toEqual(["Strand"]);
  });

  it("treats only the five keys as not being real folders", () => {
    expect(["Alle Medien", "Favoriten", "Für Chats", "Für Channels", "Nicht veröffentlicht"].map(isRealFolder)).toEqual([
      false,
      false,
      false,
      false,
      false,
    ]);
    expect(isRealFolder("f1")).toBe(true);
  });
});

describe("folder tree", () => {
  it("lists depth first with sorted levels and skips cycles and unreachable folders", () => {
    const folders = [
      folder("b", "Beta"),
      folder("a", "Alpha"),
      folder("a2", "Zweig", "a"),
      folder("a1", "Ast", "a"),
      folder("x", "X", "y"),
      folder("y", "Y", "x"),
    ];
    expect(folderTree(folders, "de-DE").map(({ folder, depth }) => `${depth}:${folder.name}`)).toEqual([
      "0:Alpha",
      "1:Ast",
      "1:Zweig",
      "0:Beta",
    ]);
  });

  it("does not loop when a folder chain returns to a listed folder", () => {
    const folders = [folder("a", "A"), folder("b", "B", "a"), folder("c", "C", "b")];
    folders[0].parentId = "";
    // "a" is reachable, its grandchild points back at it through a second entry with the same id.
    folders.push({ ...folder("a", "A again", "c") });
    const rows = folderTree(folders, "de-DE").map(({ folder }) => folder.name);
    expect(rows).toEqual(["A", "B", "C"]);
  });

  it("offers neither the moved folder nor anything below it as the new parent", () => {
    const folders = [folder("a", "A"), folder("b", "B", "a"), folder("c", "C", "b"), folder("d", "D")];
    expect(parentChoices(folders[0], folders, "Bibliothek").map((choice) => choice.name)).toEqual(["Bibliothek", "D"]);
    expect(parentChoices(folders[1], folders, "Bibliothek").map((choice) => choice.name)).toEqual(["Bibliothek", "A", "D"]);
  });

  it("terminates on a parent cycle while looking for descendants", () => {
    const folders = [folder("a", "A"), folder("x", "X", "y"), folder("y", "Y", "x")];
    expect(parentChoices(folders[0], folders, "Bibliothek").map((choice) => choice.name)).toEqual(["Bibliothek", "X", "Y"]);
  });
});

describe("numbered prompt answer", () => {
  it.each([
    ["1", 0],
    [" 3 ", 2],
    ["0", null],
    ["4", null],
    ["zwei", null],
    ["1.5", null],
    ["", null],
    [null, null],
  ])("%j of three entries is %j", (answer, expected) => {
    expect(chosenIndex(answer, 3)).toBe(expected);
  });
});
