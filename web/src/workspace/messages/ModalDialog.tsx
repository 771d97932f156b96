import type { ReactNode } from "react";

import { useModalFocus } from "../../shared/ui/useModalFocus";

export interface ModalDialogProps {
  className: string;
  title: string;
  onEscape: () => void;
  children: ReactNode;
}

export function ModalDialog({ className, title, onEscape, children }: ModalDialogProps) {
  const { ref, onKeyDown } = useModalFocus<HTMLDivElement>(onEscape);
  return (
    <div className="tavelo-modal-backdrop">
      <div
        ref={ref}
        tabIndex={-1}
        className={`tavelo-modal ${className}`}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>
  );
}
