import { invokeCommand } from "./bridge";

// Drops a staged upload that will not be sent.
export function discardStagedUpload(uploadToken: string): Promise<boolean> {
  return invokeCommand<boolean>("tavelo_discard_upload_token", { uploadToken });
}
