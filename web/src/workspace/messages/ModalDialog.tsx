import { useEffect, useRef } from "react";
import type { ReactNode } from "react";

export interface ModalDialogProps {
  className: string;
  title: string;
  onEscape: () => void;
  children: ReactNode;
}

// A modal dialog that returns the focus to where it was when it closes.
export function ModalDialog({ className, title, onEscape, children }: ModalDialogProps) {
  const ref = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    ref.current?.focus();
    return () => before?.focus?.();
  }, []);
  return (
    <div className="tavelo-modal-backdrop">
      <div
        ref={ref}
        tabIndex={-1}
        className={`tavelo-modal ${className}`}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.stopPropagation();
            onEscape();
          }
        }}
      >
        {children}
      </div>
    </div>
  );
}
