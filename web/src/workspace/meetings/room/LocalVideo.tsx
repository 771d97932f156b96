import { useEffect, useRef } from "react";

// The own camera or screen, muted so the user does not hear themself.
export function LocalVideo({ stream, className, testId }: { stream: MediaStream | null; className: string; testId?: string }) {
  const video = useRef<HTMLVideoElement | null>(null);
  useEffect(() => {
    const element = video.current;
    if (!element) return;
    element.srcObject = stream;
    if (stream) void Promise.resolve(element.play?.()).catch(() => {});
    return () => {
      element.srcObject = null;
    };
  }, [stream]);
  return <video ref={video} className={className} data-testid={testId} autoPlay playsInline muted />;
}

export const hasLiveVideo = (stream: MediaStream | null) =>
  Boolean(stream?.getVideoTracks().some((track) => track.readyState !== "ended"));
