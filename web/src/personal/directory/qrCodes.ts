// The QR-code generator and reader, each loaded as its own chunk when first needed.

// The text as a PNG data address, 280 pixels wide.
export async function qrPicture(text: string): Promise<string> {
  const { toDataURL } = await import("qrcode");
  return toDataURL(text, { width: 280, margin: 2, color: { dark: "#292b2e", light: "#ffffff" } });
}

export interface QrScan {
  stop: () => void;
}

// Decodes continuously from the camera into the video element, 250 ms between attempts, until
// stopped; stopping releases every camera stream.
export async function startQrScan(video: HTMLVideoElement, onText: (text: string) => void): Promise<QrScan> {
  const { BrowserCodeReader, BrowserQRCodeReader } = await import("@zxing/browser");
  const reader = new BrowserQRCodeReader(undefined, { delayBetweenScanAttempts: 250 });
  const controls = await reader.decodeFromConstraints(
    { video: { facingMode: { ideal: "environment" } }, audio: false },
    video,
    (result) => {
      if (result) onText(result.getText());
    },
  );
  return {
    stop: () => {
      controls.stop();
      BrowserCodeReader.releaseAllStreams();
    },
  };
}
