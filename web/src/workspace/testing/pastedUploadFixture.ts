// Test fixture for pasted uploads: a bridge that stages and discards clipboard files, the
// workspace's upload-plan answer, and a paste of several images.
import { fireEvent } from "@testing-library/react";

import { installFakeBridge } from "../../shared/testing/fakeNativeBridge";

export function installStagingBridge() {
  const staged: string[] = [];
  const discarded: string[] = [];
  const stored: string[] = [];
  installFakeBridge({
    tavelo_stage_clipboard_file: () => {
      staged.push(`t${staged.length + 1}`);
      return { uploadToken: `t${staged.length}`, fileName: "bild.png", contentType: "image/png", sizeBytes: 1, sha256: "00" };
    },
    tavelo_discard_upload_token: (args) => {
      discarded.push(String(args.uploadToken));
      return true;
    },
    tavelo_upload_file: (args) => {
      stored.push(String((args.request as { uploadToken: string }).uploadToken));
      return { objectVersionId: "o" };
    },
  });
  return { staged, discarded, stored };
}

// An upload-plan route that counts the plans it made.
export function countingUploadPlan() {
  const plan = {
    made: 0,
    answer: () => {
      plan.made += 1;
      const n = plan.made;
      return { uploadUrl: "https://tavelo-workspaces.s3.amazonaws.com/x", requiredHeaders: {}, file: { fileId: `new${n}` }, version: { versionId: `v${n}`, versionNumber: 1 } };
    },
  };
  return plan;
}

// Like `countingUploadPlan`, but each plan answers only when the test releases it.
export function heldUploadPlan() {
  const counting = countingUploadPlan();
  const held: (() => void)[] = [];
  return {
    held,
    answer: () => new Promise((resolve) => held.push(() => resolve(counting.answer()))),
    release: () => held.splice(0).forEach((release) => release()),
  };
}

export function pasteImages(field: Element, count: number) {
  const images = Array.from({ length: count }, (_, i) => new File([new Uint8Array([i + 1])], `bild-${i + 1}.png`, { type: "image/png" }));
  fireEvent.paste(field, { clipboardData: { items: images.map((file) => ({ kind: "file", getAsFile: () => file })) } });
}
