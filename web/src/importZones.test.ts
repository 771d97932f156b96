// @vitest-environment node
import { ESLint } from "eslint";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// Each case lints an import as if a file in the first folder made it; nothing is written to the
// tree. The imported modules are real, so the rule resolves them as it does in `npm run lint`.
const web = fileURLToPath(new URL("..", import.meta.url));
const eslint = new ESLint({ cwd: web });

const IMPORTS = {
  root: "../app/root/DesktopApp",
  appScreens: "../app-screens/signin/LoginScreen",
  personal: "../personal/library/MediaLibrary",
  workspace: "../workspace/workspaceStore",
  shared: "../shared/bridge",
};

async function restrictedPaths(folder: string, from: string) {
  const code = `import * as imported from "${from}";\nexport const used = imported;\n`;
  const [result] = await eslint.lintText(code, { filePath: `${web}/src/${folder}/fixture.ts` });
  return result.messages.filter((message) => message.ruleId === "import-x/no-restricted-paths").length;
}

describe("the one-way import rule", () => {
  it.each([
    ["shared", IMPORTS.personal, 1],
    ["shared", IMPORTS.workspace, 1],
    ["shared", IMPORTS.appScreens, 1],
    ["shared", IMPORTS.root, 1],
    ["personal", IMPORTS.workspace, 1],
    ["personal", IMPORTS.appScreens, 1],
    ["personal", IMPORTS.root, 1],
    ["workspace", IMPORTS.personal, 1],
    ["workspace", IMPORTS.appScreens, 1],
    ["workspace", IMPORTS.root, 1],
    ["app-screens", IMPORTS.personal, 1],
    ["app-screens", IMPORTS.workspace, 1],
    ["app-screens", IMPORTS.root, 1],
    ["videoclient", IMPORTS.shared, 1],
    // Both the root's zone and the video client's own forbid this one.
    ["videoclient", IMPORTS.root, 2],
    ["videoclient", IMPORTS.personal, 1],
    ["videoclient", IMPORTS.workspace, 1],
    ["videoclient", IMPORTS.appScreens, 1],
    ["personal", IMPORTS.shared, 0],
    ["workspace", IMPORTS.shared, 0],
    ["app-screens", IMPORTS.shared, 0],
    ["app/root", IMPORTS.personal.replace("../", "../../"), 0],
  ])("src/%s importing %s breaks the rule %i time(s)", async (folder, from, errors) => {
    expect(await restrictedPaths(folder, from)).toBe(errors);
  });
});
