import { describe, expect, it } from "vitest";

import { documentSizeText } from "./documentsRecords";
import { isTrustedVerificationUrl } from "./documentsSettings";

describe("document size text", () => {
  it.each([
    [0, "1 KB"],
    [400, "1 KB"],
    [999_999, "1000 KB"],
    [1_000_000, "1.0 MB"],
    [1_500_000, "1.5 MB"],
    [2_340_000_000, "2.3 GB"],
  ])("%d bytes is %s", (bytes, expected) => {
    expect(documentSizeText(bytes)).toBe(expected);
  });
});

describe("confirmation address trust", () => {
  const verify = "/api/tavelo-documents-connector/auth/device/verify";
  it.each([
    [`https://documents.fenro.cloud${verify}?user_code=AB`, true],
    [`http://documents.fenro.cloud${verify}`, false],
    [`https://evil.example${verify}`, false],
    [`https://documents.fenro.cloud.evil.example${verify}`, false],
    [`https://documents.fenro.cloud:8443${verify}`, false],
    [`https://user@documents.fenro.cloud${verify}`, false],
    ["https://documents.fenro.cloud/api/tavelo-documents-connector/auth/other", false],
    ["not a url", false],
  ])("%s → %s", (address, trusted) => {
    expect(isTrustedVerificationUrl(address)).toBe(trusted);
  });
});
